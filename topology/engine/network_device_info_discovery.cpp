/*
 * Turns DNS-SD news, TXT records and PTR answers into device records and hands them to a delegate
 * one at a time. Public calls and main-thread callbacks queue work on a serial queue, where the
 * search table, the records and the watches live, so those need no lock. A service found is
 * resolved for its addresses and, for some types, watched for a model; both results meet in one
 * record per service name, in whichever order they come. A record goes out once it has an address.
 * Stopping detaches the DNS-SD objects before the table is dropped, and news that was already
 * queued then finds no table and is ignored.
 */
#include "topology/engine/network_device_info_discovery.h"

#include "core/log/log.h"
#include "core/net/icmp_utils.h"
#include "core/net/network_link_manager.h"
#include "core/net/reverse_dns_query.h"
#include "core/net/socket_address.h"
#include "core/text/ip_address_text.h"
#include "host/dnssd/delegate_slot.h"
#include "host/dnssd/dns_name.h"
#include "host/dnssd/dnssd.h"
#include "host/dnssd/dnssd_service.h"
#include "host/dnssd/dnssd_service_browser.h"
#include "host/netconfig/netconfig_store.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/main_loop.h"
#include "host/values/utf8.h"
#include "topology/engine/topo_internet_info.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

// The default level is notice, so the trace lines below stay silent until the category is raised,
// for example with "network_info:level=trace".
WB_LOG_CATEGORY_DEFINE(network_info, "network_info", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;

// An empty default body, so that a delegate that does not want this call need not override it;
// implements() decides whether it is made at all.
void NetworkDeviceDiscoveryDelegate::networkDeviceInfoUpdated(const Ref<wb::Array>&) {}

namespace {

struct NetworkDeviceServiceRow {
  const char* type;
  bool monitorTXT;      // watch the service's own TXT record for "model"
  bool monitorDevInfo;  // watch the device's "_device-info._tcp" TXT record
};

// The types end in a dot because type and domain are joined into the search key: "_rfb._tcp." and
// "local." give "_rfb._tcp.local.". A row should set at most one flag, since serviceFound tests
// monitorTXT first and then ignores monitorDevInfo. A row with neither flag gets no TXT watch.
constexpr NetworkDeviceServiceRow kNetworkDeviceServiceTable[] = {
    {"_net-assistant._udp.", false, false},
    {"_vfpovertcp._tcp.", false, true},
    {"_sonacast._tcp.", true, false},
    {"_rfb._tcp.", false, true},
    {"_handos._tcp.", false, false},
};

constexpr char kHandheldServiceType[] = "_handos._tcp.";
// The model given to a handheld's record when it has none; its table row watches no TXT record
// that could supply one.
constexpr char kHandheldModel[] = "Pocketa";
constexpr char kDeviceInfoServiceType[] = "_device-info._tcp";
constexpr char kSearchDomain[] = "local.";
// Two spellings of one suffix: the host name of a resolved service is cut at ".local." with the
// final dot, while a name from a PTR answer is cut at ".local" without it.
constexpr char kMulticastDomainSuffix[] = ".local.";
constexpr char kPTRDomainSuffix[] = ".local";

// The state of one table row's search. The maps are keyed by service name alone, so two services
// with the same name in one search share a record and a watch.
struct SearchInfo {
  DNSSDServiceBrowserRef netBrowser;
  bool monitorTXT = false;
  bool monitorDevInfo = false;
  std::vector<DNSSDServiceRef> foundServices;                 // found and not yet resolved
  std::map<std::string, DNSSDServiceRef> monitoredServices;   // service name -> TXT watched
  std::map<std::string, Ref<Dictionary>> resolvedServices;    // service name -> device record
};

// The one netinfo queue of the process, while any discovery object lives.
DispatchQueueRef _NetinfoQueue() {
  // The weak pointer lets the queue end with its last holder, and the next discovery object then
  // makes a new one. The mutex keeps two objects built at the same time on different threads from
  // making two queues.
  static std::mutex mutex;
  static std::weak_ptr<DispatchQueue> shared;
  std::lock_guard<std::mutex> lock(mutex);
  DispatchQueueRef queue = shared.lock();
  if (!queue) {
    queue = DispatchQueue_CreateSerial("com.vanto.wavebox.waveboxutility.topo.netinfo");
    shared = queue;
  }
  return queue;
}

// Runs `work` on the main thread and waits for it: the ICMP and PTR sockets
// are opened and closed there.
void _OnMainThread(const std::function<void()>& work) {
  // Work already on the main thread runs directly, because waiting there for the main thread would
  // never end. From the netinfo queue this blocks until the main thread has run the work, so the
  // main thread must not in turn wait for that queue.
  if (MainLoop_IsMainThread()) return work();
  const MXPStatus status = MainLoop_RunAndWait(work);
  if (status != kMXPStatus_NoError) {
    // The work was not run in this case, and the caller is not told: any flag that the work would
    // have set keeps its old value.
    WB_LOG(network_info, kLogLevelError, "### main-thread call not made: %d\n", (int)status);
  }
}

// Text from another host, taken only as UTF-8 of at most `maxLength` bytes
// with labels of at most `maxLabel` bytes (0: not split into labels).
bool _AcceptText(const char* what, std::string_view text, size_t maxLength, size_t maxLabel) {
  bool fits = !text.empty() && text.size() <= maxLength && UTF8_IsValid(text);
  // Walks label by label. For "tv.local." start goes 0, 3, 9 and the labels measure 2 and 5 bytes;
  // start then equals the size and the loop ends, so a final dot adds no empty label to check.
  for (size_t start = 0; fits && maxLabel != 0 && start < text.size();) {
    size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) dot = text.size();
    fits = dot - start <= maxLabel;
    start = dot + 1;
  }
  if (!fits) {
    WB_LOG(network_info, kLogLevelNotice, "### %s of %zu bytes dropped: not UTF-8 text within its bounds\n", what,
           text.size());
  }
  return fits;
}

bool _AcceptHostName(std::string_view text) {
  return _AcceptText("host name", text, kDNSWireNameMax, kDNSLabelMax);
}

// A missing list, a value that is not an array and an item that is not a string all give an empty
// text, so callers need no checks of their own.
std::string _Texts(const wb::Value* list, size_t index) {
  const wb::Array* array = list ? list->asArray() : nullptr;
  const wb::Value* item = array ? array->at(index) : nullptr;
  return item && item->asString() ? item->asString()->str() : std::string();
}

size_t _Count(const wb::Value* list) { return list && list->asArray() ? list->asArray()->count() : 0; }

// The delegate is cleared before the two stops so that they report nothing back to this object.
// Calls that were queued earlier can still arrive, which is why the handlers check that the
// service is still listed.
void _Forget(const DNSSDServiceRef& service) {
  service->setDelegate(nullptr);
  service->stop();
  service->stopMonitoring();
}

}  // namespace

