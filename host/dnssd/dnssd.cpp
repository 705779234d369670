/*
 * Turns each request into a DNSSDQuery, starts it on the installed back end or on Avahi, and
 * brings answers back to the handler on the connection's queue. A numeric host address is answered
 * here without a back end. The caller's reference owns the request, the connection knows it only
 * weakly, and the handler sits in a core shared with replies under way. Cancelling closes the
 * core's gate before the back end's operation is destroyed.
 */
#include "host/dnssd/dnssd.h"

#include "host/dnssd/dnssd_backend.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/call_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Null selects Avahi. The pointer is not owned: replacing it deletes nothing.
std::atomic<DNSSDBackend*> gInstalledBackend{nullptr};

// The part of a request that replies in flight hold on to.
struct RequestCore {
  DispatchQueueRef queue;
  DNSSDReplyHandler handler;
  // Closed once by cancel; checked when an answer arrives and again when its block runs on the
  // queue.
  CallGate gate;
};

}  // namespace

struct DNSSDRequest {
  std::shared_ptr<RequestCore> core;
  std::mutex mutex;
  std::unique_ptr<DNSSDBackendOperation> operation;  // guarded by mutex; owned

  ~DNSSDRequest() { cancel(); }
  // The gate closes first, so an answer that arrives while the operation is being torn down is
  // dropped. A second call, such as the destructor after DNSSD_Cancel, finds no operation left and
  // destroys nothing.
  void cancel() {
    core->gate.close();
    std::unique_ptr<DNSSDBackendOperation> stopping;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = std::move(operation);
    }
    stopping.reset();  // outside the lock: a back end may wait for its own thread here
  }
};

struct DNSSDConnection {
  DispatchQueueRef queue;
  std::mutex mutex;
  bool closed = false;                            // guarded by mutex
  // Weak, so that the connection does not keep a request alive whose last outside reference was
  // dropped; that drop is what cancels it.
  std::vector<std::weak_ptr<DNSSDRequest>> requests;  // guarded by mutex
};

DNSSDBackend* DNSSDBackend_Get() {
  // Loaded once, so that an install in between cannot turn a tested pointer into null.
  DNSSDBackend* installed = gInstalledBackend.load();
  return installed ? installed : DNSSDBackend_Avahi();
}

void DNSSDBackend_Install(DNSSDBackend* backend) { gInstalledBackend.store(backend); }

bool DNSSD_IsMulticastName(const std::string& name) {
  const std::string bare = DNSName_WithoutFinalDot(name);
  // The size test keeps the pointer from going before the start of a short name. "box.local." is
  // compared by its last six characters and matches; "local" alone has five and does not.
  return bare.size() >= 6 && strcasecmp(bare.c_str() + bare.size() - 6, ".local") == 0;
}

MXPStatus DNSSD_CreateConnection(DispatchQueueRef queue, DNSSDConnectionRef* outConnection) {
  if (!queue || !outConnection) {
    HostLog_Failure("dnssd: create connection without a queue");
    return kMXPStatus_BadArgument;
  }
  auto connection = std::make_shared<DNSSDConnection>();
  connection->queue = std::move(queue);
  *outConnection = std::move(connection);
  return kMXPStatus_NoError;
}

void DNSSD_CloseConnection(const DNSSDConnectionRef& connection) {
  if (!connection) return;
  std::vector<std::weak_ptr<DNSSDRequest>> requests;
  {
    std::lock_guard<std::mutex> lock(connection->mutex);
    connection->closed = true;
    // Taking the list in the same critical section that sets closed leaves no gap: a request being
    // started is either in this list or sees closed and fails. The cancelling then runs without
    // the connection's lock, as it may wait for a back end thread.
    requests.swap(connection->requests);
  }
  for (auto& weak : requests) {
    if (auto request = weak.lock()) DNSSD_Cancel(request);
  }
}

void DNSSD_Cancel(const DNSSDRequestRef& request) {
  if (request) request->cancel();
}

