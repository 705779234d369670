// The controller as an engine's question callback in the simulated network
// world: the join's password prompt, the join itself and the storing of the
// typed password run through the controller's own Wi-Fi and keychain work.
#include "setup/controllers/assistant_callback_controller.h"

#include "core/wifi/wifi_shim.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "setup/controllers/assistant_callback_test_support.h"

namespace {

using wb::MakeString;
using Ask = ScriptedUser::Ask;

constexpr char kBoxPassword[] = "box-wifi-v8m3s";
constexpr char kStalePassword[] = "stale-pw-4j7e";

class JoinWorldTest : public AssistantCallbackTest {
 protected:
  void SetUp() override {
    AssistantCallbackTest::SetUp();
    addSecuredStation(kBoxPassword);
    ASSERT_EQ(WiFiShim_KeychainPasswordSet(MakeString("Box Network").get(), MakeString(kStalePassword).get()), 0);
    m_record = m_world.scanRecord("Box Network");
    ASSERT_TRUE(m_record);
  }
  std::string stored() { return storedWiFiPassword("Box Network"); }
  // Runs the engine's join until it ends.
  MXPStatus join(bool prompt) {
    Worker worker([&] { return BSAssistant_JoinNetworkWithPasswordPrompt(m_context, m_record.get(), nullptr, false, prompt); });
    for (int i = 0; i < 120 && !worker.done(); ++i) {
      if (!SpinMainLoopUntil([&] { return worker.done(); }, std::chrono::milliseconds(50))) m_world.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(worker.waitDone());
    return worker.result();
  }

  wb::Ref<wb::Dictionary> m_record;
};

TEST_F(JoinWorldTest, AWrongStoredPasswordWithoutThePromptEndsTheJoin) {
  EXPECT_EQ(join(false), kMXPStatus_AuthRequired);
  EXPECT_EQ(m_user.count(Ask::Password), 0u);
  EXPECT_EQ(m_world.hostNetwork(), "");
  EXPECT_EQ(stored(), kStalePassword);
}

// With the prompt the user types the right password and the join succeeds;
// the typed password is stored under the network's name only when the user
// chose to save it.
TEST_F(JoinWorldTest, ThePromptedPasswordJoinsAndIsStoredByChoice) {
  struct Row {
    int32_t remember;
    const char* stored;
  } rows[] = {{kAssistantCallbackRemember_No, kStalePassword}, {kAssistantCallbackRemember_Yes, kBoxPassword}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.remember);
    m_world.wifi().radio->defaultInterface()->disassociate();
    ScriptedUser user;
    user.script(Ask::Password, ScriptedUser::Reply(0, kBoxPassword, row.remember));
    m_controller->setUiDelegate(&user);
    EXPECT_EQ(join(true), kMXPStatus_NoError);
    ASSERT_EQ(user.count(Ask::Password), 1u);
    EXPECT_EQ(user.calls()[0].kind, kAssistantCallbackPassword_Network);
    EXPECT_EQ(user.calls()[0].name, "Box Network");
    EXPECT_EQ(m_world.hostNetwork(), "Box Network");
    EXPECT_EQ(stored(), row.stored);
    m_controller->setUiDelegate(&m_user);
  }
}

}  // namespace