// Held by shared_ptr because queued work may outlive the public object. The DNS-SD objects and the
// PTR listener know it by a bare pointer, so stopDiscovery has to detach them while a queued call
// still holds a reference.
struct NetworkDeviceInfoDiscovery::Impl : DNSSDServiceBrowserDelegate,
                                          DNSSDServiceDelegate,
                                          std::enable_shared_from_this<NetworkDeviceInfoDiscovery::Impl> {
  DispatchQueueRef queue = _NetinfoQueue();
  DelegateSlot<NetworkDeviceDiscoveryDelegate> delegate;
  // Netinfo queue only, like everything below.
  std::unique_ptr<std::map<std::string, SearchInfo>> masterSearchDict;  // null until a start, again after a stop
  // Also tells ipv4ResolvedToHostname whether a discovery is running: it is empty before a start
  // and after a stop.
  std::string currentInterface;
  // Decides who ends the listener. An object that found it already started by another leaves this
  // false, and its own stop then does not close the listener under the other one.
  bool ptrListening = false;  // this object started the process's PTR listener
  std::atomic<bool> discovering{false};  // written on the netinfo queue; read anywhere

  void async(std::function<void(Impl&)> work) {
    // The captured reference keeps this object alive until the work has run, even when the public
    // object is destroyed first. The queue is serial, so work runs in the order it was queued.
    DispatchQueue_Async(queue, [self = shared_from_this(), work = std::move(work)] { work(*self); });
  }

  void startDiscovery(const std::string& interfaceName);
  void stopDiscovery();
  // One search of `row`'s type in `domain`, once per search key (the interface is not used).
  void startHailnetSearchForServicesWithInfoInDomainOnInterface(const NetworkDeviceServiceRow& row,
                                                                const std::string& domain,
                                                                const std::string& interfaceName);
  void startPTRListener();
  void pingInterfaceSubnets(const std::string& interfaceName);
  SearchInfo* searchOf(const DNSSDService& service);
  // The record of `serviceName`, made empty when there is none.
  Ref<Dictionary> getResolvedServiceDictFromSearchInfoForServiceName(SearchInfo& search,
                                                                     const std::string& serviceName);
  void sendUpdatedDevicesToDelegate(const Dictionary* record);
  void ipv4ResolvedToHostname(const std::string& address, const std::string& hostName);
  void serviceFound(const DNSSDServiceRef& service, bool moreComing);
  void serviceRemoved(const DNSSDServiceRef& service);
  void serviceResolved(const DNSSDServiceRef& service, const std::vector<sockaddr_storage>& addresses,
                       const std::string& hostName);
  void txtUpdated(const DNSSDServiceRef& service, const std::vector<uint8_t>& txt);
  void endResolve(SearchInfo& search, const DNSSDServiceRef& service);

  // The DNS-SD objects' calls, on the main thread; each hands its news to the netinfo queue.
  void netServiceBrowserWillSearch(DNSSDServiceBrowser&) override {
    WB_LOG(network_info, kLogLevelTrace, "browser will search\n");
  }
  void netServiceBrowserDidStopSearch(DNSSDServiceBrowser&) override {
    WB_LOG(network_info, kLogLevelTrace, "browser stopped searching\n");
  }
  void netServiceBrowserDidNotSearch(DNSSDServiceBrowser&, MXPStatus error) override {
    WB_LOG(network_info, kLogLevelTrace, "### browser did not search: %d\n", (int)error);
  }
  void netServiceWillResolve(DNSSDService& service) override {
    WB_LOG(network_info, kLogLevelTrace, "will resolve '%s'\n", service.name().c_str());
  }
  void netServiceDidNotResolve(DNSSDService& service, MXPStatus error) override {
    WB_LOG(network_info, kLogLevelTrace, "%s %d\n", service.name().c_str(), (int)error);
  }
  void netServiceBrowserDidFindServiceMoreComing(DNSSDServiceBrowser&, const DNSSDServiceRef& service,
                                                 bool moreComing) override {
    async([service, moreComing](Impl& self) { self.serviceFound(service, moreComing); });
  }
  void netServiceBrowserDidRemoveServiceMoreComing(DNSSDServiceBrowser&, const DNSSDServiceRef& service,
                                                   bool) override {
    async([service](Impl& self) { self.serviceRemoved(service); });
  }
  void netServiceDidResolveAddress(DNSSDService& service) override {
    // The addresses and host name are copied here, on the main thread, so that the netinfo queue
    // works on a snapshot while the service may go on changing. The captured reference keeps the
    // service alive until then.
    async([service = service.shared_from_this(), addresses = service.addresses(),
           hostName = service.hostName()](Impl& self) { self.serviceResolved(service, addresses, hostName); });
  }
  void netServiceDidUpdateTXTRecordData(DNSSDService& service, const std::vector<uint8_t>& txt) override {
    async([service = service.shared_from_this(), txt](Impl& self) { self.txtUpdated(service, txt); });
  }

  // The PTR listener's and the echo socket's callbacks, on the main thread.
  static void reverseDNSCallback(void* context, const char* addressText, const char* hostName) {
    // Both texts are copied into strings before the callback returns, because the queued work runs
    // later than the call that lent the pointers.
    static_cast<Impl*>(context)->async([address = std::string(addressText), host = std::string(hostName)](Impl& self) {
      self.ipv4ResolvedToHostname(address, host);
    });
  }
  static void icmpUtilsCallback(MXPStatus status, uint32_t address) {
    WB_LOG(network_info, kLogLevelTrace, "ping response from %.4a (%d)\n", &address, (int)status);
  }
};

