/*
 * An in-memory back end that stands in for Avahi, so DNS-SD code can run without a daemon or a
 * network. Tests add interfaces, services and records through DNSSDFake; each change is offered to
 * the open operations, which filter it against their query and pass a reply to their sink. A new
 * request is first replayed everything already in the tables. A service is stored once as a whole,
 * for resolves, and again as SRV, TXT and PTR records for the other kinds of request. One mutex
 * guards all of this and is held while sinks run, so a sink must not call back into the fake or
 * destroy an operation.
 */
#include "host/dnssd/dnssd_fake.h"

#include "host/dnssd/dns_name.h"
#include "host/dnssd/dnssd_backend.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

struct FakeRecord {
  uint32_t interfaceIndex;
  std::string name;  // text form
  uint16_t rrtype;
  // Wire form, without a length in front: 4 bytes for an A record, 16 for AAAA.
  std::string rdata;
  int serviceID = 0;  // PTR records of a service: the service they announce
};

struct FakeService {
  uint32_t interfaceIndex;
  std::string instance, type, domain, fullName, hostTarget;
  uint16_t port;
  std::string txt;
  // Keys into the record table, kept so that the three records can be withdrawn with the service.
  int ptrID, srvID, txtID;
};

}  // namespace

class FakeOperation;

// Shared ownership lets open operations keep the tables and the mutex alive after the DNSSDFake
// itself is gone. It must be created through a shared_ptr, since start() calls shared_from_this().
struct DNSSDFake::Impl : DNSSDBackend, std::enable_shared_from_this<DNSSDFake::Impl> {
  mutable std::mutex mutex;
  std::map<uint32_t, std::string> interfaces;  // all guarded by mutex
  // Ordered by ID, so a replay follows the order in which records were added. References into a
  // map survive later insertions, which addService relies on.
  std::map<int, FakeRecord> records;
  std::map<int, FakeService> services;
  // Not owned: start() enters each operation and its destructor takes it out. The set is ordered
  // by address, so the order in which requests hear of a change is not the order they were opened.
  std::set<FakeOperation*> operations;
  std::vector<Reconfirmation> reconfirmed;
  std::vector<std::string> history;
  // Shared by records and services and never reused. It starts at 1, which leaves 0 free to mean
  // "no service" in FakeRecord.
  int nextID = 1;

  MXPStatus start(const DNSSDQuery& query, DNSSDAnswerSink sink,
                  std::unique_ptr<DNSSDBackendOperation>* outOperation) override;
  // Only notes the call for reconfirmations(); no record is withdrawn or announced again. The
  // class is not kept.
  MXPStatus reconfirm(uint32_t interfaceIndex, const std::string& fullName, uint16_t rrtype, uint16_t,
                      const uint8_t* rdata, size_t rdataLength) override {
    std::lock_guard<std::mutex> lock(mutex);
    reconfirmed.push_back({interfaceIndex, fullName, rrtype, std::string(reinterpret_cast<const char*>(rdata), rdataLength)});
    return kMXPStatus_NoError;
  }
  uint32_t interfaceIndex(const char* name) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [index, known] : interfaces) {
      if (known == name) return index;
    }
    // 0 stands for an unknown name, so interface 0 should not be registered.
    return 0;
  }
  bool interfaceName(uint32_t index, char* buffer) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = interfaces.find(index);
    if (found == interfaces.end()) return false;
    // The caller's buffer must hold 16 bytes; a longer name is cut to 15 characters and the
    // terminator.
    snprintf(buffer, 16, "%s", found->second.c_str());
    return true;
  }

  // With the mutex held.
  int add(FakeRecord record);
  void remove(int recordID);
  void announce(const FakeRecord& record, bool add);
  void answerResolves(const FakeService& service);
};

static const char* _FakeKindName(DNSSDQuery::Kind kind) {
  switch (kind) {
    case DNSSDQuery::Kind::Browse: return "browse";
    case DNSSDQuery::Kind::Record: return "record";
    case DNSSDQuery::Kind::Resolve: return "resolve";
    case DNSSDQuery::Kind::Address: return "address";
  }
  return "";
}

// The request's name as the history shows it: the record's type before a
// record name, the domain after a browsed type.
static std::string _FakeQueryText(const DNSSDQuery& query, uint16_t rrtype, const std::string& name) {
  // For a record request of type 16 this gives "record 16 " and the name; other kinds leave the
  // number out.
  std::string text = _FakeKindName(query.kind);
  if (query.kind == DNSSDQuery::Kind::Record) text += ' ' + std::to_string(rrtype);
  return text + ' ' + name;
}

