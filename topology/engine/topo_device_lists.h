#pragma once
// The per-interface device lists of each base station (its
// connectedDeviceInfo), built from the MAC addresses its bridges and its
// Ethernet switch learned (the system-interfaces answer) and its radios'
// station lists: which devices each interface and switch port sees, whether
// each is a base station or a client, the kind of link, the device at the
// other end of an uplink and the link data. Tree construction builds its
// connection matrix from them. Engine queue.
//
// A list maps an interface key (the interface's name, or "name[port]" for a
// switch port) to a dictionary of "interfaceType", "interfacePeer" and, by
// normalized device MAC, {"deviceType", "interfaceType", "info"}.
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_station_reads.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  bool isBaseStation(std::string_view mac) const { return find(mac) != nullptr; }
  // The station's normalized "waMA" (the normalized `mac` when its record has
  // none), else the normalized `mac`; empty when `mac` is no MAC text.
  std::string normalizeAddressForTopo(std::string_view mac) const;
  // The station's normalized "waMA", or empty.
  std::string wanAddressOf(const TopoWaveboxDeviceNode& station) const;

 private:
  struct Station {
    std::shared_ptr<TopoWaveboxDeviceNode> node;
    std::string wan;  // normalized, or empty
  };
  const TopoStationsByMAC& m_stations;
  std::unordered_map<uint64_t, size_t> m_byAddress;  // six bytes -> index into m_list
  std::vector<Station> m_list;
};

// The six bytes of a MAC text as one number; false for no MAC text.
bool TopoMAC_Parse(std::string_view text, uint64_t* outAddress);
// Already in upper-case colon form.
bool TopoMAC_IsCanonical(std::string_view text);
// Upper-case colon form; empty for no MAC text.
std::string TopoMAC_Normalize(std::string_view text);

// Speed (Mbit/s) and duplex of an Ethernet link state (1..6; others: down).
void convertMXPEthernetLinkStateToSpeedAndDuplex(uint32_t state, int64_t* outSpeed, bool* outDuplex);

// The entry of `mac` under the interface named `interfaceName` (its own key
// or one of its switch ports; null: any interface), or null.
wb::Dictionary* findDeviceInfoInDeviceListByMACWithInterface(const TopoWaveboxDeviceNode& base,
                                                             const std::string& mac,
                                                             const std::string* interfaceName);
// The first station of the named list (null: of any list, in order) whose
// "macAddress" is `mac` after normalizing; null.
const wb::Dictionary* findWDSEntryWithClientsOnInterface(const TopoStationIndex& index, const std::string& mac,
                                                         const wb::Dictionary* stationLists,
                                                         const std::string* listName);

// One collection of device lists: reads each base station's "PHYS" and
// "gigE" once.
class TopoDeviceListCollector {
 public:
  TopoDeviceListCollector(const TopoStationIndex& index, TopoStationReader& reader)
      : m_index(index), m_reader(reader) {}

  void processSwitchCacheForBase(const wb::Dictionary* interface, TopoWaveboxDeviceNode& base,
                                 const std::string& interfaceName);
  // `stationLists`: the base station's "raSL", or null.
  void processBridgeCacheForBase(const wb::Dictionary* interface, TopoWaveboxDeviceNode& base,
                                 const wb::Dictionary* stationLists);
  // Records `mac` under `interfaceKey`; the entry, or null when it already
  // stood under that very key. `type`, `info` may be null, `peer` empty.
  wb::Dictionary* addConnectedDeviceToList(const std::string& mac, TopoWaveboxDeviceNode& base,
                                           const std::string& interfaceKey, const wb::String* type,
                                           const wb::Dictionary* info, const std::string& peer);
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
  wb::Ref<wb::String> m_lastInterfaceKey;  // made once for a run of entries under one key
};
