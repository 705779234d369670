#include "engines/stepbystep/sbs_steps.h"

#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "engines/stepbystep/sbs_steps_test_support.h"

#include <string>
#include <vector>

namespace {

using namespace sbs_test;
using namespace std::chrono_literals;

// The scan record of `network` among the page's offered networks.
Ref<Dictionary> OfferedNetwork(const Dictionary& params, const std::string& network) {
  const Array* list = ArrayOf(&params, kSBSKey_NetworkScanRecordList);
  for (const wb::ValuePtr& item : list ? list->items() : std::span<const wb::ValuePtr>()) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    const String* name = record ? WiFiUtilsBridge_ScanInfoNetworkName(record) : nullptr;
    if (name && name->str() == network) return Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  }
  return nullptr;
}

std::string NetworkNameOf(const Dictionary* record) {
  const String* name = record ? WiFiUtilsBridge_ScanInfoNetworkName(record) : nullptr;
  return name ? name->str() : std::string();
}

// The first base station the page offers.
Ref<Dictionary> FirstOfferedBase(const Dictionary& params) {
  const Array* list = ArrayOf(&params, kSBSKey_BrowseRecordList);
  const Dictionary* first = list && !list->empty() ? list->at(0)->asDictionary() : nullptr;
  return Ref<Dictionary>::retain(const_cast<Dictionary*>(first));
}

class StepMachineRunTest : public StepMachineTest {};

TEST(StepTable, NamesAndConfigurationSteps) {
  const std::vector<int32_t> configuration = {2, 6, 8, 9, 12, 14, 15, 16};
  for (int32_t step = 0; step <= 17; ++step) {
    SCOPED_TRACE(step);
    const bool inRange = step >= 1 && step <= 16;
    EXPECT_EQ(_SBSEngine_StepName(step) != nullptr, inRange);
    EXPECT_EQ(_SBSEngine_IsConfigurationStep(step),
              std::find(configuration.begin(), configuration.end(), step) != configuration.end());
  }
  EXPECT_STREQ(_SBSEngine_StepName(eSBSStep_ReplaceOther_Connections), "eSBSStep_ReplaceOther_Connections");
  EXPECT_EQ(_SBSEngine_PerformStep(nullptr, eSBSStep_CreateExtendOrReplace), kMXPStatus_BadArgument);
}

// Create: the page gets the target's capabilities; the result carries the
// target, its supported settings as read and the answer.
TEST_F(StepMachineRunTest, CreateEndsWithTheTargetItsSettingsAndTheAnswer) {
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Create);
  continuePage(eSBSStep_Create_Config, [](const Dictionary&) {
    return Dict({{kSBSKey_BaseName, wb::MakeString("Office")}, {kSBSKey_NetworkName, wb::MakeString("Office Net")}});
  });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 2}));
  const auto shown = pages();
  EXPECT_EQ(IntOf(shown[0].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_Create);
  EXPECT_EQ(IntOf(shown[1].params.get(), kSBSKey_Mode), 1);
  EXPECT_TRUE(ArrayOf(shown[1].params.get(), kSBSKey_TargetBaseFeatures));
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Create);
  EXPECT_EQ(NameOf(DictOf(result.get(), kSBSKey_Result_TargetBase)), "New Box");
  const Dictionary* settings = DictOf(result.get(), kSBSKey_Result_TargetBaseSettings);
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->contains("syNm"));
  const Dictionary* options = DictOf(result.get(), kSBSKey_Result_ConfigurationOptions);
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->contains(kSBSKey_BaseName));
  EXPECT_FALSE(result->contains(kSBSKey_Result_SourceBase));
}

// Back on step 1 ends the run; Back later shows the page before with the
// choice made there; choices no step knows end the run with -6709, a
// restore without a restore recommendation with -6727.
TEST_F(StepMachineRunTest, BackOnTheFirstPageEndsTheRun) {
  setTarget(addTarget());
  backPage(eSBSStep_CreateExtendOrReplace);
  EXPECT_EQ(run(), kMXPStatus_PromptCancelled);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1}));
}

TEST_F(StepMachineRunTest, BackShowsThePreviousPageWithItsChoice) {
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Create);
  backPage(eSBSStep_ReplaceChoice);
  continuePage(eSBSStep_Create_Config, [](const Dictionary&) { return Dict({}); });
  EXPECT_EQ(run(), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 1, 2}));
  EXPECT_EQ(IntOf(pages()[2].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_Replace);
}

TEST_F(StepMachineRunTest, AChoiceTheFirstStepDoesNotKnowEndsTheRun) {
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, 250);
  EXPECT_EQ(run(), kMXPStatus_Busy);
}

TEST_F(StepMachineRunTest, RestoreWithoutARestoreRecommendationEndsTheRun) {
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Restore);
  EXPECT_EQ(run(), kMXPStatus_NotFound);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1}));
}

