#pragma once
// The controller that follows a base station's running disk task (erase,
// archive, migration) and shows its progress on the station's layer. It is
// an interface object of the settings document's layer, above topology: the
// program registers how to make one at start-up. Made, given its layer and
// dropped on the main thread only.
#include "topology/nodes/topo_node_links.h"

#include <functional>
#include <memory>
#include <vector>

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

// Interim: records what it is made for and shown on, and follows nothing.
// The settings document's disk-task controller replaces it.
class DiskTaskController_interim final : public DiskTaskController {
 public:
  struct Made {
    const WBSetupController* controller = nullptr;  // identity only
    bool onMainThread = false;
  };
  // The factory the program registers in its place.
  static DiskTaskControllerFactory factory();
  // Every controller made so far, oldest first; any thread.
  static std::vector<Made> made();
  static void forgetMade();

  explicit DiskTaskController_interim(const WBSetupController* controller) : m_controller(controller) {}
  void setTopoUIObject(TopoNodeContext* layer) override { m_layer = layer; }
  TopoNodeContext* topoUIObject() const { return m_layer; }
  const WBSetupController* controller() const { return m_controller; }

 private:
  const WBSetupController* const m_controller;  // identity only
  TopoNodeContext* m_layer = nullptr;           // not owned; main thread
};
