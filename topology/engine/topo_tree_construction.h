#pragma once
// Where each base station hangs in the topology tree. The per-interface
// device lists of every base station with a current system-interfaces
// answer give a symmetric matrix over every device address seen: a pair
// stays possibly connected until some base station sees the two on
// different interfaces, or reaches one only through the base station at
// the other end of an uplink. A walk from the root (the host's router, else
// the base station with the lowest WAN MAC) consumes the matrix and hangs
// each base station below the first device it is still reachable from.
// The builder keeps each base station's device lists from pass to pass.
// Engine queue.
#include "topology/engine/topo_archive.h"
#include "topology/engine/topo_device_lists.h"
#include "topology/engine/topo_station_reads.h"
#include "topology/nodes/topo_internet_node.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Above this many addresses the matrix indexes no further client addresses
// (base stations and the router always); it costs the square in bytes.
inline constexpr size_t kTopoMatrixAddressCap = 4096;

// What one pass reads around it.
struct TopoTreeInputs {
  const TopoStationsByMAC& stations;               // "baseStationNodes"
  std::shared_ptr<TopoInternetNode> internetNode;  // the root of the tree
  std::string routerMACAddress;                    // the host's router; empty when unknown
  TopoStationReader& reader;
};

class TopoTreeBuilder {
 public:
  using NodePtr = std::shared_ptr<TopoWaveboxDeviceNode>;

  // Collects the device lists (of `node` and of every complete base station
  // with an answer), builds the matrix and walks it from the root.
  void processDeviceConnectionsDueToNode(const TopoTreeInputs& inputs, const NodePtr& node);
  // A read base station whose connection still has medium 0 gets Wi-Fi when
  // its simple network mode ("bsNM") is 1, 10 or 20, else Ethernet.
  void fixupUnknownConnectionMediumsIfPossibleDueToNode(const TopoTreeInputs& inputs, const NodePtr& node);

  // The last pass's state: the address of each matrix index, the addresses
  // its walk left unvisited, and its number.
  const std::vector<std::string>& indexToAddress() const { return m_indexToAddress; }
  const std::unordered_map<std::string, size_t>& addressToIndex() const { return m_addressToIndex; }
  uint32_t currentTopoSequence() const { return m_currentTopoSequence; }
  // The station's device lists as the last pass with its answer collected
  // them; null when none did.
  const TopoDeviceLists* deviceListsOf(const NodePtr& station) const { return m_lists.find(station); }

 private:
  struct Pass;
  void indexAddresses(Pass& pass);
  void breakConnections(Pass& pass);
  void constructTopoTreeRecursivelyFromNode(Pass& pass, const std::string& address);

  TopoDeviceListsByStation m_lists;
  std::vector<std::string> m_indexToAddress;
  std::unordered_map<std::string, size_t> m_addressToIndex;
  uint32_t m_currentTopoSequence = 0;
};
