/*
 * Installs firmware on a base station from a download or a local file, showing progress in a modal
 * sheet and on the station's topology layer. Both starts meet in uploadAfterPause; startUpload
 * then registers for the setup controller's reports and hands over the image. Progress reports
 * move the bars, and the completion report closes the sheet and informs the delegate. Failures
 * before or at the upload's start go through an alert whose end restores the layer. The task holds
 * a reference to itself from start until taskComplete. A confirmation sheet passes the chosen file
 * or index to its target.
 */
#include "document/sheets/wb_firmware_update_task_controller.h"

#include "app/topoview/net_topo_object_layer.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/net/reachability.h"
#include "document/sheets/sheet_document.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_tasks.h"
#include "host/runtime/executor.h"
#include "setup/controllers/wb_setup_controller.h"
#include "update/firmware_images.h"

#include <QLabel>
#include <QProgressBar>

#include <chrono>

WB_LOG_CATEGORY_DEFINE(firmware_task, "firmware_task", kLogLevelNotice, 0);

namespace {

constexpr uint32_t kProgressSelector_TaskStarted = 27;
constexpr uint32_t kProgressSelector_FirmwareUpload = 29;
constexpr auto kUploadPause = std::chrono::seconds(1);

// One function shared by all controllers, created on first use and empty until
// setInternetAvailableCheck fills it.
std::function<bool()>& _InternetCheck() {
  static std::function<bool()> check;
  return check;
}

// A missing dictionary, a missing key and a value that is no number all give 0.0, so the caller
// can't tell them from a real zero.
double _Number(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  if (const wb::Number* number = value ? value->asNumber() : nullptr) return number->doubleValue();
  return 0.0;
}

// Accepts a boolean or a number, where any nonzero integer value counts as true. Everything else,
// including a missing key, is false.
bool _Flag(const wb::Dictionary* params, const char* key) {
  const wb::Value* value = params ? params->get(key) : nullptr;
  if (!value) return false;
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value();
  if (const wb::Number* number = value->asNumber()) return number->int64Value() != 0;
  return false;
}

}  // namespace

// Instances must be owned by a shared_ptr, because both start methods call shared_from_this.
std::shared_ptr<WBFirmwareUpdateTaskController> WBFirmwareUpdateTaskController::create() {
  return std::make_shared<WBFirmwareUpdateTaskController>();
}

WBFirmwareUpdateTaskController::WBFirmwareUpdateTaskController()
    : m_modalTaskController(WBGenericModalTaskSheetController::wbGenericModalTaskSheetController()) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
}

// Removal from the delegates goes by raw pointer, as shared_from_this no longer works in a
// destructor.
WBFirmwareUpdateTaskController::~WBFirmwareUpdateTaskController() {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
  setDelegate(nullptr);
  if (m_uploadPause) DispatchTimer_Cancel(m_uploadPause);
  if (m_targetSetupController) m_targetSetupController->settingsDelegates().remove(this);
}

// Applies to every controller in the process. An empty function brings back the reachability test.
void WBFirmwareUpdateTaskController::setInternetAvailableCheck(std::function<bool()> check) {
  _InternetCheck() = std::move(check);
}

// An installed check decides alone. Otherwise a missing reachability object counts as no
// connection.
bool WBFirmwareUpdateTaskController::isInternetAvailable() {
  if (_InternetCheck()) return _InternetCheck()();
  ReachabilityRef shared = Reachability::sharedReachabilityWithHostName();
  return shared && shared->currentReachabilityStatus() != kNetworkStatus_NotReachable;
}

// Set this before the upload starts: startUpload registers with the controller held at that
// moment, and taskComplete removes the registration from the one held then.
void WBFirmwareUpdateTaskController::setTargetSetupController(std::shared_ptr<WBSetupController> controller) {
  m_targetSetupController = std::move(controller);
}

void WBFirmwareUpdateTaskController::setTargetTopoObject(NetTopoObjectLayer* layer) { m_targetTopoObject = layer; }