NetworkDeviceInfoDiscovery::NetworkDeviceInfoDiscovery() : m_impl(std::make_shared<Impl>()) {}

NetworkDeviceInfoDiscovery::~NetworkDeviceInfoDiscovery() {
  // Closing the delegate comes first, so the stop queued next and any work ahead of it can no
  // longer reach a receiver that may be about to go away. The queued stop keeps the Impl alive
  // until it has detached everything.
  m_impl->delegate.close();
  m_impl->async([](Impl& self) { self.stopDiscovery(); });
}

NetworkDeviceDiscoveryDelegate* NetworkDeviceInfoDiscovery::delegate() const { return m_impl->delegate.get(); }

void NetworkDeviceInfoDiscovery::setDelegate(NetworkDeviceDiscoveryDelegate* delegate) {
  m_impl->delegate.set(delegate);
}

void NetworkDeviceInfoDiscovery::startDiscovery(const std::string& interfaceName) {
  m_impl->async([interfaceName](Impl& self) { self.startDiscovery(interfaceName); });
}

void NetworkDeviceInfoDiscovery::stopDiscovery() {
  m_impl->async([](Impl& self) { self.stopDiscovery(); });
}

void NetworkDeviceInfoDiscovery::seekInfoForIPv4AddressOnInterface(const std::string& address, const std::string&) {
  // Works without a start as far as sending goes, but the answer comes through the PTR listener
  // and is dropped while no discovery runs. The address is passed on in network byte order, as
  // inet_pton leaves it.
  m_impl->async([address](Impl&) {
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
      WB_LOG(network_info, kLogLevelNotice, "### PTR look-up of a text that is not an IPv4 address\n");
      return;
    }
    const MXPStatus status = ReverseDNSQuery_SendPTRQuery(parsed.s_addr);
    if (status != kMXPStatus_NoError) {
      WB_LOG(network_info, kLogLevelNotice, "### PTR look-up of %s not sent: %d\n", address.c_str(), (int)status);
    }
  });
}

