/*
 * Checks disk task requests before handing them to the setup controller, and turns the
 * controller's progress reports into a bar value and a line of text on a topology layer. An
 * instance joins the controller's settings delegates when it is made and again after each start it
 * makes successfully; it leaves them on completion. Reports arrive through the progress callback,
 * which filters them and passes them to updateDiskTaskProgress. The label found at the first
 * report is kept until completion, when it is put back. Controller and layer are both held weakly,
 * so either may vanish during a task.
 */
#include "document/sheets/wb_disk_task_controller.h"

#include "app/topoview/net_topo_object_layer.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/text/name_text.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "setup/controllers/wb_setup_controller.h"

#include <algorithm>
#include <initializer_list>

WB_LOG_CATEGORY_DEFINE(disk_task, "disk_task", kLogLevelNotice, 0);

namespace {

constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

// Tests only that the keys are present; the types and contents of the values are left to the
// controller.
bool _HasKeys(const wb::Dictionary* request, std::initializer_list<const char*> keys) {
  return std::all_of(keys.begin(), keys.end(), [&](const char* key) { return request->contains(key); });
}

// A missing entry or one that is not a number reads as 0, which the progress code treats as
// unknown.
double _Double(const wb::Dictionary* status, const char* key) {
  const wb::Value* value = status->get(key);
  return value && value->isNumber() ? value->asNumber()->doubleValue() : 0.0;
}

uint64_t _Unsigned(const wb::Dictionary* status, const char* key) {
  const wb::Value* value = status->get(key);
  if (!value || !value->isNumber()) return 0;
  // The sign is tested on the double first, so a negative number reads as 0, like a missing one,
  // and is never asked for as unsigned.
  const double number = value->asNumber()->doubleValue();
  return number > 0 ? value->asNumber()->uint64Value() : 0;
}

QString _Qt(const wb::Ref<wb::String>& text) { return text ? QString::fromStdString(text->str()) : QString(); }

QString _Deskel(const char* key) { return _Qt(LocString_FromTable(key, kDeskelTable)); }

// A missing format string is filled as an empty one. The arguments must come in the order the
// table's format expects.
QString _Fill(const char* key, std::initializer_list<LocFormatArgument> arguments) {
  wb::Ref<wb::String> format = LocString_FromTable(key, kDeskelTable);
  return _Qt(LocString_FillFormat(format ? format->view() : std::string_view(), arguments));
}

std::string _Text(const wb::Ref<wb::String>& text) { return text ? text->str() : std::string(); }

}  // namespace

MXPStatus WBDiskTaskController::startDiskEraseTaskForController(const wb::Dictionary* request,
                                                                WBSetupController* controller) {
  WB_LOG(disk_task, kLogLevelTrace, "%s\n", __func__);
  // The null checks come first because _HasKeys dereferences the request.
  if (!request || !controller ||
      !_HasKeys(request, {kDiskTaskRequest_Message, kDiskTaskRequest_Method, kDiskTaskRequest_VolumeName,
                          kDiskTaskRequest_UUID})) {
    WB_LOG(disk_task, kLogLevelError, "### erase request refused: a part is missing\n");
    return kMXPStatus_BadArgument;
  }
  // The status tells only whether the task was started; its outcome comes later through the
  // completion callback.
  const MXPStatus status = controller->taskEraseDiskAsync(request);
  if (status != kMXPStatus_NoError) WB_LOG(disk_task, kLogLevelError, "### erase not started: %#m\n", status);
  return status;
}

MXPStatus WBDiskTaskController::startDiskArchiveTaskForController(const wb::Dictionary* request,
                                                                  WBSetupController* controller) {
  WB_LOG(disk_task, kLogLevelTrace, "%s\n", __func__);
  if (!request || !controller ||
      !_HasKeys(request, {kDiskTaskRequest_Message, kDiskTaskRequest_SourceUUID, kDiskTaskRequest_DestinationUUID,
                          kDiskTaskRequest_ArchiveName})) {
    WB_LOG(disk_task, kLogLevelError, "### archive request refused: a part is missing\n");
    return kMXPStatus_BadArgument;
  }
  const MXPStatus status = controller->taskArchiveDiskAsync(request);
  if (status != kMXPStatus_NoError) WB_LOG(disk_task, kLogLevelError, "### archive not started: %#m\n", status);
  return status;
}

