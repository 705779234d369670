// The main window's reactions to the topology's device events: each layer's
// status (through TopologyViewControllerCommon), the selected device's
// popover chosen again, task and write error alerts, and the required
// firmware update prompt with the download-and-install task it starts.
#include "app/mainwindow/topology_view_controller_common.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_types.h"
#include "setup/controllers/wb_setup_controller.h"
#include "update/software_update_feed.h"
#include "update/software_update_utilities.h"

#include <QDialog>
#include <QVBoxLayout>

#include <algorithm>

// Shared log category, defined elsewhere; the failure paths below write to it at notice level, so
// an error without an alert still leaves a trace.
WB_LOG_CATEGORY_EXTERN(topo_controller);

namespace {

// Looks a key up in the app's string table. When the lookup yields null the key itself is
// returned, so an alert shows something like "WVWriteError" instead of a blank line.
QString DeskelText(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

// Statuses of a disk task that come from the disk's permissions.
bool IsPermissionStatus(int32_t status) {
  return status == -6747 || status == -6746 || status == -6739 || status == -6738;
}

// These four choose between texts. The first two matter for an archive task, kStatusPassword keeps
// a failed write silent, and kStatusBadFirmware picks the firmware message over the generic one
// with its number.
constexpr int32_t kStatusNoSpace = -6763;
constexpr int32_t kStatusNotFound = -6727;
constexpr int32_t kStatusPassword = -16;
constexpr int32_t kStatusBadFirmware = -19;

}  // namespace

// Order matters here: the layer's look and the problem sheet are brought up to date first, then
// the app delegate hears of base stations, and last the popover is chosen, so it opens over a
// layer that already shows the new state.
void WBTopologyViewController::deviceWasChanged(NetTopoObjectLayer* layer) {
  if (layer == nullptr) return;
  TopologyViewControllerCommon::updateDeviceVisualStatus(layer);
  auto* station = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  updateAnyProblemMoreInfoSheets(layer);
  // The URL launch's auto-quit waits for base stations' problem flags to clear.
  if (station != nullptr && station->waveboxNode() != nullptr && m_appDelegate != nullptr) {
    // The reference keeps the dictionary alive while its raw pointer is in use by the delegate.
    const wb::Ref<wb::Dictionary> info = station->waveboxNode()->info();
    m_appDelegate->deviceWasChanged(info.get());
  }
  if (layer == m_selectedTopologyObject) {
    // Its popover is chosen again.
    m_selectedTopologyObject = nullptr;
    // The selection was cleared just before, so this call meets the layer as a fresh choice and
    // not as the one already shown. Afterwards the layer is the selected object again.
    displayInfoForNode(layer);
  }
}

// Narrower than deviceWasChanged: neither the app delegate nor the problem sheet is told. Any
// layer gets its new look, but a popover is replaced only for the selected base station.
void WBTopologyViewController::deviceHasGoneMissing(NetTopoObjectLayer* layer) {
  if (layer == nullptr) return;
  TopologyViewControllerCommon::updateDeviceVisualStatus(layer);
  auto* station = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  if (station == nullptr || layer != m_selectedTopologyObject) return;
  const auto node = station->waveboxNode();
  // A paused node is away because a task restarts or rewrites it, so its present popover stays up.
  if (node != nullptr && node->configReadStatus() != kTopoConfigRead_Paused) {
    // Now the missing popover.
    m_selectedTopologyObject = nullptr;
    displayInfoForNode(layer);
  }
}

// ---- alerts

void WBTopologyViewController::showStatusAlert(const QString& message, const QString& informative,
                                               const QString& button, void* context,
                                               void (WBTopologyViewController::*didEnd)(QWidget*, int, void*)) {
  // The alert is a child of the window, and the didEnd method is what hides it and schedules its
  // deletion. A null didEnd leaves the end callback empty, so nothing here would then dispose of
  // the sheet. The context travels unread to didEnd.
  auto* alert = new WBAlert(window());
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  alert->addButtonWithTitle(button);
  m_statusAlert = alert;
  SheetDidEnd end;
  if (didEnd != nullptr) end = SheetDidEnd::make(this, didEnd);
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(window(), end, context);
}

// Two task codes lead to an alert, and others are just logged. With "ArcI" a status of -6763 adds
// ArchiveSizeError; with "EraI" the same status adds nothing, because an erase explains permission
// failures alone. An unlisted status such as -36 shows the message without a second text.
void WBTopologyViewController::deviceHadTaskErrorTaskCodeStatus(NetTopoObjectLayer*, uint32_t taskCode,
                                                                 int32_t status) {
  WB_LOG(topo_controller, kLogLevelNotice, "### device task '%s' failed: %d\n", FourCCToNSString(taskCode)->str().c_str(),
         status);
  const char* message = nullptr;
  const char* informative = nullptr;
  if (taskCode == MXPCode("ArcI")) {
    message = "ArchiveDiskError";
    if (IsPermissionStatus(status)) {
      informative = "ArchivePermissionError";
    } else if (status == kStatusNoSpace) {
      informative = "ArchiveSizeError";
    } else if (status == kStatusNotFound) {
      informative = "ArchiveNotFoundError";
    }
  } else if (taskCode == MXPCode("EraI")) {
    message = "EraseDiskFailed";
    if (IsPermissionStatus(status)) informative = "ArchivePermissionError";
  } else {
    return;
  }
  // The null context tells the shared end handler that there is no layer to restore, so it merely
  // closes the sheet.
  showStatusAlert(DeskelText(message), informative != nullptr ? DeskelText(informative) : QString(), DeskelText("OK"),
                  nullptr, &WBTopologyViewController::errorSheetDidEndReturnCodeContextInfo);
}

void WBTopologyViewController::deviceHadWriteErrorStatus(NetTopoObjectLayer*, int32_t status) {
  WB_LOG(topo_controller, kLogLevelNotice, "### write to a base station failed: %d\n", status);
  // A cancelled write needs no alert, and a password failure asks for the password instead.
  if (status == kMXPStatus_Cancelled || status == kStatusPassword) return;
  showStatusAlert(DeskelText("WVWriteError"), QString(), DeskelText("OK"), nullptr,
                  &WBTopologyViewController::errorSheetDidEndReturnCodeContextInfo);
}

// ---- required firmware update

void WBTopologyViewController::requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* context) {
  // The context interface is implemented by the layer, so a dynamic_cast leads back to it. A null
  // context or one of another kind gives null and brings up no prompt.
  auto* layer = dynamic_cast<NetTopoWaveboxDeviceLayer*>(context);
  if (m_servicingRequiredFirmwareUpdate || layer == nullptr || layer->waveboxNode() == nullptr) return;
  const wb::Ref<wb::Dictionary> info = layer->waveboxNode()->info();
  const wb::Value* nameValue = BSUtilities_GetName(info.get());
  const wb::String* name = nameValue != nullptr ? nameValue->asString() : nullptr;
  QString message;
  if (name != nullptr && !name->str().empty()) {
    const wb::Ref<wb::String> format = LocString_FromTable("SoftwareUpdateFirmwareStrongSpecific", "WaveboxUtilityDeskel");
    message = QString::fromStdString(LocString_FillFormat(format->str(), {name->str()})->str());
  } else {
    message = DeskelText("SoftwareUpdateFirmwareStrong");
  }
  // Set before the sheet goes up, so a second notice arriving meanwhile is ignored. Declining
  // clears it; accepting leaves it set, which holds back later prompts too.
  m_servicingRequiredFirmwareUpdate = true;
  m_requiredUpdateLayer = layer;
  auto* alert = new WBAlert(window());
  alert->setMessageText(message);
  alert->addButtonWithTitle(DeskelText("SoftwareUpdateButton"));
  alert->addButtonWithTitle(DeskelText("kCancel"));
  m_statusAlert = alert;
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      window(), SheetDidEnd::make(this, &WBTopologyViewController::fwUpdateSheetDidEndReturnCodeContextInfo), layer);
}

