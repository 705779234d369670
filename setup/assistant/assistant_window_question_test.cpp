// The assistant window as the question delegate of a real engine controller:
// an engine worker's password question shown in the password window and
// answered with the typed text, and a refusal by the window failing the
// question at once, so that the worker never waits for ever.
#include "setup/assistant/assistant_view_controller.h"

#include "engines/assistant/bs_assistant_requests.h"
#include "setup/assistant/assistant_window_test_support.h"
#include "setup/assistant/password_window_controller.h"
#include "setup/controllers/assistant_callback_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

constexpr char kTyped[] = "typed-admin-9c2r";

class AssistantWindowQuestion : public AssistantCallbackTest {
 protected:
  void SetUp() override {
    AssistantCallbackTest::SetUp();
    m_window = std::make_unique<ScriptedAssistantWindow>();
    m_controller->setUiDelegate(m_window->view.get());
  }
  void TearDown() override {
    AssistantCallbackTest::TearDown();
    m_window.reset();
  }
  AskedQuestion& askPassword() {
    return ask(eAssistantCallback_AskUserForPassword,
               Params({{kBSAssistantCallback_KeychainServiceType, wb::MakeString(kBSAssistant_KeychainBaseStationType)},
                       {kBSAssistantCallback_KeychainDeviceName, wb::MakeString("Office")}}));
  }

  std::unique_ptr<ScriptedAssistantWindow> m_window;
};

TEST_F(AssistantWindowQuestion, TheTypedPasswordAnswersTheWorkersQuestion) {
  AskedQuestion& asked = askPassword();
  ASSERT_TRUE(pending(asked));
  PasswordWindowController* window = m_window->view->askPasswordWindow();
  ASSERT_TRUE(window);
  QTest::keyClicks(window->askPasswordPasswordField(), kTyped);
  window->okButton()->click();
  EXPECT_EQ(answerOf(asked), kMXPStatus_NoError);
  EXPECT_EQ(TextOf(asked.params().get(), kBSAssistantCallback_String), kTyped);
}

TEST_F(AssistantWindowQuestion, ARefusalFailsTheQuestionAtOnce) {
  // Another controller's password window is open.
  auto other = std::make_shared<RecordingCallbackController>();
  wb::Ref<wb::String> name = wb::MakeString("Home");
  ASSERT_EQ(m_window->view->callbackAskUserForPasswordParamForController(kAssistantCallbackPassword_Network,
                                                                         name.get(), other.get()),
            0);
  AskedQuestion& asked = askPassword();
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return asked.worker->done(); }));
  EXPECT_EQ(asked.status(), kMXPStatus_InUse);
  EXPECT_EQ(m_controller->pendingQuestion(), AssistantCallbackContextRef());
}

}  // namespace
