#include "topology/engine/topo_device_lists.h"

#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "device/discovery/bs_utilities.h"
#include "host/byte_order.h"
#include "topology/engine/topo_clients.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <charconv>

WB_LOG_CATEGORY_EXTERN(topo_tree_construction);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

const Dictionary* _Dictionary(const Value* value, const char* what) {
  if (!value) return nullptr;
  if (const Dictionary* dictionary = value->asDictionary()) return dictionary;
  WB_LOG(topo_tree_construction, kLogLevelWarning, "### '%s' is no dictionary, skipped\n", what);
  return nullptr;
}

const wb::Array* _Array(const Value* value, const char* what) {
  if (!value) return nullptr;
  if (const wb::Array* array = value->asArray()) return array;
  WB_LOG(topo_tree_construction, kLogLevelWarning, "### '%s' is no array, skipped\n", what);
  return nullptr;
}

const wb::String* _String(const Value* value) { return value ? value->asString() : nullptr; }

std::string _Text(const Value* value) {
  const wb::String* text = _String(value);
  return text ? text->str() : std::string();
}

// A switch port key is device text: a plain decimal number, else none.
bool _PortNumber(std::string_view key, uint64_t* outPort) {
  if (key.empty()) return false;
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), *outPort);
  return error == std::errc() && end == key.data() + key.size();
}

// The base name of an interface key: the text before the first "[".
std::string_view _BaseName(std::string_view key) { return key.substr(0, key.find('[')); }

// The keys and values every entry carries, made once (their hashes kept).
struct _Keys {
  Ref<wb::String> deviceType = wb::MakeString("deviceType");
  Ref<wb::String> interfaceType = wb::MakeString("interfaceType");
  Ref<wb::String> info = wb::MakeString("info");
  Ref<wb::String> interfacePeer = wb::MakeString("interfacePeer");
  Ref<wb::String> base = wb::MakeString("base");
  Ref<wb::String> client = wb::MakeString("client");
};
const _Keys& _K() {
  static const _Keys* keys = new _Keys();
  return *keys;
}

Dictionary* _FindDevice(const Dictionary* lists, const wb::String& mac, const std::string* interfaceName) {
  if (!lists) return nullptr;
  for (const Dictionary::Entry& entry : *lists) {
    const wb::String* key = _String(entry.key.get());
    Dictionary* list = entry.value->asDictionary();
    if (!key || !list) continue;
    if (interfaceName && _BaseName(key->view()) != *interfaceName) continue;
    if (Value* device = list->get(mac); device && device->asDictionary()) return device->asDictionary();
  }
  return nullptr;
}

}  // namespace

// --- MAC texts and the station index ---

namespace {

// The canonical form every list key has: "XX:XX:XX:XX:XX:XX" in upper case.
bool _ParseCanonical(std::string_view text, uint64_t* outAddress) {
  if (text.size() != 17) return false;
  uint64_t address = 0;
  for (size_t i = 0; i < 17; i += 3) {
    const int high = HexDigit_Value(text[i]);
    const int low = HexDigit_Value(text[i + 1]);
    if (high < 0 || low < 0 || (i + 2 < 17 && text[i + 2] != ':')) return false;
    if (text[i] >= 'a' || text[i + 1] >= 'a') return false;
    address = (address << 8) | static_cast<uint64_t>(high << 4 | low);
  }
  *outAddress = address;
  return true;
}

}  // namespace

bool TopoMAC_IsCanonical(std::string_view text) {
  uint64_t address = 0;
  return _ParseCanonical(text, &address);
}

bool TopoMAC_Parse(std::string_view text, uint64_t* outAddress) {
  if (_ParseCanonical(text, outAddress)) return true;
  uint8_t bytes[6];
  if (text.empty() || HardwareAddressFromString(text.data(), text.size(), 6, bytes) != kMXPStatus_NoError) {
    return false;
  }
  uint64_t address = 0;
  for (uint8_t byte : bytes) address = (address << 8) | byte;
  *outAddress = address;
  return true;
}

