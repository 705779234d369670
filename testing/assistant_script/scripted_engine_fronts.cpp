/*
 * Stands in for a person who watches a recommendation and walks through the step-by-step pages.
 * What the controllers send is stored for the test to read. A shown page takes its next scripted
 * answer, which is posted to the main loop and not given inside the call, or it is held until
 * answerHeld(). The controller is held weakly, so an answer that comes too late is dropped.
 */
#include "testing/assistant_script/scripted_engine_fronts.h"

#include "host/runtime/main_loop.h"

namespace {

// A deep copy keeps the record as it was at the call, whatever the sender does with its dictionary
// later. Null stays null.
wb::Ref<wb::Dictionary> _Copy(const wb::Dictionary* dictionary) {
  if (!dictionary) return nullptr;
  wb::ValuePtr copy = wb::ValueDeepCopy(dictionary, wb::Mutability::Immutable);
  return wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
}

std::string _TextOrNone(const wb::String* text) { return text ? text->str() : std::string("<none>"); }

}  // namespace

void ScriptedRecommendationUser::autoguessUpdateTargetInfo(const wb::Dictionary* targetInfo) {
  m_targetInfos.push_back(_Copy(targetInfo));
}

void ScriptedRecommendationUser::autoguessProgressUpdatedParamString(int32_t uiSelector, const wb::String* text) {
  m_steps.push_back({uiSelector, _TextOrNone(text)});
}

void ScriptedRecommendationUser::autoguessProgressComplete(const wb::Dictionary* completion) {
  m_completions.push_back(_Copy(completion));
}

void ScriptedStepUser::page(int32_t step, PageAnswer answer) { m_scripts[step].push_back(std::move(answer)); }

ScriptedStepUser::PageAnswer ScriptedStepUser::nextAnswer(int32_t step) {
  auto found = m_scripts.find(step);
  if (found == m_scripts.end() || found->second.empty()) return Hold();
  PageAnswer next = found->second.front();
  // The last answer is kept and repeats: Back then Continue gives Back once and Continue from then
  // on.
  if (found->second.size() > 1) found->second.erase(found->second.begin());
  return next;
}

void ScriptedStepUser::stepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) {
  m_pages.push_back({step, _Copy(params)});
  const PageAnswer answer = nextAnswer(step);
  if (answer.kind == PageAnswer::Kind::Hold) {
    m_holding = true;
    return;
  }
  m_holding = false;
  const MXPStatus status = answer.kind == PageAnswer::Kind::Back ? kMXPStatus_PromptCancelled : kMXPStatus_NoError;
  // Built now, while params is still valid, as the posted block runs after this call. Without a
  // builder, as with Back(), the answer is null.
  wb::Ref<wb::Dictionary> built = answer.answer && params ? answer.answer(*params) : nullptr;
  std::weak_ptr<StepByStepController> controller = m_controller;
  MainLoop_Post([controller, status, built] {
    if (auto live = controller.lock()) live->stepByStepNextStepResultWithOptions(status, built.get());
  });
}

bool ScriptedStepUser::answerHeld(MXPStatus status, const wb::Dictionary* answer) {
  if (!m_holding) return false;
  // Cleared before the answer goes out, because the controller may show the next page from inside
  // that call and set it again.
  m_holding = false;
  auto live = m_controller.lock();
  if (!live) return false;
  live->stepByStepNextStepResultWithOptions(status, answer);
  return true;
}

void ScriptedStepUser::stepByStepProgressUpdatedStatusParamString(uint32_t selector, MXPStatus status,
                                                                  const wb::String* text) {
  m_progress.push_back({selector, status, _TextOrNone(text)});
}

void ScriptedStepUser::stepByStepCompleteWithResultParamDict(MXPStatus status, const wb::Dictionary* result) {
  m_results.push_back({status, _Copy(result)});
}

std::vector<int32_t> ScriptedStepUser::shownSteps() const {
  std::vector<int32_t> steps;
  for (const Page& page : m_pages) steps.push_back(page.step);
  return steps;
}
