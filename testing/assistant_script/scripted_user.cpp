/*
 * Plays the user towards the setup controller and the assistant's callback controller: it records
 * what it is told and answers what it is asked. Reports go through record(), which stores them and
 * then tells the test's handler. The password, choice and other questions go through handle(),
 * which logs the call, takes the next scripted answer and refuses, ignores, holds or replies, at
 * once or by timer. Held questions wait in a queue for answerHeld(), and replies reach the
 * controller through deliver(). Held and delayed questions keep their controller by weak pointer,
 * so one that has gone gets nothing.
 */
#include "testing/assistant_script/scripted_user.h"

#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"

#include <algorithm>

// The sets say which optional operations the user claims to implement. Those listed are on from
// the start; setImplements() switches single ones, and an operation missing here is off until a
// test adds it.
ScriptedUser::ScriptedUser()
    : m_implemented{Operation::AskUserForPassword, Operation::AskUserToChooseFromStringList,
                    Operation::AskUserAQuestion},
      m_setupOps{SetupUIDelegate::Operation::ProgressUpdated, SetupUIDelegate::Operation::SetupComplete,
                 SetupUIDelegate::Operation::TaskResponse, SetupUIDelegate::Operation::RPCResponse,
                 SetupUIDelegate::Operation::MonitoredSettingChanged, SetupUIDelegate::Operation::MonitoringMessage},
      m_settingsOps{SettingsUIDelegate::Operation::SettingsChanged, SettingsUIDelegate::Operation::TaskProgressUpdated,
                    SettingsUIDelegate::Operation::TaskComplete, SettingsUIDelegate::Operation::RPCResponse,
                    SettingsUIDelegate::Operation::MonitoredSettingChanged},
      m_configOps{SetupUIConfigDelegate::Operation::ConnectionStatusUpdated, SetupUIConfigDelegate::Operation::Prompt} {}

ScriptedUser::~ScriptedUser() {
  // A delayed answer still waiting is stopped here, so it does not reach a controller after its
  // user is gone.
  for (const DispatchTimerRef& timer : m_timers) DispatchTimer_Cancel(timer);
}

void ScriptedUser::setImplements(Operation operation, bool implemented) {
  if (implemented) m_implemented.insert(operation);
  else m_implemented.erase(operation);
}

namespace {
// One body serves the three sets, whose element types differ. Inserting twice or erasing an absent
// operation changes nothing.
template <class Set, class Op>
void _SetMember(Set& set, Op operation, bool member) {
  if (member) set.insert(operation);
  else set.erase(operation);
}
// Keeps a reference to the same object, not a deep copy, so a report shows changes made to the
// dictionary afterwards.
wb::Ref<wb::Dictionary> _Keep(const wb::Dictionary* params) {
  return wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(params));
}
}  // namespace

void ScriptedUser::setImplements(SetupUIDelegate::Operation operation, bool implemented) {
  _SetMember(m_setupOps, operation, implemented);
}

void ScriptedUser::setImplements(SettingsUIDelegate::Operation operation, bool implemented) {
  _SetMember(m_settingsOps, operation, implemented);
}

void ScriptedUser::setImplements(SetupUIConfigDelegate::Operation operation, bool implemented) {
  _SetMember(m_configOps, operation, implemented);
}

std::vector<ScriptedUser::Report> ScriptedUser::reports(Report::Kind kind) const {
  std::vector<Report> found;
  for (const Report& report : m_reports)
    if (report.kind == kind) found.push_back(report);
  return found;
}

void ScriptedUser::record(Report report) {
  // Stored before the handler runs, so a handler that calls reports() finds the new one. The
  // handler gets the local copy and not the vector's element, which could move if the handler
  // caused another report.
  m_reports.push_back(report);
  if (m_onReport) m_onReport(report);
}

void ScriptedUser::setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                                    const wb::Dictionary* params, WBSetupController*) {
  // The values are kind, selector, status, number, task and params, in that order; a callback that
  // lacks one of the numbers puts 0 there.
  record({Report::Kind::Progress, selector, status, 0, 0, _Keep(params)});
}

