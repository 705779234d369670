/*
 * Lets a keyed archive make nodes by their stored class names, then checks the links between all
 * decoded nodes and cuts them if anything failed. The check has to come after the last key is
 * decoded, because a node's links can name nodes that are restored later.
 */
#include "topology/nodes/topo_node_archive.h"

#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <unordered_set>

namespace {

const char* _TreeProblem(const std::vector<TopoNodePtr>& nodes) {
  std::unordered_set<const TopoNode*> claimed;
  for (const TopoNodePtr& node : nodes) {
    for (const TopoNodePtr& child : node->children()) {
      // This also catches a child that one node lists twice.
      if (!claimed.insert(child.get()).second) return "a node that is the child of two nodes";
      if (child->parent() != node) return "a child whose parent is another node";
    }
  }
  for (const TopoNodePtr& node : nodes) {
    // A parent chain longer than the number of nodes runs in a circle.
    size_t steps = 0;
    for (TopoNodePtr above = node->parent(); above; above = above->parent()) {
      // The comparison finds a circle through the node itself; the count finds a chain that enters
      // a circle further up and never meets the node again. In a tree of 3 nodes a chain has at
      // most 2 ancestors, so a fourth step proves a circle.
      if (above == node || ++steps > nodes.size()) return "a node that is its own ancestor";
    }
  }
  return nullptr;
}

}  // namespace

const wb::KeyedArchiveRegistry& TopoNode_ArchiveRegistry() {
  static const wb::KeyedArchiveRegistry registry = [] {
    wb::KeyedArchiveRegistry made;
    const std::vector<std::string> deviceNode = {kTopoDeviceNodeClass, kTopoNodeSettingsProtocolClass,
                                                 kTopoNodeClass};
    made.add(kTopoWaveboxDeviceNodeClass, deviceNode, [] { return std::make_shared<TopoWaveboxDeviceNode>(); });
    made.add(kTopoInternetNodeClass, deviceNode, [] { return std::make_shared<TopoInternetNode>(); });
    made.add(kTopoDeviceConnectionNodeClass, {kTopoNodeSettingsProtocolClass, kTopoNodeClass},
             [] { return TopoDeviceConnectionNode::createRestored(); });
    return made;
  }();
  return registry;
}

MXPStatus TopoNode_FinishDecoding(wb::KeyedUnarchiver& coder) {
  std::vector<TopoNodePtr> nodes;
  for (const wb::KeyedCodablePtr& object : coder.decodedObjects()) {
    if (auto node = std::dynamic_pointer_cast<TopoNode>(object)) nodes.push_back(std::move(node));
  }
  if (coder.status() == kMXPStatus_NoError) {
    if (const char* problem = _TreeProblem(nodes)) coder.fail(kMXPStatus_Malformed, problem);
  }
  if (coder.status() != kMXPStatus_NoError) {
    for (const TopoNodePtr& node : nodes) {
      // Child links own their nodes, so a circle of them would never be freed. `nodes` keeps every
      // node alive until the last link is cut.
      node->setChildrenOrder({});
      node->setParent(nullptr);
    }
  }
  return coder.status();
}