std::string TopoMAC_Normalize(std::string_view text) {
  if (TopoMAC_IsCanonical(text)) return std::string(text);
  uint64_t address = 0;
  if (!TopoMAC_Parse(text, &address)) return std::string();
  uint8_t bytes[6];
  for (int i = 5; i >= 0; --i, address >>= 8) bytes[i] = static_cast<uint8_t>(address);
  char buffer[3 * 6];
  return HardwareAddressToCString(bytes, 6, buffer);
}

TopoStationIndex::TopoStationIndex(const TopoStationsByMAC& stations) : m_stations(stations) {
  for (const auto& [key, node] : stations) {
    if (!node) continue;
    const Ref<Dictionary> record = node->info();
    Station station{node, TopoMAC_Normalize(_Text(BSUtilities_GetWANMACAddress(record.get())))};
    const size_t position = m_list.size();
    m_list.push_back(std::move(station));
    for (const Value* mac : {BSUtilities_GetWANMACAddress(record.get()), BSUtilities_GetRadioMACAddress(record.get()),
                             BSUtilities_GetSecondRadioMACAddress(record.get())}) {
      uint64_t address = 0;
      if (const wb::String* text = _String(mac); text && TopoMAC_Parse(text->view(), &address)) {
        m_byAddress.emplace(address, position);  // an earlier station keeps an address
      }
    }
  }
}

std::shared_ptr<TopoWaveboxDeviceNode> TopoStationIndex::find(std::string_view mac) const {
  uint64_t address = 0;
  if (!TopoMAC_Parse(mac, &address)) return nullptr;
  const auto found = m_byAddress.find(address);
  return found == m_byAddress.end() ? nullptr : m_list[found->second].node;
}

std::string TopoStationIndex::normalizeAddressForTopo(std::string_view mac) const {
  uint64_t address = 0;
  if (!TopoMAC_Parse(mac, &address)) return std::string();
  const auto found = m_byAddress.find(address);
  if (found != m_byAddress.end() && !m_list[found->second].wan.empty()) return m_list[found->second].wan;
  return TopoMAC_Normalize(mac);
}

std::string TopoStationIndex::wanAddressOf(const TopoWaveboxDeviceNode& station) const {
  for (const Station& entry : m_list) {
    if (entry.node.get() == &station) return entry.wan;
  }
  return std::string();
}

// --- Look-ups in the lists ---

void convertMXPEthernetLinkStateToSpeedAndDuplex(uint32_t state, int64_t* outSpeed, bool* outDuplex) {
  static const int64_t kSpeeds[] = {0, 10, 10, 100, 100, 1000, 1000};
  const bool known = state >= 1 && state <= 6;
  *outSpeed = known ? kSpeeds[state] : 0;
  *outDuplex = known && state % 2 == 0;
}

Dictionary* findDeviceInfoInDeviceListByMACWithInterface(const TopoWaveboxDeviceNode& base, const std::string& mac,
                                                         const std::string* interfaceName) {
  const Ref<Dictionary> lists = base.connectedDeviceInfo();
  return _FindDevice(lists.get(), *wb::MakeString(mac), interfaceName);
}

const Dictionary* findWDSEntryWithClientsOnInterface(const TopoStationIndex& index, const std::string& mac,
                                                     const Dictionary* stationLists, const std::string* listName) {
  if (!stationLists) return nullptr;
  const auto inList = [&](const Value* list) -> const Dictionary* {
    const wb::Array* stations = list ? list->asArray() : nullptr;
    if (!stations) return nullptr;
    for (const wb::ValuePtr& item : stations->items()) {
      const Dictionary* station = item->asDictionary();
      if (station && index.normalizeAddressForTopo(_Text(station->get("macAddress"))) == mac) return station;
    }
    return nullptr;
  };
  if (listName) return inList(stationLists->get(*listName));
  for (const Dictionary::Entry& entry : *stationLists) {
    if (const Dictionary* station = inList(entry.value.get())) return station;
  }
  return nullptr;
}

// --- Collecting ---

