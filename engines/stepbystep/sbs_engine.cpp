// The step-by-step engine's context: lifetime, the interface operations, the
// target, the step history and the run's cache.
#include "engines/stepbystep/sbs_engine.h"

#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"
#include "host/runtime/dispatch_queue.h"

#include <new>
#include <string_view>
#include <utility>

WB_LOG_CATEGORY_DEFINE(sbs_engine, "sbs_engine", kLogLevelNotice, 0x41);

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// From this product ID on, a device needs "sOnc" to join another maker's
// network as a wireless client.
constexpr int32_t kSBSProductID_FirstNeedingSonacastToJoin = 119;

// Logs and hands the status straight back, so a failing path is a single return. `what` is passed
// in by shared helpers to name the operation the caller used.
MXPStatus _Fail(const char* what, MXPStatus status, const char* why) {
  WB_LOG(sbs_engine, kLogLevelError, "### %s: %s: %#m\n", what, why, status);
  return status;
}

// The interface takes const values, while the context and cache hold counted references, which
// need a mutable pointer. The cast serves the count; the value itself is not changed here.
template <class T>
Ref<T> _Retain(const T* value) {
  return Ref<T>::retain(const_cast<T*>(value));
}

// Runs when the last holder drops the context, and also from SBSEngine_Create on a half-built one,
// so the handle and the assistant may still be null.
void _SBSEngine_Free(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_SBSEngine_Free\n");
  BSRef target = nullptr;
  {
    std::lock_guard<std::mutex> lock(context->lock);
    context->targetBaseRecord.reset();
    context->restoreRecommendation.reset();
    context->resultDictionary.reset();
    context->autoGuessRecommendation.reset();
    context->cache.reset();
    // The handle is taken out under the lock and released after it, so that tearing down the
    // device handle doesn't run with the context's lock held.
    target = std::exchange(context->targetRef, nullptr);
  }
  if (target) BSRelease(target);
  context->history.reset();
  context->group.reset();
  if (context->assistant) BSAssistant_ContextRelease(std::exchange(context->assistant, nullptr));
  delete context;
}

// fetch_sub gives the count before the subtraction. With the caller and a worker both holding, the
// first to drop reads 2 and leaves the context alone, the second reads 1 and frees it, whichever
// of them comes last.
void _SBSEngine_Drop(StepByStepContextRef context) {
  if (context->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) _SBSEngine_Free(context);
}

// Starting the worker, for SBSEngine_StepByStepAsync (`restart`: the history
// begins again at step 1) and SBSEngine_Resume.
MXPStatus _SBSEngine_StartWorker(StepByStepContextRef context, bool restart, const char* what) {
  // A successful start goes through these stages in order: claim the worker flag, rebuild the
  // history if restarting, mark the assistant running, report the start, take a hold for the
  // worker, queue it. A failure after the claim has to undo what was done up to that point.
  if (!context || !context->group || !context->history)
    return _Fail(what, kMXPStatus_BadArgument, "no context, group or history");
  // One worker per context: a second one would share the history and the cache.
  bool expected = false;
  // The exchange succeeds only when the flag goes from false to true, so of two callers at once
  // one gets Busy, before it has touched the history.
  if (!context->workerActive.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
    return _Fail(what, kMXPStatus_Busy, "a worker of the context is still active");
  // Done after the claim because it rewrites the history, which an active worker would be using.
  // Both early returns in this block clear the flag; otherwise later starts would be refused as
  // busy.
  if (restart) {
    // Checked before the history is emptied, so a start without a target leaves the old history as
    // it was.
    if (!_SBSEngine_CopyTargetBase(context)) {
      context->workerActive.store(false, std::memory_order_release);
      return _Fail(what, kMXPStatus_BadArgument, "no target base record");
    }
    context->history->removeAll();
    const MXPStatus pushed = _PushStep(context, kSBSStep_First, nullptr);
    if (pushed != kMXPStatus_NoError) {
      context->workerActive.store(false, std::memory_order_release);
      return _Fail(what, pushed, "first step not pushed");
    }
  }
  // Still marked running after a run that ended with an error: the worker
  // goes all the same, so that the run can resume, and the caller learns it.
  const MXPStatus running = BSAssistant_SetToRunningState(context->assistant);
  if (running != kMXPStatus_NoError) WB_LOG(sbs_engine, kLogLevelNotice, "%s: still marked running\n", what);
  // Report 12 goes before the worker's reports, 13 among them.
  if (running == kMXPStatus_NoError)
    BSAssistant_ProgressWithString(context->assistant, eBSConfigurationProgressSelector_Start, 0, nullptr);
  // The worker's hold is taken before queueing, not inside the block: the worker could finish and
  // drop its hold before this function returns, and that drop must not be the one that frees the
  // context.
  context->holders.fetch_add(1, std::memory_order_acq_rel);
  // Queued through the group so that SBSEngine_Release can wait for it. The worker drops its hold
  // as its last act and may free the context there.
  const MXPStatus queued = DispatchGroup_Async(context->group, DispatchQueue_GetConcurrent(), [context] {
    __SBSEngine_StepByStepSync(context);
    _SBSEngine_Drop(context);
  });
  if (queued != kMXPStatus_NoError) {
    // Lowers the count directly instead of calling _SBSEngine_Drop, because the caller's own hold
    // is still in place and nothing is to be freed.
    context->holders.fetch_sub(1, std::memory_order_acq_rel);
    context->workerActive.store(false, std::memory_order_release);
    // Goes back to idle only if this call set the running state; a state left by an earlier run is
    // not this call's to clear.
    if (running == kMXPStatus_NoError) BSAssistant_SetToIdleState(context->assistant);
    BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_Complete, queued, nullptr);
    return _Fail(what, queued, "worker not queued");
  }
  // An error here does not mean that nothing started: the worker has been queued, and the status
  // tells the caller that the assistant was still marked running.
  return running;
}