NetTopoObjectLayer* WBFirmwareUpdateTaskController::targetTopoObject() const {
  return static_cast<NetTopoObjectLayer*>(m_targetTopoObject.data());
}

// Puts the same text in the sheet and in the layer's second line, overwriting the label that
// beginTaskOnLayer saved.
void WBFirmwareUpdateTaskController::setStatusText(const char* key) {
  const QString text = SheetDocument_DeskelText(key);
  m_modalTaskController->description()->setText(text);
  if (NetTopoObjectLayer* layer = targetTopoObject()) layer->setSecondaryLabel(text);
}

// Takes a fraction from 0 to 1. The layer gets it as it is, the sheet's bar gets whole percent cut
// down: 1/3 becomes 33. The bar needs the range 0 to 100 for this to show.
void WBFirmwareUpdateTaskController::setProgress(double fraction) {
  if (NetTopoObjectLayer* layer = targetTopoObject()) layer->setTopoProgressValue(static_cast<float>(fraction));
  m_modalTaskController->progress()->setValue(static_cast<int>(fraction * 100.0));
}

// Must run before the first setStatusText, or the saved label would be the status text instead of
// the layer's own. The layer stays dimmed and unselectable for the length of the task;
// errorSheetDidEnd undoes that after a failure.
void WBFirmwareUpdateTaskController::beginTaskOnLayer() {
  NetTopoObjectLayer* layer = targetTopoObject();
  if (!layer) return;
  m_originalLabel = layer->secondaryLabel();
  layer->setGhosted(true);
  layer->setSelectable(false);
  layer->setTopoBadgeNumber(0);
}

// Returning without an error means only that the download has begun; later results arrive through
// the callbacks. The self-reference taken first keeps the object alive even if the caller drops
// its own.
MXPStatus WBFirmwareUpdateTaskController::startDownloadAndInstallForDevice(const wb::Dictionary* entry) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
  m_activeTask = shared_from_this();
  if (!isInternetAvailable()) {
    WB_LOG(firmware_task, kLogLevelNotice, "### firmware download: no network connection\n");
    // beginTaskOnLayer has not run yet, but errorSheetDidEnd will write m_originalLabel back to
    // the layer, so it has to be saved here as well.
    if (NetTopoObjectLayer* layer = targetTopoObject()) m_originalLabel = layer->secondaryLabel();
    if (m_topoViewController) m_topoViewController->dismissPopoverIfVisible();
    errorAlertWithMessage(SheetDocument_DeskelText("SoftwareUpdateServerFailure"), QString());
    return kWBFirmwareUpdateStatus_NoNetwork;
  }
  if (!entry) {
    WB_LOG(firmware_task, kLogLevelError, "### firmware download: no firmware entry\n");
    m_activeTask.reset();  // nothing started: nothing holds the task
    return kMXPStatus_BadArgument;
  }
  sendTaskBegin();
  beginTaskOnLayer();
  if (m_topoViewController) m_topoViewController->dismissPopoverIfVisible();
  setStatusText("SoftwareUpdateDownloading");
  m_modalTaskController->progress()->setRange(0, 100);
  m_modalTaskController->progress()->setValue(0);
  m_modalTaskController->progress()->show();
  m_modalTaskController->beginModalTaskSheet();
  // The callbacks get a raw pointer as context. It stays valid because m_activeTask is released
  // only at the end of the task.
  const MXPStatus status = SoftwareUpdateUtilities_DownloadFirmwareAsync(
      entry, false, &WBFirmwareUpdateTaskController::downloadProgress,
      &WBFirmwareUpdateTaskController::downloadCompleted, this);
  // Whatever the reason, the caller gets the no-network status; the real code is only in the log.
  // The alert's end then releases the task.
  if (status != kMXPStatus_NoError) {
    WB_LOG(firmware_task, kLogLevelError, "### firmware download did not start: %d\n", status);
    m_modalTaskController->endModalTaskSheet();
    errorAlertWithMessage(SheetDocument_DeskelText("SoftwareUpdateServerFailure"), QString());
    return kWBFirmwareUpdateStatus_NoNetwork;
  }
  return kMXPStatus_NoError;
}

