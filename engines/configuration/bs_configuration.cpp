// The configuration context: lifetime, cancellation, the task state, the
// accessors and setters, and the queue every worker runs on.
#include "engines/configuration/bs_configuration.h"

#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_monitor.h"

#include <new>

// Runs the life of one configuration context, which callers share with workers that run one after
// another on a serial queue. Callers change its state through short, locked or atomic setters;
// longer work becomes a request that holds the context, runs on the queue and belongs to one
// dispatch group. Cancelling wakes that work and waits for the group up to a bound. Releasing
// cancels, marks the context unusable and gives up the owner's hold, so the last holder, owner or
// worker, frees the record. A task must be claimed from idle before it counts as in progress.
WB_LOG_CATEGORY_DEFINE(bs_config, "bs_config", kLogLevelNotice, 0x41);

using wb::Dictionary;
using wb::Ref;

namespace {

// Takes a further reference to a record the caller keeps. The cast only satisfies Ref, which holds
// non-const objects; the caller still shares the record, so it must not be changed through the
// result.
Ref<Dictionary> _Retain(const Dictionary* value) { return Ref<Dictionary>::retain(const_cast<Dictionary*>(value)); }

// Logs a failure and hands the status back, so that a check can log and return in one statement.
// Shared helpers pass on the name of their public caller as `what`, so the log names the call that
// was made.
MXPStatus _Fail(const char* what, MXPStatus status, const char* why) {
  WB_LOG(bs_config, kLogLevelError, "### %s: %s: %#m\n", what, why, status);
  return status;
}

// Runs once, from the last _BSConfiguration_Drop or from a failed BSConfiguration_Create. A
// half-made context is accepted: the handles, the estimator and the assistant are released only if
// they exist.
void _BSConfiguration_Free(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_Free\n");
  BSRef target = nullptr;
  BSRef source = nullptr;
  {
    // The lock covers only the taking of the fields. It must be given up before the handles are
    // released, so that no device call runs under it, and before the delete, because the mutex is
    // part of the record.
    std::lock_guard<std::mutex> lock(context->lock);
    context->targetBrowseRecord.reset();
    context->sourceBaseRecord.reset();
    context->sourceSettings.reset();
    context->sourceChanges.reset();
    context->joinNetwork.reset();
    context->targetNetwork.reset();
    context->setupOptions.reset();
    context->configurationOptions.reset();
    context->retiredTargetBrowseRecord.reset();
    context->retiredSourceBaseRecord.reset();
    target = std::exchange(context->targetRef, nullptr);
    source = std::exchange(context->sourceRef, nullptr);
  }
  if (target) BSRelease(target);
  if (source) BSRelease(source);
  context->group.reset();
  context->serialQueue.reset();
  if (context->estimator) TransferRateEstimator_Release(std::exchange(context->estimator, nullptr));
  if (context->assistant) BSAssistant_ContextRelease(std::exchange(context->assistant, nullptr));
  delete context;
}

// Relaxed order is enough here: whoever adds a hold must already be sure that the context is
// alive, so nothing has to be seen through this counter.
void _BSConfiguration_Hold(BSConfigurationContextRef context) {
  context->holders.fetch_add(1, std::memory_order_relaxed);
}

void _BSConfiguration_Drop(BSConfigurationContextRef context) {
  // fetch_sub gives the value before the decrement, so 1 means that this was the last hold. The
  // acquire-release order lets the thread that frees the record see everything the other holders
  // wrote to it.
  if (context->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) _BSConfiguration_Free(context);
}

// The assistant cancel of BSConfiguration_Cancel. A worker that was not
// marked running (a join, a monitoring re-read) may sit in a question too:
// when work is in flight the run state is cancelled all the same, so every
// question, wait, sleep and synchronous post wakes with -6723, and
// `outForced` says that the run state is to be put back to idle afterwards.
MXPStatus _BSConfiguration_CancelAssistant(BSConfigurationContextRef context, bool* outForced) {
  *outForced = false;
  // When the assistant was in use its own answer goes back unchanged,
  // kMXPStatus_AssistantCancelled included. Only NotInUse leads on to the forced cancel below.
  MXPStatus status = BSAssistant_Cancel(context->assistant);
  if (status != kMXPStatus_NotInUse) return status;
  // More holders than the owner: work is queued or running.
  if (context->holders.load(std::memory_order_acquire) > 1 &&
      BSAssistant_SetToRunningState(context->assistant) == kMXPStatus_NoError) {
    *outForced = BSAssistant_Cancel(context->assistant) == kMXPStatus_AssistantCancelled;
  }
  // A forced cancel is reported as NoError, not as AssistantCancelled: no operation marked running
  // was stopped, and the caller learns of the forced state through `outForced` alone.
  return kMXPStatus_NoError;
}

}  // namespace

