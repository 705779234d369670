#include "testing/assistant_script/scripted_user.h"

#include "host/runtime/main_loop.h"

#include <algorithm>

ScriptedUser::ScriptedUser()
    : m_implemented{Operation::AskUserForPassword, Operation::AskUserToChooseFromStringList,
                    Operation::AskUserAQuestion} {}

ScriptedUser::~ScriptedUser() {
  for (const DispatchTimerRef& timer : m_timers) DispatchTimer_Cancel(timer);
}

void ScriptedUser::setImplements(Operation operation, bool implemented) {
  if (implemented) m_implemented.insert(operation);
  else m_implemented.erase(operation);
}

void ScriptedUser::script(Ask ask, Answer answer) {
  for (auto& [scripted, answers] : m_scripts) {
    if (scripted == ask) return answers.push_back(std::move(answer));
  }
  m_scripts.push_back({ask, {std::move(answer)}});
}

ScriptedUser::Answer ScriptedUser::nextAnswer(Ask ask) {
  for (auto& [scripted, answers] : m_scripts) {
    if (scripted != ask || answers.empty()) continue;
    Answer next = answers.front();
    if (answers.size() > 1) answers.erase(answers.begin());
    return next;
  }
  return Hold();
}

size_t ScriptedUser::count(Ask ask) const {
  return static_cast<size_t>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.ask == ask; }));
}

void ScriptedUser::deliver(const Held& held, const Answer& answer) {
  std::shared_ptr<AssistantCallbackController> controller = held.controller.lock();
  if (!controller) return;
  wb::Ref<wb::String> text = answer.text.empty() ? nullptr : wb::MakeString(answer.text);
  switch (held.ask) {
    case Ask::Password:
      controller->callbackAskUserForPasswordResultPasswordRemember(answer.status, text.get(), answer.remember);
      break;
    case Ask::Choose: controller->callbackAskUserToChooseFromStringListResultSelectedString(answer.status, text.get()); break;
    case Ask::Question: controller->callbackAskUserAQuestionResultResult(held.kind, answer.status); break;
    case Ask::Cancel: break;
  }
}

MXPStatus ScriptedUser::handle(Call call) {
  const Held held{call.ask, call.kind, call.controller ? call.controller->weak_from_this() : std::weak_ptr<AssistantCallbackController>()};
  m_calls.push_back(std::move(call));
  const Answer answer = nextAnswer(held.ask);
  switch (answer.kind) {
    case Answer::Kind::Refuse: return answer.status;
    case Answer::Kind::Never: return kMXPStatus_NoError;
    case Answer::Kind::Hold: m_held.push_back(held); return kMXPStatus_NoError;
    case Answer::Kind::Reply: break;
  }
  if (answer.delay <= ClockDuration::zero()) {
    deliver(held, answer);
  } else {
    m_timers.push_back(MainLoop_CreateTimer(answer.delay, ClockDuration::zero(), [held, answer] { deliver(held, answer); }));
  }
  return kMXPStatus_NoError;
}

bool ScriptedUser::answerHeld(MXPStatus status, std::string text, int32_t remember) {
  if (m_held.empty()) return false;
  const Held held = m_held.front();
  m_held.erase(m_held.begin());
  if (held.controller.expired()) return false;
  deliver(held, Reply(status, std::move(text), remember));
  return true;
}

MXPStatus ScriptedUser::callbackAskCancel() {
  m_calls.push_back(Call{Ask::Cancel});
  m_held.clear();
  return kMXPStatus_NoError;
}

MXPStatus ScriptedUser::callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                                     AssistantCallbackController* controller) {
  Call call{Ask::Password, kind};
  call.name = name ? name->str() : std::string();
  call.controller = controller;
  return handle(std::move(call));
}

MXPStatus ScriptedUser::callbackAskUserToChooseFromStringListContextForController(const wb::Array* strings,
                                                                                int32_t context,
                                                                                AssistantCallbackController* controller) {
  Call call{Ask::Choose, context};
  for (const wb::ValuePtr& entry : strings ? strings->items() : std::span<const wb::ValuePtr>()) {
    call.strings.push_back(entry && entry->asString() ? entry->asString()->str() : std::string());
  }
  call.controller = controller;
  return handle(std::move(call));
}

MXPStatus ScriptedUser::callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                                       AssistantCallbackController* controller) {
  Call call{Ask::Question, kind};
  wb::ValuePtr copy = wb::ValueDeepCopy(params, wb::Mutability::Immutable);
  call.params = wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
  call.controller = controller;
  return handle(std::move(call));
}