int64_t TopoDeviceListCollector::computeMaxEthernetSpeedForBase(TopoWaveboxDeviceNode& base) {
  const auto found = m_maxSpeeds.find(&base);
  if (found != m_maxSpeeds.end()) return found->second;
  const int64_t speed = m_reader.hasMXPFeature(base, MXPCode("gigE")) ? 1000 : 100;
  m_maxSpeeds.emplace(&base, speed);
  return speed;
}

const TopoDeviceListCollector::PortStates& TopoDeviceListCollector::portStatesOf(TopoWaveboxDeviceNode& base) {
  const auto found = m_portStates.find(&base);
  if (found != m_portStates.end()) return found->second;
  PortStates ports;
  wb::ValuePtr value;
  ports.read = m_reader.copyValueForBSSetting(base, MXPCode("PHYS"), &value) == kMXPStatus_NoError;
  if (ports.read && value) {
    if (const wb::Data* data = value->asData()) {
      ports.present = true;
      ports.byteCount = data->size();
      ports.states.reserve(data->size() / 4);
      for (size_t offset = 0; offset + 4 <= data->size(); offset += 4) {
        ports.states.push_back(ByteOrder_ReadBig32(data->bytes() + offset));
      }
    } else {
      WB_LOG(topo_tree_construction, kLogLevelWarning, "### 'PHYS' is no data, skipped\n");
    }
  }
  return m_portStates.emplace(&base, std::move(ports)).first->second;
}

Ref<Dictionary> TopoDeviceListCollector::ethernetLinkData(TopoWaveboxDeviceNode& base, uint32_t state) {
  int64_t speed = 0;
  bool duplex = false;
  convertMXPEthernetLinkStateToSpeedAndDuplex(state, &speed, &duplex);
  Ref<Dictionary> info = Dictionary::create(true, 3);
  info->set("duplex", wb::MakeNumber(duplex ? 1 : 0));
  info->set("transmitSpeed", wb::MakeNumber(speed));
  info->set("capSpeed", wb::MakeNumber(computeMaxEthernetSpeedForBase(base)));
  info->freeze();
  return info;
}

void TopoDeviceListCollector::processSwitchCacheForBase(const Dictionary* interface, TopoWaveboxDeviceNode& base,
                                                        const std::string& interfaceName) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "processSwitchCache\n");
  const Dictionary* switchCache = _Dictionary(interface->get("SwitchCache"), "SwitchCache");
  if (!switchCache) return;
  const PortStates& ports = portStatesOf(base);
  if (!ports.read) return;
  for (size_t port = 0; port < ports.states.size(); ++port) {
    WB_LOG(topo_tree_construction, kLogLevelTrace, "PHY[%d] %s\n", static_cast<int>(port),
           TopoDiscovery_PHYStateText(static_cast<int32_t>(ports.states[port])));
  }
  const wb::String* type = _String(interface->get("type"));
  for (const Dictionary::Entry& entry : *switchCache) {
    const wb::String* key = _String(entry.key.get());
    if (!key) continue;
    uint64_t port = 0;
    const bool numbered = _PortNumber(key->view(), &port);
    WB_LOG(topo_tree_construction, kLogLevelTrace, "processing Ethernet port %s\n", key->str().c_str());
    const uint32_t state = numbered && port < ports.states.size() ? ports.states[port] : 0;
    const wb::Array* macs = _Array(entry.value.get(), "SwitchCache port");
    if (!macs || macs->empty()) continue;
    const Ref<Dictionary> info = ethernetLinkData(base, state);
    const std::string interfaceKey = interfaceName + "[" + key->str() + "]";
    for (const wb::ValuePtr& mac : macs->items()) {
      const std::string device = m_index.normalizeAddressForTopo(_Text(mac.get()));
      if (device.empty()) continue;
      addConnectedDeviceToList(device, base, interfaceKey, type, info.get(), std::string());
    }
  }
}

