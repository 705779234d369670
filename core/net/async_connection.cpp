/*
 * Turns a destination text into a connected TCP socket through a chain of steps on one dispatch
 * queue: a numeric address goes straight to a connect, a "._tcp." name to an SRV query and then an
 * address look-up, other names to the look-up alone. Each running step is an operation in the
 * connection's list and holds a strong reference to the connection, while its callbacks hold only
 * weak references to the operation. A step that fails later leaves the list, and the last one to
 * leave reports its error. AsyncConnection_Complete is the single exit: it takes the completion
 * pointer, so a null `completion` marks a finished connection, and it clears the list, which
 * breaks the reference cycle.
 */
#include "core/net/async_connection.h"

#include "core/log/log.h"
#include "core/net/async_connection_internal.h"
#include "core/net/socket_address.h"
#include "core/text/url.h"
#include "host/dnssd/dns_name.h"
#include "host/runtime/dispatch_semaphore.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(async_connection, "async_connection", kLogLevelNotice, 0x41);

namespace {

constexpr size_t kMaxInterfaceText = 16;
constexpr size_t kMaxHostText = 1008;
// Also the longest a synchronous caller goes between two calls of its wait function, so a cancel
// can be noticed this late.
constexpr auto kSyncWaitStep = std::chrono::milliseconds(250);

// The pieces of a destination text. `interfaceIndex` stays 0 when no interface is named, and
// `hasPort` tells an explicit ":0" from a missing port.
struct ParsedName {
  std::string host;
  uint32_t interfaceIndex = 0;
  bool hasPort = false;
  int port = 0;
};

}  // namespace

// "host", then optionally "%interface" (a name, else a decimal index), then
// optionally ":port".
static MXPStatus _AsyncConnection_ParseName(const std::string& text, ParsedName* out) {
  // "printer.local%en0:8080" stops at '%' and gives host "printer.local", interface "en0" and port
  // 8080. Without either mark `hostEnd` is npos, the whole text is the host and both blocks below
  // are skipped.
  const size_t hostEnd = text.find_first_of("%:");
  out->host = text.substr(0, hostEnd);
  if (out->host.size() > kMaxHostText) return kMXPStatus_WrongSize;
  if (out->host.empty()) return kMXPStatus_Malformed;
  size_t at = hostEnd;
  if (at != std::string::npos && text[at] == '%') {
    const size_t interfaceEnd = text.find(':', at + 1);
    const std::string interface = text.substr(at + 1, interfaceEnd == std::string::npos ? std::string::npos
                                                                                         : interfaceEnd - at - 1);
    if (interface.empty() || interface.size() > kMaxInterfaceText) return kMXPStatus_Malformed;
    out->interfaceIndex = DNSSD_InterfaceIndexFromName(interface.c_str());
    if (out->interfaceIndex == 0) {
      // The name look-up found nothing, so only plain digits are accepted. Ten digits are as many
      // as UINT32_MAX (4294967295) has; a larger ten-digit value such as 4294967296 is turned away
      // by the range check below.
      if (interface.find_first_not_of("0123456789") != std::string::npos || interface.size() > 10) {
        return kMXPStatus_Malformed;
      }
      const unsigned long index = std::stoul(interface);
      if (index > UINT32_MAX) return kMXPStatus_Malformed;
      out->interfaceIndex = static_cast<uint32_t>(index);
    }
    // Either the ':' before the port or npos, which is what the port block tests.
    at = interfaceEnd;
  }
  if (at != std::string::npos) {  // text[at] == ':'
    const std::string port = text.substr(at + 1);
    // At most five digits, so std::stoi cannot overflow; 65536 to 99999 pass here and fail the
    // range check.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return kMXPStatus_Malformed;
    }
    out->port = std::stoi(port);
    if (out->port > 65535) return kMXPStatus_Malformed;
    out->hasPort = true;
  }
  return kMXPStatus_NoError;
}

// Progress is optional and is called directly from the step that reports it. `detail` can point
// into a local of that step, so a callback that needs it later has to copy it.
static void _AsyncConnection_Progress(AsyncConnection* c, int phase, const void* detail) {
  if (c->progress) c->progress(phase, detail, c->progressContext);
}

