/*
 * Keeps the questions an engine's worker puts to the interface, from creation through posting and
 * answer to release. A handle's number leads through the registry to a shared record, so a record
 * stays valid for whoever is using it after it has left the registry. A posting runs the callback
 * on the main thread. The answer goes back through a semaphore for BSAssistant_Wait, while a
 * condition variable tells BSAssistant_CallbackPerformSync that the callback has run. Each posting
 * raises a counter in the record, and late work compares its own number with it to see whether it
 * still matters. The record's fields are guarded by its stateLock, the owner's by the lock in the
 * liveness mark, and the device slot by checkLock.
 */
#include "engines/assistant/bs_assistant_callback.h"

#include "core/values/cf_typed_value.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "host/runtime/main_loop.h"

#include <unordered_map>

namespace {

// Every live question context by its handle's number. Numbers are never
// reused, so a stale handle finds nothing.
std::mutex gRegistryLock;
// Holds one reference per live question. Look-ups hand out further ones, so erasing an entry
// doesn't free a record another thread is still using.
std::unordered_map<uint64_t, std::shared_ptr<AssistantCallbackRecord>> gRegistry;  // guarded by gRegistryLock
// Raised before use, so the first question gets 1 and the value 0 stays free to mean no context.
uint64_t gLastID = 0;                                                              // guarded by gRegistryLock

// What a question reads of its owner, taken under the owner's mark lock.
struct OwnerState {
  // Stays false when there is no mark or the owner is gone; the other fields then keep their
  // defaults and mean nothing.
  bool good = false;
  bool cancelled = false;
  assistant_callback_t callback = nullptr;
  void* refcon = nullptr;
};

// Takes a snapshot and gives the lock up before returning, so callers can run the callback or take
// stateLock without holding the owner's lock. The snapshot can be outdated at once, which is why
// posting and waiting read the owner twice.
OwnerState _BSAssistant_ReadOwner(const AssistantCallbackRecord& record) {
  OwnerState owner;
  if (!record.ownerMark) return owner;
  std::lock_guard<std::mutex> lock(record.ownerMark->lock);
  AssistantContextRef context = record.ownerMark->context;
  if (!_BSAssistant_IsGoodContext(context)) return owner;
  owner.good = true;
  owner.cancelled = context->runState.load(std::memory_order_acquire) == kAssistantRunState_Cancelled;
  owner.callback = context->questionCallback;
  owner.refcon = context->questionRefcon;
  return owner;
}

void _BSAssistant_LogParams(const char* what, int32_t selector, const AssistantCallbackRecord& record,
                            const wb::Dictionary* params) {
  // Tested first because the redacted copy is made for the log alone; with chatty logging off
  // nothing is copied.
  if (!WB_LOG_ENABLED(assistant_private, kLogLevelChatty) || !params) return;
  wb::ValuePtr shown = AssistantRedaction_CopyForLog(params, AssistantRedaction_OptionsForQuestion(selector));
  WB_LOG(assistant_private, kLogLevelChatty, "%s question %llu selector: %d params: %@\n", what,
         static_cast<unsigned long long>(record.id), selector, shown.get());
}

// Stores the answer of one posting (the current one when `posting` is 0)
// and signals the worker from the main thread. The first answer wins.
MXPStatus _BSAssistant_DeliverFinalResult(const std::shared_ptr<AssistantCallbackRecord>& record, uint64_t posting,
                                          MXPStatus status) {
  int32_t selector = 0;
  wb::Ref<wb::Dictionary> params;
  {
    // The checks and the store happen under one hold of the lock, so of two answers arriving
    // together exactly one finds the posting unanswered.
    std::lock_guard<std::mutex> lock(record->stateLock);
    if (record->tag != kAssistantTag_Live) {
      WB_LOG(assistant_private, kLogLevelError, "### answer to released question %llu ignored\n",
             static_cast<unsigned long long>(record->id));
      return kMXPStatus_NotInitialized;
    }
    if (!record->semaphore) {
      WB_LOG(assistant_private, kLogLevelError, "### answer to question %llu without semaphore\n",
             static_cast<unsigned long long>(record->id));
      return kMXPStatus_BadArgument;
    }
    // The interface passes 0 and is held only to the answered flag. A failure from the main thread
    // passes its own number: if posting 1 fails after the worker has posted again, 1 differs from
    // the current 2 and the failure can't answer the new question.
    if (record->answered || (posting != 0 && posting != record->posting)) {
      WB_LOG(assistant_private, kLogLevelError, "### second answer %#m to question %llu ignored\n", status,
             static_cast<unsigned long long>(record->id));
      return kMXPStatus_NotInUse;
    }
    record->finalResult = status;
    record->answered = true;
    // Turns a 0 from the interface into the real number, which the signal below compares. For a
    // wait that was never posted the number is 0 on both sides and still matches.
    posting = record->posting;
    selector = record->selector;
    // Own reference for the log line below, since a release may drop the record's parameters once
    // the lock is given up.
    params = record->params;
  }
  WB_LOG(assistant_private, kLogLevelTrace, "question %llu answered: %#m\n", static_cast<unsigned long long>(record->id),
         status);
  _BSAssistant_LogParams("answered", selector, *record, params.get());
  // Checks again when it runs, because the worker may have been woken by a cancellation and have
  // posted anew or released the question by then. A signal for an old posting would wake the wait
  // for the new one too early. The semaphore is signalled after the lock is given up.
  auto signal = [record, posting] {
    DispatchSemaphoreRef semaphore;
    {
      std::lock_guard<std::mutex> lock(record->stateLock);
      if (record->posting == posting && record->tag == kAssistantTag_Live) semaphore = record->semaphore;
    }
    if (semaphore) DispatchSemaphore_Signal(semaphore);
  };
  const MXPStatus posted = MainLoop_Post(signal);
  if (posted != kMXPStatus_NoError) {
    // Without a main loop the worker is woken from here, so that it never stays blocked.
    WB_LOG(assistant_private, kLogLevelError, "### answer of question %llu not queued: %#m\n",
           static_cast<unsigned long long>(record->id), posted);
    signal();
  }
  return kMXPStatus_NoError;
}

// Runs one posting on the main thread. Whatever prevents the callback from being asked becomes a
// status and is delivered as the answer, so the worker's wait ends in that case too.
void __BSAssistant_PerformCallbackOnMain(const std::shared_ptr<AssistantCallbackRecord>& record, uint64_t posting) {
  int32_t selector = 0;
  wb::Ref<wb::Dictionary> params;
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    // Released, posted again, or woken by a cancellation meanwhile: nobody waits for this call.
    if (record->tag != kAssistantTag_Live || record->posting != posting || record->answered) return;
    selector = record->selector;
    params = record->params;
  }
  const OwnerState owner = _BSAssistant_ReadOwner(*record);
  MXPStatus status = kMXPStatus_NoError;
  // The owner was checked when the question was posted, but may have been released or have
  // forgotten its callbacks while the work was queued.
  if (!owner.good || !owner.callback || selector == 0 || !params) {
    status = kMXPStatus_BadArgument;
  } else if (owner.cancelled) {
    status = kMXPStatus_Cancelled;
  } else {
    _BSAssistant_LogParams("asking", selector, *record, params.get());
    // Called with no lock held: the callback may read parameters or answer at once through entry
    // points that take stateLock, which a thread can't take twice.
    status = owner.callback(AssistantCallbackContextRef{record->id}, static_cast<eAssistantCallback>(selector),
                            owner.refcon);
  }
  {
    // Set even when the callback was not asked, since the synchronous caller waits only for this
    // pass to be over. The posting is compared because the callback ran without the lock and the
    // question may have been posted again meanwhile.
    std::lock_guard<std::mutex> lock(record->stateLock);
    if (record->posting == posting) record->syncRan = true;
  }
  record->stateChanged.notifyAll();
  // Status 0 leaves the posting open for a later answer. If the callback has already answered and
  // then returns a failure, the first answer stands and this one is refused.
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_private, kLogLevelError, "### failing err: %#m\n", status);
    _BSAssistant_DeliverFinalResult(record, posting, status);
  }
}

