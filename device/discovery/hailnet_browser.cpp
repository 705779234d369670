/*
 * Carries DNS-SD answers from browse to event: a browse answer adds or drops a service, a new
 * service starts a TXT query, and a changed newest TXT yields the identity that places the service
 * in a device. The device then picks a primary service, builds a record from its TXT and posts it.
 * Public functions queue their work, so the static functions take no lock and must run on the
 * browser's queue. Services and devices point at each other without owning, so a service leaves
 * its device before it is freed, unless a stop drops both lists whole.
 */
#include "device/discovery/hailnet_browser.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"
#include "device/discovery/hailnet_full_name.h"
#include "device/discovery/hailnet_txt.h"
#include "host/dnssd/dns_name.h"
#include "host/dnssd/dnssd.h"
#include "host/runtime/executor.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

WB_LOG_CATEGORY_DEFINE(hailnet_browser, "hailnet_browser", kLogLevelOff, 0);

using wb::Array;
using wb::Boolean;
using wb::Data;
using wb::Dictionary;
using wb::Number;
using wb::Ref;
using wb::String;

namespace {

// A hostile network could announce without end; beyond these, answers are dropped.
constexpr size_t kMaxServices = 512;
constexpr size_t kMaxTXTPerService = 8;

struct HailnetDevice;

// One instance on one interface. It sits on the heap behind a unique_ptr, so the raw pointer
// captured by its TXT callback stays valid while the browser's vector grows or shifts.
struct HailnetService {
  std::string name;
  std::string type;
  std::string domain;
  uint32_t interfaceIndex = 0;
  char interfaceName[16] = {};
  bool peerToPeer = false;
  // Empty while another service is the device's primary, or when the query could not be started.
  DNSSDRequestRef txtQuery;
  std::deque<std::vector<uint8_t>> txtList;  // newest first
  HailnetDevice* device = nullptr;           // not owned; the device lists this service
};

// Lives only while some service carries its identity: the first matching TXT creates it, and the
// last detach or a stop frees it.
struct HailnetDevice {
  std::string identity;
  // Lets a removal still describe the device once its primary is gone.
  Ref<Dictionary> lastRecord;
  std::vector<HailnetService*> services;  // not owned; in the browser's list
  HailnetService* primary = nullptr;
};

}  // namespace

// The queue is set once in HailnetBrowser_Create and read by calling threads; the other fields are
// touched only by work running on that queue.
struct HailnetBrowser {
  DispatchQueueRef queue;
  Executor eventExecutor = MainThreadExecutor();
  HailnetEventHandler handler;
  DNSSDConnectionRef connection;
  DNSSDRequestRef browse;
  std::vector<std::unique_ptr<HailnetService>> services;
  std::deque<std::unique_ptr<HailnetDevice>> devices;  // newest first
  uint32_t browseFlags = 0;
  // Cleared first in a stop, so that late answers return early and a second stop posts no second
  // event.
  bool started = false;
};

// The interface index is part of the key: one instance seen on interfaces 4 and 7 is two services,
// which the TXT identity later joins into one device.
static bool _HailnetService_Matches(const HailnetService& service, const DNSSDReply& reply) {
  return service.interfaceIndex == reply.interfaceIndex && strcasecmp(service.name.c_str(), reply.name.c_str()) == 0 &&
         DNSName_Equal(service.type, reply.type) && DNSName_Equal(service.domain, reply.domain);
}

static bool _HailnetService_IsLocal(const HailnetService& service) { return DNSName_Equal(service.domain, "local."); }

// The suffix is the interface index, such as "%4", and keeps one instance on two interfaces apart.
// Empty when the full name cannot be built.
static std::string _HailnetService_DNSName(const HailnetService& service) {
  char fullName[kHailnetFullNameSize];
  if (HailnetConstructFullName(fullName, service.name.c_str(), service.type.c_str(), service.domain.c_str()) != 0) {
    return std::string();
  }
  return std::string(fullName) + "%" + std::to_string(service.interfaceIndex);
}

// The closure holds its own copy of the handler and no browser pointer, so an event already posted
// may run after the handler changes or the browser is deleted.
static void _HailnetBrowser_Post(HailnetBrowser* browser, uint32_t type, Ref<Dictionary> record) {
  if (!browser->handler) return;
  browser->eventExecutor([handler = browser->handler, type, record = std::move(record)] { handler(type, record); });
}

