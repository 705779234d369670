// The assistant's rejoin of the previous network on the simulated network
// world: the host moved to another network during the assistant, and the
// end of the assistant brings it back (a join straight from one network to
// the other), holding the end until the join completed.
#include "setup/assistant/assistant_host_wifi.h"

#include "engines/assistant/assistant_test_support.h"
#include "core/wifi/wifi_test_support.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/assistant_script/scripted_assistant_machine.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

namespace {
using namespace std::chrono_literals;

class AssistantRejoinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
    m_world.addNetwork("Cafe", "02:30:00:00:00:01", "", "10.30.0.5");
    ASSERT_EQ(m_world.joinHost("Home", ""), kMXPStatus_NoError);
    auto fronts = std::make_unique<ScriptedEngineFronts>();
    fronts->cancelRecommendationStatus = -6720;  // nothing runs any more
    m_machine = std::make_unique<AssistantUIController>(std::move(fronts), &m_wifi);
    m_machine->setDelegate(&m_view);
    m_wifi.setJoinCompletion([this](MXPStatus status) {
      m_joinStatuses.push_back(status);
      m_machine->restoreNetworkDone(status);
    });
    // The assistant starts on "Home", the host ends up on "Cafe", the user cancels.
    ASSERT_EQ(m_machine->startAutoGuess(), 0);
    ASSERT_EQ(m_world.joinHost("Cafe", ""), kMXPStatus_NoError);
    ASSERT_EQ(m_machine->cancelCurrentAssistantState(false), 0);
  }
  void TearDown() override {
    m_machine.reset();
    DrainMainLoop();
    m_world.tearDown();
  }
  bool advanceUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 120; ++step) {
      if (SpinMainLoopPollingUntil(done, 50ms)) return true;
      m_world.advance(1s);
    }
    return done();
  }

  wb::testing::NetworkWorld m_world;  // installs the manual clock
  AssistantHostWiFi m_wifi;
  RecordingAssistantView m_view;
  std::unique_ptr<AssistantUIController> m_machine;
  std::vector<MXPStatus> m_joinStatuses;  // what each rejoin ended with
};

TEST_F(AssistantRejoinTest, DoneHoldsUntilThePreviousNetworkIsJoinedAgain) {
  EXPECT_EQ(m_machine->doneWithAssistant(false), kAssistantStatus_Held);
  ASSERT_TRUE(advanceUntil([&] { return !m_view.lines.empty() && m_view.lines.back().rfind("done", 0) == 0; }));
  EXPECT_EQ(m_view.lines.back(), "done -6723");  // the assistant ended by a cancel
  EXPECT_EQ(m_world.hostNetwork(), "Home");
}

TEST_F(AssistantRejoinTest, ForceQuitDisassociatesInstead) {
  EXPECT_EQ(m_machine->doneWithAssistant(true), 0);
  EXPECT_EQ(m_world.hostNetwork(), "");
  EXPECT_FALSE(m_machine->awaitingRestore());
}

}  // namespace

namespace {
// A rejoin cancelled while the end is held still ends the assistant, once.
TEST_F(AssistantRejoinTest, ACancelledRejoinEndsTheHeldDone) {
  EXPECT_EQ(m_machine->doneWithAssistant(false), kAssistantStatus_Held);
  m_wifi.cancelAsync();
  EXPECT_EQ(m_view.lines.back(), "done -6723");
  EXPECT_FALSE(m_machine->awaitingRestore());
  const size_t lines = m_view.lines.size();
  for (int step = 0; step < 100; ++step) {
    SpinMainLoopPollingUntil([] { return false; }, 1ms);
    m_world.advance(1s);
  }
  EXPECT_EQ(m_view.lines.size(), lines);  // neither the join nor the guard reports again
}
}  // namespace

namespace {
// A rejoin whose completion does not come within the longest join ends the
// held Done when the guard runs out: the rejoin ends with -6722, the
// assistant (ended by a cancel) with -6723, and the join's late completion
// reports nothing more.
TEST_F(AssistantRejoinTest, TheGuardEndsAHeldDoneWhoseRejoinNeverCompletes) {
  // "Home" now takes ten minutes to join.
  m_world.wifi().radio->removeNetwork("02:31:00:00:00:01");
  ScanRecordFields fields;
  fields.ssid = "Home";
  fields.bssid = "02:31:00:00:00:01";
  wb::Ref<wb::Dictionary> slow = wb::Dictionary::create();
  slow->set("record", MakeRecord(fields));
  slow->set("address", wb::MakeString("10.31.0.5"));
  slow->set("joinDelay", wb::MakeNumber(600));
  m_world.wifi().radio->addNetwork(slow);

  EXPECT_EQ(m_machine->doneWithAssistant(false), kAssistantStatus_Held);
  for (int second = 0; second < AssistantHostWiFi::kRestoreGuardSeconds - 1; ++second) {
    SpinMainLoopPollingUntil([] { return false; }, 1ms);
    m_world.advance(1s);
  }
  SpinMainLoopPollingUntil([] { return false; }, 20ms);
  EXPECT_TRUE(m_joinStatuses.empty());
  EXPECT_TRUE(m_machine->awaitingRestore());
  ASSERT_TRUE(advanceUntil([&] { return !m_joinStatuses.empty(); }));
  EXPECT_EQ(m_joinStatuses, std::vector<MXPStatus>{-6722});
  EXPECT_EQ(m_view.lines.back(), "done -6723");
  EXPECT_FALSE(m_machine->awaitingRestore());
  // The slow join finishes in the end; nobody hears of it.
  const size_t lines = m_view.lines.size();
  m_world.advance(600s);
  ASSERT_TRUE(advanceUntil([&] { return m_world.hostNetwork() == "Home"; }));
  EXPECT_EQ(m_joinStatuses.size(), 1u);
  EXPECT_EQ(m_view.lines.size(), lines);
}
}  // namespace
