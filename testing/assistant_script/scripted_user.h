#pragma once
// The scripted user: the test counterpart of the interface side one level
// above ScriptedAssistant. It implements the delegate interfaces of the
// setup controllers (AssistantCallbackUIDelegate; for WBSetupController the
// setup, settings and configuration delegates, whose messages it records as
// reports, answering configuration questions by script) and answers what a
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
#include "setup/assistant/wavebox_assistant_controller_delegate.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <functional>
#include <optional>

#include <memory>
#include <set>
#include <string>
#include <vector>

class ScriptedUser : public AssistantCallbackUIDelegate,
                     public SetupUIDelegate,
                     public SettingsUIDelegate,
                     public SetupUIConfigDelegate,
                     public WaveboxAssistantControllerDelegate {
 public:
  // The questions' operations keep the plain name, as before.
  using Operation = AssistantCallbackUIDelegate::Operation;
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

  // A message of WBSetupController to one of its delegate interfaces.
  struct Report {
    enum class Kind {
      Progress,               // setupProgressUpdated: selector, status, params
      SetupComplete,          // status, params = the information dictionary
      TaskResponse,           // status, params
      RPCResponse,            // status, number, params
      MonitoredChange,        // status, params
      MonitoringMessage,      // status, params
      SettingsChanged,        // status, params = the settings dictionary
      SettingsTaskProgress,   // selector, task, status, params
      SettingsTaskComplete,   // status, params
      SettingsRPCResponse,    // status, number, params
      SettingsMonitoredChange,  // status, params
      ConfigStatus,           // number (the question's), status, params
      ConfigPrompt,           // number, params
    };
    Kind kind;
    uint32_t selector = 0;
    MXPStatus status = 0;
    int64_t number = 0;
    uint32_t task = 0;
    wb::Ref<wb::Dictionary> params;  // borrowed as it came (shared, not copied)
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

  void setImplements(SetupUIDelegate::Operation operation, bool implemented);
  void setImplements(SettingsUIDelegate::Operation operation, bool implemented);
  void setImplements(SetupUIConfigDelegate::Operation operation, bool implemented);
  // The answer to every configuration question (status or prompt with a
  // non-zero status), given inside the message; none: the test answers.
  void scriptConfigAnswer(std::optional<MXPStatus> answer) { m_configAnswer = answer; }
  // Called with each report as it arrives, after it was recorded.
  void onReport(std::function<void(const Report&)> hook) { m_onReport = std::move(hook); }
  const std::vector<Report>& reports() const { return m_reports; }
  std::vector<Report> reports(Report::Kind kind) const;
  void clearReports() { m_reports.clear(); }

  const std::vector<Call>& calls() const { return m_calls; }
  // The ends of the assistant window, in order, as the application delegate hears them.
  struct AssistantEnd {
    WaveboxAssistantController* controller;  // an identity
    MXPStatus result;
  };
  const std::vector<AssistantEnd>& assistantEnds() const { return m_assistantEnds; }
  size_t count(Ask ask) const;

  MXPStatus callbackAskCancel() override;
  bool implements(Operation operation) const override { return m_implemented.count(operation) != 0; }
  bool implements(SetupUIDelegate::Operation operation) const override { return m_setupOps.count(operation) != 0; }
  bool implements(SettingsUIDelegate::Operation operation) const override { return m_settingsOps.count(operation) != 0; }
  bool implements(SetupUIConfigDelegate::Operation operation) const override { return m_configOps.count(operation) != 0; }
  MXPStatus callbackAskUserForPasswordParamForController(int32_t kind, const wb::String* name,
                                                         AssistantCallbackController* controller) override;
  MXPStatus callbackAskUserToChooseFromStringListContextForController(const wb::Array* strings, int32_t context,
                                                                    AssistantCallbackController* controller) override;
  MXPStatus callbackAskUserAQuestionParamDictForController(int32_t kind, const wb::Dictionary* params,
                                                           AssistantCallbackController* controller) override;

  // SetupUIDelegate.
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                        const wb::Dictionary* params, WBSetupController*) override;
  void setupCompleteWithResultBaseStationInfoForController(MXPStatus status, const wb::Dictionary* info,
                                                           WBSetupController*) override;
  void setupTaskResponseWithResultResponseDictForController(MXPStatus status, const wb::Dictionary* response,
                                                            WBSetupController*) override;
  void setupRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status, int64_t number,
                                                                      const wb::Dictionary* response,
                                                                      WBSetupController*) override;
  void setupMonitoredSettingChangedParamDictForController(MXPStatus status, const wb::Dictionary* change,
                                                          WBSetupController*) override;
  void setupMonitoringMessageParamDictForController(MXPStatus status, const wb::Dictionary* message,
                                                    WBSetupController*) override;
  // SettingsUIDelegate.
  void settingsChangedStatus(const wb::Dictionary* settings, MXPStatus status) override;
  void settingsTaskProgressUpdatedTaskStatusParamDictForController(uint32_t selector, uint32_t task, MXPStatus status,
                                                                   const wb::Dictionary* params,
                                                                   WBSetupController*) override;
  void settingsTaskCompleteWithResultResponseDictForController(MXPStatus status, const wb::Dictionary* response,
                                                               WBSetupController*) override;
  void settingsRPCResponseWithResultRpcSelectorResponseDictForController(MXPStatus status, int64_t number,
                                                                         const wb::Dictionary* response,
                                                                         WBSetupController*) override;
  void settingsMonitoredSettingChangedParamDictForController(MXPStatus status, const wb::Dictionary* change,
                                                             WBSetupController*) override;
  // SetupUIConfigDelegate.
  void setupUIConfigConnectionStatusUpdatedStatusParamDictForController(int32_t number, MXPStatus status,
                                                                        const wb::Dictionary* params,
                                                                        WBSetupController* controller) override;
  void setupUIConfigPromptParamDictForController(int32_t number, const wb::Dictionary* params,
                                                 WBSetupController* controller) override;
  // WaveboxAssistantControllerDelegate.
  void waveboxAssistantCompleteResult(WaveboxAssistantController* controller, MXPStatus result) override {
    m_assistantEnds.push_back({controller, result});
  }

 private:
  struct Held {
    Ask ask;
    int32_t kind;
    std::weak_ptr<AssistantCallbackController> controller;
  };
  MXPStatus handle(Call call);
  Answer nextAnswer(Ask ask);
  static void deliver(const Held& held, const Answer& answer);

  void record(Report report);
  void answerConfig(WBSetupController* controller);

  std::set<Operation> m_implemented;
  std::set<SetupUIDelegate::Operation> m_setupOps;
  std::set<SettingsUIDelegate::Operation> m_settingsOps;
  std::set<SetupUIConfigDelegate::Operation> m_configOps;
  std::optional<MXPStatus> m_configAnswer;
  std::function<void(const Report&)> m_onReport;
  std::vector<Report> m_reports;
  std::vector<std::pair<Ask, std::vector<Answer>>> m_scripts;
  std::vector<Call> m_calls;
  std::vector<Held> m_held;
  std::vector<AssistantEnd> m_assistantEnds;
  std::vector<DispatchTimerRef> m_timers;  // delayed answers
};
