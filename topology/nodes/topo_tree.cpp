/*
 * Builds and rearranges the device tree, in which a connection node sits between a device and the
 * device above it and carries the medium and link data. Attaching creates that connection or moves
 * the existing one, then sorts the whole tree from its root; detaching takes the connection out on
 * both sides. Sorting runs on the same recursive walk that callers can use with their own block.
 */
#include "topology/nodes/topo_tree.h"

#include "core/log/log.h"
#include "topology/nodes/topo_connection_node.h"

#include <algorithm>

WB_LOG_CATEGORY_DEFINE(topo_tree, "topo_tree", kLogLevelNotice, 0);

namespace {

const char* _MediumName(int32_t medium) {
  switch (medium) {
    case kTopoConnectionMedium_None: return "Unknown";
    case kTopoConnectionMedium_WiFi: return "WiFi";
    case kTopoConnectionMedium_Ethernet: return "Ethernet";
  }
  return "invalid";
}

// Climbs until a node has no parent, so it ends only in a tree without loops. A null node gives
// null.
TopoNodePtr _Root(TopoNodePtr node) {
  for (TopoNodePtr above = node ? node->parent() : nullptr; above; above = above->parent()) node = above;
  return node;
}

}  // namespace

// The match is exact; null, a value that is not a string and unknown text all give None, which
// lets a caller go on to the other end's entry.
int32_t TopoTree_MediumForInterfaceType(const wb::Value* interfaceType) {
  const wb::String* text = interfaceType ? interfaceType->asString() : nullptr;
  if (!text) return kTopoConnectionMedium_None;
  if (text->view() == "Ethernet") return kTopoConnectionMedium_Ethernet;
  if (text->view() == "802.11 VAP") return kTopoConnectionMedium_WiFi;
  return kTopoConnectionMedium_None;
}

void attachChildDeviceToParentWithConnectionMedium(const TopoNodePtr& child, const TopoNodePtr& parent,
                                                   int32_t medium) {
  if (!child || !parent || child == parent) return;
  WB_LOG(topo_tree, kLogLevelTrace, "entered for child %s and parent %s with medium = %s\n",
         child->debugLine().c_str(), parent->debugLine().c_str(), _MediumName(medium));
  // If the child is above the parent, linking them would close a loop, and both the climb to the
  // root and the recursive walk would never end.
  if (parent->hasAncestorOrSelf(child.get())) {
    WB_LOG(topo_tree, kLogLevelError, "### %s lies below %s, not attaching it there\n", parent->debugLine().c_str(),
           child->debugLine().c_str());
    return;
  }
  std::shared_ptr<TopoDeviceConnectionNode> connection;
  if (TopoNodePtr above = child->parent()) {
    connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(above);
    // A child that hangs directly on some other kind of node is left where it is. The child's own
    // connection is refused as parent, since it would be added below itself.
    if (!connection || parent == connection) return;
    WB_LOG(topo_tree, kLogLevelTrace, "child already has a parent, detaching first\n");
    // The connection moves with the child still below it, so the link data stored on it is kept.
    // The local pointer holds it alive while no parent does.
    if (TopoNodePtr upstream = connection->parent()) upstream->removeChild(connection);
    parent->addChild(connection);
  } else {
    connection = TopoDeviceConnectionNode::create();
    parent->addChild(connection);
    connection->setInterface(child->interface());
    connection->addChild(child);
    WB_LOG(topo_tree, kLogLevelTrace, "child now attached to parent\n");
  }
  // Set for new and moved connections alike: attaching again to the same parent with WiFi after
  // Ethernet leaves one connection, now WiFi.
  connection->setMedium(medium);
  const TopoNodePtr root = _Root(parent);
  sortDeviceTreeChildren(root);
  WB_LOG(topo_tree, kLogLevelTrace, "%s\n", root->debugDescription().c_str());
}

void attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(
    const TopoNodePtr& child, const TopoNodePtr& parent, const wb::Dictionary* downstreamEntry,
    const wb::Dictionary* upstreamEntry) {
  // The child must already hang on a connection, because the link data is stored there before the
  // move; otherwise nothing is stored or attached.
  if (!child || !parent || child == parent) return;
  WB_LOG(topo_tree, kLogLevelTrace, "entered for child %s and parent %s\n", child->debugLine().c_str(),
         parent->debugLine().c_str());
  const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(child->parent());
  if (!connection) return;
  int32_t medium = kTopoConnectionMedium_None;
  if (downstreamEntry) {
    medium = TopoTree_MediumForInterfaceType(downstreamEntry->get("interfaceType"));
    if (const wb::Value* info = downstreamEntry->get("info"); info && info->asDictionary()) {
      connection->setDownstreamConnectionInfo(info->asDictionary());
    }
  }
  if (upstreamEntry) {
    const wb::Value* info = upstreamEntry->get("info");
    connection->setUpstreamConnectionInfo(info ? info->asDictionary() : nullptr);
    // The downstream entry decides the medium, and the upstream one counts only if that gave None:
    // no downstream entry and "802.11 VAP" upstream makes WiFi.
    if (medium == kTopoConnectionMedium_None) medium = TopoTree_MediumForInterfaceType(upstreamEntry->get("interfaceType"));
  }
  attachChildDeviceToParentWithConnectionMedium(child, parent, medium);
}

// Returns the node that was above the connection, or null if there was none or the node hangs on
// no connection. The upstream pointer is fetched first, before the links are cut.
TopoNodePtr detachFromParentDevice(const TopoNodePtr& node) {
  const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(node ? node->parent() : nullptr);
  if (!connection) return nullptr;
  TopoNodePtr upstream = connection->parent();
  WB_LOG(topo_tree, kLogLevelTrace, "child %s has a parent %s, detaching\n", node->debugLine().c_str(),
         connection->debugLine().c_str());
  if (upstream) upstream->removeChild(connection);
  connection->removeChild(node);
  return upstream;
}

// Sorts a copy of each child list and hands it back as the new order. The sort is stable, so
// children that compare equal keep their places and repeated sorting doesn't shuffle them.
void sortDeviceTreeChildren(const TopoNodePtr& root) {
  enumerateTopoFromNodeWithOptionsUsingBlock(root, kTopoEnumerate_ChildrenFirst, [](const TopoNodePtr& node, bool*) {
    std::vector<TopoNodePtr> children = node->children();
    if (children.size() < 2) return;
    std::stable_sort(children.begin(), children.end(), [](const TopoNodePtr& a, const TopoNodePtr& b) {
      return a->localizedCompareDeviceNode(*b) < 0;
    });
    node->setChildrenOrder(std::move(children));
  });
}

void enumerateTopoFromNodeWithOptionsUsingBlock(const TopoNodePtr& node, int32_t option,
                                                const TopoEnumerationBlock& block) {
  bool stop = false;
  enumerateTopoNodeChildrenRecursiveUsingBlockStopWithOptions(node, block, &stop, option);
}

// The stop flag is shared by the whole recursion, so a block that sets it ends the entire walk,
// not just its branch. An unknown option visits nothing.
void enumerateTopoNodeChildrenRecursiveUsingBlockStopWithOptions(const TopoNodePtr& node,
                                                                 const TopoEnumerationBlock& block, bool* stop,
                                                                 int32_t option) {
  if (!node || *stop) return;
  if (option != kTopoEnumerate_ParentsFirst && option != kTopoEnumerate_ChildrenFirst) return;
  if (option == kTopoEnumerate_ParentsFirst) {
    block(node, stop);
    if (*stop) return;
  }
  // For a root with children A and B the order is root, A, B with parents first and A, B, root
  // with children first. Stopping at A in the latter case skips both B and the root.
  for (const TopoNodePtr& child : node->children()) {
    enumerateTopoNodeChildrenRecursiveUsingBlockStopWithOptions(child, block, stop, option);
    if (*stop) return;
  }
  if (option == kTopoEnumerate_ChildrenFirst) block(node, stop);
}
