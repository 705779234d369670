// WBSetupController: creation, teardown, the progress fan-out, the busy and
// completion bookkeeping, the host's Wi-Fi state around device work and the
// change of target. The settings surface, the passwords and the tasks live
// in the wb_setup_controller_*.cpp files beside this one.
#include "setup/controllers/wb_setup_controller.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/monitoring_prefs.h"
#include "setup/controllers/wb_setup_controller_internal.h"

// Creates and tears down the controller, tracks its target and busy state, and turns engine
// reports into delegate calls. The constructor registers a progress callback with itself as the
// raw refcon; each report is then fanned out to the setup and settings delegates, and a completion
// report also drives the bookkeeping. That bookkeeping restores the host's Wi-Fi state, clears the
// busy flags and carries out a target clearing that was put off while a task ran. Teardown
// detaches the callbacks before it releases the contexts, and a recursive lock covers the release
// because background work uses the same contexts.
WB_LOG_CATEGORY_DEFINE(setup_controller, "setup_controller", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

// --- Creation and teardown ---

std::shared_ptr<WBSetupController> WBSetupController::setupController() {
  // Shared ownership is required: sharedSelf() works through weak_from_this(), and the progress
  // callback ignores reports for a controller that no shared_ptr owns.
  auto controller = std::make_shared<WBSetupController>();
  // Returning null drops the only reference, so the destructor releases whichever context was made
  // before the failure.
  if (!controller->valid()) return nullptr;
  return controller;
}

// Failure is not thrown but left visible through valid(). Without a configuration context the
// settings context is not attempted, since it has to be linked to one.
WBSetupController::WBSetupController() {
  MXPStatus status = BSConfiguration_Create(&m_configContext);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelError, "### setup controller: no configuration context: %#m\n", status);
    m_configContext = nullptr;
    return;
  }
  // The refcon is a plain pointer and keeps nothing alive, so teardown has to clear both callbacks
  // before the controller goes away.
  BSConfiguration_SetProgressCallback(m_configContext, setupControllerProgressCallback, this);
  BSConfiguration_SetAssistantCallback(m_configContext, assistantCallback(), assistantCallbackRefcon());
  status = SettingsContext_Create(&m_settingsContext, kSettingsDeviceKind_BaseStation);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelError, "### setup controller: no settings context: %#m\n", status);
    m_settingsContext = nullptr;
  } else {
    SettingsContext_SetConfiguration(m_settingsContext, m_configContext);
  }
  m_rememberDiskPassword = true;
  WB_LOG(setup_controller, kLogLevelTrace, "created setup controller %p\n", static_cast<void*>(this));
}

WBSetupController::~WBSetupController() { closeAllConnections(true); }

// Gives null while the constructor or destructor runs, because no shared owner exists then.
// Callers have to check for it.
std::shared_ptr<WBSetupController> WBSetupController::sharedSelf() {
  return std::static_pointer_cast<WBSetupController>(weak_from_this().lock());
}

// Takes the reference by value. On the main thread it simply ends with this call; on a worker it
// moves into a posted job, so if it is the last one the destructor, and with it the teardown, runs
// on the main thread.
void WBSetupController::releaseOnMainThread(std::shared_ptr<WBSetupController> self) {
  if (!self) return;
  if (MainLoop_IsMainThread()) return;
  // The posted job holds the last reference a worker had.
  MainLoop_Post([held = std::move(self)]() mutable { held.reset(); });
}

// Can be called again after a close: null contexts are skipped and the status stays 0. The
// destructor relies on this when the owner has already closed explicitly.
MXPStatus WBSetupController::closeAllConnections(bool force) {
  WB_LOG(setup_controller, kLogLevelTrace, "closeAllConnections force: %d activeTask: %d\n", force ? 1 : 0,
         m_activeTask ? 1 : 0);
  // The refusal also returns 0, so the status alone does not tell whether anything was closed;
  // closed() does.
  if (!force && m_activeTask) return kMXPStatus_NoError;
  m_setupDelegates.clear();
  MXPStatus status = kMXPStatus_NoError;
  {
    // The settings copy and the keychain work take this lock too, so the contexts are not released
    // in the middle of their locked use.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Has to come before the settings delegate set is emptied below, or there would be nobody left
    // to tell.
    handleSettingsDelegatesClosed();
    if (m_configContext) {
      BSConfiguration_SetProgressCallback(m_configContext, nullptr, nullptr);
      BSConfiguration_SetAssistantCallback(m_configContext, nullptr, nullptr);
      // The settings context refers to the configuration context, so the link is cut before the
      // latter is released.
      if (m_settingsContext) SettingsContext_SetConfiguration(m_settingsContext, nullptr);
      status = BSConfiguration_Release(m_configContext);
      if (status != kMXPStatus_NoError) {
        WB_LOG(setup_controller, kLogLevelError, "### close: configuration release: %#m\n", status);
      }
      // Cleared even when the release reported an error; closed() then holds and a second close
      // does not release it twice.
      m_configContext = nullptr;
    }
    m_settingsDelegates.clear();
    if (m_settingsContext) {
      SettingsContext_Release(m_settingsContext);
      m_settingsContext = nullptr;
    }
  }
  // The bindings are refcons of the settings context's callback, so they go only after that
  // context has been released.
  m_valueBinding.reset();
  m_functionBinding.reset();
  m_lastHeardFromDevice.reset();
  return status;
}