// The inner key of the browse records: the name of the network the host is
// on, or the cache key itself when it is on none.
MXPStatus _SBSEngine_CopyBrowseRecordsNetworkKey(StepByStepContextRef context, Ref<String>* outKey) {
  // A host on "Home" gets the key "Home". Being on no network, or on one without a name, is a
  // normal case with its own key, while other errors are returned so that records are not filed
  // under the wrong network. The question goes to the assistant and may take time, so callers ask
  // it without holding the context's lock.
  Ref<String> name;
  const MXPStatus status = BSAssistant_CopyCurrentNetworkAssociationInfo(context->assistant, &name, nullptr);
  if (status == kMXPStatus_NotFound || (status == kMXPStatus_NoError && !name)) {
    *outKey = String::create(kSBSCacheKey_BrowseRecords);
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  *outKey = std::move(name);
  return kMXPStatus_NoError;
}

// Both _SetCacheValue and _CopyCacheValue refuse this key. The comparison is by characters, so it
// holds for a key string at another address too.
bool _SBSEngine_IsReservedCacheKey(const char* key) {
  return std::string_view(key) == kSBSCacheKey_BaseSettings;
}

}  // namespace

// Guarded fields.

Ref<Dictionary> _SBSEngine_CopyTargetBase(StepByStepContextRef context) {
  // Returns a counted reference taken under the lock, so the caller's record stays alive when
  // _SetTargetBase puts another in its place. The copying getters below work the same way.
  std::lock_guard<std::mutex> lock(context->lock);
  return context->targetBaseRecord;
}

// Hands out the bare handle without a hold of its own. It stays good until the context is freed,
// because _SetTargetBase points an existing handle at the new record instead of replacing it;
// callers must not keep it beyond the context.
BSRef _SBSEngine_GetTargetRef(StepByStepContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->targetRef;
}

Ref<Dictionary> _SBSEngine_CopyRestoreRecommendation(StepByStepContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->restoreRecommendation;
}

Ref<String> _SBSEngine_CopyAutoGuessRecommendation(StepByStepContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->autoGuessRecommendation;
}

Ref<Dictionary> _SBSEngine_CopyResultDictionary(StepByStepContextRef context) {
  std::lock_guard<std::mutex> lock(context->lock);
  return context->resultDictionary;
}

void _SBSEngine_SetResultDictionary(StepByStepContextRef context, Ref<Dictionary> result) {
  std::lock_guard<std::mutex> lock(context->lock);
  context->resultDictionary = std::move(result);
}

// Lifetime and the interface.

