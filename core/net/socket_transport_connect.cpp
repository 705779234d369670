// SocketTransport_ConnectTCP: connects through AsyncConnection, skipping
// unusable DNS-SD answers and waiting for a numeric address to be reachable.
#include "core/log/log.h"
#include "core/net/async_connection.h"
#include "core/net/socket_transport.h"

#include <unistd.h>

WB_LOG_CATEGORY_DEFINE(socket_transport, "socket_transport", kLogLevelNotice, 0x41);

namespace {
constexpr uint32_t kTransportConnectFlags = kAsyncConnectionFlag_SuppressUnusable | kAsyncConnectionFlag_Reachability;
constexpr int64_t kNanosecondsPerSecond = 1000000000;

// A transport cancelled from another thread also ends a connect in progress.
int __SocketTransport_ConnectWait(void* context) { return static_cast<SocketTransportRef>(context)->cancelled; }
}  // namespace

MXPStatus SocketTransport_ConnectTCP(SocketTransportRef t, const char* destination, int defaultPort,
                                     int32_t timeoutSecs) {
  if (!t || t->tag != kSocketTransportTag) return kMXPStatus_BadReference;
  // Checked before any connect begins, so a cancel that came first starts no connection.
  if (t->cancelled) return kMXPStatus_Cancelled;
  int socket = -1;
  // Widened before multiplying: 5 seconds is already 5000000000 ns, more than 32 bits hold. Zero
  // and negative time-outs both pass 0.
  const int64_t timeoutNs = timeoutSecs > 0 ? int64_t(timeoutSecs) * kNanosecondsPerSecond : 0;
  MXPStatus status = AsyncConnection_ConnectSyncEx(destination, defaultPort, kTransportConnectFlags, timeoutNs, -1, -1,
                                                   nullptr, nullptr, __SocketTransport_ConnectWait, t, &socket);
  // A time-out joins the other connect failures, while a cancel keeps its own status, so callers
  // can tell the two apart.
  if (status == kMXPStatus_TimedOut) status = kMXPStatus_ConnectionFailed;
  // Success without a descriptor counts as a failure, so SetSocket is not handed -1.
  if (status == kMXPStatus_NoError && socket < 0) status = kMXPStatus_ConnectionFailed;
  if (status == kMXPStatus_NoError) {
    status = SocketTransport_SetSocket(t, socket);
    // The transport owns the socket only once SetSocket succeeds; until then this function must
    // close it or the descriptor leaks.
    if (status != kMXPStatus_NoError) close(socket);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(socket_transport, kLogLevelNotice, "### connect %s failed: %#m\n", destination ? destination : "", status);
  }
  return status;
}