// Reads the tag inside the record, so the pointer must be null or still point to a record that has
// not been freed. Between BSConfiguration_Release and the last drop the record exists but this is
// false, which makes a worker's further calls fail with an error.
bool _BSConfiguration_IsGoodContext(BSConfigurationContextRef context) {
  return context && context->tag.load(std::memory_order_acquire) == kBSConfigurationTag_Live;
}

// The returned reference is the caller's own. A worker can go on reading this record after the
// lock is gone, even if the target is replaced in the meantime.
Ref<Dictionary> _BSConfiguration_CopyTargetBrowseRecord(BSConfigurationContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->targetBrowseRecord;
}

// The handle comes back without a reference of its own. A worker on the serial queue may use it
// until it returns, because BSConfiguration_SetTargetBase queues the release of a dropped handle
// behind the work already there.
BSRef _BSConfiguration_GetTargetRef(BSConfigurationContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->targetRef;
}

Ref<Dictionary> _BSConfiguration_CopyTargetNetwork(BSConfigurationContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->targetNetwork;
}

Ref<Dictionary> _BSConfiguration_CopySourceBaseRecord(BSConfigurationContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->sourceBaseRecord;
}

BSRef _BSConfiguration_GetSourceRef(BSConfigurationContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->sourceRef;
}

// Lifetime and cancellation.

MXPStatus BSConfiguration_Create(BSConfigurationContextRef* outContext) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_Create\n");
  if (!outContext) return _Fail("BSConfiguration_Create", kMXPStatus_BadArgument, "no out-parameter");
  auto* context = new (std::nothrow) BSConfigurationContext;
  if (!context) return _Fail("BSConfiguration_Create", kMXPStatus_NoMemory, "no record");
  context->group = DispatchGroup_Create();
  context->serialQueue = DispatchQueue_CreateSerial(kBSConfiguration_SerialQueueLabel);
  // The assistant is created only once the group and the queue both exist. Any failure goes
  // through the same free, and the out-parameter is written only on full success.
  MXPStatus status = context->group && context->serialQueue ? kMXPStatus_NoError : kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError) status = BSAssistant_ContextCreate(&context->assistant);
  if (status != kMXPStatus_NoError) {
    _BSConfiguration_Free(context);
    return _Fail("BSConfiguration_Create", status, "context not made");
  }
  *outContext = context;
  return kMXPStatus_NoError;
}

// The caller must not use the context afterwards, whatever the cancel reported. If a worker
// outlives the wait there are two holds: the drop here leaves one, and the worker's own drop frees
// the record.
MXPStatus BSConfiguration_Release(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_Release\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_Release", kMXPStatus_BadArgument, "bad context");
  // The cancel has to come before the tag changes, since BSConfiguration_Cancel refuses a context
  // that is not live. A disk task on the device is left alone (skipTask). An error, or the plain
  // news that something was cancelled, is only logged and does not stop the release.
  const MXPStatus cancelled = BSConfiguration_Cancel(context, true);
  if (cancelled != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelNotice, "cancel err: %#m\n", cancelled);
  // From here on public calls and new requests are refused, so a worker that is still running
  // cannot queue more work on the context.
  context->tag.store(kBSConfigurationTag_Released, std::memory_order_release);
  // A worker still running after the bound keeps the record, but nothing it
  // reports or asks reaches the interface any more.
  BSAssistant_ForgetCallbacks(context->assistant);
  // The count may fall right after it is read, so it serves the warning only. Which side frees the
  // record is decided by the drop below.
  if (context->holders.load(std::memory_order_acquire) > 1)
    WB_LOG(bs_config, kLogLevelWarning, "### release: a worker still runs; it frees the context when it ends\n");
  _BSConfiguration_Drop(context);
  return kMXPStatus_NoError;
}

