/*
 * Makes, starts, cancels and frees the context a guess works in, and leaves the guessing itself to
 * __BSAutoGuessConfiguration on a queue worker. The assistant context inside it carries the
 * callbacks, the reports and the run state, and that run state decides whether a new guess may
 * touch the input and the suggestions. The worker gets the bare context pointer, so the context
 * must outlive it. A failure after the engine is marked running has to set it idle again, or the
 * next guess would be refused.
 */
#include "engines/autoguess/bs_autoguess.h"

#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_worker.h"
#include "host/runtime/dispatch_queue.h"

#include <new>

WB_LOG_CATEGORY_DEFINE(autoguess_misc, "autoguess_misc", kLogLevelNotice, 0x41);

MXPStatus BSAutoGuess_Create(AutoGuessContextRef* outContext) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_Create\n");
  if (!outContext) {
    WB_LOG(autoguess_misc, kLogLevelError, "### BSAutoGuess_Create: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  AutoGuessContext* context = nullptr;
  try {
    context = new AutoGuessContext();
    // The handler below covers both allocations: context is still null when the first one fails
    // and holds a context without a gate when the second does, so one delete fits both.
    context->traceGate = std::make_shared<AutoGuessTraceGate>();
  } catch (const std::bad_alloc&) {
    delete context;
    context = nullptr;
  }
  if (!context) {
    WB_LOG(autoguess_misc, kLogLevelError, "### BSAutoGuess_Create: out of memory\n");
    return kMXPStatus_NoMemory;
  }
  const MXPStatus err = BSAssistant_ContextCreate(&context->assistant);
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### BSAutoGuess_Create: no assistant context: %#m\n",
           err);
    // Release skips a null assistant, so it can free this half-built context too. The caller's
    // variable is left untouched on failure.
    BSAutoGuess_Release(context);
    return err;
  }
  *outContext = context;
  return kMXPStatus_NoError;
}

MXPStatus BSAutoGuess_Release(AutoGuessContextRef context) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_Release\n");
  if (!context) return kMXPStatus_BadArgument;
  context->input.reset();
  context->suggestions.reset();
  context->settingsCache.reset();
  context->browsedBaseStations.reset();
  context->scannedNetworks.reset();
  if (context->assistant) BSAssistant_ContextRelease(context->assistant);
  delete context;
  return kMXPStatus_NoError;
}

MXPStatus BSAutoGuess_SetAssistantCallback(AutoGuessContextRef context,
                                           assistant_callback_t callback, void* refcon) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_SetAssistantCallback\n");
  if (!context) return kMXPStatus_BadArgument;
  return BSAssistant_SetAssistantCallback(context->assistant, callback, refcon);
}

MXPStatus BSAutoGuess_SetProgressCallback(AutoGuessContextRef context,
                                          assistant_progress_t callback, void* refcon) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_SetProgressCallback\n");
  if (!context) return kMXPStatus_BadArgument;
  return BSAssistant_SetProgressCallback(context->assistant, callback, refcon);
}

MXPStatus BSAutoGuess_Cancel(AutoGuessContextRef context) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_Cancel\n");
  if (!context) return kMXPStatus_BadArgument;
  // The run state changes before the waiters are woken: a worker woken earlier would find itself
  // still running and wait again.
  const MXPStatus err = BSAssistant_Cancel(context->assistant);
  {
    // Taken so that a worker between its check of the run state and its
    // wait cannot miss the wake.
    std::lock_guard<std::mutex> lock(context->traceGate->lock);
  }
  context->traceGate->changed.notifyAll();
  return err;
}

MXPStatus BSAutoGuess_PerformGuess(AutoGuessContextRef context, const wb::Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "BSAutoGuess_PerformGuess\n");
  WB_LOG(autoguess_misc, kLogLevelNotice, "Auto Guess START\n");
  if (!context || !input || input->empty()) {
    WB_LOG(autoguess_misc, kLogLevelError,
           "### BSAutoGuess_PerformGuess: no context or no input\n");
    return kMXPStatus_BadArgument;
  }
  // Marked running before anything of the context changes: a guess that
  // still runs keeps its input and suggestions.
  MXPStatus err = BSAssistant_SetToRunningState(context->assistant);
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### BSAutoGuess_PerformGuess: not started: %#m\n", err);
    return err;
  }
  // A fresh array for each guess, so no earlier suggestion is carried over. A failure here comes
  // before report 15 and is answered by the status alone, without a report 16.
  try {
    context->suggestions = wb::Array::create();
  } catch (const std::bad_alloc&) {
    err = kMXPStatus_NoMemory;
  }
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError, "### BSAutoGuess_PerformGuess: no suggestions array\n");
    BSAssistant_SetToIdleState(context->assistant);
    return err;
  }
  // Held until the next guess or the release, so the caller may drop its own reference meanwhile.
  context->input = wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(input));
  // Report 15 goes first: the worker's reports, 16 among them, follow it.
  BSAssistant_ProgressWithDictionary(context->assistant, kBSAutoGuessProgress_Started, 0, nullptr);
  err = DispatchQueue_Async(DispatchQueue_GetConcurrent(),
                            [context] { __BSAutoGuessConfiguration(context); });
  if (err != kMXPStatus_NoError) {
    WB_LOG(autoguess_misc, kLogLevelError,
           "### BSAutoGuess_PerformGuess: worker not started: %#m\n", err);
    // Report 15 has already gone out, so a report 16 with the error closes it, although the same
    // status is returned as well. A caller hears of this one failure in both ways.
    BSAssistant_ProgressWithDictionary(context->assistant, kBSAutoGuessProgress_Complete, err,
                                       nullptr);
    BSAssistant_SetToIdleState(context->assistant);
    return err;
  }
  return kMXPStatus_NoError;
}