// Posts the question; *outPosting gets the posting's number.
MXPStatus _BSAssistant_Post(AssistantCallbackContextRef question, eAssistantCallback selector, const char* what,
                            std::shared_ptr<AssistantCallbackRecord>* outRecord, uint64_t* outPosting) {
  WB_LOG(assistant_private, kLogLevelTrace, "%s: %d\n", what, static_cast<int>(selector));
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    WB_LOG(assistant_private, kLogLevelError, "### %s: bad question context\n", what);
    return kMXPStatus_NotInitialized;
  }
  const OwnerState owner = _BSAssistant_ReadOwner(*record);
  if (!owner.good || !owner.callback || selector == 0) {
    WB_LOG(assistant_private, kLogLevelError, "### %s: no owner, no question callback or no selector\n", what);
    return kMXPStatus_BadArgument;
  }
  // Numbers start at 1 for the first posting; 0 in the record means never posted.
  uint64_t posting = 0;
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    if (record->tag != kAssistantTag_Live) return kMXPStatus_NotInitialized;
    if (!record->params) {
      WB_LOG(assistant_private, kLogLevelError, "### %s: no parameters\n", what);
      return kMXPStatus_BadArgument;
    }
    record->selector = selector;
    record->finalResult = kMXPStatus_NoError;
    // From here on, queued work and signals of earlier postings no longer match. The number rises
    // under the same lock that clears the flags below, so no thread sees the new number with the
    // old answer.
    posting = ++record->posting;
    record->answered = false;
    record->cancelWoken = false;
    record->syncRan = false;
    // A wake left from an earlier posting that nobody waited for.
    while (DispatchSemaphore_TryWait(record->semaphore)) {
    }
  }
  // Read after the reset: a cancellation before it is seen here, one after
  // it wakes this posting.
  if (_BSAssistant_ReadOwner(*record).cancelled) {
    WB_LOG(assistant_private, kLogLevelError, "### %s: cancelled\n", what);
    return kMXPStatus_Cancelled;
  }
  // The queued work holds its own reference to the record, so a release before the main thread
  // gets to it leaves a record it can still examine and skip.
  const MXPStatus posted = MainLoop_Post([record, posting] { __BSAssistant_PerformCallbackOnMain(record, posting); });
  if (posted != kMXPStatus_NoError) {
    WB_LOG(assistant_private, kLogLevelError, "### %s: not queued: %#m\n", what, posted);
    return posted;
  }
  if (outRecord) *outRecord = std::move(record);
  if (outPosting) *outPosting = posting;
  return kMXPStatus_NoError;
}

}  // namespace

