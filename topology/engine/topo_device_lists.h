#pragma once
// The per-interface device lists of each base station, built from the MAC
// addresses its bridges and its Ethernet switch learned (the
// system-interfaces answer) and its radios' station lists: which devices
// each interface and switch port sees, whether each is a base station or a
// client, the kind of link, the device at the other end of an uplink and the
// link data. Tree construction builds its connection matrix from them and
// alone reads them. Engine queue.
//
// A base station's lists hold, per interface key (the interface's name, or
// "name[port]" for a switch port) in the order first recorded, the
// interface's type and peer and, per device MAC in the order first recorded,
// whether it is a base station, the interface's type and the link data. MACs
// are six bytes in one number; the type and link data are the answer's own
// values, shared. Only an entry handed to a connection node becomes a
// dictionary ({"deviceType", "interfaceType", "info"}).
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_station_reads.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A MAC address: its six bytes in one number, the first byte highest.
using TopoMAC = uint64_t;

// The base stations of one pass by each of their "waMA", "raMA" and "raM2"
// (compared as six bytes), with the name tree construction knows each by:
// its normalized "waMA".
class TopoStationIndex {
 public:
  explicit TopoStationIndex(const TopoStationsByMAC& stations);

  const TopoStationsByMAC& stations() const { return m_stations; }
  // The first station (in registry order) with `mac` as its "waMA", "raMA"
  // or "raM2"; null for none or no MAC text.
  std::shared_ptr<TopoWaveboxDeviceNode> find(std::string_view mac) const;
  std::shared_ptr<TopoWaveboxDeviceNode> find(TopoMAC mac) const;
  bool isBaseStation(std::string_view mac) const { return find(mac) != nullptr; }
  bool isBaseStation(TopoMAC mac) const { return m_byAddress.count(mac) != 0; }
  // The station's normalized "waMA" (the normalized `mac` when its record has
  // none), else the normalized `mac`; empty when `mac` is no MAC text.
  std::string normalizeAddressForTopo(std::string_view mac) const;
  // The same over six bytes: the station's "waMA" when its record has one.
  TopoMAC normalizeAddressForTopo(TopoMAC mac) const;
  // The station's normalized "waMA", or empty.
  std::string wanAddressOf(const TopoWaveboxDeviceNode& station) const;
  // The station's "waMA"; false when its record has none.
  bool wanAddressOf(const TopoWaveboxDeviceNode& station, TopoMAC* outAddress) const;

 private:
  struct Station {
    std::shared_ptr<TopoWaveboxDeviceNode> node;
    bool hasWAN = false;
    TopoMAC wan = 0;
  };
  const Station* station(TopoMAC mac) const;

  const TopoStationsByMAC& m_stations;
  std::unordered_map<TopoMAC, size_t> m_byAddress;  // -> index into m_list
  std::vector<Station> m_list;
};

// One device an interface sees.
struct TopoDeviceEntry {
  TopoMAC mac = 0;
  bool isBase = false;                // "deviceType": "base", else "client"
  wb::Ref<wb::String> interfaceType;  // null until a type was given
  wb::Ref<wb::Dictionary> info;       // the link data; null while unknown
};

// The devices of one interface key.
struct TopoInterfaceDevices {
  std::string key;
  size_t baseNameLength = 0;          // the text before the first "["
  wb::Ref<wb::String> interfaceType;  // set when the list was made with a type
  bool hasPeer = false;               // "interfacePeer"
  TopoMAC peer = 0;
  std::vector<TopoDeviceEntry> devices;  // in the order first recorded

  std::string_view baseName() const { return std::string_view(key).substr(0, baseNameLength); }
  TopoDeviceEntry* find(TopoMAC mac);
  const TopoDeviceEntry* find(TopoMAC mac) const { return const_cast<TopoInterfaceDevices*>(this)->find(mac); }
  // A new entry; `mac` is not listed yet.
  TopoDeviceEntry& add(TopoMAC mac);

 private:
  void place(uint32_t position);
  // Open addressing over `devices`: position + 1 (0: empty), at most half full.
  std::vector<uint32_t> m_slots;
};

// One base station's lists, in the order their keys were first recorded.
class TopoDeviceLists {
 public:
  const std::vector<TopoInterfaceDevices>& interfaces() const { return m_interfaces; }
  bool empty() const { return m_interfaces.empty(); }
  TopoInterfaceDevices* interfaceWithKey(std::string_view key);
  TopoInterfaceDevices& addInterface(std::string key, const wb::String* type);
  // The entry of `mac` under the first key whose base name is `name` (null:
  // under the first key holding it), or null. A name holding "[" never
  // matches, so switch ports never find each other's entries.
  TopoDeviceEntry* find(TopoMAC mac, const std::string_view* name);
  const TopoDeviceEntry* find(TopoMAC mac, const std::string_view* name) const {
    return const_cast<TopoDeviceLists*>(this)->find(mac, name);
  }

