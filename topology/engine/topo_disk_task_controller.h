#pragma once
// The controller that follows a base station's running disk task (erase,
// archive, migration) and shows its progress on the station's layer. It is
// an interface object of the settings document's layer, above topology: the
// program registers how to make one at start-up (the settings document's
// WBDiskTaskController). Made, given its layer and dropped on the main
// thread only.
#include "topology/nodes/topo_node_links.h"

#include <functional>
#include <memory>

class WBSetupController;

class DiskTaskController : public TopoDiskTask {
 public:
  // The layer the task's progress shows on; not owned.
  virtual void setTopoUIObject(TopoNodeContext* layer) = 0;
};

// Makes a controller following the disk task of `controller` (it joins the
// controller's settings delegates). Main thread.
using DiskTaskControllerFactory =
    std::function<std::shared_ptr<DiskTaskController>(const std::shared_ptr<WBSetupController>& controller)>;

// An empty factory unregisters.
void DiskTaskController_RegisterFactory(DiskTaskControllerFactory factory);
// initTaskStatusWithController: a new controller, or null when no factory is
// registered (logged). Main thread only: elsewhere it refuses (logged).
std::shared_ptr<DiskTaskController> DiskTaskController_InitTaskStatusWithController(
    const std::shared_ptr<WBSetupController>& controller);