// The registry lock covers just the look-up. A release may follow before the caller uses the
// record, so callers that depend on it being live check its tag again under stateLock.
std::shared_ptr<AssistantCallbackRecord> _BSAssistant_FindCallbackRecord(AssistantCallbackContextRef question) {
  if (!question) return nullptr;
  std::lock_guard<std::mutex> lock(gRegistryLock);
  auto found = gRegistry.find(question.id);
  return found == gRegistry.end() ? nullptr : found->second;
}

size_t _BSAssistant_LiveCallbackRecordCount() {
  std::lock_guard<std::mutex> lock(gRegistryLock);
  return gRegistry.size();
}

// Ends both kinds of waiting: the condition variable wakes a synchronous caller, the semaphore a
// worker in BSAssistant_Wait. The stored final result is left as it was.
void _BSAssistant_CallbackWakeForCancel(const std::shared_ptr<AssistantCallbackRecord>& record) {
  DispatchSemaphoreRef semaphore;
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    record->cancelWoken = true;
    // An answered question is woken too: its answer's wake-up is posted to
    // the main thread, which may be the thread that cancels and then waits
    // for this worker. A second wake-up left over is drained by the next post.
    if (record->tag == kAssistantTag_Live) {
      // Marks the posting as closed, so a callback still queued is skipped and a late answer from
      // the interface is refused with -6720.
      record->answered = true;
      semaphore = record->semaphore;
    }
  }
  record->stateChanged.notifyAll();
  if (semaphore) DispatchSemaphore_Signal(semaphore);
}