// The write source is cancelled before its descriptor is closed, because the system may hand the
// same number to another socket at once. `socket` is -1 after a successful connect has passed it
// on, so the winner is not closed here.
AsyncConnectionOperation::~AsyncConnectionOperation() {
  if (writeSource) ReadSource_Cancel(writeSource);
  if (dnssd) DNSSD_Cancel(dnssd);
  if (socket >= 0) close(socket);
}

// Listing the operation makes a cycle: the connection owns it through the list and it owns the
// connection. AsyncConnection_RemoveOperation or AsyncConnection_Complete must break it, or
// neither is freed.
AsyncConnectionOperationPtr AsyncConnection_AddOperation(AsyncConnection* c, int port) {
  auto operation = std::make_shared<AsyncConnectionOperation>();
  operation->connection = c->shared_from_this();
  operation->port = port;
  c->operations.push_back(operation);
  return operation;
}

// Does nothing when the operation is no longer listed, for example after AsyncConnection_Complete
// emptied the list. It reports no status: callers that want the failure to count use
// AsyncConnection_FailOperation.
void AsyncConnection_RemoveOperation(const AsyncConnectionOperationPtr& operation) {
  auto& list = operation->connection->operations;
  list.remove(operation);
}

// For failures that arrive after a step has started. The connection goes on while another
// operation is listed, so with two connects running the first failure is only logged by its caller
// and the second one's status reaches the completion.
void AsyncConnection_FailOperation(const AsyncConnectionOperationPtr& operation, MXPStatus status) {
  AsyncConnection* c = operation->connection.get();
  auto keep = operation;  // the list may hold the last other reference
  AsyncConnection_RemoveOperation(operation);
  if (c->operations.empty()) AsyncConnection_Complete(c, -1, status);
}

void AsyncConnection_Complete(AsyncConnection* c, int socket, MXPStatus status) {
  // Taking the pointer first makes the completion run once, even if a time-out, a release and a
  // connect follow each other on the queue. A later call finds null and only closes the socket it
  // was given, which nobody else would own.
  AsyncConnectionCompletionFunc completion = std::exchange(c->completion, nullptr);
  if (!completion) {
    if (socket >= 0) close(socket);
    return;
  }
  if (c->timer) DispatchTimer_Cancel(c->timer);
  c->timer = nullptr;
  // Operations hold the connection: free them outside the list they sit in.
  std::list<AsyncConnectionOperationPtr> pending;
  // From here on the pending operations' destructors cancel their sources and look-ups and close
  // the sockets that lost. This comes before the shared DNS-SD connection is closed, since the
  // look-ups were started on it.
  pending.swap(c->operations);
  pending.clear();
  if (c->dnssd) DNSSD_CloseConnection(c->dnssd);
  // Last, with the timer, operations and DNS-SD connection already dealt with, so the callback
  // sees a finished connection. The caller of this function must hold a reference to `c`
  // throughout, as clearing the list may drop others.
  completion(status == kMXPStatus_NoError ? socket : -1, status, c->completionContext);
}

// Connect attempts -------------------------------------------------------