// The sink handed to the back end holds the core weakly, so an operation that outlives its request
// does not keep the handler alive. A queued block holds it strongly until it has run. The gate is
// asked again inside the block because a cancel can come between queueing and running; sharing the
// reply lets the block be copied without copying the record data.
static DNSSDAnswerSink _DNSSD_MakeSink(const std::shared_ptr<RequestCore>& core) {
  std::weak_ptr<RequestCore> weak = core;
  return [weak](DNSSDReply&& reply) {
    auto live = weak.lock();
    if (!live || live->gate.isClosed()) return;
    auto shared = std::make_shared<DNSSDReply>(std::move(reply));
    DispatchQueue_Async(live->queue, [live, shared] { live->gate.run([&] { live->handler(*shared); }); });
  };
}

// A host name that is a numeric address needs no look-up.
static bool _DNSSD_NumericAnswer(const DNSSDQuery& query, DNSSDReply* reply) {
  const std::string host = DNSName_WithoutFinalDot(query.name);
  const bool wantV4 = query.protocols == 0 || (query.protocols & kDNSSDProtocol_IPv4);
  const bool wantV6 = query.protocols == 0 || (query.protocols & kDNSSDProtocol_IPv6);
  auto* sin = reinterpret_cast<sockaddr_in*>(&reply->address);
  auto* sin6 = reinterpret_cast<sockaddr_in6*>(&reply->address);
  if (inet_pton(AF_INET, host.c_str(), &sin->sin_addr) == 1) {
    // True with flags still 0 means a numeric address of a family not asked for: an IPv4 literal
    // with protocols 2 ends here, and the caller then starts no look-up and sends no reply.
    if (!wantV4) return true;
    sin->sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, host.c_str(), &sin6->sin6_addr) == 1) {
    if (!wantV6) return true;
    sin6->sin6_family = AF_INET6;
    sin6->sin6_scope_id = query.interfaceIndex;
  } else {
    return false;
  }
  reply->flags = kDNSSDFlag_Add;
  reply->interfaceIndex = query.interfaceIndex;
  reply->name = query.name;
  return true;
}

// Common end of the four request calls. The connection's lock is held from the closed test until
// the request is listed, so a close cannot slip in between. On failure outRequest is left as it
// was and the local request is destroyed.
static MXPStatus _DNSSD_Start(const DNSSDConnectionRef& connection, DNSSDQuery query, DNSSDReplyHandler handler,
                              DNSSDRequestRef* outRequest) {
  if (!connection || !handler || !outRequest) {
    HostLog_Failure("dnssd: request without connection, handler or out reference");
    return kDNSSDError_BadParam;
  }
  auto request = std::make_shared<DNSSDRequest>();
  request->core = std::make_shared<RequestCore>();
  request->core->queue = connection->queue;
  request->core->handler = std::move(handler);
  // Made before the operation exists, and dependent on the core alone, so an answer may arrive
  // before the operation is stored below.
  DNSSDAnswerSink sink = _DNSSD_MakeSink(request->core);
  std::lock_guard<std::mutex> lock(connection->mutex);
  if (connection->closed) {
    HostLog_Failure("dnssd: request on a closed connection");
    return kDNSSDError_BadState;
  }
  DNSSDReply numeric;
  if (query.kind == DNSSDQuery::Kind::Address && _DNSSD_NumericAnswer(query, &numeric)) {
    if (numeric.flags) sink(std::move(numeric));
  } else {
    std::unique_ptr<DNSSDBackendOperation> operation;
    MXPStatus status = DNSSDBackend_Get()->start(query, std::move(sink), &operation);
    if (status != kMXPStatus_NoError) {
      HostLog_Failure("dnssd: start of request for \"%s\" failed: %d", query.name.c_str(), status);
      return status;
    }
    std::lock_guard<std::mutex> requestLock(request->mutex);
    request->operation = std::move(operation);
  }
  auto& requests = connection->requests;
  // Dropped requests leave expired entries behind; clearing them at each start keeps a long-lived
  // connection's list from growing without end.
  requests.erase(std::remove_if(requests.begin(), requests.end(), [](auto& w) { return w.expired(); }),
                 requests.end());
  requests.push_back(request);
  *outRequest = std::move(request);
  return kMXPStatus_NoError;
}

