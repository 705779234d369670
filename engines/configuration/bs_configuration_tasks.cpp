// The configuration engine's long device tasks: restart, restore defaults,
// firmware upload and the two disk tasks, each a claimed task state, a
// queued worker that runs its phases, and the reports 27 and 28 around it.
#include "engines/configuration/bs_configuration_tasks.h"

#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "engines/configuration/bs_configuration_network_transition.h"
#include "engines/configuration/bs_configuration_read.h"

#include <cerrno>

using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### %s: %#m\n", what, status);
  return status;
}

// The device's name in reports 18 and 19: the browse record's "name".
Ref<String> _CopyDeviceName(BSConfigurationContextRef context) {
  Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  return Ref<String>::retain(const_cast<String*>(_BSConfiguration_RecordName(record.get())));
}

// One task worker's run: the state it was started with, whether it entered
// the running state, and the common end.
struct TaskRun {
  BSConfigurationContextRef context;
  uint32_t startedAs;
  bool running = false;

  MXPStatus enterRunning() {
    const MXPStatus status = BSAssistant_SetToRunningState(context->assistant);
    running = status == kMXPStatus_NoError;
    return status;
  }
  void leaveRunning() {
    if (running) BSAssistant_SetToIdleState(context->assistant);
    running = false;
  }
  // The common end: idle, task state 0, report 28 with the state the task
  // was started with.
  void finish(MXPStatus status) {
    leaveRunning();
    if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### task %u: %#m\n", startedAs, status);
    BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_Idle);
    _BSConfiguration_NotifyTaskComplete(context, startedAs, nullptr, status);
  }
};

// Reports 18 and 19 around a command to the device.
template <class Command>
MXPStatus _SendToDevice(BSConfigurationContextRef context, const char* phase, Command command) {
  BSConfigurationPhase line(phase);
  const Ref<String> name = _CopyDeviceName(context);
  BSAssistant_ProgressWithString(context->assistant, eBSConfigurationProgressSelector_WriteStart, kMXPStatus_NoError,
                                 name.get());
  const MXPStatus status = command();
  if (status != kMXPStatus_NoError) return status;
  BSAssistant_ProgressWithString(context->assistant, eBSConfigurationProgressSelector_WriteComplete,
                                 kMXPStatus_NoError, name.get());
  return kMXPStatus_NoError;
}

MXPStatus _StopMonitoring(BSConfigurationContextRef context) {
  BSConfigurationPhase line("Stopping monitoring");
  return _BSConfiguration_StopMonitoring(context);
}

MXPStatus _Pause(BSConfigurationContextRef context, const char* phase, uint32_t seconds) {
  BSConfigurationPhase line(phase);
  WB_LOG(bs_config, kLogLevelTrace, "pausing for: %d secs\n", static_cast<int>(seconds));
  return BSAssistant_SleepSecs(context->assistant, seconds);
}

// How the restart moves the host between Wi-Fi networks (names and flags;
// the password stays here and out of every log line).
struct TaskTransition {
  Ref<String> finalNetworkName;
  Ref<String> finalNetworkPassword;
  Ref<String> goingAwayNetwork;
  bool mayTransition = false;
  bool mayLoseTouch = false;
};

MXPStatus _AssessTransition(BSConfigurationContextRef context, TaskTransition* outTransition) {
  return _BSConfiguration_CopyNetworkTransitionInfo(context, &outTransition->finalNetworkName,
                                                    &outTransition->finalNetworkPassword,
                                                    &outTransition->goingAwayNetwork, &outTransition->mayTransition,
                                                    &outTransition->mayLoseTouch);
}

// The same from the host's network as it was asked for earlier.
MXPStatus _AssessTransitionFrom(BSConfigurationContextRef context, const BSConfigurationHostAssociation& association,
                                TaskTransition* outTransition) {
  return _BSConfiguration_CopyNetworkTransitionInfoFromAssociation(
      context, association, &outTransition->finalNetworkName, &outTransition->finalNetworkPassword,
      &outTransition->goingAwayNetwork, &outTransition->mayTransition, &outTransition->mayLoseTouch);
}