void WBFirmwareUpdateTaskController::downloadProgress(uint64_t received, uint64_t expected, void* context) {
  auto* self = static_cast<WBFirmwareUpdateTaskController*>(context);
  // An unknown size moves no bar.
  if (expected == 0) return;
  // With 5 of 20 bytes received the fraction is 0.25, which puts the sheet's bar at 25.
  self->setProgress(static_cast<double>(received) / static_cast<double>(expected));
}

// Moves the data out of the caller's reference. A null pointer becomes a null image, which the
// handler treats as a failure.
void WBFirmwareUpdateTaskController::downloadCompleted(MXPStatus status, wb::Ref<wb::Data>* data, void* context) {
  auto* self = static_cast<WBFirmwareUpdateTaskController*>(context);
  self->handleDownloadCompleted(status, data ? std::move(*data) : nullptr);
}

// Success without data is handled as a failed download, so uploadAfterPause gets an image in hand.
// On success the sheet stays up for the upload.
void WBFirmwareUpdateTaskController::handleDownloadCompleted(MXPStatus status, wb::Ref<wb::Data> data) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s %d\n", __func__, status);
  if (status == kMXPStatus_NoError && data) {
    uploadAfterPause(std::move(data));
    return;
  }
  WB_LOG(firmware_task, kLogLevelError, "### firmware download failed: %d\n", status);
  m_modalTaskController->endModalTaskSheet();
  errorAlertWithMessage(SheetDocument_DeskelText("SoftwareUpdateDownloadError"), QString());
}

// The sheet goes up before the file is checked, and the check runs within this call. Unlike the
// download start, a failure returns the check's own status.
MXPStatus WBFirmwareUpdateTaskController::startLocalInstallForDevice(const QString& path) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
  m_activeTask = shared_from_this();
  sendTaskBegin();
  beginTaskOnLayer();
  if (m_topoViewController) m_topoViewController->dismissPopoverIfVisible();
  setStatusText("SoftwareUpdatePreparing");
  m_modalTaskController->progress()->setRange(0, 0);  // indeterminate, animated
  m_modalTaskController->progress()->show();
  m_modalTaskController->beginModalTaskSheet();
  wb::Ref<wb::Data> image;
  const MXPStatus status = SoftwareUpdateUtilities_VerifyFirmwareFile(path.toStdString(), &image);
  if (status != kMXPStatus_NoError) {
    WB_LOG(firmware_task, kLogLevelError, "### chosen firmware file not installed: %d\n", status);
    m_modalTaskController->endModalTaskSheet();
    // A bad signature has its own message; all other failures share the file error.
    errorAlertWithMessage(SheetDocument_DeskelText(status == kWBFirmwareUpdateStatus_BadSignature ? "SoftwareUpdateValidationError"
                                                                                     : "SoftwareUpdateFileError"),
                          QString());
    return status;
  }
  uploadAfterPause(std::move(image));
  return kMXPStatus_NoError;
}

void WBFirmwareUpdateTaskController::uploadAfterPause(wb::Ref<wb::Data> image) {
  // The image waits a second before it goes, on a timer: the window keeps working.
  std::weak_ptr<WBFirmwareUpdateTaskController> weak = weak_from_this();
  // The closure holds the image strongly but the task weakly. A strong reference would form a
  // cycle, since the task owns the timer and the timer owns the closure.
  m_uploadPause = DispatchTimer_Create(MainThreadExecutor(), kUploadPause, ClockDuration::zero(), [weak, image]() {
    if (auto self = weak.lock()) self->startUpload(image);
  });
}