void TopoDeviceListCollector::processBridgeCacheForBase(const Dictionary* interface, TopoWaveboxDeviceNode& base,
                                                        const Dictionary* stationLists) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered\n");
  const wb::String* type = _String(interface->get("type"));
  const std::string name = _Text(interface->get("name"));
  const std::string_view typeText = type ? type->view() : std::string_view();
  const wb::Array* cache = _Array(interface->get("Cache"), "Cache");

  enum class Kind { Ethernet, Other, Wireless, AccessPoint };
  Kind kind = Kind::Other;
  Ref<Dictionary> linkData;
  std::string peer;
  const wb::Array* stations = nullptr;
  if (typeText == "Ethernet") {
    WB_LOG(topo_tree_construction, kLogLevelTrace, "recording as Ethernet interface\n");
    kind = Kind::Ethernet;
  } else if (typeText == "802.11 VAP") {
    WB_LOG(topo_tree_construction, kLogLevelTrace, "recording as wireless interface\n");
    kind = Kind::Wireless;
    stations = stationLists ? _Array(stationLists->get(name), "raSL interface") : nullptr;
    const std::string opmode = _Text(interface->get("opmode"));
    if (opmode == "AP") {
      kind = Kind::AccessPoint;
    } else if (opmode == "STA") {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "recording as STA\n");
      const Dictionary* station = stations && stations->count() == 1 ? stations->at(0)->asDictionary() : nullptr;
      if (!station) return;
      peer = m_index.normalizeAddressForTopo(TopoMAC_Normalize(_Text(station->get("macAddress"))));
      linkData = generateMissingPHYInfoForWirelessClientFromNode(station, base, m_reader);
    } else if (opmode == "Proxy STA") {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "skipping proxy STA interface\n");
    } else if (opmode == "Dynamic WDS Extender" || opmode == "Legacy WDS Peer") {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "dWDS and WDS case\n");
      const wb::String* peerText = _String(interface->get("peer"));
      const wb::String* peerInterface = _String(interface->get("peer-interface"));
      WB_LOG(topo_tree_construction, kLogLevelTrace, "interfacePeer = %s, peerInterface = %s\n",
             peerText ? peerText->str().c_str() : "(null)", peerInterface ? peerInterface->str().c_str() : "(null)");
      const Dictionary* wdsEntry = nullptr;
      if (peerText) {
        peer = m_index.normalizeAddressForTopo(peerText->view());
        const std::string listName = peerInterface ? peerInterface->str() : std::string();
        wdsEntry = findWDSEntryWithClientsOnInterface(m_index, peer, stationLists, peerInterface ? &listName : nullptr);
        WB_LOG(topo_tree_construction, kLogLevelTrace, "wdsEntry (easy) = %s\n", wdsEntry ? "found" : "(null)");
      } else {
        WB_LOG(topo_tree_construction, kLogLevelTrace, "not found the easy way\n");
        for (const wb::ValuePtr& item : cache ? cache->items() : std::span<const wb::ValuePtr>()) {
          const Dictionary* cached = item->asDictionary();
          const std::string mac = cached ? m_index.normalizeAddressForTopo(_Text(cached->get("MAC"))) : std::string();
          if (mac.empty()) continue;
          wdsEntry = findWDSEntryWithClientsOnInterface(m_index, mac, stationLists, nullptr);
          WB_LOG(topo_tree_construction, kLogLevelTrace, "wdsEntry (harder) = %s\n", wdsEntry ? "found" : "(null)");
          if (wdsEntry) {
            peer = mac;
            break;
          }
        }
        if (!wdsEntry) WB_LOG(topo_tree_construction, kLogLevelTrace, "no interfacePeer\n");
      }
      if (wdsEntry) linkData = Ref<Dictionary>::retain(const_cast<Dictionary*>(wdsEntry));
    }
  }

  WB_LOG(topo_tree_construction, kLogLevelTrace, "about to process entire bridge cache\n");
  if (!cache) return;
  Ref<Dictionary> ethernetData;
  if (kind == Kind::Ethernet) {
    // Only a single port's state says which link the bridge's devices share.
    const PortStates& ports = portStatesOf(base);
    if (ports.present && ports.byteCount >= 4 && ports.byteCount <= 7) {
      ethernetData = ethernetLinkData(base, ports.states[0]);
    }
  }
  for (const wb::ValuePtr& item : cache->items()) {
    const Dictionary* cached = item->asDictionary();
    if (!cached) continue;
    const std::string mac = TopoMAC_Normalize(_Text(cached->get("MAC")));
    if (mac.empty()) continue;
    const Dictionary* info = nullptr;
    if (kind == Kind::Ethernet) {
      info = ethernetData.get();
    } else if (kind == Kind::Wireless) {
      info = linkData.get();
    } else if (kind == Kind::AccessPoint && stations) {
      const Dictionary* found = nullptr;
      for (const wb::ValuePtr& station : stations ? stations->items() : std::span<const wb::ValuePtr>()) {
        const Dictionary* entry = station->asDictionary();
        if (entry && _Text(entry->get("macAddress")) == mac) {
          found = entry;
          break;
        }
      }
      if (!found) {
        WB_LOG(topo_tree_construction, kLogLevelTrace, "%s (%s) is in bridge cache, but not found in wireless client list\n",
               mac.c_str(), name.c_str());
        const auto station = m_index.find(mac);
        const int32_t status = station ? station->configReadStatus() : -1;
        if (status != kTopoConfigRead_Paused && status != kTopoConfigRead_NotFound) {
          WB_LOG(topo_tree_construction, kLogLevelTrace, "skipping entry that is not found on wireless interface\n");
          continue;
        }
        WB_LOG(topo_tree_construction, kLogLevelTrace, "base is paused or MIA, allowing it to remain\n");
      }
      info = found;
    }
    addConnectedDeviceToList(m_index.normalizeAddressForTopo(mac), base, name, type, info,
                             kind == Kind::Wireless ? peer : std::string());
  }
}