QString WBDiskTaskController::validateDiskName(const QString& name) {
  if (name.isNull()) return QString();
  const QByteArray utf8 = name.toUtf8();
  // Converting a lone surrogate to UTF-8 replaces it, so the text decoded again differs from the
  // name. Without this test the replacement would be checked in place of what was typed.
  if (QString::fromUtf8(utf8) != name) return QString();  // no UTF-8 form (lone surrogates)
  // Room for the 27 bytes a name may have and a terminating zero.
  char valid[28];
  const bool changed = VolumeName_MakeValid(utf8.constData(), static_cast<size_t>(utf8.size()), valid, sizeof valid);
  // The corrected name is dropped: any correction means the name was not valid as typed, so "a/b"
  // gives a null string and not a repaired name.
  return changed ? QString() : name;
}

std::shared_ptr<WBDiskTaskController> WBDiskTaskController::initTaskStatusWithController(
    const std::shared_ptr<WBSetupController>& controller) {
  WB_LOG(disk_task, kLogLevelTrace, "%s\n", __func__);
  // The constructor is private, so make_shared cannot be used. A shared_ptr must own the object
  // before joinSettingsDelegates, which calls shared_from_this.
  std::shared_ptr<WBDiskTaskController> made(new WBDiskTaskController);
  made->m_controller = controller;
  made->joinSettingsDelegates();
  return made;
}

WBDiskTaskController::~WBDiskTaskController() { WB_LOG(disk_task, kLogLevelTrace, "%s\n", __func__); }

void WBDiskTaskController::joinSettingsDelegates() {
  // Does nothing when the controller has gone or was never given.
  if (std::shared_ptr<WBSetupController> controller = m_controller.lock()) {
    controller->settingsDelegates().add(std::static_pointer_cast<SettingsUIDelegate>(shared_from_this()));
  }
}

void WBDiskTaskController::leaveSettingsDelegates() {
  if (std::shared_ptr<WBSetupController> controller = m_controller.lock()) {
    controller->settingsDelegates().remove(this);
  }
}

MXPStatus WBDiskTaskController::startDiskEraseTask(const wb::Dictionary* request) {
  const MXPStatus status = startDiskEraseTaskForController(request, setupController());
  // Completion takes the object off the delegates, so a new task has to add it again. A refused
  // start leaves the registration as it was.
  if (status == kMXPStatus_NoError) joinSettingsDelegates();
  return status;
}

MXPStatus WBDiskTaskController::startDiskArchiveTask(const wb::Dictionary* request) {
  const MXPStatus status = startDiskArchiveTaskForController(request, setupController());
  if (status == kMXPStatus_NoError) joinSettingsDelegates();
  return status;
}

NetTopoObjectLayer* WBDiskTaskController::topoUIObject() const { return m_layer.data(); }

void WBDiskTaskController::setTopoUIObject(TopoNodeContext* layer) {
  // A context that is not a drawn layer becomes null, which clears the current layer.
  setTopoUIObjectLayer(dynamic_cast<NetTopoObjectLayer*>(layer));
}

void WBDiskTaskController::setTopoUIObjectLayer(NetTopoObjectLayer* layer) {
  m_layer = layer;
  // The remembered label belongs to the former layer; kept, it would be written onto the new one
  // at completion.
  m_labelBeforeTask.reset();
}