// The image is taken by value, so it survives even if resetting the timer destroys the closure
// that held the other reference.
void WBFirmwareUpdateTaskController::startUpload(wb::Ref<wb::Data> image) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s %zu bytes\n", __func__, image ? image->size() : size_t(0));
  m_uploadPause.reset();
  // This status stands if there is no setup controller, which sends that case down the same
  // failure path as a refused upload.
  MXPStatus status = kMXPStatus_NotInitialized;
  if (m_targetSetupController) {
    // Registered before the upload starts, so that no early report is missed. The failure branch
    // takes the registration back.
    m_targetSetupController->settingsDelegates().add(shared_from_this());
    status = m_targetSetupController->taskUploadFirmwareAsync(image.get());
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(firmware_task, kLogLevelError, "### firmware upload did not start: %d\n", status);
    if (m_targetSetupController) m_targetSetupController->settingsDelegates().remove(this);
    m_modalTaskController->endModalTaskSheet();
    errorAlertWithMessage(SheetDocument_DeskelText("SoftwareUpdateDownloadError"), QString());
  }
}

// Limits the reports to the two operations this class handles.
bool WBFirmwareUpdateTaskController::implements(SettingsUIDelegate::Operation operation) const {
  return operation == SettingsUIDelegate::Operation::TaskProgressUpdated ||
         operation == SettingsUIDelegate::Operation::TaskComplete;
}

// The figures sit in a dictionary nested inside params; without it the report is dropped. The
// task-started selector shows an endless bar, the upload selector drives the real progress, and
// other selectors change nothing.
void WBFirmwareUpdateTaskController::settingsTaskProgressUpdatedTaskStatusParamDictForController(
    uint32_t selector, uint32_t, MXPStatus, const wb::Dictionary* params, WBSetupController*) {
  const wb::Value* value = params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  const wb::Dictionary* report = value ? value->asDictionary() : nullptr;
  if (!report) return;
  NetTopoObjectLayer* layer = targetTopoObject();
  QProgressBar* bar = m_modalTaskController->progress();
  if (selector == kProgressSelector_TaskStarted) {
    setStatusText("SoftwareUpdatePreparing");
    bar->setRange(0, 0);
    if (layer) layer->setTopoProgressValue(0.0f);
    return;
  }
  if (selector != kProgressSelector_FirmwareUpload) return;
  // Done once, at the first upload report: the bar leaves its endless state before setProgress
  // needs the 0 to 100 range. The flag also tells the later steps that the upload was under way.
  if (!m_updating) {
    setStatusText("SoftwareUpdateUpdating");
    bar->setRange(0, 100);
    m_updating = true;
  }
  const double total = _Number(report, kBSConfigurationFirmwareStatus_TotalBytesKey);
  const double current = _Number(report, kBSConfigurationFirmwareStatus_CurrentBytesKey);
  const bool complete = _Flag(report, kBSConfigurationFirmwareStatus_UploadComplete);
  // A nonzero total wins over the complete flag, and the test avoids dividing by zero. For
  // example, 3,000,000 of 12,000,000 bytes gives 0.25. Only a zero or missing total lets the flag
  // start the restart phase.
  if (total != 0.0) {
    setProgress(current / total);
    return;
  }
  if (!complete) return;
  // The restart phase.
  setProgress(1.0);
  // The later call decides what remains: both the layer and the sheet's bar end at zero for the
  // restart.
  setProgress(0.0);
  if (layer) layer->setSecondaryLabel(SheetDocument_DeskelText("SoftwareUpdateRestarting"));
  if (m_topoViewController && layer) m_topoViewController->deviceWasChanged(layer);
  m_modalTaskController->deviceRestartingPhase();
}

// Runs for success and failure alike, without an alert: the status goes to the delegate, along
// with the saved label and layer. The info must be filled before taskComplete, which clears
// m_updating. The local reference keeps the object alive while taskComplete drops the others.
void WBFirmwareUpdateTaskController::settingsTaskCompleteWithResultResponseDictForController(MXPStatus status,
                                                                                             const wb::Dictionary*,
                                                                                             WBSetupController*) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s %d\n", __func__, status);
  // One delivery per task: later reports of this controller are not ours.
  std::shared_ptr<WBFirmwareUpdateTaskController> keep = shared_from_this();
  m_modalTaskController->endModalTaskSheet();
  WBTaskInfo info;
  info.updating = m_updating;
  info.originalLabel = m_originalLabel;
  info.targetTopoObject = targetTopoObject();
  sendTaskComplete(status, info);
  taskComplete();
}

