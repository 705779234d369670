#pragma once
// What the main window uses of the firmware update task (document/sheets):
// starting a download and install for a base station of the topology. The
// document layer sits above app/ and registers the start at launch
// (WBFirmwareUpdateServices_RegisterDocumentLayer, called with the other
// document services). Without a registration nothing starts. Main thread only.
#include "host/status.h"
#include "host/values/value.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class NetTopoObjectLayer;
class QWidget;
class WBSetupController;

// How a firmware task ended, as the task reports it.
struct WBFirmwareTaskEnd {
  MXPStatus status = kMXPStatus_NoError;
  std::optional<bool> updating;          // the device took the firmware and restarts
  std::optional<QString> originalLabel;  // the layer's secondary label before the task
  NetTopoObjectLayer* targetTopoObject = nullptr;  // not owned; may be gone, see the caller's guard
};

struct WBFirmwareUpdateRequest {
  QWidget* hostingWindow = nullptr;  // hosts the progress sheet
  NetTopoObjectLayer* targetTopoObject = nullptr;
  std::shared_ptr<WBSetupController> targetSetupController;
  wb::Ref<wb::Dictionary> versionInfo;  // the feed's entry for the device
  // The topology's popover closes as the task starts, and the changed device is shown again.
  std::function<bool()> dismissPopoverIfVisible;
  std::function<void(NetTopoObjectLayer* layer)> deviceWasChanged;
  std::function<void(const WBFirmwareTaskEnd& end)> taskComplete;
};

struct WBFirmwareUpdateServices {
  // 0 once the task started (it then always ends through taskComplete),
  // else the task's status.
  std::function<MXPStatus(const WBFirmwareUpdateRequest& request)> startDownloadAndInstallForDevice;
};

// Implemented by the document layer.
void WBFirmwareUpdateServices_RegisterDocumentLayer();

inline WBFirmwareUpdateServices& WBFirmwareUpdateServices_Shared() {
  static WBFirmwareUpdateServices services;
  return services;
}
