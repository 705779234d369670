#pragma once
// The primitives every part of topology discovery uses on the node tree:
// hanging a device below another through a connection node, taking it off
// again, sorting the children by name and walking the tree. They change
// nodes, so the engine calls them on its queue; walks may run anywhere.
#include "topology/nodes/topo_node.h"

#include <cstdint>
#include <functional>

// Walk orders.
enum : int32_t {
  kTopoEnumerate_ParentsFirst = 0,
  kTopoEnumerate_ChildrenFirst = 1,
};

// Hangs `child` below `parent` through a connection node of `medium`:
// nothing when child is parent or lies above it (no cycle is ever made), or
// when the child's parent is no connection node. A child already hanging
// through a connection moves with it; otherwise a new connection on the
// child's interface joins them. Sorts the tree below `parent`'s root.
void attachChildDeviceToParentWithConnectionMedium(const TopoNodePtr& child, const TopoNodePtr& parent,
                                                   int32_t medium);
// The same for a child already hanging through a connection, whose medium
// and link data come from the two sides' device-list entries
// ({"interfaceType", "info"}; either may be null): the upstream device's
// entry of the child, and the child's entry of the upstream device.
void attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(
    const TopoNodePtr& child, const TopoNodePtr& parent, const wb::Dictionary* downstreamEntry,
    const wb::Dictionary* upstreamEntry);
// Takes `node` and its connection off the device above; that device, or
// null (and no change) when the node hangs through no connection.
TopoNodePtr detachFromParentDevice(const TopoNodePtr& node);
// Sorts the children of every node below and including `root` by each
// node's localized comparison.
void sortDeviceTreeChildren(const TopoNodePtr& root);

// The block of a walk: the node, and a flag that ends the walk once set.
using TopoEnumerationBlock = std::function<void(const TopoNodePtr& node, bool* stop)>;
// Parents first (option 0) or children first (option 1), children in their
// order; any other option visits nothing.
void enumerateTopoFromNodeWithOptionsUsingBlock(const TopoNodePtr& node, int32_t option,
                                                const TopoEnumerationBlock& block);
void enumerateTopoNodeChildrenRecursiveUsingBlockStopWithOptions(const TopoNodePtr& node,
                                                                 const TopoEnumerationBlock& block, bool* stop,
                                                                 int32_t option);

// The medium a device-list entry's "interfaceType" gives.
int32_t TopoTree_MediumForInterfaceType(const wb::Value* interfaceType);