// Builds the record completely before claiming a slot, so a failed allocation leaves neither a
// slot taken nor a handle registered.
MXPStatus BSAssistant_CallbackContextCreate(AssistantContextRef context, AssistantCallbackContextRef* outQuestion) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_CallbackContextCreate\n");
  if (!_BSAssistant_IsGoodContext(context)) {
    WB_LOG(assistant_private, kLogLevelError, "### create question context: bad assistant context\n");
    return kMXPStatus_NotInitialized;
  }
  if (!outQuestion) {
    WB_LOG(assistant_private, kLogLevelError, "### create question context: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  std::shared_ptr<AssistantCallbackRecord> record;
  try {
    record = std::make_shared<AssistantCallbackRecord>();
  } catch (const std::bad_alloc&) {
  }
  if (record) {
    record->params = wb::Dictionary::create();
    // Starts at zero, so a wait blocks until an answer or a cancellation signals.
    record->semaphore = DispatchSemaphore_Create(0);
  }
  if (!record || !record->params || !record->semaphore) {
    WB_LOG(assistant_private, kLogLevelError, "### create question context: out of memory\n");
    return kMXPStatus_NoMemory;
  }
  // The question keeps the mark and not the context's address, so it can find out that its owner
  // is gone without touching freed memory.
  record->ownerMark = context->mark;
  {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // A number is used up even when both slots turn out to be taken. Gaps do no harm, as numbers
    // need only be unique.
    record->id = ++gLastID;
  }
  {
    // Testing and filling the slots under one hold of the lock keeps two creating threads from
    // claiming the same slot.
    std::lock_guard<std::mutex> lock(context->mark->lock);
    if (context->questionSlots[0] && context->questionSlots[1]) {
      WB_LOG(assistant_private, kLogLevelError, "### create question context: both slots are taken\n");
      return kMXPStatus_Busy;
    }
    record->slot = context->questionSlots[0] ? 1 : 0;
    context->questionSlots[record->slot] = record;
  }
  {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    // Registered before the caller gets the handle, so a handle that was handed out can be found
    // until its release.
    gRegistry.emplace(record->id, record);
  }
  *outQuestion = AssistantCallbackContextRef{record->id};
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CallbackContextRelease(AssistantCallbackContextRef question) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_CallbackContextRelease\n");
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    WB_LOG(assistant_private, kLogLevelError, "### release question context: bad question context\n");
    return kMXPStatus_NotInitialized;
  }
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    // Two releases can both find the record before either erases it; the tag lets the first one
    // through and turns the second away.
    if (record->tag != kAssistantTag_Live) return kMXPStatus_NotInitialized;
    record->tag = kAssistantTag_Released;
    // Drops only the record's reference; a caller that fetched the dictionary just before still
    // holds its own.
    record->params.reset();
  }
  // Wakes a synchronous caller, whose wait also ends when the tag is no longer live.
  record->stateChanged.notifyAll();
  _BSAssistant_AbandonWait(record);
  {
    std::lock_guard<std::mutex> lock(gRegistryLock);
    gRegistry.erase(record->id);
  }
  std::lock_guard<std::mutex> lock(record->ownerMark->lock);
  AssistantContextRef owner = record->ownerMark->context;
  // The owner may be gone, or its slot may have been emptied already, so the slot is cleared only
  // while it still holds this very record.
  if (owner && owner->questionSlots[record->slot] == record) owner->questionSlots[record->slot].reset();
  return kMXPStatus_NoError;
}

