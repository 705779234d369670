// Unconfigured base stations (seen by Wi-Fi scans or by records whose flags
// say so) and remote ones (seen only through a wide-area record): kept
// beside the tree for the menu of new and remote devices.
#include "topology/engine/topo_discovery_lifecycle.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_internal.h"

#include <set>

// Two maps in m_engine are kept in step here with what the host sees. After a Wi-Fi scan, a record
// that matches an entry keeps it, a record without a match adds one, and entries no accepted
// record matched are dropped. A record that disappears is looked up by address among the
// unconfigured nodes first, then among the remote ones. Both drop methods tell the delegate before
// the node leaves its map. Wi-Fi queries hop to the main thread, while the maps are used on the
// calling one.
WB_LOG_CATEGORY_EXTERN(topo_misc);

using wb::Dictionary;
using wb::Ref;

namespace {

constexpr char kKeyUnconfigured[] = "KEY_UNCONFIGURED";
constexpr char kKeyRequiresJoin[] = "KEY_REQUIRES_JOIN";

// A browse record's value at its top level, else in its TXT data.
std::string _RecordText(const Dictionary* record, const char* key) {
  if (!record) return std::string();
  // A value present at the top level wins even when it is not text: the result is then empty and
  // the TXT data is not consulted.
  if (const wb::Value* value = record->get(key)) return TopoLifecycle_Text(value);
  return TopoLifecycle_Text(TopoLifecycle_Dictionary(record, "txt") ? TopoLifecycle_Dictionary(record, "txt")->get(key)
                                                                    : nullptr);
}

bool _SameMAC(const std::string& a, const std::string& b) {
  // Two missing addresses must not count as equal, or records without an address would match each
  // other.
  if (a.empty() || b.empty()) return false;
  return BSSettings_MACAddressStringsEqual(wb::String::create(a).get(), wb::String::create(b).get());
}

bool _True(const Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asBoolean() && value->asBoolean()->value();
}

// Gives the form used as map key, so that spellings of one address share an entry:
// "02:a0:00:00:00:01" is kept as "02:A0:00:00:00:01". Empty when the address can't be normalized.
std::string _Normalized(const std::string& mac) {
  const Ref<wb::String> normalized = MACAddressString_Normalize(mac.c_str(), true);
  return normalized ? normalized->str() : std::string();
}

}  // namespace

void TopoDiscoveryLifecycle::wirelessScanComplete(const wb::Notification&) {
  // Starts with every known key and strikes out those the scan shows. With entries A and B and a
  // scan showing just A, B is left and dropped. The keys are copies because dropUnconfigured
  // erases from the map. A null result counts as an empty scan.
  std::set<std::string> notSeen;
  for (const auto& [key, node] : m_engine.m_unconfiguredBaseStationNodes) notSeen.insert(key);
  Ref<wb::Array> records;
  TopoDiscoveryEngine::runOnMainAndWait(
      [&] { records = WiFiUtils::sharedInstance()->unconfiguredScanInfosOfType(kWiFiType_2_4GHz); });
  for (const wb::ValuePtr& item : records ? records->items() : std::span<const wb::ValuePtr>()) {
    const Dictionary* record = item->asDictionary();
    if (!record) continue;
    const int product = WiFiUtilsBridge_ScanInfoVantoProductID(record);
    // A skipped record neither adds an entry nor keeps an existing one from being dropped.
    if (IsUnsupportedProductID(product) || WiFiUtils::scanInfoIsDomokitSecureTessel(record)) continue;
    std::string key;
    addUnconfiguredBaseStationKey(record, &key);
    if (!key.empty()) notSeen.erase(key);
  }
  for (const std::string& key : notSeen) dropUnconfigured(key);
}

// Returns true when an entry already matched the record, false when it is new or can't be used.
// The record needs at least one address, since the first one becomes the key.
bool TopoDiscoveryLifecycle::addUnconfiguredBaseStationKey(const Dictionary* record, std::string* outKey) {
  if (!record) return false;
  // The marks below go into a copy, so the caller's record stays as it was.
  Ref<Dictionary> info = TopoLifecycle_MutableCopy(record);
  info->set(kKeyUnconfigured, wb::Boolean::get(true));
  std::vector<std::string> macs;
  std::string networkName;
  const std::string bssid = TopoLifecycle_Text(record->get("BSSID"));
  if (!bssid.empty()) {
    // This mark later tells the search which fields to compare: BSSID and SSID_STR for a scan
    // entry, raMA, raM2 and raNm for a browse record.
    info->set(kKeyRequiresJoin, wb::Boolean::get(true));
    macs.push_back(bssid);
    networkName = TopoLifecycle_Text(record->get("SSID_STR"));
  } else {
    // The order matters: the first address found becomes the key, so raM2 serves as key just when
    // raMA is absent.
    for (const char* code : {"raMA", "raM2"}) {
      if (std::string mac = _RecordText(record, code); !mac.empty()) macs.push_back(std::move(mac));
    }
    networkName = _RecordText(record, "raNm");
  }
  if (macs.empty()) return false;
  const std::string found = findUnconfiguredBaseStationNodeUsingMACAddressesOrNetworkName(macs, networkName);
  // A scan that sees a known station again leaves its node untouched and calls no delegate, so
  // repeated scans stay quiet. A browse record goes on and stores a fresh node.
  if (!bssid.empty() && !found.empty()) {
    if (outKey) *outKey = found;
    return true;
  }
  const std::string key = _Normalized(macs.front());
  if (key.empty()) return !found.empty();
  NodePtr node = TopoWaveboxDeviceNode::create();
  node->setInfo(info.get());
  WB_LOG(topo_misc, kLogLevelTrace, "Adding unconfigured %s\n", key.c_str());
  if (auto replaced = m_engine.m_unconfiguredBaseStationNodes.find(key);
      replaced != m_engine.m_unconfiguredBaseStationNodes.end()) {
    // The old node's setup controller has to be closed before the map lets go of that node.
    replaced->second->closeSetupController();
  }
  m_engine.m_unconfiguredBaseStationNodes[key] = node;
  m_engine.invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasAdded(node);
  if (outKey) *outKey = macs.front();
  return !found.empty();
}

