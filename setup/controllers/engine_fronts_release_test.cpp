// Releasing the fronts while their threads still run: the recommendation
// controller while its input thread gathers the input, the step-by-step
// controller while its engine's worker waits for a page, and a guess whose
// engine waits for the user when it is cancelled. Nothing reaches a released
// controller; these are also the ThreadSanitizer's cases.
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/step_by_step_controller.h"

#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "setup/controllers/autoguess_controller_test_support.h"

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::MakeString;

TEST_F(AutoGuessControllerTest, ReleasedWhileItsInputThreadRuns) {
  m_world.wifi().radio->setPower(false);
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return m_controller->hailnetBrowseStatus() == kAutoGuessPart_Done; }, 1s, 20s));
  // The input thread was started by the browse's end; its owner lets go at once.
  std::weak_ptr<AutoGuessController> weak = m_controller;
  auto released = std::move(m_controller);
  released.reset();
  EXPECT_TRUE(weak.expired());
  for (int i = 0; i < 5; ++i) m_world.advance(1s);
  EXPECT_TRUE(m_recommendations.completions().empty());
  m_controller = AutoGuessController::create();  // for the fixture's tear-down
}

// Two unconfigured networks and a target the scans do not show: the
// guess's engine asks the user to choose one, which the user holds; the
// cancel wakes it and its completion comes.
TEST_F(AutoGuessControllerTest, CancelledWhileTheEngineWaitsForTheUser) {
  m_world.addStation(NewStation(StationConfig::Reach::WiFi));
  StationConfig other = NewStation(StationConfig::Reach::WiFi);
  other.name = "Other";
  other.networkName = "Wavebox 82";
  other.radioMAC = "02:82:00:00:00:01";
  other.wanMAC = "02:82:00:00:00:00";
  m_world.addStation(other);
  m_user.script(ScriptedUser::Ask::Choose, ScriptedUser::Hold());
  m_controller->setTargetMACAddress(MakeString("02:99:00:00:00:01"));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return m_user.heldCount() > 0 || !m_recommendations.completions().empty(); }, 1s,
                           120s));
  EXPECT_GT(m_user.heldCount(), 0u);
  EXPECT_EQ(m_controller->cancelAutoGuess(), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(advanceUntil([&] { return !m_recommendations.completions().empty(); }, 1s, 60s));
  EXPECT_EQ(Text(m_recommendations.completions()[0].get(), kAutoGuessCompletion_RecommendationText),
            "The setup was cancelled.");
}

TEST(StepByStepRelease, ReleasedWhileTheWorkerWaitsForAPage) {
  NetworkWorld world;
  ASSERT_EQ(world.setUp(), kMXPStatus_NoError);
  auto controller = StepByStepController::create();
  ScriptedStepUser pages;
  controller->setDelegate(&pages);
  pages.attach(controller);
  auto suggestion = autoguess_test::Dict(
      {{kBSAutoGuess_Recommendation, MakeString(kBSSetupRecommend_OfferCreate)},
       {kBSAutoGuess_UnconfiguredBase, autoguess_test::BrowseRecord("New", kNewRadioMAC, 0x40)},
       {kBSAutoGuess_UnconfiguredBaseSettings, autoguess_test::Dict({{"syNm", MakeString("New")}})}});
  ASSERT_EQ(controller->setupFromAutoguessRecommendationWithOptions(suggestion.get(), nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return pages.holding(); }));
  controller.reset();
  DrainMainLoop();
  EXPECT_FALSE(pages.answerHeld(kMXPStatus_NoError, nullptr));
  world.tearDown();
}

}  // namespace
