// The Avahi back end: the daemon's native client library on a threaded poll
// of its own. Every call into the library holds the poll's lock; callbacks
// run on the poll's thread with the lock held and only copy their answers
// into the request's sink. Avahi reports a service once per IP protocol of
// mDNS; answers are merged so that each appears and goes away once per
// interface, as DNS-SD reports them. Names outside "local" are looked up by
// the system's resolver on the shared concurrent queue.
//
// The daemon holds back the first answers of a new browser by some
// milliseconds, while a service resolver answers from its cache at once. A
// TXT query of a service instance therefore also starts a resolver: its TXT
// record is delivered at once, and the record browser, which follows the
// record from then on, confirms it or, once it has reported what the cache
// holds, takes it back.
#include "host/dnssd/dnssd_backend.h"

#include "host/hostlog/host_log.h"
#include "host/syslog/system_log.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

class AvahiOperation;

// The one client of the process, made on first use and again after the
// daemon went away. Every member is guarded by the poll's lock.
class AvahiSession {
 public:
  static AvahiSession& shared() {
    static AvahiSession* session = new AvahiSession;  // lives as long as the process: its thread may still run
    return *session;
  }
  void lock() { avahi_threaded_poll_lock(m_poll); }
  void unlock() { avahi_threaded_poll_unlock(m_poll); }

  // With the lock held. nullptr when the daemon cannot be reached.
  AvahiClient* client(MXPStatus* outStatus);
  void add(AvahiOperation* operation) { m_operations.insert(operation); }
  void remove(AvahiOperation* operation) { m_operations.erase(operation); }

 private:
  AvahiSession();
  static void __ClientChanged(AvahiClient* client, AvahiClientState state, void* context);
  void dropClient();

  AvahiThreadedPoll* m_poll = nullptr;
  bool m_started = false;
  AvahiClient* m_client = nullptr;
  bool m_failed = false;
  std::set<AvahiOperation*> m_operations;
};

struct AvahiLock {
  AvahiSession& session;
  explicit AvahiLock(AvahiSession& s) : session(s) { session.lock(); }
  ~AvahiLock() { session.unlock(); }
};

AvahiIfIndex _AvahiInterface(uint32_t index) { return index == 0 ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(index); }

// The TXT record of a resolver's item list in wire form. Avahi hands the
// items newest first; the record carries them in order.
std::vector<uint8_t> _AvahiTXTRecord(AvahiStringList* txt) {
  AvahiStringList* ordered = avahi_string_list_reverse(avahi_string_list_copy(txt));
  std::vector<uint8_t> record(avahi_string_list_serialize(ordered, nullptr, 0));
  avahi_string_list_serialize(ordered, record.data(), record.size());
  avahi_string_list_free(ordered);
  return record;
}

class AvahiOperation : public DNSSDBackendOperation {
 public:
  AvahiOperation(DNSSDQuery query, DNSSDAnswerSink sink) : m_query(std::move(query)), m_sink(std::move(sink)) {}
  ~AvahiOperation() override {
    AvahiLock lock(AvahiSession::shared());
    freeObjects();
    AvahiSession::shared().remove(this);
  }

  // With the lock held.
  MXPStatus start(AvahiClient* client);
  void freeObjects() {
    if (m_browser) avahi_service_browser_free(m_browser);
    if (m_resolver) avahi_service_resolver_free(m_resolver);
    for (AvahiRecordBrowser* b : m_records) avahi_record_browser_free(b);
    m_browser = nullptr;
    m_resolver = nullptr;
    m_records.clear();
    m_early.clear();
  }
  void fail(MXPStatus error) {
    DNSSDReply reply;
    reply.error = error;
    reply.name = m_query.name;
    m_sink(std::move(reply));
  }