static void _AsyncConnection_FinishConnect(const AsyncConnectionOperationPtr& operation) {
  AsyncConnection* c = operation->connection.get();
  int error = 0;
  socklen_t length = sizeof(error);
  // Writability alone does not mean success: SO_ERROR holds the result of a connect that ended in
  // the background, and 0 means connected.
  if (getsockopt(operation->socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) {
    WB_LOG(async_connection, kLogLevelInfo, "### Connect 2 to %##a failed: %#m\n", &operation->address, error);
    AsyncConnection_FailOperation(operation, error);
    return;
  }
  WB_LOG(async_connection, kLogLevelVerbose, "Connected to  %##a\n", &operation->address);
  _AsyncConnection_Progress(c, kAsyncConnectionPhase_Connected, &operation->address);
  // Moves the descriptor out of the operation before AsyncConnection_Complete destroys it;
  // otherwise the destructor would close the socket being handed to the caller.
  const int socket = std::exchange(operation->socket, -1);
  auto keep = operation->connection;
  AsyncConnection_Complete(c, socket, kMXPStatus_NoError);
}

// Runs when the socket becomes writable, and calls connect() again to learn how the first call
// ended. 0 or EISCONN means it is connected; other errors than "still in progress" end this
// attempt. The weak reference is needed because the operation owns the source whose handler holds
// it; a strong one would keep both alive.
static void _AsyncConnection_ConnectEvent(const std::weak_ptr<AsyncConnectionOperation>& weak) {
  AsyncConnectionOperationPtr operation = weak.lock();
  if (!operation || !operation->connection->completion) return;
  const socklen_t length = static_cast<socklen_t>(SocketAddress_GetLength(&operation->address));
  if (connect(operation->socket, reinterpret_cast<const sockaddr*>(&operation->address), length) == 0 ||
      errno == EISCONN) {
    _AsyncConnection_FinishConnect(operation);
    return;
  }
  int error = errno;
  if (error == EALREADY || error == EINPROGRESS) return;  // woken before the connect ended
  // On some systems a second connect() after a failed one gives just EINVAL. The real cause, such
  // as ECONNREFUSED, is then taken from SO_ERROR where it is still pending.
  if (error == EINVAL) {
    int pending = 0;
    socklen_t size = sizeof(pending);
    if (getsockopt(operation->socket, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0) error = pending;
  }
  WB_LOG(async_connection, kLogLevelInfo, "### Connect 2 to %##a failed: %#m\n", &operation->address, error);
  AsyncConnection_FailOperation(operation, error);
}

// Each step runs only while `status` is still good, so the first error is the one returned. On
// failure the descriptor is closed here and `*outSocket` is left untouched, so the caller has
// nothing to undo.
static MXPStatus _AsyncConnection_PrepareSocket(AsyncConnection* c, int family, int* outSocket) {
  const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno ? errno : kMXPStatus_ConversionFailed;
  MXPStatus status = Socket_SetNonBlocking(fd, true);
  if (status == kMXPStatus_NoError && (c->flags & kAsyncConnectionFlag_ReceiveAnyInterface)) {
    status = Socket_SetReceiveAnyInterface(fd, true);
  }
  // Broken-pipe signals are kept off per write (MSG_NOSIGNAL) by the socket's users.
  const int one = 1;
  // Turns off Nagle's algorithm, so small writes are not held back to be merged while earlier data
  // awaits its acknowledgement.
  if (status == kMXPStatus_NoError && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0) {
    status = errno;
  }
  // The buffer sizes are set before connect(), because TCP agrees on window scaling during the
  // handshake and a larger receive buffer set later may not be fully used.
  if (status == kMXPStatus_NoError) status = Socket_SetBufferSize(fd, kSocketBuffer_Send, c->sendBufferSize);
  if (status == kMXPStatus_NoError) status = Socket_SetBufferSize(fd, kSocketBuffer_Receive, c->receiveBufferSize);
  if (status != kMXPStatus_NoError) {
    close(fd);
    return status;
  }
  *outSocket = fd;
  return kMXPStatus_NoError;
}

// Starts one attempt. An error found here is returned, with the operation removed and the
// completion not called, so the caller decides whether to go on; later errors go through
// AsyncConnection_FailOperation. When connect() succeeds at once, the completion has already run
// by the time this returns.
MXPStatus AsyncConnection_StartConnect(AsyncConnection* c, const sockaddr* address, int port) {
  AsyncConnectionOperationPtr operation = AsyncConnection_AddOperation(c, port);
  SocketAddress_Copy(address, &operation->address);
  // The sign of `port` only says that it is forced, so it is dropped for the address: -7000
  // connects to 7000. `operation->port` keeps the signed value.
  SocketAddress_SetPort(&operation->address, std::abs(port));
  MXPStatus status = _AsyncConnection_PrepareSocket(c, address->sa_family, &operation->socket);
  if (status == kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelVerbose, "Connecting to %##a\n", &operation->address);
    _AsyncConnection_Progress(c, kAsyncConnectionPhase_Connecting, &operation->address);
    const socklen_t length = static_cast<socklen_t>(SocketAddress_GetLength(&operation->address));
    if (connect(operation->socket, reinterpret_cast<const sockaddr*>(&operation->address), length) == 0) {
      _AsyncConnection_FinishConnect(operation);
      return kMXPStatus_NoError;
    }
    status = errno;
    // The usual result on a non-blocking socket: the attempt goes on and the write source reports
    // its end. Any other errno is an immediate failure.
    if (status == EINPROGRESS) {
      std::weak_ptr<AsyncConnectionOperation> weak = operation;
      operation->writeSource = ReadSource_CreateWritableOnQueue(operation->socket, c->queue,
                                                                [weak] { _AsyncConnection_ConnectEvent(weak); });
      if (operation->writeSource) return kMXPStatus_NoError;
      status = kMXPStatus_NoMemory;
    }
  }
  WB_LOG(async_connection, kLogLevelNotice, "### Connect 1 to %##a failed: %#m\n", &operation->address, status);
  AsyncConnection_RemoveOperation(operation);
  return status;
}

// Reachability watches ----------------------------------------------------

// True once a connect attempt started, which ends the watch.
static bool _AsyncConnection_ConnectReachable(const AsyncConnectionOperationPtr& watch) {
  AsyncConnection* c = watch->connection.get();
  const auto* address = reinterpret_cast<const sockaddr*>(&watch->address);
  // On a failed start the watch stays listed, so a later reachability change can try again.
  if (AsyncConnection_StartConnect(c, address, watch->port) != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### Connect %##a default port %d failed after reachability said OK\n",
           address, watch->port);
    return false;
  }
  // If the connect finished at once the list is already empty and this does nothing.
  AsyncConnection_RemoveOperation(watch);
  return true;
}

