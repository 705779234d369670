#pragma once
// StepByStepController: the front of the step-by-step engine for the setup
// assistant. It starts the dialogue from the recommendation the assistant
// was showing, turns each step question of the engine into a page for its
// delegate, hands the page's answer (Continue or Back) back to the waiting
// engine, and relays progress and the result dictionary. The engine's other
// questions are answered by the base class.
//
// Main thread only. At most one step question is pending; every failure of
// a step question reaches the waiting engine as the question's answer.
// Releasing the controller releases the engine, which cancels a running
// dialogue and waits, bounded, for its worker.
#include "engines/stepbystep/sbs_engine.h"
#include "host/status.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_controller.h"

#include <cstdint>
#include <memory>

// The assistant: shows the page of a step and hears of progress and the
// result, on the main thread. Not owned by the controller.
class StepByStepUIDelegate {
 public:
  virtual ~StepByStepUIDelegate() = default;
  // The page of `step` with its parameter dictionary (the engine's live
  // entry: read it, keep no reference). The page answers through
  // StepByStepController::stepByStepNextStepResultWithOptions.
  virtual void stepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) = 0;
  // `text`: the name of the network or base station concerned, or the report's text; may be null.
  virtual void stepByStepProgressUpdatedStatusParamString(uint32_t selector, MXPStatus status,
                                                          const wb::String* text) = 0;
  // The dialogue ended: its status and result dictionary (null after a failure).
  virtual void stepByStepCompleteWithResultParamDict(MXPStatus status, const wb::Dictionary* result) = 0;
};

class StepByStepController : public AssistantCallbackController {
 public:
  static std::shared_ptr<StepByStepController> create();
  StepByStepController();
  ~StepByStepController() override;

  StepByStepUIDelegate* delegate() const { return m_delegate; }
  void setDelegate(StepByStepUIDelegate* delegate) { m_delegate = delegate; }
  const wb::Dictionary* restoreRecommendation() const { return m_restoreRecommendation.get(); }
  void setRestoreRecommendation(wb::Ref<wb::Dictionary> recommendation) {
    m_restoreRecommendation = std::move(recommendation);
  }

  // Starts the dialogue from a suggestion of the recommendation engine
  // (`options` is not used): -6718 without engine, -6705 without a
  // suggestion, -6727 without its unconfigured base, settings or
  // recommendation; else the engine's statuses.
  MXPStatus setupFromAutoguessRecommendationWithOptions(const wb::Dictionary* suggestion,
                                                        const wb::Dictionary* options);
  // 0 once a running dialogue is cancelled (the pending step is forgotten);
  // -6720 when nothing runs; -6705 without engine.
  MXPStatus cancelStepByStep();
  // Shows the step on top of the history again (after a finished dialogue,
  // its last page); the engine's status.
  MXPStatus resume();

  // A page's answer: 0 Continue with `answer`, -6769 Back. Nothing without
  // a pending step question.
  void stepByStepNextStepResultWithOptions(MXPStatus status, const wb::Dictionary* answer);

  MXPStatus subclassAssistantCallback(AssistantCallbackContextRef question) override;

  // The engine's progress callback; refcon: the controller.
  static void stepByStepProgressCallback(uint32_t selector, MXPStatus status, const wb::Dictionary* params,
                                         void* refcon);

 private:
  StepByStepContextRef m_stepByStepContext = nullptr;  // owned
  StepByStepUIDelegate* m_delegate = nullptr;          // not owned
  wb::Ref<wb::Dictionary> m_restoreRecommendation;
};
