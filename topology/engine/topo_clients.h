#pragma once
// The wireless clients of each base station (its connectedClients): the
// stations of its radios' station lists that are no base station, with the
// host names and addresses of the read gateways' DHCP leases, the names and
// models of the device records naming delivered, and the addresses of the
// host's neighbour tables. Engine queue; the node stores the finished list
// under its lock, so readers see the old or the new list whole.
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_device_lists.h"
#include "topology/engine/topo_station_reads.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The device records of naming, one per "addrsV4" text: a record that comes
// again is merged into the one kept, its values winning. A record without
// "addrsV4" can match no client and is not kept.
class TopoDeviceRecords {
 public:
  void merge(const wb::Array* records);
  void clear() { m_byAddress.clear(); }
  size_t count() const { return m_byAddress.size(); }
  // The record whose "addrsV4" is exactly `addrsV4`, or null.
  const wb::Dictionary* find(const std::string& addrsV4) const;
  // Every record kept, by "addrsV4".
  std::vector<wb::Ref<wb::Dictionary>> all() const;

 private:
  std::map<std::string, wb::Ref<wb::Dictionary>> m_byAddress;
};

// What the client lists are built from.
struct TopoClientSources {
  const TopoStationIndex& stations;
  const TopoStationsByMAC& gateways;  // "gatewayDeviceNodes"
  const TopoDeviceRecords& records;
  TopoStationReader& reader;
  // Naming asked for a name of an IPv4 address, and for a MAC address the
  // host's ARP table does not know; either may be empty.
  std::function<void(const std::string& ipv4Address)> seekInfoForIPv4Address;
  std::function<void(const std::string& macAddress)> seekInfoForMACAddress;
};

// Rebuilds the node's list: only for a read node (status 0) that hangs in
// the tree; a failed "raSL" read keeps the list.
void processBaseStationClientsForNode(const TopoClientSources& sources,
                                      const std::shared_ptr<TopoWaveboxDeviceNode>& node);
// Host names and addresses from the leases of the read gateways, for clients
// already listed.
void updateClientListUsingDHCPInfoForBase(const TopoClientSources& sources, wb::Dictionary* clients);
// Names and models of the device records whose "addrsV4" is a client's "addr".
void updateClientListUsingNetworkInfoForBase(const TopoClientSources& sources, wb::Dictionary* clients);
// "addr" and "addr6" from the host's ARP and neighbour tables.
void getIPv4AddressForMACAddressWithClientInfo(const TopoClientSources& sources, const std::string& mac,
                                               wb::Dictionary* client);
void getIPv6ddressForMACAddressWithClientInfo(const std::string& mac, wb::Dictionary* client);
// The station's entry with "phy_mode" made from the radios' channel, its
// "htcaps" and its "rates" when it has none; the entry itself when it has.
wb::Ref<wb::Dictionary> generateMissingPHYInfoForWirelessClientFromNode(const wb::Dictionary* station,
                                                                        TopoWaveboxDeviceNode& node,
                                                                        TopoStationReader& reader);
// Adds lease data to the lists of the base stations below `node`, leaves first.
void recursivelyUpdateChildClientLists(const TopoClientSources& sources, const TopoNodePtr& node);