Dictionary* TopoDeviceListCollector::addConnectedDeviceToList(const std::string& mac, TopoWaveboxDeviceNode& base,
                                                              const std::string& interfaceKey, const wb::String* type,
                                                              const Dictionary* info, const std::string& peer) {
  const std::string device = TopoMAC_Normalize(mac);
  if (device.empty()) return nullptr;
  WB_LOG(topo_tree_construction, kLogLevelChatty, "entered with deviceMAC = %s, interface = '%s', base = %s, peer = %s\n",
         device.c_str(), interfaceKey.c_str(), base.description().c_str(), peer.c_str());
  Ref<Dictionary> lists = base.connectedDeviceInfo();
  if (!lists) {
    lists = Dictionary::create();
    base.setConnectedDeviceInfo(lists);
  }
  const Ref<wb::String> deviceKey = wb::MakeString(device);
  Dictionary* entry = _FindDevice(lists.get(), *deviceKey, &interfaceKey);
  if (!m_lastInterfaceKey || m_lastInterfaceKey->view() != interfaceKey) m_lastInterfaceKey = wb::MakeString(interfaceKey);
  Value* existing = lists->get(*m_lastInterfaceKey);
  Dictionary* list = existing ? existing->asDictionary() : nullptr;
  const _Keys& keys = _K();
  if (!entry) {
    if (!list) {
      Ref<Dictionary> created = Dictionary::create();
      if (type) created->set(keys.interfaceType, Ref<Value>::retain(const_cast<wb::String*>(type)));
      lists->set(m_lastInterfaceKey, created);
      list = created.get();
    }
    if (!list->get(*deviceKey)) {
      Ref<Dictionary> created = Dictionary::create(true, 3);
      list->set(deviceKey, created);
      entry = created.get();
    }
  }
  if (entry) {
    entry->set(keys.deviceType, m_index.isBaseStation(device) ? keys.base : keys.client);
    if (type) entry->set(keys.interfaceType, Ref<Value>::retain(const_cast<wb::String*>(type)));
    if (info) entry->set(keys.info, Ref<Value>::retain(const_cast<Dictionary*>(info)));
  }
  if (!peer.empty() && list) list->set(keys.interfacePeer, wb::MakeString(peer));
  return entry;
}