MXPStatus _LeaveGoingAwayNetwork(BSConfigurationContextRef context, const TaskTransition& transition) {
  return transition.goingAwayNetwork ? _BSConfiguration_LeaveGoingAwayNetwork(context) : kMXPStatus_NoError;
}

// The host onto the final network, when there is one: the transition pause
// (0 seconds: none), then the join unless the host is there already.
MXPStatus _JoinFinalNetwork(BSConfigurationContextRef context, const TaskTransition& transition,
                            uint32_t transitionPauseSecs) {
  if (!transition.finalNetworkName) return kMXPStatus_NoError;
  return _BSConfiguration_JoinFinalNetwork(context, transition.finalNetworkName.get(),
                                           transition.finalNetworkPassword.get(), transitionPauseSecs);
}

// The device read again with every property, then monitoring in line.
MXPStatus _RereadAndRestoreMonitoring(BSConfigurationContextRef context, const char* phase) {
  {
    BSConfigurationPhase line(phase);
    const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
    const MXPStatus status = _BSConfiguration_ReadPropertiesForBase(
        context, nullptr, record.get(), _BSConfiguration_GetTargetRef(context), false, false, false);
    if (status != kMXPStatus_NoError) return status;
  }
  BSConfigurationPhase line("Checking if monitoring needs restored");
  return _BSConfiguration_CheckMonitoringStateSync(context);
}

// What a task does once the device restarts: the host leaves the network
// going away (before or after the remote check), a remote device ends the
// task, the pause after the restart, the final network, the device found
// again, read and monitored.
struct AfterRestart {
  bool leaveBeforeRemoteCheck;
  uint32_t restartPauseSecs;
  uint32_t transitionPauseSecs;  // when the transition may happen
  bool named;                    // the search shows the device's name
  const char* waitEndLine;
  const char* rereadPhase;
};

MXPStatus _FollowTheDevice(BSConfigurationContextRef context, const TaskTransition& transition,
                           const AfterRestart& after) {
  MXPStatus status = kMXPStatus_NoError;
  if (after.leaveBeforeRemoteCheck && (status = _LeaveGoingAwayNetwork(context, transition)) != kMXPStatus_NoError)
    return status;
  if (_BSConfiguration_TargetIsRemote(context)) return kMXPStatus_NoError;
  if (!after.leaveBeforeRemoteCheck && (status = _LeaveGoingAwayNetwork(context, transition)) != kMXPStatus_NoError)
    return status;
  if (after.restartPauseSecs &&
      (status = _Pause(context, "Pausing after restart", after.restartPauseSecs)) != kMXPStatus_NoError) {
    return status;
  }
  status = _JoinFinalNetwork(context, transition, transition.mayTransition ? after.transitionPauseSecs : 0);
  if (status != kMXPStatus_NoError) return status;
  const Ref<String> name = after.named ? _CopyDeviceName(context) : nullptr;
  status = _BSConfiguration_WaitForTargetBaseAndAdopt(context, name.get(), after.waitEndLine);
  if (status != kMXPStatus_NoError) return status;
  return _RereadAndRestoreMonitoring(context, after.rereadPhase);
}

// Workers.

void __BSConfiguration_TaskRestartSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_TaskRestartSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  TaskRun run{request->context, eBSConfigurationTaskState_Restart};
  BSConfigurationContextRef context = run.context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return run.finish(kMXPStatus_BadArgument);
  if (__AsyncContext_WasCancelled(request)) return run.finish(kMXPStatus_Cancelled);
  MXPStatus status = run.enterRunning();
  if (status == kMXPStatus_NoError) status = _StopMonitoring(context);
  TaskTransition transition;
  if (status == kMXPStatus_NoError) status = _AssessTransition(context, &transition);
  if (status == kMXPStatus_NoError) {
    status = _SendToDevice(context, "Sending restart action", [&] { return BSSendCommand(target, MXPCode("mxRB")); });
  }
  if (status != kMXPStatus_NoError) return run.finish(status);
  BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_Waiting);
  status = _FollowTheDevice(context, transition,
                            {true, kBSConfiguration_RestartPauseSecs, kBSConfiguration_RestartTransitionPauseSecs, true,
                             "Final waiting for target base after restart", "Rereading settings after restart"});
  run.finish(status);
}

