/*
 * Sends ICMP echo requests over one process-wide socket and reports the replies that match a
 * sequence number sent earlier. Creating the socket attaches it to the main thread's read source;
 * a ping from any thread then records its sequence number and sends, and arriving datagrams are
 * checked against those numbers before the callback runs. One mutex guards all the socket state.
 * An installed back end is asked first in both public calls, and then none of that state is
 * touched. A ping before the socket exists is refused.
 */
#include "core/net/icmp_utils.h"

#include "core/log/log.h"
#include "core/net/icmp_utils_internal.h"
#include "core/net/main_thread_datagram_socket.h"
#include "host/byte_order.h"

#include <atomic>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(icmp_utils, "icmp_utils", kLogLevelOff, 0);

namespace {

constexpr uint8_t kICMPTypeEchoReply = 0;
constexpr uint8_t kICMPTypeEchoRequest = 8;
constexpr size_t kICMPHeaderSize = 8;
// An echoed request of 92 bytes behind the longest IP header (60 bytes) makes 152, which fits.
constexpr size_t kICMPReplyBufferSize = 256;

struct ICMPState {
  std::mutex lock;
  MainThreadDatagramSocket socket;  // guarded by lock, like every field here
  bool raw = false;
  ICMPUtilsCallback callback = nullptr;
  // The number the next ping takes; 0 is never used, so its bit in `sent` stays clear.
  uint16_t sequence = 1;
  // Sequence numbers sent: the kernel rewrites the identifier of datagram
  // sockets, so a reply is known as ours by its sequence number.
  std::bitset<65536> sent;
};

// The object is never deleted, so no destructor runs at exit while another thread may still hold
// the lock.
ICMPState& _State() {
  static ICMPState* state = new ICMPState;  // lives as long as the process
  return *state;
}

// An `errno` of 0 would read as success, so a failure without a system error gets a status of its
// own.
MXPStatus _SystemError(int error) { return error != 0 ? error : kMXPStatus_ConversionFailed; }

// Keeps the low 16 bits: process ID 70000 gives 4464.
uint16_t _Identifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

std::atomic<ICMPUtilsBackend*> gInstalledBackend{nullptr};

}  // namespace

void ICMPUtils_InstallBackend(ICMPUtilsBackend* backend) { gInstalledBackend.store(backend); }

uint16_t ICMPUtils_NextSequence(uint16_t sequence) { return sequence == 0xFFFF ? 1 : sequence + 1; }

// Carries out of the low 16 bits are added back in until none is left: 0xFFFF + 0x0002 = 0x10001
// folds to 0x0002. One fold may not do, as 0x1FFFF gives 0x10000 first and then 1.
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
  // The checksum field must still be zero here. Identifier 0 and sequence 1 sum to 0x0801, so the
  // checksum is 0xF7FE and the finished packet sums to 0xFFFF.
  const uint16_t checksum = static_cast<uint16_t>(~ICMPUtils_OnesComplementSum(out, kICMPEchoRequestSize));
  out[2] = static_cast<uint8_t>(checksum >> 8);
  out[3] = static_cast<uint8_t>(checksum);
}

bool ICMPUtils_ParseEchoReply(const uint8_t* datagram, size_t length, bool raw, uint16_t identifier,
                              uint16_t* outSequence) {
  const uint8_t* icmp = datagram;
  if (raw) {
    if (length < 20) return false;
    // The low four bits count 32-bit words: 0x45 means 20 bytes, 0x46 means 24.
    const size_t headerLength = size_t{datagram[0] & 0x0Fu} * 4;
    // Without the upper bound the subtraction below would wrap to a huge length.
    if (headerLength < 20 || headerLength > length) return false;
    icmp += headerLength;
    length -= headerLength;
  }
  if (length < kICMPHeaderSize || icmp[0] != kICMPTypeEchoReply || icmp[1] != 0) return false;
  if (raw && memcmp(icmp + 4, &identifier, 2) != 0) return false;
  *outSequence = ByteOrder_ReadBig16(icmp + 6);
  return true;
}

// An echo reply to a request of ours. A raw socket sees every ICMP message of
// the host, our own requests on loopback among them.
static bool _ICMP_IsOurReply(ICMPState& state, const uint8_t* datagram, size_t length) {
  uint16_t sequence = 0;
  // The caller holds the lock. The bit is left set after a match, so several hosts answering one
  // broadcast request all count, and so does a repeated reply.
  return ICMPUtils_ParseEchoReply(datagram, length, state.raw, _Identifier(), &sequence) && state.sent.test(sequence);
}

static void __ICMP_Datagram(const uint8_t* datagram, size_t length, const sockaddr_in& from) {
  ICMPState& state = _State();
  ICMPUtilsCallback callback = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!_ICMP_IsOurReply(state, datagram, length)) return;
    // The callback is copied and called after the lock is released, because the mutex is not
    // recursive and a callback that pings would otherwise deadlock.
    callback = state.callback;
  }
  WB_LOG(icmp_utils, kLogLevelTrace, "ping response from %.4a\n", &from.sin_addr.s_addr);
  if (callback) callback(kMXPStatus_NoError, from.sin_addr.s_addr);
}

