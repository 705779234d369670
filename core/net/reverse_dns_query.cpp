/*
 * Sends reverse look-ups over one UDP socket and pairs the replies with a list of queries still
 * waiting. Start opens the socket and stores the callback; SendPTRQuery builds a message, sends it
 * and records its address and identifier. A datagram is parsed, matched against that record, which
 * is removed, and then passed to the callback. One mutex guards the shared state, and Stop empties
 * it, so a reply to an earlier run finds no match.
 */
#include "core/net/reverse_dns_query.h"

#include "core/log/log.h"
#include "core/net/dns_ptr_message.h"
#include "core/net/main_thread_datagram_socket.h"
#include "core/net/reverse_dns_query_internal.h"
#include "core/text/adler32.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(reverse_dns_query, "reverse_dns_query", kLogLevelOff, 0);

namespace {

// At most this many queries wait for an answer; the oldest gives way.
constexpr size_t kMaxPendingQueries = 1024;

// One address may wait several times at once, with separate identifiers, and each entry is settled
// by its own reply.
struct PendingQuery {
  uint32_t address;  // network order
  uint16_t queryID;
};

struct ReverseDNSState {
  std::mutex lock;
  MainThreadDatagramSocket socket;  // guarded by lock, like every field here
  ReverseDNSQueryCallback callback = nullptr;
  void* context = nullptr;
  uint16_t port = kReverseDNSQueryPort;
  std::vector<PendingQuery> pending;  // oldest first
};

ReverseDNSState& _State() {
  // Allocated and not destroyed, so no destructor at exit can pull the lock or the socket from
  // under a thread still sending.
  static ReverseDNSState* state = new ReverseDNSState;  // lives as long as the process
  return *state;
}

// Callers set errno to 0 before the system call, so a short send, which sets no error, gives
// kMXPStatus_ConversionFailed and not a stale code.
MXPStatus _SystemError() { return errno != 0 ? errno : kMXPStatus_ConversionFailed; }

}  // namespace

void ReverseDNSQuery_SetPortForTesting(uint16_t port) {
  ReverseDNSState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  // The port serves both as the destination of queries and as the source port demanded of replies,
  // so a change also shuts out replies from the former port.
  state.port = port;
}

// An answer counts only from the port and address a query went to, carrying
// that query's identifier and naming that address; it settles the query.
static bool _ReverseDNS_TakePending(ReverseDNSState& state, const sockaddr_in& from, const DNSPTRAnswer& answer) {
  if (from.sin_family != AF_INET || ntohs(from.sin_port) != state.port) return false;
  // Both sides are in network order, so they compare without conversion.
  if (answer.address != from.sin_addr.s_addr) return false;
  auto match = std::find_if(state.pending.begin(), state.pending.end(), [&](const PendingQuery& q) {
    return q.address == answer.address && q.queryID == answer.queryID;
  });
  if (match == state.pending.end()) return false;
  state.pending.erase(match);
  return true;
}

static void _ReverseDNS_HandleDatagram(const uint8_t* datagram, size_t length, const sockaddr_in& from) {
  DNSPTRAnswer answer;
  MXPStatus status = DNSPTRAnswer_Parse(datagram, length, &answer);
  if (status != kMXPStatus_NoError) {
    WB_LOG(reverse_dns_query, kLogLevelVerbose, "### reverse answer from %##a dropped: %d\n", &from, (int)status);
    return;
  }
  ReverseDNSState& state = _State();
  ReverseDNSQueryCallback callback = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!_ReverseDNS_TakePending(state, from, answer)) {
      WB_LOG(reverse_dns_query, kLogLevelVerbose, "### unasked reverse answer from %##a, id %u, for %s\n", &from,
             unsigned{answer.queryID}, answer.addressText.c_str());
      return;
    }
    // Copied under the lock because Stop clears both fields there.
    callback = state.callback;
    context = state.context;
  }
  // Called without the lock, so that the callback may send the next query.
  if (callback) callback(context, answer.addressText.c_str(), answer.hostName.c_str());
}