void ScriptedUser::setupCompleteWithResultBaseStationInfoForController(MXPStatus status, const wb::Dictionary* info,
                                                                       WBSetupController*) {
  record({Report::Kind::SetupComplete, 0, status, 0, 0, _Keep(info)});
}

void ScriptedUser::setupTaskResponseWithResultResponseDictForController(MXPStatus status,
                                                                        const wb::Dictionary* response,
                                                                        WBSetupController*) {
  record({Report::Kind::TaskResponse, 0, status, 0, 0, _Keep(response)});
}

void ScriptedUser::setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status, int64_t number,
                                                                                  const wb::Dictionary* response,
                                                                                  WBSetupController*) {
  record({Report::Kind::RPCResponse, 0, status, number, 0, _Keep(response)});
}

void ScriptedUser::setupMonitoredSettingChangedParamDictForController(MXPStatus status, const wb::Dictionary* change,
                                                                      WBSetupController*) {
  record({Report::Kind::MonitoredChange, 0, status, 0, 0, _Keep(change)});
}

void ScriptedUser::setupMonitoringMessageParamDictForController(MXPStatus status, const wb::Dictionary* message,
                                                                WBSetupController*) {
  record({Report::Kind::MonitoringMessage, 0, status, 0, 0, _Keep(message)});
}

void ScriptedUser::settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) {
  record({Report::Kind::SettingsChanged, 0, status, 0, 0, _Keep(settings)});
}

void ScriptedUser::settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t selector, uint32_t task,
                                                                               MXPStatus status,
                                                                               const wb::Dictionary* params,
                                                                               WBSetupController*) {
  record({Report::Kind::SettingsTaskProgress, selector, status, 0, task, _Keep(params)});
}

void ScriptedUser::settingsTaskCompleteWithResultResponseDictForController(MXPStatus status,
                                                                           const wb::Dictionary* response,
                                                                           WBSetupController*) {
  record({Report::Kind::SettingsTaskComplete, 0, status, 0, 0, _Keep(response)});
}

void ScriptedUser::settingsRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status, int64_t number,
                                                                                     const wb::Dictionary* response,
                                                                                     WBSetupController*) {
  record({Report::Kind::SettingsRPCResponse, 0, status, number, 0, _Keep(response)});
}

void ScriptedUser::settingsMonitoredSettingChangedParamDictForController(MXPStatus status,
                                                                         const wb::Dictionary* change,
                                                                         WBSetupController*) {
  record({Report::Kind::SettingsMonitoredChange, 0, status, 0, 0, _Keep(change)});
}

void ScriptedUser::answerConfig(WBSetupController* controller) {
  // Without a configured answer the engine gets no result from here, and the prompt stays open.
  if (!m_configAnswer || !controller) return;
  // The controller answers the engine through its result operation.
  static_cast<SetupUIConfigDelegateResult*>(controller)->setupUIConfigResultWithOptions(*m_configAnswer, nullptr);
}

void ScriptedUser::setupUIConfigConnectionStatusUpdatedStatusParamDictForController(int32_t number, MXPStatus status,
                                                                                    const wb::Dictionary* params,
                                                                                    WBSetupController* controller) {
  record({Report::Kind::ConfigStatus, 0, status, number, 0, _Keep(params)});
  // A success is just recorded. A failing status is answered, and after the report is stored, so
  // that reports caused by the answer come later in the list.
  if (status != kMXPStatus_NoError) answerConfig(controller);
}

void ScriptedUser::setupUIConfigPromptParamDictForController(int32_t number, const wb::Dictionary* params,
                                                             WBSetupController* controller) {
  record({Report::Kind::ConfigPrompt, 0, 0, number, 0, _Keep(params)});
  answerConfig(controller);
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
    // The last answer stays in place and repeats: scripted with A and B, an ask gets A, then B,
    // then B again.
    if (answers.size() > 1) answers.erase(answers.begin());
    return next;
  }
  // An ask with no script is held, so it waits for answerHeld() and does not fail.
  return Hold();
}

