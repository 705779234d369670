#pragma once
// What the assistant window's tests share: a view controller over scripted
// engine fronts and a scripted host Wi-Fi, shown offscreen, with its sheets
// recorded instead of shown, and an engine controller that records the
// answers the window gives it. Test code only.
#include "app/uikit/uikit_test_support.h"
#include "setup/assistant/assistant_view_controller.h"
#include "setup/controllers/assistant_callback_controller.h"
#include "testing/assistant_script/scripted_assistant_machine.h"

#include <QPushButton>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordingCallbackController : public AssistantCallbackController {
 public:
  struct PasswordAnswer {
    MXPStatus status;
    std::optional<std::string> password;  // none: no text was sent
    int32_t remember;
  };
  std::vector<PasswordAnswer> passwords;
  std::vector<std::pair<int32_t, MXPStatus>> questions;

  void callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                        int32_t remember) override {
    passwords.push_back({status, password ? std::optional<std::string>(password->str()) : std::nullopt, remember});
  }
  void callbackAskUserAQuestionResultResult(int32_t kind, MXPStatus result) override {
    questions.emplace_back(kind, result);
  }
};

class RecordingAssistantWindowDelegate : public AssistantViewControllerDelegate {
 public:
  std::vector<MXPStatus> completions;
  void assistantCompleteWithResult(MXPStatus status) override { completions.push_back(status); }
};

// A view controller over scripted fronts, shown as a window of its own.
struct ScriptedAssistantWindow {
  ScriptedAssistantWindow();
  ~ScriptedAssistantWindow();
  AssistantUIController& machine() { return *view->assistantUIController(); }
  // Starts the assistant and completes its recommendation with `text` (state 2).
  void recommend(const char* recommendation = "BSSetupRecommend_OfferCreate", const char* text = "Create a network");
  // The window's height after any animation has ended.
  int settledHeight();

  RecordingSheetPresenter sheets;
  ScriptedHostNetwork network;
  ScriptedEngineFronts* fronts = nullptr;  // owned by the machine
  RecordingAssistantWindowDelegate delegate;
  std::unique_ptr<AssistantNSViewController> view;
};

// The text of a key of the assistant's table.
QString AssistantTestText(const char* key);
