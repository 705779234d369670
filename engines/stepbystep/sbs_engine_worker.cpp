// The step-by-step engine's worker: the loop that runs one step after the
// other until the dialogue is complete or ends with an error, the exchange of
// one step question, and the reset command.
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"

#include <atomic>

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// While this is null, steps go to _SBSEngine_PerformStep. It is atomic because the thread that
// sets it need not be the one running the steps.
std::atomic<SBSEngineStepRunner> gStepRunnerForTesting{nullptr};

void _LogStepLine(const char* rule, int32_t step) {
  WB_LOG(sbs_engine, kLogLevelTrace, "\n\n\t\t          \t\t%s SBS state: \"%s\" %s\n\n", rule,
         _SBSEngine_StepName(step), rule);
}

// Runs the steps from the one on top of the history; the run's status.
MXPStatus _RunSteps(StepByStepContextRef context) {
  // Both forms of the target must be there before the first step. If either is missing, the run
  // ends without touching the history.
  if (!_SBSEngine_CopyTargetBase(context) || !_SBSEngine_GetTargetRef(context)) {
    WB_LOG(sbs_engine, kLogLevelError, "### step-by-step run without a target\n");
    return kMXPStatus_BadArgument;
  }
  if (BSAssistant_IsCancelled(context->assistant)) return kMXPStatus_Cancelled;
  for (;;) {
    // Read anew on each turn, because the loop picks no successor itself: a step moves the
    // dialogue by changing the history. If step 4 puts 6 on top, the next turn runs 6. A step that
    // is not a configuration step and leaves the top unchanged simply runs again.
    const int32_t step = _GetCurrentStep(context);
    if (step < kSBSStep_First || step > kSBSStep_Last) {
      WB_LOG(sbs_engine, kLogLevelError, "### no step %d to run\n", static_cast<int>(step));
      return kMXPStatus_Busy;
    }
    _LogStepLine("++++++++++", step);
    // Loaded per turn, so a runner set during a run takes over from the next step.
    const SBSEngineStepRunner runner = gStepRunnerForTesting.load(std::memory_order_acquire);
    const MXPStatus status = runner ? runner(context, step) : _SBSEngine_PerformStep(context, step);
    if (status != kMXPStatus_NoError) {
      WB_LOG(sbs_engine, kLogLevelError, "### step %d ended the run: %#m\n", static_cast<int>(step), status);
      return status;
    }
    _LogStepLine("----------", step);
    // A configuration step that neither went back nor moved on has its result.
    if (_SBSEngine_IsConfigurationStep(step) && _GetCurrentStep(context) == step)
      return BSAssistant_SetToIdleState(context->assistant);
    // Tested after the completion check, so a run whose configuration step has its result returns
    // the status of going idle and not kMXPStatus_Cancelled.
    if (BSAssistant_IsCancelled(context->assistant)) return kMXPStatus_Cancelled;
  }
}

}  // namespace

// Null restores the real steps. The release store pairs with the acquire load in _RunSteps.
void _SBSEngine_SetStepRunnerForTesting(SBSEngineStepRunner runner) {
  gStepRunnerForTesting.store(runner, std::memory_order_release);
}

// Sends one report 13 however the run ends, including a missing target or a cancellation; only a
// null context returns silently.
void __SBSEngine_StepByStepSync(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "__SBSEngine_StepByStepSync\n");
  if (!context) return;
  const MXPStatus status = _RunSteps(context);
  // Copied before workerActive is cleared, since a new run may change the state it is built from.
  // A failed run gets its dictionary too.
  Ref<Dictionary> result = _SBSEngine_CopyResultDictionary(context);
  // The worker is done with the history and the cache: a caller that has
  // report 13 may start the next run at once.
  context->workerActive.store(false, std::memory_order_release);
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_Complete, status,
                                     result.get());
}