class FakeOperation : public DNSSDBackendOperation {
 public:
  FakeOperation(std::shared_ptr<DNSSDFake::Impl> fake, DNSSDQuery query, DNSSDAnswerSink sink)
      : m_fake(std::move(fake)), m_query(std::move(query)), m_sink(std::move(sink)) {}
  ~FakeOperation() override {
    // Taking the mutex waits for an answer in progress on another thread, and once the entry is
    // erased no further one can start. This is how the back-end contract of silence after
    // destruction is kept. The lock is released before m_fake is destroyed, which may free the
    // mutex.
    std::lock_guard<std::mutex> lock(m_fake->mutex);
    m_fake->operations.erase(this);
  }

  // With the fake's mutex held: answers when the record is one this request asks for.
  void offer(const FakeRecord& record, bool add) {
    // Interface 0 in the query matches every interface.
    if (m_query.interfaceIndex != 0 && m_query.interfaceIndex != record.interfaceIndex) return;
    DNSSDReply reply;
    // A removal is the same reply without the Add flag.
    reply.flags = add ? static_cast<uint32_t>(kDNSSDFlag_Add) : 0u;
    reply.interfaceIndex = record.interfaceIndex;
    switch (m_query.kind) {
      case DNSSDQuery::Kind::Browse: {
        const std::string domain = m_query.domain.empty() ? std::string("local") : m_query.domain;
        // Only a PTR record made by addService counts. One added through addRecord has service ID
        // 0 and answers record queries alone.
        if (record.rrtype != kDNSSDType_PTR || !record.serviceID ||
            !DNSName_Equal(record.name, m_query.type + '.' + domain)) {
          return;
        }
        // at() throws if the service is missing, so a service must be in the table whenever its
        // PTR record is announced or withdrawn.
        const FakeService& service = m_fake->services.at(record.serviceID);
        reply.name = service.instance;
        reply.type = DNSName_WithFinalDot(service.type);
        reply.domain = DNSName_WithFinalDot(service.domain);
        break;
      }
      case DNSSDQuery::Kind::Record:
        if (record.rrtype != m_query.rrtype || !DNSName_Equal(record.name, m_query.name)) return;
        reply.name = record.name;
        reply.rrtype = record.rrtype;
        reply.rrclass = kDNSSDClass_IN;
        reply.rdata.assign(record.rdata.begin(), record.rdata.end());
        // A fixed value, sent with removals too.
        reply.ttl = 120;
        break;
      case DNSSDQuery::Kind::Address: {
        // No protocol bits means both families, the same as setting both.
        const bool wantV4 = m_query.protocols == 0 || (m_query.protocols & kDNSSDProtocol_IPv4);
        const bool wantV6 = m_query.protocols == 0 || (m_query.protocols & kDNSSDProtocol_IPv6);
        if (!DNSName_Equal(record.name, m_query.name)) return;
        if (record.rrtype == kDNSSDType_A && wantV4) {
          auto* sin = reinterpret_cast<sockaddr_in*>(&reply.address);
          sin->sin_family = AF_INET;
          // Copies exactly 4 bytes, so an A record added through addRecord needs at least that
          // many; the AAAA case below needs 16.
          memcpy(&sin->sin_addr, record.rdata.data(), 4);
        } else if (record.rrtype == kDNSSDType_AAAA && wantV6) {
          auto* sin6 = reinterpret_cast<sockaddr_in6*>(&reply.address);
          sin6->sin6_family = AF_INET6;
          memcpy(&sin6->sin6_addr, record.rdata.data(), 16);
          // A link-local address is usable only together with its interface, so the record's
          // interface becomes the scope.
          if (IN6_IS_ADDR_LINKLOCAL(&sin6->sin6_addr)) sin6->sin6_scope_id = record.interfaceIndex;
        } else {
          return;
        }
        // The name is returned as the caller spelled it, not as the record has it.
        reply.name = m_query.name;
        reply.ttl = 120;
        break;
      }
      case DNSSDQuery::Kind::Resolve:
        return;  // answered from the service table
    }
    send(std::move(reply));
  }