// --- Target and bookkeeping ---

const Dictionary* WBSetupController::hailnetRecord() const {
  const Dictionary* record = nullptr;
  if (!m_configContext || BSConfiguration_GetTargetBrowseRecord(m_configContext, &record) != kMXPStatus_NoError) {
    return nullptr;
  }
  return record;
}

// Passing null clears the target, at once or later. Example: during a write the controller is busy
// and the state is not idle, so only m_needToNilHailnet is set; handleBusyComplete() calls back
// here with busy off, and the cancel and the clearing then happen.
void WBSetupController::setHailnetRecord(const Dictionary* record) {
  if (!m_configContext) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  const uint32_t state = taskState();
  if (!record) {
    if (m_busy) {
      m_needToNilHailnet = state != eBSConfigurationTaskState_Idle;
      WB_LOG(setup_controller, kLogLevelTrace, "_needToNilHailnet: %d\n", m_needToNilHailnet ? 1 : 0);
      if (m_needToNilHailnet) return;
    }
    m_needToNilHailnet = false;
    const MXPStatus status = BSConfiguration_Cancel(m_configContext, true);
    WB_LOG(setup_controller, kLogLevelTrace, "err: %#m\n", status);
  } else {
    // A new record replaces a clearing still waiting, which would otherwise drop the new target
    // when the task ends.
    m_needToNilHailnet = false;
  }
  // A disk task does not block a change of target, but other running tasks do. The request is then
  // ignored without a status or a log line.
  if (state != eBSConfigurationTaskState_Idle && state != eBSConfigurationTaskState_DiskTask) return;
  const MXPStatus status = BSConfiguration_SetTargetBase(m_configContext, record);
  if (status != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelError, "### set target: %#m\n", status);
  }
}

void WBSetupController::updateLastHeardFromDevice() { m_lastHeardFromDevice = Clock_WallSecondsSince2001(); }

void WBSetupController::handleBusyStart() {
  WB_LOG(setup_controller, kLogLevelTrace, "_busy:\n %d\n", m_busy ? 1 : 0);
  m_busy = true;
  // A clearing left from earlier work must not take away the target of the work now starting.
  m_needToNilHailnet = false;
}

// The busy flag has to be off before the postponed clearing runs, because setHailnetRecord() would
// put it off again if it still saw a busy controller with a task state other than idle.
void WBSetupController::handleBusyComplete() {
  WB_LOG(setup_controller, kLogLevelTrace, "_busy:\n %d\n", m_busy ? 1 : 0);
  m_busy = false;
  m_performingManualRead = false;
  if (m_needToNilHailnet) setHailnetRecord(nullptr);
}

// The Wi-Fi state is restored on failure as well; only a successful setup is recorded for
// monitoring. A failed recording is logged and does not change the outcome of the setup. Needs the
// target still set, so it runs before handleBusyComplete().
void WBSetupController::handleSetupComplete(MXPStatus status) {
  resetWiFiState();
  if (status != kMXPStatus_NoError) return;
  const MXPStatus recorded = MonitoringPrefs_RecordConfiguredDevice(hailnetRecord(), true);
  if (recorded != kMXPStatus_NoError) {
    WB_LOG(setup_controller, kLogLevelNotice, "### recording the configured device: %#m\n", recorded);
  }
}

void WBSetupController::handleTaskComplete() {
  resetWiFiState();
  m_activeTask = false;
}

// Each call overwrites the saved states with what it finds, so pair it with resetWiFiState()
// before calling it again; a second call in a row would find both already off and save that.
void WBSetupController::setupWiFiState() {
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  if (!wifi) return;
  m_autoJoinState = wifi->getAutoJoinState();
  if (m_autoJoinState) wifi->setAutoJoinState(false);
  m_scanningState = wifi->isScanningActive();
  if (m_scanningState) {
    // A scan already under way is cancelled first, as the call below is about periodic scanning.
    if (wifi->isScanInProgress()) wifi->cancelAsync();
    wifi->activateScanning(false);
  }
}