// Returns as soon as the question is queued. The worker collects the answer with BSAssistant_Wait,
// then BSAssistant_CallbackGetFinalResult.
MXPStatus BSAssistant_CallbackPerform(AssistantCallbackContextRef question, eAssistantCallback selector) {
  return _BSAssistant_Post(question, selector, "BSAssistant_CallbackPerform", nullptr, nullptr);
}

MXPStatus BSAssistant_CallbackPerformSync(AssistantCallbackContextRef question, eAssistantCallback selector) {
  // The callback needs a pass of the main loop, so a main thread blocked here would wait for
  // itself.
  if (MainLoop_IsMainThread()) {
    WB_LOG(assistant_private, kLogLevelError, "### synchronous question on the main thread refused\n");
    return kMXPStatus_OnMainThread;
  }
  std::shared_ptr<AssistantCallbackRecord> record;
  uint64_t posting = 0;
  const MXPStatus err = _BSAssistant_Post(question, selector, "BSAssistant_CallbackPerformSync", &record, &posting);
  if (err != kMXPStatus_NoError) return err;
  std::unique_lock<std::mutex> lock(record->stateLock);
  // A cancellation ends the wait too, so a main thread that cancels and then
  // waits for this worker never waits on it in turn.
  record->stateChanged.waitUntil(lock, kClockDistantFuture, [&] {
    return record->syncRan || record->cancelWoken || record->posting != posting || record->tag != kAssistantTag_Live;
  });
  // Tested first, so a cancellation is reported even if the callback has run too. The other ways
  // out, including a release or a new posting, return 0; that says nothing about the answer.
  if (record->cancelWoken) {
    WB_LOG(assistant_private, kLogLevelError, "### synchronous question ended by cancellation\n");
    return kMXPStatus_Cancelled;
  }
  return kMXPStatus_NoError;
}

// Needs no posting, which lets waits for outside events use it. One signal ends one wait, and the
// answer's own status is not returned here.
MXPStatus BSAssistant_Wait(AssistantCallbackContextRef question) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_Wait\n");
  if (MainLoop_IsMainThread()) {
    WB_LOG(assistant_private, kLogLevelError, "### wait on the main thread refused\n");
    return kMXPStatus_OnMainThread;
  }
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    WB_LOG(assistant_private, kLogLevelError, "### wait: bad question context\n");
    return kMXPStatus_NotInitialized;
  }
  const OwnerState before = _BSAssistant_ReadOwner(*record);
  DispatchSemaphoreRef semaphore;
  MXPStatus result = kMXPStatus_NoError;
  {
    std::lock_guard<std::mutex> lock(record->stateLock);
    semaphore = record->semaphore;
    // Read for the log line only; it is the result stored before the wait, not the one being
    // waited for.
    result = record->finalResult;
  }
  if (!before.good || !semaphore) {
    WB_LOG(assistant_private, kLogLevelError, "### wait: no owner or no semaphore\n");
    return kMXPStatus_BadArgument;
  }
  if (before.cancelled) return kMXPStatus_Cancelled;
  WB_LOG(assistant_private, kLogLevelTrace, " SLEEP... inContext->callbackResult: %#m\n", result);
  // The semaphore counts, so an answer or cancellation that signalled between the checks above and
  // this line is not lost: the wait returns at once. The lock is not held, as the answering thread
  // needs it.
  DispatchSemaphore_Wait(semaphore, kClockForever);
  WB_LOG(assistant_private, kLogLevelTrace, " AWAKE...\n");
  // A wake-up doesn't tell its cause, so the owner is read again. A cancellation wins over an
  // answer that arrived before it.
  const OwnerState after = _BSAssistant_ReadOwner(*record);
  if (!after.good) {
    WB_LOG(assistant_private, kLogLevelError, "### wait: the owner was released meanwhile\n");
    return kMXPStatus_BadArgument;
  }
  return after.cancelled ? kMXPStatus_Cancelled : kMXPStatus_NoError;
}