// A change to unreachable is only logged and the watch goes on. The first change to reachable that
// gets a connect started removes the watch, so one watch leads to one started attempt.
static void _AsyncConnection_ReachabilityChanged(const std::weak_ptr<AsyncConnectionOperation>& weak, uint32_t flags) {
  AsyncConnectionOperationPtr watch = weak.lock();
  if (!watch || !watch->connection->completion) return;
  WB_LOG(async_connection, kLogLevelVerbose, "Reachability of %##a, port %d changed: 0x%X\n", &watch->address,
         watch->port, flags);
  if (!(flags & kNetworkReachabilityFlag_Reachable)) return;
  auto keep = watch->connection;
  _AsyncConnection_ConnectReachable(watch);
}

// An error means no watch exists, and both callers then connect directly instead of waiting.
// Success means that a watch or an attempt was set up, even if a first connect to a reachable
// address could not start: the watch then remains for the next change.
MXPStatus AsyncConnection_StartReachabilityWatch(AsyncConnection* c, const sockaddr* address, int port) {
  NetworkReachabilityTargetRef target = NetworkReachability_CreateWithAddress(address);
  if (!target) return kMXPStatus_Unsupported;
  AsyncConnectionOperationPtr watch = AsyncConnection_AddOperation(c, port);
  SocketAddress_Copy(address, &watch->address);
  SocketAddress_SetPort(&watch->address, std::abs(port));
  std::weak_ptr<AsyncConnectionOperation> weak = watch;
  watch->reachability = NetworkReachability_StartWatch(
      target, QueueExecutor(c->queue), [weak](uint32_t flags) { _AsyncConnection_ReachabilityChanged(weak, flags); });
  if (!watch->reachability) {
    WB_LOG(async_connection, kLogLevelNotice, "### No reachability watch for %##a\n", address);
    AsyncConnection_RemoveOperation(watch);
    return kMXPStatus_NoMemory;
  }
  // An address that is reachable already is connected now; waiting for a change could mean waiting
  // for one that never comes.
  const uint32_t flags = watch->reachability->flags();
  if (flags & kNetworkReachabilityFlag_Reachable) {
    WB_LOG(async_connection, kLogLevelVerbose, "Reachability of %##a default port %d OK, Flags 0x%X\n", address, port,
           flags);
    _AsyncConnection_ConnectReachable(watch);
  } else {
    WB_LOG(async_connection, kLogLevelVerbose, "Monitoring reachability of %##a default port %d\n", address, port);
  }
  return kMXPStatus_NoError;
}

