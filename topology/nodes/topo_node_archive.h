#pragma once
// The node classes as a keyed archive knows them, and the check that a
// decoded tree is a tree. Any thread.
#include "host/values/keyed_archive.h"
#include "topology/nodes/topo_node.h"

// The registry that makes the node classes by name, each knowing its
// superclasses, so that a decode accepting kTopoNodeClass accepts them all.
const wb::KeyedArchiveRegistry& TopoNode_ArchiveRegistry();

// Run once every key is decoded: refuses the archive (kMXPStatus_Malformed,
// through the coder) when a decoded node is its own ancestor, is a child of
// two nodes, or is a child of a node that is not its parent; the links of
// every decoded node are then cut, so that nothing of the refused tree
// stays linked. Returns the coder's status.
MXPStatus TopoNode_FinishDecoding(wb::KeyedUnarchiver& coder);
