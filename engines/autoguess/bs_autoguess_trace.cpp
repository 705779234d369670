/*
 * Turns a decision of the guess into a frozen dictionary, appends it to the trace, logs it and
 * announces the trace to observers. Both public loggers go through one append helper and differ
 * only in whether they pass a value. Off the main thread, a worker with a context gate then blocks
 * until its announcement is delivered or the guess is cancelled. Running out of memory is logged,
 * not returned, and costs the entry or the announcement.
 */
#include "engines/autoguess/bs_autoguess_trace.h"

#include "core/log/printf_engine.h"
#include "engines/assistant/bs_assistant.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"

#include <cstdarg>
#include <cstring>
#include <new>

using wb::Array;
using wb::Dictionary;
using wb::Ref;

namespace {

// Posts the notification on the main thread with a copy of the trace as it
// stands (the worker goes on appending to the trace itself once a cancel
// ended its wait), then waits until the main thread has posted it or the
// guess is cancelled.
void _AutoGuessAnnounceTrace(AutoGuessContextRef context, const Array* trace) {
  Ref<Dictionary> userInfo;
  try {
    // Only the list is copied; the entries are shared with the trace, which works because they are
    // frozen before being appended.
    auto snapshot = Array::create(true, trace->count());
    for (const auto& entry : *trace) snapshot->append(entry);
    snapshot->freeze();
    userInfo = Dictionary::create(true, 1);
    userInfo->set(kBSAutoGuess_StateTrace, std::move(snapshot));
    userInfo->freeze();
  } catch (const std::bad_alloc&) {
    WB_LOG(autoguess_misc, kLogLevelError, "### trace announcement dropped: out of memory\n");
    return;
  }
  // Waiting here for a posted block would hang, as this is the thread that has to run it.
  if (MainLoop_IsMainThread()) {
    wb::NotificationCenter::Default().post(kBSAutoGuess_DebugProgressNotification, nullptr,
                                           userInfo);
    return;
  }
  // The block keeps its own reference to the gate, since after a cancel it can run when the
  // context is already gone.
  std::shared_ptr<AutoGuessTraceGate> gate = context ? context->traceGate : nullptr;
  uint64_t number = 0;
  if (gate) {
    std::lock_guard<std::mutex> lock(gate->lock);
    // With 4 announcements posted so far, this one is number 5 and its wait ends once `delivered`
    // reaches 5.
    number = ++gate->posted;
  }
  const MXPStatus err = MainLoop_Post([gate, number, userInfo] {
    wb::NotificationCenter::Default().post(kBSAutoGuess_DebugProgressNotification, nullptr,
                                           userInfo);
    if (!gate) return;
    {
      std::lock_guard<std::mutex> lock(gate->lock);
      // Never lowered: block 4 finishing after block 5 leaves the value at 5.
      if (gate->delivered < number) gate->delivered = number;
    }
    gate->changed.notifyAll();
  });
  // A block that was not queued can never raise `delivered`, so there is nothing to wait for.
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### trace announcement not posted: %#m\n", err);
    return;
  }
  if (!gate) return;
  std::unique_lock<std::mutex> lock(gate->lock);
  // There is no timeout, and the condition is tested again only on a wake-up, so a cancel has to
  // signal `changed` too.
  gate->changed.waitUntil(lock, kClockDistantFuture, [&] {
    return gate->delivered >= number || BSAssistant_IsCancelled(context->assistant);
  });
}

// `value` is a pointer so that 0 can be stored as a value, while null leaves the key out.
void _AutoGuessAppendTraceEntry(AutoGuessContextRef context, Array* trace, const char* title,
                                const char* signature, const int32_t* value) {
  if (!trace || !title || !*title || !signature || !*signature) return;
  try {
    auto entry = Dictionary::create(true, 4);
    entry->set(kAutoGuessTraceKey_Title, wb::MakeString(title));
    entry->set(kAutoGuessTraceKey_Signature, wb::MakeString(signature));
    entry->set(kAutoGuessTraceKey_Valid, wb::MakeBoolean(true));
    if (value) entry->set(kAutoGuessTraceKey_Value, wb::MakeNumber(*value));
    entry->freeze();
    if (!trace->append(std::move(entry))) return;
  } catch (const std::bad_alloc&) {
    WB_LOG(autoguess_misc, kLogLevelError, "### trace entry dropped: out of memory\n");
    return;
  }
  const int step = static_cast<int>(trace->count());
  if (value) {
    WB_LOG(autoguess_misc, kLogLevelTrace,
           "\nAuto Guess step: %d\n\t%s\t\t:\t%s\n\t%s\t:\t%s\n\t%s\t\t:\t%d\n", step,
           kAutoGuessTraceKey_Title, title, kAutoGuessTraceKey_Signature, signature,
           kAutoGuessTraceKey_Value, static_cast<int>(*value));
  } else {
    WB_LOG(autoguess_misc, kLogLevelTrace, "\nAuto Guess step: %d\n\t%s\t\t:\t%s\n\t%s\t:\t%s\n",
           step, kAutoGuessTraceKey_Title, title, kAutoGuessTraceKey_Signature, signature);
  }
  _AutoGuessAnnounceTrace(context, trace);
}

}  // namespace

const char* _AutoGuessStepTitle(AutoGuessStepTitle* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A failed format gives an empty title, which the loggers ignore, so that decision leaves no
  // entry.
  if (VSNPrintFExt(buffer->text, sizeof buffer->text, format, args) < 0) buffer->text[0] = '\0';
  va_end(args);
  return buffer->text;
}

void LogUnconfigGuessCriterionTrue(AutoGuessContextRef context, Array* trace, const char* title,
                                   const char* signature) {
  _AutoGuessAppendTraceEntry(context, trace, title, signature, nullptr);
}

void LogUnconfigGuessCriterionTrueWithInt32Value(AutoGuessContextRef context, Array* trace,
                                                 const char* title, const char* signature,
                                                 int32_t value) {
  _AutoGuessAppendTraceEntry(context, trace, title, signature, &value);
}
