#pragma once
// Test code only: a network described as plain data (the router, the base
// stations with their uplinks, the wireless clients with their leases) and
// one builder per thing a base station reports of it: its system-interfaces
// answer, its station lists "raSL", its DHCP leases "dhSL" and its Ethernet
// port states "PHYS". TopoNetworkReader answers a base station's settings
// from the description, in place of its setup controller.
//
// Each base station names its interfaces "eth0" (Ethernet: switch port 0
// is its wired uplink, port 1 + n its n-th wired child), "wlan0" (its
// access point: its clients and its station-uplink children), "wds0" or
// "sta0" (its wireless uplink) and "wds1" + n (its n-th WDS child).
#include "host/values/value.h"
#include "topology/engine/topo_station_reads.h"

#include <cstdint>
#include <string>
#include <vector>

namespace topo_network {

enum class Uplink {
  Ethernet,  // wired to the router or to a switch port of `upstream`
  WDS,       // a WDS remote of `upstream`
  Station,   // associated as a station with `upstream`'s access point
};

struct Client {
  std::string mac;
  std::string ipv4;      // its lease's address; empty: no lease
  std::string hostname;  // its lease's host name
};

struct Station {
  std::string name;
  std::string wan;    // "waMA"
  std::string radio;  // "raMA"
  Uplink uplink = Uplink::Ethernet;
  std::string upstream;  // the name of the base station above; empty: the router
  std::vector<Client> clients;
  bool dhcpServer = false;
  int64_t channel = 6;
};

struct Network {
  std::string routerMAC;  // empty: no router on the network
  std::vector<Station> stations;
  std::vector<Client> wiredLeases;  // leases of devices no radio lists

  const Station* station(const std::string& name) const;
  const Station* stationByMAC(const std::string& mac) const;
};

// The builders; `station` is one of the network's.
wb::Ref<wb::Dictionary> SystemInterfacesFor(const Network& network, const Station& station);
wb::Ref<wb::Dictionary> RadioStationListFor(const Network& network, const Station& station);
wb::Ref<wb::Dictionary> DHCPLeasesFor(const Network& network, const Station& station);
wb::Ref<wb::Data> PortStatesFor(const Network& network, const Station& station);
// A browse record of the station ("name", "raMA", "waMA", TXT data).
wb::Ref<wb::Dictionary> BrowseRecordFor(const Station& station);

// The tree the description means, one line per base station:
// "<name> < <upstream name or Internet> <WiFi|Ethernet>".
std::vector<std::string> ExpectedTree(const Network& network);

// Answers "raSL", "PHYS", "dhSL" (for a DHCP server), "raCh", "bsNM" and
// "gigE" of the station whose node's record has its "raMA".
class TopoNetworkReader final : public TopoStationReader {
 public:
  explicit TopoNetworkReader(const Network& network) : m_network(network) {}
  MXPStatus copyValueForBSSetting(const TopoWaveboxDeviceNode& node, MXPPropertyCode code,
                                  wb::ValuePtr* outValue) override;
  MXPStatus copyValueForSettingPath(const TopoWaveboxDeviceNode& node, const char* path,
                                    wb::ValuePtr* outValue) override;
  bool hasMXPFeature(const TopoWaveboxDeviceNode& node, MXPPropertyCode code) override;

 private:
  const Station* stationOf(const TopoWaveboxDeviceNode& node) const;
  const Network& m_network;
};

}  // namespace topo_network
