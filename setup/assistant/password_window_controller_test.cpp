// The assistant's password window and question alerts: which prompt each
// password question gets, what OK and Cancel send to the asking controller,
// the minimum length, the warning's answers and the refusals while the
// password window is open.
#include "setup/assistant/password_window_controller.h"

#include "core/platform/localized_strings.h"
#include "setup/assistant/assistant_window_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Typed into the field and then searched for in the window's texts, so it has to be a string no
// ordinary label would contain.
constexpr char kTyped[] = "typed-admin-4k7q";

// Asks through the assistant's view as the engine would and reads the replies from a recording
// controller, so these tests cover the view and the password window together.
class AssistantPasswordQuestion : public ::testing::Test {
 protected:
  // Asks for a password of `kind` for `name` (null: none).
  MXPStatus ask(int32_t kind, const char* name) {
    // A null name stays a null reference, which lets a test ask with no name at all.
    wb::Ref<wb::String> text = name ? wb::MakeString(name) : nullptr;
    return window.view->callbackAskUserForPasswordParamForController(kind, text.get(), controller.get());
  }
  // Null when no password window is open; the tests use this to tell whether a question is still
  // pending.
  PasswordWindowController* open() { return window.view->askPasswordWindow(); }

  ScriptedAssistantWindow window;
  std::shared_ptr<RecordingCallbackController> controller = std::make_shared<RecordingCallbackController>();
};

