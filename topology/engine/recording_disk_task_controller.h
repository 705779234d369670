#pragma once
// A disk-task controller for topology's own tests: it records what it is
// made for and shown on, and follows nothing. Test code only; the program
// registers the settings document's WBDiskTaskController instead.
#include "host/runtime/main_loop.h"
#include "topology/engine/topo_disk_task_controller.h"

#include <memory>
#include <mutex>
#include <vector>

class RecordingDiskTaskController final : public DiskTaskController {
 public:
  struct Made {
    const WBSetupController* controller = nullptr;  // identity only
    bool onMainThread = false;
  };
  // The factory a test registers.
  static DiskTaskControllerFactory factory() {
    return [](const std::shared_ptr<WBSetupController>& controller) -> std::shared_ptr<DiskTaskController> {
      {
        std::lock_guard<std::mutex> guard(lock());
        made_().push_back(Made{controller.get(), MainLoop_IsMainThread()});
      }
      return std::make_shared<RecordingDiskTaskController>(controller.get());
    };
  }
  // Every controller made so far, oldest first; any thread.
  static std::vector<Made> made() {
    std::lock_guard<std::mutex> guard(lock());
    return made_();
  }
  static void forgetMade() {
    std::lock_guard<std::mutex> guard(lock());
    made_().clear();
  }

  explicit RecordingDiskTaskController(const WBSetupController* controller) : m_controller(controller) {}
  void setTopoUIObject(TopoNodeContext* layer) override { m_layer = layer; }
  TopoNodeContext* topoUIObject() const { return m_layer; }
  const WBSetupController* controller() const { return m_controller; }

 private:
  static std::mutex& lock() {
    static std::mutex held;
    return held;
  }
  static std::vector<Made>& made_() {  // guarded by lock()
    static std::vector<Made> list;
    return list;
  }
  const WBSetupController* const m_controller;  // identity only
  TopoNodeContext* m_layer = nullptr;           // not owned; main thread
};
