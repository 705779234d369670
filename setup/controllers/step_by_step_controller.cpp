/*
 * Connects the step-by-step engine to the assistant's pages. A start checks the suggestion, loads
 * the engine with it and lets the engine run on its own. The engine then comes back through two
 * callbacks: a step question is checked, put in the base class's single pending slot and shown by
 * the delegate, while progress goes straight to the delegate. A page's answer is stored in the
 * pending question before its status releases the engine, so the slot ties each answer to its
 * question.
 */
#include "setup/controllers/step_by_step_controller.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"

WB_LOG_CATEGORY_DEFINE(stepbystep_controller, "stepbystep_controller", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// The step that ends a dialogue in the engine's progress.
constexpr uint32_t kSBSProgress_Complete = 13;

const Value* _Get(const Dictionary* dictionary, const char* key) { return dictionary ? dictionary->get(key) : nullptr; }

}  // namespace

// Shared ownership is needed: the progress callback takes a temporary reference through
// weak_from_this(), which yields nothing for an object not held by a shared_ptr.
std::shared_ptr<StepByStepController> StepByStepController::create() {
  return std::make_shared<StepByStepController>();
}

// Each call runs only if the one before it succeeded. A failure is logged and not thrown, so the
// object exists even without an engine, and the public methods check the context first. The engine
// receives plain pointers to this object, which is why the destructor has to release it.
StepByStepController::StepByStepController() {
  MXPStatus status = SBSEngine_Create(&m_stepByStepContext);
  if (status == kMXPStatus_NoError)
    status = SBSEngine_SetProgressCallback(m_stepByStepContext, stepByStepProgressCallback, this);
  if (status == kMXPStatus_NoError)
    status = SBSEngine_SetAssistantCallback(m_stepByStepContext, assistantCallback(), assistantCallbackRefcon());
  if (status != kMXPStatus_NoError)
    WB_LOG(stepbystep_controller, kLogLevelError, "### step-by-step engine not ready: %#m\n", status);
}

StepByStepController::~StepByStepController() {
  if (m_stepByStepContext) SBSEngine_Release(m_stepByStepContext);
}

// The suggestion is checked completely before the engine is touched: a missing entry gives
// kMXPStatus_NotFound, an entry of the wrong type kMXPStatus_WrongKind. After that the first
// failing engine call skips the remaining ones, and its status is returned.
MXPStatus StepByStepController::setupFromAutoguessRecommendationWithOptions(const Dictionary* suggestion,
                                                                            const Dictionary*) {
  if (!m_stepByStepContext) return kMXPStatus_NotInitialized;
  if (!suggestion) return kMXPStatus_BadArgument;
  const Value* base = _Get(suggestion, kBSAutoGuess_UnconfiguredBase);
  const Value* settings = _Get(suggestion, kBSAutoGuess_UnconfiguredBaseSettings);
  const Value* recommendation = _Get(suggestion, kBSAutoGuess_Recommendation);
  if (!base || !settings || !recommendation) {
    WB_LOG(stepbystep_controller, kLogLevelError, "### start: the suggestion lacks its base, settings or recommendation\n");
    return kMXPStatus_NotFound;
  }
  if (!base->asDictionary() || !settings->asDictionary() || !recommendation->asString()) return kMXPStatus_WrongKind;
  WB_LOG(stepbystep_controller, kLogLevelTrace, "start from %s\n", recommendation->asString()->str().c_str());
  MXPStatus status = SBSEngine_SetAutoGuessRecommendation(m_stepByStepContext, recommendation->asString());
  if (status == kMXPStatus_NoError && m_restoreRecommendation)
    status = SBSEngine_SetRestoreRecommendation(m_stepByStepContext, m_restoreRecommendation.get());
  if (status == kMXPStatus_NoError) {
    WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
    Ref<wb::Array> merged = wifi ? wifi->mergedScanInfoArray() : nullptr;
    // Scan records are optional. Without WiFiUtils, or with an empty scan, the dialogue starts
    // without them.
    if (merged && !merged->empty())
      status = SBSEngine_SetScanRecords(m_stepByStepContext, merged.get(), kSBSScanRecords_Merged);
  }
  if (status == kMXPStatus_NoError)
    status = SBSEngine_SetTargetBaseAndSettings(m_stepByStepContext, base->asDictionary(), settings->asDictionary());
  // Comes last because the dialogue runs asynchronously from here on and needs everything set
  // above.
  if (status == kMXPStatus_NoError) status = SBSEngine_StepByStepAsync(m_stepByStepContext);
  if (status != kMXPStatus_NoError) WB_LOG(stepbystep_controller, kLogLevelError, "### start: %#m\n", status);
  return status;
}

