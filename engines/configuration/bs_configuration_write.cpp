// The settings write: the device is written with the least disruptive
// restart it allows, the host follows the device's network, and the device
// is found again, read again and monitored again. Its working values hold
// passwords (the final network's); its log lines carry names and statuses
// only.
#include "engines/configuration/bs_configuration_write.h"

#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_network_transition.h"
#include "engines/configuration/bs_configuration_read.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_setup_preparation.h"
#include "engines/configuration/bs_configuration_verify.h"

#include <atomic>
#include <span>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::ValuePtr;

namespace {

// Null means the real BSCommitChanges is used. It is atomic because the setter and the write's
// worker may be on different threads.
std::atomic<BSConfigurationCommitFunction> g_commitForTesting{nullptr};

// Hands the status back unchanged and logs it only when it is an error, so callers can end with
// `return _Fail(...)` on success and failure alike.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### write: %s: %#m\n", what, status);
  return status;
}

// The working values of one write.
struct Write {
  BSConfigurationContextRef context;
  AssistantContextRef assistant;
  // Loaded once in _RunWrite, so that later steps decide on the same value even if the context's
  // mode changes meanwhile. None stands for a plain write without setup steps.
  uint32_t mode = eBSConfigurationSettingsMode_None;
  // Fetched again from the context after each step that may adopt another record; a handle kept
  // across such a step could belong to the earlier target.
  BSRef target = nullptr;
  Ref<String> name;  // "syNm" as the model holds it at the start
  // Filled before the device is written. A null finalNetworkName means there is no network to join
  // afterwards, and a null goingAwayNetwork that there is none to leave.
  Ref<String> finalNetworkName, finalNetworkPassword, goingAwayNetwork;
  bool networkMayTransition = false;
  bool deviceMayLoseTouch = false;
  // Both restart flags are settled in _WriteDevice, so _NetworkDrops has a meaningful answer only
  // after it. With a minimal restart it is true only if "wifi" was among the interruptions;
  // otherwise it is true whatever wifiInterrupted says.
  bool minimalRestart = false;
  bool wifiInterrupted = false;
  Ref<Dictionary> result;  // report 13's: the replaced base station once restored
};

// The host stays on (or follows the device to) a network that drops while
// the device restarts: only a restart that interrupts Wi-Fi, or one that is
// not minimal, takes it away.
bool _NetworkDrops(const Write& write) { return write.wifiInterrupted || !write.minimalRestart; }

// Keeps its own reference to the name, which the progress reports, the wait for the restarted
// device and the closing log line use. A value that is missing or not a string fails the write
// with kMXPStatus_NoMemory, before anything is sent to the device.
MXPStatus _CopyDeviceName(Write& write) {
  ValuePtr value;
  const MXPStatus status = BSCopyPropertyCFByCode(write.target, MXPCode("syNm"), &value);
  if (status != kMXPStatus_NoError) return _Fail("the device's name", status);
  const String* name = value ? value->asString() : nullptr;
  if (!name) return _Fail("the device's name", kMXPStatus_NoMemory);
  write.name = Ref<String>::retain(const_cast<String*>(name));
  return kMXPStatus_NoError;
}

// An unconfigured device gets the host's region and time zone.
MXPStatus _SetUpUnconfiguredDevice(const Write& write, const Dictionary* record) {
  if (!BSUtilities_IsUnconfigured(record)) return kMXPStatus_NoError;
  const MXPStatus status = BSSettings_SetRegionFromLocale(write.target, false);
  if (status != kMXPStatus_NoError) return _Fail("the region of an unconfigured device", status);
  // Unlike the region, a time zone that cannot be set is only logged, and the write goes on.
  const MXPStatus zone = BSSettings_SetTimeZoneFromSystem(write.target);
  if (zone != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelNotice, "## no time zone for the device: %#m\n", zone);
  return kMXPStatus_NoError;
}

MXPStatus _RejoinTargetNetworkIfNeeded(const Write& write, const Dictionary* record) {
  BSConfigurationPhase phase("Rejoining target network if necessary");
  Ref<Dictionary> found;
  MXPStatus status = BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(write.assistant, record, false,
                                                                                  false, false, nullptr, &found);
  if (status != kMXPStatus_NoError) return _Fail("rejoining the target network", status);
  // No record found with a good status leaves the current target in place. When one is found, the
  // context's handle may change with it, which is why _RunWrite fetches the handle again before
  // writing.
  if (found) status = BSConfiguration_SetTargetBase(write.context, found.get());
  return _Fail("adopting the target found", status);
}