MXPStatus SBSEngine_Create(StepByStepContextRef* outContext) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_Create\n");
  if (!outContext) return _Fail("SBSEngine_Create", kMXPStatus_BadArgument, "no out-parameter");
  // Allocated without throwing, so running out of memory comes back as a status, as the rest of
  // the interface does it.
  auto* context = new (std::nothrow) StepByStepContext;
  if (!context) return _Fail("SBSEngine_Create", kMXPStatus_NoMemory, "no record");
  MXPStatus status = kMXPStatus_NoError;
  // The parts may fail by throwing or by giving null. Both end up as the no-memory status, and the
  // assistant is created only once the other parts exist.
  try {
    context->group = DispatchGroup_Create();
    context->history = Array::create();
    context->cache = Dictionary::create();
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status == kMXPStatus_NoError && (!context->group || !context->history || !context->cache))
    status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError) status = BSAssistant_ContextCreate(&context->assistant);
  if (status != kMXPStatus_NoError) {
    // Frees whatever part was made. The caller's pointer is written on success alone, so after a
    // failure it keeps its old value.
    _SBSEngine_Free(context);
    return _Fail("SBSEngine_Create", status, "context not made");
  }
  *outContext = context;
  return kMXPStatus_NoError;
}

MXPStatus SBSEngine_Release(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_Release\n");
  if (!context) return _Fail("SBSEngine_Release", kMXPStatus_BadArgument, "no context");
  // A worker waiting for an answer, a wait or a synchronous post wakes with
  // -6723; one blocked in device I/O on the target has it broken off.
  const MXPStatus cancelled = BSAssistant_Cancel(context->assistant);
  // Cancelled already, or not in use, are ordinary answers when nothing is running. Another status
  // is logged, and the release goes on regardless.
  if (cancelled != kMXPStatus_AssistantCancelled && cancelled != kMXPStatus_NotInUse)
    WB_LOG(sbs_engine, kLogLevelNotice, "release: cancel err: %#m\n", cancelled);
  if (BSRef target = _SBSEngine_GetTargetRef(context)) BSCancelIO(target);
  // The wait comes after the cancel and the broken-off I/O, since those are what let a blocked
  // worker end within the bound.
  const MXPStatus waited = DispatchGroup_Wait(context->group, kBSConfiguration_CancelWaitBound);
  // A worker still running after the bound keeps the record, but nothing it
  // reports or asks reaches the interface any more.
  BSAssistant_ForgetCallbacks(context->assistant);
  if (waited != kMXPStatus_NoError)
    WB_LOG(sbs_engine, kLogLevelError, "### release: the worker did not end in time; it frees the context: %#m\n",
           waited);
  // Gives up the caller's hold. If the worker has ended, this frees the context; if it outlasted
  // the wait, its own drop does so later. The caller gets success in both cases and must not use
  // the context again.
  _SBSEngine_Drop(context);
  return kMXPStatus_NoError;
}

// Passes the cancel to the assistant but, unlike SBSEngine_Release, neither breaks off device I/O
// nor waits for the group, and the context stays the caller's.
MXPStatus SBSEngine_Cancel(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_Cancel\n");
  if (!context) return _Fail("SBSEngine_Cancel", kMXPStatus_BadArgument, "no context");
  return BSAssistant_Cancel(context->assistant);
}

// Starts a worker on the history as it stands, so the steps taken so far are kept. Unlike a fresh
// start, it does not check here for a target.
MXPStatus SBSEngine_Resume(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_Resume\n");
  return _SBSEngine_StartWorker(context, false, "SBSEngine_Resume");
}

// Empties the history and pushes the first step, so a target must have been set beforehand;
// without one the call fails as a bad argument.
MXPStatus SBSEngine_StepByStepAsync(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_StepByStepAsync\n");
  return _SBSEngine_StartWorker(context, true, "SBSEngine_StepByStepAsync");
}

MXPStatus SBSEngine_SetProgressCallback(StepByStepContextRef context, assistant_progress_t callback, void* refcon) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_SetProgressCallback\n");
  if (!context) return _Fail("SBSEngine_SetProgressCallback", kMXPStatus_BadArgument, "no context");
  return BSAssistant_SetProgressCallback(context->assistant, callback, refcon);
}