// Must not be called from a worker on the context's queue: that worker belongs to the group waited
// for here, so the call would wait for itself until the bound runs out.
MXPStatus BSConfiguration_Cancel(BSConfigurationContextRef context, bool skipTask) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_Cancel\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_Cancel", kMXPStatus_BadArgument, "bad context");
  // Counted before anything is woken, so that a worker roused by the steps below already finds its
  // request cancelled in __AsyncContext_WasCancelled.
  context->cancelsBegun.fetch_add(1, std::memory_order_acq_rel);
  bool forced = false;
  const MXPStatus assistantStatus = _BSConfiguration_CancelAssistant(context, &forced);
  if (BSRef target = _BSConfiguration_GetTargetRef(context)) BSCancelIO(target);
  if (BSRef source = _BSConfiguration_GetSourceRef(context)) BSCancelIO(source);
  // The device-side cancel of a disk task is queued after the I/O was broken
  // off, so that it runs on a fresh connection once the workers have ended.
  const MXPStatus taskStatus = skipTask ? kMXPStatus_NoError : BSConfiguration_CancelTask(context);
  // The wait covers all work in the group, including a disk task cancel and a handle release
  // queued a moment ago. It is bounded, so a stuck device call cannot hold the caller for ever.
  const MXPStatus waited = DispatchGroup_Wait(context->group, kBSConfiguration_CancelWaitBound);
  if (waited == kMXPStatus_NoError) {
    WB_LOG(bs_config, kLogLevelTrace, "Done waiting on dispatch group\n");
  } else {
    WB_LOG(bs_config, kLogLevelError, "### cancel: the queued work did not end in time: %#m\n", waited);
  }
  // The run state is put back only when every worker has ended. After a wait that timed out it
  // stays cancelled, because a worker still running would otherwise lose the signal that tells it
  // to stop.
  if (forced && waited == kMXPStatus_NoError) {
    // Back from the cancellation made only to wake the workers.
    BSAssistant_SetToRunningState(context->assistant);
    BSAssistant_SetToIdleState(context->assistant);
  }
  // The I/O cancel closed the channel that was to bring a disk task's end:
  // the task leaves the context, so that it takes the next one.
  if (waited == kMXPStatus_NoError) _BSConfiguration_EndUnmonitoredDiskTask(context);
  // Counted last: requests queued while this cancel was still under way count as cancelled too,
  // and only those queued from here on start afresh.
  context->cancelsEnded.fetch_add(1, std::memory_order_acq_rel);
  // Having cancelled something outranks every error, then come the assistant's error, the task's
  // error and the wait's result. So a cancel that stopped an operation but timed out waiting
  // returns AssistantCancelled, and the timeout shows only in the log.
  if (taskStatus == kMXPStatus_AssistantCancelled || assistantStatus == kMXPStatus_AssistantCancelled)
    return kMXPStatus_AssistantCancelled;
  if (assistantStatus != kMXPStatus_NoError) return assistantStatus;
  if (taskStatus != kMXPStatus_NoError) return taskStatus;
  return waited;
}