// The subnet ping asks the subnet's broadcast address too, which the system
// refuses (EACCES) on a socket that has not asked for broadcasts.
static void _ICMP_AllowBroadcast(int fd) {
  const int on = 1;
  if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0) {
    // Not fatal: the socket can still ping single hosts.
    WB_LOG(icmp_utils, kLogLevelNotice, "### ping socket takes no broadcasts: %#m\n", errno);
  }
}

// A datagram socket where the system lets this group use one, else a raw one.
static int _ICMP_OpenSocket(bool* outRaw, MXPStatus* outStatus) {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    *outRaw = false;
    _ICMP_AllowBroadcast(fd);
    return fd;
  }
  // Saved because the second `socket` call overwrites `errno`; the datagram error is the one
  // returned when both kinds fail.
  const int datagramError = errno;
  fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd >= 0) {
    *outRaw = true;
    _ICMP_AllowBroadcast(fd);
    return fd;
  }
  WB_LOG(icmp_utils, kLogLevelError, "### ping unavailable: datagram socket %#m, raw socket %#m\n", datagramError,
         errno);
  *outStatus = _SystemError(datagramError);
  return -1;
}

MXPStatus ICMPUtils_CreateSocket(ICMPUtilsCallback callback) {
  if (ICMPUtilsBackend* installed = gInstalledBackend.load()) return installed->createSocket(callback);
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket.fd >= 0) {
    WB_LOG(icmp_utils, kLogLevelNotice, "### ping socket open already\n");
    return kMXPStatus_AlreadyStarted;
  }
  bool raw = false;
  MXPStatus status = kMXPStatus_NoError;
  const int fd = _ICMP_OpenSocket(&raw, &status);
  if (fd < 0) return status;
  // A reply cut to the buffer still has its header, which is all that is read.
  status = MainThreadDatagramSocket_Attach(&state.socket, fd, kICMPReplyBufferSize,
                                           [](const uint8_t* datagram, size_t length, bool, const sockaddr_in& from) {
                                             __ICMP_Datagram(datagram, length, from);
                                           });
  // The attach has already closed the descriptor and left `state.socket.fd` unset, so a later call
  // can try again.
  if (status != kMXPStatus_NoError) return status;
  // A datagram that arrives before these two fields are set waits in the handler for the lock, so
  // it sees both.
  state.raw = raw;
  state.callback = callback;
  return kMXPStatus_NoError;
}

MXPStatus ICMPUtils_PingIPv4Host(uint32_t address) {
  if (ICMPUtilsBackend* installed = gInstalledBackend.load()) return installed->pingIPv4Host(address);
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket.fd < 0) {
    WB_LOG(icmp_utils, kLogLevelTrace, "### ping of %.4a: no socket\n", &address);
    return kMXPStatus_NotInitialized;
  }
  uint8_t request[kICMPEchoRequestSize];
  // The lock is held from here through the send, so two threads cannot take the same number. A
  // failed send uses its number up too.
  const uint16_t sequence = state.sequence;
  ICMPUtils_BuildEchoRequest(_Identifier(), sequence, request);
  state.sequence = ICMPUtils_NextSequence(sequence);
  state.sent.set(sequence);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  // A short send sets no `errno`; clearing it keeps an older error from being reported in its
  // place.
  errno = 0;
  const ssize_t sent = sendto(state.socket.fd, request, sizeof(request), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  if (sent == static_cast<ssize_t>(sizeof(request))) return kMXPStatus_NoError;
  const MXPStatus status = _SystemError(errno);
  WB_LOG(icmp_utils, kLogLevelTrace, "error %d sending ping to %.4a\n", (int)status, &address);
  return status;
}

bool ICMPUtils_IsRawSocketForTesting() {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  // Closing does not reset this, so it tells the kind of the socket last opened.
  return state.raw;
}

uint16_t ICMPUtils_SocketIdentifierForTesting() {
  ICMPState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  // 0 stands for no socket or a failed query.
  if (state.socket.fd < 0 || getsockname(state.socket.fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

void ICMPUtils_CloseSocketForTesting() {
  ICMPState& state = _State();
  MainThreadDatagramSocket taken;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Leaves an empty socket behind, so the next create call opens a new one. A datagram handled
    // between this block and the close finds no sent numbers and is dropped.
    taken = std::exchange(state.socket, {});
    state.callback = nullptr;
    state.sequence = 1;
    state.sent.reset();
  }
  MainThreadDatagramSocket_Close(std::move(taken));
  WB_LOG(icmp_utils, kLogLevelTrace, "ping socket closed\n");
}
