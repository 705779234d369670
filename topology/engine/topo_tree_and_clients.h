#pragma once
// The engine's side of tree construction and client lists: asking base
// stations for their system interfaces, the answer (kept in the node, then
// the matrix pass, the medium fix-up and the client lists), the client
// lists' rebuilds, and the device records naming delivers. The engine owns
// it; everything runs on the engine queue.
#include "host/status.h"
#include "host/values/value.h"
#include "topology/engine/topo_clients.h"
#include "topology/engine/topo_station_reads.h"
#include "topology/engine/topo_tree_construction.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <cstdint>
#include <memory>

class TopoDiscoveryEngine;

class TopoTreeAndClients {
 public:
  using NodePtr = std::shared_ptr<TopoWaveboxDeviceNode>;

  // `engine` (not owned) owns this.
  explicit TopoTreeAndClients(TopoDiscoveryEngine& engine) : m_engine(engine) {}

  // Asks the node's setup controller for its system interfaces; the answer
  // comes through setupRPCResponse.
  void constructDeviceTreeDueToNode(const NodePtr& node);
  // Asks every read and complete base station again; nothing for a node
  // restored from a saved topology and not seen yet.
  void constructDeviceTreeForAllCompletedNodesDueToNode(const NodePtr& node);
  // The answer of remote procedure call `selector` (1: system interfaces;
  // others are ignored) for the controller's node.
  void setupRPCResponse(MXPStatus status, int64_t selector, const wb::Dictionary* response, const NodePtr& node);
  void processBaseStationClientsForNode(const NodePtr& node);
  void recursivelyUpdateChildClientLists(const NodePtr& node);
  // Keeps naming's records (merged by "addrsV4") and rebuilds every list.
  void networkDeviceInfoUpdated(const wb::Array* records);
  // A pause forgets the records.
  void clearNetworkDeviceInfo() { m_records.clear(); }
  const TopoDeviceRecords& networkDeviceInfo() const { return m_records; }

  // Where base stations' settings are read (default: their setup controllers).
  void setReader(TopoStationReader* reader) { m_reader = reader ? reader : &TopoStationReader_SetupControllers(); }
  const TopoTreeBuilder& builder() const { return m_builder; }

 private:
  TopoTreeInputs inputs(const TopoStationsByMAC& stations);

  TopoDiscoveryEngine& m_engine;
  TopoStationReader* m_reader = &TopoStationReader_SetupControllers();
  TopoTreeBuilder m_builder;
  TopoDeviceRecords m_records;
};
