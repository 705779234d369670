/*
 * Holds one process-wide factory behind a mutex and calls it to make disk task controllers, so
 * this code never names the concrete class.
 */
#include "topology/engine/topo_disk_task_controller.h"

#include "core/log/log.h"
#include "host/runtime/main_loop.h"

#include <mutex>
#include <utility>

WB_LOG_CATEGORY_DEFINE(topo_disk_task, "topo_disk_task", kLogLevelNotice, 0);

namespace {

std::mutex gLock;
DiskTaskControllerFactory gFactory;  // guarded by gLock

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
  // The factory is copied under the lock and called after its release. A factory that itself
  // registers another one would otherwise block on the mutex, which is not recursive.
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
