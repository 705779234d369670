#include "core/net/icmp_utils.h"

#include "core/log/log.h"
#include "core/net/icmp_utils_internal.h"
#include "core/net/socket_address.h"
#include "host/byte_order.h"
#include "host/runtime/read_source.h"

#include <bitset>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(icmp_utils, "icmp_utils", kLogLevelOff, 0);

namespace {

constexpr uint8_t kICMPTypeEchoReply = 0;
constexpr uint8_t kICMPTypeEchoRequest = 8;
constexpr size_t kICMPHeaderSize = 8;
constexpr size_t kICMPReplyBufferSize = 256;

struct ICMPState {
  std::mutex lock;
  int socket = -1;  // guarded by lock, like every field here
  bool raw = false;
  ReadSourceRef source;
  ICMPUtilsCallback callback = nullptr;
  uint16_t sequence = 1;
  // Sequence numbers sent: the kernel rewrites the identifier of datagram
  // sockets, so a reply is known as ours by its sequence number.
  std::bitset<65536> sent;
};

ICMPState& _State() {
  static ICMPState* state = new ICMPState;  // lives as long as the process
  return *state;
}

MXPStatus _SystemError(int error) { return error != 0 ? error : kMXPStatus_ConversionFailed; }

uint16_t _Identifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

}  // namespace

uint16_t ICMPUtils_NextSequence(uint16_t sequence) { return sequence == 0xFFFF ? 1 : sequence + 1; }

uint16_t ICMPUtils_OnesComplementSum(const uint8_t* bytes, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += ByteOrder_ReadBig16(bytes + i);
  if (length % 2 != 0) sum += uint32_t{bytes[length - 1]} << 8;
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(sum);
}

void ICMPUtils_BuildEchoRequest(uint16_t identifier, uint16_t sequence, uint8_t out[kICMPEchoRequestSize]) {
  memset(out, 0, kICMPEchoRequestSize);
  out[0] = kICMPTypeEchoRequest;
  memcpy(out + 4, &identifier, 2);  // host order, as the process ID is
  out[6] = static_cast<uint8_t>(sequence >> 8);
  out[7] = static_cast<uint8_t>(sequence);
  const uint16_t checksum = static_cast<uint16_t>(~ICMPUtils_OnesComplementSum(out, kICMPEchoRequestSize));
  out[2] = static_cast<uint8_t>(checksum >> 8);
  out[3] = static_cast<uint8_t>(checksum);
}

// An echo reply to a request of ours. A raw socket sees every ICMP message of
// the host, our own requests on loopback among them, with the IP header.
static bool _ICMP_IsOurReply(ICMPState& state, const uint8_t* datagram, size_t length) {
  const uint8_t* icmp = datagram;
  if (state.raw) {
    if (length < 20) return false;
    const size_t headerLength = size_t{datagram[0] & 0x0Fu} * 4;
    if (headerLength < 20 || headerLength > length) return false;
    icmp += headerLength;
    length -= headerLength;
  }
  if (length < kICMPHeaderSize || icmp[0] != kICMPTypeEchoReply || icmp[1] != 0) return false;
  if (state.raw) {
    const uint16_t identifier = _Identifier();
    if (memcmp(icmp + 4, &identifier, 2) != 0) return false;
  }
  return state.sent.test(ByteOrder_ReadBig16(icmp + 6));
}

static void __ICMP_Readable(int fd) {
  ICMPState& state = _State();
  uint8_t datagram[kICMPReplyBufferSize];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t n = recvfrom(fd, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        WB_LOG(icmp_utils, kLogLevelTrace, "### ping reply read failed: %#m\n", errno);
      }
      return;
    }
    ICMPUtilsCallback callback = nullptr;
    {
      std::lock_guard<std::mutex> guard(state.lock);
      if (!_ICMP_IsOurReply(state, datagram, static_cast<size_t>(n))) continue;
      callback = state.callback;
    }
    WB_LOG(icmp_utils, kLogLevelTrace, "ping response from %.4a\n", &from.sin_addr.s_addr);
    if (callback) callback(kMXPStatus_NoError, from.sin_addr.s_addr);
  }
}

// A datagram socket where the system lets this group use one, else a raw one.
static int _ICMP_OpenSocket(bool* outRaw, MXPStatus* outStatus) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    *outRaw = false;
    return fd;
  }
  const int datagramError = errno;
  fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    *outRaw = true;
    return fd;
  }
  WB_LOG(icmp_utils, kLogLevelError, "### ping unavailable: datagram socket %#m, raw socket %#m\n", datagramError,
         errno);
  *outStatus = _SystemError(datagramError);
  return -1;
}

MXPStatus ICMPUtils_CreateSocket(ICMPUtilsCallback callback) {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket >= 0) {
    WB_LOG(icmp_utils, kLogLevelNotice, "### ping socket open already\n");
    return kMXPStatus_AlreadyStarted;
  }
  bool raw = false;
  MXPStatus status = kMXPStatus_NoError;
  const int fd = _ICMP_OpenSocket(&raw, &status);
  if (fd < 0) return status;
  status = Socket_SetNonBlocking(fd, true);
  if (status == kMXPStatus_NoError) {
    state.source = ReadSource_CreateOnMainThread(fd, [fd] { __ICMP_Readable(fd); });
    if (!state.source) status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(icmp_utils, kLogLevelError, "### ping socket set-up: %#m\n", status);
    close(fd);
    return status;
  }
  state.socket = fd;
  state.raw = raw;
  state.callback = callback;
  return kMXPStatus_NoError;
}

MXPStatus ICMPUtils_PingIPv4Host(uint32_t address) {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket < 0) {
    WB_LOG(icmp_utils, kLogLevelTrace, "### ping of %.4a: no socket\n", &address);
    return kMXPStatus_NotInitialized;
  }
  uint8_t request[kICMPEchoRequestSize];
  const uint16_t sequence = state.sequence;
  ICMPUtils_BuildEchoRequest(_Identifier(), sequence, request);
  state.sequence = ICMPUtils_NextSequence(sequence);
  state.sent.set(sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  errno = 0;
  const ssize_t sent = sendto(state.socket, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  if (sent == static_cast<ssize_t>(sizeof(request))) return kMXPStatus_NoError;
  const MXPStatus status = _SystemError(errno);
  WB_LOG(icmp_utils, kLogLevelTrace, "error %d sending ping to %.4a\n", (int)status, &address);
  return status;
}

bool ICMPUtils_IsRawSocketForTesting() {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.raw;
}

uint16_t ICMPUtils_SocketIdentifierForTesting() {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  if (state.socket < 0 || getsockname(state.socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

void ICMPUtils_CloseSocketForTesting() {
  ICMPState& state = _State();
  ReadSourceRef source;
  int fd = -1;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    source = std::move(state.source);
    fd = std::exchange(state.socket, -1);
    state.callback = nullptr;
    state.sequence = 1;
    state.sent.reset();
  }
  if (source) ReadSource_Cancel(source);
  if (fd >= 0) close(fd);
  WB_LOG(icmp_utils, kLogLevelTrace, "ping socket closed\n");
}