// Address look-ups --------------------------------------------------------

static void _AsyncConnection_AddressAnswer(const std::weak_ptr<AsyncConnectionOperation>& weak,
                                           const DNSSDReply& reply) {
  AsyncConnectionOperationPtr operation = weak.lock();
  if (!operation || !operation->connection->completion) return;
  // Errors and withdrawn addresses are ignored and the look-up stays listed. It therefore keeps
  // the connection open when single connects fail, until a connect succeeds, the timer fires or
  // the connection is released.
  if (reply.error != kMXPStatus_NoError || !(reply.flags & kDNSSDFlag_Add)) return;
  AsyncConnection* c = operation->connection.get();
  const auto* address = reinterpret_cast<const sockaddr*>(&reply.address);
  WB_LOG(async_connection, kLogLevelVerbose, "Resolved      %s -> %##a, Flags 0x%X, If %u, TTL %u\n",
         reply.name.c_str(), address, reply.flags, reply.interfaceIndex, reply.ttl);
  auto keep = operation->connection;
  // With the flag set, a started watch takes over this address. If none can be set up, the address
  // is connected to directly below.
  if ((c->flags & kAsyncConnectionFlag_Reachability) &&
      AsyncConnection_StartReachabilityWatch(c, address, operation->port) == kMXPStatus_NoError) {
    return;
  }
  if (!c->completion) return;
  AsyncConnection_StartConnect(c, address, operation->port);  // a failure is logged; other answers may follow
}

static MXPStatus _AsyncConnection_StartAddressLookup(AsyncConnection* c, const std::string& name, int defaultPort) {
  ParsedName parsed;
  MXPStatus status = _AsyncConnection_ParseName(name, &parsed);
  if (status != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### Bad destination %s: %#m\n", name.c_str(), status);
    return status;
  }
  // With "host:80", a default of 7000 gives 80 and a default of -7000 stays -7000, as a negative
  // default overrides the text. Plain "host" uses the default in both cases.
  const int port = (defaultPort >= 0 && parsed.hasPort) ? parsed.port : defaultPort;
  AsyncConnectionOperationPtr operation = AsyncConnection_AddOperation(c, port);
  WB_LOG(async_connection, kLogLevelVerbose, "Resolving     %s\n", parsed.host.c_str());
  _AsyncConnection_Progress(c, kAsyncConnectionPhase_AddressLookup, parsed.host.c_str());
  const uint32_t flags =
      (c->flags & kAsyncConnectionFlag_SuppressUnusable) ? static_cast<uint32_t>(kDNSSDFlag_SuppressUnusable) : 0u;
  std::weak_ptr<AsyncConnectionOperation> weak = operation;
  // The handler gets a weak reference, since the operation owns the request through
  // `operation->dnssd`. One request can bring several answers, and each added address gets its own
  // watch or connect.
  status = DNSSD_GetAddrInfo(c->dnssd, flags, parsed.interfaceIndex, 0, parsed.host.c_str(),
                             [weak](const DNSSDReply& reply) { _AsyncConnection_AddressAnswer(weak, reply); },
                             &operation->dnssd);
  if (status != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### Resolve %s failed: %#m\n", parsed.host.c_str(), status);
    // Removed without completing: the error goes back to the caller, either the start function or
    // the SRV handler, which reports it.
    AsyncConnection_RemoveOperation(operation);
  }
  return status;
}

// SRV queries --------------------------------------------------------------

