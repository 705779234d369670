/*
 * Resolves one DNS-SD service instance and watches its TXT record, turning back-end replies into
 * delegate calls on an executor. The public object forwards to a Core, whose fields change under
 * one mutex; replies arrive on a serial queue shared by all services and hold the Core weakly. The
 * resolve and the watch each have an epoch number, and raising it makes earlier replies and posted
 * calls stale. Requests are moved out under the mutex but cancelled after it is released, because
 * a cancel waits for the back end, whose reply may be waiting for that mutex.
 */
#include "host/dnssd/dnssd_service.h"

#include "host/dnssd/dns_name.h"
#include "host/dnssd/delegate_slot.h"
#include "host/dnssd/dnssd_object_internal.h"
#include "host/dnssd/txt_record.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/utf8.h"

#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

void DNSSDServiceDelegate::netServiceWillResolve(DNSSDService&) {}
void DNSSDServiceDelegate::netServiceDidResolveAddress(DNSSDService&) {}
void DNSSDServiceDelegate::netServiceDidNotResolve(DNSSDService&, MXPStatus) {}
void DNSSDServiceDelegate::netServiceDidUpdateTXTRecordData(DNSSDService&, const std::vector<uint8_t>&) {}

// The queue is created on the first call and never deleted, so it stays usable for objects
// destroyed while the process exits.
DispatchQueueRef DNSSDObject_ReplyQueue() {
  static DispatchQueueRef* queue = new DispatchQueueRef(DispatchQueue_CreateSerial("dnssd objects"));
  return *queue;
}

// The queue is serial, so the empty block runs after the replies queued ahead of it; its return
// means those have posted their delegate calls.
void DNSSDObject_FlushReplies() { DispatchQueue_Sync(DNSSDObject_ReplyQueue(), [] {}); }

namespace {

// Leaves the port out, since stored addresses carry the service's port and fresh replies need not.
// Anything but AF_INET is read as IPv6, so callers must have filtered the family. The scope
// counts: fe80::1 on interface 4 and on interface 9 are two addresses.
bool _SameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
  if (a.ss_family != b.ss_family) return false;
  if (a.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in&>(a).sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in&>(b).sin_addr.s_addr;
  }
  const auto& a6 = reinterpret_cast<const sockaddr_in6&>(a);
  const auto& b6 = reinterpret_cast<const sockaddr_in6&>(b);
  return memcmp(&a6.sin6_addr, &b6.sin6_addr, sizeof(a6.sin6_addr)) == 0 && a6.sin6_scope_id == b6.sin6_scope_id;
}