  // With the fake's mutex held.
  void offerService(const FakeService& service) {
    if (m_query.kind != DNSSDQuery::Kind::Resolve) return;
    if (m_query.interfaceIndex != 0 && m_query.interfaceIndex != service.interfaceIndex) return;
    // The query carries instance, type and domain apart; they are joined the same way as in
    // addService so that the full names compare. Parts that cannot be joined match nothing.
    std::string wanted;
    if (DNSSD_ConstructFullName(m_query.name.c_str(), m_query.type.c_str(), m_query.domain.c_str(), &wanted) !=
            kMXPStatus_NoError ||
        !DNSName_Equal(wanted, service.fullName)) {
      return;
    }
    DNSSDReply reply;
    // Resolves hear only of additions and changes; removing a service sends them nothing.
    reply.flags = kDNSSDFlag_Add;
    reply.interfaceIndex = service.interfaceIndex;
    reply.name = service.fullName;
    reply.hostTarget = DNSName_WithFinalDot(service.hostTarget);
    reply.port = service.port;
    reply.rdata.assign(service.txt.begin(), service.txt.end());
    send(std::move(reply));
  }

 private:
  // With the fake's mutex held.
  void send(DNSSDReply&& reply) {
    // Logged before the sink is called, because the reply is moved away there.
    m_fake->history.push_back("answer " + _FakeQueryText(m_query, reply.rrtype, reply.name) +
                              ((reply.flags & kDNSSDFlag_Add) ? " add" : " remove") + " on " +
                              std::to_string(reply.interfaceIndex));
    m_sink(std::move(reply));
  }

  std::shared_ptr<DNSSDFake::Impl> m_fake;  // kept while the request is open
  DNSSDQuery m_query;
  DNSSDAnswerSink m_sink;
};

MXPStatus DNSSDFake::Impl::start(const DNSSDQuery& query, DNSSDAnswerSink sink,
                                 std::unique_ptr<DNSSDBackendOperation>* outOperation) {
  // Declared before the lock, so if something below throws, the lock is released first and the
  // operation's destructor can take the mutex.
  auto operation = std::make_unique<FakeOperation>(shared_from_this(), query, std::move(sink));
  std::lock_guard<std::mutex> lock(mutex);
  const std::string name = query.kind == DNSSDQuery::Kind::Browse
                               ? query.type + '.' + (query.domain.empty() ? std::string("local") : query.domain)
                               : query.name;
  history.push_back("request " + _FakeQueryText(query, query.rrtype, name) + " on " + std::to_string(query.interfaceIndex));
  // Registration and replay happen under one lock, so no change falls between them to be missed or
  // reported twice. The sink may therefore be called before start() has returned.
  operations.insert(operation.get());
  for (const auto& [id, record] : records) operation->offer(record, true);
  // Each loop serves different kinds: offer() ignores resolves, and offerService() ignores
  // everything else.
  for (const auto& [id, service] : services) operation->offerService(service);
  *outOperation = std::move(operation);
  return kMXPStatus_NoError;
}

int DNSSDFake::Impl::add(FakeRecord record) {
  const int id = nextID++;
  announce(records.emplace(id, std::move(record)).first->second, true);
  return id;
}

void DNSSDFake::Impl::remove(int recordID) {
  auto found = records.find(recordID);
  // An unknown or already removed ID is ignored.
  if (found == records.end()) return;
  // The record is moved out and erased before the announcement, which then works from this local
  // copy.
  FakeRecord record = std::move(found->second);
  records.erase(found);
  announce(record, false);
}

void DNSSDFake::Impl::announce(const FakeRecord& record, bool add) {
  for (FakeOperation* operation : operations) operation->offer(record, add);
}

void DNSSDFake::Impl::answerResolves(const FakeService& service) {
  for (FakeOperation* operation : operations) operation->offerService(service);
}

// Installing takes effect for the whole process, so two fakes should not be alive at once.
DNSSDFake::DNSSDFake() : m_impl(std::make_shared<Impl>()) { DNSSDBackend_Install(m_impl.get()); }

DNSSDFake::~DNSSDFake() {
  // Puts Avahi back before the tables can go, so no new request reaches this fake.
  DNSSDBackend_Install(nullptr);
  // What requests wrote under the lock is seen before the records go.
  std::lock_guard<std::mutex> lock(m_impl->mutex);
}

void DNSSDFake::addInterface(uint32_t index, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->interfaces[index] = name;
}