// Reports WriteStart, WriteComplete and SettingsCommitted in that order. If the device refuses the
// write, only WriteStart has gone out, and the error reaches the interface with the final Complete
// report.
MXPStatus _WriteDevice(Write& write) {
  BSAssistant_ProgressWithString(write.assistant, eBSConfigurationProgressSelector_WriteStart, kMXPStatus_NoError,
                                 write.name.get());
  Ref<Array> interruptions;
  MXPStatus status;
  {
    BSConfigurationPhase phase("Write target settings");
    // The inner scope ends the logged phase here, before the status is looked at, so the phase
    // covers the write alone.
    status = BSWriteWithMinimalRestart(write.target, &write.minimalRestart, &interruptions);
  }
  if (status != kMXPStatus_NoError) return _Fail("writing the device", status);
  if (write.minimalRestart) {
    WB_LOG(bs_config, kLogLevelInfo, "Had minimal restart with interruptions: %@\n", interruptions.get());
    // A null list is treated as empty, and items that are not strings are passed over. Once "wifi"
    // is seen the flag stays set: in a list with "wifi" second of three it goes false, true, true.
    for (const ValuePtr& item : interruptions ? interruptions->items() : std::span<const ValuePtr>()) {
      const String* text = item ? item->asString() : nullptr;
      write.wifiInterrupted = write.wifiInterrupted || (text && text->view() == "wifi");
    }
  }
  BSAssistant_ProgressWithString(write.assistant, eBSConfigurationProgressSelector_WriteComplete, kMXPStatus_NoError,
                                 write.name.get());
  // The device has the settings now; a model that cannot take them as read
  // is reported but does not undo the write.
  const BSConfigurationCommitFunction commitFunction = g_commitForTesting.load(std::memory_order_acquire);
  const MXPStatus commit = commitFunction ? commitFunction(write.target) : BSCommitChanges(write.target);
  if (commit != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### write: committing the changes: %#m\n", commit);
  // Carries the commit's own status, so the interface learns of a failed commit although this
  // function still returns success.
  BSAssistant_ProgressWithString(write.assistant, eBSConfigurationProgressSelector_SettingsCommitted, commit,
                                 write.name.get());
  return kMXPStatus_NoError;
}

// A replaced base station goes back to its factory defaults; that is
// best-effort: its failure leaves the write as it is.
void _RestoreReplacedSource(Write& write) {
  const MXPStatus status = _BSConfiguration_RestoreReplacedSource(write.context, &write.result);
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### write: restoring the source: %#m\n", status);
  BSAssistant_SetBusyState(write.assistant, kAssistantBusyState_Waiting);
}

// From the written device to the device found again, read and monitored.
MXPStatus _FollowTheDevice(Write& write) {
  const bool replace = write.mode == eBSConfigurationSettingsMode_Replace;
  if (!replace) BSAssistant_SetBusyState(write.assistant, kAssistantBusyState_Waiting);
  MXPStatus status = kMXPStatus_NoError;
  if (write.goingAwayNetwork && _NetworkDrops(write)) status = _BSConfiguration_LeaveGoingAwayNetwork(write.context);
  if (status == kMXPStatus_NoError && replace) _RestoreReplacedSource(write);
  if (status == kMXPStatus_NoError && write.finalNetworkName) {
    // The pause is needed only if the network may change and also drops with the restart. With a
    // minimal restart that spares Wi-Fi the join follows at once, with a pause of 0.
    const bool pause = write.networkMayTransition && _NetworkDrops(write);
    status = _BSConfiguration_JoinFinalNetwork(write.context, write.finalNetworkName.get(),
                                               write.finalNetworkPassword.get(),
                                               pause ? kBSConfiguration_WriteTransitionPauseSecs : 0);
  }
  if (status != kMXPStatus_NoError) return status;
  // For a remote target the write ends here: there is no wait for the device, no second read and
  // no monitoring check.
  if (_BSConfiguration_TargetIsRemote(write.context)) return kMXPStatus_NoError;
  status = _BSConfiguration_WaitForTargetBaseAndAdopt(write.context, write.name.get(), nullptr);
  if (status != kMXPStatus_NoError) return status;
  {
    BSConfigurationPhase phase("Rereading settings after restart");
    // Copied after the wait, because adopting the device may have given the context a new record.
    const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(write.context);
    status = _BSConfiguration_ReadPropertiesForBase(write.context, nullptr, record.get(),
                                                    _BSConfiguration_GetTargetRef(write.context), false, false, false);
  }
  if (status != kMXPStatus_NoError) return status;
  BSConfigurationPhase phase("Checking if monitoring needs restored");
  // _RunWrite stopped monitoring before the write; this check runs last so that it works with the
  // target found and read again.
  return _Fail("restoring monitoring", _BSConfiguration_CheckMonitoringStateSync(write.context));
}

// Monitoring stops before the settings are touched. From the record copy onwards each step runs
// only if the status is still good, so a failed rejoin, for example, means the device is never
// written.
MXPStatus _RunWrite(Write& write) {
  BSConfigurationContextRef context = write.context;
  bool monitoring = false;
  if (BSConfiguration_IsMonitoring(context, &monitoring) == kMXPStatus_NoError && monitoring) {
    BSConfigurationPhase phase("Stopping monitoring");
    const MXPStatus status = _BSConfiguration_StopMonitoring(context);
    if (status != kMXPStatus_NoError) return _Fail("stopping monitoring", status);
  }
  write.mode = context->settingsMode.load(std::memory_order_acquire);
  const bool setup = write.mode != eBSConfigurationSettingsMode_None;
  if (setup) {
    // The setup options go into the settings before the name is copied, so a name set by them is
    // the one reported and waited for.
    const Ref<Dictionary> options = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::setupOptions);
    const MXPStatus status = _BSConfiguration_UpdateSettingsWithConfigOptions(context, options.get());
    if (status != kMXPStatus_NoError) return _Fail("applying the setup options", status);
  }
  write.target = _BSConfiguration_GetTargetRef(context);
  // Checked before _CopyDeviceName, which reads through the handle.
  if (!_BSConfiguration_CopyTargetBrowseRecord(context) || !write.target)
    return _Fail("no target record or handle", kMXPStatus_BadArgument);
  MXPStatus status = _CopyDeviceName(write);
  if (status != kMXPStatus_NoError) return status;
  if (setup) {
    status = _BSConfiguration_PrepareSetupMode(context, write.mode);
    if (status == kMXPStatus_NoError) status = _ShowAdditionalConfigurationUI(context);
    if (status != kMXPStatus_NoError) return _Fail("preparing the setup", status);
    write.target = _BSConfiguration_GetTargetRef(context);
  }
  // The preparation may have found the target again under a new record.
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  // Sent for a plain write too, although the preparation above was skipped, so the interface sees
  // this report in either case.
  BSAssistant_ProgressWithString(write.assistant, eBSConfigurationProgressSelector_AdditionalConfigurationDone,
                                 kMXPStatus_NoError, nullptr);
  status = _SetUpUnconfiguredDevice(write, record.get());
  if (status == kMXPStatus_NoError) status = _RejoinTargetNetworkIfNeeded(write, record.get());
  if (status == kMXPStatus_NoError) {
    status = _BSConfiguration_CopyNetworkTransitionInfo(context, &write.finalNetworkName, &write.finalNetworkPassword,
                                                        &write.goingAwayNetwork, &write.networkMayTransition,
                                                        &write.deviceMayLoseTouch);
  }
  // The record may have been replaced by the rejoin: the handle follows it.
  write.target = _BSConfiguration_GetTargetRef(context);
  if (status == kMXPStatus_NoError) status = _WriteDevice(write);
  if (status == kMXPStatus_NoError) status = _FollowTheDevice(write);
  return status;
}

