// The two fronts end to end in the simulated network world: a guess for an
// unconfigured station seen only by its beacons while the host is on a
// configured station's network, then the step-by-step pages from its
// recommendation, all answered by the scripted user, at the chattiest log
// level without a password in any line.
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/step_by_step_controller.h"

#include "core/log/log.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"
#include "host/syslog/system_log.h"
#include "setup/controllers/autoguess_controller_test_support.h"

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;

constexpr char kNewDevicePassword[] = "new-secret-2w9q";
constexpr char kTypedBasePassword[] = "typed-admin-5h2k";
constexpr char kTypedNetworkPassword[] = "typed-wifi-8d3j";

const Dictionary* DictOf(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

int64_t IntOf(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->asNumber() ? value->asNumber()->int64Value() : -1;
}

class EngineFrontsWorldTest : public AutoGuessControllerTest {
 protected:
  void SetUp() override {
    LogUtils_ApplyConfigString(".*:level=chatty");
    AutoGuessControllerTest::SetUp();
  }
  void TearDown() override {
    if (m_steps) {
      m_steps->cancelStepByStep();
      m_steps.reset();
    }
    AutoGuessControllerTest::TearDown();
    LogUtils_ApplyConfigString(".*:level=notice");
  }
  // The captured lines that carry one of the secrets.
  std::vector<std::string> linesWithSecrets() {
    std::vector<std::string> found;
    for (const std::string& line : m_log.texts()) {
      for (const char* secret : {kNewDevicePassword, kOfficeAdmin, kHomePassword, kTypedBasePassword,
                                 kTypedNetworkPassword}) {
        if (line.find(secret) != std::string::npos) found.push_back(line);
      }
    }
    return found;
  }

  SystemLogCapture m_log;
  std::shared_ptr<StepByStepController> m_steps;
};

TEST_F(EngineFrontsWorldTest, AGuessAndTheStepByStepPagesFromItsRecommendation) {
  AddOffice(m_world);
  NetworkWorld::Station& fresh = m_world.addStation(NewStation(StationConfig::Reach::WiFi));
  fresh.sim->setProperty(MXPCode("syPW"), *MakeString(kNewDevicePassword));
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return !m_recommendations.completions().empty(); }, 1s, 300s));
  const Dictionary* completion = m_recommendations.completions()[0].get();
  const std::string text = Text(completion, kAutoGuessCompletion_RecommendationText);
  EXPECT_NE(text.find("“Home”"), std::string::npos) << text;
  EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(completion), true);
  const Dictionary* primary = AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(completion);
  ASSERT_TRUE(primary);
  EXPECT_EQ(Text(AutoGuessController::sourceBaseStationFromRecommendation(primary), "name"), "Office");
  EXPECT_EQ(Text(AutoGuessController::unconfiguredBaseStationFromRecommendation(primary), "name"), "New");
  // The suggestion carries the new device's password among its settings, which the log lines must not show.
  EXPECT_EQ(Text(DictOf(primary, kBSAutoGuess_UnconfiguredBaseSettings), "syPW"), kNewDevicePassword);
  // The guess joined the new device's network and showed it by name.
  bool joinShown = false;
  for (const auto& step : m_recommendations.steps())
    joinShown = joinShown || step.uiSelector == kAutoGuessUISelector_Joining;
  EXPECT_TRUE(joinShown);

  // Other options: create, Back on the create page, create again, Continue.
  m_steps = StepByStepController::create();
  ScriptedStepUser pages;
  m_steps->setDelegate(&pages);
  m_steps->setUiDelegate(&m_user);
  pages.attach(m_steps);
  pages.page(eSBSStep_CreateExtendOrReplace, ScriptedStepUser::Continue([](const Dictionary&) {
    return autoguess_test::Dict({{kSBSKey_SelectorChoice, MakeNumber(kSBSSelectorChoice_Create)}});
  }));
  pages.page(eSBSStep_Create_Config, ScriptedStepUser::Back());
  pages.page(eSBSStep_Create_Config, ScriptedStepUser::Continue([](const Dictionary&) {
    return autoguess_test::Dict({{kSBSKey_BaseName, MakeString("Cabin Box")},
                                 {kSBSKey_BasePassword, MakeString(kTypedBasePassword)},
                                 {kSBSKey_NetworkName, MakeString("Cabin")},
                                 {kSBSKey_NetworkPassword, MakeString(kTypedNetworkPassword)}});
  }));
  ASSERT_EQ(m_steps->setupFromAutoguessRecommendationWithOptions(primary, nullptr), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return !pages.results().empty(); }, 1s, 60s));
  EXPECT_EQ(pages.shownSteps(), (std::vector<int32_t>{1, 2, 1, 2}));
  // Back showed step 1 again with the choice made there.
  EXPECT_EQ(IntOf(pages.pages()[2].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_Create);
  EXPECT_EQ(Text(pages.pages()[0].params.get(), kSBSKey_AutoGuessRecommendation),
            Text(primary, kBSAutoGuess_Recommendation));
  ASSERT_EQ(pages.results()[0].status, kMXPStatus_NoError);
  const Dictionary* result = pages.results()[0].result.get();
  EXPECT_EQ(IntOf(result, kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Create);
  EXPECT_EQ(Text(DictOf(result, kSBSKey_Result_ConfigurationOptions), kSBSKey_NetworkName), "Cabin");
  EXPECT_EQ(Text(DictOf(result, kSBSKey_Result_TargetBase), "name"), "New");

  EXPECT_TRUE(linesWithSecrets().empty()) << linesWithSecrets().front();
  EXPECT_GT(m_log.texts().size(), 100u);
}

}  // namespace