// The record of a device from its primary service, or the one built last
// time while the primary has no TXT yet. Null when neither exists.
static Ref<Dictionary> _HailnetDevice_BuildRecord(HailnetDevice* device) {
  HailnetService* primary = device->primary;
  // Removal takes this path too: _HailnetService_Detach has cleared the primary by then, so the
  // removed event carries the last record built.
  if (!primary || primary->txtList.empty()) return device->lastRecord;
  const std::vector<uint8_t>& newest = primary->txtList.front();
  Ref<Data> txt;
  if (HailnetServiceType_Is(primary->type, "_wavebox._tcp")) {
    std::string rebuilt;
    MXPStatus status = HailnetTXT_RebuildPairs(newest.data(), newest.size(), &rebuilt);
    // lastRecord is left as it was, so an earlier good record can still go out with a removal.
    if (status != kMXPStatus_NoError) {
      WB_LOG(hailnet_browser, kLogLevelWarning, "### No record for %s: TXT %d\n", device->identity.c_str(), status);
      return nullptr;
    }
    txt = Data::create(rebuilt.data(), rebuilt.size());
  } else {
    txt = Data::create(newest.data(), newest.size());
  }
  std::string name = primary->name;
  // For these two types the text up to the first '@' is cut: "AB12@Kitchen" is reported as
  // "Kitchen". A name without '@' is kept whole.
  if (HailnetServiceType_Is(primary->type, "_wvp._tcp") || HailnetServiceType_Is(primary->type, "_raop._tcp")) {
    size_t at = name.find('@');
    if (at != std::string::npos) name = name.substr(at + 1);
  }
  // A new dictionary each time, because the previous one may still be in use by an event on
  // another thread.
  Ref<Dictionary> record = Dictionary::create();
  record->set("name", String::create(name));
  record->set("deviceID", String::create(device->identity));
  record->set("dnsName", String::create(_HailnetService_DNSName(*primary)));
  record->set("serviceType", String::create(primary->type));
  record->set("txt", txt);
  Ref<Array> services = Array::create();
  bool p2pOnly = true;
  for (const HailnetService* service : device->services) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("ifindex", Number::createUnsigned(service->interfaceIndex));
    entry->set("ifname", String::create(service->interfaceName));
    entry->set("dnsName", String::create(_HailnetService_DNSName(*service)));
    entry->set("domain", String::create(service->domain));
    services->append(entry);
    p2pOnly = p2pOnly && service->peerToPeer;
  }
  record->set("services", services);
  // Set only when every listed service is peer-to-peer; a reader must take a missing key as false.
  if (p2pOnly) record->set("p2pOnly", Boolean::get(true));
  device->lastRecord = record;
  return record;
}

static void _HailnetDevice_Post(HailnetBrowser* browser, HailnetDevice* device, uint32_t type) {
  Ref<Dictionary> record = _HailnetDevice_BuildRecord(device);
  // Without a record the event is dropped, whatever its type, so a device that never had a usable
  // record is not reported as removed either.
  if (!record) {
    WB_LOG(hailnet_browser, kLogLevelInfo, "### No record yet for %s: %d\n", device->identity.c_str(),
           kMXPStatus_NotReady);
    return;
  }
  _HailnetBrowser_Post(browser, type, std::move(record));
}

static void _HailnetService_StartTXTQuery(HailnetBrowser* browser, HailnetService* service);

// Primary: the first "local." service on an interface that is not
// peer-to-peer, else the first "local." one, else the first. Only the
// primary keeps its TXT query.
static void _HailnetDevice_ChoosePrimary(HailnetBrowser* browser, HailnetDevice* device) {
  // Given a wide-area service, a peer-to-peer "local." one and a plain "local." one, the first
  // loop picks the third. Without that one, the second loop picks the peer-to-peer one, and with
  // neither the wide-area one is used.
  HailnetService* primary = nullptr;
  for (HailnetService* service : device->services) {
    if (_HailnetService_IsLocal(*service) && !service->peerToPeer) { primary = service; break; }
  }
  for (HailnetService* service : device->services) {
    if (primary) break;
    if (_HailnetService_IsLocal(*service)) primary = service;
  }
  if (!primary && !device->services.empty()) primary = device->services.front();
  device->primary = primary;
  for (HailnetService* service : device->services) {
    if (service == primary) {
      // A service passed over earlier lost its query but kept its txtList, so it can supply a
      // record at once while the new query catches up.
      if (!service->txtQuery) _HailnetService_StartTXTQuery(browser, service);
    } else if (service->txtQuery) {
      DNSSD_Cancel(service->txtQuery);
      service->txtQuery.reset();
    }
  }
}