// Goes entry by entry, trying the addresses and then the name, so a name match on an earlier entry
// beats an address match on a later one. An empty result means no match.
std::string TopoDiscoveryLifecycle::findUnconfiguredBaseStationNodeUsingMACAddressesOrNetworkName(
    const std::vector<std::string>& macs, const std::string& networkName) {
  for (const auto& [key, node] : m_engine.m_unconfiguredBaseStationNodes) {
    const Ref<Dictionary> record = node->info();
    const bool scanEntry = _True(record.get(), kKeyRequiresJoin);
    for (const std::string& mac : macs) {
      // An empty address ends the whole search, name included. A removed record without raMA
      // therefore matches nothing.
      if (mac.empty()) return std::string();
      if (scanEntry ? _SameMAC(TopoLifecycle_Text(record->get("BSSID")), mac)
                    : _SameMAC(_RecordText(record.get(), "raMA"), mac) ||
                          _SameMAC(_RecordText(record.get(), "raM2"), mac)) {
        return key;
      }
    }
    const std::string entryName =
        scanEntry ? TopoLifecycle_Text(record->get("SSID_STR")) : _RecordText(record.get(), "raNm");
    if (!networkName.empty() && networkName == entryName) return key;
  }
  return std::string();
}

std::string TopoDiscoveryLifecycle::findRemoteBaseStationNodeUsingMACAddress(const std::string& mac) {
  if (mac.empty()) return std::string();
  for (const auto& [key, node] : m_engine.m_remoteBaseStationNodes) {
    if (BSUtilities_RecordHasMACAddress(node->info().get(), mac.c_str())) return key;
  }
  return std::string();
}

void TopoDiscoveryLifecycle::removeUnconfiguredOrRemote(const Dictionary* record) {
  const std::string mac = TopoLifecycle_RecordKey(record);
  // The empty name turns name matching off: only the address may select an entry for removal.
  if (std::string key = findUnconfiguredBaseStationNodeUsingMACAddressesOrNetworkName({mac}, ""); !key.empty()) {
    WB_LOG(topo_misc, kLogLevelTrace, "Removing unconfigured %s\n", key.c_str());
    const std::string networkName = TopoLifecycle_Text(BSUtilities_GetNetworkName(record));
    std::string associated;
    TopoDiscoveryEngine::runOnMainAndWait([&] {
      if (Ref<Dictionary> association = WiFiUtils::sharedInstance()->getCurrentAssociationInfoOrNil()) {
        associated = TopoLifecycle_Text(association->get("SSID_STR"));
      }
    });
    // On another network the scans decide about the entry.
    if (!networkName.empty() && !associated.empty() && networkName != associated) return;
    dropUnconfigured(key);
    return;
  }
  if (std::string key = findRemoteBaseStationNodeUsingMACAddress(mac); !key.empty()) {
    WB_LOG(topo_misc, kLogLevelTrace, "Removing remote %s\n", key.c_str());
    dropRemote(key);
  }
}

// An unknown key is ignored. The delegate hears of the removal while the node is still in the map
// and its controller still open; closing and erasing follow.
void TopoDiscoveryLifecycle::dropUnconfigured(const std::string& key) {
  auto found = m_engine.m_unconfiguredBaseStationNodes.find(key);
  if (found == m_engine.m_unconfiguredBaseStationNodes.end()) return;
  NodePtr node = found->second;
  WB_LOG(topo_misc, kLogLevelTrace, "Removing unconfigured %s\n", key.c_str());
  m_engine.invokeDelegateWithTopologyUnconfiguredWaveboxNodeWasRemoved(node);
  node->closeSetupController();
  // Erasing by key rather than through the iterator doesn't depend on that iterator surviving the
  // delegate call.
  m_engine.m_unconfiguredBaseStationNodes.erase(key);
}

// Keeps the same order as dropUnconfigured: delegate, controller, map.
void TopoDiscoveryLifecycle::dropRemote(const std::string& key) {
  auto found = m_engine.m_remoteBaseStationNodes.find(key);
  if (found == m_engine.m_remoteBaseStationNodes.end()) return;
  NodePtr node = found->second;
  m_engine.invokeDelegateWithTopologyRemoteWaveboxNodeWasRemoved(node);
  node->closeSetupController();
  m_engine.m_remoteBaseStationNodes.erase(key);
}
