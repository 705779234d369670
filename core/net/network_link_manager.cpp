/*
 * Maps an interface name to its service in the configuration store, builds a status dictionary
 * from that service's state, and posts it when something changes. Store changes arrive in batches
 * and are filtered down to the monitor's interface; Wi-Fi changes arrive through one handler that
 * looks up the started monitors in a global list. Both paths meet in one posting function, which
 * remembers the last status so that a Wi-Fi change can be dropped when nothing differs. A
 * monitor's lock may be held while the list's lock is taken, but not the other way round. Statuses
 * can be read from a monitor that was never started.
 */
#include "core/net/network_link_manager.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"
#include "core/text/adler32.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "host/netconfig/netconfig_store.h"
#include "host/notify/notification_center.h"
#include "host/wifi/wifi_service.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::NetConfigStore;
using wb::Ref;
using wb::String;
using wb::Value;

WB_LOG_CATEGORY_DEFINE(network_link, "network_link", kLogLevelOff, 0);

// Fields not marked as guarded are set once at creation, before the monitor is handed out, and are
// read without the lock. The monitor must be owned by a shared_ptr, since the Wi-Fi list takes a
// weak reference from it.
struct NetworkLinkManager : std::enable_shared_from_this<NetworkLinkManager> {
  std::shared_ptr<NetConfigStore> store;
  std::string ifName;
  std::string serviceID;
  std::string ipv6Key;
  std::string dnsKey;
  std::mutex lock;
  std::string ipv4Key;                // guarded by lock; follows a service whose ID changed
  std::string notificationName;       // guarded by lock; empty until monitoring starts
  // Zero means that no watch is set.
  wb::NetConfigWatchToken watch = 0;  // guarded by lock
  Ref<Dictionary> lastPosted;         // guarded by lock; the status last posted

  // A monitor released by hand before comes here with `watch` at zero, so the second release finds
  // nothing to undo.
  ~NetworkLinkManager() { NetworkLinkManager_Release(this); }
};

