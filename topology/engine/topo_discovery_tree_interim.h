#pragma once
// Interim: what base stations entering the topology ask of the tree
// construction and the client lists. A base station is asked for its system
// interfaces; the answer completes the station's discovery (reported added
// and complete, or failed), but is neither kept nor made into a connection
// matrix, so each station stays where the gateway attachment hung it;
// client lists are not built. The work on per-interface device lists, the connection matrix with
// its walk and the clients of each base station replaces this class with
// its own (keeping the member names). Engine queue.
#include "host/status.h"
#include "host/values/value.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <memory>

class TopoDiscoveryEngine;

class TopoDiscovery_TreeAndClients_interim {
 public:
  using NodePtr = std::shared_ptr<TopoWaveboxDeviceNode>;

  // `engine` (not owned) outlives this.
  explicit TopoDiscovery_TreeAndClients_interim(TopoDiscoveryEngine& engine) : m_engine(engine) {}

  // Asks the node's setup controller for its system interfaces.
  void constructDeviceTreeDueToNode(const NodePtr& node);
  // Asks every read and complete base station again; nothing for a node
  // restored from a saved topology and not seen yet.
  void constructDeviceTreeForAllCompletedNodesDueToNode(const NodePtr& node);
  // The answer of remote procedure call `selector` (1: system interfaces).
  void setupRPCResponse(MXPStatus status, int64_t selector, const wb::Dictionary* response, const NodePtr& node);
  // Client lists: nothing here.
  void processBaseStationClientsForNode(const NodePtr& node) {}
  void recursivelyUpdateChildClientLists(const NodePtr& node) {}

 private:
  TopoDiscoveryEngine& m_engine;
};
