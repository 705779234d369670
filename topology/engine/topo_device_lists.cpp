/*
 * Turns the switch and bridge caches that a base station reports into lists of connected devices,
 * one list per interface or switch port, and answers look-ups in them. MAC texts are packed into
 * integers, and TopoStationIndex replaces a base station's radio addresses by its WAN address, so
 * that a station is one device whichever address was seen. The collector reads port states and
 * station lists to attach link data, then hands each device to addConnectedDeviceToList, which
 * finds or creates its entry. Port states and maximum speeds are remembered per base for as long
 * as the collector lives.
 */
#include "topology/engine/topo_device_lists.h"

#include "core/log/log.h"
#include "core/text/hex_text.h"
#include "device/discovery/bs_utilities.h"
#include "host/byte_order.h"
#include "topology/engine/topo_clients.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <algorithm>
#include <charconv>

WB_LOG_CATEGORY_EXTERN(topo_tree_construction);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// A missing value is normal and gives null silently; only a value of the wrong type is logged.
// _Array below follows the same rule.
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
  // The whole key must be consumed, so "3" passes while "3a", " 3", "-3" and a number too large
  // for 64 bits are refused.
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), *outPort);
  return error == std::errc() && end == key.data() + key.size();
}

// The keys and values of an entry handed on as a dictionary, made once.
struct _Keys {
  Ref<wb::String> deviceType = wb::MakeString("deviceType");
  Ref<wb::String> interfaceType = wb::MakeString("interfaceType");
  Ref<wb::String> info = wb::MakeString("info");
  Ref<wb::String> base = wb::MakeString("base");
  Ref<wb::String> client = wb::MakeString("client");
  Ref<wb::String> mac = wb::MakeString("MAC");
};
const _Keys& _K() {
  // The object is deliberately not freed, so the keys remain usable while other statics are
  // destroyed at exit.
  static const _Keys* keys = new _Keys();
  return *keys;
}

// The six bytes of a MAC text value; false for none.
bool _MAC(const Value* value, TopoMAC* outAddress) {
  const wb::String* text = _String(value);
  return text && TopoMAC_Parse(text->view(), outAddress);
}

}  // namespace

// --- MAC texts and the station index ---