// The common last step of completion and of a closed error alert. Releasing m_activeTask may
// destroy the object, so it has to stay the final statement, and callers must not touch members
// afterwards unless they hold a reference.
void WBFirmwareUpdateTaskController::taskComplete() {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
  if (m_targetSetupController) m_targetSetupController->settingsDelegates().remove(this);
  m_updating = false;
  m_activeTask.reset();
}

// Returns without waiting for an answer. The task stays alive until errorSheetDidEnd, which does
// the cleanup, so callers must not call taskComplete themselves.
void WBFirmwareUpdateTaskController::errorAlertWithMessage(const QString& message, const QString& informative) {
  auto* alert = new WBAlert(m_modalTaskController->hostingWindow());
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  alert->addButtonWithTitle(SheetDocument_DeskelText("OK"));
  m_errorAlert = alert;
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_modalTaskController->hostingWindow(), SheetDidEnd::make(this, &WBFirmwareUpdateTaskController::errorSheetDidEnd),
      nullptr);
}

// Gives the layer back its saved label and an empty bar. Dimming is lifted only if no upload
// progress had been seen; taskComplete comes last because it clears the flag tested here.
void WBFirmwareUpdateTaskController::errorSheetDidEnd(QWidget* sheet, int, void*) {
  WB_LOG(firmware_task, kLogLevelTrace, "%s\n", __func__);
  if (sheet) sheet->hide();
  if (NetTopoObjectLayer* layer = targetTopoObject()) {
    if (m_topoViewController) m_topoViewController->deviceWasChanged(layer);
    layer->setTopoProgressValue(0.0f);
    layer->setSecondaryLabel(m_originalLabel);
    if (!m_updating) {
      layer->setGhosted(false);
      layer->setSelectable(true);
    }
  }
  taskComplete();
}

// ConfirmFirmwareUpdateViewController

ConfirmFirmwareUpdateViewController::ConfirmFirmwareUpdateViewController(QWidget* window, QObject* context,
                                                                         QString path, int64_t index)
    : RestartBaseStationViewController(window, context), m_firmwareFile(std::move(path)), m_firmwareIndex(index) {}

// An empty path gives null instead of a sheet. That lets sheetDidEnd take a non-empty path as the
// sign that a file was chosen.
ConfirmFirmwareUpdateViewController*
ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(QWidget* window,
                                                                                                const QString& path,
                                                                                                QObject* context) {
  if (path.isEmpty()) return nullptr;
  return new ConfirmFirmwareUpdateViewController(window, context, path, kNoFirmwareIndex);
}

// Index 0 is valid; negative values give null. The path is left empty so that sheetDidEnd takes
// the index branch.
ConfirmFirmwareUpdateViewController*
ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(QWidget* window,
                                                                                                 int64_t index,
                                                                                                 QObject* context) {
  if (index < 0) return nullptr;
  return new ConfirmFirmwareUpdateViewController(window, context, QString(), index);
}

void ConfirmFirmwareUpdateViewController::sheetDidEnd(int returnCode) {
  if (returnCode != kConfirmationSheetReturn_OK) return;
  // The context is a plain QObject, so the cast checks at run time that it is an update target. It
  // gives null if the context is gone or of another type, and the confirmation then has no effect
  // beyond the log.
  auto* target = dynamic_cast<WBFirmwareUpdateTarget*>(contextInfo());
  if (!target) {
    WB_LOG(firmware_task, kLogLevelNotice, "### firmware update confirmed, but its pane is gone\n");
    return;
  }
  if (!m_firmwareFile.isEmpty()) {
    target->updateFirmwareByURL(m_firmwareFile);
  } else {
    target->updateFirmwareByIndex(m_firmwareIndex);
  }
}