 private:
  static void __Browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                        const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self);
  static void __Recorded(AvahiRecordBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                         const char* name, uint16_t rrclass, uint16_t rrtype, const void* rdata, size_t size,
                         AvahiLookupResultFlags, void* self);
  static void __Resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char* type, const char* domain, const char* host,
                         const AvahiAddress*, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* self);
  static void __EarlyTXT(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                         const char* name, const char* type, const char* domain, const char* host,
                         const AvahiAddress*, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                         void* self);
  void startEarlyTXT(AvahiClient* client, AvahiIfIndex interface);
  void deliverEarlyTXT(AvahiIfIndex interface, AvahiStringList* txt);
  void recordsSettled();
  static std::string recordKey(uint16_t rrtype, const uint8_t* bytes, size_t size) {
    return std::to_string(rrtype) + ':' + std::string(bytes, bytes + size);
  }
  // Counts the protocols an answer is seen on; true when the answer is
  // new (an add) or gone from every protocol (a remove).
  bool changes(AvahiIfIndex interface, const std::string& key, bool add) {
    int& count = m_seen[{static_cast<int>(interface), key}];
    if (add) return ++count == 1;
    if (count == 0) return false;
    return --count == 0;
  }
  void deliver(DNSSDReply&& reply, AvahiIfIndex interface, bool add) {
    reply.flags = add ? static_cast<uint32_t>(kDNSSDFlag_Add) : 0u;
    reply.interfaceIndex = interface < 0 ? 0 : static_cast<uint32_t>(interface);
    m_sink(std::move(reply));
  }

  DNSSDQuery m_query;
  DNSSDAnswerSink m_sink;
  AvahiServiceBrowser* m_browser = nullptr;
  AvahiServiceResolver* m_resolver = nullptr;
  std::vector<AvahiRecordBrowser*> m_records;
  std::map<std::pair<int, std::string>, int> m_seen;
  // TXT queries: answers the resolver delivered that the record browser has
  // not reported yet, by interface and key.
  std::map<std::pair<int, std::string>, DNSSDReply> m_early;
};

AvahiSession::AvahiSession() {
  m_poll = avahi_threaded_poll_new();
  if (!m_poll) {
    HostLog_Failure("dnssd avahi: cannot make the threaded poll");
    return;
  }
  m_started = avahi_threaded_poll_start(m_poll) == 0;
  if (!m_started) HostLog_Failure("dnssd avahi: cannot start the poll thread");
}

void AvahiSession::__ClientChanged(AvahiClient* client, AvahiClientState state, void* context) {
  auto* self = static_cast<AvahiSession*>(context);
  if (state != AVAHI_CLIENT_FAILURE) return;
  HostLog_Failure("dnssd avahi: client failed: %s", avahi_strerror(avahi_client_errno(client)));
  self->m_failed = true;
  for (AvahiOperation* operation : self->m_operations) operation->fail(kDNSSDError_ServiceNotRunning);
}

void AvahiSession::dropClient() {
  for (AvahiOperation* operation : m_operations) operation->freeObjects();
  avahi_client_free(m_client);
  m_client = nullptr;
  m_failed = false;
}

AvahiClient* AvahiSession::client(MXPStatus* outStatus) {
  if (!m_started) {
    *outStatus = kDNSSDError_ServiceNotRunning;
    return nullptr;
  }
  if (m_client && m_failed) dropClient();
  if (!m_client) {
    int error = 0;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), __ClientChanged, this, &error);
    if (!m_client) {
      HostLog_Failure("dnssd avahi: cannot reach the daemon: %s", avahi_strerror(error));
      *outStatus = kDNSSDError_ServiceNotRunning;
      return nullptr;
    }
    m_failed = false;
  }
  *outStatus = kMXPStatus_NoError;
  return m_client;
}