void NetworkDeviceInfoDiscovery::seekInfoForMACAddressOnInterface(const std::string&, const std::string&) {}

bool NetworkDeviceInfoDiscovery::isDiscovering() const { return m_impl->discovering.load(); }

void NetworkDeviceInfoDiscovery::notifyWhenQueuedWorkDone(Executor where, std::function<void()> done) {
  // Relies on the serial queue: this entry runs after all work queued before it. News that the
  // main thread has not yet handed over is queued later and is not covered.
  DispatchQueue_Async(m_impl->queue, [where = std::move(where), done = std::move(done)] { where(done); });
}

void NetworkDeviceInfoDiscovery::pingNetworkWithSubnet(const std::string& address, const std::string& subnetMask) {
  WB_LOG(network_info, kLogLevelTrace, "address = %s  subnet = %s\n", address.c_str(), subnetMask.c_str());
  // Both values are kept in host byte order so that the arithmetic below works; they are converted
  // with htonl wherever an address is checked, logged or pinged.
  uint32_t host = 0, mask = 0;  // first octet in the most significant byte
  if (StringToIPv4Address(address.c_str(), 0, &host, nullptr, nullptr, nullptr, nullptr) != kMXPStatus_NoError ||
      StringToIPv4Address(subnetMask.c_str(), 0, &mask, nullptr, nullptr, nullptr, nullptr) != kMXPStatus_NoError) {
    WB_LOG(network_info, kLogLevelNotice, "### subnet ping: address or mask is not a dotted IPv4 address\n");
    return;
  }
  if (!IPv4Address_IsPrivate(htonl(host)) && IPv4Address_IsUsable(htonl(host))) return;
  const uint32_t hostCount = 0xFFFFFFFFu - 1u - mask;  // 2^32 - 2 - mask, modulo 2^32
  if (hostCount >= 256) return;
  const uint32_t network = host & mask;
  const uint32_t broadcast = network | ~mask;
  const uint32_t start = network + 1, end = network + ~mask;
  const uint32_t startNet = htonl(start), endNet = htonl(end);
  WB_LOG(network_info, kLogLevelTrace, "Pinging network: number of hosts = %u, start = %.4a, end = %.4a\n", hostCount,
         &startNet, &endNet);
  for (uint32_t next = start;; ++next) {
    ICMPUtils_PingIPv4Host(htonl(next));
    if (next == end) break;
  }
  for (const char* fixed : {"224.0.0.1", "225.255.255.255"}) {
    in_addr parsed{};
    inet_pton(AF_INET, fixed, &parsed);
    ICMPUtils_PingIPv4Host(parsed.s_addr);
  }
  ICMPUtils_PingIPv4Host(htonl(broadcast));
}