static void _AsyncConnection_SRVAnswer(const std::weak_ptr<AsyncConnectionOperation>& weak, const DNSSDReply& reply) {
  AsyncConnectionOperationPtr operation = weak.lock();
  if (!operation || !operation->connection->completion) return;
  // Unlike an address answer, an error here ends the operation, and with it the whole connect if
  // nothing else is listed.
  if (reply.error != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### SRV query %s failed: %#m\n", reply.name.c_str(), reply.error);
    AsyncConnection_FailOperation(operation, reply.error);
    return;
  }
  if (!(reply.flags & kDNSSDFlag_Add)) return;
  std::string target;
  // SRV data is priority, weight and port, two bytes each, followed by the target name. The name
  // takes at least one byte, hence 7; this check also covers the port bytes read below.
  const bool usable = reply.rdata.size() >= 7 &&
                      DNSName_FromWire(reply.rdata.data() + 6, reply.rdata.size() - 6, &target, nullptr) ==
                          kMXPStatus_NoError;
  if (!usable) {
    WB_LOG(async_connection, kLogLevelNotice, "### SRV answer for %s unusable (%zu bytes)\n", reply.name.c_str(),
           reply.rdata.size());
    AsyncConnection_FailOperation(operation, kMXPStatus_Malformed);
    return;
  }
  // Network byte order: 0x1B 0x58 is 27 * 256 + 88 = 7000.
  const int srvPort = reply.rdata[4] << 8 | reply.rdata[5];
  WB_LOG(async_connection, kLogLevelVerbose, "SRV resolved  %s -> %s port %d, If %u, Flags 0x%X, TTL %u\n",
         reply.name.c_str(), target.c_str(), srvPort, reply.interfaceIndex, reply.flags, reply.ttl);
  // A forced (negative) port wins over the SRV port, and an SRV port of 0 leaves the operation's
  // own.
  const int port = (srvPort != 0 && operation->port >= 0) ? srvPort : operation->port;
  AsyncConnection* c = operation->connection.get();
  auto keep = operation->connection;
  MXPStatus status =
      _AsyncConnection_StartAddressLookup(c, target + '%' + std::to_string(reply.interfaceIndex), port);
  // Only a look-up that could not start fails the query. Otherwise the query stays listed, and
  // further SRV answers start look-ups of their own.
  if (status != kMXPStatus_NoError) AsyncConnection_FailOperation(operation, status);
}

static MXPStatus _AsyncConnection_StartSRVQuery(AsyncConnection* c) {
  ParsedName parsed;
  MXPStatus status = _AsyncConnection_ParseName(c->destination, &parsed);
  if (status != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### Bad service name %s: %#m\n", c->destination.c_str(), status);
    return status;
  }
  // Same rule as for look-ups: a port in the text beats the default unless the default is
  // negative. The SRV answer may still replace the result.
  const int port = (parsed.hasPort && c->defaultPort >= 0) ? parsed.port : c->defaultPort;
  AsyncConnectionOperationPtr operation = AsyncConnection_AddOperation(c, port);
  WB_LOG(async_connection, kLogLevelVerbose, "Querying SRV  %s\n", parsed.host.c_str());
  _AsyncConnection_Progress(c, kAsyncConnectionPhase_SRVQuery, parsed.host.c_str());
  std::weak_ptr<AsyncConnectionOperation> weak = operation;
  status = DNSSD_QueryRecord(c->dnssd, kDNSSDFlag_UnicastResponse, parsed.interfaceIndex, parsed.host.c_str(),
                             kDNSSDType_SRV, kDNSSDClass_IN,
                             [weak](const DNSSDReply& reply) { _AsyncConnection_SRVAnswer(weak, reply); },
                             &operation->dnssd);
  if (status != kMXPStatus_NoError) {
    WB_LOG(async_connection, kLogLevelNotice, "### SRV query %s failed: %#m\n", parsed.host.c_str(), status);
    AsyncConnection_RemoveOperation(operation);
  }
  return status;
}

// Start, release and the synchronous form ---------------------------------

static MXPStatus _AsyncConnection_StartDestination(AsyncConnection* c) {
  sockaddr_storage address{};
  // Numeric addresses are tried first because the name parser splits at the first ':' and would
  // cut "fe80::1" down to the host "fe80".
  if (SocketAddress_FromString(c->destination.c_str(), &address, kSocketAddressIPv6Length, nullptr) ==
      kMXPStatus_NoError) {
    const int parsedPort = SocketAddress_GetPort(&address);
    // Here a parsed port of 0 counts as none, so the default is used.
    const int port = (parsedPort > 0 && c->defaultPort >= 0) ? parsedPort : c->defaultPort;
    const auto* sa = reinterpret_cast<const sockaddr*>(&address);
    if ((c->flags & kAsyncConnectionFlag_Reachability) &&
        AsyncConnection_StartReachabilityWatch(c, sa, port) == kMXPStatus_NoError) {
      return kMXPStatus_NoError;
    }
    return AsyncConnection_StartConnect(c, sa, port);
  }
  if (c->destination.find("._tcp.") != std::string::npos) return _AsyncConnection_StartSRVQuery(c);
  return _AsyncConnection_StartAddressLookup(c, c->destination, c->defaultPort);
}