static bool _DNSSD_CheckText(const char* text, const char* what) {
  if (text && *text) return true;
  HostLog_Failure("dnssd: request without %s", what);
  return false;
}

MXPStatus DNSSD_Browse(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                       const char* type, const char* domain, DNSSDReplyHandler handler, DNSSDRequestRef* outRequest) {
  if (!_DNSSD_CheckText(type, "a service type")) return kDNSSDError_BadParam;
  DNSSDQuery query{DNSSDQuery::Kind::Browse};
  query.flags = flags;
  query.interfaceIndex = interfaceIndex;
  query.type = DNSName_WithoutFinalDot(type);
  // An empty domain stands for the default one; the Avahi back end passes it on as null.
  query.domain = domain ? DNSName_WithoutFinalDot(domain) : std::string();
  return _DNSSD_Start(connection, std::move(query), std::move(handler), outRequest);
}

MXPStatus DNSSD_QueryRecord(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                            const char* fullName, uint16_t rrtype, uint16_t rrclass, DNSSDReplyHandler handler,
                            DNSSDRequestRef* outRequest) {
  if (!_DNSSD_CheckText(fullName, "a name")) return kDNSSDError_BadParam;
  DNSSDQuery query{DNSSDQuery::Kind::Record};
  query.flags = flags;
  query.interfaceIndex = interfaceIndex;
  query.name = fullName;
  query.rrtype = rrtype;
  query.rrclass = rrclass;
  return _DNSSD_Start(connection, std::move(query), std::move(handler), outRequest);
}

MXPStatus DNSSD_Resolve(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                        const char* name, const char* type, const char* domain, DNSSDReplyHandler handler,
                        DNSSDRequestRef* outRequest) {
  if (!_DNSSD_CheckText(name, "an instance name") || !_DNSSD_CheckText(type, "a service type") ||
      !_DNSSD_CheckText(domain, "a domain")) {
    return kDNSSDError_BadParam;
  }
  DNSSDQuery query{DNSSDQuery::Kind::Resolve};
  query.flags = flags;
  query.interfaceIndex = interfaceIndex;
  // Kept as given, unlike type and domain: an instance name is plain text, where a final dot can
  // be part of the name.
  query.name = name;
  query.type = DNSName_WithoutFinalDot(type);
  query.domain = DNSName_WithoutFinalDot(domain);
  return _DNSSD_Start(connection, std::move(query), std::move(handler), outRequest);
}

MXPStatus DNSSD_GetAddrInfo(const DNSSDConnectionRef& connection, uint32_t flags, uint32_t interfaceIndex,
                            uint32_t protocols, const char* hostName, DNSSDReplyHandler handler,
                            DNSSDRequestRef* outRequest) {
  if (!_DNSSD_CheckText(hostName, "a host name")) return kDNSSDError_BadParam;
  DNSSDQuery query{DNSSDQuery::Kind::Address};
  query.flags = flags;
  query.interfaceIndex = interfaceIndex;
  // The final dot stays, because address replies repeat the host name as the caller wrote it; code
  // that needs the bare form strips it itself.
  query.name = hostName;
  query.protocols = protocols;
  return _DNSSD_Start(connection, std::move(query), std::move(handler), outRequest);
}

MXPStatus DNSSD_ReconfirmRecord(uint32_t flags, uint32_t interfaceIndex, const char* fullName, uint16_t rrtype,
                                uint16_t rrclass, const uint8_t* rdata, size_t rdataLength) {
  // Null rdata is accepted only with length 0.
  if (!_DNSSD_CheckText(fullName, "a name") || (!rdata && rdataLength)) return kDNSSDError_BadParam;
  return DNSSDBackend_Get()->reconfirm(interfaceIndex, fullName, rrtype, rrclass, rdata, rdataLength);
}

uint32_t DNSSD_InterfaceIndexFromName(const char* name) {
  return name && *name ? DNSSDBackend_Get()->interfaceIndex(name) : 0;
}

bool DNSSD_InterfaceNameFromIndex(uint32_t index, char* buffer) {
  // Index 0 means every interface, so it has no name and the back end is not asked.
  return index != 0 && buffer && DNSSDBackend_Get()->interfaceName(index, buffer);
}