void NetworkDeviceInfoDiscovery::Impl::startDiscovery(const std::string& interfaceName) {
  if (interfaceName.empty() || DNSSD_InterfaceIndexFromName(interfaceName.c_str()) == 0) {
    WB_LOG(network_info, kLogLevelNotice, "### start on an interface the host does not have\n");
    return;
  }
  // A second start without a stop comes through here too: it replaces the interface name and pings
  // again, but keeps the running searches and their records.
  currentInterface = interfaceName;
  discovering.store(true);
  // The socket has to exist before the pings that follow. It stays open after a stop, so an
  // "already started" status is a normal result here. Without a socket the discovery still goes
  // on, since the searches do not need it.
  _OnMainThread([] {
    const MXPStatus status = ICMPUtils_CreateSocket(&Impl::icmpUtilsCallback);
    if (status != kMXPStatus_NoError && status != kMXPStatus_AlreadyStarted) {
      WB_LOG(network_info, kLogLevelNotice, "### no echo socket: %d\n", (int)status);
    }
  });
  pingInterfaceSubnets(interfaceName);
  if (!masterSearchDict) {
    masterSearchDict = std::make_unique<std::map<std::string, SearchInfo>>();
    for (const NetworkDeviceServiceRow& row : kNetworkDeviceServiceTable) {
      startHailnetSearchForServicesWithInfoInDomainOnInterface(row, kSearchDomain, interfaceName);
    }
  }
  startPTRListener();
}

void NetworkDeviceInfoDiscovery::Impl::pingInterfaceSubnets(const std::string& interfaceName) {
  Ref<wb::Array> links;
  if (NetworkLinkManager_CopyEthernetLinkStatusArray(false, &links) != kMXPStatus_NoError || !links) return;
  for (const wb::ValuePtr& link : links->items()) {
    const Dictionary* status = link->asDictionary();
    const wb::Value* name = status ? status->get(kNetworkLinkManager_LinkChangeKey_IfName) : nullptr;
    if (!name || !name->asString() || name->asString()->str() != interfaceName) continue;
    const wb::Value* ipv4 = status->get(kNetworkLinkManager_LinkChangeKey_IPv4Dict);
    const Dictionary* state = ipv4 ? ipv4->asDictionary() : nullptr;
    if (!state) return;
    const wb::Value* addresses = state->get(wb::kNetConfigKey_Addresses);
    const wb::Value* masks = state->get(wb::kNetConfigKey_SubnetMasks);
    const size_t count = _Count(addresses);
    // Address i belongs to mask i, so lists of different lengths cannot be paired and nothing is
    // pinged.
    if (count == 0 || count != _Count(masks)) return;
    for (size_t i = 0; i < count; ++i) {
      NetworkDeviceInfoDiscovery::pingNetworkWithSubnet(_Texts(addresses, i), _Texts(masks, i));
    }
    return;
  }
}

void NetworkDeviceInfoDiscovery::Impl::startPTRListener() {
  _OnMainThread([this] {
    // The listener keeps a bare pointer to this object, which stays valid because stopDiscovery
    // ends the listener before the last reference goes. On a repeated start by the same object the
    // status is "already started" and ptrListening keeps its true value.
    const MXPStatus status = ReverseDNSQuery_Start(&Impl::reverseDNSCallback, this);
    if (status == kMXPStatus_NoError) ptrListening = true;
    if (status != kMXPStatus_NoError && status != kMXPStatus_AlreadyStarted) {
      WB_LOG(network_info, kLogLevelNotice, "### no PTR listener: %d\n", (int)status);
    }
  });
}

void NetworkDeviceInfoDiscovery::Impl::startHailnetSearchForServicesWithInfoInDomainOnInterface(
    const NetworkDeviceServiceRow& row, const std::string& domain, const std::string&) {
  const std::string key = std::string(row.type) + domain;
  if (masterSearchDict->count(key)) return;
  // The reference stays good while other searches are added, because a std::map does not move its
  // elements.
  SearchInfo& search = (*masterSearchDict)[key];
  search.netBrowser = DNSSDServiceBrowser::create(MainThreadExecutor());
  search.monitorTXT = row.monitorTXT;
  search.monitorDevInfo = row.monitorDevInfo;
  // The delegate is set before the search begins, so that the first services found are not missed.
  search.netBrowser->setDelegate(this);
  search.netBrowser->searchForServicesOfType(row.type, domain);
}

