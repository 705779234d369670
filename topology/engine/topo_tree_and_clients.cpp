/*
 * Drives tree construction and client lists for the engine. A request goes out through a station's
 * setup controller, its answer comes back in setupRPCResponse, and from there the tree builder and
 * then the client lists are run. Naming's device records are a second trigger: they are kept in
 * m_records and cause the lists to be rebuilt without touching the tree. The list passes work on
 * local copies of the engine's station maps, while the nodes in them are shared.
 */
#include "topology/engine/topo_tree_and_clients.h"

#include "core/log/log.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery_internal.h"

WB_LOG_CATEGORY_EXTERN(topo_tree_construction);

TopoTreeInputs TopoTreeAndClients::inputs(const TopoStationsByMAC& stations) {
  return TopoTreeInputs{stations, m_engine.internetNode(), m_engine.m_router.routerMACAddress, *m_reader};
}

void TopoTreeAndClients::constructDeviceTreeDueToNode(const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_tree_construction, kLogLevelTrace, "node %s\n", node->description().c_str());
  // Starting from a failure makes a node without a controller show up in the warning below like a
  // refused request. Success only means the request was accepted; the tree changes when the answer
  // arrives.
  MXPStatus status = kMXPStatus_NotInitialized;
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) status = controller->rpcSystemInterfacesAsync();
  });
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_tree_construction, kLogLevelWarning, "### system interfaces of %s not asked for: %d\n",
           node->description().c_str(), status);
  }
  m_engine.debugDumpDeviceTreeInternal();
}

void TopoTreeAndClients::constructDeviceTreeForAllCompletedNodesDueToNode(const NodePtr& node) {
  if (node) WB_LOG(topo_tree_construction, kLogLevelTrace, "%s\n", node->description().c_str());
  // The node only decides whether the pass runs. A null node does not stop it, and the loop covers
  // the qualifying stations whichever node was given.
  if (node && node->configReadStatus() == kTopoConfigRead_Unarchived) return;
  for (const auto& [key, station] : m_engine.baseStationNodes()) {
    // Both conditions are needed: a station whose settings were read but whose discovery is
    // pending or has failed is not asked again from here.
    if (station->configReadStatus() != kTopoConfigRead_OK || station->discoveryStatus() != kTopoDiscovery_Complete) {
      continue;
    }
    WB_LOG(topo_tree_construction, kLogLevelTrace, "rebuilding tree for node %s\n", station->description().c_str());
    constructDeviceTreeDueToNode(station);
  }
}

void TopoTreeAndClients::setupRPCResponse(MXPStatus status, int64_t selector, const wb::Dictionary* response,
                                          const NodePtr& node) {
  if (selector != 1) return;
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered for %s\n", node ? node->description().c_str() : "(none)");
  // A failed answer returns before the interfaces are stored, so whatever the node held before
  // stays. The status is set before the delegate is told, so a delegate that reads it sees the
  // failure.
  if (!node || status != kMXPStatus_NoError) {
    if (node) {
      node->setDiscoveryStatus(kTopoDiscovery_Failed);
      m_engine.invokeDelegateWithTopologyNodeDiscoveryComplete(node);
    }
    m_engine.debugDumpDeviceTreeInternal();
    WB_LOG(topo_tree_construction, kLogLevelWarning, "TOPOLOGY CREATION FAILED FOR THIS BASE STATION %s\n",
           node ? node->description().c_str() : "(none)");
    return;
  }
  const TopoStationsByMAC stations = m_engine.baseStationNodes();
  // With no station registered there is no tree to place the node in, so the block is skipped, yet
  // the node is still reported as added and complete below.
  if (!stations.empty()) {
    // The hash ties the node to the network it was found on. On a mismatch the answer is dropped
    // with the node's status unchanged and no call to the delegate.
    if (node->lastArchiveFileHash() != m_engine.m_identity.networkHashForArchive()) {
      WB_LOG(topo_tree_construction, kLogLevelTrace,
             "just completed an RCP for a base from a previous topo, ignoring\n");
      return;
    }
    m_engine.debugDumpDeviceTreeInternal();
    WB_LOG(topo_tree_construction, kLogLevelTrace, "read interface info for %s with error %d\n",
           node->description().c_str(), status);
    // The builder is given the node and not the response, so the interfaces have to be stored
    // first. The medium fix-up needs the connections the first pass makes, and the client lists
    // come last so that they see the finished tree.
    node->setSystemInterfaces(response);
    const TopoTreeInputs pass = inputs(stations);
    m_builder.processDeviceConnectionsDueToNode(pass, node);
    m_builder.fixupUnknownConnectionMediumsIfPossibleDueToNode(pass, node);
    processBaseStationClientsForNode(node);
    // A DHCP server's leases can name clients of the stations below it, so news from the server
    // has to reach their lists as well as its own.
    if (node->isDHCPServer()) recursivelyUpdateChildClientLists(node);
  }
  m_engine.invokeDelegateWithTopologyNodeWasAdded(node);
  node->setDiscoveryStatus(kTopoDiscovery_Complete);
  m_engine.invokeDelegateWithTopologyNodeDiscoveryComplete(node);
  m_engine.debugDumpDeviceTreeInternal();
  WB_LOG(topo_tree_construction, kLogLevelTrace, "TOPOLOGY CREATION COMPLETE FOR THIS BASE STATION %s\n",
         node->description().c_str());
}

