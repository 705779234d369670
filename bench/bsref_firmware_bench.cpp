// A 32 MiB firmware image uploaded as "fuup" through a device handle to the
// simulated base station on loopback (header check, product and minimum
// version checks, "fuup" with the whole image, then "fust"; on the kept
// connection, and on a fresh one with its login), beside the same
// two requests sent straight through the client, and beside the program's
// own AES-128-CTR over 32 MiB in memory: the throughput the upload aims at;
// beside the image's header check alone, which the handle adds, and beside
// 32 MiB of plain bytes over a loopback TCP connection, the ceiling any
// upload on this machine meets.
#include "core/crypto/aes_ctr.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"
#include "bench/paired_timing.h"

#include "device/mxp/mxp_firmware.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr size_t kImageSize = 32u << 20;

// The device keeps the update running (no progress read ends it), so that
// it never restarts between uploads.
struct UpdatingDevice {
  wb::testing::SimulatedDevice device{[] {
    wb::testing::SimConfig config;
    config.firmwareProgress = {"0/1"};
    return config;
  }()};
  std::vector<uint8_t> image = wb::testing::MakeFirmwareImage(106, 70901, kImageSize);
  bool ready = device.init("basestation_wipl", {"afup"}) == kMXPStatus_NoError;
};

void BM_HandleFirmwareUpload32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  for (auto _ : state) {
    if (BSUploadFirmware(d.device.ref, d.image.data(), d.image.size()) != 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_HandleFirmwareUpload32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each upload on a connection of its own: connect and login included, as
// the client's image upload (command 3) always does.
void BM_HandleFirmwareUploadWithLogin32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  for (auto _ : state) {
    if (BSUploadFirmware(d.device.ref, d.image.data(), d.image.size()) != 0) state.SkipWithError("upload failed");
    MXPClientRef client = nullptr;
    if (BSCopyClientForOperation(d.device.ref, &client) == 0) MXPClientTearDownConnection(client);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_HandleFirmwareUploadWithLogin32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same requests without the handle's checks.
void BM_ClientFirmwareProperty32MiB(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  BSDeviceLink link;
  if (BSCopyDeviceLink(d.device.ref, &link) != 0) return state.SkipWithError("no link");
  const MXPPropertyElementHeader start = {MXPCode("fust"), 0, 0};
  for (auto _ : state) {
    MXPStatus status = MXPClientSetImageProperty(link.client, kMXPClientOption_KeepOpen, 60000, link.address.c_str(),
                                                 link.password.c_str(), MXPCode("fuup"), d.image.data(), d.image.size());
    if (status == 0) {
      status = MXPClientSendCommands(link.client, kMXPClientOption_KeepOpen, 60000, link.address.c_str(),
                                     link.password.c_str(), 1, &start);
    }
    if (status != 0) state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_ClientFirmwareProperty32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirmwareHeaderVerify32MiB(benchmark::State& state) {
  const std::vector<uint8_t> image = wb::testing::MakeFirmwareImage(106, 70901, kImageSize);
  for (auto _ : state) {
    if (MXPFirmwareHeader_Verify(image.data(), image.size(), nullptr) != 0) state.SkipWithError("verify failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_FirmwareHeaderVerify32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Plain bytes written in 256 KiB pieces by one thread, read by another.
void BM_LoopbackTCPAnchor32MiB(benchmark::State& state) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  socklen_t length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener);
    return state.SkipWithError("no listener");
  }
  const int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = connect(sender, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  const int receiver = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  const int one = 1;
  setsockopt(sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  const std::vector<uint8_t> piece(256u << 10, 0x5A);
  std::vector<uint8_t> buffer(piece.size());
  for (auto _ : state) {
    if (receiver < 0) break;
    std::thread writer([&] {
      for (size_t sent = 0; sent < kImageSize;) {
        const ssize_t n = send(sender, piece.data(), std::min(piece.size(), kImageSize - sent), MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
      }
    });
    size_t received = 0;
    while (received < kImageSize) {
      const ssize_t n = recv(receiver, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    writer.join();
    if (received < kImageSize) state.SkipWithError("connection ended");
  }
  if (receiver < 0) state.SkipWithError("no connection");
  close(sender);
  if (receiver >= 0) close(receiver);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_LoopbackTCPAnchor32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AESCTRAnchor32MiB(benchmark::State& state) {
  static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t kCounter[16] = {};
  std::vector<uint8_t> input(kImageSize, 0x5A), output(kImageSize);
  AESCTRContext context;
  if (AESCTRContext_Init(&context, kKey, kCounter) != 0) return state.SkipWithError("init failed");
  for (auto _ : state) {
    if (AESCTRContext_Crypt(&context, input.data(), input.size(), output.data()) != 0) {
      state.SkipWithError("crypt failed");
    }
    benchmark::DoNotOptimize(output.data());
  }
  AESCTRContext_Free(&context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kImageSize));
}
BENCHMARK(BM_AESCTRAnchor32MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The handle's upload and the AES-128-CTR anchor in turns, so that a shared
// machine's load falls on both alike: "upload_per_aes" is the median over the
// pairs of the anchor's time divided by the upload's (the aim is 0.5).
void BM_HandleFirmwareUploadBesideAESAnchor(benchmark::State& state) {
  UpdatingDevice d;
  if (!d.ready) return state.SkipWithError("no simulated device");
  static const uint8_t kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  static const uint8_t kCounter[16] = {};
  std::vector<uint8_t> output(kImageSize);
  AESCTRContext context;
  if (AESCTRContext_Init(&context, kKey, kCounter) != 0) return state.SkipWithError("init failed");
  std::vector<double> ratios, uploads, anchors;
  for (auto _ : state) {
    const double upload = PairedTiming_Milliseconds([&] { return BSUploadFirmware(d.device.ref, d.image.data(), d.image.size()) == 0; });
    const double anchor =
        PairedTiming_Milliseconds([&] { return AESCTRContext_Crypt(&context, d.image.data(), d.image.size(), output.data()) == 0; });
    if (upload < 0 || anchor < 0) {
      state.SkipWithError("upload or cipher failed");
      break;
    }
    uploads.push_back(upload);
    anchors.push_back(anchor);
    ratios.push_back(anchor / upload);
  }
  AESCTRContext_Free(&context);
  state.counters["upload_per_aes"] = PairedTiming_Median(ratios);
  state.counters["upload_ms"] = PairedTiming_Median(uploads);
  state.counters["aes_ms"] = PairedTiming_Median(anchors);
}
BENCHMARK(BM_HandleFirmwareUploadBesideAESAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