void WBTopologyViewController::fwUpdateSheetDidEndReturnCodeContextInfo(QWidget* sheet, int returnCode, void*) {
  if (sheet != nullptr) {
    sheet->hide();
    sheet->deleteLater();
  }
  // The layer comes from the member and not from the context argument, and the member is emptied
  // for either answer so that it does not outlast its prompt.
  NetTopoObjectLayer* layer = m_requiredUpdateLayer;
  m_requiredUpdateLayer = nullptr;
  // Any code other than the first button's counts as declining, and the next notice may prompt
  // again.
  if (returnCode != kAlertFirstButtonReturn) {
    m_servicingRequiredFirmwareUpdate = false;
    return;
  }
  auto* station = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer);
  if (station == nullptr || station->waveboxNode() == nullptr) return;
  const auto node = station->waveboxNode();
  const wb::Ref<wb::Dictionary> info = node->info();
  // Version data is built from the node's info as it is now, after the answer, and compared with
  // the feed before anything is started.
  wb::Ref<wb::Dictionary> version = SoftwareUpdateUtilities_CopyDeviceVersionInfo(info.get());
  if (!version || !SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(SoftwareUpdateUtilities_GetFeedFlags(false),
                                                                      version.get())) {
    WB_LOG(topo_controller, kLogLevelNotice, "### required firmware update: the feed offers none for the device\n");
    return;
  }
  const WBFirmwareUpdateServices& services = WBFirmwareUpdateServices_Shared();
  if (!services.startDownloadAndInstallForDevice) return;
  WBFirmwareUpdateRequest request;
  request.hostingWindow = window();
  request.targetTopoObject = layer;
  request.targetSetupController = node->config();
  request.versionInfo = version;
  // The task can outlive this controller. Each callback checks the guarded pointer and does
  // nothing once the controller is gone.
  QPointer<WBTopologyViewController> self(this);
  request.dismissPopoverIfVisible = [self] {
    if (self) self->dismissPopoverIfVisible();
    return false;
  };
  request.deviceWasChanged = [self](NetTopoObjectLayer* changed) {
    if (self) self->deviceWasChanged(changed);
  };
  request.taskComplete = [self](const WBFirmwareTaskEnd& end) {
    if (self) self->taskControllerTaskCompleteTaskInfo(end);
  };
  const MXPStatus status = services.startDownloadAndInstallForDevice(request);
  if (status != kMXPStatus_NoError) {
    WB_LOG(topo_controller, kLogLevelNotice, "### required firmware update did not start: %d\n", status);
  }
}