MXPStatus BSConfiguration_CancelTask(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_CancelTask\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_CancelTask", kMXPStatus_BadArgument, "bad context");
  // Only a disk task needs a cancel on the device. Any other task, or none, returns NoError here
  // without queuing anything.
  if (context->taskState.load(std::memory_order_acquire) != eBSConfigurationTaskState_DiskTask)
    return kMXPStatus_NoError;
  const MXPStatus queued = _BSConfiguration_CancelDiskTaskAsync(context);
  if (queued != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### disk task cancel not queued: %#m\n", queued);
  // Says that a disk task was in progress, not that the device has stopped it: the cancel itself
  // runs later on the queue, and a failure to queue it is only logged.
  return kMXPStatus_AssistantCancelled;
}

// Task state.

MXPStatus BSConfiguration_GetTaskState(BSConfigurationContextRef context, uint32_t* outState) {
  if (!_BSConfiguration_IsGoodContext(context) || !outState)
    return _Fail("BSConfiguration_GetTaskState", kMXPStatus_BadArgument, "bad argument");
  *outState = context->taskState.load(std::memory_order_acquire);
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_GetTaskCode(BSConfigurationContextRef context, MXPTaskCode* outCode) {
  if (!_BSConfiguration_IsGoodContext(context) || !outCode)
    return _Fail("BSConfiguration_GetTaskCode", kMXPStatus_BadArgument, "bad argument");
  *outCode = context->taskCode.load(std::memory_order_acquire);
  return kMXPStatus_NoError;
}

// A task can be entered only from idle. Asking for another task, or for the same one again, while
// one is in progress gives Busy; setting idle always succeeds, whichever task was in progress.
MXPStatus BSConfiguration_SetTaskState(BSConfigurationContextRef context, uint32_t state) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetTaskState: %u\n", state);
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetTaskState", kMXPStatus_BadArgument, "bad context");
  if (state > eBSConfigurationTaskState_Last)
    return _Fail("BSConfiguration_SetTaskState", kMXPStatus_OutOfRange, "no such task state");
  // The state is written last. Whoever sees idle and claims the next task then finds the old code
  // already cleared, and this reset cannot wipe the code of the new task.
  if (state == eBSConfigurationTaskState_Idle) {
    BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_NotBusy);
    context->taskCode.store(0, std::memory_order_release);
    context->taskState.store(eBSConfigurationTaskState_Idle, std::memory_order_release);
    return kMXPStatus_NoError;
  }
  BSAssistant_SetBusyState(context->assistant, state == eBSConfigurationTaskState_DiskTask ? kAssistantBusyState_Waiting
                                                                                           : kAssistantBusyState_Busy);
  // One claim: of two callers that both find the engine idle, one wins.
  uint32_t expected = eBSConfigurationTaskState_Idle;
  // On failure the exchange writes the state it found into `expected`, which is how the log line
  // below can name the task in progress.
  if (!context->taskState.compare_exchange_strong(expected, state, std::memory_order_acq_rel)) {
    WB_LOG(bs_config, kLogLevelError, "### task state %u refused: task %u in progress\n", state, expected);
    return kMXPStatus_Busy;
  }
  context->taskCode.store(0, std::memory_order_release);
  return kMXPStatus_NoError;
}

// The claim comes first and the code second, because BSConfiguration_SetTaskState clears the code.
// A reader may therefore briefly see a disk task whose code is still 0.
MXPStatus _BSConfiguration_SetTaskStateAndCode(BSConfigurationContextRef context, MXPTaskCode code) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_SetTaskStateAndCode: %C\n", code);
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("_BSConfiguration_SetTaskStateAndCode", kMXPStatus_BadArgument, "bad context");
  const MXPStatus status = BSConfiguration_SetTaskState(context, eBSConfigurationTaskState_DiskTask);
  // A refused claim returns before the code is stored, so the code of the task already in progress
  // stays as it was.
  if (status != kMXPStatus_NoError) return status;
  context->taskCode.store(code, std::memory_order_release);
  return kMXPStatus_NoError;
}

// Ends a task only if it is still the one named by `from`. When two paths notice the same end, one
// gets true and the other false, so follow-up work can hang on the result and be done once.
bool _BSConfiguration_EndTaskState(BSConfigurationContextRef context, uint32_t from) {
  uint32_t expected = from;
  if (!context->taskState.compare_exchange_strong(expected, eBSConfigurationTaskState_Idle, std::memory_order_acq_rel))
    return false;
  context->taskCode.store(0, std::memory_order_release);
  BSAssistant_SetBusyState(context->assistant, kAssistantBusyState_NotBusy);
  return true;
}

// Accessors.

MXPStatus BSConfiguration_GetBusyState(BSConfigurationContextRef context, uint32_t* outState) {
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_GetBusyState", kMXPStatus_BadArgument, "bad context");
  return BSAssistant_GetBusyState(context->assistant, outState);
}

MXPStatus BSConfiguration_SetProgressCallback(BSConfigurationContextRef context, assistant_progress_t callback,
                                              void* refcon) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetProgressCallback\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetProgressCallback", kMXPStatus_BadArgument, "bad context");
  return BSAssistant_SetProgressCallback(context->assistant, callback, refcon);
}

MXPStatus BSConfiguration_SetAssistantCallback(BSConfigurationContextRef context, assistant_callback_t callback,
                                               void* refcon) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetAssistantCallback\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetAssistantCallback", kMXPStatus_BadArgument, "bad context");
  return BSAssistant_SetAssistantCallback(context->assistant, callback, refcon);
}