namespace {

// Null for a null dictionary, a missing key or a value of another type, so look-ups can be chained
// without checks. The string still belongs to the dictionary and must not outlive it.
const String* _String(const Dictionary* dict, std::string_view key) {
  const Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// The first address of a state dictionary's address list, or null.
const String* _FirstAddress(const Dictionary* state) {
  const Value* list = state ? state->get(wb::kNetConfigKey_Addresses) : nullptr;
  const Array* addresses = list ? list->asArray() : nullptr;
  const Value* first = addresses ? addresses->at(0) : nullptr;
  return first ? first->asString() : nullptr;
}

const Dictionary* _Dict(const Dictionary* dict, std::string_view key) {
  const Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// Empty parts are kept, so positions stay fixed: "a/b/Service/S1/IPv4" gives five parts with "S1"
// at index 3, "a//b" gives three, and an empty key gives one empty part.
std::vector<std::string> _Split(const std::string& key) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t slash = key.find('/', start);
    parts.push_back(
        key.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// The first service that has a type and names `ifName` as its device wins; an empty string means
// there is none.
std::string _CopyServiceIDForIfName(const NetConfigStore& store, const std::string& ifName) {
  for (const auto& key :
       store.copyKeyList(wb::NetConfigPattern_ServiceSetup(wb::kNetConfigEntity_Interface))) {
    Ref<Dictionary> entity = store.copyValue(key);
    const String* device = _String(entity.get(), wb::kNetConfigKey_DeviceName);
    if (!_String(entity.get(), wb::kNetConfigKey_Type) || !device || device->str() != ifName)
      continue;
    // Relies on the keys of this pattern carrying the service ID as their fourth part.
    std::string serviceID = _Split(key)[3];
    WB_LOG(network_link, kLogLevelTrace, "inIfName: %s mapped to foundServiceID: %s \n",
           ifName.c_str(), serviceID.c_str());
    return serviceID;
  }
  return std::string();
}

// Tells whether a changed key belongs to the monitor's interface. An interface key is first mapped
// to its service, a service key holds the ID itself; then the service's present device name
// decides. The ID is not compared with the one found at creation, so an interface that moved from
// S1 to S9 is still recognised by a key of S9.
bool _ConcernsMonitor(const NetworkLinkManager& monitor, const std::string& key) {
  std::vector<std::string> parts = _Split(key);
  if (parts.size() != 5) return false;
  std::string serviceID;
  if (parts[2] == "Interface") {
    serviceID = _CopyServiceIDForIfName(*monitor.store, parts[3]);
  } else if (parts[2] == "Service") {
    serviceID = parts[3];
  }
  // An interface without a service cannot be matched, so its link changes are passed over.
  if (serviceID.empty()) return false;
  const std::string setupKey =
      wb::NetConfigKey_ServiceSetup(serviceID, wb::kNetConfigEntity_Interface);
  Ref<Dictionary> entity = monitor.store->copyValue(setupKey);
  WB_LOG(network_link, kLogLevelTrace, "interface_key: %s returned interface_dict: %@ \n",
         setupKey.c_str(), entity.get());
  const String* device = _String(entity.get(), wb::kNetConfigKey_DeviceName);
  return device && device->str() == monitor.ifName;
}

// Posts the fresh status under `name`; with `onlyWhenChanged`, only when it
// differs from the status last posted.
void _NetworkLink_PostStatus(NetworkLinkManager* monitor, const std::string& name,
                                    bool onlyWhenChanged) {
  Ref<Dictionary> status;
  // Called before the lock is taken: it locks the monitor itself, and a std::mutex cannot be
  // locked twice by one thread.
  MXPStatus result = NetworkLinkManager_CopyLinkStatusDictionary(monitor, &status);
  if (result != kMXPStatus_NoError) {
    WB_LOG(network_link, kLogLevelError, "### link change of %s: no status (%d)\n",
           monitor->ifName.c_str(), (int)result);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    if (onlyWhenChanged && monitor->lastPosted && wb::ValueEquals(monitor->lastPosted.get(), status.get()))
      return;
    // Recorded for store changes as well, so that a Wi-Fi report arriving after one is compared
    // with what observers saw last.
    monitor->lastPosted = status;
  }
  // Posted without the lock, so an observer that is called straight away can use the monitor.
  wb::NotificationCenter::Default().post(name, nullptr, status);
}

// Runs on the main thread, once per batch of store changes.
void __NetworkLink__DynamicStoreChanged(NetworkLinkManager* monitor,
                                        const std::vector<std::string>& changedKeys) {
  bool changed = false;
  for (const auto& key : changedKeys) {
    WB_LOG(network_link, kLogLevelTrace, "changedKeys: %s \n", key.c_str());
    if (!_ConcernsMonitor(*monitor, key)) continue;
    changed = true;
    // From here on the status reads its IPv4 state under the key that just changed. This happens
    // before the post below, which therefore already shows the new service's address.
    if (key.ends_with(wb::kNetConfigEntity_IPv4)) {
      std::lock_guard<std::mutex> lock(monitor->lock);
      monitor->ipv4Key = key;
    }
  }
  std::string name;
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    name = monitor->notificationName;
  }
  // Posting after the loop gives one notification for a batch, whatever number of its keys
  // matched. The name is empty once the monitor is released, which silences a batch that was
  // already on its way.
  if (!changed || name.empty()) return;
  _NetworkLink_PostStatus(monitor, name, false);
}

// The monitors whose notifications run, for the Wi-Fi service's change
// handler. A reference taken from the list is dropped only after the lock is
// given back: dropping the last one releases the monitor, which takes it.
struct MonitoringEntry {
  // Only compared, not followed. During destruction the weak reference has already expired, so the
  // address is what finds the entry to remove.
  const NetworkLinkManager* monitor;
  std::weak_ptr<NetworkLinkManager> weak;
};
std::mutex gMonitoringLock;
std::vector<MonitoringEntry> gMonitoring;  // guarded by gMonitoringLock

// Runs on the main thread when the Wi-Fi service reports a change of `ifName`.
void __NetworkLink__WiFiChanged(const std::string& ifName) {
  std::vector<NetworkLinkManagerRef> monitors;
  {
    std::lock_guard<std::mutex> lock(gMonitoringLock);
    // A monitor that is already going away yields null here and is skipped below.
    for (const auto& entry : gMonitoring) monitors.push_back(entry.weak.lock());
  }
  for (const auto& monitor : monitors) {
    if (!monitor || monitor->ifName != ifName) continue;
    std::string name;
    {
      std::lock_guard<std::mutex> lock(monitor->lock);
      name = monitor->notificationName;
    }
    WB_LOG(network_link, kLogLevelTrace, "Wi-Fi change of %s\n", ifName.c_str());
    if (!name.empty()) _NetworkLink_PostStatus(monitor.get(), name, true);
  }
}

void _NetworkLink_StartWatchingWiFi(NetworkLinkManager* monitor) {
  {
    std::lock_guard<std::mutex> lock(gMonitoringLock);
    // Removing the monitor's own entry first keeps a repeated start from listing it twice, which
    // would handle each Wi-Fi change twice.
    std::erase_if(gMonitoring, [monitor](const MonitoringEntry& entry) {
      return entry.monitor == monitor || entry.weak.expired();
    });
    gMonitoring.push_back({monitor, monitor->weak_from_this()});
  }
  // Installed again at every start, so that it follows a service replaced
  // since the last one.
  if (auto service = wb::WiFiService_Shared())
    service->setChangeHandler(MainThreadExecutor(), __NetworkLink__WiFiChanged);
}

// The change handler stays on the service; with the entry gone it finds nothing to post for this
// monitor.
void _NetworkLink_StopWatchingWiFi(const NetworkLinkManager* monitor) {
  std::lock_guard<std::mutex> lock(gMonitoringLock);
  std::erase_if(gMonitoring,
                [monitor](const MonitoringEntry& entry) { return entry.monitor == monitor; });
}

}  // namespace

NetworkLinkManagerRef _NetworkLinkManager_Create(const std::string& ifName) {
  auto store = wb::NetConfigStore_Shared();
  if (!store || ifName.empty()) {
    WB_LOG(network_link, kLogLevelError, "### link monitor of %s: no store\n", ifName.c_str());
    return nullptr;
  }
  std::string serviceID = _CopyServiceIDForIfName(*store, ifName);
  if (serviceID.empty()) {
    WB_LOG(network_link, kLogLevelError, "### link monitor of %s: the interface has no service\n",
           ifName.c_str());
    return nullptr;
  }
  // Nothing is watched yet. The monitor can already be asked for its status, and notifications
  // begin only with _NetworkLink_InitDynamicStoreMonitor.
  auto monitor = std::make_shared<NetworkLinkManager>();
  monitor->store = std::move(store);
  monitor->ifName = ifName;
  monitor->serviceID = serviceID;
  monitor->ipv4Key = wb::NetConfigKey_ServiceState(serviceID, wb::kNetConfigEntity_IPv4);
  monitor->ipv6Key = wb::NetConfigKey_ServiceState(serviceID, wb::kNetConfigEntity_IPv6);
  monitor->dnsKey = wb::NetConfigKey_ServiceState(serviceID, wb::kNetConfigEntity_DNS);
  return monitor;
}

MXPStatus _NetworkLink_InitDynamicStoreMonitor(NetworkLinkManager* monitor,
                                               const std::string& notificationName) {
  if (!monitor || notificationName.empty() || !monitor->store) return kMXPStatus_BadArgument;
  std::lock_guard<std::mutex> lock(monitor->lock);
  monitor->notificationName = notificationName;
  // A monitor that is already watching only takes the new name; a second watch would post each
  // batch twice.
  if (monitor->watch != 0) return kMXPStatus_NoError;
  // The patterns cover all services and interfaces, not just the monitor's own, because its
  // service may change; _ConcernsMonitor does the filtering. DNS state is part of the status but
  // is not watched.
  monitor->watch = monitor->store->addWatcher(
      {wb::NetConfigPattern_ServiceState(wb::kNetConfigEntity_IPv4),
       wb::NetConfigPattern_ServiceState(wb::kNetConfigEntity_IPv6),
       wb::NetConfigPattern_InterfaceState(wb::kNetConfigEntity_Link)},
      MainThreadExecutor(), [monitor](const std::vector<std::string>& keys) {
        // The capture holds no reference, so the watch does not keep the monitor alive and must be
        // removed before the monitor goes.
        __NetworkLink__DynamicStoreChanged(monitor, keys);
      });
  // `watch` is still zero after a failure, so a later call tries again.
  if (monitor->watch == 0) {
    WB_LOG(network_link, kLogLevelError, "### link monitor of %s: the watch cannot be set up\n",
           monitor->ifName.c_str());
    return kMXPStatus_NoMemory;
  }
  // Takes gMonitoringLock while the monitor's lock is held. Code holding gMonitoringLock must
  // therefore not lock a monitor, or two threads could wait for each other.
  _NetworkLink_StartWatchingWiFi(monitor);
  return kMXPStatus_NoError;
}

MXPStatus NetworkLinkManager_CopyLinkStatusDictionary(NetworkLinkManager* monitor,
                                                      Ref<Dictionary>* outStatus) {
  if (!monitor || !outStatus || !monitor->store) return kMXPStatus_BadArgument;
  Ref<Dictionary> association;
  MXPStatus status = WiFiUtilsBridge_CopyAssociationInfoForIfName(
      wb::MakeString(monitor->ifName).get(), &association);
  // Not found means that this is no Wi-Fi interface: `association` gives no name and the status is
  // built without one.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) {
    WB_LOG(network_link, kLogLevelError, "### link status of %s: association info %d\n",
           monitor->ifName.c_str(), (int)status);
    return status;
  }
  // Points into `association`, which has to live until the result has taken its own reference.
  const String* wifiName = _String(association.get(), kScanInfoKey_SSID);
  std::string ipv4Key;
  {
    // Only the key is copied under the lock; the store is read without it.
    std::lock_guard<std::mutex> lock(monitor->lock);
    ipv4Key = monitor->ipv4Key;
  }
  Ref<Dictionary> ipv4 = monitor->store->copyValue(ipv4Key);
  Ref<Dictionary> ipv6 = monitor->store->copyValue(monitor->ipv6Key);
  Ref<Dictionary> dns = monitor->store->copyValue(monitor->dnsKey);
  // The state stands for having an address, not for a carrier: an interface that is up without an
  // address gives 0, and one that is down but keeps its address gives 1.
  const int linkState = _FirstAddress(ipv4.get()) || _FirstAddress(ipv6.get()) ? 1 : 0;
  WB_LOG(network_link, kLogLevelTrace, "linkState: %d wifiName: %@ ipDict: %@ ipV6Dict: %@\n",
         linkState, wifiName, ipv4.get(), ipv6.get());

  auto result = Dictionary::create();
  result->set(kNetworkLinkManager_LinkChangeKey_IfName, wb::MakeString(monitor->ifName));
  result->set(kNetworkLinkManager_LinkChangeKey_LinkState, wb::MakeNumber(linkState));
  if (wifiName)
    result->set(kNetworkLinkManager_LinkChangeKey_WiFiName,
                Ref<String>::retain(const_cast<String*>(wifiName)));
  if (ipv4) result->set(kNetworkLinkManager_LinkChangeKey_IPv4Dict, ipv4);
  if (ipv6) result->set(kNetworkLinkManager_LinkChangeKey_IPv6Dict, ipv6);
  if (dns) result->set(kNetworkLinkManager_LinkChangeKey_DNSDict, dns);
  Ref<String> signature;
  // Reads the IPv4 and IPv6 dictionaries out of `result`, so they must be set before this call;
  // otherwise no signature would be found and the hash would be 0.
  const uint32_t hash =
      _NetworkLinkManager_GetNetworkSignatureAndHashIdentifier(result.get(), &signature);
  // Set even when it is 0, while the signature's key is left out if there is none. Widening to 64
  // bits keeps a hash above 2147483647 from turning negative.
  result->set(kNetworkLinkManager_LinkChangeKey_HashIdentifier,
              wb::MakeNumber(static_cast<int64_t>(hash)));
  if (signature) result->set(kNetworkLinkManager_LinkChangeKey_NetworkSignature, signature);
  *outStatus = result;
  return kMXPStatus_NoError;
}

uint32_t _NetworkLinkManager_GetNetworkSignatureAndHashIdentifier(const Dictionary* linkStatus,
                                                                  Ref<String>* outSignature) {
  const Dictionary* ipv4 = _Dict(linkStatus, kNetworkLinkManager_LinkChangeKey_IPv4Dict);
  const Dictionary* ipv6 = _Dict(linkStatus, kNetworkLinkManager_LinkChangeKey_IPv6Dict);
  const String* signature = _String(ipv4, wb::kNetConfigKey_NetworkSignature);
  if (!signature) signature = _String(ipv6, wb::kNetConfigKey_NetworkSignature);
  if (!signature) signature = _FirstAddress(ipv6);
  if (!signature) signature = _FirstAddress(ipv4);
  WB_LOG(network_link, kLogLevelTrace, "hashStr: %@\n", signature);
  if (!signature) return 0;
  if (outSignature) *outSignature = Ref<String>::retain(const_cast<String*>(signature));
  // For "fe80::1" the byte sum plus one is 473 and the sum of the running sums is 2138, so the
  // hash is 2138 * 65536 + 473 = 140116441.
  return Adler32_Update(kAdler32_Initial, 0, signature->str().data(), signature->size());
}

MXPStatus NetworkLinkManager_CopyEthernetLinkStatusArray(bool includePeerToPeer,
                                                         Ref<Array>* outArray) {
  if (!outArray) return kMXPStatus_BadArgument;
  auto store = wb::NetConfigStore_Shared();
  if (!store) {
    WB_LOG(network_link, kLogLevelError, "### wired link status: no store\n");
    return kMXPStatus_NotFound;
  }
  auto array = Array::create();
  for (const auto& key :
       store->copyKeyList(wb::NetConfigPattern_ServiceSetup(wb::kNetConfigEntity_Interface))) {
    Ref<Dictionary> entity = store->copyValue(key);
    const String* type = _String(entity.get(), wb::kNetConfigKey_Type);
    const String* device = _String(entity.get(), wb::kNetConfigKey_DeviceName);
    if (!type || type->str() != wb::kNetConfigType_Ethernet || !device || device->empty()) continue;
    if (!includePeerToPeer && InterfaceName_IsPeerToPeer(device->str().c_str())) continue;
    // A monitor made for this one reading. It is never started, so dropping it at the end of the
    // round has no watch to remove.
    NetworkLinkManagerRef monitor = _NetworkLinkManager_Create(device->str());
    Ref<Dictionary> status;
    // An interface whose status cannot be read is left out and does not fail the whole call; the
    // array may end up empty and the call still succeeds.
    if (!monitor ||
        NetworkLinkManager_CopyLinkStatusDictionary(monitor.get(), &status) != kMXPStatus_NoError) {
      continue;
    }
    const Value* state = status->get(kNetworkLinkManager_LinkChangeKey_LinkState);
    if (state && state->asNumber() && state->asNumber()->int64Value() != 0) array->append(status);
  }
  *outArray = array;
  return kMXPStatus_NoError;
}

MXPStatus NetworkLinkManager_Release(NetworkLinkManager* monitor) {
  if (!monitor) return kMXPStatus_BadArgument;
  wb::NetConfigWatchToken watch;
  {
    std::lock_guard<std::mutex> lock(monitor->lock);
    // Taking the token out under the lock lets only one of several releases remove the watch; the
    // others still return success.
    watch = std::exchange(monitor->watch, 0);
    monitor->notificationName.clear();
  }
  // Done after the lock is let go, because the watch's callback locks the monitor too.
  if (watch != 0 && monitor->store) monitor->store->removeWatcher(watch);
  if (watch != 0) _NetworkLink_StopWatchingWiFi(monitor);
  return kMXPStatus_NoError;
}

// Null equals nothing, not even another null.
bool NetworkLinkManager_Equal(const NetworkLinkManager* a, const NetworkLinkManager* b) {
  return a && b && a->ifName == b->ifName;
}

// Must depend on nothing but the name that NetworkLinkManager_Equal compares, so that equal
// monitors hash alike.
size_t NetworkLinkManager_Hash(const NetworkLinkManager* monitor) {
  return monitor ? std::hash<std::string>()(monitor->ifName) : 0;
}

// A null monitor gives an empty name, and a text longer than 255 characters is cut.
std::string NetworkLinkManager_CopyDescription(const NetworkLinkManager* monitor) {
  char text[256];
  std::snprintf(text, sizeof(text), "<NetworkLinkManager %p [%p]>{ifName = %s}",
                static_cast<const void*>(monitor), nullptr, monitor ? monitor->ifName.c_str() : "");
  return text;
}

// `monitor` must not be null, and the reference is good only while the monitor lives.
const std::string& NetworkLinkManager_GetIfName(const NetworkLinkManager* monitor) {
  return monitor->ifName;
}