// Success returns at once with no alert. On failure the end record is copied and kept until the
// alert is answered, because restoring the layer waits for that moment.
void WBTopologyViewController::taskControllerTaskCompleteTaskInfo(const WBFirmwareTaskEnd& end) {
  if (end.status == kMXPStatus_NoError) return;
  WB_LOG(topo_controller, kLogLevelNotice, "### firmware task failed: %d\n", end.status);
  auto shown = std::make_unique<ShownTaskEnd>();
  shown->end = end;
  shown->layer = end.targetTopoObject;
  // The address is taken before the move. It stays valid as the list grows, since the list holds
  // pointers and the record itself does not move.
  void* context = shown.get();
  m_taskEndsShown.push_back(std::move(shown));
  if (end.status == kStatusBadFirmware) {
    showStatusAlert(DeskelText("SoftwareUpdateBadFirmware"), QString(), DeskelText("OK"), context,
                    &WBTopologyViewController::errorSheetDidEndReturnCodeContextInfo);
  } else {
    showStatusAlert(DeskelText("WVBinaryError"), QString::fromStdString(LocString_FromInteger(end.status)->str()),
                    DeskelText("OK"), context, &WBTopologyViewController::errorSheetDidEndReturnCodeContextInfo);
  }
}

// Shared end of the task, write and firmware alerts. Only a firmware failure passes a context, and
// only then is there a layer to restore.
void WBTopologyViewController::errorSheetDidEndReturnCodeContextInfo(QWidget* sheet, int, void* context) {
  if (sheet != nullptr) {
    sheet->hide();
    sheet->deleteLater();
  }
  // The context is compared by address and not dereferenced, so a pointer that is not in the list
  // has no effect.
  auto it = std::find_if(m_taskEndsShown.begin(), m_taskEndsShown.end(),
                         [context](const auto& shown) { return shown.get() == context; });
  if (context == nullptr || it == m_taskEndsShown.end()) return;
  // Moved out before the erase, so the record survives for the rest of the method and the list no
  // longer holds it while deviceWasChanged runs.
  const std::unique_ptr<ShownTaskEnd> shown = std::move(*it);
  m_taskEndsShown.erase(it);
  NetTopoObjectLayer* layer = shown->layer;
  if (layer == nullptr) return;
  // The general update comes first, so the label and progress set below have the last word.
  deviceWasChanged(layer);
  layer->setTopoProgressValue(0.0F);
  layer->setSecondaryLabel(shown->end.originalLabel.value_or(QString()));
  // A device still updating stays ghosted and unselectable until discovery reports it back. A
  // missing value counts as not updating.
  if (!shown->end.updating.value_or(false)) {
    layer->setGhosted(false);
    layer->setSelectable(true);
  }
}