// Hands out the context's own assistant without a further reference; it must not be used once the
// configuration context is released. A null context gives null.
AssistantContextRef BSConfiguration_GetAssistantContext(BSConfigurationContextRef context) {
  return context ? context->assistant : nullptr;
}

MXPStatus BSConfiguration_GetTargetBSRef(BSConfigurationContextRef context, BSRef* outRef) {
  if (!_BSConfiguration_IsGoodContext(context) || !outRef)
    return _Fail("BSConfiguration_GetTargetBSRef", kMXPStatus_BadArgument, "bad argument");
  *outRef = _BSConfiguration_GetTargetRef(context);
  return *outRef ? kMXPStatus_NoError : kMXPStatus_NotFound;
}

// The record is handed out as a borrowed pointer, not as a reference. It outlives the lock because
// a replaced record moves to a retired field first: after A is read, setting B keeps A alive, and
// setting C then lets it go. An empty field gives null and NotFound.
static MXPStatus _BSConfiguration_GetRecord(BSConfigurationContextRef context, Ref<Dictionary> BSConfigurationContext::*field,
                                            const Dictionary** outRecord, const char* what) {
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail(what, kMXPStatus_NotInitialized, "bad context");
  if (!outRecord) return _Fail(what, kMXPStatus_BadArgument, "no out-parameter");
  std::lock_guard<std::mutex> lock(context->lock);
  *outRecord = (context->*field).get();
  return *outRecord ? kMXPStatus_NoError : kMXPStatus_NotFound;
}

MXPStatus BSConfiguration_GetTargetBrowseRecord(BSConfigurationContextRef context, const Dictionary** outRecord) {
  return _BSConfiguration_GetRecord(context, &BSConfigurationContext::targetBrowseRecord, outRecord,
                                    "BSConfiguration_GetTargetBrowseRecord");
}

MXPStatus BSConfiguration_GetTargetBaseInfo(BSConfigurationContextRef context, const Dictionary** outRecord) {
  return _BSConfiguration_GetRecord(context, &BSConfigurationContext::sourceBaseRecord, outRecord,
                                    "BSConfiguration_GetTargetBaseInfo");
}

// The keychain-saving choices live in the assistant context.
template <class Choice>
static MXPStatus _BSConfiguration_ForwardChoice(BSConfigurationContextRef context,
                                                MXPStatus (*forward)(AssistantContextRef, Choice), Choice choice,
                                                const char* what) {
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail(what, kMXPStatus_BadArgument, "bad context");
  return forward(context->assistant, choice);
}

MXPStatus BSConfiguration_GetSaveBasePasswordToKeychain(BSConfigurationContextRef context, bool* outSave) {
  return _BSConfiguration_ForwardChoice(context, BSAssistant_GetSaveBasePasswordToKeychain, outSave,
                                        "BSConfiguration_GetSaveBasePasswordToKeychain");
}

MXPStatus BSConfiguration_SetSaveBasePasswordToKeychain(BSConfigurationContextRef context, bool save) {
  return _BSConfiguration_ForwardChoice(context, BSAssistant_SetSaveBasePasswordToKeychain, save,
                                        "BSConfiguration_SetSaveBasePasswordToKeychain");
}

MXPStatus BSConfiguration_GetSaveWiFiPasswordToKeychain(BSConfigurationContextRef context, bool* outSave) {
  return _BSConfiguration_ForwardChoice(context, BSAssistant_GetSaveWiFiPasswordToKeychain, outSave,
                                        "BSConfiguration_GetSaveWiFiPasswordToKeychain");
}

MXPStatus BSConfiguration_SetSaveWiFiPasswordToKeychain(BSConfigurationContextRef context, bool save) {
  return _BSConfiguration_ForwardChoice(context, BSAssistant_SetSaveWiFiPasswordToKeychain, save,
                                        "BSConfiguration_SetSaveWiFiPasswordToKeychain");
}