MXPStatus SBSEngine_SetAssistantCallback(StepByStepContextRef context, assistant_callback_t callback, void* refcon) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_SetAssistantCallback\n");
  if (!context) return _Fail("SBSEngine_SetAssistantCallback", kMXPStatus_BadArgument, "no context");
  return BSAssistant_SetAssistantCallback(context->assistant, callback, refcon);
}

MXPStatus SBSEngine_SetAutoGuessRecommendation(StepByStepContextRef context, const String* recommendation) {
  if (!context) return _Fail("SBSEngine_SetAutoGuessRecommendation", kMXPStatus_BadArgument, "no context");
  std::lock_guard<std::mutex> lock(context->lock);
  // Holds a reference to the caller's string, not a copy of its characters. The restore
  // recommendation below is kept in the same way.
  context->autoGuessRecommendation = _Retain(recommendation);
  return kMXPStatus_NoError;
}

MXPStatus SBSEngine_SetRestoreRecommendation(StepByStepContextRef context, const Dictionary* recommendation) {
  if (!context) return _Fail("SBSEngine_SetRestoreRecommendation", kMXPStatus_BadArgument, "no context");
  std::lock_guard<std::mutex> lock(context->lock);
  context->restoreRecommendation = _Retain(recommendation);
  return kMXPStatus_NoError;
}

MXPStatus SBSEngine_SetScanRecords(StepByStepContextRef context, const Array* records, int32_t kind) {
  if (!context || !records || (kind != kSBSScanRecords_Merged && kind != kSBSScanRecords_Unmerged))
    return _Fail("SBSEngine_SetScanRecords", kMXPStatus_BadArgument, "no context or records, or an unknown kind");
  // The two kinds live under separate keys, so setting one leaves the other in place. Neither is
  // the browse records key, so storing them asks nothing about the current network.
  const char* key = kind == kSBSScanRecords_Merged ? kSBSCacheKey_ScanRecordsMerged : kSBSCacheKey_ScanRecordsUnmerged;
  return _SetCacheValue(context, key, const_cast<Array*>(records));
}

MXPStatus SBSEngine_SetTargetBaseAndSettings(StepByStepContextRef context, const Dictionary* record,
                                             const Dictionary* settings) {
  WB_LOG(sbs_engine, kLogLevelTrace, "SBSEngine_SetTargetBaseAndSettings\n");
  if (!context || !record)
    return _Fail("SBSEngine_SetTargetBaseAndSettings", kMXPStatus_BadArgument, "no context or record");
  // The interface accepts a target once per context. _SetTargetBase has no such limit and can
  // replace the record later.
  if (_SBSEngine_CopyTargetBase(context))
    return _Fail("SBSEngine_SetTargetBaseAndSettings", kMXPStatus_AlreadyStarted, "a target is set already");
  MXPStatus status = _SetTargetBase(context, record);
  if (status != kMXPStatus_NoError) return _Fail("SBSEngine_SetTargetBaseAndSettings", status, "target not set");
  if (!settings) return kMXPStatus_NoError;
  // Has to follow _SetTargetBase, because the settings are stored on the device handle and that
  // call is what creates it.
  status = BSSetOriginalSettingsFromDictionary(_SBSEngine_GetTargetRef(context), settings);
  if (status != kMXPStatus_NoError)
    return _Fail("SBSEngine_SetTargetBaseAndSettings", status, "settings not stored");
  return kMXPStatus_NoError;
}

// The target.

MXPStatus _SetTargetBase(StepByStepContextRef context, const Dictionary* record) {
  if (!context || !record) return _Fail("_SetTargetBase", kMXPStatus_BadArgument, "no context or record");
  BSRef handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(context->lock);
    const Dictionary* current = context->targetBaseRecord.get();
    // The same object, or below an equal one, ends the call early. The handle then keeps its state
    // and is not pointed again at a record with the same contents.
    if (current == record) return kMXPStatus_NoError;
    if (current && current->equals(*record)) {
      const Value* name = BSUtilities_GetName(record);
      WB_LOG(sbs_engine, kLogLevelInfo, "equal SKIPPING update for: %@\n", name);
      return kMXPStatus_NoError;
    }
    handle = context->targetRef;
  }
  // The handle is made or pointed at the record outside the lock: either may
  // read the record's values at length.
  MXPStatus status = kMXPStatus_NoError;
  // An existing handle is pointed at the new record, which keeps pointers from
  // _SBSEngine_GetTargetRef good across a change of target. A new handle is made for the first
  // target only.
  if (handle) {
    status = BSSetBrowseRecord(handle, record);
  } else {
    status = BSCreateWithRecord(&handle, record);
    // Success without a handle is turned into an error, so a record is never stored without the
    // handle that belongs to it.
    if (status == kMXPStatus_NoError && !handle) status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) return _Fail("_SetTargetBase", status, "no device handle for the record");
  // Record and handle are stored under one lock, and only after the handle accepted the record. On
  // failure the context keeps the record it had.
  std::lock_guard<std::mutex> lock(context->lock);
  context->targetBaseRecord = _Retain(record);
  context->targetRef = handle;
  return kMXPStatus_NoError;
}

