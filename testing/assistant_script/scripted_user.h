#pragma once
// The scripted user: the test counterpart of the interface side one level
// above ScriptedAssistant. It implements the delegate interfaces of the
// setup controllers (so far AssistantCallbackUIDelegate) and answers what a
// controller asks through the controller's result operations, with the
// answer kinds of ScriptedAssistant: a reply (a status with a typed password,
// a chosen string or a question's result, at once or after a delay on the
// program's clock), hold (the test answers later), never; and refuse, an ask
// that returns a status instead of showing the question. It records every
// call in order with its arguments.
//
// Main thread only, like the interface it stands in for.
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_controller.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class ScriptedUser : public AssistantCallbackUIDelegate {
 public:
  // The calls a controller makes: the delegate's operations and its cancel.
  enum class Ask { Cancel, Password, Choose, Question };
  struct Answer {
    enum class Kind { Reply, Hold, Never, Refuse };
    Kind kind = Kind::Reply;
    MXPStatus status = 0;  // Reply: the answer's status (a question's result); Refuse: what the ask returns
    std::string text;      // the typed password or the chosen string; empty: none
    int32_t remember = kAssistantCallbackRemember_NotOffered;
    ClockDuration delay{0};  // 0: answered inside the ask
  };
  static Answer Reply(MXPStatus status, std::string text = {}, int32_t remember = kAssistantCallbackRemember_NotOffered,
                      ClockDuration delay = {}) {
    return Answer{Answer::Kind::Reply, status, std::move(text), remember, delay};
  }
  static Answer Hold() { return Answer{Answer::Kind::Hold}; }
  static Answer Never() { return Answer{Answer::Kind::Never}; }
  static Answer Refuse(MXPStatus status) { return Answer{Answer::Kind::Refuse, status}; }

  struct Call {
    Ask ask;
    int32_t kind = 0;                  // the password kind, the question kind or the list's context
    std::string name;                  // Password: the name shown
    std::vector<std::string> strings;  // Choose: the entries offered
    wb::Ref<wb::Dictionary> params;    // Question: a copy of the dictionary
    AssistantCallbackController* controller = nullptr;  // an identity; null for Cancel
  };

  // Implements every optional operation at first.
  ScriptedUser();
  ~ScriptedUser() override;
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  void setImplements(Operation operation, bool implemented);
  // Appends an answer for the ask; answers are used in order, the last one
  // repeats. An ask without a script is held.
  void script(Ask ask, Answer answer);
  // Answers the oldest held call: false when none is held or its controller
  // is gone.
  bool answerHeld(MXPStatus status, std::string text = {}, int32_t remember = kAssistantCallbackRemember_NotOffered);
  size_t heldCount() const { return m_held.size(); }

  const std::vector<Call>& calls() const { return m_calls; }
  size_t count(Ask ask) const;

  MXPStatus callbackAskCancel() override;
  bool implements(Operation operation) const override { return m_implemented.count(operation) != 0; }
  MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                         AssistantCallbackController* controller) override;
  MXPStatus callbackAskUserToChooseFromStringListContextForController(const wb::Array* strings, int32_t context,
                                                                    AssistantCallbackController* controller) override;
  MXPStatus callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                           AssistantCallbackController* controller) override;

 private:
  struct Held {
    Ask ask;
    int32_t kind;
    std::weak_ptr<AssistantCallbackController> controller;
  };
  MXPStatus handle(Call call);
  Answer nextAnswer(Ask ask);
  static void deliver(const Held& held, const Answer& answer);

  std::set<Operation> m_implemented;
  std::vector<std::pair<Ask, std::vector<Answer>>> m_scripts;
  std::vector<Call> m_calls;
  std::vector<Held> m_held;
  std::vector<DispatchTimerRef> m_timers;  // delayed answers
};
