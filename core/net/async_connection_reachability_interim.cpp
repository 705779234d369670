// Interim reachability watch for AsyncConnection: "reachable" means a route
// to the address exists, checked now and then once a second on the
// connection's queue until one does. The reachability module, which reports
// network changes as they happen, replaces this file.
#include "core/log/log.h"
#include "core/net/async_connection_internal.h"
#include "core/net/socket_address.h"
#include "host/netroute/network_route.h"

WB_LOG_CATEGORY_EXTERN(async_connection);

namespace {
constexpr auto kRecheckInterval = std::chrono::seconds(1);
}

// True once a connect attempt started, which ends the watch.
static bool _Reachability_TryConnect(const AsyncConnectionOperationPtr& watch) {
  AsyncConnection* c = watch->connection.get();
  const auto* address = reinterpret_cast<const sockaddr*>(&watch->address);
  if (AsyncConnection_StartConnect(c, address, watch->port) != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### Connect %##a default port %d failed after reachability said OK\n",
           address, watch->port);
    return false;
  }
  AsyncConnection_RemoveOperation(watch);
  return true;
}

static void __Reachability_Recheck(const std::weak_ptr<AsyncConnectionOperation>& weak) {
  AsyncConnectionOperationPtr watch = weak.lock();
  if (!watch || !watch->connection->completion) return;
  const auto* address = reinterpret_cast<const sockaddr*>(&watch->address);
  if (!NetworkRoute_Exists(address)) return;
  WB_LOG(async_connection, kLogLevelVerbose, "Reachability of %##a, port %d changed: 0x%X\n", address, watch->port, 2);
  auto keep = watch->connection;
  _Reachability_TryConnect(watch);
}

MXPStatus AsyncConnection_StartReachabilityWatch(AsyncConnection* c, const sockaddr* address, int port) {
  AsyncConnectionOperationPtr watch = AsyncConnection_AddOperation(c, port);
  SocketAddress_Copy(address, &watch->address);
  SocketAddress_SetPort(&watch->address, std::abs(port));
  if (NetworkRoute_Exists(address)) {
    WB_LOG(async_connection, kLogLevelVerbose, "Reachability of %##a default port %d OK, Flags 0x%X\n", address, port,
           2);
    if (_Reachability_TryConnect(watch)) return kMXPStatus_NoError;
  } else {
    WB_LOG(async_connection, kLogLevelVerbose, "Monitoring reachability of %##a default port %d\n", address, port);
  }
  std::weak_ptr<AsyncConnectionOperation> weak = watch;
  watch->reachability = DispatchTimer_Create(QueueExecutor(c->queue), kRecheckInterval, kRecheckInterval,
                                             [weak] { __Reachability_Recheck(weak); });
  if (watch->reachability) return kMXPStatus_NoError;
  AsyncConnection_RemoveOperation(watch);
  return kMXPStatus_NoMemory;
}
