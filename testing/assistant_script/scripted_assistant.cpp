/*
 * Records the questions and progress reports of an assistant context and answers the questions
 * from queues filled beforehand. Once attach() has registered both callbacks, a question passes
 * through handleQuestion(), which records it, picks its answer and then replies, delays, holds it
 * or hands it to an action. Scripts and records share one non-recursive mutex, which is let go
 * before a question is answered or an action runs, as either may lead back into this class.
 */
#include "testing/assistant_script/scripted_assistant.h"

#include "core/values/cf_typed_value.h"
#include "host/runtime/main_loop.h"

namespace {

// Merges the answer's entries into the question's parameters.
MXPStatus _MergeAnswer(AssistantCallbackContextRef question, const wb::Dictionary* answer) {
  if (!answer) return kMXPStatus_NoError;
  for (const auto& entry : *answer) {
    const wb::String* key = entry.key->asString();
    // A failure stops the merge here, and entries set before it stay in the question.
    if (!key) return kMXPStatus_WrongKind;
    const MXPStatus err = BSAssistant_CallbackSetParam(question, key->str().c_str(), entry.value.get());
    if (err) return err;
  }
  return kMXPStatus_NoError;
}

std::optional<int32_t> _StepOf(AssistantCallbackContextRef question, eAssistantCallback selector) {
  if (selector != eAssistantCallback_EngineSpecific) return std::nullopt;
  // The first key that reads as an integer wins, so a configuration question number takes
  // precedence over a step.
  for (const char* key : {kBSAssistantCallback_Configuration_UIConfigSelector, kBSAssistantCallbackKey_SBS_SBSStep}) {
    int32_t step = 0;
    if (BSAssistant_CallbackGetParamInt(question, key, &step) == kMXPStatus_NoError) return step;
  }
  return std::nullopt;
}

}  // namespace

ScriptedAssistant::~ScriptedAssistant() {
  // The timers' callbacks hold a raw pointer to this object, so they must not fire after it is
  // gone.
  for (const DispatchTimerRef& timer : m_timers) DispatchTimer_Cancel(timer);
}

MXPStatus ScriptedAssistant::attach(AssistantContextRef context) {
  MXPStatus err = BSAssistant_SetAssistantCallback(context, QuestionCallback, this);
  if (err == kMXPStatus_NoError) err = BSAssistant_SetProgressCallback(context, ProgressCallback, this);
  return err;
}

void ScriptedAssistant::script(eAssistantCallback selector, Answer answer) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_scripts[Key{selector, std::nullopt}].push_back(std::move(answer));
}

void ScriptedAssistant::replace(eAssistantCallback selector, Answer answer) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Only the selector-wide queue is replaced; answers added with scriptStep() have their own keys
  // and stay.
  m_scripts[Key{selector, std::nullopt}] = {std::move(answer)};
}

void ScriptedAssistant::scriptStep(eAssistantCallback selector, int32_t step, Answer answer) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_scripts[Key{selector, step}].push_back(std::move(answer));
}

void ScriptedAssistant::setDefault(Answer answer) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_default = std::move(answer);
}

ScriptedAssistant::Answer ScriptedAssistant::nextAnswer(const Key& key) {
  std::lock_guard<std::mutex> lock(m_lock);
  auto found = m_scripts.find(key);
  // The selector-wide queue serves only steps without a queue of their own. A step's queue never
  // runs out, so the wider one does not follow it.
  if (found == m_scripts.end() && key.second) found = m_scripts.find(Key{key.first, std::nullopt});
  if (found == m_scripts.end() || found->second.empty()) return m_default;
  Answer next = found->second.front();
  // The last answer is kept: with A and B queued, calls give A, B, B. An answer appended later
  // goes behind it, so B is given once more first.
  if (found->second.size() > 1) found->second.erase(found->second.begin());
  return next;
}

MXPStatus ScriptedAssistant::QuestionCallback(AssistantCallbackContextRef question, eAssistantCallback selector,
                                              void* refcon) {
  return static_cast<ScriptedAssistant*>(refcon)->handleQuestion(question, selector);
}

MXPStatus ScriptedAssistant::handleQuestion(AssistantCallbackContextRef question, eAssistantCallback selector) {
  const std::optional<int32_t> step = _StepOf(question, selector);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // The size before the push is the index the question is about to get, 0 for the first. One
    // lock covers both pushes, so no event is visible without its question.
    m_events.push_back({Event::Kind::Question, m_questions.size()});
    m_questions.push_back({question, selector, step, BSAssistant_CallbackCopyParams(question)});
  }
  const Answer next = nextAnswer(Key{selector, step});
  switch (next.kind) {
    case Answer::Kind::Never:
      return kMXPStatus_NoError;
    case Answer::Kind::Hold: {
      std::lock_guard<std::mutex> lock(m_lock);
      m_held.push_back(question);
      return kMXPStatus_NoError;
    }
    case Answer::Kind::Act:
      return next.action(question);
    case Answer::Kind::Reply:
      break;
  }
  if (next.delay <= ClockDuration::zero()) {
    answer(question, next.status, next.answer.get());
    return kMXPStatus_NoError;
  }
  // The timer keeps its own copy of the answer, since next ends with this call. The question may
  // be answered or released during the delay, hence the check when it fires.
  m_timers.push_back(MainLoop_CreateTimer(next.delay, ClockDuration::zero(), [this, question, next] {
    if (BSAssistant_CallbackIsPending(question)) answer(question, next.status, next.answer.get());
  }));
  return kMXPStatus_NoError;
}

void ScriptedAssistant::ProgressCallback(uint32_t selector, MXPStatus status, const wb::Dictionary* params,
                                         void* refcon) {
  auto* self = static_cast<ScriptedAssistant*>(refcon);
  wb::ValuePtr copy = wb::ValueDeepCopy(params, wb::Mutability::Immutable);
  std::lock_guard<std::mutex> lock(self->m_lock);
  self->m_events.push_back({Event::Kind::Report, self->m_reports.size()});
  self->m_reports.push_back(
      {selector, status, wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr)});
}

MXPStatus ScriptedAssistant::answer(AssistantCallbackContextRef question, MXPStatus status,
                                    const wb::Dictionary* answer) {
  // Nothing is merged into a question that is no longer pending; the core is still called so that
  // its status tells the caller why.
  if (!BSAssistant_CallbackIsPending(question)) return BSAssistant_CallbackWithFinalResult(question, status);
  const MXPStatus err = _MergeAnswer(question, answer);
  if (err) return err;
  return BSAssistant_CallbackWithFinalResult(question, status);
}

std::vector<AssistantCallbackContextRef> ScriptedAssistant::held() {
  std::vector<AssistantCallbackContextRef> held;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    held = m_held;
  }
  // m_held itself is never pruned; answered questions are filtered from this copy, outside the
  // lock, and the order stays.
  std::erase_if(held, [](AssistantCallbackContextRef question) { return !BSAssistant_CallbackIsPending(question); });
  return held;
}

std::vector<ScriptedAssistant::Question> ScriptedAssistant::questions() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_questions;
}

std::vector<ScriptedAssistant::Report> ScriptedAssistant::reports() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_reports;
}

// Take events() before questions() or reports(): the records only grow, so each index then falls
// inside the later copy.
std::vector<ScriptedAssistant::Event> ScriptedAssistant::events() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_events;
}

size_t ScriptedAssistant::questionCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_questions.size();
}

size_t ScriptedAssistant::reportCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_reports.size();
}
