#pragma once
// The visual status of the topology's device layers, as the layer manager's
// events change it: ghosting and selectability, the status light, the
// problem badge, and the status text a base station shows while a device
// task pauses it (its own label saved and brought back afterwards). The
// topology view controller calls these from its manager-delegate methods.
// Main thread only.
#include "topology/nodes/topo_node.h"

class NetTopoObjectLayer;

class TopologyViewControllerCommon {
 public:
  // From the node's read status: paused for a task (ghosted, the task's
  // text); restored from a saved topology (ghosted, not selectable); not
  // found (ghosted but selectable, the warning badge, its connection
  // ghosted); otherwise shown as read, a base station with its problem
  // count and light, the Internet green when connected, else amber.
  static void updateDeviceVisualStatus(NetTopoObjectLayer* layer);
  // By the node's setup controller's task state: amber and the task's text,
  // with the label saved first unless one is saved already. Nothing
  // without both node and layer.
  static void beginNodePausePhaseUIUiNode(const TopoNodePtr& node, NetTopoObjectLayer* layer);
  // Not ghosted, selectable, no progress; a saved label is shown again and forgotten.
  static void endNodePausePhaseUI(NetTopoObjectLayer* layer);
};
