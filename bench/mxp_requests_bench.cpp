// MXP requests against the simulated base station on loopback: a get of
// every property a device has, after login, and a 32 MiB firmware upload
// beside its anchor: the same bytes enciphered with the crypto library's
// AES-128-CTR over a fresh loopback TCP connection to a reader that
// deciphers them and answers with one byte.
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_firmware.h"
#include "device/mxp/mxp_property_table.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "bench/paired_timing.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Measures two kinds of traffic with the simulator. The property benchmark logs in once and
// repeats one large get over the same connection, reading the reply element by element. The
// firmware benchmarks send one image through Upload, which uses the client and simulator, or
// through Anchor, which uses bare sockets and a reader thread; both offer the same transfer call,
// so a single timing helper serves the two. Running them in pairs gives a ratio that depends less
// on how busy the machine is.
constexpr const char* kPassword = "admin-password";
constexpr size_t kImageSize = 32u << 20;
// 262,144 bytes, so the 32 MiB image goes out in 128 pieces.
constexpr size_t kAnchorPieceSize = 256u << 10;

std::vector<uint8_t> _Image() {
  std::vector<uint8_t> image(kImageSize, 0x5A);
  image[0] = 'P';  // sent as it is, like a ZIP archive
  image[1] = 'K';
  return image;
}

// Null means that the type has no value to get, and the caller then leaves the property out of
// both the simulator and the request. The number 200 serves all three integer widths because it
// still fits in eight bits.
wb::ValuePtr _SampleValue(uint32_t type) {
  switch (type) {
    case kMXPPropertyType_UTF8: return wb::MakeString("a typical setting value");
    case kMXPPropertyType_UInt8:
    case kMXPPropertyType_UInt16:
    case kMXPPropertyType_UInt32: return wb::MakeNumber(200);
    case kMXPPropertyType_Boolean: return wb::MakeBoolean(true);
    case kMXPPropertyType_IPv4: return wb::MakeString("10.0.1.1");
    case kMXPPropertyType_HardwareAddress: return wb::MakeString("00:1B:63:AB:CD:EF");
    case kMXPPropertyType_IPv6: return wb::MakeString("fe80::21b:63ff:feab:cdef");
    case kMXPPropertyType_PropertyList: {
      auto d = wb::Dictionary::create();
      for (int i = 0; i < 8; ++i) d->set("key" + std::to_string(i), wb::MakeString("value"));
      return d;
    }
    case kMXPPropertyType_Command: return nullptr;
    default: return wb::MakeData("0123456789abcdef", 16);
  }
}

void BM_GetEveryProperty(benchmark::State& state) {
  wb::testing::BaseStationSim sim;
  sim.start();
  std::vector<MXPPropertyElementHeader> request;
  for (const auto& row : MXPPropertyTable()) {
    if (wb::ValuePtr value = _SampleValue(row.type)) {
      sim.setProperty(row.code, *value);
      request.push_back({row.code, 0, 0});
    }
  }
  MXPClientRef client = nullptr;
  // The option is given here and again with each get, since all passes share this one connection
  // and login.
  MXPClientCreate(kMXPClientKind, kMXPClientOption_KeepOpen, &client);
  const std::string host = sim.address();
  if (MXPClientSetUpConnection(client, host.c_str(), kPassword, 0) != 0) state.SkipWithError("login failed");
  std::vector<uint8_t> value;
  size_t elements = 0;
  for (auto _ : state) {
    MXPStatus status = MXPClientSendGetRequest(client, kMXPClientOption_KeepOpen, "", request.size(), request.data());
    MXPMessageHeaderFields header;
    if (status == 0) status = MXPClientReceiveHeader(client, 5000, &header);
    // Reset for each pass, so the counter reports the elements of one reply and not a running
    // total.
    elements = 0;
    while (status == 0) {
      MXPPropertyElementHeader element;
      status = MXPClientReceiveElementHeader(client, 5000, &element);
      if (status != 0) break;
      value.resize(element.size);  // a value, or the status of an error or end element
      // The body is read before the code is tested. The closing element, code 0, carries a status
      // too, and leaving it unread would put those bytes in front of the next reply's header.
      status = MXPClientReceive(client, 0, 5000, value.size(), value.size(), value.data(), nullptr);
      if (element.code == 0) break;
      ++elements;
    }
    if (status != 0) {
      state.SkipWithError(("get failed: " + std::to_string(status)).c_str());
      break;
    }
  }
  state.counters["properties"] = static_cast<double>(elements);
  MXPClientRelease(client);
}
BENCHMARK(BM_GetEveryProperty)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both ends begin with the same key and counter, so their key streams line up from the first byte.
// The caller owns the context and frees it.
EVP_CIPHER_CTX* _CTRCipher(bool encrypt) {
  static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t counter[16] = {0xf0, 0xf1, 0xf2, 0xf3};
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(context, EVP_aes_128_ctr(), nullptr, key, counter, encrypt ? 1 : 0);
  return context;
}

// CTR mode neither pads nor holds bytes back, so the output is exactly as long as the input and
// may overwrite it, as the reader does. The length has to fit an int, which a piece of 256 KiB
// does.
bool _Crypt(EVP_CIPHER_CTX* context, const uint8_t* in, size_t n, uint8_t* out) {
  int produced = 0;
  return EVP_CipherUpdate(context, out, &produced, in, static_cast<int>(n)) == 1 && size_t(produced) == n;
}