MXPStatus BSAssistant_CallbackWithFinalResult(AssistantCallbackContextRef question, MXPStatus status) {
  WB_LOG(assistant_private, kLogLevelTrace, "BSAssistant_CallbackWithFinalResult: %#m\n", status);
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    WB_LOG(assistant_private, kLogLevelError, "### answer %#m to a released question ignored\n", status);
    return kMXPStatus_NotInitialized;
  }
  return _BSAssistant_DeliverFinalResult(record, 0, status);
}

bool BSAssistant_CallbackIsPending(AssistantCallbackContextRef question) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return false;
  std::lock_guard<std::mutex> lock(record->stateLock);
  // A wait that was never posted has number 0 and isn't pending. A cancellation sets the answered
  // flag, so it needs no test of its own.
  return record->tag == kAssistantTag_Live && record->posting != 0 && !record->answered;
}

MXPStatus BSAssistant_CallbackGetFinalResult(AssistantCallbackContextRef question) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return kMXPStatus_NotInitialized;
  std::lock_guard<std::mutex> lock(record->stateLock);
  // Posting resets this to 0, so 0 can mean unanswered as well as answered with success;
  // BSAssistant_CallbackIsPending tells the two apart. A cancellation doesn't show here.
  return record->finalResult;
}

eAssistantCallback BSAssistant_CallbackGetSelector(AssistantCallbackContextRef question) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  // No selector has the value 0, so it can stand for none.
  if (!record) return static_cast<eAssistantCallback>(0);
  std::lock_guard<std::mutex> lock(record->stateLock);
  return static_cast<eAssistantCallback>(record->selector);
}

// The parameters of a live context, or null with the status.
static wb::Ref<wb::Dictionary> _BSAssistant_Params(AssistantCallbackContextRef question, MXPStatus* outStatus) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) {
    *outStatus = kMXPStatus_NotInitialized;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(record->stateLock);
  *outStatus = record->params ? kMXPStatus_NoError : kMXPStatus_BadArgument;
  // The caller gets its own reference, so the dictionary outlives a release that comes right
  // after. The lock covers fetching this reference, not later reads and writes of the contents.
  return record->params;
}

MXPStatus BSAssistant_CallbackGetParam(AssistantCallbackContextRef question, const char* key, wb::Value** outValue) {
  MXPStatus status = kMXPStatus_NoError;
  wb::Ref<wb::Dictionary> params = _BSAssistant_Params(question, &status);
  // A bad handle's status takes precedence over a bad argument.
  if (status == kMXPStatus_NoError && (!key || !outValue)) status = kMXPStatus_BadArgument;
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_private, kLogLevelError, "### get question parameter: %#m\n", status);
    return status;
  }
  wb::Value* value = params->get(key);
  // A missing key is an ordinary outcome: it isn't logged, and the caller's variable stays
  // untouched.
  if (!value) return kMXPStatus_NotFound;
  *outValue = value;
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CallbackGetParamInt(AssistantCallbackContextRef question, const char* key, int32_t* outValue) {
  wb::Value* value = nullptr;
  MXPStatus status = BSAssistant_CallbackGetParam(question, key, &value);
  // A missing key or bad handle returns before the conversion, so its status isn't confused with
  // one for a value of the wrong kind.
  if (status != kMXPStatus_NoError) return status;
  return CFDictionaryGetTypedValue(value, outValue, ":int");
}