// Takes the port in host byte order. An address of another family is left as it is.
void _SetPort(sockaddr_storage* address, uint16_t port) {
  if (address->ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(address)->sin_port = htons(port);
  if (address->ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(address)->sin6_port = htons(port);
}

// The bound is inclusive: 8192 bytes pass, 8193 are logged and refused. On false the callers keep
// the TXT record they had.
bool _TXTWithinBound(const std::vector<uint8_t>& txt, const std::string& fullName) {
  if (txt.size() <= kDNSSDServiceTXTMaxLength) return true;
  HostLog_Failure("dnssd: TXT record of %zu bytes for \"%s\" dropped (at most %zu)", txt.size(), fullName.c_str(),
                  kDNSSDServiceTXTMaxLength);
  return false;
}

}  // namespace

// The state that replies, timers and posted calls work on. A posted call holds it strongly, so it
// can outlive its DNSSDService.
struct DNSSDService::Core : std::enable_shared_from_this<DNSSDService::Core> {
  Executor executor;
  // Weak, so that a call still waiting in the executor does not keep the service alive.
  std::weak_ptr<DNSSDService> owner;
  std::string name, type, domain, fullName;
  uint32_t interfaceIndex = 0;
  DelegateSlot<DNSSDServiceDelegate> slot;

  std::mutex mutex;
  bool released = false;  // guarded by mutex, like every field below
  DNSSDConnectionRef connection;
  // The resolve: its requests, its time-out and the number that tells its
  // replies and reports from those of a resolve that was stopped.
  uint64_t resolveEpoch = 0;
  // True from a successful start until takeResolve(). Replies and the time-out are ignored while
  // it is false.
  bool resolving = false;
  // An address report has been posted and has not run yet.
  bool reportPending = false;
  DNSSDRequestRef resolveRequest, addressRequest;
  DispatchTimerRef timeout;
  std::string hostName;
  uint16_t port = 0;
  // Holds no two entries that _SameAddress calls equal; each entry carries the current `port`.
  std::vector<sockaddr_storage> addresses;
  std::vector<uint8_t> txt;
  // The TXT watch, likewise.
  uint64_t monitorEpoch = 0;
  DNSSDRequestRef txtRequest;

  // With the mutex held. The connection on the reply queue, made at first use.
  bool ensureConnection() {
    if (connection) return true;
    // One connection serves both the resolve and the TXT watch. After a failure it is left empty,
    // so the next call tries again.
    if (DNSSD_CreateConnection(DNSSDObject_ReplyQueue(), &connection) == kMXPStatus_NoError) return true;
    connection.reset();
    return false;
  }

  // Hands `call` to the executor; it reaches the delegate only while
  // `current()` (checked under the mutex) still holds.
  void post(std::function<bool(Core&)> current, std::function<void(DNSSDServiceDelegate&, DNSSDService&)> call) {
    // Callers hold the mutex here, and the posted work locks it too, so the executor must not run
    // its work inline.
    executor([core = shared_from_this(), current = std::move(current), call = std::move(call)] {
      // Keeps the service alive during the call. It is declared outside slot.call, so if this
      // turns out to be the last reference, the destructor runs after the slot's call has ended.
      DNSSDServiceRef service = core->owner.lock();
      if (!service) return;
      core->slot.call([&](DNSSDServiceDelegate& delegate) {
        {
          // Checked inside the slot's call, so a stop either raises the epoch first and the call
          // is dropped, or finds the call under way and waits for it in waitForCalls().
          std::lock_guard<std::mutex> lock(core->mutex);
          if (core->released || !current(*core)) return;
        }
        // The mutex is free again here, so the delegate may call addresses() or port(), which lock
        // it.
        call(delegate, *service);
      });
    });
  }
  // Example: a report posted in epoch 3 is dropped once stop() has made the epoch 4.
  static std::function<bool(Core&)> resolveIs(uint64_t epoch) {
    return [epoch](Core& core) { return core.resolveEpoch == epoch; };
  }
  static std::function<bool(Core&)> monitorIs(uint64_t epoch) {
    return [epoch](Core& core) { return core.monitorEpoch == epoch; };
  }

  // With the mutex held: the resolve's requests and timer, for the caller to
  // end once it has let go of the mutex.
  struct Taken {
    std::vector<DNSSDRequestRef> requests;
    DispatchTimerRef timer;
    // An empty Taken ends nothing, so callers can run this on paths that took nothing.
    void end() {
      for (auto& request : requests) DNSSD_Cancel(request);
      if (timer) DispatchTimer_Cancel(timer);
    }
  };
  // Leaves the epoch alone. A caller that wants reports already posted to be dropped has to raise
  // it as well; one that does not, such as the time-out, lets them through.
  Taken takeResolve() {
    resolving = false;
    reportPending = false;
    Taken taken;
    for (DNSSDRequestRef* request : {&resolveRequest, &addressRequest}) {
      if (*request) taken.requests.push_back(std::move(*request));
      request->reset();
    }
    taken.timer = std::move(timeout);
    timeout.reset();
    return taken;
  }

  void resolve(ClockDuration timeoutDuration);
  void resolveReplied(uint64_t epoch, const DNSSDReply& reply);
  void addressReplied(uint64_t epoch, const DNSSDReply& reply);
  void resolveTimedOut(uint64_t epoch);
  void endResolve();
  void monitor();
  void txtReplied(uint64_t epoch, const DNSSDReply& reply);
  void endMonitoring();
};

DNSSDService::DNSSDService(std::string domain, std::string type, std::string name, uint32_t interfaceIndex)
    : m_name(std::move(name)),
      m_type(std::move(type)),
      m_domain(std::move(domain)),
      m_interfaceIndex(interfaceIndex),
      m_core(std::make_shared<Core>()) {}

DNSSDServiceRef DNSSDService::create(const std::string& domain, const std::string& type, const std::string& name,
                                     uint32_t interfaceIndex, Executor where) {
  DNSSDServiceRef service(new DNSSDService(domain, type, name, interfaceIndex));
  Core& core = *service->m_core;
  core.executor = where ? std::move(where) : MainThreadExecutor();
  // Needs the finished shared pointer, so it cannot be set in the constructor.
  core.owner = service;
  core.name = name;
  core.type = type;
  core.domain = domain;
  core.interfaceIndex = interfaceIndex;
  if (DNSSD_ConstructFullName(name.c_str(), type.c_str(), domain.c_str(), &core.fullName) != kMXPStatus_NoError) {
    // An empty full name marks parts that DNS-SD could not join. monitor() refuses to start with
    // it; resolve() passes the separate parts and uses the full name in log lines only.
    core.fullName.clear();
  }
  return service;
}

DNSSDService::~DNSSDService() {
  Core::Taken resolve;
  DNSSDRequestRef txt;
  DNSSDConnectionRef connection;
  {
    std::lock_guard<std::mutex> lock(m_core->mutex);
    // With `released` set and both epochs raised, a reply that waits for the mutex returns at once
    // and posted calls are dropped.
    m_core->released = true;
    ++m_core->resolveEpoch;
    ++m_core->monitorEpoch;
    resolve = m_core->takeResolve();
    txt = std::move(m_core->txtRequest);
    connection = std::move(m_core->connection);
  }
  // Each cancel returns once the back end has let go of its request.
  resolve.end();
  // Requests go before the connection they were made on. Both references are empty when no watch
  // or connection was ever made.
  DNSSD_Cancel(txt);
  DNSSD_CloseConnection(connection);
  m_core->slot.close();
}

void DNSSDService::setDelegate(DNSSDServiceDelegate* delegate) { m_core->slot.set(delegate); }

DNSSDServiceDelegate* DNSSDService::delegate() const { return m_core->slot.get(); }

void DNSSDService::resolveWithTimeout(ClockDuration timeout) { m_core->resolve(timeout); }

void DNSSDService::stop() { m_core->endResolve(); }

void DNSSDService::startMonitoring() { m_core->monitor(); }

void DNSSDService::stopMonitoring() { m_core->endMonitoring(); }

std::string DNSSDService::hostName() const {
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->hostName;
}

uint16_t DNSSDService::port() const {
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->port;
}

// Returns a copy, so the caller can walk the list while replies change the original.
std::vector<sockaddr_storage> DNSSDService::addresses() const {
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->addresses;
}

std::vector<uint8_t> DNSSDService::txtRecordData() const {
  std::lock_guard<std::mutex> lock(m_core->mutex);
  return m_core->txt;
}

void DNSSDService::Core::resolve(ClockDuration timeoutDuration) {
  std::lock_guard<std::mutex> lock(mutex);
  if (released) return;
  if (resolving) {
    HostLog_Failure("dnssd: \"%s\" is being resolved already", fullName.c_str());
    // This report belongs to no epoch, so its condition is always true. The running resolve goes
    // on undisturbed.
    post([](Core&) { return true; }, [](DNSSDServiceDelegate& d, DNSSDService& s) {
      d.netServiceDidNotResolve(s, kMXPStatus_Busy);
    });
    return;
  }
  // Also makes stale an address report that an earlier resolve posted and that has not run yet.
  const uint64_t epoch = ++resolveEpoch;
  // Only the addresses start afresh; host name, port and TXT record keep their last values until a
  // reply replaces them.
  addresses.clear();
  // The Core owns the request and the timer, so a strong pointer in their callbacks would form a
  // cycle.
  std::weak_ptr<Core> weak = shared_from_this();
  MXPStatus status = ensureConnection() ? kMXPStatus_NoError : kDNSSDError_Unknown;
  if (status == kMXPStatus_NoError) {
    status = DNSSD_Resolve(connection, 0, interfaceIndex, name.c_str(), type.c_str(), domain.c_str(),
                           [weak, epoch](const DNSSDReply& reply) {
                             if (auto core = weak.lock()) core->resolveReplied(epoch, reply);
                           },
                           &resolveRequest);
  }
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("dnssd: resolve of \"%s\" not started: %d", fullName.c_str(), status);
    // `resolving` is still false here, so the caller may start another resolve straight away.
    post(resolveIs(epoch),
         [status](DNSSDServiceDelegate& d, DNSSDService& s) { d.netServiceDidNotResolve(s, status); });
    return;
  }
  // Set before the mutex is released, so a reply that comes at once waits for the mutex and is
  // then accepted.
  resolving = true;
  timeout = DispatchTimer_Create(QueueExecutor(DNSSDObject_ReplyQueue()), timeoutDuration, ClockDuration::zero(),
                                 [weak, epoch] {
                                   if (auto core = weak.lock()) core->resolveTimedOut(epoch);
                                 });
  // Posted with the mutex still held. Address reports need the mutex, so they are handed to the
  // executor after this one.
  post(resolveIs(epoch), [](DNSSDServiceDelegate& d, DNSSDService& s) { d.netServiceWillResolve(s); });
}