size_t ScriptedUser::count(Ask ask) const {
  return static_cast<size_t>(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.ask == ask; }));
}

void ScriptedUser::deliver(const Held& held, const Answer& answer) {
  std::shared_ptr<AssistantCallbackController> controller = held.controller.lock();
  // The controller may have been destroyed while the question was held or delayed; the answer is
  // then dropped.
  if (!controller) return;
  // Empty text goes out as null, so a script cannot send an empty password.
  wb::Ref<wb::String> text = answer.text.empty() ? nullptr : wb::MakeString(answer.text);
  switch (held.ask) {
    case Ask::Password:
      controller->callbackAskUserForPasswordResultPasswordRemember(answer.status, text.get(), answer.remember);
      break;
    case Ask::Choose: controller->callbackAskUserToChooseFromStringListResultSelectedString(answer.status, text.get()); break;
    // A question is answered by status alone, with the kind it was asked with; text and remember
    // are not used.
    case Ask::Question: controller->callbackAskUserAQuestionResultResult(held.kind, answer.status); break;
    case Ask::Cancel: break;
  }
}

MXPStatus ScriptedUser::handle(Call call) {
  // Must be built before the call is moved away on the next line. A null controller gives an
  // expired pointer, for which deliver() does nothing.
  const Held held{call.ask, call.kind, call.controller ? call.controller->weak_from_this() : std::weak_ptr<AssistantCallbackController>()};
  m_calls.push_back(std::move(call));
  const Answer answer = nextAnswer(held.ask);
  switch (answer.kind) {
    // Refuse fails the ask itself, with no callback. Never and Hold both return success, but Hold
    // queues the question so that the test can answer it later.
    case Answer::Kind::Refuse: return answer.status;
    case Answer::Kind::Never: return kMXPStatus_NoError;
    case Answer::Kind::Hold: m_held.push_back(held); return kMXPStatus_NoError;
    case Answer::Kind::Reply: break;
  }
  // Without a delay the reply arrives inside the ask, so the controller is called back before it
  // has seen this method's return status.
  if (answer.delay <= ClockDuration::zero()) {
    deliver(held, answer);
  } else {
    // The block holds copies of the question and the answer and does not use this; the timer is
    // kept so that the destructor can cancel it.
    m_timers.push_back(MainLoop_CreateTimer(answer.delay, ClockDuration::zero(), [held, answer] { deliver(held, answer); }));
  }
  return kMXPStatus_NoError;
}

bool ScriptedUser::answerHeld(MXPStatus status, std::string text, int32_t remember) {
  if (m_held.empty()) return false;
  const Held held = m_held.front();
  // The oldest question goes first. It is removed before delivery, as the controller may ask again
  // from inside it and add to m_held. One whose controller has gone is used up too, with false
  // returned.
  m_held.erase(m_held.begin());
  if (held.controller.expired()) return false;
  deliver(held, Reply(status, std::move(text), remember));
  return true;
}

MXPStatus ScriptedUser::callbackAskCancel() {
  m_calls.push_back(Call{Ask::Cancel});
  // Cancelled questions leave the queue, so answerHeld() returns false until a new one is held.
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
  // A null list gives no strings, and a null or non-string entry becomes an empty one, so
  // positions still match the list shown.
  for (const wb::ValuePtr& entry : strings ? strings->items() : std::span<const wb::ValuePtr>()) {
    call.strings.push_back(entry && entry->asString() ? entry->asString()->str() : std::string());
  }
  call.controller = controller;
  return handle(std::move(call));
}

MXPStatus ScriptedUser::callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                                       AssistantCallbackController* controller) {
  Call call{Ask::Question, kind};
  // Copied deeply, so the recorded call keeps the parameters as asked even if the caller changes
  // them later.
  wb::ValuePtr copy = wb::ValueDeepCopy(params, wb::Mutability::Immutable);
  call.params = wb::Ref<wb::Dictionary>::retain(copy ? copy->asDictionary() : nullptr);
  call.controller = controller;
  return handle(std::move(call));
}