void NetworkDeviceInfoDiscovery::Impl::stopDiscovery() {
  if (masterSearchDict) {
    // The objects are detached one by one before the table is dropped: they hold a bare pointer to
    // this Impl, and another reference to a service may outlive the table. After the reset, queued
    // news finds a null table and returns. Without a start there is no table and this part is
    // skipped.
    for (auto& [key, search] : *masterSearchDict) {
      search.netBrowser->setDelegate(nullptr);
      search.netBrowser->stop();
      for (const DNSSDServiceRef& service : search.foundServices) _Forget(service);
      for (const auto& [name, service] : search.monitoredServices) _Forget(service);
    }
  }
  masterSearchDict.reset();
  currentInterface.clear();
  discovering.store(false);
  if (ptrListening) _OnMainThread([] { ReverseDNSQuery_Stop(); });
  ptrListening = false;
}

// Finds the search by rebuilding its key, with a final dot on both parts so that "_rfb._tcp" and
// "_rfb._tcp." lead to the same entry. Returns null after a stop, and for "_device-info._tcp",
// which is watched but has no search of its own.
SearchInfo* NetworkDeviceInfoDiscovery::Impl::searchOf(const DNSSDService& service) {
  if (!masterSearchDict) return nullptr;
  auto found = masterSearchDict->find(DNSName_WithFinalDot(service.type()) + DNSName_WithFinalDot(service.domain()));
  return found == masterSearchDict->end() ? nullptr : &found->second;
}

Ref<Dictionary> NetworkDeviceInfoDiscovery::Impl::getResolvedServiceDictFromSearchInfoForServiceName(SearchInfo& search,
                                                                      const std::string& serviceName) {
  // The reference is to the map's slot, so a new record is stored as well as returned. This lets a
  // model or an address create the record, whichever is learned first.
  Ref<Dictionary>& record = search.resolvedServices[serviceName];
  if (!record) record = Dictionary::create();
  return record;
}

void NetworkDeviceInfoDiscovery::Impl::serviceFound(const DNSSDServiceRef& service, bool moreComing) {
  SearchInfo* search = searchOf(*service);
  if (!search) return;  // found before a stop
  WB_LOG(network_info, kLogLevelTrace, "found service: name '%s'\n", service->name().c_str());
  WB_LOG(network_info, kLogLevelTrace, "type %s\n", service->type().c_str());
  search->foundServices.push_back(service);
  service->setDelegate(this);
  service->resolveWithTimeout(std::chrono::duration_cast<ClockDuration>(
      std::chrono::duration<double>(kNetworkDeviceInfoResolveSeconds)));
  const std::string& name = service->name();
  // A name found again is resolved again but not watched twice, so an existing watch is neither
  // replaced nor left without an owner.
  if (!search->monitoredServices.count(name)) {
    DNSSDServiceRef watched;
    if (search->monitorTXT) {
      WB_LOG(network_info, kLogLevelTrace, "monitoring %s TXT\n", name.c_str());
      // The service is its own watch here, so one object carries both the resolve and the TXT
      // monitoring. In the other branch a second object of the same name is made, and the two end
      // independently; endResolve and txtUpdated tell these cases apart by comparing the objects.
      watched = service;
    } else if (search->monitorDevInfo) {
      WB_LOG(network_info, kLogLevelTrace, "monitoring %s _device-info._tcp's TXT\n", name.c_str());
      watched = DNSSDService::create(service->domain(), kDeviceInfoServiceType, name, 0, MainThreadExecutor());
      watched->setDelegate(this);
    }
    if (watched) {
      search->monitoredServices[name] = watched;
      watched->startMonitoring();
    }
  }
  WB_LOG(network_info, kLogLevelTrace, "more coming = %s\n", moreComing ? "YES" : "NO");
}