// Turns on only what setupWiFiState() found on, then forgets it. A second call therefore changes
// nothing, which lets both the setup and the task completion call it.
void WBSetupController::resetWiFiState() {
  if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) {
    if (m_autoJoinState) wifi->setAutoJoinState(true);
    if (m_scanningState) wifi->activateScanning(true);
  }
  m_autoJoinState = false;
  m_scanningState = false;
}

// --- The progress fan-out ---

namespace {

// Sends `send` to every member of the snapshot that still lives and has the operation.
template <class Delegate, class Send>
void _FanOut(const DelegateSet<Delegate>& set, typename Delegate::Operation operation, Send send) {
  // Members are locked one at a time, so a delegate that dies during an earlier send is skipped,
  // and the one being called stays alive until its call returns.
  for (const std::weak_ptr<Delegate>& member : set.snapshot()) {
    std::shared_ptr<Delegate> delegate = member.lock();
    if (delegate && delegate->implements(operation)) send(*delegate);
  }
}

// The report's parameters as handed on: for reports 5 to 8 with a record,
// the record's entries and its display name.
Ref<Dictionary> _ParamsForDelegates(uint32_t selector, const Dictionary* params, const Dictionary* record) {
  const bool scanRecord = selector == eBSConfigurationProgressSelector_JoinStart ||
                          selector == eBSConfigurationProgressSelector_JoinComplete;
  const bool browseRecord = selector == eBSConfigurationProgressSelector_WaitForBaseStart ||
                            selector == eBSConfigurationProgressSelector_WaitForBaseComplete;
  // Other reports, and those without a record, pass the engine's own dictionary on uncopied; it
  // may be null.
  if (!record || (!scanRecord && !browseRecord)) return Ref<Dictionary>::retain(const_cast<Dictionary*>(params));
  // The record's entries take the place of the outer parameters, which are not carried over. The
  // display name is set last and so wins over a record entry with the same key.
  auto merged = Dictionary::create();
  for (const Dictionary::Entry& entry : *record) merged->set(entry.key, entry.value);
  Ref<String> name = scanRecord ? DisplayName_ForScanInfo(record, true) : DisplayName_ForBrowseRecord(record, true);
  if (name) merged->set(kBSAssistantProgressKey_StringParameter, name);
  return merged;
}

}  // namespace