// May run several times in one resolve, since the service's records can change while it lasts; the
// latest reply wins.
void DNSSDService::Core::resolveReplied(uint64_t epoch, const DNSSDReply& reply) {
  Taken ended;
  DNSSDRequestRef oldLookup;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (epoch != resolveEpoch || !resolving) return;
    if (reply.error != kMXPStatus_NoError) {
      HostLog_Failure("dnssd: resolve of \"%s\" failed: %d", fullName.c_str(), reply.error);
      // If addresses were found, the delegate has had or will get its report, so the resolve ends
      // without a failure call.
      const bool found = !addresses.empty();
      ended = takeResolve();
      if (!found) {
        // Copied because the call runs later, when the reply is gone.
        const MXPStatus error = reply.error;
        post(resolveIs(epoch),
             [error](DNSSDServiceDelegate& d, DNSSDService& s) { d.netServiceDidNotResolve(s, error); });
      }
    } else {
      port = reply.port;
      // A port change from 5009 to 5010 must reach addresses already stored; they may not be
      // reported again by the look-up.
      for (auto& address : addresses) _SetPort(&address, port);
      if (_TXTWithinBound(reply.rdata, fullName)) txt = reply.rdata;
      // With the same host and a look-up running, the addresses stay and just the port and TXT
      // record are refreshed. Another host makes the old addresses wrong, so they are dropped and
      // a new look-up starts.
      if (reply.hostTarget != hostName || !addressRequest) {
        hostName = reply.hostTarget;
        addresses.clear();
        oldLookup = std::move(addressRequest);
        addressRequest.reset();
        std::weak_ptr<Core> weak = shared_from_this();
        // Asks on the interface the reply came from, since the service's own index may be 0 for
        // all of them.
        const MXPStatus status = DNSSD_GetAddrInfo(connection, 0, reply.interfaceIndex, 0, hostName.c_str(),
                                                   [weak, epoch](const DNSSDReply& address) {
                                                     if (auto core = weak.lock()) core->addressReplied(epoch, address);
                                                   },
                                                   &addressRequest);
        // Does not end the resolve: it runs on until a later reply, the time-out or stop().
        if (status != kMXPStatus_NoError) {
          HostLog_Failure("dnssd: address look-up of \"%s\" not started: %d", hostName.c_str(), status);
        }
      }
    }
  }
  // The old look-up shares this epoch, so the epoch check would let its replies in. This method
  // runs on the serial reply queue, so none can be handled between the change of host and this
  // cancel.
  DNSSD_Cancel(oldLookup);
  ended.end();
}