MXPStatus AvahiOperation::start(AvahiClient* client) {
  const AvahiIfIndex interface = _AvahiInterface(m_query.interfaceIndex);
  const char* domain = m_query.domain.empty() ? nullptr : m_query.domain.c_str();
  const std::string name = DNSName_WithoutFinalDot(m_query.name);
  switch (m_query.kind) {
    case DNSSDQuery::Kind::Browse:
      m_browser = avahi_service_browser_new(client, interface, AVAHI_PROTO_UNSPEC, m_query.type.c_str(), domain,
                                            AvahiLookupFlags(0), __Browsed, this);
      break;
    case DNSSDQuery::Kind::Resolve:
      m_resolver = avahi_service_resolver_new(client, interface, AVAHI_PROTO_UNSPEC, m_query.name.c_str(),
                                              m_query.type.c_str(), domain, AVAHI_PROTO_UNSPEC,
                                              AVAHI_LOOKUP_NO_ADDRESS, __Resolved, this);
      break;
    case DNSSDQuery::Kind::Record:
      if (AvahiRecordBrowser* b = avahi_record_browser_new(client, interface, AVAHI_PROTO_UNSPEC, name.c_str(),
                                                           m_query.rrclass, m_query.rrtype, AvahiLookupFlags(0),
                                                           __Recorded, this)) {
        m_records.push_back(b);
        if (m_query.rrtype == kDNSSDType_TXT && m_query.rrclass == kDNSSDClass_IN) startEarlyTXT(client, interface);
      }
      break;
    case DNSSDQuery::Kind::Address:
      for (uint16_t rrtype : {kDNSSDType_A, kDNSSDType_AAAA}) {
        const uint32_t bit = rrtype == kDNSSDType_A ? kDNSSDProtocol_IPv4 : kDNSSDProtocol_IPv6;
        if (m_query.protocols != 0 && !(m_query.protocols & bit)) continue;
        AvahiRecordBrowser* b = avahi_record_browser_new(client, interface, AVAHI_PROTO_UNSPEC, name.c_str(),
                                                         kDNSSDClass_IN, rrtype, AvahiLookupFlags(0), __Recorded,
                                                         this);
        if (!b) {
          freeObjects();
          break;
        }
        m_records.push_back(b);
      }
      break;
  }
  if (m_browser || m_resolver || !m_records.empty()) return kMXPStatus_NoError;
  HostLog_Failure("dnssd avahi: request for \"%s%s\" refused: %s", m_query.name.c_str(), m_query.type.c_str(),
                  avahi_strerror(avahi_client_errno(client)));
  return avahi_client_errno(client) == AVAHI_ERR_NO_MEMORY ? kDNSSDError_NoMemory : kDNSSDError_BadParam;
}

void AvahiOperation::__Browsed(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                               const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                               void* context) {
  auto* self = static_cast<AvahiOperation*>(context);
  if (event == AVAHI_BROWSER_FAILURE) return self->fail(kDNSSDError_Unknown);
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;  // cache exhausted, all for now
  const bool add = event == AVAHI_BROWSER_NEW;
  DNSSDReply reply;
  reply.name = name;
  reply.type = DNSName_WithFinalDot(type);
  reply.domain = DNSName_WithFinalDot(domain);
  if (!self->changes(interface, reply.name + '\0' + reply.type + '\0' + reply.domain, add)) return;
  self->deliver(std::move(reply), interface, add);
}

void AvahiOperation::__Recorded(AvahiRecordBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                                const char* name, uint16_t rrclass, uint16_t rrtype, const void* rdata, size_t size,
                                AvahiLookupResultFlags, void* context) {
  auto* self = static_cast<AvahiOperation*>(context);
  if (event == AVAHI_BROWSER_FAILURE) return self->fail(kDNSSDError_Unknown);
  if (event == AVAHI_BROWSER_CACHE_EXHAUSTED) return self->recordsSettled();
  if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
  const bool add = event == AVAHI_BROWSER_NEW;
  const auto* bytes = static_cast<const uint8_t*>(rdata);
  const std::string key = recordKey(rrtype, bytes, size);
  if (!self->changes(interface, key, add)) return;
  if (add && self->m_early.erase({static_cast<int>(interface), key})) return;  // delivered already
  DNSSDReply reply;
  reply.name = DNSName_WithFinalDot(name);
  reply.rrtype = rrtype;
  reply.rrclass = rrclass;
  reply.rdata.assign(bytes, bytes + size);
  if (self->m_query.kind == DNSSDQuery::Kind::Address) {
    if (rrtype == kDNSSDType_A && size == 4) {
      auto* sin = reinterpret_cast<sockaddr_in*>(&reply.address);
      sin->sin_family = AF_INET;
      memcpy(&sin->sin_addr, bytes, 4);
    } else if (rrtype == kDNSSDType_AAAA && size == 16) {
      auto* sin6 = reinterpret_cast<sockaddr_in6*>(&reply.address);
      sin6->sin6_family = AF_INET6;
      memcpy(&sin6->sin6_addr, bytes, 16);
      if (IN6_IS_ADDR_LINKLOCAL(&sin6->sin6_addr) && interface > 0) sin6->sin6_scope_id = interface;
    } else {
      return;
    }
    reply.name = self->m_query.name;
    reply.rdata.clear();
  }
  self->deliver(std::move(reply), interface, add);
}