// The step history.

MXPStatus _PushStep(StepByStepContextRef context, int32_t step, const Dictionary* params) {
  // Appends a step, or goes back by one when `step` is 0. With the history at steps 1 and 5,
  // pushing 0 removes the entry for 5 and makes 1 current again; `params` are not looked at then.
  // A target is required in both directions.
  if (!context || !context->history) return _Fail("_PushStep", kMXPStatus_BadArgument, "no history");
  Ref<Dictionary> target = _SBSEngine_CopyTargetBase(context);
  if (!target) return _Fail("_PushStep", kMXPStatus_BadArgument, "no target base record");
  Array* history = context->history.get();
  if (step == 0) {
    if (history->empty()) return _Fail("_PushStep", kMXPStatus_OutOfRange, "going back from an empty history");
    history->remove(history->count() - 1);
    return kMXPStatus_NoError;
  }
  try {
    // Makes room for the three fixed keys plus the parameters.
    Ref<Dictionary> entry = Dictionary::create(true, 3 + (params ? params->count() : 0));
    entry->set(kSBSKey_Step, wb::MakeNumber(step));
    entry->set(kSBSKey_Mode, wb::MakeNumber(kSBSMode_StepByStep));
    // The entry keeps the target record of the moment it was pushed; a later _SetTargetBase
    // changes the context's record, not this one.
    entry->set(kSBSKey_TargetBase, std::move(target));
    if (params) {
      // Set after the fixed keys, so a parameter that uses the name of one of them takes its
      // place.
      for (const auto& item : *params) entry->set(item.key, item.value);
    }
    if (!history->append(std::move(entry))) return _Fail("_PushStep", kMXPStatus_NoMemory, "entry not appended");
  } catch (const std::bad_alloc&) {
    return _Fail("_PushStep", kMXPStatus_NoMemory, "no entry");
  }
  return kMXPStatus_NoError;
}

// Gives 0 for a missing context, an empty history or an entry without a readable step. That can't
// be confused with a real step, since _PushStep treats 0 as going back and never stores it.
int32_t _GetCurrentStep(StepByStepContextRef context) {
  if (!context || !context->history || context->history->empty()) return 0;
  int32_t step = 0;
  const Value* last = context->history->at(context->history->count() - 1);
  if (CFDictionaryGetTypedValue(last, &step, "%ks:int", kSBSKey_Step) != kMXPStatus_NoError) return 0;
  return step;
}

MXPStatus _CopyCurrentStepParams(StepByStepContextRef context, Ref<Dictionary>* outParams) {
  if (!context || !context->history || !outParams)
    return _Fail("_CopyCurrentStepParams", kMXPStatus_BadArgument, "no history");
  const Array* history = context->history.get();
  if (history->empty()) return _Fail("_CopyCurrentStepParams", kMXPStatus_OutOfRange, "empty history");
  Value* last = history->at(history->count() - 1);
  if (!last || !last->asDictionary()) return _Fail("_CopyCurrentStepParams", kMXPStatus_NoMemory, "no entry");
  *outParams = Ref<Dictionary>::retain(static_cast<Dictionary*>(last));
  return kMXPStatus_NoError;
}

// The cache.