namespace {

// The canonical form every list key has: "XX:XX:XX:XX:XX:XX" in upper case.
bool _ParseCanonical(std::string_view text, uint64_t* outAddress) {
  // Six digit pairs and five colons make 17 characters. On failure the output is left untouched,
  // which lets TopoMAC_Parse go on to its second attempt.
  if (text.size() != 17) return false;
  uint64_t address = 0;
  for (size_t i = 0; i < 17; i += 3) {
    const int high = HexDigit_Value(text[i]);
    const int low = HexDigit_Value(text[i + 1]);
    // The last pair starts at 15 and has no colon after it, hence the bound check before text[i +
    // 2].
    if (high < 0 || low < 0 || (i + 2 < 17 && text[i + 2] != ':')) return false;
    // Lower-case digits have the right value but not the canonical form; accepting them would let
    // two spellings of one address both count as canonical.
    if (text[i] >= 'a' || text[i + 1] >= 'a') return false;
    // The first pair ends up highest: "00:CC:00:00:00:01" becomes 0x00CC00000001.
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

// Canonical text is decoded directly, and other spellings go through the general parser. Both ways
// pack the first byte highest, so the same address gives the same integer.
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

std::string TopoMAC_Text(TopoMAC address) {
  uint8_t bytes[6];
  // Filled from the last byte backwards, because each shift brings the next higher byte down to
  // the low end.
  for (int i = 5; i >= 0; --i, address >>= 8) bytes[i] = static_cast<uint8_t>(address);
  // Three characters per byte: two digits and a colon, with the place of the last colon taken by
  // the terminating null.
  char buffer[3 * 6];
  return HardwareAddressToCString(bytes, 6, buffer);
}

// Text that is no MAC address gives an empty string, so callers can tell it from a real key.
std::string TopoMAC_Normalize(std::string_view text) {
  if (TopoMAC_IsCanonical(text)) return std::string(text);
  TopoMAC address = 0;
  return TopoMAC_Parse(text, &address) ? TopoMAC_Text(address) : std::string();
}

TopoStationIndex::TopoStationIndex(const TopoStationsByMAC& stations) : m_stations(stations) {
  for (const auto& [key, node] : stations) {
    if (!node) continue;
    const Ref<Dictionary> record = node->info();
    Station station{node};
    station.hasWAN = _MAC(BSUtilities_GetWANMACAddress(record.get()), &station.wan);
    // Positions rather than pointers go into the address map, so they stay valid while m_list
    // grows. A station without a readable address is still listed, but no address leads to it.
    const size_t position = m_list.size();
    m_list.push_back(std::move(station));
    for (const Value* mac : {BSUtilities_GetWANMACAddress(record.get()), BSUtilities_GetRadioMACAddress(record.get()),
                             BSUtilities_GetSecondRadioMACAddress(record.get())}) {
      TopoMAC address = 0;
      if (_MAC(mac, &address)) m_byAddress.emplace(address, position);  // an earlier station keeps an address
    }
  }
}

const TopoStationIndex::Station* TopoStationIndex::station(TopoMAC mac) const {
  const auto found = m_byAddress.find(mac);
  return found == m_byAddress.end() ? nullptr : &m_list[found->second];
}

std::shared_ptr<TopoWaveboxDeviceNode> TopoStationIndex::find(TopoMAC mac) const {
  const Station* entry = station(mac);
  return entry ? entry->node : nullptr;
}

std::shared_ptr<TopoWaveboxDeviceNode> TopoStationIndex::find(std::string_view mac) const {
  TopoMAC address = 0;
  return TopoMAC_Parse(mac, &address) ? find(address) : nullptr;
}

// Folds a station's addresses into one: a radio address becomes the WAN address of the same
// station. Addresses of other devices, and those of stations without a WAN address, come back
// unchanged.
TopoMAC TopoStationIndex::normalizeAddressForTopo(TopoMAC mac) const {
  const Station* entry = station(mac);
  return entry && entry->hasWAN ? entry->wan : mac;
}

std::string TopoStationIndex::normalizeAddressForTopo(std::string_view mac) const {
  TopoMAC address = 0;
  return TopoMAC_Parse(mac, &address) ? TopoMAC_Text(normalizeAddressForTopo(address)) : std::string();
}

// Compares node identity, not addresses. The output may be written even when the result is false,
// so callers must go by the result.
bool TopoStationIndex::wanAddressOf(const TopoWaveboxDeviceNode& station, TopoMAC* outAddress) const {
  for (const Station& entry : m_list) {
    if (entry.node.get() != &station) continue;
    *outAddress = entry.wan;
    return entry.hasWAN;
  }
  return false;
}

std::string TopoStationIndex::wanAddressOf(const TopoWaveboxDeviceNode& station) const {
  TopoMAC address = 0;
  return wanAddressOf(station, &address) ? TopoMAC_Text(address) : std::string();
}

// --- The lists ---

namespace {

// The multiplication spreads neighbouring addresses, and the bits from 32 upwards are used. The
// mask is the table size less one, which works because the size is a power of two.
size_t _Slot(TopoMAC mac, size_t mask) { return static_cast<size_t>((mac * 0x9E3779B97F4A7C15ull) >> 32) & mask; }

}  // namespace

// Probes one slot after another from the hashed one. A slot holds a position plus one, so 0 can
// mean empty. The endless loop stops because add() keeps at least half of the slots empty.
TopoDeviceEntry* TopoInterfaceDevices::find(TopoMAC mac) {
  if (m_slots.empty()) return nullptr;
  const size_t mask = m_slots.size() - 1;
  for (size_t slot = _Slot(mac, mask);; slot = (slot + 1) & mask) {
    const uint32_t position = m_slots[slot];
    if (position == 0) return nullptr;
    if (devices[position - 1].mac == mac) return &devices[position - 1];
  }
}

// Needs a free slot and does not look for duplicates; add() provides the room.
void TopoInterfaceDevices::place(uint32_t position) {
  const size_t mask = m_slots.size() - 1;
  size_t slot = _Slot(devices[position].mac, mask);
  while (m_slots[slot] != 0) slot = (slot + 1) & mask;
  m_slots[slot] = position + 1;
}

// Does not check whether the address is already there, so callers must look it up first. The
// address has to be set before place(), which hashes it from the entry.
TopoDeviceEntry& TopoInterfaceDevices::add(TopoMAC mac) {
  TopoDeviceEntry& entry = devices.emplace_back();
  entry.mac = mac;
  // Keeps the table at most half full: the first device makes 16 slots, and the ninth, with 18 >
  // 16, makes 32. Resizing changes the mask and so the slots, which is why all devices are placed
  // again, the new one included.
  if (2 * devices.size() > m_slots.size()) {
    m_slots.assign(m_slots.empty() ? 16 : 2 * m_slots.size(), 0);
    for (uint32_t position = 0; position < devices.size(); ++position) place(position);
  } else {
    place(static_cast<uint32_t>(devices.size() - 1));
  }
  return entry;
}

// Starts at the interface found last, since the devices of one cache arrive in a row with the same
// key, and wraps round to reach the others. With no interfaces the loop body is not entered, so
// there is no division by zero.
TopoInterfaceDevices* TopoDeviceLists::interfaceWithKey(std::string_view key) {
  const size_t count = m_interfaces.size();
  for (size_t step = 0; step < count; ++step) {
    const size_t position = (m_lastKey + step) % count;
    if (m_interfaces[position].key == key) {
      m_lastKey = position;
      return &m_interfaces[position];
    }
  }
  return nullptr;
}

TopoInterfaceDevices& TopoDeviceLists::addInterface(std::string key, const wb::String* type) {
  TopoInterfaceDevices& list = m_interfaces.emplace_back();
  // Must come before the key is moved away. "lan[3]" gives 3, the length of "lan"; a key without a
  // bracket gives its full length.
  list.baseNameLength = std::min(key.find('['), key.size());
  list.key = std::move(key);
  list.interfaceType = Ref<wb::String>::retain(const_cast<wb::String*>(type));
  m_lastKey = m_interfaces.size() - 1;
  return list;
}

// The name is compared with the part before the bracket, so "lan" covers "lan[0]" and "lan[3]"
// alike. Without a name all interfaces are searched, and the first in order of creation that has
// the address wins.
TopoDeviceEntry* TopoDeviceLists::find(TopoMAC mac, const std::string_view* name) {
  for (TopoInterfaceDevices& list : m_interfaces) {
    if (name && list.baseName() != *name) continue;
    if (TopoDeviceEntry* entry = list.find(mac)) return entry;
  }
  return nullptr;
}

// Empties the lists in place if the station already has some, so a reference from an earlier call
// now shows the new, empty lists.
TopoDeviceLists& TopoDeviceListsByStation::restart(const std::shared_ptr<TopoWaveboxDeviceNode>& station) {
  TopoDeviceLists& lists = m_lists[station];
  lists = TopoDeviceLists();
  return lists;
}

// Null means that nothing was started for the station, which differs from lists that were started
// and are still empty.
const TopoDeviceLists* TopoDeviceListsByStation::find(const std::shared_ptr<TopoWaveboxDeviceNode>& station) const {
  const auto found = m_lists.find(station);
  return found == m_lists.end() ? nullptr : &found->second;
}

void TopoDeviceListsByStation::forgetDeparted() {
  // The keys do not keep their nodes alive, so an entry whose node is gone can be recognised and
  // removed here.
  std::erase_if(m_lists, [](const auto& entry) { return entry.first.expired(); });
}

// --- Look-ups in the lists ---

void convertMXPEthernetLinkStateToSpeedAndDuplex(uint32_t state, int64_t* outSpeed, bool* outDuplex) {
  // From 1 to 6, odd states are half duplex and even ones full: 3 is 100 half, 4 is 100 full. Any
  // other state gives speed 0 and no duplex, and the range check also guards the array index.
  static const int64_t kSpeeds[] = {0, 10, 10, 100, 100, 1000, 1000};
  const bool known = state >= 1 && state <= 6;
  *outSpeed = known ? kSpeeds[state] : 0;
  *outDuplex = known && state % 2 == 0;
}

const TopoDeviceEntry* findDeviceInfoInDeviceListByMACWithInterface(const TopoDeviceLists* lists, TopoMAC mac,
                                                                    const std::string* interfaceName) {
  if (!lists) return nullptr;
  // A null pointer means any interface, while an empty string is still a name to be matched.
  const std::string_view name = interfaceName ? std::string_view(*interfaceName) : std::string_view();
  return lists->find(mac, interfaceName ? &name : nullptr);
}

Ref<Dictionary> TopoDeviceEntry_Dictionary(const TopoDeviceEntry* entry) {
  if (!entry) return nullptr;
  const _Keys& keys = _K();
  // Type and info are left out when the entry has none, so readers must expect either key to be
  // missing.
  Ref<Dictionary> dictionary = Dictionary::create(true, 3);
  dictionary->set(keys.deviceType, entry->isBase ? keys.base : keys.client);
  if (entry->interfaceType) dictionary->set(keys.interfaceType, entry->interfaceType);
  if (entry->info) dictionary->set(keys.info, entry->info);
  return dictionary;
}

// The address passed in must already be normalized, because it is compared with the normalized
// address of each station.
const Dictionary* findWDSEntryWithClientsOnInterface(const TopoStationIndex& index, TopoMAC mac,
                                                     const Dictionary* stationLists, const std::string* listName) {
  if (!stationLists) return nullptr;
  const auto inList = [&](const Value* list) -> const Dictionary* {
    const wb::Array* stations = list ? list->asArray() : nullptr;
    if (!stations) return nullptr;
    for (const wb::ValuePtr& item : stations->items()) {
      const Dictionary* station = item->asDictionary();
      TopoMAC address = 0;
      if (station && _MAC(station->get("macAddress"), &address) && index.normalizeAddressForTopo(address) == mac) {
        return station;
      }
    }
    return nullptr;
  };
  // A given list name is binding: if that list is missing or lacks the address, the result is null
  // and the other lists are not tried.
  if (listName) return inList(stationLists->get(*listName));
  for (const Dictionary::Entry& entry : *stationLists) {
    if (const Dictionary* station = inList(entry.value.get())) return station;
  }
  return nullptr;
}

// --- Collecting ---

int64_t TopoDeviceListCollector::computeMaxEthernetSpeedForBase(TopoWaveboxDeviceNode& base) {
  // The base's pointer is the key, so a base must outlive the collector's use of it.
  const auto found = m_maxSpeeds.find(&base);
  if (found != m_maxSpeeds.end()) return found->second;
  const int64_t speed = m_reader.hasMXPFeature(base, MXPCode("gigE")) ? 1000 : 100;
  m_maxSpeeds.emplace(&base, speed);
  return speed;
}

const TopoDeviceListCollector::PortStates& TopoDeviceListCollector::portStatesOf(TopoWaveboxDeviceNode& base) {
  const auto found = m_portStates.find(&base);
  if (found != m_portStates.end()) return found->second;
  // A failed read is remembered too and not tried again by this collector. The read flag tells a
  // failure from a successful read that brought no usable data; present is set only for the
  // latter's opposite, real data.
  PortStates ports;
  wb::ValuePtr value;
  ports.read = m_reader.copyValueForBSSetting(base, MXPCode("PHYS"), &value) == kMXPStatus_NoError;
  if (ports.read && value) {
    if (const wb::Data* data = value->asData()) {
      ports.present = true;
      ports.byteCount = data->size();
      ports.states.reserve(data->size() / 4);
      // Four bytes per port, and an incomplete group at the end is ignored: 10 bytes give two
      // states, though byteCount stays 10.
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
  // Frozen because one dictionary serves all devices of a port or bridge, and a change made for
  // one would show in the others.
  info->freeze();
  return info;
}

void TopoDeviceListCollector::processSwitchCacheForBase(const Dictionary* interface, TopoWaveboxDeviceNode& base,
                                                        const std::string& interfaceName, TopoDeviceLists& lists) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "processSwitchCache\n");
  const Dictionary* switchCache = _Dictionary(interface->get("SwitchCache"), "SwitchCache");
  if (!switchCache) return;
  const PortStates& ports = portStatesOf(base);
  // If the port states could not be read, no device of the switch is listed. A read that succeeded
  // without data goes on, with state 0 for each port.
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
    // A key that is no number, or a port beyond the states, still has its devices listed, with
    // speed 0 and half duplex.
    const uint32_t state = numbered && port < ports.states.size() ? ports.states[port] : 0;
    const wb::Array* macs = _Array(entry.value.get(), "SwitchCache port");
    if (!macs || macs->empty()) continue;
    const Ref<Dictionary> info = ethernetLinkData(base, state);
    // Gives each port a list of its own: interface "lan" and port "3" make "lan[3]", and
    // addInterface finds "lan" again as the base name.
    const std::string interfaceKey = interfaceName + "[" + key->str() + "]";
    for (const wb::ValuePtr& mac : macs->items()) {
      TopoMAC device = 0;
      if (!_MAC(mac.get(), &device)) continue;
      addConnectedDeviceToList(m_index.normalizeAddressForTopo(device), base, lists, interfaceKey, type, info.get(),
                               nullptr);
    }
  }
}

namespace {

// A station of an access point's list, matched by its "macAddress" text
// exactly as written: only the upper-case colon form can equal a cache MAC.
struct _ListedStation {
  const Dictionary* station;
  bool canonical;
  TopoMAC mac;
};

// Parsed once per interface, so the loop over the bridge cache compares integers instead of text.
// A station without canonical text stays in the result but can match nothing.
std::vector<_ListedStation> _ListedStations(const wb::Array* stations) {
  std::vector<_ListedStation> listed;
  if (!stations) return listed;
  listed.reserve(stations->count());
  for (const wb::ValuePtr& item : stations->items()) {
    const Dictionary* station = item->asDictionary();
    if (!station) continue;
    const wb::String* text = _String(station->get("macAddress"));
    _ListedStation entry{station, false, 0};
    entry.canonical = text && TopoMAC_IsCanonical(text->view()) && TopoMAC_Parse(text->view(), &entry.mac);
    listed.push_back(entry);
  }
  return listed;
}

}  // namespace

// Works in two stages: first the interface's type and mode decide where link data and peer come
// from, then each cached address is added with them. Unknown types are listed too, without link
// data.
void TopoDeviceListCollector::processBridgeCacheForBase(const Dictionary* interface, TopoWaveboxDeviceNode& base,
                                                        const Dictionary* stationLists, TopoDeviceLists& lists) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered\n");
  const wb::String* type = _String(interface->get("type"));
  const std::string name = _Text(interface->get("name"));
  const std::string_view typeText = type ? type->view() : std::string_view();
  const wb::Array* cache = _Array(interface->get("Cache"), "Cache");

  // Wireless means that one link and one peer serve all cached devices; AccessPoint means that
  // each device has its own entry in the station list.
  enum class Kind { Ethernet, Other, Wireless, AccessPoint };
  Kind kind = Kind::Other;
  Ref<Dictionary> linkData;
  bool hasPeer = false;
  TopoMAC peer = 0;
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
      // In this mode the list must hold exactly one station, the other end of the link. With none
      // or several the interface is given up before any cached device is added.
      const Dictionary* station = stations && stations->count() == 1 ? stations->at(0)->asDictionary() : nullptr;
      if (!station) return;
      hasPeer = _MAC(station->get("macAddress"), &peer);
      if (hasPeer) peer = m_index.normalizeAddressForTopo(peer);
      linkData = generateMissingPHYInfoForWirelessClientFromNode(station, base, m_reader);
    } else if (opmode == "Proxy STA") {
      // Only link data and peer are left out; the cached devices of this interface are still added
      // below.
      WB_LOG(topo_tree_construction, kLogLevelTrace, "skipping proxy STA interface\n");
    } else if (opmode == "Dynamic WDS Extender" || opmode == "Legacy WDS Peer") {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "dWDS and WDS case\n");
      const wb::String* peerText = _String(interface->get("peer"));
      const wb::String* peerInterface = _String(interface->get("peer-interface"));
      WB_LOG(topo_tree_construction, kLogLevelTrace, "interfacePeer = %s, peerInterface = %s\n",
             peerText ? peerText->str().c_str() : "(null)", peerInterface ? peerInterface->str().c_str() : "(null)");
      const Dictionary* wdsEntry = nullptr;
      if (peerText) {
        // A peer that is no MAC text matches no station.
        if (TopoMAC_Parse(peerText->view(), &peer)) {
          // The peer counts as known even if no station entry is found for it; then only the link
          // data is missing.
          hasPeer = true;
          peer = m_index.normalizeAddressForTopo(peer);
          const std::string listName = peerInterface ? peerInterface->str() : std::string();
          wdsEntry =
              findWDSEntryWithClientsOnInterface(m_index, peer, stationLists, peerInterface ? &listName : nullptr);
        }
        WB_LOG(topo_tree_construction, kLogLevelTrace, "wdsEntry (easy) = %s\n", wdsEntry ? "found" : "(null)");
      } else {
        WB_LOG(topo_tree_construction, kLogLevelTrace, "not found the easy way\n");
        // Without a peer text, the first cached device that also appears in a station list is
        // taken as the peer. If there is none, the interface has neither peer nor link data.
        for (const wb::ValuePtr& item : cache ? cache->items() : std::span<const wb::ValuePtr>()) {
          const Dictionary* cached = item->asDictionary();
          TopoMAC mac = 0;
          if (!cached || !_MAC(cached->get(*_K().mac), &mac)) continue;
          mac = m_index.normalizeAddressForTopo(mac);
          wdsEntry = findWDSEntryWithClientsOnInterface(m_index, mac, stationLists, nullptr);
          WB_LOG(topo_tree_construction, kLogLevelTrace, "wdsEntry (harder) = %s\n", wdsEntry ? "found" : "(null)");
          if (wdsEntry) {
            hasPeer = true;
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
    // Four to seven bytes hold exactly one complete state. With several ports the bridge cache
    // does not say which port a device is on, so no link data is given.
    if (ports.present && ports.byteCount >= 4 && ports.byteCount <= 7) {
      ethernetData = ethernetLinkData(base, ports.states[0]);
    }
  }
  const std::vector<_ListedStation> listed =
      kind == Kind::AccessPoint ? _ListedStations(stations) : std::vector<_ListedStation>();
  for (const wb::ValuePtr& item : cache->items()) {
    const Dictionary* cached = item->asDictionary();
    TopoMAC mac = 0;
    if (!cached || !_MAC(cached->get(*_K().mac), &mac)) continue;
    const Dictionary* info = nullptr;
    if (kind == Kind::Ethernet) {
      info = ethernetData.get();
    } else if (kind == Kind::Wireless) {
      info = linkData.get();
    } else if (kind == Kind::AccessPoint && stations) {
      // Compares the address as cached, before normalization, because the station list is compared
      // as written. If the interface has no station list, this check is skipped and all cached
      // devices are added without info.
      const auto found = std::find_if(listed.begin(), listed.end(),
                                      [&](const _ListedStation& entry) { return entry.canonical && entry.mac == mac; });
      if (found == listed.end()) {
        WB_LOG(topo_tree_construction, kLogLevelTrace, "%s (%s) is in bridge cache, but not found in wireless client list\n",
               TopoMAC_Text(mac).c_str(), name.c_str());
        // An unlisted device is dropped unless it is a base station whose configuration is paused
        // or was not found; such a station stays, without info. The -1 stands for an address that
        // belongs to no base station.
        const auto station = m_index.find(mac);
        const int32_t status = station ? station->configReadStatus() : -1;
        if (status != kTopoConfigRead_Paused && status != kTopoConfigRead_NotFound) {
          WB_LOG(topo_tree_construction, kLogLevelTrace, "skipping entry that is not found on wireless interface\n");
          continue;
        }
        WB_LOG(topo_tree_construction, kLogLevelTrace, "base is paused or MIA, allowing it to remain\n");
      }
      info = found == listed.end() ? nullptr : found->station;
    }
    addConnectedDeviceToList(m_index.normalizeAddressForTopo(mac), base, lists, name, type, info,
                             kind == Kind::Wireless && hasPeer ? &peer : nullptr);
  }
}

TopoDeviceEntry* TopoDeviceListCollector::addConnectedDeviceToList(TopoMAC mac, TopoWaveboxDeviceNode& base,
                                                                   TopoDeviceLists& lists,
                                                                   const std::string& interfaceKey,
                                                                   const wb::String* type, const Dictionary* info,
                                                                   const TopoMAC* peer) {
  WB_LOG(topo_tree_construction, kLogLevelChatty, "entered with deviceMAC = %s, interface = '%s', base = %s, peer = %s\n",
         TopoMAC_Text(mac).c_str(), interfaceKey.c_str(), base.description().c_str(),
         peer ? TopoMAC_Text(*peer).c_str() : "");
  const std::string_view key(interfaceKey);
  // Looks by base name first: a device already listed under "lan[3]" is updated there when the
  // bridge "lan" reports it, rather than listed twice.
  TopoDeviceEntry* entry = lists.find(mac, &key);
  TopoInterfaceDevices* list = lists.interfaceWithKey(key);
  if (!entry) {
    if (!list) list = &lists.addInterface(interfaceKey, type);
    // If the list with this exact key already has the address, entry stays null: the device is
    // left as it is and the caller gets null.
    if (!list->find(mac)) entry = &list->add(mac);
  }
  if (entry) {
    entry->isBase = m_index.isBaseStation(mac);
    // A missing type or info leaves what an earlier call stored, so a later report without link
    // data does not erase it.
    if (type) entry->interfaceType = Ref<wb::String>::retain(const_cast<wb::String*>(type));
    if (info) entry->info = Ref<Dictionary>::retain(const_cast<Dictionary*>(info));
  }
  // The peer belongs to the interface, not the device, and the last one given wins. The list can
  // be null when the device was found under a port's key and the interface has no list of its own.
  if (peer && list) {
    list->hasPeer = true;
    list->peer = *peer;
  }
  return entry;
}
