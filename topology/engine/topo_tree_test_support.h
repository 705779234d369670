/*
 * Turns a short network description into live nodes, runs the tree builder on them and renders the
 * outcome as text. MakeStation and MakeClient supply the description, DescribedTopology builds the
 * nodes and owns the builder, and build and tree are then called in turn. The builder lives as
 * long as the topology, so a later build starts from the lists and links of the one before.
 */
#pragma once
// Test code only: the nodes of a described network as the tree construction
// finds them, and stations and clients numbered for a test.
#include "testing/topo_network/topo_network_description.h"
#include "topology/engine/topo_tree_construction.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <cstdio>
#include <string>
#include <vector>

namespace topo_tree_testing {

using namespace topo_testing;
using topo_network::Client;
using topo_network::Network;
using topo_network::Station;
using topo_network::TopoNetworkReader;
using topo_network::Uplink;

inline constexpr char kRouter[] = "00:AA:00:00:00:01";

// The nodes of a described network, read, complete and hung below the
// Internet node as base stations enter the tree.
class DescribedTopology {
 public:
  // The description is kept by reference and must outlive this object. Records and answers are
  // taken from it here, so a test that alters addresses or clients does so first. Each station
  // starts directly below the Internet node with medium None, whatever its described upstream.
  explicit DescribedTopology(const Network& network) : network(network), reader(network) {
    internet = TopoInternetNode::create();
    for (const Station& station : network.stations) {
      auto node = TopoWaveboxDeviceNode::create();
      node->setInfo(topo_network::BrowseRecordFor(station).get());
      node->setConfigReadStatus(kTopoConfigRead_OK);
      node->setDiscoveryStatus(kTopoDiscovery_Complete);
      node->setSystemInterfaces(topo_network::SystemInterfacesFor(network, station).get());
      node->setIsDHCPServer(station.dhcpServer);
      attachChildDeviceToParentWithConnectionMedium(node, internet, kTopoConnectionMedium_None);
      stations[node->deviceIdentifier()] = node;
      if (station.dhcpServer) gateways[node->deviceIdentifier()] = node;
    }
  }
  // Searches by name and returns null if there is no match; tree and connectionAbove use the
  // result unchecked, so their names must be described ones.
  std::shared_ptr<TopoWaveboxDeviceNode> node(const std::string& name) const {
    for (const auto& [key, node] : stations) {
      if (node->comparisonKey() == name) return node;
    }
    return nullptr;
  }
  // The result refers to the stations and reader of this object and must not outlive it.
  TopoTreeInputs inputs() { return TopoTreeInputs{stations, internet, network.routerMAC, reader}; }
  void build(const std::string& dueTo) {
    builder.processDeviceConnectionsDueToNode(inputs(), node(dueTo));
  }
  // "<name> < <upstream> <medium>" for each described station.
  std::vector<std::string> tree() const {
    // Lines follow the order of the description, not that of the station map, so expected lists
    // are written in that order.
    std::vector<std::string> lines;
    for (const Station& station : network.stations) {
      const auto base = node(station.name);
      const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent());
      const TopoNodePtr above = connection ? connection->parent() : nullptr;
      std::string upstream = !above ? "(none)" : above == internet ? "Internet" : above->comparisonKey();
      const int32_t medium = connection ? connection->medium() : -1;
      lines.push_back(station.name + " < " + upstream + " " +
                      (medium == kTopoConnectionMedium_WiFi       ? "WiFi"
                       : medium == kTopoConnectionMedium_Ethernet ? "Ethernet"
                                                                  : "none"));
    }
    return lines;
  }
  std::shared_ptr<TopoDeviceConnectionNode> connectionAbove(const std::string& name) const {
    return std::dynamic_pointer_cast<TopoDeviceConnectionNode>(node(name)->parent());
  }

  const Network& network;
  TopoNetworkReader reader;
  std::shared_ptr<TopoInternetNode> internet;
  TopoStationsByMAC stations;
  TopoStationsByMAC gateways;
  TopoTreeBuilder builder;
};

// The number is the last byte in hex, so 10 gives 00:11:22:00:00:0A, and a lower number means a
// lower WAN address. It must stay below 256: the buffer would cut 256 short to the address of 16.
inline Station MakeStation(const char* name, int number, Uplink uplink, const char* upstream,
                    std::vector<Client> clients = {}) {
  char wan[18];
  char radio[18];
  std::snprintf(wan, sizeof(wan), "00:11:22:00:00:%02X", number);
  std::snprintf(radio, sizeof(radio), "00:11:22:00:01:%02X", number);
  return Station{name, wan, radio, uplink, upstream, std::move(clients)};
}

// The same number appears in hex in the MAC and in decimal in the IP: 10 gives 00:CC:00:00:00:0A
// and 10.0.1.10.
inline Client MakeClient(int number, const char* hostname = "") {
  char mac[18];
  char ip[16];
  std::snprintf(mac, sizeof(mac), "00:CC:00:00:00:%02X", number);
  std::snprintf(ip, sizeof(ip), "10.0.1.%d", number);
  return Client{mac, ip, hostname};
}

}  // namespace topo_tree_testing