MXPStatus _SetCacheValue(StepByStepContextRef context, const char* key, Value* value) {
  if (!context || !context->cache || !key || !value)
    return _Fail("_SetCacheValue", kMXPStatus_BadArgument, "no cache, key or value");
  if (_SBSEngine_IsReservedCacheKey(key)) return _Fail("_SetCacheValue", kMXPStatus_BadArgument, "reserved key");
  try {
    // Ordinary keys sit directly in the cache. Browse records have one more level, network name to
    // list, and take the longer path below.
    if (std::string_view(key) != kSBSCacheKey_BrowseRecords) {
      std::lock_guard<std::mutex> lock(context->lock);
      if (!context->cache->set(key, _Retain(value))) return kMXPStatus_NoMemory;
      return kMXPStatus_NoError;
    }
    Ref<String> network;
    // Asked before the lock is taken: the assistant may have to wait for its answer, and other
    // threads need the lock for the target and the results meanwhile.
    const MXPStatus status = _SBSEngine_CopyBrowseRecordsNetworkKey(context, &network);
    if (status != kMXPStatus_NoError) return _Fail("_SetCacheValue", status, "no current network");
    std::lock_guard<std::mutex> lock(context->lock);
    Value* inner = context->cache->get(kSBSCacheKey_BrowseRecords);
    // The first browse list creates the inner dictionary. Later ones are added beside it, so a
    // list stored on "Cafe" leaves the one for "Home" in place for when the host returns there.
    if (!inner || !inner->asDictionary()) {
      context->cache->set(kSBSCacheKey_BrowseRecords, Dictionary::create());
      inner = context->cache->get(kSBSCacheKey_BrowseRecords);
    }
    if (!static_cast<Dictionary*>(inner)->set(ValuePtr(std::move(network)), _Retain(value))) return kMXPStatus_NoMemory;
  } catch (const std::bad_alloc&) {
    return _Fail("_SetCacheValue", kMXPStatus_NoMemory, "value not stored");
  }
  return kMXPStatus_NoError;
}

MXPStatus _CopyCacheValue(StepByStepContextRef context, const char* key, ValuePtr* outValue) {
  if (!context || !context->cache || !key || !outValue)
    return _Fail("_CopyCacheValue", kMXPStatus_BadArgument, "no cache or key");
  if (_SBSEngine_IsReservedCacheKey(key)) return _Fail("_CopyCacheValue", kMXPStatus_BadArgument, "reserved key");
  Ref<String> network;
  // Works out the network key before locking, as _SetCacheValue does. For other keys `network`
  // stays null, which later marks the value as one to use directly.
  if (std::string_view(key) == kSBSCacheKey_BrowseRecords) {
    const MXPStatus status = _SBSEngine_CopyBrowseRecordsNetworkKey(context, &network);
    if (status != kMXPStatus_NoError) return _Fail("_CopyCacheValue", status, "no current network");
  }
  std::lock_guard<std::mutex> lock(context->lock);
  const Value* stored = context->cache->get(key);
  // For browse records the value found so far is the dictionary of networks, so the list is looked
  // up once more by name. After a change from "Home" to "Cafe" this finds nothing until Cafe has
  // been browsed.
  if (stored && network) {
    const Dictionary* inner = stored->asDictionary();
    stored = inner ? inner->get(*network) : nullptr;
  }
  // A miss is an ordinary outcome that tells the caller to gather the list, so it is returned
  // without an error in the log and leaves `outValue` as it was.
  if (!stored) return kMXPStatus_NotFound;
  *outValue = _Retain(stored);
  return kMXPStatus_NoError;
}

MXPStatus _SBSEngine_TargetJoinsOnlyVantoNetworks(BSRef target, bool* outOnly) {
  *outOnly = true;
  // The answer starts as true and stays so for a target without "BSTA". With it, product 118 gives
  // false whatever its other features; product 119 gives true without "sOnc" and false with it.
  if (!BSHasFeature(target, MXPCode("BSTA"))) return kMXPStatus_NoError;
  int32_t productID = 0;
  const MXPStatus status = BSGetPropertyIntByCode(target, MXPCode("syWV"), &productID);
  // If the product ID can't be read, the status is returned and the answer is left at true, the
  // more restrictive value.
  if (status != kMXPStatus_NoError) return status;
  *outOnly = productID >= kSBSProductID_FirstNeedingSonacastToJoin && !BSHasFeature(target, MXPCode("sOnc"));
  return kMXPStatus_NoError;
}