bool BSAssistant_CallbackHasParam(AssistantCallbackContextRef question, const char* key) {
  MXPStatus status = kMXPStatus_NoError;
  wb::Ref<wb::Dictionary> params = _BSAssistant_Params(question, &status);
  // A bad or released handle yields no parameters and so reads as false, the same as a missing
  // key.
  return params && key && params->contains(key);
}

MXPStatus BSAssistant_CallbackSetParam(AssistantCallbackContextRef question, const char* key, wb::Value* value) {
  MXPStatus status = kMXPStatus_NoError;
  wb::Ref<wb::Dictionary> params = _BSAssistant_Params(question, &status);
  if (status == kMXPStatus_NoError && (!key || !value)) status = kMXPStatus_BadArgument;
  if (status != kMXPStatus_NoError) {
    WB_LOG(assistant_private, kLogLevelError, "### set question parameter: %#m\n", status);
    return status;
  }
  // The dictionary takes its own reference, so the caller keeps the one it has. Posting doesn't
  // clear the parameters: values from an earlier posting remain until they are overwritten.
  params->set(key, wb::ValuePtr::retain(value));
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CallbackSetParamInt(AssistantCallbackContextRef question, const char* key, int32_t value) {
  // The temporary number lives until the call returns, by which time the dictionary has retained
  // it.
  return BSAssistant_CallbackSetParam(question, key, wb::MakeNumber(value).get());
}

wb::Ref<wb::Dictionary> BSAssistant_CallbackCopyParams(AssistantCallbackContextRef question) {
  MXPStatus status = kMXPStatus_NoError;
  wb::Ref<wb::Dictionary> params = _BSAssistant_Params(question, &status);
  if (!params) return nullptr;
  // Containers in the copy are new and can be changed without affecting the question the worker
  // will read.
  wb::ValuePtr copy = wb::ValueDeepCopy(params.get(), wb::Mutability::MutableContainers);
  return wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

MXPStatus BSAssistant_CallbackSetDevice(AssistantCallbackContextRef question, BSRef device) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return kMXPStatus_NotInitialized;
  // Uses checkLock, not stateLock, so changing the device waits until a handler working with the
  // old one has finished.
  std::lock_guard<std::mutex> lock(record->checkLock);
  record->device = device;
  return kMXPStatus_NoError;
}

// The work runs with checkLock held and must not set the device, take the lock or call this again
// for the same question, or it would block on itself. stateLock is free by then, so the work may
// read parameters or answer.
MXPStatus BSAssistant_CallbackWithDeviceLocked(AssistantCallbackContextRef question,
                                               const std::function<void(BSRef device)>& work) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return kMXPStatus_NotInitialized;
  std::lock_guard<std::mutex> lock(record->checkLock);
  {
    // Tested after checkLock is obtained, since the release may have happened during that wait.
    // The order is checkLock first, then stateLock; taking them the other way round elsewhere
    // could deadlock.
    std::lock_guard<std::mutex> state(record->stateLock);
    if (record->tag != kAssistantTag_Live) return kMXPStatus_NotInitialized;
  }
  if (!record->device) return kMXPStatus_NoMemory;
  work(record->device);
  return kMXPStatus_NoError;
}

MXPStatus BSAssistant_CallbackTakeLock(AssistantCallbackContextRef question, bool wait) {
  std::shared_ptr<AssistantCallbackRecord> record = _BSAssistant_FindCallbackRecord(question);
  if (!record) return kMXPStatus_NotInitialized;
  // Created without locking so that the caller's choice decides how to take it; its destructor
  // gives the lock back on return.
  std::unique_lock<std::mutex> lock(record->checkLock, std::defer_lock);
  if (wait) lock.lock();
  else if (!lock.try_lock()) return kMXPStatus_Busy;
  // Tells that no handler held the lock at this moment. It doesn't keep a later one from taking
  // it, so the timer has to be stopped separately.
  return kMXPStatus_NoError;
}