void __BSConfiguration_TaskRestoreDefaultsSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_TaskRestoreDefaultsSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  TaskRun run{request->context, eBSConfigurationTaskState_RestoreDefaults};
  BSConfigurationContextRef context = run.context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return run.finish(kMXPStatus_BadArgument);
  bool waitAndJoin = false;
  MXPStatus status = request->params ? CFDictionaryGetTypedValue(request->params.get(), &waitAndJoin, "%ks:bool",
                                                                 kAsyncParam_WaitAndJoinFlag)
                                     : kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError && __AsyncContext_WasCancelled(request)) status = kMXPStatus_Cancelled;
  if (status == kMXPStatus_NoError) status = run.enterRunning();
  if (status == kMXPStatus_NoError) status = _StopMonitoring(context);
  // The device may take its network away as soon as it has the command:
  // whether the host is on it is asked before.
  BSConfigurationHostAssociation association;
  if (status == kMXPStatus_NoError) status = _BSConfiguration_CopyHostAssociation(context, &association);
  if (status == kMXPStatus_NoError) {
    status = _SendToDevice(context, "Sending restore defaults action", [&] { return BSRestoreDefaults(target); });
  }
  // Judged against the default settings the model now holds.
  TaskTransition transition;
  if (status == kMXPStatus_NoError) status = _AssessTransitionFrom(context, association, &transition);
  if (status == kMXPStatus_NoError && transition.goingAwayNetwork) {
    status = _LeaveGoingAwayNetwork(context, transition);
    if (status == kMXPStatus_NoError) {
      BSConfigurationPhase line("Waiting for network to GO AWAY");
      const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
      status = BSAssistant_ScanForNetworkUntilBaseNOTFound(context->assistant, transition.goingAwayNetwork.get(),
                                                           record.get());
    }
  }
  if (status != kMXPStatus_NoError || _BSConfiguration_TargetIsRemote(context) || !waitAndJoin) return run.finish(status);
  // The pause only when the host was elsewhere: a network that went away
  // was waited for already.
  status = _JoinFinalNetwork(context, transition,
                             !transition.goingAwayNetwork && transition.mayTransition
                                 ? kBSConfiguration_RestoreTransitionPauseSecs
                                 : 0);
  if (status == kMXPStatus_NoError) {
    status = _BSConfiguration_WaitForTargetBaseAndAdopt(context, nullptr,
                                                        "Final waiting for target base after restore defaults");
  }
  if (status == kMXPStatus_NoError) status = _RereadAndRestoreMonitoring(context, "Rereading settings after restore");
  run.finish(status);
}

// Polls the device's upload progress once a second until the bytes done
// reach the total: 29 with both counts at each poll with a total, then 29
// with "UploadComplete". 300 polls in a row without a change of the bytes
// done end it with -6722, whether or not the device named a total, so that
// a device that stopped moving does not hold the queue for ever.
MXPStatus _PollFirmwareProgress(BSConfigurationContextRef context, BSRef target) {
  BSConfigurationPhase line("Uploading firmware reading update status");
  uint32_t lastDone = 0;
  uint32_t unchanged = 0;
  for (uint32_t poll = 1;; ++poll) {
    MXPStatus status = BSAssistant_SleepSecs(context->assistant, 1);
    uint32_t done = 0;
    uint32_t total = 0;
    if (status == kMXPStatus_NoError) status = BSGetFirmwareUploadProgress(target, &done, &total, 0);
    if (status != kMXPStatus_NoError) return status;
    unchanged = done == lastDone ? unchanged + 1 : 0;
    lastDone = done;
    if (total > 0) {
      WB_LOG(bs_config, kLogLevelTrace, "Firmware progress: %u of %u \n", done, total);
      Ref<Dictionary> progress = Dictionary::create();
      progress->set(kBSConfigurationFirmwareStatus_TotalBytesKey, wb::MakeNumber(total));
      progress->set(kBSConfigurationFirmwareStatus_CurrentBytesKey, wb::MakeNumber(done));
      BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_FirmwareUploadProgress,
                                         kMXPStatus_NoError, progress.get());
      if (done > 0 && done >= total) break;
    }
    if (unchanged >= kBSConfiguration_FirmwareStalledPolls) {
      WB_LOG(bs_config, kLogLevelError, "### firmware progress stalled at %u of %u for %u polls\n", done, total,
             unchanged);
      return kMXPStatus_TimedOut;
    }
    if (total == 0) WB_LOG(bs_config, kLogLevelTrace, "Still no progress for: %u seconds \n", poll);
  }
  Ref<Dictionary> complete = Dictionary::create();
  complete->set(kBSConfigurationFirmwareStatus_UploadComplete, wb::MakeBoolean(true));
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_FirmwareUploadProgress,
                                     kMXPStatus_NoError, complete.get());
  return kMXPStatus_NoError;
}