// The service leaves the found list; its own TXT watch, when it has one,
// goes on until a model is learned.
void NetworkDeviceInfoDiscovery::Impl::endResolve(SearchInfo& search, const DNSSDServiceRef& service) {
  auto& found = search.foundServices;
  found.erase(std::remove(found.begin(), found.end(), service), found.end());
  auto watched = search.monitoredServices.find(service->name());
  if (watched != search.monitoredServices.end() && watched->second == service) {
    // Ends the resolve alone. The delegate must stay, because the TXT watch on this same object
    // still reports through it.
    service->stop();
  } else {
    _Forget(service);
  }
}

void NetworkDeviceInfoDiscovery::Impl::serviceRemoved(const DNSSDServiceRef& service) {
  SearchInfo* search = searchOf(*service);
  if (!search) return;
  WB_LOG(network_info, kLogLevelTrace, "removed service: name '%s'\n", service->name().c_str());
  _Forget(service);
  search->resolvedServices.erase(service->name());
  auto& found = search->foundServices;
  found.erase(std::remove(found.begin(), found.end(), service), found.end());
  auto watched = search->monitoredServices.find(service->name());
  // The watch is looked up by name because it may be a separate "_device-info._tcp" object, for
  // which no removal would arrive here. The delegate is not told of a removal; the record is just
  // forgotten.
  if (watched != search->monitoredServices.end()) {
    _Forget(watched->second);
    search->monitoredServices.erase(watched);
  }
}

void NetworkDeviceInfoDiscovery::Impl::serviceResolved(const DNSSDServiceRef& service,
                                                       const std::vector<sockaddr_storage>& addresses,
                                                       const std::string& hostName) {
  SearchInfo* search = searchOf(*service);
  if (!search) return;
  auto& found = search->foundServices;
  if (std::find(found.begin(), found.end(), service) == found.end()) return;  // removed or resolved meanwhile
  const std::string& name = service->name();
  WB_LOG(network_info, kLogLevelTrace, "resolved service: name '%s' type %s addresses %zu hostname %s\n",
         name.c_str(), service->type().c_str(), addresses.size(), hostName.c_str());
  std::string v4, v6;
  for (const sockaddr_storage& address : addresses) {
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) continue;
    char text[kSocketAddressTextSize] = {};
    if (SocketAddress_ToCString(&address, kSocketAddressToCStringFlag_NoPort | kSocketAddressToCStringFlag_NoScope,
                                text) != kMXPStatus_NoError) {
      continue;
    }
    std::string& list = address.ss_family == AF_INET ? v4 : v6;
    if (!list.empty()) list += ',';
    list += text;
  }
  WB_LOG(network_info, kLogLevelTrace, "V4 service at %s\n", v4.c_str());
  WB_LOG(network_info, kLogLevelTrace, "V6 service at %s\n", v6.c_str());

  Ref<Dictionary> record = getResolvedServiceDictFromSearchInfoForServiceName(*search, name);
  // A family with no address this time leaves the record's earlier list in place; otherwise the
  // new list replaces the old one as a whole.
  if (!v4.empty()) record->set(kNetworkDeviceInfoKey_IPv4Addresses, wb::MakeString(v4));
  if (!v6.empty()) record->set(kNetworkDeviceInfoKey_IPv6Addresses, wb::MakeString(v6));
  const bool handheld = service->type() == kHandheldServiceType;
  if (!record->contains(kNetworkDeviceInfoKey_Name)) {
    // A handheld is named by its host name instead of its service name, and so is another device
    // whose service name is refused. From "Desk.local." the cut is at 4 and the name is "Desk"; a
    // cut at 0 would leave an empty name and is not used. If neither text fits, the record stays
    // without a name and a later resolve may supply one.
    if (!handheld && _AcceptText("service name", name, kDNSLabelMax, 0)) {
      record->set(kNetworkDeviceInfoKey_Name, wb::MakeString(name));
    } else {
      const size_t cut = hostName.rfind(kMulticastDomainSuffix);
      if (cut != std::string::npos && cut > 0 && _AcceptHostName(hostName)) {
        record->set(kNetworkDeviceInfoKey_Name, wb::MakeString(hostName.substr(0, cut)));
      }
    }
  }
  if (handheld && !record->contains(kNetworkDeviceInfoKey_Model)) {
    record->set(kNetworkDeviceInfoKey_Model, wb::MakeString(kHandheldModel));
  }
  endResolve(*search, service);
  sendUpdatedDevicesToDelegate(record.get());
}