MXPStatus BSConfiguration_SetSettingsModeIsAutomatic(BSConfigurationContextRef context, bool automatic) {
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetSettingsModeIsAutomatic", kMXPStatus_BadArgument, "bad context");
  context->settingsModeIsAutomatic.store(automatic, std::memory_order_release);
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_SetMonitorForChanges(BSConfigurationContextRef context, bool monitor, bool defer) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetMonitorForChanges: %d defer: %d\n", monitor, defer);
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetMonitorForChanges", kMXPStatus_BadArgument, "bad context");
  // The exchange stores the new choice and yields the old one in a single step, so of two callers
  // making the same change only one goes on to the check. With `defer` the choice is stored and no
  // check is queued. Repeating a value already stored queues none either, even without `defer`.
  if (context->monitorForChanges.exchange(monitor, std::memory_order_acq_rel) == monitor) return kMXPStatus_NoError;
  return defer ? kMXPStatus_NoError : _BSConfiguration_CheckMonitoringStateAsync(context);
}

MXPStatus BSConfiguration_IsMonitoring(BSConfigurationContextRef context, bool* outMonitoring) {
  if (!_BSConfiguration_IsGoodContext(context) || !outMonitoring)
    return _Fail("BSConfiguration_IsMonitoring", kMXPStatus_BadArgument, "bad argument");
  // Without a target there is nothing to monitor, which is an answer of false and not an error.
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  *outMonitoring = target && BSIsMonitoring(target);
  return kMXPStatus_NoError;
}

// Targets, modes and setup choices.

MXPStatus BSConfiguration_SetTargetBase(BSConfigurationContextRef context, const Dictionary* record) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetTargetBase\n");
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetTargetBase", kMXPStatus_NotInitialized, "bad context");
  // The comparison and the change happen under one lock, so two callers cannot both create a
  // handle. It is a unique_lock because some paths let go early, before logging or queuing.
  std::unique_lock<std::mutex> lock(context->lock);
  if (ValueEquals(context->targetBrowseRecord.get(), record)) {
    lock.unlock();
    // The copy for the log is made only when the line will be written, since equal records may be
    // set often.
    if (WB_LOG_ENABLED(bs_config, kLogLevelTrace)) {
      wb::ValuePtr shown = AssistantRedaction_CopyForLog(record, kAssistantRedaction_Default);
      WB_LOG(bs_config, kLogLevelTrace, "equal SKIPPING update for: %@\n", shown.get());
    }
    return kMXPStatus_NoError;
  }
  // A null record clears the target. Record and handle leave the context together under the lock,
  // so a worker that starts later finds no target instead of a handle about to be released.
  if (!record) {
    context->retiredTargetBrowseRecord = std::move(context->targetBrowseRecord);
    BSRef dropped = std::exchange(context->targetRef, nullptr);
    lock.unlock();
    if (!dropped) return kMXPStatus_NoError;
    // Work queued before this still uses the handle: release it after that.
    const MXPStatus queued = DispatchGroup_Async(context->group, context->serialQueue, [dropped] { BSRelease(dropped); });
    if (queued != kMXPStatus_NoError) return _Fail("BSConfiguration_SetTargetBase", queued, "handle release not queued");
    return kMXPStatus_NoError;
  }
  // An existing handle is given the new record and stays the same object, so workers that fetched
  // it earlier keep a valid one. If it refuses the record, the context keeps its old record.
  if (context->targetRef) {
    const MXPStatus status = BSSetBrowseRecord(context->targetRef, record);
    if (status != kMXPStatus_NoError) return _Fail("BSConfiguration_SetTargetBase", status, "record not taken");
  } else {
    BSRef made = nullptr;
    const MXPStatus status = BSCreateWithRecord(&made, record);
    // Success is judged by the handle. A creation that reports NoError but yields no handle is
    // turned into NotFound, so that the caller does not take the target as set.
    if (!made) {
      return _Fail("BSConfiguration_SetTargetBase", status != kMXPStatus_NoError ? status : kMXPStatus_NotFound,
                   "no handle from the record");
    }
    context->targetRef = made;
  }
  // Stored only after the handle has taken the record. Had it been stored first, a retry after a
  // failure would count as equal above and be skipped.
  context->retiredTargetBrowseRecord = std::exchange(context->targetBrowseRecord, _Retain(record));
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_SetTargetBaseAndSettings(BSConfigurationContextRef context, const Dictionary* record,
                                                   const Dictionary* settings) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetTargetBaseAndSettings\n");
  if (!_BSConfiguration_IsGoodContext(context) || !record)
    return _Fail("BSConfiguration_SetTargetBaseAndSettings", kMXPStatus_BadArgument, "bad argument");
  // This call is for a context without a target; a later change goes through
  // BSConfiguration_SetTargetBase. If the settings below are refused the target stays set, so
  // another try needs it cleared first with a null record.
  if (_BSConfiguration_CopyTargetBrowseRecord(context))
    return _Fail("BSConfiguration_SetTargetBaseAndSettings", kMXPStatus_AlreadyStarted, "target set already");
  MXPStatus status = BSConfiguration_SetTargetBase(context, record);
  if (status == kMXPStatus_NoError && settings)
    status = BSSetOriginalSettingsFromDictionary(_BSConfiguration_GetTargetRef(context), settings);
  if (status != kMXPStatus_NoError) return _Fail("BSConfiguration_SetTargetBaseAndSettings", status, "not set");
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_SetTargetNetwork(BSConfigurationContextRef context, const Dictionary* scanRecord) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetTargetNetwork\n");
  if (!_BSConfiguration_IsGoodContext(context) || !scanRecord)
    return _Fail("BSConfiguration_SetTargetNetwork", kMXPStatus_BadArgument, "bad argument");
  std::lock_guard<std::mutex> lock(context->lock);
  // The network is set once. A second call is refused even with an equal record, and the first one
  // stays.
  if (context->targetNetwork)
    return _Fail("BSConfiguration_SetTargetNetwork", kMXPStatus_AlreadyStarted, "target network set already");
  context->targetNetwork = _Retain(scanRecord);
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_SetConfigurationModeAndSetupOptions(BSConfigurationContextRef context, uint32_t mode,
                                                              const Dictionary* options) {
  WB_LOG(bs_config, kLogLevelTrace, "inMode: %d\n", static_cast<int>(mode));
  if (!_BSConfiguration_IsGoodContext(context) || !options)
    return _Fail("BSConfiguration_SetConfigurationModeAndSetupOptions", kMXPStatus_BadArgument, "bad argument");
  // Mode and options change under one lock, so a reader that takes the lock for both cannot pair
  // the new mode with the old options. Unlike the configuration options, these setup options may
  // be replaced by a later call.
  std::lock_guard<std::mutex> lock(context->lock);
  context->settingsMode.store(mode, std::memory_order_release);
  context->setupOptions = _Retain(options);
  return kMXPStatus_NoError;
}