// Restore: step 16 gets the restore recommendation and completes without a
// change log when none is kept for the device.
TEST_F(StepMachineRunTest, RestoreCompletesWithoutAChangeLog) {
  setTarget(addTarget());
  Ref<Dictionary> restore = Dict({{"BSAutoGuess_Recommendation", wb::MakeString("BSSetupRecommend_OfferRestore")}});
  ASSERT_EQ(SBSEngine_SetRestoreRecommendation(m_context, restore.get()), kMXPStatus_NoError);
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Restore);
  continuePage(eSBSStep_Restore_Config, [](const Dictionary&) { return Dict({}); });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 16}));
  EXPECT_TRUE(DictOf(pages()[1].params.get(), kSBSKey_RestoreRecommendation));
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Restore);
  EXPECT_FALSE(result->contains(kSBSKey_Result_ConfigChangeLogDict));
}

// Replacing a router of another maker: with the WAN link up the connection
// step shows nothing and leaves the history, so Back on step 14 returns to
// step 10; there the configuration of an earlier device is chosen.
TEST_F(StepMachineRunTest, ReplaceOtherSkipsTheConnectionPageAndBackPassesOverIt) {
  setTarget(addTarget(kBSSystemFlag_WANLink));
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceOtherRouter);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceWithPreviousConfiguration);
  backPage(eSBSStep_ReplaceOther_Config);
  Ref<Dictionary> earlier = Dict({{"macAddress", wb::MakeString("02:44:00:00:00:01")}, {"device", wb::MakeString("Old")}});
  continuePage(eSBSStep_ReplaceConfiguration_Config, [earlier](const Dictionary& params) {
    EXPECT_FALSE(params.contains(kSBSKey_PreviousConfigurationList));  // no change logs kept
    return Dict({{kSBSKey_SourceConfiguration, earlier}, {kSBSKey_BasePassword, wb::MakeString("base-pass")}});
  });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 14, 10, 12}));
  EXPECT_EQ(IntOf(pages()[3].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_ReplaceOtherRouter);
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_ReplaceConfiguration);
  EXPECT_TRUE(DictOf(result.get(), kSBSKey_Result_ConfigChangeLogDict));
}

// With the link down the connection page waits for the user: Back returns
// to step 10, Continue goes on at step 14 after the reset command.
TEST_F(StepMachineRunTest, TheConnectionPageWaitsForTheUserWhileTheLinkIsDown) {
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceOtherRouter);
  backPage(eSBSStep_ReplaceOther_Connections);
  continuePage(eSBSStep_ReplaceOther_Connections, {});
  continuePage(eSBSStep_ReplaceOther_Config, [](const Dictionary&) { return Dict({}); });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 13, 10, 13, 14}));
  size_t resets = 0;
  for (const auto& question : m_script.questions()) resets += question.step == kSBSQuestionStep_ResetContext;
  EXPECT_EQ(resets, 1u);
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Create);
}

// Extending wirelessly: the host's current network is preselected among
// the networks; on the maker's network the one base station found is
// preselected; it is not wired to the target, so the choice is 3.
TEST_F(StepMachineRunTest, ExtendWirelesslyPreselectsTheNetworkAndTheOneBaseStation) {
  addBase("Home Base", "Home Net", "02:40:00:00:00:01", "02:40:00:00:00:00");
  ASSERT_EQ(m_world.joinHost("Home Net", ""), kMXPStatus_NoError);
  setTarget(addTarget());
  extendWithWhatIsPreselected();
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  ASSERT_EQ(shownSteps(), (std::vector<int32_t>{1, 7, 8}));
  const auto shown = pages();
  EXPECT_EQ(NetworkNameOf(DictOf(shown[1].params.get(), kSBSKey_SourceNetwork)), "Home Net");
  EXPECT_EQ(IntOf(shown[1].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_ExtendNetwork);
  const Array* bases = ArrayOf(shown[2].params.get(), kSBSKey_BrowseRecordList);
  ASSERT_TRUE(bases);
  EXPECT_EQ(bases->count(), 1u);
  EXPECT_EQ(NameOf(DictOf(shown[2].params.get(), kSBSKey_SourceBase)), "Home Base");
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_ExtendWirelessly);
  EXPECT_EQ(NameOf(DictOf(result.get(), kSBSKey_Result_SourceBase)), "Home Base");
  EXPECT_EQ(IntOf(DictOf(result.get(), kSBSKey_Result_ConfigurationOptions), kSBSKey_SelectorChoice),
            kSBSSelectorChoice_ExtendNetwork);
}