void AvahiOperation::__Resolved(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                                AvahiResolverEvent event, const char* name, const char* type, const char* domain,
                                const char* host, const AvahiAddress*, uint16_t port, AvahiStringList* txt,
                                AvahiLookupResultFlags, void* context) {
  auto* self = static_cast<AvahiOperation*>(context);
  if (event != AVAHI_RESOLVER_FOUND) return self->fail(kDNSSDError_Unknown);
  DNSSDReply reply;
  DNSSD_ConstructFullName(name, type, domain, &reply.name);
  reply.hostTarget = DNSName_WithFinalDot(host);
  reply.port = port;
  reply.rdata = _AvahiTXTRecord(txt);
  const std::string key = reply.hostTarget + ':' + std::to_string(port) + ':' +
                          std::string(reply.rdata.begin(), reply.rdata.end());
  if (!self->changes(interface, key, true)) return;
  self->deliver(std::move(reply), interface, true);
}

void AvahiOperation::startEarlyTXT(AvahiClient* client, AvahiIfIndex interface) {
  char name[AVAHI_LABEL_MAX], type[AVAHI_DOMAIN_NAME_MAX], domain[AVAHI_DOMAIN_NAME_MAX];
  const std::string fullName = DNSName_WithoutFinalDot(m_query.name);
  if (avahi_service_name_split(fullName.c_str(), name, sizeof(name), type, sizeof(type), domain, sizeof(domain)) < 0) {
    return;  // not a service instance: the record browser alone answers
  }
  m_resolver = avahi_service_resolver_new(client, interface, AVAHI_PROTO_UNSPEC, name, type, domain,
                                          AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, __EarlyTXT, this);
}

// The record browser has reported every record the cache holds: the
// resolver is not needed any more, and a TXT it delivered that the browser
// did not report is gone.
void AvahiOperation::recordsSettled() {
  if (m_resolver) avahi_service_resolver_free(m_resolver);
  m_resolver = nullptr;
  std::map<std::pair<int, std::string>, DNSSDReply> early;
  early.swap(m_early);
  for (auto& [key, reply] : early) deliver(std::move(reply), key.first, false);
}

void AvahiOperation::__EarlyTXT(AvahiServiceResolver* resolver, AvahiIfIndex interface, AvahiProtocol,
                                AvahiResolverEvent event, const char*, const char*, const char*, const char*,
                                const AvahiAddress*, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                                void* context) {
  auto* self = static_cast<AvahiOperation*>(context);
  self->m_resolver = nullptr;
  if (event == AVAHI_RESOLVER_FOUND) self->deliverEarlyTXT(interface, txt);
  avahi_service_resolver_free(resolver);  // one answer is all it is for; freed after it went out
}

void AvahiOperation::deliverEarlyTXT(AvahiIfIndex interface, AvahiStringList* txt) {
  DNSSDReply reply;
  reply.name = DNSName_WithFinalDot(m_query.name);
  reply.rrtype = kDNSSDType_TXT;
  reply.rrclass = kDNSSDClass_IN;
  reply.rdata = _AvahiTXTRecord(txt);
  const std::pair<int, std::string> seen{static_cast<int>(interface),
                                         recordKey(kDNSSDType_TXT, reply.rdata.data(), reply.rdata.size())};
  auto counted = m_seen.find(seen);
  if (counted != m_seen.end() && counted->second > 0) return;  // the record browser was first
  m_early.emplace(seen, reply);
  deliver(std::move(reply), interface, true);
}