// The restart command after the device's last progress text. A device
// that starts its new firmware by itself has dropped the connection or does
// not take one meanwhile: that is the restart the task asks for, and the
// task waits for the device as after its own command.
MXPStatus _RestartIntoNewFirmware(BSRef target) {
  const MXPStatus status = BSSendCommand(target, MXPCode("mxRB"));
  if (status == kMXPStatus_ConnectionFailed || status == ECONNREFUSED || status == ECONNRESET || status == EPIPE) {
    WB_LOG(bs_config, kLogLevelNotice, "the device restarted by itself after the update (%d)\n", status);
    return kMXPStatus_NoError;
  }
  return status;
}

void __BSConfiguration_TaskUploadFirmwareSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_TaskUploadFirmwareSync\n");
  if (!__AsyncContext_IsGood(request)) return;
  TaskRun run{request->context, eBSConfigurationTaskState_UploadFirmware};
  BSConfigurationContextRef context = run.context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return run.finish(kMXPStatus_BadArgument);
  const Data* image = nullptr;
  MXPStatus status = request->params ? CFDictionaryGetTypedValue(request->params.get(), &image, "%ks:CFData",
                                                                 kAsyncParam_FirmwareData)
                                     : kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError && !image) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError && image->size() == 0) status = kMXPStatus_BadArgument;
  if (status == kMXPStatus_NoError && __AsyncContext_WasCancelled(request)) status = kMXPStatus_Cancelled;
  if (status == kMXPStatus_NoError) status = run.enterRunning();
  if (status == kMXPStatus_NoError) status = _StopMonitoring(context);
  TaskTransition transition;
  if (status == kMXPStatus_NoError) status = _AssessTransition(context, &transition);
  if (status == kMXPStatus_NoError) {
    status = _SendToDevice(context, "Uploading firmware",
                           [&] { return BSUploadFirmware(target, image->bytes(), image->size()); });
  }
  if (status == kMXPStatus_NoError && BSHasFeature(target, MXPCode("afup"))) {
    status = _PollFirmwareProgress(context, target);
    // From here the task is the restart of the new firmware.
    if (status == kMXPStatus_NoError) {
      status = _BSConfiguration_SwitchTaskState(context, eBSConfigurationTaskState_UploadFirmware,
                                                eBSConfigurationTaskState_Restart);
    }
    if (status == kMXPStatus_NoError) status = BSAssistant_SleepSecs(context->assistant, 1);
    if (status == kMXPStatus_NoError) status = _RestartIntoNewFirmware(target);
  }
  if (status != kMXPStatus_NoError) return run.finish(status);
  BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_Waiting);
  status = _FollowTheDevice(context, transition,
                            {false, kBSConfiguration_RestartPauseSecs, kBSConfiguration_RestartTransitionPauseSecs,
                             true, "Final waiting for target base after firmware update",
                             "Rereading settings after firmware update"});
  run.finish(status);
}