// A maker's network whose only base station cannot extend a network: the
// warning names the network, and the network choice is shown again.
TEST_F(StepMachineRunTest, ExtendWirelesslyWarnsWithTheNetworkNameWhenNoBaseStationCanExtend) {
  addBase("Old Base", "Old Net", "02:41:00:00:00:01", "02:41:00:00:00:00", StationConfig::Reach::WiFi, 102);
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Extend);
  backPage(eSBSStep_CreateExtendOrReplace);
  continuePage(eSBSStep_ExtendNetworkChoice, [](const Dictionary& params) {
    return Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(kSBSSelectorChoice_ExtendNetwork)},
                 {kSBSKey_SourceNetwork, OfferedNetwork(params, "Old Net")}});
  });
  backPage(eSBSStep_ExtendNetworkChoice);
  EXPECT_EQ(run(), kMXPStatus_PromptCancelled);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 7, 7, 1}));
  EXPECT_EQ(NetworkNameOf(DictOf(pages()[2].params.get(), kSBSKey_SourceNetwork)), "Old Net");
  const auto warned = warnings();
  ASSERT_EQ(warned.size(), 1u);
  const Value* message = warned[0].params->get(kBSAssistantCallback_Warn_MessageKey);
  const Value* argument = warned[0].params->get(kBSAssistantCallback_Warn_MessageParam1);
  ASSERT_TRUE(message && argument);
  EXPECT_EQ(message->asString()->str(), kAskUserWarning_NoBaseStationsFound_OnNetwork);
  EXPECT_EQ(argument->asString()->str(), "Old Net");
}

// Joining another maker's network: the stored password is given to the
// page and appears in no log line, nor does the base password answered.
TEST_F(StepMachineRunTest, JoinGivesThePageTheStoredPasswordAndLogsNoPassword) {
  const std::string wifiPassword = "throwaway-wifi-5Qz81";
  const std::string basePassword = "throwaway-base-7Hk20";
  m_world.addNetwork("Cafe", "02:50:00:00:00:01", wifiPassword, "10.79.0.20");
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString("Cafe").get(), wb::MakeString(wifiPassword).get()),
            kMXPStatus_NoError);
  setTarget(addTarget(0, {MXPCode("BSTA"), MXPCode("sOnc")}));
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Extend);
  continuePage(eSBSStep_ExtendNetworkChoice, [](const Dictionary& params) {
    return Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(kSBSSelectorChoice_ExtendNetwork)},
                 {kSBSKey_SourceNetwork, OfferedNetwork(params, "Cafe")}});
  });
  continuePage(eSBSStep_Join_Config, [basePassword](const Dictionary& params) {
    return Dict({{kSBSKey_SourceNetwork, Retained(DictOf(&params, kSBSKey_SourceNetwork))},
                 {kSBSKey_BasePassword, wb::MakeString(basePassword)}});
  });
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  LogUtils_ApplyConfigString(".*:level=notice");
  ASSERT_EQ(shownSteps(), (std::vector<int32_t>{1, 7, 9}));
  const Value* given = pages()[2].params->get(kSBSKey_NetworkPassword);
  ASSERT_TRUE(given && given->asString());
  EXPECT_EQ(given->asString()->str(), wifiPassword);
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_JoinNetwork);
  EXPECT_EQ(NetworkNameOf(DictOf(result.get(), kSBSKey_Result_SourceNetwork)), "Cafe");
  const std::vector<std::string> lines = log.texts();
  EXPECT_GT(lines.size(), 10u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(wifiPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(basePassword), std::string::npos) << line;
  }
}

// Replacing the base station of a network: a network without a
// replaceable base station warns and asks again; the next one has one, and
// step 15 offers it with the default choice.
TEST_F(StepMachineRunTest, ReplaceNetworkAsksAgainUntilABaseStationIsFound) {
  m_world.addNetwork("Cafe", "02:50:00:00:00:01", "", "10.79.0.20");
  addBase("Home Base", "Home Net", "02:40:00:00:00:01", "02:40:00:00:00:00");
  setTarget(addTarget());
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceWiFiBaseStation);
  continuePage(eSBSStep_ReplaceNetworkChoice,
               [](const Dictionary& params) { return Dict({{kSBSKey_SourceNetwork, OfferedNetwork(params, "Cafe")}}); });
  continuePage(eSBSStep_ReplaceNetworkChoice,
               [](const Dictionary& params) { return Dict({{kSBSKey_SourceNetwork, OfferedNetwork(params, "Home Net")}}); });
  continuePage(eSBSStep_ReplaceBaseStation_Config, [](const Dictionary& params) {
    return Dict({{kSBSKey_SourceBase, FirstOfferedBase(params)},
                 {kSBSKey_SelectorChoice, Retained(params.get(kSBSKey_SelectorChoice))}});
  });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  ASSERT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 11, 11, 15}));
  const auto warned = warnings();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].params->get(kBSAssistantCallback_Warn_MessageParam1)->asString()->str(), "Cafe");
  const auto shown = pages();
  EXPECT_EQ(IntOf(shown[4].params.get(), kSBSKey_SelectorChoice), kSBSSelectorChoice_ReplacedBaseRestored);
  EXPECT_EQ(NetworkNameOf(DictOf(shown[4].params.get(), kSBSKey_SourceNetwork)), "Home Net");
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Replace);
  EXPECT_EQ(NameOf(DictOf(result.get(), kSBSKey_Result_SourceBase)), "Home Base");
}