// Creates the question and hands it on. The called function releases it on every path, so nothing
// is released here.
MXPStatus _CopyAndWaitResultsDictFromStep(StepByStepContextRef context, int32_t step, Dictionary* params,
                                          Ref<Dictionary>* outAnswer) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyAndWaitResultsDictFromStep\n");
  if (!context) return kMXPStatus_BadArgument;
  AssistantCallbackContextRef question;
  const MXPStatus status = BSAssistant_CallbackContextCreate(context->assistant, &question);
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### step %d: no question context: %#m\n", static_cast<int>(step), status);
    return status;
  }
  if (!question) return kMXPStatus_NoMemory;
  return _CopyAndWaitResultsDictFromStepWithCallbackContext(context, question, step, params, outAnswer);
}

// Takes over the question and blocks until it is answered. On success *outAnswer can still be
// null, when the answer carries no options dictionary.
MXPStatus _CopyAndWaitResultsDictFromStepWithCallbackContext(StepByStepContextRef context,
                                                             AssistantCallbackContextRef question, int32_t step,
                                                             Dictionary* params, Ref<Dictionary>* outAnswer) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyAndWaitResultsDictFromStepWithCallbackContext\n");
  // Cleared first, so a failure cannot leave an earlier answer with the caller.
  if (outAnswer) outAnswer->reset();
  // From here each call runs only if the one before succeeded, and every failure falls through to
  // the release at the end.
  MXPStatus status = context ? kMXPStatus_NoError : kMXPStatus_BadArgument;
  if (status == kMXPStatus_NoError)
    status = BSAssistant_CallbackSetParamInt(question, kBSAssistantCallbackKey_SBS_SBSStep, step);
  if (status == kMXPStatus_NoError && params)
    status = BSAssistant_CallbackSetParam(question, kBSAssistantCallbackKey_SBS_SBSParamDict, params);
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackPerform(question, eAssistantCallback_EngineSpecific);
  if (status == kMXPStatus_NoError) status = BSAssistant_Wait(question);
  // A successful wait only means that the waiting ended; the outcome of the question is a separate
  // status, read afterwards.
  if (status == kMXPStatus_NoError) status = BSAssistant_CallbackGetFinalResult(question);
  if (status == kMXPStatus_NoError && outAnswer) {
    Value* options = nullptr;
    // The options are borrowed from the question, so the caller gets its own reference before the
    // question is released. A value of another type is ignored without an error.
    if (BSAssistant_CallbackGetParam(question, kBSAssistantCallbackKey_SBS_SBSOptionsDict, &options) ==
            kMXPStatus_NoError &&
        options && options->asDictionary())
      *outAnswer = Ref<Dictionary>::retain(static_cast<Dictionary*>(options));
  }
  if (status != kMXPStatus_NoError && status != kMXPStatus_PromptCancelled)
    WB_LOG(sbs_engine, kLogLevelError, "### step %d: question ended: %#m\n", static_cast<int>(step), status);
  BSAssistant_CallbackContextRelease(question);
  return status;
}

// Sends only a step number, with no parameters, and reads no answer: the status covers posting the
// command, not what the interface did with it.
MXPStatus _SendResetContextCommand(StepByStepContextRef context) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_SendResetContextCommand\n");
  if (!context) return kMXPStatus_BadArgument;
  AssistantCallbackContextRef question;
  MXPStatus status = BSAssistant_CallbackContextCreate(context->assistant, &question);
  if (status == kMXPStatus_NoError && !question) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### reset command: no question context: %#m\n", status);
    return status;
  }
  status = BSAssistant_CallbackSetParamInt(question, kBSAssistantCallbackKey_SBS_SBSStep, kSBSQuestionStep_ResetContext);
  if (status == kMXPStatus_NoError)
    status = BSAssistant_CallbackPerformSync(question, eAssistantCallback_EngineSpecific);
  if (status != kMXPStatus_NoError) WB_LOG(sbs_engine, kLogLevelError, "### reset command not posted: %#m\n", status);
  BSAssistant_CallbackContextRelease(question);
  return status;
}
