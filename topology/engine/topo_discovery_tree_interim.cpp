/*
 * Asks base stations for their system interfaces and turns each answer into discovery state and
 * delegate calls. The request leaves through the node's controller on the main thread; the answer
 * comes in separately through setupRPCResponse, which moves the node to complete or failed. The
 * class keeps nothing but the engine reference, so a station's progress lives in the node's own
 * discovery status.
 */
#include "topology/engine/topo_discovery_tree_interim.h"

#include "core/log/log.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_discovery_internal.h"

WB_LOG_CATEGORY_EXTERN(topo_misc);

void TopoDiscovery_TreeAndClients_interim::constructDeviceTreeDueToNode(const NodePtr& node) {
  if (!node) return;
  WB_LOG(topo_misc, kLogLevelTrace, "node %s\n", node->description().c_str());
  MXPStatus status = kMXPStatus_NotInitialized;
  // The call waits for the lambda, which therefore may write status by reference. Without a
  // controller status stays kMXPStatus_NotInitialized and the warning below is logged.
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    if (auto controller = node->config()) status = controller->rpcSystemInterfacesAsync();
  });
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_misc, kLogLevelWarning, "### system interfaces of %s not asked for: %d\n", node->description().c_str(),
           status);
  }
  m_engine.debugDumpDeviceTreeInternal();
}

void TopoDiscovery_TreeAndClients_interim::constructDeviceTreeForAllCompletedNodesDueToNode(const NodePtr& node) {
  if (node) WB_LOG(topo_misc, kLogLevelTrace, "%s\n", node->description().c_str());
  // A null node passes this test and still starts the loop.
  if (node && node->configReadStatus() == kTopoConfigRead_Unarchived) return;
  for (const auto& [key, station] : m_engine.baseStationNodes()) {
    // The node passed in does not select anything here: each station is judged by its own two
    // states.
    if (station->configReadStatus() != kTopoConfigRead_OK || station->discoveryStatus() != kTopoDiscovery_Complete) {
      continue;
    }
    WB_LOG(topo_misc, kLogLevelTrace, "rebuilding tree for node %s\n", station->description().c_str());
    constructDeviceTreeDueToNode(station);
  }
}

void TopoDiscovery_TreeAndClients_interim::setupRPCResponse(MXPStatus status, int64_t selector,
                                                            const wb::Dictionary* response, const NodePtr& node) {
  // Answers to other selectors leave the node untouched, whatever their status.
  if (selector != 1) return;
  WB_LOG(topo_misc, kLogLevelTrace, "entered for %s\n", node ? node->description().c_str() : "(none)");
  if (!node || status != kMXPStatus_NoError) {
    if (node) {
      node->setDiscoveryStatus(kTopoDiscovery_Failed);
      m_engine.invokeDelegateWithTopologyNodeDiscoveryComplete(node);
    }
    m_engine.debugDumpDeviceTreeInternal();
    WB_LOG(topo_misc, kLogLevelWarning, "TOPOLOGY CREATION FAILED FOR THIS BASE STATION %s\n",
           node ? node->description().c_str() : "(none)");
    return;
  }
  m_engine.invokeDelegateWithTopologyNodeWasAdded(node);
  // Set before the completion report, as in the failure branch, so that whoever is told can
  // already read the final state.
  node->setDiscoveryStatus(kTopoDiscovery_Complete);
  m_engine.invokeDelegateWithTopologyNodeDiscoveryComplete(node);
  m_engine.debugDumpDeviceTreeInternal();
  WB_LOG(topo_misc, kLogLevelTrace, "TOPOLOGY CREATION COMPLETE FOR THIS BASE STATION %s\n",
         node->description().c_str());
}