// The reader of the anchor: deciphers `kImageSize` bytes as they arrive and answers with one byte.
void _AnchorReader(int listener) {
  const int s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (s < 0) return;
  EVP_CIPHER_CTX* cipher = _CTRCipher(false);
  std::vector<uint8_t> piece(kAnchorPieceSize);
  for (size_t received = 0; received < kImageSize;) {
    // TCP keeps no piece boundaries, so a read may return any part of a piece. That does no harm:
    // the cipher context remembers its position in the key stream between calls. The minimum stops
    // the last read at the end of the image.
    const ssize_t n = recv(s, piece.data(), std::min(piece.size(), kImageSize - received), 0);
    if (n <= 0 || !_Crypt(cipher, piece.data(), size_t(n), piece.data())) break;
    received += size_t(n);
  }
  const uint8_t done = 0;
  send(s, &done, 1, MSG_NOSIGNAL);
  EVP_CIPHER_CTX_free(cipher);
  close(s);
}

// The anchor: each transfer connects afresh, enciphers the image in pieces
// of kAnchorPieceSize and waits for the reader's answer.
struct Anchor {
  int listener = -1;
  sockaddr_in address{};
  std::vector<uint8_t> piece = std::vector<uint8_t>(kAnchorPieceSize);

  Anchor() {
    // The port is left at zero, so the system picks a free one, and getsockname writes it back
    // into the address that transfer connects to. If a step fails the listener becomes -1, which
    // the benchmarks test before their loops.
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(listener);
      listener = -1;
    }
  }
  ~Anchor() {
    if (listener >= 0) close(listener);
  }

  bool transfer(const std::vector<uint8_t>& image) {
    std::thread reader(_AnchorReader, listener);
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    EVP_CIPHER_CTX* cipher = _CTRCipher(true);
    for (size_t sent = 0; ok && sent < image.size();) {
      const size_t n = std::min(piece.size(), image.size() - sent);
      ok = _Crypt(cipher, image.data() + sent, n, piece.data());
      // send may accept only part of the piece. The loop goes on from the first unsent byte,
      // without enciphering again, which would advance the key stream and spoil the rest.
      for (size_t done = 0; ok && done < n;) {
        const ssize_t w = send(s, piece.data() + done, n - done, MSG_NOSIGNAL);
        ok = w > 0;
        done += ok ? size_t(w) : 0;
      }
      sent += n;
    }
    uint8_t answer;
    // Waiting for the answer puts the reader's deciphering inside the measured time, and not just
    // the handing of bytes to the socket.
    ok = ok && recv(s, &answer, 1, 0) == 1;
    EVP_CIPHER_CTX_free(cipher);
    close(s);
    reader.join();
    return ok;
  }
};

// The upload through the client and the simulator: connect, login, the
// image enciphered and deciphered, the reply.
struct Upload {
  // Declared ahead of the client. The destructor's body releases the client first, and the
  // simulator is destroyed after that, so it is still there while the client closes.
  wb::testing::BaseStationSim sim;
  MXPClientRef client = nullptr;
  std::string host;

  Upload() {
    sim.start();
    MXPClientCreate(kMXPClientKind, 0, &client);
    host = sim.address();
  }
  ~Upload() { MXPClientRelease(client); }

  bool transfer(const std::vector<uint8_t>& image) {
    return MXPClientUpdateFirmware(client, 0, 60000, host.c_str(), kPassword, image.size(), image.data()) == 0;
  }
};

void BM_FirmwareUpload32MiB(benchmark::State& state) {
  Upload upload;
  const std::vector<uint8_t> image = _Image();
  for (auto _ : state) {
    if (!upload.transfer(image)) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_FirmwareUpload32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirmwareUploadAnchor(benchmark::State& state) {
  Anchor anchor;
  if (anchor.listener < 0) return state.SkipWithError("no listener");
  const std::vector<uint8_t> image = _Image();
  for (auto _ : state) {
    if (!anchor.transfer(image)) state.SkipWithError("anchor transfer failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_FirmwareUploadAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Upload and anchor in turns, so that a shared machine's load falls on both
// alike: "anchor_per_upload" is the median over the pairs of the anchor's
// time divided by the upload's (1 is as fast as the anchor).
void BM_FirmwareUploadBesideAnchor(benchmark::State& state) {
  Upload upload;
  Anchor anchor;
  if (anchor.listener < 0) return state.SkipWithError("no listener");
  const std::vector<uint8_t> image = _Image();
  std::vector<double> ratios, uploads, anchors;
  // A generic lambda, because Upload and Anchor share no base class, only the shape of transfer. A
  // failed transfer comes back as a negative time.
  auto timed = [&image](auto& side) { return PairedTiming_Milliseconds([&] { return side.transfer(image); }); };
  for (auto _ : state) {
    // The order flips with each completed pair: upload first at sizes 0 and 2, anchor first at 1
    // and 3. Neither side always gains or suffers from what ran just before it.
    const bool anchorFirst = ratios.size() % 2 == 1;
    const double a1 = anchorFirst ? timed(anchor) : 0;
    const double u = timed(upload);
    const double a = anchorFirst ? a1 : timed(anchor);
    if (u < 0 || a < 0) {
      state.SkipWithError("transfer failed");
      break;
    }
    uploads.push_back(u);
    anchors.push_back(a);
    // An anchor of 40 ms beside an upload of 50 ms gives 0.8, so a higher figure means a faster
    // upload.
    ratios.push_back(a / u);
  }
  state.counters["anchor_per_upload"] = PairedTiming_Median(ratios);
  state.counters["upload_ms"] = PairedTiming_Median(uploads);
  state.counters["anchor_ms"] = PairedTiming_Median(anchors);
}
BENCHMARK(BM_FirmwareUploadBesideAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
