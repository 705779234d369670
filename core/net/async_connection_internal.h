#pragma once
// The connection and its pending operations. Everything here is touched only
// on the connection's queue. Internal to core/net.
#include "core/net/async_connection.h"
#include "host/dnssd/dnssd.h"
#include "host/netreach/network_reachability.h"
#include "host/runtime/dispatch_timer.h"
#include "host/runtime/read_source.h"

#include <sys/socket.h>

#include <list>
#include <memory>
#include <string>

struct AsyncConnectionOperation;
using AsyncConnectionOperationPtr = std::shared_ptr<AsyncConnectionOperation>;

struct AsyncConnection : std::enable_shared_from_this<AsyncConnection> {
  std::shared_ptr<AsyncConnection> creatorReference;  // dropped by AsyncConnection_Release
  std::string destination;
  int defaultPort = 0;
  uint32_t flags = 0;
  int64_t timeoutNs = 0;
  int sendBufferSize = -1;
  int receiveBufferSize = -1;
  DispatchTimerRef timer;
  std::list<AsyncConnectionOperationPtr> operations;
  AsyncConnectionProgressFunc progress = nullptr;
  void* progressContext = nullptr;
  DispatchQueueRef queue;
  AsyncConnectionCompletionFunc completion = nullptr;  // cleared once it has run
  void* completionContext = nullptr;
  DNSSDConnectionRef dnssd;
};

// One pending step: a DNS-SD query or look-up, a connect attempt, or a
// reachability watch. Freeing it cancels what it holds and closes its socket.
struct AsyncConnectionOperation {
  std::shared_ptr<AsyncConnection> connection;
  sockaddr_storage address{};
  int port = 0;
  int socket = -1;
  DNSSDRequestRef dnssd;
  ReadSourceRef writeSource;       // connect attempts: writable, or in error
  NetworkReachabilityWatchPtr reachability;  // reachability watches
  ~AsyncConnectionOperation();
};

void AsyncConnection_Complete(AsyncConnection* connection, int socket, MXPStatus status);
// Takes the operation out of the list; completes with `status` when it was the last.
void AsyncConnection_FailOperation(const AsyncConnectionOperationPtr& operation, MXPStatus status);
void AsyncConnection_RemoveOperation(const AsyncConnectionOperationPtr& operation);
AsyncConnectionOperationPtr AsyncConnection_AddOperation(AsyncConnection* connection, int port);
// Starts a connect attempt to `address` (port `port`, absolute value). 0 when it started.
MXPStatus AsyncConnection_StartConnect(AsyncConnection* connection, const sockaddr* address, int port);
// Connects to `address` now when it is reachable, else once the network
// reports it reachable. 0 when the watch started (or a connect from it did).
MXPStatus AsyncConnection_StartReachabilityWatch(AsyncConnection* connection, const sockaddr* address, int port);