MXPStatus BSConfiguration_SetModeSourceBaseAndSettings(BSConfigurationContextRef context, uint32_t mode,
                                                       const Dictionary* sourceRecord,
                                                       const Dictionary* sourceSettings) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetModeSourceBaseAndSettings: %u\n", mode);
  if (!_BSConfiguration_IsGoodContext(context))
    return _Fail("BSConfiguration_SetModeSourceBaseAndSettings", kMXPStatus_BadArgument, "bad context");
  std::lock_guard<std::mutex> lock(context->lock);
  context->settingsMode.store(mode, std::memory_order_release);
  // A null record or null settings means leave as it is, not clear: a call with a mode and
  // settings alone keeps the source base already held. The replaced record is retired because a
  // caller may still hold the borrowed pointer to it.
  if (sourceRecord) context->retiredSourceBaseRecord = std::exchange(context->sourceBaseRecord, _Retain(sourceRecord));
  if (sourceSettings) context->sourceSettings = _Retain(sourceSettings);
  return kMXPStatus_NoError;
}

// Shared by the restore and replace modes, which differ in the mode stored and in whether options
// must be given.
static MXPStatus _BSConfiguration_SetModeWithOptions(BSConfigurationContextRef context, uint32_t mode,
                                                     const Dictionary* options, bool optionsRequired,
                                                     const char* what) {
  WB_LOG(bs_config, kLogLevelTrace, "%s\n", what);
  if (!_BSConfiguration_IsGoodContext(context) || (optionsRequired && !options))
    return _Fail(what, kMXPStatus_BadArgument, "bad argument");
  std::lock_guard<std::mutex> lock(context->lock);
  // Checked before the mode is stored, so a refused call changes nothing. A restore without
  // options leaves this field empty, and a later call is then still accepted.
  if (context->configurationOptions) return _Fail(what, kMXPStatus_BadArgument, "options set already");
  context->settingsMode.store(mode, std::memory_order_release);
  context->configurationOptions = _Retain(options);
  return kMXPStatus_NoError;
}