MXPStatus StepByStepController::cancelStepByStep() {
  if (!m_stepByStepContext) return kMXPStatus_BadArgument;
  MXPStatus status = SBSEngine_Cancel(m_stepByStepContext);
  // kMXPStatus_AssistantCancelled is the expected outcome of a cancel and counts as success. With
  // another failure the pending question is kept, since the dialogue was not cancelled.
  if (status == kMXPStatus_AssistantCancelled) status = kMXPStatus_NoError;
  if (status == kMXPStatus_NoError) forgetPendingQuestion();
  return status;
}

MXPStatus StepByStepController::resume() {
  if (!m_stepByStepContext) return kMXPStatus_BadArgument;
  return SBSEngine_Resume(m_stepByStepContext);
}

// Returning 0 for a page step means that the question is pending and will be answered later
// through stepByStepNextStepResultWithOptions. The parameter checks come before takeSlot, so a
// malformed question does not occupy the slot.
MXPStatus StepByStepController::subclassAssistantCallback(AssistantCallbackContextRef question) {
  if (!question) return kMXPStatus_BadArgument;
  int32_t step = 0;
  MXPStatus status = BSAssistant_CallbackGetParamInt(question, kBSAssistantCallbackKey_SBS_SBSStep, &step);
  if (status != kMXPStatus_NoError) return status;
  // Handled before the range check because it shows no page and carries no answer: it only clears
  // the slot, and reports kMXPStatus_Busy if nothing was pending.
  if (step == kSBSQuestionStep_ResetContext) {
    // The engine answered the page's question itself.
    if (!pendingQuestion()) return kMXPStatus_Busy;
    forgetPendingQuestion();
    return kMXPStatus_NoError;
  }
  if (step < 1 || step > 16) return kMXPStatus_BadArgument;
  Value* params = nullptr;
  status = BSAssistant_CallbackGetParam(question, kBSAssistantCallbackKey_SBS_SBSParamDict, &params);
  if (status != kMXPStatus_NoError) return status;
  if (!params) return kMXPStatus_NoMemory;
  if (!params->asDictionary()) return kMXPStatus_WrongKind;
  // The redacted copy is made only when trace output is on, and the log gets that copy instead of
  // the original parameters.
  if (WB_LOG_ENABLED(stepbystep_controller, kLogLevelTrace)) {
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(params, kAssistantRedaction_Default);
    WB_LOG(stepbystep_controller, kLogLevelTrace, "step: %d paramDict: %@\n", step, shown.get());
  }
  // A second step while one is pending: -6721, the first stays pending.
  status = takeSlot(question);
  if (status != kMXPStatus_NoError) return status;
  if (!m_delegate) return kMXPStatus_NotInitialized;
  m_delegate->stepByStepNextStepParamDict(step, params->asDictionary());
  return kMXPStatus_NoError;
}

// An answer without a pending question is dropped, for example a second click or one that arrives
// after a cancel. If the options cannot be stored, that error replaces the page's status, so a
// Continue (0) does not reach the engine without its answer.
void StepByStepController::stepByStepNextStepResultWithOptions(MXPStatus status, const Dictionary* answer) {
  const AssistantCallbackContextRef question = pendingQuestion();
  if (!question) return;
  if (answer) {
    const MXPStatus stored =
        BSAssistant_CallbackSetParam(question, kBSAssistantCallbackKey_SBS_SBSOptionsDict, const_cast<Dictionary*>(answer));
    if (stored != kMXPStatus_NoError) status = stored;
  }
  answerPending(status);
}

void StepByStepController::stepByStepProgressCallback(uint32_t selector, MXPStatus status, const Dictionary* params,
                                                      void* refcon) {
  auto* controller = static_cast<StepByStepController*>(refcon);
  if (!controller) return;
  // Holds the controller for the length of the call, since the delegate may release it while
  // handling a report.
  std::shared_ptr<AssistantCallbackController> keep = controller->weak_from_this().lock();
  StepByStepUIDelegate* delegate = controller->m_delegate;
  if (!delegate) return;
  const Value* parameter = _Get(params, kBSAssistantProgressKey_DictionaryParameter);
  const Dictionary* dictionary = parameter ? parameter->asDictionary() : nullptr;
  Ref<String> text;
  // Selectors 5 and 6 name a network, 7 and 8 a base station. Without a dictionary they fall
  // through to the string parameter, and `text` stays null if that is missing as well.
  if ((selector == 5 || selector == 6) && dictionary) {
    text = DisplayName_ForScanInfo(dictionary, true);
  } else if ((selector == 7 || selector == 8) && dictionary) {
    text = DisplayName_ForBrowseRecord(dictionary, true);
  } else if (const Value* string = _Get(params, kBSAssistantProgressKey_StringParameter); string && string->asString()) {
    text = Ref<String>::retain(const_cast<String*>(string->asString()));
  }
  // The final step reaches the delegate twice: first as ordinary progress, then as the completion
  // with its result dictionary, which is null if the report carried none.
  delegate->stepByStepProgressUpdatedStatusParamString(selector, status, text.get());
  if (selector == kSBSProgress_Complete) delegate->stepByStepCompleteWithResultParamDict(status, dictionary);
}