static void _HailnetService_Detach(HailnetBrowser* browser, HailnetService* service) {
  HailnetDevice* device = service->device;
  if (!device) return;
  // Both directions of the link are cut before a primary is chosen, since the caller may free the
  // service next or move it to another device.
  service->device = nullptr;
  std::erase(device->services, service);
  if (device->primary == service) device->primary = nullptr;
  if (!device->services.empty()) {
    _HailnetDevice_ChoosePrimary(browser, device);
    _HailnetDevice_Post(browser, device, kHailnetEvent_AddedOrChanged);
    return;
  }
  // The post has to come before the erase, because the record is taken from the device. After the
  // erase a device pointer held by a caller dangles.
  _HailnetDevice_Post(browser, device, kHailnetEvent_Removed);
  std::erase_if(browser->devices, [device](const std::unique_ptr<HailnetDevice>& d) { return d.get() == device; });
}

static HailnetDevice* _HailnetBrowser_FindDevice(HailnetBrowser* browser, const char* identity) {
  for (const auto& device : browser->devices) {
    // Ignores case, as the comparison in _HailnetService_TXTChanged does: "00:11:AA" and
    // "00:11:aa" are one device. The two must agree, or a service could leave a device and find
    // the same one again.
    if (strcasecmp(device->identity.c_str(), identity) == 0) return device.get();
  }
  return nullptr;
}

// The newest TXT of the service changed: its identity places it in a device.
static void _HailnetService_TXTChanged(HailnetBrowser* browser, HailnetService* service) {
  // When the last TXT is withdrawn, the service stays in its device and no event is posted; a new
  // TXT or the removal of the service settles it.
  if (service->txtList.empty()) return;
  const std::vector<uint8_t>& newest = service->txtList.front();
  std::string identity = HailnetIdentity_Derive(service->type, service->name, newest.data(), newest.size());
  // An empty identity also differs from the device's, so the service leaves the device and stays
  // unattached until a later TXT yields an identity.
  if (service->device && strcasecmp(service->device->identity.c_str(), identity.c_str()) != 0) {
    WB_LOG(hailnet_browser, kLogLevelInfo,
           "### Removing and re-adding %s.%s%s for stale TXT record update (%s -> %s)\n", service->name.c_str(),
           service->type.c_str(), service->domain.c_str(), service->device->identity.c_str(), identity.c_str());
    _HailnetService_Detach(browser, service);
  }
  if (identity.empty()) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### No device identity in TXT of %s.%s%s\n", service->name.c_str(),
           service->type.c_str(), service->domain.c_str());
    return;
  }
  HailnetDevice* device = _HailnetBrowser_FindDevice(browser, identity.c_str());
  if (!device) {
    browser->devices.push_front(std::make_unique<HailnetDevice>());
    device = browser->devices.front().get();
    device->identity = identity;
  }
  if (!service->device) {
    // Keeps the browser's service order, which the record's "services" follows.
    auto position = std::find_if(device->services.begin(), device->services.end(), [&](HailnetService* other) {
      // True for the first member that comes after the new service in the browser's list. With
      // browser order A, B, C and members A, C, adding B skips A, stops at C and inserts B before
      // it.
      for (const auto& s : browser->services) {
        if (s.get() == other) return false;
        if (s.get() == service) return true;
      }
      return false;
    });
    device->services.insert(position, service);
    service->device = device;
  }
  // The choice precedes the post because the record is built from the primary's TXT. The service
  // just placed may take over as primary, or lose its query here.
  _HailnetDevice_ChoosePrimary(browser, device);
  _HailnetDevice_Post(browser, device, kHailnetEvent_AddedOrChanged);
}