// First job on the queue. AsyncConnection_Connect has usually returned by now, so errors from here
// on reach the caller through the completion and not as a return value.
static void __AsyncConnection_Start(const std::shared_ptr<AsyncConnection>& c) {
  MXPStatus status = DNSSD_CreateConnection(c->queue, &c->dnssd);
  if (status == kMXPStatus_NoError) status = _AsyncConnection_StartDestination(c.get());
  if (status != kMXPStatus_NoError) {
    AsyncConnection_Complete(c.get(), -1, status);
    return;
  }
  // An immediate connect may have completed already, and a timer started now would have nothing to
  // end. The time-out counts from here, after the first step was started.
  if (!c->completion || c->timeoutNs <= 0) return;
  // The connection owns the timer, so its handler must not own the connection.
  std::weak_ptr<AsyncConnection> weak = c;
  c->timer = DispatchTimer_Create(QueueExecutor(c->queue), std::chrono::nanoseconds(c->timeoutNs), ClockDuration::zero(),
                                  [weak] {
                                    if (auto live = weak.lock()) {
                                      WB_LOG(async_connection, kLogLevelNotice, "### Connect to %s timed out\n",
                                             live->destination.c_str());
                                      AsyncConnection_Complete(live.get(), -1, kMXPStatus_TimedOut);
                                    }
                                  });
  if (!c->timer) AsyncConnection_Complete(c.get(), -1, kMXPStatus_ConversionFailed);
}

MXPStatus AsyncConnection_Connect(AsyncConnectionRef* outConnection, const char* destination, int defaultPort,
                                  uint32_t flags, int64_t timeoutNs, int sendBufferSize, int receiveBufferSize,
                                  AsyncConnectionProgressFunc progress, void* progressContext,
                                  AsyncConnectionCompletionFunc completion, void* completionContext,
                                  DispatchQueueRef queue) {
  if (!outConnection || !destination || !*destination || !completion || !queue) {
    WB_LOG(async_connection, kLogLevelNotice, "### Connect: missing destination, completion or queue\n");
    return kMXPStatus_BadArgument;
  }
  std::string host = destination;
  const size_t colon = host.find(':');
  if (colon != std::string::npos && host.compare(colon, 3, "://") == 0) {
    URLParts parts;
    MXPStatus status = URL_Split(destination, nullptr, &parts, nullptr);
    if (status != kMXPStatus_NoError) return status;
    if (!parts.host.start || parts.host.length == 0) return kMXPStatus_BadArgument;
    host.assign(parts.host.start, parts.host.length);
  }
  auto c = std::make_shared<AsyncConnection>();
  // The connection holds itself until AsyncConnection_Release, so the caller's raw pointer stays
  // valid after the completion has run. Completing alone does not free it.
  c->creatorReference = c;
  c->destination = std::move(host);
  c->defaultPort = defaultPort;
  c->flags = flags;
  c->timeoutNs = timeoutNs;
  c->sendBufferSize = sendBufferSize;
  c->receiveBufferSize = receiveBufferSize;
  c->progress = progress;
  c->progressContext = progressContext;
  c->completion = completion;
  c->completionContext = completionContext;
  c->queue = std::move(queue);
  // The job holds its own strong reference, so a release queued behind it cannot free the
  // connection while it starts.
  MXPStatus status = DispatchQueue_Async(c->queue, [c] { __AsyncConnection_Start(c); });
  if (status != kMXPStatus_NoError) return status;
  *outConnection = c.get();
  return kMXPStatus_NoError;
}