 private:
  std::vector<TopoInterfaceDevices> m_interfaces;
  size_t m_lastKey = 0;  // where the last look-up by key ended: runs of one key are common
};

// The lists of each base station, kept from pass to pass (a base station
// without a current answer keeps its last ones) for as long as its node
// lives.
class TopoDeviceListsByStation {
 public:
  // Empty lists for `station`, replacing its earlier ones.
  TopoDeviceLists& restart(const std::shared_ptr<TopoWaveboxDeviceNode>& station);
  // The station's lists, or null when none were collected.
  const TopoDeviceLists* find(const std::shared_ptr<TopoWaveboxDeviceNode>& station) const;
  // Drops the lists of nodes no longer alive.
  void forgetDeparted();

 private:
  std::map<std::weak_ptr<TopoWaveboxDeviceNode>, TopoDeviceLists, std::owner_less<>> m_lists;
};

// The six bytes of a MAC text as one number; false for no MAC text.
bool TopoMAC_Parse(std::string_view text, uint64_t* outAddress);
// Already in upper-case colon form.
bool TopoMAC_IsCanonical(std::string_view text);
// Upper-case colon form; empty for no MAC text.
std::string TopoMAC_Normalize(std::string_view text);
std::string TopoMAC_Text(TopoMAC address);

// Speed (Mbit/s) and duplex of an Ethernet link state (1..6; others: down).
void convertMXPEthernetLinkStateToSpeedAndDuplex(uint32_t state, int64_t* outSpeed, bool* outDuplex);

// The entry of `mac` under the interface named `interfaceName` (its own key
// or one of its switch ports; null: any interface), or null.
const TopoDeviceEntry* findDeviceInfoInDeviceListByMACWithInterface(const TopoDeviceLists* lists, TopoMAC mac,
                                                                    const std::string* interfaceName);
// The entry as the dictionary a connection node takes: "deviceType",
// "interfaceType" and "info" when known; null for no entry.
wb::Ref<wb::Dictionary> TopoDeviceEntry_Dictionary(const TopoDeviceEntry* entry);
// The first station of the named list (null: of any list, in order) whose
// "macAddress" is `mac` after normalizing; null.
const wb::Dictionary* findWDSEntryWithClientsOnInterface(const TopoStationIndex& index, TopoMAC mac,
                                                         const wb::Dictionary* stationLists,
                                                         const std::string* listName);

// One collection of device lists: reads each base station's "PHYS" and
// "gigE" once.
class TopoDeviceListCollector {
 public:
  TopoDeviceListCollector(const TopoStationIndex& index, TopoStationReader& reader)
      : m_index(index), m_reader(reader) {}

  // Each records into `lists`, the lists of `base`.
  void processSwitchCacheForBase(const wb::Dictionary* interface, TopoWaveboxDeviceNode& base,
                                 const std::string& interfaceName, TopoDeviceLists& lists);
  // `stationLists`: the base station's "raSL", or null.
  void processBridgeCacheForBase(const wb::Dictionary* interface, TopoWaveboxDeviceNode& base,
                                 const wb::Dictionary* stationLists, TopoDeviceLists& lists);
  // Records the normalized `mac` under `interfaceKey` of `lists`; the entry
  // (valid until the next record), or null when it already stood under that
  // very key. `type`, `info`, `peer` may be null.
  TopoDeviceEntry* addConnectedDeviceToList(TopoMAC mac, TopoWaveboxDeviceNode& base, TopoDeviceLists& lists,
                                            const std::string& interfaceKey, const wb::String* type,
                                            const wb::Dictionary* info, const TopoMAC* peer);
  // 1000 with "gigE", else 100.
  int64_t computeMaxEthernetSpeedForBase(TopoWaveboxDeviceNode& base);

 private:
  struct PortStates {
    bool read = false;             // the read succeeded
    bool present = false;          // a data value came
    size_t byteCount = 0;
    std::vector<uint32_t> states;  // host order
  };
  const PortStates& portStatesOf(TopoWaveboxDeviceNode& base);
  wb::Ref<wb::Dictionary> ethernetLinkData(TopoWaveboxDeviceNode& base, uint32_t state);

  const TopoStationIndex& m_index;
  TopoStationReader& m_reader;
  std::map<const TopoWaveboxDeviceNode*, PortStates> m_portStates;
  std::map<const TopoWaveboxDeviceNode*, int64_t> m_maxSpeeds;
};