static void __HailnetService_TXTAnswer(HailnetBrowser* browser, HailnetService* service, const DNSSDReply& reply) {
  if (reply.error != kMXPStatus_NoError) return;
  if (!browser->started) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### TXT after stop\n");
    return;
  }
  WB_LOG(hailnet_browser, kLogLevelVerbose, "Hailnet TXT %s %s on %u\n",
         (reply.flags & kDNSSDFlag_Add) ? "Add" : "Rmv", service->name.c_str(), reply.interfaceIndex);
  const std::vector<uint8_t>& bytes = reply.rdata;
  auto same = std::find(service->txtList.begin(), service->txtList.end(), bytes);
  bool newestChanged = false;
  if (reply.flags & kDNSSDFlag_Add) {
    // A restarted query may report a TXT the service already holds; returning here avoids a
    // repeated event.
    if (same != service->txtList.end()) return;
    if (!HailnetTXT_IsWellFormed(bytes.data(), bytes.size())) {
      WB_LOG(hailnet_browser, kLogLevelWarning, "### Malformed TXT of %zu bytes for %s.%s%s skipped\n", bytes.size(),
             service->name.c_str(), service->type.c_str(), service->domain.c_str());
      return;
    }
    service->txtList.push_front(bytes);
    // A ninth distinct TXT pushes out the oldest. If that one is withdrawn later, it is logged as
    // missing and changes nothing.
    if (service->txtList.size() > kMaxTXTPerService) service->txtList.pop_back();
    newestChanged = true;
  } else {
    if (same == service->txtList.end()) {
      WB_LOG(hailnet_browser, kLogLevelWarning, "### Removed RData missing for %s.%s%s %%%u\n", service->name.c_str(),
             service->type.c_str(), service->domain.c_str(), service->interfaceIndex);
      return;
    }
    // Compared before the erase, which invalidates the iterator. Withdrawing an older TXT leaves
    // the newest, and so the identity and the record, as they were.
    newestChanged = same == service->txtList.begin();
    service->txtList.erase(same);
  }
  // This can cancel the very query the answer came from, when the service is not chosen as
  // primary.
  if (newestChanged) _HailnetService_TXTChanged(browser, service);
}

// Asks only on the service's own interface, over the shared connection. On failure txtQuery is
// left empty: _HailnetBrowser_AddService then drops the service, while for a known primary the
// next _HailnetDevice_ChoosePrimary tries again.
static void _HailnetService_StartTXTQuery(HailnetBrowser* browser, HailnetService* service) {
  std::string fullName;
  MXPStatus status =
      DNSSD_ConstructFullName(service->name.c_str(), service->type.c_str(), service->domain.c_str(), &fullName);
  if (status == kMXPStatus_NoError) {
    status = DNSSD_QueryRecord(
        browser->connection, kDNSSDFlag_ShareConnection, service->interfaceIndex, fullName.c_str(), kDNSSDType_TXT,
        kDNSSDClass_IN, [browser, service](const DNSSDReply& reply) { __HailnetService_TXTAnswer(browser, service, reply); },
        &service->txtQuery);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### TXT query for %s.%s%s failed: %d\n", service->name.c_str(),
           service->type.c_str(), service->domain.c_str(), status);
    service->txtQuery.reset();
  }
}

static void _HailnetBrowser_AddService(HailnetBrowser* browser, const DNSSDReply& reply) {
  // A skipped service leaves no trace, so its later removal is logged as non-existent and
  // otherwise ignored.
  if (browser->services.size() >= kMaxServices || reply.name.empty() || reply.name.size() > kDNSLabelMax ||
      reply.type.size() >= kDNSSDMaxDomainName || reply.domain.size() >= kDNSSDMaxDomainName) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### Service of a %zu-byte name skipped (%zu services)\n",
           reply.name.size(), browser->services.size());
    return;
  }
  auto service = std::make_unique<HailnetService>();
  service->name = reply.name;
  service->type = reply.type;
  service->domain = reply.domain;
  service->interfaceIndex = reply.interfaceIndex;
  if (!DNSSD_InterfaceNameFromIndex(reply.interfaceIndex, service->interfaceName)) service->interfaceName[0] = '\0';
  // Ends the text within the 16 bytes whatever the lookup wrote, since the field is read as a C
  // string from here on.
  service->interfaceName[sizeof(service->interfaceName) - 1] = '\0';
  service->peerToPeer = InterfaceName_IsPeerToPeer(service->interfaceName);
  _HailnetService_StartTXTQuery(browser, service.get());
  // The service is freed on return; with no query running, no callback holds its address.
  if (!service->txtQuery) return;
  browser->services.push_back(std::move(service));
}

