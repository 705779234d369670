/*
 * Manages an assistant context: its lifetime, run state, busy state, keychain choices and
 * registered callbacks. Calls that take a context check its tag first and turn a bad one away. The
 * states and choices are atomics, while callbacks and question slots are guarded by the mutex of a
 * liveness mark. That mark is shared, so code holding a reference can still lock it and learn that
 * the context is gone. A run moves from running to idle or cancelled, and only a new start leaves
 * the cancelled state.
 */
#include "engines/assistant/bs_assistant.h"

#include "engines/assistant/bs_assistant_internal.h"
#include "engines/assistant/bs_assistant_progress.h"

#include <cstring>
#include <new>

WB_LOG_CATEGORY_DEFINE(assistant_private, "assistant_private", kLogLevelNotice, 0x41);

// Null counts as bad. The tag is read from the context itself, so code that may outlive the
// context keeps the liveness mark and asks that instead.
bool _BSAssistant_IsGoodContext(AssistantContextRef context) {
  return context && context->tag.load(std::memory_order_acquire) == kAssistantTag_Live;
}

// Running out of memory becomes a status, not an exception: the context is allocated with nothrow,
// and the mark's bad_alloc is caught and shows up as an empty pointer. The out-parameter is
// written only on success.
MXPStatus BSAssistant_ContextCreate(AssistantContextRef* outContext) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_ContextCreate\n");
  if (!outContext) {
    WB_LOG(assistant_private, kLogLevelError, "### create assistant context: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  auto* context = new (std::nothrow) AssistantContext;
  AssistantLivenessMarkRef mark;
  if (context) {
    try {
      mark = std::make_shared<AssistantLivenessMark>();
    } catch (const std::bad_alloc&) {
    }
  }
  if (!context || !mark) {
    WB_LOG(assistant_private, kLogLevelError, "### create assistant context: out of memory\n");
    // Covers both failures, since deleting null does nothing.
    delete context;
    return kMXPStatus_NoMemory;
  }
  // The mark's pointer back is a plain one, so context and mark don't keep each other alive.
  mark->context = context;
  context->mark = std::move(mark);
  *outContext = context;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_ContextRelease(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_ContextRelease\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### release assistant context: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  // Flipped before the lock is taken, so calls that begin from here on are already refused while
  // the teardown runs.
  context->tag.store(kAssistantTag_Released, std::memory_order_release);
  {
    // Queued reports and questions look at the mark under this lock before
    // they touch the context, so none of them sees the record once freed.
    std::lock_guard<std::mutex> lock(context->mark->lock);
    context->progressCallback = nullptr;
    context->progressRefcon = nullptr;
    context->questionSlots[0].reset();
    context->questionSlots[1].reset();
    // This text is what BSAssistant_RefObjGood compares against; the two must stay the same.
    context->mark->text = "bad!";
    context->mark->context = nullptr;
    // Threads waiting on the mark wake up and can find its context pointer null.
    context->mark->wake.notifyAll();
  }
  // Must come after the lock's scope has ended: this may be the last reference, and the mutex
  // lives inside the mark.
  context->mark.reset();
  delete context;
  return kMXPStatus_NoError;
}

// Needs no context, so it also works after the release. Null counts as not good. The answer
// describes the moment of the check, as the lock is dropped on return.
bool BSAssistant_RefObjGood(const AssistantLivenessMark* mark) {
  if (!mark) return false;
  std::lock_guard<std::mutex> lock(mark->lock);
  return std::strcmp(mark->text, "bad!") != 0;
}

// The caller's reference keeps the mark, not the context, alive past the release. Null for a bad
// context.
AssistantLivenessMarkRef BSAssistant_CopyLivenessMark(AssistantContextRef context) {
  return _BSAssistant_IsGoodContext(context) ? context->mark : nullptr;
}

// Success is reported as kMXPStatus_AssistantCancelled, the same status a repeated cancel gets, so
// callers must not take it for a failure. With no run in progress the result is
// kMXPStatus_NotInUse and nothing changes.
MXPStatus BSAssistant_Cancel(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_Cancel\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### cancel: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  uint32_t state = context->runState.load(std::memory_order_acquire);
  // A failed exchange reloads the state, so both checks run again on what another thread has just
  // stored.
  for (;;) {
    if (state == kAssistantRunState_Cancelled) return kMXPStatus_AssistantCancelled;
    if (state == kAssistantRunState_Idle) return kMXPStatus_NotInUse;
    // The state is cancelled before any question is woken, so a worker that
    // wakes reads it.
    if (context->runState.compare_exchange_weak(state, kAssistantRunState_Cancelled, std::memory_order_acq_rel)) break;
  }
  // The records are copied under the lock and woken outside it. The shared copies keep each record
  // alive even if its slot is emptied in between.
  std::shared_ptr<AssistantCallbackRecord> questions[2];
  {
    std::lock_guard<std::mutex> lock(context->mark->lock);
    questions[0] = context->questionSlots[0];
    questions[1] = context->questionSlots[1];
    context->mark->wake.notifyAll();
  }
  for (const auto& record : questions) {
    if (record) _BSAssistant_CallbackWakeForCancel(record);
  }
  return kMXPStatus_AssistantCancelled;
}

// Starts from idle and from cancelled alike, so a new run clears an earlier cancellation: after
// Cancel and then this call, BSAssistant_IsCancelled returns false. A second start during a run
// gets kMXPStatus_Busy.
MXPStatus BSAssistant_SetToRunningState(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_SetToRunningState\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set running: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  uint32_t state = context->runState.load(std::memory_order_acquire);
  do {
    if (state == kAssistantRunState_Running) {
      WB_LOG(assistant_private, kLogLevelError, "### set running: already running\n");
      return kMXPStatus_Busy;
    }
  } while (!context->runState.compare_exchange_weak(state, kAssistantRunState_Running, std::memory_order_acq_rel));
  return kMXPStatus_NoError;
}

// Does nothing when already idle. If a cancel slips in between the load and the exchange, the
// exchange fails, the reloaded state is cancelled and the call returns kMXPStatus_Busy without
// overwriting it.
MXPStatus BSAssistant_SetToIdleState(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_SetToIdleState\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set idle: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  uint32_t state = context->runState.load(std::memory_order_acquire);
  do {
    // A cancelled run stays cancelled, so code after it can still tell.
    if (state == kAssistantRunState_Cancelled) return kMXPStatus_Busy;
    if (state == kAssistantRunState_Idle) return kMXPStatus_NoError;
  } while (!context->runState.compare_exchange_weak(state, kAssistantRunState_Idle, std::memory_order_acq_rel));
  return kMXPStatus_NoError;
}

// A bad context counts as cancelled, so a worker polling this stops instead of carrying on.
bool BSAssistant_IsCancelled(AssistantContextRef context) {
  if (!_BSAssistant_IsGoodContext(context)) return true;
  return context->runState.load(std::memory_order_acquire) == kAssistantRunState_Cancelled;
}

// A bad context gives kMXPStatus_BadArgument here, not kMXPStatus_NotInitialized as in the run
// state calls.
MXPStatus BSAssistant_GetBusyState(AssistantContextRef context, uint32_t* outState) {
  if (!_BSAssistant_IsGoodContext(context) || !outState) {
    WB_LOG(assistant_private, kLogLevelError, "### get busy state: bad argument\n");
    return kMXPStatus_BadArgument;
  }
  *outState = context->busyState.load(std::memory_order_acquire);
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_SetBusyState(AssistantContextRef context, uint32_t state) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_SetBusyState: %u\n", state);
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set busy state: bad context\n");
    return kMXPStatus_BadArgument;
  }
  // The state is unsigned, so the upper bound is the whole range check.
  if (state > kAssistantBusyState_Busy) {
    WB_LOG(assistant_private, kLogLevelError, "### set busy state: %u out of range\n", state);
    return kMXPStatus_OutOfRange;
  }
  // Stored before the report goes out, so a receiver that reads the state back doesn't find the
  // old one. A report is made even when the value is unchanged.
  context->busyState.store(state, std::memory_order_release);
  BSAssistant_ProgressWithNumber(context, eBSConfigurationProgressSelector_BusyStateChanged, kMXPStatus_NoError, state);
  return kMXPStatus_NoError;
}

// Shared by both keychain choices: the member pointer selects the flag, and `what` only names it
// in the log.
static MXPStatus _BSAssistant_GetChoice(AssistantContextRef context, const std::atomic<bool> AssistantContext::*choice,
                                        bool* outSave, const char* what) {
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### get %s: bad context\n", what);
    return kMXPStatus_NotInitialized;
  }
  if (!outSave) {
    WB_LOG(assistant_private, kLogLevelError, "### get %s: no out-parameter\n", what);
    return kMXPStatus_BadArgument;
  }
  *outSave = (context->*choice).load(std::memory_order_acquire);
  return kMXPStatus_NoError;
}