void DNSSDService::Core::addressReplied(uint64_t epoch, const DNSSDReply& reply) {
  std::lock_guard<std::mutex> lock(mutex);
  if (epoch != resolveEpoch || !resolving) return;
  // An error here is logged and the resolve goes on; if no address comes, the time-out tells the
  // delegate.
  if (reply.error != kMXPStatus_NoError) {
    HostLog_Failure("dnssd: address look-up of \"%s\" failed: %d", hostName.c_str(), reply.error);
    return;
  }
  // Keeps other families away from _SameAddress, which would read them as IPv6.
  if (reply.address.ss_family != AF_INET && reply.address.ss_family != AF_INET6) return;
  auto known = std::find_if(addresses.begin(), addresses.end(),
                            [&](const sockaddr_storage& a) { return _SameAddress(a, reply.address); });
  // A withdrawn address leaves the list without a delegate call; the next read of addresses()
  // shows it gone.
  if (!(reply.flags & kDNSSDFlag_Add)) {
    if (known != addresses.end()) addresses.erase(known);
    return;
  }
  if (known != addresses.end()) return;
  addresses.push_back(reply.address);
  _SetPort(&addresses.back(), port);
  if (reportPending) return;
  // One report for the addresses that arrive together: it reads the list
  // when it runs.
  reportPending = true;
  post(
      [epoch](Core& core) {
        if (core.resolveEpoch != epoch) return false;
        // Cleared just before the delegate is called, so an address that arrives during the call
        // posts a new report. Two addresses that arrive before it runs share this one.
        core.reportPending = false;
        return true;
      },
      [](DNSSDServiceDelegate& d, DNSSDService& s) { d.netServiceDidResolveAddress(s); });
}