// The first two cases open a sheet with the prompt of their kind. The last two, a missing name and
// the unknown kind 7, must fail without a window but still leave one answer on the controller.
TEST_F(AssistantPasswordQuestion, EachKindGetsItsPromptAndOtherQuestionsAreRefused) {
  struct {
    int32_t kind;
    const char* name;
    MXPStatus status;
    const char* promptKey;  // null: no window
  } cases[] = {
      {kAssistantCallbackPassword_BaseStation, "Office", 0, "kAskUserForBasePassword"},
      {kAssistantCallbackPassword_Network, "Home “5G”", 0, "kAskUserForNetworkPassword"},
      {kAssistantCallbackPassword_BaseStation, nullptr, kMXPStatus_BadArgument, nullptr},
      {7, "Office", kMXPStatus_BadArgument, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Cancelling the previous case recorded an answer too, so the list is emptied for the count of
    // one below to belong to this case.
    controller->passwords.clear();
    EXPECT_EQ(ask(c.kind, c.name), c.status);
    if (!c.promptKey) {
      // Refused at once with an answer, so the engine's worker does not wait.
      EXPECT_EQ(open(), nullptr);
      ASSERT_EQ(controller->passwords.size(), 1u);
      EXPECT_EQ(controller->passwords[0].status, kMXPStatus_BadArgument);
      EXPECT_FALSE(controller->passwords[0].password);
      EXPECT_EQ(controller->passwords[0].remember, kAssistantCallbackRemember_NotOffered);
      continue;
    }
    ASSERT_TRUE(open());
    // The expected prompt is built from the same table with the name filled in, so the test holds
    // in whichever language the table is loaded.
    const QString prompt = QString::fromStdString(
        LocString_FillFormat(LocString_FromTable(c.promptKey, "SetupRecommendations")->str(), {c.name})->str());
    EXPECT_EQ(open()->askPasswordPrompt()->text(), prompt);
    EXPECT_EQ(open()->mode(), kPasswordWindowMode_Sheet);
    EXPECT_EQ(window.sheets.presented.back().host, window.view->window());
    SaveScreenshot(QStringLiteral("assistant_password_kind_%1").arg(c.kind), open()->grab().toImage());
    // Ends this question before the next case asks; a window left open would turn the next status
    // into kMXPStatus_InUse.
    open()->cancelButton()->click();
  }
}

// Follows one password from the keyboard to the controller: OK is disabled while empty, enabled
// after typing, and a single click gives one answer, closes the window and empties the field.
TEST_F(AssistantPasswordQuestion, OKSendsTheTypedPasswordToTheAskingControllerOnly) {
  ASSERT_EQ(ask(kAssistantCallbackPassword_BaseStation, "Office"), 0);
  PasswordWindowController* passwordWindow = open();
  QLineEdit* field = passwordWindow->askPasswordPasswordField();
  EXPECT_FALSE(passwordWindow->okButton()->isEnabled());
  QTest::keyClicks(field, kTyped);
  EXPECT_EQ(field->echoMode(), QLineEdit::Password);
  SaveScreenshot("assistant_password_typed", passwordWindow->grab().toImage());
  // The secret is in no title or accessible text of the window.
  for (QWidget* widget : passwordWindow->findChildren<QWidget*>()) {
    // Checked while the text is still in the field, since endWindow clears it and the search would
    // then prove nothing.
    EXPECT_FALSE(widget->accessibleName().contains(kTyped));
    EXPECT_FALSE(widget->accessibleDescription().contains(kTyped));
    EXPECT_FALSE(widget->toolTip().contains(kTyped));
  }
  EXPECT_FALSE(passwordWindow->windowTitle().contains(kTyped));
  ASSERT_TRUE(passwordWindow->okButton()->isEnabled());
  passwordWindow->okButton()->click();
  ASSERT_EQ(controller->passwords.size(), 1u);
  EXPECT_EQ(controller->passwords[0].status, 0);
  EXPECT_EQ(controller->passwords[0].password, std::optional<std::string>(kTyped));
  EXPECT_EQ(controller->passwords[0].remember, kAssistantCallbackRemember_NotOffered);
  EXPECT_EQ(open(), nullptr);
  // The field is read through a pointer taken before the click, so this needs the window object to
  // be alive still although open() is already null.
  EXPECT_TRUE(field->text().isEmpty());
  // A second press after the answer sends nothing more.
  window.view->askPasswordOKButtonPressed();
  EXPECT_EQ(controller->passwords.size(), 1u);
}

// The text is typed first, so the missing password in the answer shows that Cancel drops it, not
// that the field was empty.
TEST_F(AssistantPasswordQuestion, CancelSendsNoText) {
  ASSERT_EQ(ask(kAssistantCallbackPassword_Network, "Home"), 0);
  QTest::keyClicks(open()->askPasswordPasswordField(), kTyped);
  open()->cancelButton()->click();
  ASSERT_EQ(controller->passwords.size(), 1u);
  EXPECT_EQ(controller->passwords[0].status, kMXPStatus_Cancelled);
  EXPECT_FALSE(controller->passwords[0].password);
  EXPECT_EQ(open(), nullptr);
}

// One question at a time: while the window is up, both other questions and a second password
// request get kMXPStatus_InUse. callbackAskCancel then takes the open question back.
TEST_F(AssistantPasswordQuestion, QuestionsWhileItIsOpenAreRefusedAndAWithdrawalClosesIt) {
  ASSERT_EQ(ask(kAssistantCallbackPassword_BaseStation, "Office"), 0);
  auto other = std::make_shared<RecordingCallbackController>();
  wb::Ref<wb::Dictionary> warning = wb::Dictionary::create();
  // The warning gets a prompt key, so its refusal comes from the open window and not from missing
  // parameters.
  warning->set(kAssistantCallbackAskUserParamKey_Warning_PromptKey, wb::MakeString("kOK"));
  for (int32_t kind : {kAssistantCallbackQuestion_SwitchNetwork, kAssistantCallbackQuestion_Warning}) {
    EXPECT_EQ(window.view->callbackAskUserAQuestionParamDictForController(kind, warning.get(), other.get()),
              kMXPStatus_InUse);
  }
  wb::Ref<wb::String> name = wb::MakeString("Home");
  EXPECT_EQ(window.view->callbackAskUserForPasswordParamForController(kAssistantCallbackPassword_Network, name.get(),
                                                                      other.get()),
            kMXPStatus_InUse);
  // An in-use refusal is told by the return status alone, unlike a bad password argument, which
  // also sends the controller an answer.
  EXPECT_TRUE(other->questions.empty());
  EXPECT_TRUE(other->passwords.empty());
  EXPECT_EQ(window.view->callbackAskCancel(), 0);
  EXPECT_EQ(open(), nullptr);
  EXPECT_TRUE(controller->passwords.empty());  // a withdrawn question is not answered
}

// The minimum is inclusive and counts characters, not bytes: with a minimum of 2, "é" is two UTF-8
// bytes but one character and keeps OK disabled, while "éü" enables it. At 8, seven digits fail
// and eight pass.
TEST(PasswordWindow, OKNeedsTheMinimumLength) {
  struct {
    int64_t minimum;
    const char* text;
    bool enabled;
  } cases[] = {{1, "", false}, {1, "a", true}, {8, "1234567", false}, {8, "12345678", true}, {2, "é", false},
               {2, "éü", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PasswordWindowController window;
    window.setMinimumPasswordLength(c.minimum);
    // Setting "" on an empty field changes nothing and emits no signal; OK is right in that case
    // because setMinimumPasswordLength has already checked the length.
    window.askPasswordPasswordField()->setText(QString::fromUtf8(c.text));
    EXPECT_EQ(window.okButton()->isEnabled(), c.enabled);
  }
  // A window nobody has configured: one character is enough and it shows application-modal.
  PasswordWindowController window;
  EXPECT_EQ(window.minimumPasswordLength(), 1);
  EXPECT_EQ(window.mode(), kPasswordWindowMode_ApplicationModal);
}

// The warning has a single button. Its return code becomes status 0, the stop code becomes
// kMXPStatus_Cancelled, and both reach the controller with the question's kind.
TEST_F(AssistantPasswordQuestion, TheWarningAnswersZeroForItsButtonAndACancelOtherwise) {
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  // Borrows the network password prompt because its text takes one name, which PromptParam1
  // supplies.
  params->set(kAssistantCallbackAskUserParamKey_Warning_PromptKey, wb::MakeString("kAskUserForNetworkPassword"));
  params->set(kAssistantCallbackAskUserParamKey_Warning_PromptParam1, wb::MakeString("Cafe %@"));
  params->set(kAssistantCallbackAskUserParamKey_Warning_MessageKey, wb::MakeString("kSetup_SetupRecommendationErrorGeneric"));
  for (const auto& [code, answer] : {std::pair{kAlertFirstButtonReturn, MXPStatus(0)},
                                     std::pair{kModalResponseStop, kMXPStatus_Cancelled}}) {
    // Leaves only this round's alert in the list, so index 0 below is the right one.
    window.sheets.presented.clear();
    ASSERT_EQ(window.view->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_Warning,
                                                                          params.get(), controller.get()),
              0);
    ASSERT_EQ(window.sheets.presented.size(), 1u);
    auto* alert = qobject_cast<WBAlert*>(window.sheets.presented[0].sheet);
    ASSERT_TRUE(alert);
    // The name goes in as it stands, never read as a format.
    EXPECT_TRUE(alert->messageText().contains("Cafe %@"));
    EXPECT_EQ(alert->buttons().size(), 1u);
    EXPECT_EQ(alert->buttons()[0]->text(), AssistantTestText("kOK"));
    SaveScreenshot("assistant_warning", alert->grab().toImage());
    // Finishes the alert with a chosen code instead of a click, which is how the stop code can be
    // tried without a button for it.
    alert->done(code);
    ASSERT_FALSE(controller->questions.empty());
    // Answers pile up over the two rounds, so only the newest is compared.
    EXPECT_EQ(controller->questions.back(), std::make_pair(int32_t(kAssistantCallbackQuestion_Warning), answer));
  }
  // Without its parameters the question is refused and not answered.
  controller->questions.clear();
  EXPECT_EQ(window.view->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_Warning, nullptr,
                                                                        controller.get()),
            kMXPStatus_BadArgument);
  EXPECT_TRUE(controller->questions.empty());
  // The network switch goes on at once.
  EXPECT_EQ(window.view->callbackAskUserAQuestionParamDictForController(kAssistantCallbackQuestion_SwitchNetwork,
                                                                        nullptr, controller.get()),
            0);
  // The literal 2 is the kind recorded for the network switch, answered with status 0. Unlike the
  // warning, this question accepts null parameters, and it shows no alert to wait for.
  EXPECT_EQ(controller->questions, (std::vector<std::pair<int32_t, MXPStatus>>{{2, 0}}));
}

}  // namespace
