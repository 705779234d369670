#pragma once
// The test counterpart of the question and progress callbacks: a scripted
// interface for one engine's assistant context. For each question selector,
// and for question 1 also per configuration question number or step, it
// gives a scripted answer (a status, an answer dictionary merged into the
// question's parameters, a delay on the program's clock), holds the
// question for the test to answer later, or never answers. It records every
// question with its parameters and every progress report, in order.
//
// Callbacks run on the main thread; the records may be read from any
// thread. Attach it to a context that is released before it is destroyed
// (the question callback cannot be taken back from a context).
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_timer.h"
#include "host/values/value.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class ScriptedAssistant {
 public:
  // An acting handler (a test's world carrying the question out): called on
  // the main thread; 0 promises an answer through answer() later, any other
  // status answers at once.
  using Action = std::function<MXPStatus(AssistantCallbackContextRef question)>;
  struct Answer {
    enum class Kind { Reply, Hold, Never, Act };
    Kind kind = Kind::Reply;
    MXPStatus status = 0;
    wb::Ref<wb::Dictionary> answer;  // merged into the question's parameters before the answer
    ClockDuration delay{0};          // 0: answered inside the callback
    Action action;                   // Act
  };
  static Answer Reply(MXPStatus status, wb::Ref<wb::Dictionary> answer = nullptr, ClockDuration delay = {}) {
    return Answer{Answer::Kind::Reply, status, std::move(answer), delay};
  }
  static Answer Hold() { return Answer{Answer::Kind::Hold}; }
  static Answer Never() { return Answer{Answer::Kind::Never}; }
  static Answer Act(Action action) {
    Answer act{Answer::Kind::Act};
    act.action = std::move(action);
    return act;
  }

  struct Question {
    AssistantCallbackContextRef handle;
    eAssistantCallback selector;
    std::optional<int32_t> step;       // question 1: configuration question number or step
    wb::Ref<wb::Dictionary> params;    // a copy taken when it was asked
  };
  struct Report {
    uint32_t selector;
    MXPStatus status;
    wb::Ref<wb::Dictionary> params;    // null without parameters
  };
  // One entry per question or report, in the order they reached the interface.
  struct Event {
    enum class Kind { Question, Report };
    Kind kind;
    size_t index;  // into questions() or reports()
  };

  ScriptedAssistant() = default;
  ~ScriptedAssistant();
  ScriptedAssistant(const ScriptedAssistant&) = delete;
  ScriptedAssistant& operator=(const ScriptedAssistant&) = delete;

  // Registers the question and progress callbacks; the context's statuses.
  MXPStatus attach(AssistantContextRef context);

  // Appends an answer for the selector (or the selector and step). Answers
  // are used in order; the last one repeats. replace() drops the selector's
  // earlier answers first. Questions without a script
  // are answered with `defaultAnswer` (-6757, not handled, at first).
  void script(eAssistantCallback selector, Answer answer);
  void replace(eAssistantCallback selector, Answer answer);
  void scriptStep(eAssistantCallback selector, int32_t step, Answer answer);
  void setDefault(Answer answer);

  // Answers a held question: merges `answer` into its parameters and gives
  // the status. The core's statuses (-6718 released, -6720 answered already).
  MXPStatus answer(AssistantCallbackContextRef question, MXPStatus status, const wb::Dictionary* answer = nullptr);
  // Held questions that are still pending, oldest first.
  std::vector<AssistantCallbackContextRef> held();

  std::vector<Question> questions();
  std::vector<Report> reports();
  std::vector<Event> events();
  size_t questionCount();
  size_t reportCount();

 private:
  using Key = std::pair<int32_t, std::optional<int32_t>>;

  static MXPStatus QuestionCallback(AssistantCallbackContextRef question, eAssistantCallback selector, void* refcon);
  static void ProgressCallback(uint32_t selector, MXPStatus status, const wb::Dictionary* params, void* refcon);
  MXPStatus handleQuestion(AssistantCallbackContextRef question, eAssistantCallback selector);
  Answer nextAnswer(const Key& key);

  std::mutex m_lock;
  std::map<Key, std::vector<Answer>> m_scripts;  // guarded by m_lock
  Answer m_default = Reply(-6757);               // guarded by m_lock
  std::vector<Question> m_questions;             // guarded by m_lock
  std::vector<Report> m_reports;                 // guarded by m_lock
  std::vector<Event> m_events;                   // guarded by m_lock
  std::vector<AssistantCallbackContextRef> m_held;  // guarded by m_lock
  std::vector<DispatchTimerRef> m_timers;        // main thread; delayed answers
};