// The disk tasks: the device runs them; their progress and end arrive by
// monitoring, which the task opens. A failure before the device took the
// task ends it here.
void _BSConfiguration_RunDiskTask(__AsyncContextRef request, bool erase) {
  if (!__AsyncContext_IsGood(request)) return;
  TaskRun run{request->context, eBSConfigurationTaskState_DiskTask};
  BSConfigurationContextRef context = run.context;
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!target) return run.finish(kMXPStatus_BadArgument);
  const Dictionary* options = nullptr;
  MXPStatus status = request->params ? CFDictionaryGetTypedValue(request->params.get(), &options, "%ks:CFDictionary",
                                                                 kAsyncParam_DiskOptions)
                                     : kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError && !options) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError && __AsyncContext_WasCancelled(request)) status = kMXPStatus_Cancelled;
  if (status == kMXPStatus_NoError) status = run.enterRunning();
  if (status != kMXPStatus_NoError) return run.finish(status);
  {
    BSConfigurationPhase line("Starting monitoring if needed");
    status = _BSConfiguration_StartMonitoring(context);
  }
  if (status == kMXPStatus_NoError && erase) {
    BSConfigurationPhase line("Setting internal disk name");
    const String* name = nullptr;
    if (CFDictionaryGetTypedValue(options, &name, "volumeName:CFString") != kMXPStatus_NoError || !name) {
      status = kMXPStatus_NoMemory;
    } else {
      status = BSSetPropertyCFByCode(target, MXPCode("IDNm"), const_cast<String*>(name));
    }
  }
  if (status == kMXPStatus_NoError) {
    BSConfigurationPhase line(erase ? "Sending erase command" : "Sending archive command");
    status = erase ? BSEraseDisk(target, options) : BSArchiveDisk(target, options);
  }
  if (status != kMXPStatus_NoError) return run.finish(status);
  // The device runs the task: state 6 stays until monitoring reports its end.
  BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_NotBusy);
  run.leaveRunning();
}

void __BSConfiguration_TaskEraseDiskSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_TaskEraseDiskSync\n");
  _BSConfiguration_RunDiskTask(request, true);
}

void __BSConfiguration_TaskArchiveDiskSync(__AsyncContextRef request) {
  WB_LOG(bs_config, kLogLevelTrace, "__BSConfiguration_TaskArchiveDiskSync\n");
  _BSConfiguration_RunDiskTask(request, false);
}

// The entry points' common part, once the task state was claimed: the
// request is made, report 27 posted and the worker queued. A request that
// cannot be made gives the task state back.
MXPStatus _BSConfiguration_QueueTask(BSConfigurationContextRef context, uint32_t taskState, MXPTaskCode code,
                                     Dictionary* params, BSConfigurationWorker worker, const char* what) {
  __AsyncContextRef request = nullptr;
  MXPStatus status = __AsyncContext_Create(context, params, &request);
  if (status == kMXPStatus_NoError && !request) status = kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) {
    BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_Idle);
    return _Fail(what, status);
  }
  // Posted before the worker can run, so that 27 always comes before its 28.
  _BSConfiguration_NotifyTaskStart(context, taskState, code, true);
  return _BSConfiguration_QueueRequest(request, worker, what);
}

bool _IsGoodTaskContext(BSConfigurationContextRef context, const char* what) {
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", what);
  if (_BSConfiguration_IsGoodContext(context) && context->group && context->serialQueue) return true;
  _Fail(what, kMXPStatus_BadArgument);
  return false;
}

MXPStatus _BSConfiguration_StartTask(BSConfigurationContextRef context, uint32_t taskState, Dictionary* params,
                                     BSConfigurationWorker worker, const char* what) {
  const MXPStatus status = BSConfiguration_SetTaskState(context, taskState);
  if (status != kMXPStatus_NoError) return _Fail(what, status);
  return _BSConfiguration_QueueTask(context, taskState, 0, params, worker, what);
}

MXPStatus _BSConfiguration_StartDiskTask(BSConfigurationContextRef context, MXPTaskCode code,
                                         const Dictionary* options, BSConfigurationWorker worker, const char* what) {
  if (!_IsGoodTaskContext(context, what)) return kMXPStatus_BadArgument;
  if (!options) return _Fail(what, kMXPStatus_BadArgument);
  MXPStatus status = _BSConfiguration_SetTaskStateAndCode(context, code);
  if (status != kMXPStatus_NoError) return _Fail(what, status);
  Ref<Dictionary> params = Dictionary::create();
  params->set(kAsyncParam_DiskOptions, ValueDeepCopy(options, wb::Mutability::Immutable));
  return _BSConfiguration_QueueTask(context, eBSConfigurationTaskState_DiskTask, code, params.get(), worker, what);
}

}  // namespace

