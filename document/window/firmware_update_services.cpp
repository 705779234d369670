// The document layer's registration of the firmware update task the main
// window starts for a base station of the topology.
#include "app/mainwindow/wb_firmware_update_services.h"
#include "app/topoview/net_topo_object_layer.h"
#include "document/sheets/wb_firmware_update_task_controller.h"

namespace {

// The task's delegate and topology for one start: it hands both on to the
// request's functions. A child of the task's progress sheet, it ends with
// the task, however the task ends.
class FirmwareTaskRelay final : public QObject, public WBTaskControllerDelegate, public WBFirmwareTaskTopology {
 public:
  FirmwareTaskRelay(WBFirmwareUpdateRequest request, QObject* parent)
      : QObject(parent), m_request(std::move(request)) {}

  bool implements(Operation operation) const override { return operation == Operation::TaskComplete; }
  void taskControllerTaskCompleteTaskInfo(WBTaskController*, MXPStatus status, const WBTaskInfo& info) override {
    WBFirmwareTaskEnd end;
    end.status = status;
    end.updating = info.updating;
    end.originalLabel = info.originalLabel;
    end.targetTopoObject = static_cast<NetTopoObjectLayer*>(info.targetTopoObject);
    if (m_request.taskComplete) m_request.taskComplete(end);
  }
  bool dismissPopoverIfVisible() override {
    return m_request.dismissPopoverIfVisible ? m_request.dismissPopoverIfVisible() : false;
  }
  void deviceWasChanged(NetTopoObjectLayer* layer) override {
    if (m_request.deviceWasChanged) m_request.deviceWasChanged(layer);
  }

 private:
  WBFirmwareUpdateRequest m_request;
};

MXPStatus StartDownloadAndInstall(const WBFirmwareUpdateRequest& request) {
  // The task holds itself while it runs.
  std::shared_ptr<WBFirmwareUpdateTaskController> task = WBFirmwareUpdateTaskController::create();
  auto* relay = new FirmwareTaskRelay(request, task->modalTaskController());
  task->setDelegate(relay);
  task->modalTaskController()->setHostingWindow(request.hostingWindow);
  task->setTopoViewController(relay);
  task->setTargetTopoObject(request.targetTopoObject);
  task->setTargetSetupController(request.targetSetupController);
  return task->startDownloadAndInstallForDevice(request.versionInfo.get());
}

}  // namespace

void WBFirmwareUpdateServices_RegisterDocumentLayer() {
  WBFirmwareUpdateServices_Shared().startDownloadAndInstallForDevice = StartDownloadAndInstall;
}