// Order within a report: setup delegates hear the progress, then settings delegates if a task is
// running, and then the switch handles what the selector means for the controller. The bookkeeping
// steps in the switch depend on their order.
void WBSetupController::setupControllerProgressCallback(uint32_t selector, MXPStatus status, const Dictionary* params,
                                                        void* refcon) {
  auto* raw = static_cast<WBSetupController*>(refcon);
  if (!raw) return;
  // Kept alive for the fan-out, also when a delegate drops its reference.
  std::shared_ptr<WBSetupController> self = raw->sharedSelf();
  if (!self) return;
  WBSetupController* controller = self.get();
  WB_LOG(setup_controller, kLogLevelTrace, "progress selector: %u err: %#m\n", selector, status);
  // Any report with status 0 counts as a sign of life from the device, whatever its selector.
  if (status == kMXPStatus_NoError) controller->updateLastHeardFromDevice();
  const Value* parameter = params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  Ref<Dictionary> dictionary =
      Ref<Dictionary>::retain(parameter ? const_cast<Dictionary*>(parameter->asDictionary()) : nullptr);
  // The fan-outs below work on copies, so a delegate that closes the controller or changes the
  // sets does not disturb the delivery of this report.
  const DelegateSet<SetupUIDelegate> setupDelegates = controller->m_setupDelegates;
  const DelegateSet<SettingsUIDelegate> settingsDelegates = controller->m_settingsDelegates;

  // Monitoring messages end here: they reach setup delegates only and cause no progress call,
  // bookkeeping or refresh.
  if (selector == eBSConfigurationProgressSelector_MonitoringMessage) {
    _FanOut(setupDelegates, SetupUIDelegate::Operation::MonitoringMessage, [&](SetupUIDelegate& delegate) {
      delegate.setupMonitoringMessageParamDictForController(status, dictionary.get(), controller);
    });
    return;
  }
  Ref<Dictionary> handedOn = _ParamsForDelegates(selector, params, dictionary.get());
  _FanOut(setupDelegates, SetupUIDelegate::Operation::ProgressUpdated, [&](SetupUIDelegate& delegate) {
    delegate.setupProgressUpdatedStatusParamDictForController(selector, status, handedOn.get(), controller);
  });
  // Read after the setup delegates were told, so it reflects what they may have started or ended.
  const uint32_t task = controller->taskState();
  if (task != eBSConfigurationTaskState_Idle) {
    _FanOut(settingsDelegates, SettingsUIDelegate::Operation::TaskProgressUpdated, [&](SettingsUIDelegate& delegate) {
      delegate.settingsTaskProgressUpdatedTaskStatusParamDictForController(selector, task, status, handedOn.get(),
                                                                           controller);
    });
  }

  switch (selector) {
    case eBSConfigurationProgressSelector_Start:
    case eBSConfigurationProgressSelector_TaskStart: controller->refreshSettings(); break;
    case eBSConfigurationProgressSelector_Complete: {
      // Collected while the target is still set, since handleBusyComplete() below may clear it.
      // Null on failure. It can hold passwords, so it must not be logged.
      Ref<Dictionary> info = status == kMXPStatus_NoError ? controller->targetBaseInfoDict() : nullptr;
      _FanOut(setupDelegates, SetupUIDelegate::Operation::SetupComplete, [&](SetupUIDelegate& delegate) {
        delegate.setupCompleteWithResultBaseStationInfoForController(status, info.get(), controller);
      });
      controller->handleSetupComplete(status);
      controller->handleBusyComplete();
      controller->handleSettingsUpdate(status);
      _FanOut(settingsDelegates, SettingsUIDelegate::Operation::TaskComplete, [&](SettingsUIDelegate& delegate) {
        delegate.settingsTaskCompleteWithResultResponseDictForController(status, nullptr, controller);
      });
      break;
    }
    case eBSConfigurationProgressSelector_ReadComplete:
      // Only a manual read touches the keychain and ends the busy state; other reads just update
      // the settings. AuthRequired also refreshes the remember flags, and the status call after it
      // then deletes the stored device password.
      if (controller->m_performingManualRead) {
        if (status == kMXPStatus_NoError || status == kMXPStatus_AuthRequired) {
          controller->updateRememberKeychainFlagsButSkipBasePassword(true);
        }
        controller->updateKeychainWithPasswordsWithStatus(status);
        controller->handleBusyComplete();
      }
      controller->handleSettingsUpdate(status);
      break;
    case eBSConfigurationProgressSelector_RPCComplete: {
      // Stays 0 when the report carries no number, and delegates then receive 0 as the RPC
      // selector.
      int64_t number = 0;
      const Value* value = params ? params->get(kBSAssistantProgressKey_NumberParameter) : nullptr;
      if (value && value->asNumber()) value->asNumber()->exactInt64(&number);
      _FanOut(setupDelegates, SetupUIDelegate::Operation::RPCResponse, [&](SetupUIDelegate& delegate) {
        delegate.setupRPCResponseWithResultRpcSelectorResponseDictForController(status, number, dictionary.get(),
                                                                                controller);
      });
      _FanOut(settingsDelegates, SettingsUIDelegate::Operation::RPCResponse, [&](SettingsUIDelegate& delegate) {
        delegate.settingsRPCResponseWithResultRpcSelectorResponseDictForController(status, number, dictionary.get(),
                                                                                   controller);
      });
      break;
    }
    // activeTask is still set while the setup delegates hear the response, so an unforced close
    // from one of them does nothing. By the time the settings delegates are told, the task and
    // busy flags are off and they can start new work or close.
    case eBSConfigurationProgressSelector_TaskComplete:
      _FanOut(setupDelegates, SetupUIDelegate::Operation::TaskResponse, [&](SetupUIDelegate& delegate) {
        delegate.setupTaskResponseWithResultResponseDictForController(status, dictionary.get(), controller);
      });
      controller->handleTaskComplete();
      controller->handleBusyComplete();
      _FanOut(settingsDelegates, SettingsUIDelegate::Operation::TaskComplete, [&](SettingsUIDelegate& delegate) {
        delegate.settingsTaskCompleteWithResultResponseDictForController(status, dictionary.get(), controller);
      });
      controller->refreshSettings();
      break;
    case eBSConfigurationProgressSelector_SettingChanged:
      // A failed report or one without a change dictionary is dropped, which is why the calls
      // below can pass 0 as the status.
      if (status != kMXPStatus_NoError || !dictionary) break;
      _FanOut(setupDelegates, SetupUIDelegate::Operation::MonitoredSettingChanged, [&](SetupUIDelegate& delegate) {
        delegate.setupMonitoredSettingChangedParamDictForController(0, dictionary.get(), controller);
      });
      _FanOut(settingsDelegates, SettingsUIDelegate::Operation::MonitoredSettingChanged, [&](SettingsUIDelegate& delegate) {
        delegate.settingsMonitoredSettingChangedParamDictForController(0, dictionary.get(), controller);
      });
      controller->handleSettingRefresh(dictionary.get(), 0);
      break;
    case eBSConfigurationProgressSelector_SettingsCommitted:
      // Passwords go to the keychain only once the settings are committed without error, so a
      // failed write does not replace the stored ones.
      if (status == kMXPStatus_NoError) controller->updateKeychainWithPasswords();
      break;
    default: break;
  }
}
