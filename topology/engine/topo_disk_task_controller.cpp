#include "topology/engine/topo_disk_task_controller.h"

#include "core/log/log.h"
#include "host/runtime/main_loop.h"

#include <mutex>
#include <utility>

WB_LOG_CATEGORY_DEFINE(topo_disk_task, "topo_disk_task", kLogLevelNotice, 0);

namespace {

std::mutex gLock;
DiskTaskControllerFactory gFactory;                // guarded by gLock
std::vector<DiskTaskController_interim::Made> gMade;  // guarded by gLock

}  // namespace

void DiskTaskController_RegisterFactory(DiskTaskControllerFactory factory) {
  std::lock_guard<std::mutex> guard(gLock);
  gFactory = std::move(factory);
}

std::shared_ptr<DiskTaskController> DiskTaskController_InitTaskStatusWithController(
    const std::shared_ptr<WBSetupController>& controller) {
  if (!MainLoop_IsMainThread()) {
    WB_LOG(topo_disk_task, kLogLevelError, "### disk task controller asked for off the main thread");
    return nullptr;
  }
  DiskTaskControllerFactory factory;
  {
    std::lock_guard<std::mutex> guard(gLock);
    factory = gFactory;
  }
  if (!factory) {
    WB_LOG(topo_disk_task, kLogLevelError, "### no disk task controller registered");
    return nullptr;
  }
  return factory(controller);
}

DiskTaskControllerFactory DiskTaskController_interim::factory() {
  return [](const std::shared_ptr<WBSetupController>& controller) -> std::shared_ptr<DiskTaskController> {
    {
      std::lock_guard<std::mutex> guard(gLock);
      gMade.push_back(Made{controller.get(), MainLoop_IsMainThread()});
    }
    return std::make_shared<DiskTaskController_interim>(controller.get());
  };
}

std::vector<DiskTaskController_interim::Made> DiskTaskController_interim::made() {
  std::lock_guard<std::mutex> guard(gLock);
  return gMade;
}

void DiskTaskController_interim::forgetMade() {
  std::lock_guard<std::mutex> guard(gLock);
  gMade.clear();
}