// No network to replace the base station of: step 15 looks for base
// stations on the wire; finding none it warns and returns to step 10.
TEST_F(StepMachineRunTest, ReplaceWithoutNetworksLooksOnTheWire) {
  setTarget(addTarget());
  ASSERT_EQ(SBSEngine_SetScanRecords(m_context, wb::Array::create().get(), kSBSScanRecords_Merged), kMXPStatus_NoError);
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  backPage(eSBSStep_CreateExtendOrReplace);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceWiFiBaseStation);
  backPage(eSBSStep_ReplaceChoice);
  EXPECT_EQ(run(), kMXPStatus_PromptCancelled);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 10, 1}));
  const auto warned = warnings();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].params->get(kBSAssistantCallback_Warn_MessageKey)->asString()->str(),
            kAskUserWarning_NoBaseStationsFound_OnEthernet);
}

// Extending over Ethernet with the host's Wi-Fi off: the link is up, so the
// connection step asks nothing; the target sees no base station on its WAN
// side, so the user is warned and step 1 is shown again.
TEST_F(StepMachineRunTest, ExtendWithWiFiOffWarnsWhenNoWiredBaseStationIsFound) {
  setTarget(addTarget(kBSSystemFlag_WANLink));
  m_world.wifi().radio->setPower(false);
  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Extend);
  backPage(eSBSStep_CreateExtendOrReplace);
  EXPECT_EQ(run(), kMXPStatus_PromptCancelled);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 1}));
  const auto warned = warnings();
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].params->get(kBSAssistantCallback_Warn_MessageKey)->asString()->str(),
            kAskUserWarning_NoBaseStationsFound_OnEthernet);
  EXPECT_FALSE(warned[0].params->contains(kBSAssistantCallback_Warn_MessageParam1));
}

// Step 15 on its own: a source that cannot hand over its configuration
// sends the dialogue to step 2 with the reason as selector choice.
TEST_F(StepMachineRunTest, AnUnconfigurableSourceContinuesAtCreate) {
  setTarget(addTarget());
  const struct {
    int product;
    const char* firmware;
    int32_t next;
    std::optional<int64_t> choice;
  } cases[] = {
      {102, "7.9.1", eSBSStep_Create_Config, kSBSSelectorChoice_CreateReplacingUnconfigurableProduct},
      {120, "7.2", eSBSStep_Create_Config, kSBSSelectorChoice_CreateReplacingOldFirmware},
      {120, "7.3.1", eSBSStep_ReplaceBaseStation_Config, std::nullopt},
  };
  // The page chooses the one base station it is offered.
  continuePage(eSBSStep_ReplaceBaseStation_Config,
               [](const Dictionary& params) { return Dict({{kSBSKey_SourceBase, FirstOfferedBase(params)}}); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    Ref<Dictionary> source = Dict({{"name", wb::MakeString("Source")},
                                   {"txt", Dict({{"raMA", wb::MakeString("02:60:00:00:00:01")},
                                                 {"syWV", wb::MakeString(std::to_string(c.product))},
                                                 {"syVs", wb::MakeString(c.firmware)}})}});
    Ref<Array> offered = Array::create();
    offered->append(source);
    _SBSEngine_SetResultDictionary(m_context, nullptr);
    Worker step([&] {
      const MXPStatus pushed =
          _PushStep(m_context, eSBSStep_ReplaceBaseStation_Config, Dict({{kSBSKey_BrowseRecordList, offered}}).get());
      return pushed != kMXPStatus_NoError ? pushed : _SBSEngine_PerformStep(m_context, eSBSStep_ReplaceBaseStation_Config);
    });
    ASSERT_TRUE(step.waitDone());
    EXPECT_EQ(step.result(), kMXPStatus_NoError);
    EXPECT_EQ(_GetCurrentStep(m_context), c.next);
    Ref<Dictionary> params;
    ASSERT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_NoError);
    if (c.choice) {
      EXPECT_EQ(IntOf(params.get(), kSBSKey_SelectorChoice), *c.choice);
      EXPECT_EQ(NameOf(DictOf(params.get(), kSBSKey_SourceBase)), "Source");
      EXPECT_FALSE(_SBSEngine_CopyResultDictionary(m_context));
    } else {
      Ref<Dictionary> result = _SBSEngine_CopyResultDictionary(m_context);
      EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Replace);
    }
  }
}

}  // namespace