static void __HailnetBrowser_BrowseAnswer(HailnetBrowser* browser, const DNSSDReply& reply) {
  if (reply.error != kMXPStatus_NoError) return;
  if (!browser->started) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### Browse after stop\n");
    return;
  }
  bool add = (reply.flags & kDNSSDFlag_Add) != 0;
  WB_LOG(hailnet_browser, kLogLevelVerbose, "Hailnet PTR %s %s.%s%s on %u\n", add ? "Add" : "Rmv", reply.name.c_str(),
         reply.type.c_str(), reply.domain.c_str(), reply.interfaceIndex);
  auto known = std::find_if(browser->services.begin(), browser->services.end(),
                            [&](const std::unique_ptr<HailnetService>& s) { return _HailnetService_Matches(*s, reply); });
  if (known == browser->services.end()) {
    if (add) {
      _HailnetBrowser_AddService(browser, reply);
    } else {
      WB_LOG(hailnet_browser, kLogLevelWarning, "### Remove of non-existent %s.%s%s%%%u\n", reply.name.c_str(),
             reply.type.c_str(), reply.domain.c_str(), reply.interfaceIndex);
    }
    return;
  }
  if (add) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### Duplicate add of %s.%s%s%%%u\n", reply.name.c_str(),
           reply.type.c_str(), reply.domain.c_str(), reply.interfaceIndex);
    return;
  }
  // Ownership moves to this local before the erase, so the service outlives the detach, which
  // still reads it, and is freed at the end of the function. Its query is cancelled first because
  // the callback holds its raw pointer.
  std::unique_ptr<HailnetService> service = std::move(*known);
  browser->services.erase(known);
  if (service->txtQuery) DNSSD_Cancel(service->txtQuery);
  _HailnetService_Detach(browser, service.get());
}

static void __HailnetBrowser_Stop(HailnetBrowser* browser) {
  bool wasStarted = browser->started;
  browser->started = false;
  // The connection is closed before the lists are cleared, because the callbacks of its queries
  // hold raw pointers to the services.
  if (browser->connection) DNSSD_CloseConnection(browser->connection);
  browser->connection.reset();
  browser->browse.reset();
  browser->devices.clear();
  browser->services.clear();
  // The event follows the cleanup and is posted once per start; a stop of an idle browser is
  // silent.
  if (wasStarted) _HailnetBrowser_Post(browser, kHailnetEvent_Stopped, nullptr);
}

static void __HailnetBrowser_Start(HailnetBrowser* browser, const std::string& type, const std::string* domain,
                                   const std::string* interfaceName, uint32_t flags) {
  // A start while browsing replaces the running browse, so the handler gets kHailnetEvent_Stopped
  // before any event of the new one.
  if (browser->connection) __HailnetBrowser_Stop(browser);
  browser->browseFlags = flags;
  browser->started = true;
  uint32_t interfaceIndex = interfaceName ? DNSSD_InterfaceIndexFromName(interfaceName->c_str()) : 0;
  MXPStatus status = DNSSD_CreateConnection(browser->queue, &browser->connection);
  if (status == kMXPStatus_NoError) {
    status = DNSSD_Browse(browser->connection, flags | kDNSSDFlag_ShareConnection, interfaceIndex, type.c_str(),
                          domain ? domain->c_str() : nullptr,
                          [browser](const DNSSDReply& reply) { __HailnetBrowser_BrowseAnswer(browser, reply); },
                          &browser->browse);
  }
  // The failure is not passed to the handler. Only the connection is undone; started stays true,
  // so a later stop still posts kHailnetEvent_Stopped.
  if (status != kMXPStatus_NoError) {
    WB_LOG(hailnet_browser, kLogLevelWarning, "### Hailnet browse for %s%s on interface %u failed: %d\n", type.c_str(),
           domain ? domain->c_str() : "", interfaceIndex, status);
    if (browser->connection) DNSSD_CloseConnection(browser->connection);
    browser->connection.reset();
  }
}

// Works from the services the browser holds now, not from those listed in the caller's record; an
// identity no longer known is ignored.
static void __HailnetBrowser_Reconfirm(HailnetBrowser* browser, const std::string& identity, bool boundOnly) {
  HailnetDevice* device = _HailnetBrowser_FindDevice(browser, identity.c_str());
  if (!device) return;
  for (const HailnetService* service : device->services) {
    if (boundOnly && service->interfaceIndex == 0) continue;
    std::string fullName, wireName, ptrName;
    // A PTR record is named by type and domain alone, hence the null instance name for ptrName,
    // and its data is the instance's full name in wire form. A service whose names cannot be built
    // is skipped and the others go on.
    if (DNSSD_ConstructFullName(service->name.c_str(), service->type.c_str(), service->domain.c_str(), &fullName) != 0 ||
        DNSName_ToWire(fullName.c_str(), &wireName) != 0 ||
        DNSSD_ConstructFullName(nullptr, service->type.c_str(), service->domain.c_str(), &ptrName) != 0) {
      WB_LOG(hailnet_browser, kLogLevelWarning, "### Cannot reconfirm %s.%s%s\n", service->name.c_str(),
             service->type.c_str(), service->domain.c_str());
      continue;
    }
    WB_LOG(hailnet_browser, kLogLevelNotice, "Reconfirming PTR for %s.%s%s on %s\n", service->name.c_str(),
           service->type.c_str(), service->domain.c_str(), service->interfaceName);
    DNSSD_ReconfirmRecord(0, service->interfaceIndex, ptrName.c_str(), kDNSSDType_PTR, kDNSSDClass_IN,
                          reinterpret_cast<const uint8_t*>(wireName.data()), wireName.size());
  }
}