// System resolver look-up of a name outside "local", answered once.
class UnicastAddressOperation : public DNSSDBackendOperation {
 public:
  static MXPStatus start(const DNSSDQuery& query, DNSSDAnswerSink sink,
                         std::unique_ptr<DNSSDBackendOperation>* outOperation) {
    auto operation = std::make_unique<UnicastAddressOperation>();
    auto cancelled = operation->m_cancelled;
    MXPStatus status = DispatchQueue_Async(DispatchQueue_GetConcurrent(), [query, sink, cancelled] {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_family = query.protocols == kDNSSDProtocol_IPv4   ? AF_INET
                        : query.protocols == kDNSSDProtocol_IPv6 ? AF_INET6
                                                                 : AF_UNSPEC;
      hints.ai_flags = (query.flags & kDNSSDFlag_SuppressUnusable) ? AI_ADDRCONFIG : 0;
      addrinfo* found = nullptr;
      const int error = getaddrinfo(DNSName_WithoutFinalDot(query.name).c_str(), nullptr, &hints, &found);
      if (error != 0) HostLog_Failure("dnssd: look-up of \"%s\": %s", query.name.c_str(), gai_strerror(error));
      for (addrinfo* a = found; a && !cancelled->load(); a = a->ai_next) {
        DNSSDReply reply;
        reply.flags = kDNSSDFlag_Add;
        reply.name = query.name;
        memcpy(&reply.address, a->ai_addr, std::min<size_t>(a->ai_addrlen, sizeof(reply.address)));
        reply.interfaceIndex = query.interfaceIndex;
        if (a->ai_family == AF_INET6 && query.interfaceIndex) {
          reinterpret_cast<sockaddr_in6*>(&reply.address)->sin6_scope_id = query.interfaceIndex;
        }
        sink(std::move(reply));
      }
      if (found) freeaddrinfo(found);
    });
    if (status != kMXPStatus_NoError) return status;
    *outOperation = std::move(operation);
    return kMXPStatus_NoError;
  }
  ~UnicastAddressOperation() override { m_cancelled->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

class AvahiBackend : public DNSSDBackend {
 public:
  MXPStatus start(const DNSSDQuery& query, DNSSDAnswerSink sink,
                  std::unique_ptr<DNSSDBackendOperation>* outOperation) override {
    if (query.kind == DNSSDQuery::Kind::Address && !DNSSD_IsMulticastName(query.name)) {
      return UnicastAddressOperation::start(query, std::move(sink), outOperation);
    }
    AvahiSession& session = AvahiSession::shared();
    auto operation = std::make_unique<AvahiOperation>(query, std::move(sink));
    AvahiLock lock(session);
    MXPStatus status = kMXPStatus_NoError;
    AvahiClient* client = session.client(&status);
    if (!client) return status;
    status = operation->start(client);
    if (status != kMXPStatus_NoError) return status;
    session.add(operation.get());
    *outOperation = std::move(operation);
    return kMXPStatus_NoError;
  }

  MXPStatus reconfirm(uint32_t interfaceIndex, const std::string& fullName, uint16_t rrtype, uint16_t, const uint8_t*,
                      size_t) override {
    // Avahi re-queries a record before its TTL runs out and drops it when
    // nobody answers, so a vanished device goes away on its own.
    SystemLog_Write(SystemLogType::Info, "dnssd avahi: no reconfirm in Avahi; record " + fullName + " type " +
                                             std::to_string(rrtype) + " on interface " +
                                             std::to_string(interfaceIndex) + " left to expire");
    return kMXPStatus_NoError;
  }

  uint32_t interfaceIndex(const char* name) override { return if_nametoindex(name); }
  bool interfaceName(uint32_t index, char* buffer) override { return if_indextoname(index, buffer) != nullptr; }
};

}  // namespace

DNSSDBackend* DNSSDBackend_Avahi() {
  static AvahiBackend backend;
  return &backend;
}