namespace {

// Naming's look-ups for the clients' names, on the current interface.
TopoClientSources _Sources(TopoDiscoveryEngine& engine, const TopoStationIndex& index,
                           const TopoStationsByMAC& gateways, const TopoDeviceRecords& records,
                           TopoStationReader& reader) {
  // Both look-ups start out null and stay so when the engine has no naming object.
  TopoClientSources sources{index, gateways, records, reader, nullptr, nullptr};
  if (NetworkDeviceInfoDiscovery* naming = engine.m_netDeviceDiscovery.get()) {
    const std::string interface = engine.currentNetworkInterface();
    // The lambda captures a plain pointer to naming, so the sources must not outlive that object;
    // the callers here build them as locals for a single pass. The interface name is copied, so
    // one pass asks on one interface throughout.
    sources.seekInfoForIPv4Address = [naming, interface](const std::string& address) {
      naming->seekInfoForIPv4AddressOnInterface(address, interface);
    };
    sources.seekInfoForMACAddress = [naming, interface](const std::string& mac) {
      naming->seekInfoForMACAddressOnInterface(mac, interface);
    };
  }
  return sources;
}

}  // namespace

// Gathers the engine's current state and hands it to the free function of the same name. The
// leading :: is required, as the plain name would find this member instead.
void TopoTreeAndClients::processBaseStationClientsForNode(const NodePtr& node) {
  const TopoStationsByMAC stations = m_engine.baseStationNodes();
  const TopoStationsByMAC gateways = m_engine.gatewayDeviceNodes();
  const TopoStationIndex index(stations);
  ::processBaseStationClientsForNode(_Sources(m_engine, index, gateways, m_records, *m_reader), node);
}

void TopoTreeAndClients::recursivelyUpdateChildClientLists(const NodePtr& node) {
  const TopoStationsByMAC stations = m_engine.baseStationNodes();
  const TopoStationsByMAC gateways = m_engine.gatewayDeviceNodes();
  const TopoStationIndex index(stations);
  ::recursivelyUpdateChildClientLists(_Sources(m_engine, index, gateways, m_records, *m_reader), node);
}

void TopoTreeAndClients::networkDeviceInfoUpdated(const wb::Array* records) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "networkDeviceInfoUpdated\n");
  // Merging comes first so that the rebuild already sees the new records. One index and one set of
  // sources then serve every station in the loop.
  m_records.merge(records);
  const TopoStationsByMAC stations = m_engine.baseStationNodes();
  const TopoStationsByMAC gateways = m_engine.gatewayDeviceNodes();
  const TopoStationIndex index(stations);
  const TopoClientSources sources = _Sources(m_engine, index, gateways, m_records, *m_reader);
  for (const auto& [key, node] : stations) ::processBaseStationClientsForNode(sources, node);
}