void NetworkDeviceInfoDiscovery::Impl::txtUpdated(const DNSSDServiceRef& service, const std::vector<uint8_t>& txt) {
  Ref<Dictionary> entries = DNSSDService::dictionaryFromTXTRecordData(txt);
  const wb::Value* value = entries ? entries->get(kNetworkDeviceInfoKey_Model) : nullptr;
  const wb::Data* data = value ? value->asData() : nullptr;
  if (!data) return;
  // A view into the bytes held by entries, which therefore has to stay in scope until the text has
  // been copied below.
  const std::string_view model(reinterpret_cast<const char*>(data->bytes()), data->size());
  if (!masterSearchDict) return;
  // All searches are scanned because a "_device-info._tcp" service matches no search key.
  // Comparing the object as well as the name rejects late news from a watch that was ended or
  // replaced.
  for (auto& [key, search] : *masterSearchDict) {
    auto watched = search.monitoredServices.find(service->name());
    if (watched == search.monitoredServices.end() || watched->second != service) continue;
    // A refused model returns with the watch still in place, so a later TXT record can bring a
    // usable one.
    if (!_AcceptText("model", model, 255, 0)) return;
    const std::string modelText(model);
    Ref<Dictionary> record = getResolvedServiceDictFromSearchInfoForServiceName(search, service->name());
    record->set(kNetworkDeviceInfoKey_Model, wb::MakeString(modelText));
    WB_LOG(network_info, kLogLevelTrace, "device model is '%s'\n", modelText.c_str());
    // The watch ends with the first model learned.
    search.monitoredServices.erase(watched);
    auto& found = search.foundServices;
    // When the service is no longer in the found list, nothing else needs it and it is detached
    // completely. When it is, its resolve is still running and must keep the delegate to report
    // the addresses, so just the monitoring ends.
    if (std::find(found.begin(), found.end(), service) == found.end()) {
      _Forget(service);
    } else {
      service->stopMonitoring();
    }
    // If the model came before any address, this sends nothing; the model waits in the record and
    // goes out when serviceResolved adds the addresses.
    sendUpdatedDevicesToDelegate(record.get());
    return;
  }
}

void NetworkDeviceInfoDiscovery::Impl::ipv4ResolvedToHostname(const std::string& address, const std::string& hostName) {
  if (currentInterface.empty()) return;  // answered before a stop
  // A record of its own, not stored in any search and without a model, so the receiver has to
  // match it to a known device by address.
  auto record = Dictionary::create();
  record->set(kNetworkDeviceInfoKey_IPv4Addresses, wb::MakeString(address));
  if (_AcceptHostName(hostName)) {
    std::string name = hostName;
    const size_t suffix = sizeof(kPTRDomainSuffix) - 1;
    // Cuts the suffix at the very end of the name: "tv.local" has 8 bytes and keeps 2, "tv". A
    // name with another ending is kept whole, and a refused host name still lets the address go
    // out, without a name.
    if (name.size() >= suffix && name.compare(name.size() - suffix, suffix, kPTRDomainSuffix) == 0) {
      name.resize(name.size() - suffix);
    }
    record->set(kNetworkDeviceInfoKey_Name, wb::MakeString(name));
  }
  sendUpdatedDevicesToDelegate(record.get());
}

void NetworkDeviceInfoDiscovery::Impl::sendUpdatedDevicesToDelegate(const Dictionary* record) {
  // The address is what a receiver can identify a device by, so a record that holds just a name or
  // a model is held back here instead of in each caller.
  if (!record || (!record->contains(kNetworkDeviceInfoKey_IPv4Addresses) &&
                  !record->contains(kNetworkDeviceInfoKey_IPv6Addresses))) {
    return;
  }
  // A copy: the record itself keeps changing here while the receiver holds it.
  auto devices = wb::Array::create();
  devices->append(wb::ValueDeepCopy(record, wb::Mutability::MutableContainers));
  delegate.call([&](NetworkDeviceDiscoveryDelegate& receiver) {
    if (receiver.implements(NetworkDeviceDiscoveryDelegate::Operation::NetworkDeviceInfoUpdated)) {
      receiver.networkDeviceInfoUpdated(devices);
    }
  });
}
