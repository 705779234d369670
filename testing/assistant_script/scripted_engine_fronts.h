#pragma once
// The scripted user's side of the engine fronts: the assistant as
// AutoGuessController's and StepByStepController's delegate. The
// recommendation delegate records the target info, the progress steps and
// the completions; the step-by-step delegate answers each page by script
// (Continue with an answer built from the page's parameters, Back, or hold
// for the test to answer), in a later pass of the main loop as a user's
// click does, and records the pages, the progress and the results.
//
// Main thread only, like the interface it stands in for.
#include "host/values/value.h"
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/step_by_step_controller.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptedRecommendationUser : public AutoGuessUIDelegate {
 public:
  struct Step {
    int32_t uiSelector;
    std::string text;  // "<none>" for none
    bool operator==(const Step&) const = default;
  };

  void autoguessUpdateTargetInfo(const wb::Dictionary* targetInfo) override;
  void autoguessProgressUpdatedParamString(int32_t uiSelector, const wb::String* text) override;
  void autoguessProgressComplete(const wb::Dictionary* completion) override;

  const std::vector<wb::Ref<wb::Dictionary>>& targetInfos() const { return m_targetInfos; }
  const std::vector<Step>& steps() const { return m_steps; }
  const std::vector<wb::Ref<wb::Dictionary>>& completions() const { return m_completions; }

 private:
  std::vector<wb::Ref<wb::Dictionary>> m_targetInfos;
  std::vector<Step> m_steps;
  std::vector<wb::Ref<wb::Dictionary>> m_completions;
};

class ScriptedStepUser : public StepByStepUIDelegate {
 public:
  // Builds a page's answer from the parameters it was shown with.
  using AnswerBuilder = std::function<wb::Ref<wb::Dictionary>(const wb::Dictionary& params)>;
  struct PageAnswer {
    enum class Kind { Continue, Back, Hold };
    Kind kind = Kind::Hold;
    AnswerBuilder answer;  // Continue: none gives no answer dictionary
  };
  static PageAnswer Continue(AnswerBuilder answer) { return PageAnswer{PageAnswer::Kind::Continue, std::move(answer)}; }
  static PageAnswer Back() { return PageAnswer{PageAnswer::Kind::Back}; }
  static PageAnswer Hold() { return PageAnswer{PageAnswer::Kind::Hold}; }

  struct Page {
    int32_t step;
    wb::Ref<wb::Dictionary> params;  // a copy as shown
  };
  struct Progress {
    uint32_t selector;
    MXPStatus status;
    std::string text;  // "<none>" for none
  };
  struct Result {
    MXPStatus status;
    wb::Ref<wb::Dictionary> result;  // a copy; null for none
  };

  // The controller the pages answer.
  void attach(std::weak_ptr<StepByStepController> controller) { m_controller = std::move(controller); }
  // Appends an answer for the step's page; answers are used in order, the
  // last one repeats. A page without a script is held.
  void page(int32_t step, PageAnswer answer);
  // Answers the held page now: false when none is held or the controller is gone.
  bool answerHeld(MXPStatus status, const wb::Dictionary* answer);
  bool holding() const { return m_holding; }

  void stepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) override;
  void stepByStepProgressUpdatedStatusParamString(uint32_t selector, MXPStatus status, const wb::String* text) override;
  void stepByStepCompleteWithResultParamDict(MXPStatus status, const wb::Dictionary* result) override;

  const std::vector<Page>& pages() const { return m_pages; }
  std::vector<int32_t> shownSteps() const;
  const std::vector<Progress>& progress() const { return m_progress; }
  const std::vector<Result>& results() const { return m_results; }

 private:
  PageAnswer nextAnswer(int32_t step);

  std::weak_ptr<StepByStepController> m_controller;
  std::map<int32_t, std::vector<PageAnswer>> m_scripts;
  std::vector<Page> m_pages;
  std::vector<Progress> m_progress;
  std::vector<Result> m_results;
  bool m_holding = false;
};