static MXPStatus _BSAssistant_SetChoice(AssistantContextRef context, std::atomic<bool> AssistantContext::*choice,
                                        bool save, const char* what) {
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set %s: bad context\n", what);
    return kMXPStatus_NotInitialized;
  }
  (context->*choice).store(save, std::memory_order_release);
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_GetSaveBasePasswordToKeychain(AssistantContextRef context, bool* outSave) {
  return _BSAssistant_GetChoice(context, &AssistantContext::saveBasePassword, outSave, "save base password");
}
MXPStatus BSAssistant_GetSaveWiFiPasswordToKeychain(AssistantContextRef context, bool* outSave) {
  return _BSAssistant_GetChoice(context, &AssistantContext::saveWiFiPassword, outSave, "save Wi-Fi password");
}
MXPStatus BSAssistant_SetSaveBasePasswordToKeychain(AssistantContextRef context, bool save) {
  return _BSAssistant_SetChoice(context, &AssistantContext::saveBasePassword, save, "save base password");
}
MXPStatus BSAssistant_SetSaveWiFiPasswordToKeychain(AssistantContextRef context, bool save) {
  return _BSAssistant_SetChoice(context, &AssistantContext::saveWiFiPassword, save, "save Wi-Fi password");
}

// Registers once: while a callback is set, another is refused with kMXPStatus_AlreadyStarted, and
// BSAssistant_ForgetCallbacks has to clear it first. Check and store share one lock, so of two
// threads registering at once only one succeeds.
MXPStatus BSAssistant_SetAssistantCallback(AssistantContextRef context, assistant_callback_t callback, void* refcon) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_SetAssistantCallback\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set question callback: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  std::lock_guard<std::mutex> lock(context->mark->lock);
  if (context->questionCallback) {
    WB_LOG(assistant_private, kLogLevelError, "### set question callback: one is registered already\n");
    return kMXPStatus_AlreadyStarted;
  }
  context->questionCallback = callback;
  context->questionRefcon = refcon;
  return kMXPStatus_NoError;
}

// Unlike the question callback, this one replaces whatever was registered. Function and refcon
// change under one lock, so a reader holding it can't pair one with the other's predecessor.
MXPStatus BSAssistant_SetProgressCallback(AssistantContextRef context, assistant_progress_t callback, void* refcon) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_SetProgressCallback\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### set progress callback: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  std::lock_guard<std::mutex> lock(context->mark->lock);
  context->progressCallback = callback;
  context->progressRefcon = refcon;
  return kMXPStatus_NoError;
}

// Clears both pairs but leaves the context, its run state and its question slots as they are, so
// new callbacks can be registered afterwards.
MXPStatus BSAssistant_ForgetCallbacks(AssistantContextRef context) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_ForgetCallbacks\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### forget callbacks: bad context\n");
    return kMXPStatus_NotInitialized;
  }
  std::lock_guard<std::mutex> lock(context->mark->lock);
  context->questionCallback = nullptr;
  context->questionRefcon = nullptr;
  context->progressCallback = nullptr;
  context->progressRefcon = nullptr;
  return kMXPStatus_NoError;
}