// Once the request is accepted, each way through ends with the task state set to Idle and one
// Complete report, be it a cancelled request, a failed start or a finished write. The assistant is
// set back to idle only if it was set running here.
void __BSConfiguration_WriteSettingsSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_WriteSettingsSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  Write write{request->context, request->context->assistant};
  // Stands as the result if the request was cancelled before it began; otherwise the next status
  // replaces it.
  MXPStatus status = kMXPStatus_Cancelled;
  bool running = false;
  if (__AsyncContext_WasCancelled(request)) {
    WB_LOG(bs_config, kLogLevelNotice, "write cancelled before it started\n");
  } else {
    status = BSAssistant_SetToRunningState(write.assistant);
    running = status == kMXPStatus_NoError;
    if (running) status = _RunWrite(write);
    else _Fail("not running", status);
  }
  if (running) BSAssistant_SetToIdleState(write.assistant);
  // Released before Complete is reported, so whoever starts another task on that report does not
  // find this one still claimed.
  BSConfiguration_SetTaskState(write.context, eBSConfigurationTaskState_Idle);
  // The name is null if the write ended before _CopyDeviceName, hence the placeholder.
  WB_LOG(bs_config, kLogLevelInfo, "write of %s ended: %#m\n", write.name ? write.name->str().c_str() : "<none>",
         status);
  BSAssistant_ProgressWithDictionary(write.assistant, eBSConfigurationProgressSelector_Complete, status,
                                     status == kMXPStatus_NoError ? write.result.get() : nullptr);
}

}  // namespace

// Applies to writes in the whole process, not to one context. Passing null brings BSCommitChanges
// back, which a test should do before others run.
void _BSConfiguration_SetCommitForTesting(BSConfigurationCommitFunction commit) {
  g_commitForTesting.store(commit, std::memory_order_release);
}

// Returns once the worker is queued; the write's own outcome comes with the Complete report. If
// the task cannot be claimed, the error is returned and no report is sent.
MXPStatus BSConfiguration_WriteSettingsAsync(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_WriteSettingsAsync\n");
  if (!_BSConfiguration_IsGoodContext(context) || !context->group) return kMXPStatus_BadArgument;
  MXPStatus status = BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_WriteSettings);
  if (status != kMXPStatus_NoError) return _Fail("claiming the task", status);
  // Report 12 goes out before the worker can post anything of its own.
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_Start, kMXPStatus_NoError,
                                     nullptr);
  status = _BSConfiguration_QueueWorker(context, nullptr, __BSConfiguration_WriteSettingsSync,
                                        "BSConfiguration_WriteSettingsAsync");
  // Without a worker nobody else would release the task or answer the Start report, so both are
  // done here. The caller then gets the error twice, in the Complete report and as the return
  // value.
  if (status != kMXPStatus_NoError) {
    BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_Idle);
    BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_Complete, status, nullptr);
  }
  return status;
}
