#pragma once
// AsyncConnection: opens a TCP connection to a destination given as text (a
// numeric address, a host name, or a DNS-SD service instance name containing
// "._tcp."; each optionally with "%interface" and ":port") without blocking
// its caller. Names are resolved through DNS-SD; a connect starts for every
// address the moment it is known; the first socket that connects wins. All
// work and every callback run on the queue the caller gives; the completion
// runs exactly once. AsyncConnection_ConnectSync wraps it for blocking
// callers (never on the main thread).
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"

#include <cstdint>

struct AsyncConnection;
using AsyncConnectionRef = AsyncConnection*;

enum : uint32_t {
  kAsyncConnectionFlag_ReceiveAnyInterface = 0x1,
  kAsyncConnectionFlag_SuppressUnusable = 0x2,  // DNS-SD address look-ups skip unusable answers
  kAsyncConnectionFlag_Reachability = 0x4,      // connect only once the address is reachable
};

enum : int {
  kAsyncConnectionPhase_SRVQuery = 1,       // detail: the service name (const char*)
  kAsyncConnectionPhase_AddressLookup = 2,  // detail: the host name (const char*)
  kAsyncConnectionPhase_Connecting = 3,     // detail: the socket address (const sockaddr*)
  kAsyncConnectionPhase_Connected = 4,      // detail: the socket address (const sockaddr*)
};

using AsyncConnectionProgressFunc = void (*)(int phase, const void* detail, void* context);
// The socket is the caller's to close; -1 unless `status` is 0.
using AsyncConnectionCompletionFunc = void (*)(int socket, MXPStatus status, void* context);
// Called every 250 ms of a synchronous connect; non-zero asks to cancel.
using AsyncConnectionWaitFunc = int (*)(void* context);

// A default port of 0 or more is used when neither the destination nor a
// DNS-SD answer carries one; a negative one forces its absolute value.
// `timeoutNs` 0: no time-out. Buffer sizes as Socket_SetBufferSize (-1: the
// system's). -6705 for an empty destination or a missing completion or queue.
MXPStatus AsyncConnection_Connect(AsyncConnectionRef* outConnection, const char* destination, int defaultPort,
                                  uint32_t flags, int64_t timeoutNs, int sendBufferSize, int receiveBufferSize,
                                  AsyncConnectionProgressFunc progress, void* progressContext,
                                  AsyncConnectionCompletionFunc completion, void* completionContext,
                                  DispatchQueueRef queue);
// Completes with -6723 when not completed yet, then drops the caller's
// reference. Any thread; the work is queued.
void AsyncConnection_Release(AsyncConnectionRef connection);

MXPStatus AsyncConnection_ConnectSyncEx(const char* destination, int defaultPort, uint32_t flags, int64_t timeoutNs,
                                        int sendBufferSize, int receiveBufferSize,
                                        AsyncConnectionProgressFunc progress, void* progressContext,
                                        AsyncConnectionWaitFunc wait, void* waitContext, int* outSocket);
MXPStatus AsyncConnection_ConnectSync(const char* destination, int defaultPort, uint32_t flags, int64_t timeoutNs,
                                      int sendBufferSize, int receiveBufferSize, AsyncConnectionProgressFunc progress,
                                      void* progressContext, int* outSocket);