MXPStatus ReverseDNSQuery_Start(ReverseDNSQueryCallback callback, void* context) {
  ReverseDNSState& state = _State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket.fd >= 0) {
    WB_LOG(reverse_dns_query, kLogLevelNotice, "### reverse look-ups started already\n");
    return kMXPStatus_AlreadyStarted;
  }
  // Cleared for _SystemError, here and for the bind below.
  errno = 0;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    const MXPStatus status = _SystemError();
    WB_LOG(reverse_dns_query, kLogLevelError, "### reverse look-up socket: %#m\n", status);
    return status;
  }
  // The port stays 0, so the system picks a free one; the replies come back to it because the
  // queries leave from this same socket.
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)) != 0) {
    const MXPStatus status = _SystemError();
    WB_LOG(reverse_dns_query, kLogLevelError, "### reverse look-up socket bind: %#m\n", status);
    close(fd);
    return status;
  }
  // The handler takes the lock held here, so it must not be run from inside this call. For the
  // same reason it cannot read the callback before the lines below have set it.
  const MXPStatus status = MainThreadDatagramSocket_Attach(
      &state.socket, fd, kDNSPTRMessageMaxSize,
      [](const uint8_t* datagram, size_t length, bool truncated, const sockaddr_in& from) {
        if (!truncated) _ReverseDNS_HandleDatagram(datagram, length, from);  // not a whole answer
      });
  if (status != kMXPStatus_NoError) return status;
  state.callback = callback;
  state.context = context;
  return kMXPStatus_NoError;
}

MXPStatus ReverseDNSQuery_Stop() {
  ReverseDNSState& state = _State();
  MainThreadDatagramSocket taken;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    // Leaves an empty socket behind, which later calls see as not started. The real one is closed
    // after the lock is given up, so the close does not hold a lock that the datagram handler
    // needs.
    taken = std::exchange(state.socket, {});
    state.callback = nullptr;
    state.context = nullptr;
    state.pending.clear();
  }
  MainThreadDatagramSocket_Close(std::move(taken));
  return kMXPStatus_NoError;
}

MXPStatus ReverseDNSQuery_SendPTRQuery(uint32_t address) {
  uint16_t queryID = 0;
  MXPStatus status = RandomBytes(&queryID, sizeof(queryID));
  if (status != kMXPStatus_NoError) return status;
  uint8_t storage[kDNSPTRMessageMaxSize];
  DataBuffer query;
  // The message is built in the stack storage, and each path from here on has to call
  // DataBuffer_Free.
  DataBuffer_Init(&query, storage, sizeof(storage), kDNSPTRMessageMaxSize);
  status = DNSPTRQuery_Build(address, queryID, &query);
  if (status != kMXPStatus_NoError) {
    DataBuffer_Free(&query);
    return status;
  }
  ReverseDNSState& state = _State();
  // Held from the started check until the query is recorded. Stop therefore cannot take the socket
  // in between, and even a very fast reply is matched only after its entry is in the list.
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.socket.fd < 0) {
    DataBuffer_Free(&query);
    WB_LOG(reverse_dns_query, kLogLevelNotice, "### reverse query for %.4a: not started\n", &address);
    return kMXPStatus_NotInitialized;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(state.port);
  to.sin_addr.s_addr = address;
  errno = 0;
  const ssize_t sent = sendto(state.socket.fd, query.data, query.length, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  if (sent != static_cast<ssize_t>(query.length)) {
    status = _SystemError();
    WB_LOG(reverse_dns_query, kLogLevelNotice, "### reverse query for %.4a not sent: %#m\n", &address, status);
  } else {
    // With 1024 waiting, the first entry goes and the new one makes 1024 again; a late reply to
    // the dropped query is then treated as unasked. A failed send adds no entry and drops none.
    if (state.pending.size() >= kMaxPendingQueries) state.pending.erase(state.pending.begin());
    state.pending.push_back({address, queryID});
  }
  DataBuffer_Free(&query);
  return status;
}