void DNSSDService::Core::resolveTimedOut(uint64_t epoch) {
  Taken ended;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (epoch != resolveEpoch || !resolving) return;
    // takeResolve() does not touch the list, so this tells whether the resolve found anything that
    // still stands.
    const bool found = !addresses.empty();
    ended = takeResolve();
    // What was found stays reported; a report on its way still goes.
    if (!found) {
      post(resolveIs(epoch), [](DNSSDServiceDelegate& d, DNSSDService& s) {
        d.netServiceDidNotResolve(s, kMXPStatus_TimedOut);
      });
    }
  }
  ended.end();
}

void DNSSDService::Core::endResolve() {
  Taken ended;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Raised even when nothing is resolving, which drops reports left over from a resolve that has
    // already ended.
    ++resolveEpoch;
    ended = takeResolve();
  }
  ended.end();
  // Waits without the mutex, because the calls it waits for take the mutex for their check.
  slot.waitForCalls();
}

void DNSSDService::Core::monitor() {
  std::lock_guard<std::mutex> lock(mutex);
  // A second start while a watch is open does nothing, so there is at most one TXT request.
  if (released || txtRequest) return;
  const uint64_t epoch = ++monitorEpoch;
  std::weak_ptr<Core> weak = shared_from_this();
  // An empty full name and a failed connection both come out as kDNSSDError_BadParam. The status
  // is just logged; the delegate hears nothing.
  MXPStatus status = !fullName.empty() && ensureConnection() ? kMXPStatus_NoError : kDNSSDError_BadParam;
  if (status == kMXPStatus_NoError) {
    status = DNSSD_QueryRecord(connection, 0, interfaceIndex, fullName.c_str(), kDNSSDType_TXT, kDNSSDClass_IN,
                               [weak, epoch](const DNSSDReply& reply) {
                                 if (auto core = weak.lock()) core->txtReplied(epoch, reply);
                               },
                               &txtRequest);
  }
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("dnssd: TXT watch of \"%s\" not started: %d", fullName.c_str(), status);
    // Leaves the field empty, so that a later startMonitoring() can try again.
    txtRequest.reset();
  }
}

void DNSSDService::Core::txtReplied(uint64_t epoch, const DNSSDReply& reply) {
  std::lock_guard<std::mutex> lock(mutex);
  if (epoch != monitorEpoch || !txtRequest) return;
  if (reply.error != kMXPStatus_NoError) {
    HostLog_Failure("dnssd: TXT watch of \"%s\" failed: %d", fullName.c_str(), reply.error);
    return;
  }
  // A change arrives as a remove of the old record and an add of the new one. Only the add updates
  // `txt`, so a remove alone keeps the last record readable.
  if (!(reply.flags & kDNSSDFlag_Add) || !_TXTWithinBound(reply.rdata, fullName)) return;
  txt = reply.rdata;
  // The call carries its own copy of the bytes. Unlike address reports these are not merged: two
  // quick changes give two calls, each with its own record.
  post(monitorIs(epoch), [record = reply.rdata](DNSSDServiceDelegate& d, DNSSDService& s) {
    d.netServiceDidUpdateTXTRecordData(s, record);
  });
}

void DNSSDService::Core::endMonitoring() {
  DNSSDRequestRef request;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Raised before the cancel, so updates already posted are dropped as well as later replies.
    ++monitorEpoch;
    request = std::move(txtRequest);
    txtRequest.reset();
  }
  DNSSD_Cancel(request);
  slot.waitForCalls();
}

wb::Ref<wb::Dictionary> DNSSDService::dictionaryFromTXTRecordData(const std::vector<uint8_t>& txtRecord) {
  if (txtRecord.size() > kDNSSDServiceTXTMaxLength) return nullptr;
  auto dictionary = wb::Dictionary::create();
  std::set<std::string> seen;
  size_t offset = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(txtRecord.data(), txtRecord.size(), &offset, &item)) {
    // An item with an empty key or a key that is not UTF-8 is skipped; the rest of the record
    // still counts.
    if (item.key.empty() || !UTF8_IsValid(item.key)) continue;
    // The folded key serves the duplicate check alone; the dictionary keeps the first spelling.
    // "Path=1" followed by "path=2" gives one entry, "Path" with the value 1.
    std::string folded(item.key);
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!seen.insert(folded).second) continue;
    // A bare key has a null value pointer and is stored as empty data, so the key is still present
    // in the dictionary.
    dictionary->set(item.key, item.value ? wb::Data::create(item.value, item.valueLength)
                                         : wb::Data::create(std::vector<uint8_t>{}));
  }
  // The loop also stops at an item that runs past the end. The offset is then short of the size,
  // and the whole record is refused, including the items already read.
  if (offset != txtRecord.size()) return nullptr;
  return dictionary;
}