// Must be called once for each connection, because shared_from_this needs the reference that this
// gives up. The cancel runs on the queue, so the completion may be called after this returns and
// its context must live until then.
void AsyncConnection_Release(AsyncConnectionRef connection) {
  if (!connection) return;
  std::shared_ptr<AsyncConnection> c = connection->shared_from_this();
  DispatchQueue_Async(c->queue, [c] {
    // Does nothing if the completion has already run. The job's own `c` keeps the object alive
    // while `creatorReference` is reset.
    AsyncConnection_Complete(c.get(), -1, kMXPStatus_Cancelled);
    c->creatorReference.reset();
  });
}

namespace {

// Lives on the waiting thread's stack and is filled in on the queue. The semaphore orders the two:
// both results are written before the signal and read after the wait.
struct SyncResult {
  DispatchSemaphoreRef done = DispatchSemaphore_Create(0);
  MXPStatus status = kMXPStatus_NoError;
  int socket = -1;
};

void __AsyncConnection_SyncCompleted(int socket, MXPStatus status, void* context) {
  auto* result = static_cast<SyncResult*>(context);
  result->status = status;
  result->socket = socket;
  DispatchSemaphoreRef done = result->done;  // the waiter may free `result` once signalled
  DispatchSemaphore_Signal(done);
}

}  // namespace

MXPStatus AsyncConnection_ConnectSyncEx(const char* destination, int defaultPort, uint32_t flags, int64_t timeoutNs,
                                        int sendBufferSize, int receiveBufferSize,
                                        AsyncConnectionProgressFunc progress, void* progressContext,
                                        AsyncConnectionWaitFunc wait, void* waitContext, int* outSocket) {
  // A private queue runs the connect while this thread blocks. Progress callbacks therefore arrive
  // on that queue, but `wait` is called on the calling thread. A null destination is turned away
  // by AsyncConnection_Connect.
  DispatchQueueRef queue = DispatchQueue_CreateSerial(destination ? destination : "connect");
  SyncResult result;  // outlives the completion: the wait below returns only after it ran
  AsyncConnectionRef connection = nullptr;
  MXPStatus status = AsyncConnection_Connect(&connection, destination, defaultPort, flags, timeoutNs, sendBufferSize,
                                             receiveBufferSize, progress, progressContext,
                                             __AsyncConnection_SyncCompleted, &result, queue);
  if (status != kMXPStatus_NoError) return status;
  if (!wait) {
    // Without a wait function only the completion ends this, so with `timeoutNs` 0 and no answer
    // it keeps blocking.
    DispatchSemaphore_Wait(result.done, kClockForever);
  } else {
    bool askedToCancel = false;
    // The loop goes on after a cancel, because `result` must not leave the stack before the
    // completion has used it. `wait` is not asked again once it has returned non-zero.
    while (DispatchSemaphore_Wait(result.done, kSyncWaitStep) == kMXPStatus_TimedOut) {
      if (askedToCancel || !wait(waitContext)) continue;
      askedToCancel = true;
      WB_LOG(async_connection, kLogLevelNotice, "### Canceling connect to %s\n", destination);
      AsyncConnection_Release(connection);
      // Cleared so that the release after the loop does not give up the same reference twice.
      connection = nullptr;
    }
  }
  if (connection) AsyncConnection_Release(connection);
  // A connect that completed just before the cancel still counts as success and its socket is
  // returned. If the caller passed no `outSocket`, the socket is closed instead of being leaked.
  if (result.status == kMXPStatus_NoError && outSocket) {
    *outSocket = result.socket;
  } else if (result.socket >= 0) {
    close(result.socket);
  }
  return result.status;
}

MXPStatus AsyncConnection_ConnectSync(const char* destination, int defaultPort, uint32_t flags, int64_t timeoutNs,
                                      int sendBufferSize, int receiveBufferSize, AsyncConnectionProgressFunc progress,
                                      void* progressContext, int* outSocket) {
  return AsyncConnection_ConnectSyncEx(destination, defaultPort, flags, timeoutNs, sendBufferSize, receiveBufferSize,
                                       progress, progressContext, nullptr, nullptr, outSocket);
}
