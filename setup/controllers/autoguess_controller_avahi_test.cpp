// The controller's browse against a real avahi-daemon: a simulated base
// station published there is found, ends the browse after the short quiet
// period (the namespace has no Wi-Fi) and becomes the guess's chosen
// record. Runs only inside a network namespace with its own avahi-daemon
// (WB_DNSSD_INTEGRATION set), on the real clock; elsewhere it is skipped.
#include "setup/controllers/autoguess_controller.h"

#include "device/bsref/bs_device_services.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "host/runtime/clock.h"
#include "testing/assistant_script/scripted_engine_fronts.h"
#include "testing/assistant_script/scripted_user.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim_dnssd/basestation_publisher.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

std::string NameOf(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* record = dictionary ? dictionary->get(key) : nullptr;
  const wb::Value* name = record && record->asDictionary() ? record->asDictionary()->get("name") : nullptr;
  return name && name->asString() ? name->asString()->str() : std::string();
}

TEST(AutoGuessControllerAvahi, TheBrowseFindsThePublishedStation) {
  if (!getenv("WB_DNSSD_INTEGRATION")) GTEST_SKIP() << "needs avahi-daemon in a network namespace of its own";
  BSDeviceServices_Register();
  wb::testing::BaseStationSim sim;
  ASSERT_EQ(sim.start(0), 0);
  wb::testing::BaseStationPublisher publisher;
  ASSERT_EQ(publisher.start("Fresh Box", sim.port(),
                            "waMA=02:57:43:00:00:01,raMA=02:57:43:00:00:02,syWV=120,syVs=7.9.1,syFl=0x40,raNm=Fresh"),
            0);
  ScriptedUser user;
  ScriptedRecommendationUser recommendations;
  auto controller = AutoGuessController::create();
  controller->setDelegate(&recommendations);
  controller->setUiDelegate(&user);
  controller->setTargetMACAddress(wb::MakeString("02:57:43:00:00:02"));
  const MonotonicTime started = Clock_MonotonicNow();
  ASSERT_EQ(controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return controller->guessInput() != nullptr; }, std::chrono::seconds(30)));
  EXPECT_LT(Clock_MonotonicNow() - started, std::chrono::seconds(15));
  const wb::Dictionary* input = controller->guessInput();
  EXPECT_EQ(NameOf(input, kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord), "Fresh Box");
  EXPECT_TRUE(input->get(kBSAutoGuessContext_HostNotUsingWireless));
  controller->cancelAutoGuess();
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return !recommendations.completions().empty(); }, std::chrono::seconds(60)));
  std::weak_ptr<AutoGuessController> weak = controller;
  controller.reset();
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return weak.expired(); }, std::chrono::seconds(10)));
  publisher.stop();
  sim.stop();
}

}  // namespace