MXPStatus _BSConfiguration_SetModeRestore(BSConfigurationContextRef context, const Dictionary* options) {
  return _BSConfiguration_SetModeWithOptions(context, eBSConfigurationSettingsMode_Restore, options, false,
                                             "_BSConfiguration_SetModeRestore");
}

MXPStatus _BSConfiguration_SetModeReplaceConfiguration(BSConfigurationContextRef context, const Dictionary* options) {
  return _BSConfiguration_SetModeWithOptions(context, eBSConfigurationSettingsMode_ReplaceConfiguration, options, true,
                                             "_BSConfiguration_SetModeReplaceConfiguration");
}

// Queued requests.

MXPStatus __AsyncContext_Create(BSConfigurationContextRef context, Dictionary* params, __AsyncContextRef* outRequest) {
  if (!_BSConfiguration_IsGoodContext(context) || !outRequest)
    return _Fail("__AsyncContext_Create", kMXPStatus_BadArgument, "bad argument");
  auto* request = new (std::nothrow) __AsyncContext;
  if (!request) return _Fail("__AsyncContext_Create", kMXPStatus_NoMemory, "no record");
  request->context = context;
  request->params = _Retain(params);
  *outRequest = request;
  return kMXPStatus_NoError;
}

void __AsyncContext_Release(__AsyncContextRef request) {
  if (!request) return;
  request->tag = kBSConfigurationTag_Released;
  request->params.reset();
  delete request;
}

bool __AsyncContext_IsGood(__AsyncContextRef request) {
  return request && request->tag == kBSConfigurationTag_Live && _BSConfiguration_IsGoodContext(request->context);
}

// Example: after one finished cancel both counters stand at 1, and a request queued now notes 1.
// The next cancel raises cancelsBegun to 2, and 2 > 1 means cancelled. It stays so after that
// cancel ends, while a request queued then notes 2 and is not affected.
bool __AsyncContext_WasCancelled(__AsyncContextRef request) {
  return request->context->cancelsBegun.load(std::memory_order_acquire) > request->cancelsEndedWhenQueued;
}

// Takes over the request whatever happens: it is released after the worker has run, or here if it
// cannot be queued. The caller must not touch it after this call.
MXPStatus _BSConfiguration_QueueRequest(__AsyncContextRef request, BSConfigurationWorker worker, const char* what) {
  BSConfigurationContextRef context = request ? request->context : nullptr;
  if (!worker || !_BSConfiguration_IsGoodContext(context) || !context->group || !context->serialQueue) {
    __AsyncContext_Release(request);
    return _Fail(what, kMXPStatus_BadArgument, "bad context, no group or no worker");
  }
  request->cancelsEndedWhenQueued = context->cancelsEnded.load(std::memory_order_acquire);
  // The hold must be taken before queuing, because the worker may run and drop it before
  // DispatchGroup_Async even returns.
  _BSConfiguration_Hold(context);
  const MXPStatus queued = DispatchGroup_Async(context->group, context->serialQueue, [request, worker, context] {
    worker(request);
    __AsyncContext_Release(request);
    // Comes last, since it may free the context when the owner has already released it; nothing
    // may use the context after this line.
    _BSConfiguration_Drop(context);
  });
  // The block will not run in this case, so its two closing steps, the request's release and the
  // drop of the hold, are done here.
  if (queued != kMXPStatus_NoError) {
    __AsyncContext_Release(request);
    _BSConfiguration_Drop(context);
    return _Fail(what, queued, "not queued");
  }
  return kMXPStatus_NoError;
}

// The usual way to queue work: makes the request and passes its ownership on at once, so the
// caller has nothing to release on success or failure.
MXPStatus _BSConfiguration_QueueWorker(BSConfigurationContextRef context, Dictionary* params,
                                       BSConfigurationWorker worker, const char* what) {
  __AsyncContextRef request = nullptr;
  const MXPStatus status = __AsyncContext_Create(context, params, &request);
  if (status != kMXPStatus_NoError) return status;
  return _BSConfiguration_QueueRequest(request, worker, what);
}

// Phase lines.

void _BSConfiguration_LogPhase(const char* phase, bool end) {
  const char* rule = end ? "----------" : "++++++++++";
  WB_LOG(bs_config, kLogLevelTrace, "\n\t\t%s Config phase: \"%s\" %s\n\n", rule, phase ? phase : "", rule);
}