void WBDiskTaskController::updateDiskTaskProgress(const wb::Dictionary* report) {
  if (!report) return;
  bool erase = true;
  // The erase entry is looked up first, so a report holding both entries is shown as an erase.
  const wb::Value* entry = report->get(kDiskTaskStatus_Erase);
  if (!entry || !entry->isDictionary()) {
    erase = false;
    entry = report->get(kDiskTaskStatus_Archive);
    if (!entry || !entry->isDictionary()) return;
  }
  const wb::Dictionary* status = entry->asDictionary();
  const wb::Value* state = status->get("status");
  const bool starting = state && state->isString() && state->asString()->str() == "starting";
  const double total = _Double(status, "bytesTotal");
  const double done = _Double(status, "bytesDone");
  const uint64_t estimate = _Unsigned(status, "timeEstimate");
  const std::string timeText = _Text(LocString_DurationDescription(estimate));

  // Taken only once per task and before the label is overwritten below; a later capture would save
  // progress text as the label to restore.
  if (m_layer && !m_labelBeforeTask) m_labelBeforeTask = m_layer->secondaryLabel();
  // Without both byte counts the bar stays where it is, which also avoids dividing by 0. 512 of
  // 2048 gives 0.25, and a count beyond the total is held at 1.
  if (done > 0 && total > 0 && m_layer) {
    m_layer->setTopoProgressValue(static_cast<float>(std::clamp(done / total, 0.0, 1.0)));
  }

  QString text;
  if (erase) {
    const uint64_t passTotal = _Unsigned(status, "passTotal");
    const uint64_t passDone = _Unsigned(status, "passDone");
    // Tested before the estimate, because a starting report can also have an estimate of 0 and
    // would otherwise read as estimating.
    if (starting) {
      text = _Deskel("EraseTaskStarting");
    } else if (estimate == 0) {
      text = _Deskel("EstimatingTimeToComplete");
    } else if (passTotal < 2) {
      // A missing pass count reads as 0 and is treated like a single pass, so neither shows pass
      // numbers.
      text = _Fill("EraseTaskInProgressTime", {timeText});
    } else {
      text = _Fill("EraseTaskInProgressTimePass",
                   {_Text(LocString_FromInteger(static_cast<int64_t>(passDone + 1))),
                    _Text(LocString_FromInteger(static_cast<int64_t>(passTotal))), timeText});
    }
  } else if (starting) {
    text = _Deskel("ArchiveTaskStarting");
  } else if (estimate == 0) {
    text = _Deskel("EstimatingTimeToComplete");
  } else {
    text = _Fill("ArchiveDiskInProgressTimeProgress",
                 {_Text(LocString_FileSizeDescription(static_cast<uint64_t>(std::max(done, 0.0)))),
                  _Text(LocString_FileSizeDescription(static_cast<uint64_t>(std::max(total, 0.0)))), timeText});
  }
  // Kept even without a layer, so the text can be read when nothing is drawn.
  m_lastStatusText = text;
  if (m_layer) m_layer->setSecondaryLabel(text);
}

bool WBDiskTaskController::implements(SettingsUIDelegate::Operation operation) const {
  return operation == SettingsUIDelegate::Operation::TaskProgressUpdated ||
         operation == SettingsUIDelegate::Operation::TaskComplete;
}

void WBDiskTaskController::settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t selector, uint32_t,
                                                                                       MXPStatus,
                                                                                       const wb::Dictionary* params,
                                                                                       WBSetupController*) {
  // Other progress selectors go through the same callback and are ignored here.
  if (selector != eBSConfigurationProgressSelector_DiskTaskProgress || !params) return;
  const wb::Value* report = params->get(kBSAssistantProgressKey_DictionaryParameter);
  if (report && report->isDictionary()) updateDiskTaskProgress(report->asDictionary());
}

void WBDiskTaskController::settingsTaskCompleteWithResultResponseDictForController(MXPStatus status,
                                                                                   const wb::Dictionary*,
                                                                                   WBSetupController*) {
  WB_LOG(disk_task, kLogLevelTrace, "%s status %d\n", __func__, status);
  if (m_layer) {
    // Success and failure are treated alike: the status is only logged. The bar is reset in any
    // case, but the label only if a report had replaced it.
    m_layer->setTopoProgressValue(0.0f);
    if (m_labelBeforeTask) m_layer->setSecondaryLabel(*m_labelBeforeTask);
  }
  // Cleared so that the next task captures the label afresh.
  m_labelBeforeTask.reset();
  leaveSettingsDelegates();
}

void WBDiskTaskController_Register() {
  DiskTaskController_RegisterFactory(
      [](const std::shared_ptr<WBSetupController>& controller) -> std::shared_ptr<DiskTaskController> {
        return WBDiskTaskController::initTaskStatusWithController(controller);
      });
}