MXPStatus HailnetBrowser_Create(HailnetBrowserRef* outBrowser, const char* label) {
  if (!outBrowser) return kMXPStatus_BadArgument;
  auto* browser = new (std::nothrow) HailnetBrowser;
  if (!browser) return kMXPStatus_NoMemory;
  browser->queue = DispatchQueue_CreateSerial(label ? label : "HailnetBrowser");
  *outBrowser = browser;
  return kMXPStatus_NoError;
}

void HailnetBrowser_SetDispatchQueue(HailnetBrowserRef browser, DispatchQueueRef queue) {
  if (!browser) return;
  // The executor is made on the calling thread but stored on the browser's queue, so events posted
  // before that keep the earlier one.
  Executor executor = queue ? QueueExecutor(std::move(queue)) : MainThreadExecutor();
  DispatchQueue_Async(browser->queue, [browser, executor] { browser->eventExecutor = executor; });
}

void HailnetBrowser_SetEventHandler(HailnetBrowserRef browser, HailnetEventHandler handler) {
  if (!browser) return;
  DispatchQueue_Async(browser->queue, [browser, handler = std::move(handler)] { browser->handler = handler; });
}

MXPStatus HailnetBrowser_Start(HailnetBrowserRef browser, const char* serviceType, const char* domain,
                               const char* interfaceName, uint32_t browseFlags) {
  if (!browser || !serviceType) return kMXPStatus_BadArgument;
  std::string type = serviceType;
  std::unique_ptr<std::string> domainCopy = domain ? std::make_unique<std::string>(domain) : nullptr;
  std::unique_ptr<std::string> nameCopy = interfaceName ? std::make_unique<std::string>(interfaceName) : nullptr;
  // Null texts stay null pointers, distinct from empty ones, until the queued start reads them.
  // The shared_ptr captures keep the closure copyable, which a unique_ptr would not. The returned
  // status covers only the queueing.
  return DispatchQueue_Async(browser->queue, [browser, type, domain = std::shared_ptr<std::string>(std::move(domainCopy)),
                                              name = std::shared_ptr<std::string>(std::move(nameCopy)), browseFlags] {
    __HailnetBrowser_Start(browser, type, domain.get(), name.get(), browseFlags);
  });
}

void HailnetBrowser_Stop(HailnetBrowserRef browser) {
  if (browser) DispatchQueue_Async(browser->queue, [browser] { __HailnetBrowser_Stop(browser); });
}

void HailnetBrowser_Delete(HailnetBrowserRef browser) {
  if (!browser) return;
  // A copy of the reference, because the browser that holds the other one is deleted by the work
  // queued below. The wait is skipped on the browser's own queue, where it would wait for itself.
  DispatchQueueRef queue = browser->queue;
  // Waiting for the stop means no DNS-SD request of the browser outlives the call.
  if (!DispatchQueue_IsCurrent(queue)) DispatchQueue_Sync(queue, [browser] { __HailnetBrowser_Stop(browser); });
  DispatchQueue_Async(queue, [browser] {
    // Does the stop when the call came from the browser's queue; after the waited stop it normally
    // finds nothing left and posts no event.
    __HailnetBrowser_Stop(browser);
    delete browser;  // the queue's thread ends once this last work has run
  });
}

void HailnetBrowser_ReconfirmDevice(HailnetBrowserRef browser, const wb::Dictionary* record, bool boundServicesOnly) {
  if (!browser || !record) return;
  // The identity is read and copied on the calling thread, so the record need not outlive the
  // call. A missing, non-text or overlong "deviceID" makes the call do nothing.
  const String* deviceID = record->get("deviceID") ? record->get("deviceID")->asString() : nullptr;
  if (!deviceID || deviceID->size() > kHailnetIdentityMax) return;
  DispatchQueue_Async(browser->queue, [browser, identity = deviceID->str(), boundServicesOnly] {
    __HailnetBrowser_Reconfirm(browser, identity, boundServicesOnly);
  });
}