int DNSSDFake::addService(uint32_t interfaceIndex, const std::string& instance, const std::string& type,
                          const std::string& domain, const std::string& hostTarget, uint16_t port,
                          const std::string& txt) {
  FakeService service{interfaceIndex, instance, type, domain, "", hostTarget, port, txt, 0, 0, 0};
  // A name that cannot be built returns -1 before anything is stored or announced.
  if (DNSSD_ConstructFullName(instance.c_str(), type.c_str(), domain.c_str(), &service.fullName) !=
      kMXPStatus_NoError) {
    return -1;
  }
  std::string ptrData, targetWire;
  DNSName_ToWire(service.fullName.c_str(), &ptrData);
  DNSName_ToWire(DNSName_WithFinalDot(hostTarget).c_str(), &targetWire);
  // SRV data is priority, weight and port, two bytes each with the high byte first, then the
  // target name. Port 5009 is 0x1391 and gives 0x13, 0x91; priority and weight stay 0.
  std::string srvData = {0, 0, 0, 0, static_cast<char>(port >> 8), static_cast<char>(port & 0xFF)};
  srvData += targetWire;
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const int serviceID = m_impl->nextID++;
  // The service is in the table before its PTR record announces it.
  FakeService& stored = m_impl->services.emplace(serviceID, std::move(service)).first->second;
  // SRV and TXT go in ahead of the PTR, so browsers are told of the service once its details
  // exist. In an empty fake the service gets ID 1 and these records 2, 3 and 4.
  stored.srvID = m_impl->add({interfaceIndex, stored.fullName, kDNSSDType_SRV, srvData});
  stored.txtID = m_impl->add({interfaceIndex, stored.fullName, kDNSSDType_TXT, txt});
  // Type "_x._tcp" and domain "local" give the name "_x._tcp.local.", the one browses are matched
  // against.
  stored.ptrID = m_impl->add({interfaceIndex, DNSName_WithFinalDot(type) + DNSName_WithFinalDot(domain), kDNSSDType_PTR, ptrData, serviceID});
  m_impl->answerResolves(stored);
  return serviceID;
}

void DNSSDFake::setServiceTXT(int serviceID, const std::string& txt) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto found = m_impl->services.find(serviceID);
  if (found == m_impl->services.end()) return;
  FakeService& service = found->second;
  // TXT queries see the old record go and the new one arrive, even if the text is unchanged.
  // Browses see nothing, as the PTR record stays.
  m_impl->remove(service.txtID);
  service.txt = txt;
  service.txtID = m_impl->add({service.interfaceIndex, service.fullName, kDNSSDType_TXT, txt});
  // Sent after service.txt is updated, so open resolves receive a complete new reply with the new
  // text.
  m_impl->answerResolves(service);
}

void DNSSDFake::removeService(int serviceID) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto found = m_impl->services.find(serviceID);
  if (found == m_impl->services.end()) return;
  // The PTR goes first, while the service it names is still in the table.
  m_impl->remove(found->second.ptrID);
  m_impl->remove(found->second.srvID);
  m_impl->remove(found->second.txtID);
  // Erased last, since the PTR removal still looks the service up.
  m_impl->services.erase(found);
}

int DNSSDFake::addAddress(uint32_t interfaceIndex, const std::string& hostName, const std::string& address) {
  uint8_t bytes[16];
  // IPv4 is tried first, then IPv6; text that is neither adds nothing and returns -1. inet_pton
  // writes network byte order, which is also the record's wire form.
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) {
    return addRecord(interfaceIndex, hostName, kDNSSDType_A, std::string(reinterpret_cast<char*>(bytes), 4));
  }
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) {
    return addRecord(interfaceIndex, hostName, kDNSSDType_AAAA, std::string(reinterpret_cast<char*>(bytes), 16));
  }
  return -1;
}

// The data is stored as given, so the caller supplies wire form. Only the name is adjusted, to end
// in a dot.
int DNSSDFake::addRecord(uint32_t interfaceIndex, const std::string& name, uint16_t rrtype, const std::string& rdata) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->add({interfaceIndex, DNSName_WithFinalDot(name), rrtype, rdata});
}

void DNSSDFake::removeRecord(int recordID) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // A service ID has no effect here, because services and records draw on the same counter and
  // never share a number.
  m_impl->remove(recordID);
}

std::vector<DNSSDFake::Reconfirmation> DNSSDFake::reconfirmations() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->reconfirmed;
}

size_t DNSSDFake::openRequestCount() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // An operation counts until its destructor has run, so 0 means every request was released.
  return m_impl->operations.size();
}

std::vector<std::string> DNSSDFake::history() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // A copy, with requests and answers in the order they happened.
  return m_impl->history;
}
