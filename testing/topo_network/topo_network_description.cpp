/*
 * Derives from one described network what each of its base stations would report: interfaces with
 * learned addresses, radio clients, leases, port states and a browse record. The tree exists only
 * as upstream names, so the helpers split the network at a station into what lies below it and
 * what lies on its uplink side, and fill the address caches from these two sets. TopoNetworkReader
 * finds the described station behind a node by its radio address and answers setting reads with
 * the same builders. The builders number ports and WDS links by the order of network.stations, so
 * their answers for a station fit together. ExpectedTree() gives the tree to compare a discovery
 * with.
 */
#include "testing/topo_network/topo_network_description.h"

#include "host/byte_order.h"
#include "topology/engine/topo_device_lists.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <set>
#include <string_view>

namespace topo_network {

using wb::Array;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;

namespace {

// Direct children over one kind of uplink, in the order of network.stations. Port and WDS numbers
// are counted along this order, so changing it renumbers them in every answer. The pointers lead
// into network.stations and last only while that vector is unchanged.
std::vector<const Station*> _Children(const Network& network, const Station& station, Uplink kind) {
  std::vector<const Station*> children;
  for (const Station& other : network.stations) {
    if (other.upstream == station.name && other.uplink == kind) children.push_back(&other);
  }
  return children;
}

void _AddSubtree(const Network& network, const Station& station, std::set<const Station*>* out) {
  // The set includes the station itself. Stopping at one already present also ends the recursion
  // when upstream names form a loop.
  if (!out->insert(&station).second) return;
  for (const Station& other : network.stations) {
    if (other.upstream == station.name) _AddSubtree(network, other, out);
  }
}

// The addresses a bridge learns of these base stations and their clients.
std::vector<std::string> _Addresses(const std::vector<const Station*>& stations) {
  std::vector<std::string> macs;
  for (const Station* station : stations) {
    macs.push_back(station->radio);
    for (const Client& client : station->clients) macs.push_back(client.mac);
  }
  return macs;
}

// The addresses of the station, of everything below it over any kind of uplink, and of their
// clients.
std::vector<std::string> _Subtree(const Network& network, const Station& station) {
  std::set<const Station*> below;
  _AddSubtree(network, station, &below);
  // The set is sorted by pointer, so the stations are collected again in network order to keep the
  // result the same from run to run.
  std::vector<const Station*> ordered;
  for (const Station& other : network.stations) {
    if (below.count(&other)) ordered.push_back(&other);
  }
  return _Addresses(ordered);
}

// Everything on the far side of the station's uplink.
std::vector<std::string> _UplinkSide(const Network& network, const Station& station) {
  std::set<const Station*> below;
  _AddSubtree(network, station, &below);
  std::vector<const Station*> others;
  for (const Station& other : network.stations) {
    if (!below.count(&other)) others.push_back(&other);
  }
  std::vector<std::string> macs;
  // The router comes first and is left out when the network has none. With A at the root and B and
  // C below it, B's uplink side is the router, A, C and the clients of A and C.
  if (!network.routerMAC.empty()) macs.push_back(network.routerMAC);
  for (const std::string& mac : _Addresses(others)) macs.push_back(mac);
  return macs;
}

Ref<Array> _Cache(const std::vector<std::string>& macs) {
  Ref<Array> cache = Array::create();
  for (const std::string& mac : macs) {
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("MAC", MakeString(mac));
    cache->append(entry);
  }
  return cache;
}

Ref<Array> _Texts(const std::vector<std::string>& texts) {
  Ref<Array> array = Array::create();
  for (const std::string& text : texts) array->append(MakeString(text));
  return array;
}

// Signal, rate and noise are the same for every entry, so these lists tell who is connected but
// not who is nearer.
Ref<Dictionary> _StationEntry(const std::string& mac) {
  Ref<Dictionary> entry = Dictionary::create();
  entry->set("macAddress", MakeString(mac));
  entry->set("rssi_local", MakeNumber(-52));
  entry->set("txrate_local", MakeNumber(300));
  entry->set("noise", MakeNumber(-92));
  entry->set("guest", wb::MakeBoolean(false));
  entry->set("phy_mode", MakeString("802.11a/n"));
  return entry;
}

Ref<Array> _Stations(const std::vector<std::string>& macs) {
  Ref<Array> stations = Array::create();
  for (const std::string& mac : macs) stations->append(_StationEntry(mac));
  return stations;
}

Ref<Dictionary> _Interface(const char* name, const char* type, const char* opmode) {
  Ref<Dictionary> interface = Dictionary::create();
  interface->set("name", MakeString(name));
  interface->set("type", MakeString(type));
  // Without an opmode the key is left out altogether, as for Ethernet.
  if (opmode) interface->set("opmode", MakeString(opmode));
  return interface;
}

// Null for a root station, whose upstream is empty, and for an upstream name that no station
// bears.
const Station* _Upstream(const Network& network, const Station& station) { return network.station(station.upstream); }

}  // namespace

const Station* Network::station(const std::string& name) const {
  for (const Station& station : stations) {
    if (station.name == name) return &station;
  }
  return nullptr;
}

// Compares parsed numbers, not text, and accepts either the radio or the WAN address. A station
// address that does not parse is passed over, so it cannot match by accident. The first match in
// network order wins.
const Station* Network::stationByMAC(const std::string& mac) const {
  uint64_t wanted = 0;
  if (!TopoMAC_Parse(mac, &wanted)) return nullptr;
  for (const Station& station : stations) {
    uint64_t address = 0;
    if ((TopoMAC_Parse(station.radio, &address) && address == wanted) ||
        (TopoMAC_Parse(station.wan, &address) && address == wanted)) {
      return &station;
    }
  }
  return nullptr;
}

// Places each address behind the interface through which the station would reach it. For a wired
// root A with router R, wired child B, Wi-Fi child C and WDS child D, eth0 has R on port 0 and B's
// subtree on port 1, wlan0 has A's clients and C's subtree, and wds1 has D's subtree.
Ref<Dictionary> SystemInterfacesFor(const Network& network, const Station& station) {
  Ref<Array> interfaces = Array::create();

  // Ethernet: port 0 the wired uplink, port 1 + n the n-th wired child.
  Ref<Dictionary> ethernet = _Interface("eth0", "Ethernet", nullptr);
  Ref<Dictionary> switchCache = Dictionary::create();
  std::vector<std::string> bridge;
  if (station.uplink == Uplink::Ethernet) {
    const std::vector<std::string> up = _UplinkSide(network, station);
    // Port 0 gets no entry when nothing is known beyond the uplink; PortStatesFor() reports the
    // port as 0 in the same case.
    if (!up.empty()) switchCache->set("0", _Texts(up));
    // The bridge cache is the union of all port lists, so an address in the switch cache is also
    // found there.
    bridge.insert(bridge.end(), up.begin(), up.end());
  }
  int port = 1;
  for (const Station* child : _Children(network, station, Uplink::Ethernet)) {
    const std::vector<std::string> below = _Subtree(network, *child);
    // Child ports start at 1 even when port 0 has no entry, so a child's number does not depend on
    // the uplink.
    switchCache->set(std::to_string(port++), _Texts(below));
    bridge.insert(bridge.end(), below.begin(), below.end());
  }
  ethernet->set("SwitchCache", switchCache);
  ethernet->set("Cache", _Cache(bridge));
  interfaces->append(ethernet);

  // The access point: the clients and the station-uplink children.
  Ref<Dictionary> accessPoint = _Interface("wlan0", "802.11 VAP", "AP");
  std::vector<std::string> associated;
  for (const Client& client : station.clients) associated.push_back(client.mac);
  for (const Station* child : _Children(network, station, Uplink::Station)) {
    // Traffic from behind the child passes through its link, so its whole subtree is learned here,
    // while RadioStationListFor() names just the child's radio.
    for (const std::string& mac : _Subtree(network, *child)) associated.push_back(mac);
  }
  accessPoint->set("Cache", _Cache(associated));
  interfaces->append(accessPoint);

  // The wireless uplink.
  if (const Station* upstream = _Upstream(network, station); upstream && station.uplink != Uplink::Ethernet) {
    // Reached only when the upstream station is found: a wireless station with an unknown upstream
    // reports no uplink interface.
    const bool wds = station.uplink == Uplink::WDS;
    Ref<Dictionary> uplink =
        _Interface(wds ? "wds0" : "sta0", "802.11 VAP", wds ? "Legacy WDS Peer" : "STA");
    if (wds) {
      uplink->set("peer", MakeString(upstream->radio));
      uplink->set("peer-interface", MakeString("wds0"));
    }
    uplink->set("Cache", _Cache(_UplinkSide(network, station)));
    interfaces->append(uplink);
  }

  // One WDS interface per WDS child.
  int wds = 1;
  // Numbering starts at 1 because wds0 is the name of the station's own uplink.
  // RadioStationListFor() counts the same way, so its keys match these interface names.
  for (const Station* child : _Children(network, station, Uplink::WDS)) {
    const std::string name = "wds" + std::to_string(wds++);
    Ref<Dictionary> link = _Interface(name.c_str(), "802.11 VAP", "Legacy WDS Peer");
    link->set("peer", MakeString(child->radio));
    link->set("peer-interface", MakeString(name));
    link->set("Cache", _Cache(_Subtree(network, *child)));
    interfaces->append(link);
  }

  Ref<Dictionary> lan = Dictionary::create();
  lan->set("interfaces", interfaces);
  Ref<Dictionary> answer = Dictionary::create();
  answer->set("LAN", lan);
  return answer;
}

// Lists direct radio neighbours per interface: clients and Wi-Fi children on wlan0, the upstream
// station on the uplink, and one child on each further WDS link. Stations deeper in the tree do
// not appear, unlike in the interface caches.
Ref<Dictionary> RadioStationListFor(const Network& network, const Station& station) {
  Ref<Dictionary> lists = Dictionary::create();
  std::vector<std::string> associated;
  for (const Client& client : station.clients) associated.push_back(client.mac);
  for (const Station* child : _Children(network, station, Uplink::Station)) associated.push_back(child->radio);
  lists->set("wlan0", _Stations(associated));
  if (const Station* upstream = _Upstream(network, station); upstream && station.uplink != Uplink::Ethernet) {
    lists->set(station.uplink == Uplink::WDS ? "wds0" : "sta0", _Stations({upstream->radio}));
  }
  int wds = 1;
  for (const Station* child : _Children(network, station, Uplink::WDS)) {
    lists->set("wds" + std::to_string(wds++), _Stations({child->radio}));
  }
  return lists;
}

Ref<Dictionary> DHCPLeasesFor(const Network& network, const Station& station) {
  Ref<Array> leases = Array::create();
  // The leases cover the whole network, wired ones first and then the clients of every station,
  // not just those of the station asked.
  std::vector<Client> all = network.wiredLeases;
  for (const Station& other : network.stations) all.insert(all.end(), other.clients.begin(), other.clients.end());
  {
    for (const Client& client : all) {
      // A client without an IPv4 address holds no lease, though it still appears in the caches and
      // radio lists.
      if (client.ipv4.empty()) continue;
      Ref<Dictionary> lease = Dictionary::create();
      lease->set("macAddress", MakeString(client.mac));
      lease->set("ipAddress", MakeString(client.ipv4));
      if (!client.hostname.empty()) lease->set("hostname", MakeString(client.hostname));
      leases->append(lease);
    }
  }
  Ref<Dictionary> table = Dictionary::create();
  table->set("leases", leases);
  // A station that serves no DHCP answers null, which the reader turns into "not found"; a server
  // without clients answers a table with an empty list.
  return station.dhcpServer ? table : nullptr;
}

// Four big-endian bytes per port, port 0 being the uplink and the rest the wired children. A Wi-Fi
// station with one wired child gives eight bytes: 00 00 00 00 00 00 00 06.
Ref<wb::Data> PortStatesFor(const Network& network, const Station& station) {
  const size_t ports = 1 + _Children(network, station, Uplink::Ethernet).size();
  std::vector<uint8_t> bytes(4 * ports, 0);
  const bool wiredUp = station.uplink == Uplink::Ethernet && !_UplinkSide(network, station).empty();
  for (size_t port = 0; port < ports; ++port) {
    ByteOrder_WriteBig32(bytes.data() + 4 * port, port == 0 && !wiredUp ? 0 : 6);
  }
  return wb::Data::create(std::move(bytes));
}

Ref<Dictionary> BrowseRecordFor(const Station& station) {
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("syWV", MakeNumber(120));
  txt->set("syVs", MakeString("7.9.1"));
  txt->set("raMA", MakeString(station.radio));
  txt->set("waMA", MakeString(station.wan));
  Ref<Dictionary> record = Dictionary::create();
  // The entries appear both at the top level and under "txt". Anything added to txt after this
  // loop would be found only in the nested copy.
  for (const auto& entry : *txt) record->set(entry.key, entry.value);
  record->set("txt", txt);
  record->set("name", MakeString(station.name));
  return record;
}

// One line per station in network order, not in tree order, such as "B < A WiFi". WDS and Station
// uplinks both read "WiFi".
std::vector<std::string> ExpectedTree(const Network& network) {
  std::vector<std::string> lines;
  for (const Station& station : network.stations) {
    lines.push_back(station.name + " < " + (station.upstream.empty() ? "Internet" : station.upstream) + " " +
                    (station.uplink == Uplink::Ethernet ? "Ethernet" : "WiFi"));
  }
  return lines;
}

// Gives null for a node with no record, with no "raMA" text, or with an address that no station
// has.
const Station* TopoNetworkReader::stationOf(const TopoWaveboxDeviceNode& node) const {
  const Ref<Dictionary> record = node.info();
  const wb::Value* radio = record ? record->get("raMA") : nullptr;
  return radio && radio->asString() ? m_network.stationByMAC(radio->asString()->str()) : nullptr;
}

MXPStatus TopoNetworkReader::copyValueForBSSetting(const TopoWaveboxDeviceNode& node, MXPPropertyCode code,
                                                   wb::ValuePtr* outValue) {
  *outValue = nullptr;
  const Station* station = stationOf(node);
  if (!station) return kMXPStatus_NotInitialized;
  // The value is built anew for each read. At most one of the codes matches; any other leaves the
  // output null and ends in "not found".
  if (code == MXPCode("raSL")) *outValue = RadioStationListFor(m_network, *station);
  if (code == MXPCode("PHYS")) *outValue = PortStatesFor(m_network, *station);
  if (code == MXPCode("dhSL")) *outValue = DHCPLeasesFor(m_network, *station);
  return *outValue ? kMXPStatus_NoError : kMXPStatus_NotFound;
}

MXPStatus TopoNetworkReader::copyValueForSettingPath(const TopoWaveboxDeviceNode& node, const char* path,
                                                     wb::ValuePtr* outValue) {
  *outValue = nullptr;
  const Station* station = stationOf(node);
  if (!station) return kMXPStatus_NotInitialized;
  // The path must not be null. Only its ending is compared, so the setting is recognised wherever
  // it sits in the tree of settings.
  const std::string_view text(path);
  if (text.ends_with("raCh")) *outValue = MakeNumber(station->channel);
  if (text.ends_with("bsNM")) *outValue = MakeNumber(station->uplink == Uplink::Ethernet ? 0 : 1);
  return *outValue ? kMXPStatus_NoError : kMXPStatus_NotFound;
}

bool TopoNetworkReader::hasMXPFeature(const TopoWaveboxDeviceNode& node, MXPPropertyCode code) {
  // Every described station has this one feature; any other code, or a node outside the network,
  // gives false.
  return stationOf(node) && code == MXPCode("gigE");
}

}  // namespace topo_network