MXPStatus _BSConfiguration_SwitchTaskState(BSConfigurationContextRef context, uint32_t from, uint32_t to) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_SwitchTaskState: %u -> %u\n", from, to);
  if (!_BSConfiguration_IsGoodContext(context) || to == eBSConfigurationTaskState_Idle ||
      to > eBSConfigurationTaskState_Last) {
    return _Fail("_BSConfiguration_SwitchTaskState", kMXPStatus_BadArgument);
  }
  uint32_t expected = from;
  if (!context->taskState.compare_exchange_strong(expected, to, std::memory_order_acq_rel)) {
    WB_LOG(bs_config, kLogLevelError, "### task state %u -> %u refused: task %u in progress\n", from, to, expected);
    return kMXPStatus_Busy;
  }
  context->taskCode.store(0, std::memory_order_release);
  BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_NotBusy);
  BSAssistant_SetBusyState(context->assistant, to == eBSConfigurationTaskState_DiskTask ? kAssistantBusyState_Waiting
                                                                                        : kAssistantBusyState_Busy);
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_TaskRestartAsync(BSConfigurationContextRef context) {
  constexpr char kWhat[] = "BSConfiguration_TaskRestartAsync";
  if (!_IsGoodTaskContext(context, kWhat)) return kMXPStatus_BadArgument;
  return _BSConfiguration_StartTask(context, eBSConfigurationTaskState_Restart, nullptr,
                                    __BSConfiguration_TaskRestartSync, kWhat);
}

MXPStatus BSConfiguration_TaskRestoreDefaultsAsync(BSConfigurationContextRef context, bool waitAndJoin) {
  constexpr char kWhat[] = "BSConfiguration_TaskRestoreDefaultsAsync";
  if (!_IsGoodTaskContext(context, kWhat)) return kMXPStatus_BadArgument;
  Ref<Dictionary> params = Dictionary::create();
  params->set(kAsyncParam_WaitAndJoinFlag, wb::MakeBoolean(waitAndJoin));
  return _BSConfiguration_StartTask(context, eBSConfigurationTaskState_RestoreDefaults, params.get(),
                                    __BSConfiguration_TaskRestoreDefaultsSync, kWhat);
}

MXPStatus BSConfiguration_TaskUploadFirmwareAsync(BSConfigurationContextRef context, const Data* image) {
  constexpr char kWhat[] = "BSConfiguration_TaskUploadFirmwareAsync";
  if (!_IsGoodTaskContext(context, kWhat)) return kMXPStatus_BadArgument;
  if (!image || image->size() == 0) return _Fail(kWhat, kMXPStatus_BadArgument);
  Ref<Dictionary> params = Dictionary::create();
  params->set(kAsyncParam_FirmwareData, Ref<Data>::retain(const_cast<Data*>(image)));
  return _BSConfiguration_StartTask(context, eBSConfigurationTaskState_UploadFirmware, params.get(),
                                    __BSConfiguration_TaskUploadFirmwareSync, kWhat);
}

MXPStatus BSConfiguration_TaskEraseDiskAsync(BSConfigurationContextRef context, const Dictionary* options) {
  return _BSConfiguration_StartDiskTask(context, kMXPTaskCode_EraseDisk, options, __BSConfiguration_TaskEraseDiskSync,
                                        "BSConfiguration_TaskEraseDiskAsync");
}

MXPStatus BSConfiguration_TaskArchiveDiskAsync(BSConfigurationContextRef context, const Dictionary* options) {
  return _BSConfiguration_StartDiskTask(context, kMXPTaskCode_ArchiveDisk, options,
                                        __BSConfiguration_TaskArchiveDiskSync, "BSConfiguration_TaskArchiveDiskAsync");
}
