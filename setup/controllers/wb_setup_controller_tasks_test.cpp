// WBSetupController's setups and question 1: the configuration mode and
// options a recommendation gives the engine, the default name and the
// save-password choice, the configuration questions handed to the
// assistant, and the information dictionary of three device fixtures.
#include "setup/controllers/wb_setup_controller.h"

#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/mxp/mxp_types.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_verify.h"
#include "setup/controllers/wb_setup_controller_test_support.h"

#include <atomic>
#include <sstream>
#include <thread>

namespace {

using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using wb::Value;

class SetupControllerTasksTest : public SetupControllerTest {
 protected:
  void TearDown() override {
    if (m_controller && m_controller->configContext()) BSAssistant_Cancel(assistant());
    for (auto& asked : m_asked) EXPECT_TRUE(asked->worker->waitDone());
    m_asked.clear();
    SetupControllerTest::TearDown();
  }
  // A recommendation of an unconfigured base station, with a source base
  // station when asked.
  static Ref<Dictionary> Recommendation(const char* recommendation, bool source) {
    auto dictionary = Dictionary::create();
    dictionary->set(kBSAutoGuess_Recommendation, MakeString(recommendation));
    dictionary->set(kBSAutoGuess_UnconfiguredBase, wb::settings_testing::BaseStationRecord(120));
    dictionary->set(kBSAutoGuess_UnconfiguredBaseSettings, Dictionary::create());
    if (source) dictionary->set(kBSAutoGuess_SourceBase, wb::settings_testing::BaseStationRecord(119));
    return dictionary;
  }
  // A scan record of a device of `ie`'s kind.
  static Ref<Dictionary> DeviceScanRecord(const Bytes& ie) {
    ScanRecordFields fields;
    fields.ie = Cat({IE(0, Text("Net")), ie});
    return MakeRecord(fields);
  }
  AskedQuestion& ask(int32_t number, std::optional<int32_t> connection) {
    auto params = Dictionary::create();
    params->set(kBSAssistantCallback_Configuration_UIConfigSelector, MakeNumber(number));
    if (connection) params->set(kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus, MakeNumber(*connection));
    m_asked.push_back(AskFromWorker(assistant(), eAssistantCallback_EngineSpecific, params));
    return *m_asked.back();
  }
  MXPStatus answerOf(AskedQuestion& asked) {
    EXPECT_TRUE(asked.worker->waitDone());
    return asked.status();
  }
  bool pending(AskedQuestion& asked) {
    return SpinMainLoopPollingUntil(
        [&] { return asked.handle.load() != 0 && m_controller->pendingQuestion() == asked.question(); });
  }

  std::vector<std::unique_ptr<AskedQuestion>> m_asked;
};

// The mode of every recommendation, with the rows that need a source.
TEST_F(SetupControllerTasksTest, EachRecommendationGivesItsModeAndOptions) {
  const struct {
    const char* recommendation;
    bool source;
    bool joinVanto;
    MXPStatus status;
    uint32_t mode;
  } rows[] = {
      {kBSSetupRecommend_OfferExtendWirelessly, true, true, 0, eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto},
      {kBSSetupRecommend_OfferExtendWirelessly, false, false, 0, eBSConfigurationSettingsMode_ExtendWirelessly},
      {kBSSetupRecommend_AskUserChooseBaseWireless, true, false, 0, eBSConfigurationSettingsMode_ExtendWirelessly},
      {kBSSetupRecommend_OfferExtendOverEthernet, false, false, 0, eBSConfigurationSettingsMode_ExtendOverEthernet},
      {kBSSetupRecommend_AskUserChooseBaseWired, true, false, 0, eBSConfigurationSettingsMode_ExtendOverEthernet},
      {kBSSetupRecommend_OfferCreate, false, false, 0, eBSConfigurationSettingsMode_CreateNetwork},
      {kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, true, false, 0,
       eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable},
      {kBSSetupRecommend_OfferReplaceSourceIsUnconfigurable, false, false, kMXPStatus_NotFound, 0},
      {kBSSetupRecommend_OfferJoinNetwork, false, false, 0, eBSConfigurationSettingsMode_JoinNetwork},
      {kBSSetupRecommend_AskUserChooseNetworkToJoin, false, false, 0, eBSConfigurationSettingsMode_JoinNetwork},
      {kBSSetupRecommend_OfferRestore, false, false, 0, eBSConfigurationSettingsMode_Restore},
      {kBSSetupRecommend_OfferReplaceConfiguration, false, false, kMXPStatus_NotFound, 0},
      {kBSSetupRecommend_OfferReplace, true, false, 0, eBSConfigurationSettingsMode_Replace},
      {kBSSetupRecommend_OfferReplace, false, false, kMXPStatus_NotFound, 0},
      {kBSSetupRecommend_TellUserCannotFindDevices, false, false, kMXPStatus_Unsupported, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.recommendation) + (row.source ? " with source" : ""));
    std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
    auto options = Dictionary::create();
    options->set(kBSAutoGuessSetupOptionKey_BaseName, MakeString("Given"));
    if (row.joinVanto) options->set(kBSAutoGuessSetupOptionKey_ExtendOption_JoinVanto, MakeBoolean(true));
    EXPECT_EQ(controller->setupFromAutoguessRecommendationWithOptions(Recommendation(row.recommendation, row.source).get(),
                                                                      options.get()),
              row.status);
    BSConfigurationContextRef context = controller->configContext();
    EXPECT_EQ(context->settingsMode.load(), row.mode);
    if (row.status != kMXPStatus_NoError) continue;
    const Dictionary* given = context->setupOptions.get();
    ASSERT_TRUE(given);
    EXPECT_EQ(Text(given->get(kBSAutoGuessSetupOptionKey_BaseName)), "Given");
    EXPECT_TRUE(given->get(kBSAutoGuessSetupOptionKey_TargetBase));
    EXPECT_EQ(given->get(kBSAutoGuessSetupOptionKey_SourceBase) != nullptr, row.source);
  }
  // A recommendation without a target or its settings, or without a name.
  auto none = Dictionary::create();
  none->set(kBSAutoGuess_Recommendation, MakeString(kBSSetupRecommend_OfferCreate));
  EXPECT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(none.get(), nullptr), kMXPStatus_NotFound);
  EXPECT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(Dictionary::create().get(), nullptr),
            kMXPStatus_NotFound);
}

// A streaming receiver found only by its scan record gets its product's
// default name; joining a network with it (or a certified streaming
// accessory) and no base password stops saving the base password.
TEST_F(SetupControllerTasksTest, AStreamingReceiverGetsADefaultNameAndItsPasswordIsNotSaved) {
  const struct {
    const char* name;
    Bytes ie;
    bool basePassword;
    bool saved;
  } rows[] = {
      {"streaming receiver", DeviceInfoIE(115, 0x0880), false, false},
      {"certified streaming accessory", AccessoryIE({0, 1, 2}, 3), false, false},
      {"streaming receiver with a password", DeviceInfoIE(115, 0x0880), true, true},
      {"base station", DeviceInfoIE(120, 0), false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
    Ref<Dictionary> record = DeviceScanRecord(row.ie);
    auto recommendation = Dictionary::create();
    recommendation->set(kBSAutoGuess_Recommendation, MakeString(kBSSetupRecommend_OfferJoinNetwork));
    recommendation->set(kBSAutoGuess_UnconfiguredNetwork, record);
    auto options = Dictionary::create();
    if (row.basePassword) options->set(kBSAutoGuessSetupOptionKey_BasePassword, MakeString("given-pw"));
    ASSERT_EQ(controller->setupFromAutoguessRecommendationWithOptions(recommendation.get(), options.get()),
              kMXPStatus_NoError);
    const Dictionary* given = controller->configContext()->setupOptions.get();
    ASSERT_TRUE(given);
    Ref<wb::String> expected = DefaultName_ForBaseStation(static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(record.get())),
                                                          WiFiUtils::scanInfoDeviceKind(record.get()));
    if (!expected || expected->empty()) {
      expected = DefaultName_ProductNameClipped(static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(record.get())),
                                                WiFiUtils::scanInfoDeviceKind(record.get()));
    }
    ASSERT_TRUE(expected);
    EXPECT_FALSE(expected->empty());
    EXPECT_EQ(Text(given->get(kBSAutoGuessSetupOptionKey_BaseName)), expected->str());
    EXPECT_TRUE(given->get(kBSAutoGuessSetupOptionKey_TargetNetwork));
    EXPECT_EQ(controller->rememberBasePassword(), row.saved);
  }
}

// Question 1: prompts go to the assistant or are not handled; connection
// statuses wait for the assistant only when they are not 0; one question
// at a time.
TEST_F(SetupControllerTasksTest, ConfigurationQuestionsGoToTheAssistantOrAreNotHandled) {
  ASSERT_EQ(BSAssistant_SetToRunningState(assistant()), kMXPStatus_NoError);
  // Without an assistant.
  EXPECT_EQ(answerOf(ask(eBSConfigurationUIConfigSelector_GuestNetwork, std::nullopt)), kMXPStatus_NotHandled);
  EXPECT_EQ(answerOf(ask(eBSConfigurationUIConfigSelector_InternetCheckFailed, kMXPStatus_ConnectionFailed)),
            kMXPStatus_NotHandled);
  EXPECT_EQ(answerOf(ask(9, std::nullopt)), kMXPStatus_BadArgument);
  EXPECT_EQ(answerOf(ask(eBSConfigurationUIConfigSelector_PlugInEthernetCable, std::nullopt)), kMXPStatus_NotFound);
  EXPECT_TRUE(m_user->reports(Kind::ConfigPrompt).empty());

  // With one: the prompt waits for the assistant's answer and its results.
  m_controller->setUiConfigDelegate(m_user.get());
  AskedQuestion& prompt = ask(eBSConfigurationUIConfigSelector_DiagnosticsAndUsage, std::nullopt);
  ASSERT_TRUE(pending(prompt));
  ASSERT_EQ(m_user->reports(Kind::ConfigPrompt).size(), 1u);
  EXPECT_EQ(m_user->reports(Kind::ConfigPrompt)[0].number, eBSConfigurationUIConfigSelector_DiagnosticsAndUsage);
  EXPECT_EQ(answerOf(ask(eBSConfigurationUIConfigSelector_SwapCabling, kMXPStatus_ConnectionFailed)), kMXPStatus_InUse);
  auto results = Dictionary::create();
  results->set("sendDiagnostics", MakeBoolean(true));
  m_controller->setupUIConfigResultWithOptions(kMXPStatus_NoError, results.get());
  EXPECT_EQ(answerOf(prompt), kMXPStatus_NoError);
  const Value* stored = prompt.params()->get(kBSAssistantCallback_Configuration_UIConfigResultsDict);
  ASSERT_TRUE(stored && stored->asDictionary());
  EXPECT_TRUE(stored->asDictionary()->get("sendDiagnostics"));
  EXPECT_FALSE(m_controller->pendingQuestion());

  // A connection status that is not 0 waits; the user goes back.
  AskedQuestion& cable = ask(eBSConfigurationUIConfigSelector_PlugInEthernetCable, kMXPStatus_ConnectionFailed);
  ASSERT_TRUE(pending(cable));
  m_controller->setupUIConfigResultWithOptions(kMXPStatus_PromptCancelled, nullptr);
  EXPECT_EQ(answerOf(cable), kMXPStatus_PromptCancelled);
  // A status of 0 is shown and takes no slot.
  ask(eBSConfigurationUIConfigSelector_PlugInEthernetCable, 0);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_user->reports(Kind::ConfigStatus).size() == 2; }));
  EXPECT_EQ(m_user->reports(Kind::ConfigStatus)[1].status, kMXPStatus_NoError);
  EXPECT_FALSE(m_controller->pendingQuestion());
}

// What the engine's task below saw of its question: the wait's status and
// the question's final result, once the task ended.
struct UnansweredTask {
  std::atomic<bool> ended{false};
  std::atomic<MXPStatus> wait{1};
  std::atomic<MXPStatus> answer{1};
};
UnansweredTask gUnanswered;

// A task on the engine's queue that asks the connection question with a
// failed connection, as the cable check does, and waits for its answer.
void _AskTheCableQuestion(__AsyncContextRef request) {
  BSAssistant_SetToRunningState(request->context->assistant);
  AssistantCallbackContextRef question;
  if (BSAssistant_CallbackContextCreate(request->context->assistant, &question) == kMXPStatus_NoError) {
    BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Configuration_UIConfigSelector,
                                    eBSConfigurationUIConfigSelector_PlugInEthernetCable);
    BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus,
                                    kMXPStatus_ConnectionFailed);
    MXPStatus status = BSAssistant_CallbackPerform(question, eAssistantCallback_EngineSpecific);
    if (status == kMXPStatus_NoError) status = BSAssistant_Wait(question);
    gUnanswered.wait.store(status);
    gUnanswered.answer.store(BSAssistant_CallbackGetFinalResult(question));
    BSAssistant_CallbackContextRelease(question);
  }
  gUnanswered.ended.store(true);
}

// The owner lets go of the controller on the main thread while the engine's
// task waits for its answer: with the question unanswered, and just after
// the user answered it (the answer's wake-up is still queued on this
// thread). Either way the release ends the wait as cancelled and returns.
// Should it wait for the task instead, the clock is moved past the engine's
// bound after a while, so that the test fails rather than hangs.
TEST_F(SetupControllerTasksTest, ReleasedWhileTheEngineWaitsForAnAnswer) {
  for (const bool answeredFirst : {false, true}) {
    SCOPED_TRACE(answeredFirst ? "answered just before" : "unanswered");
    gUnanswered.ended.store(false);
    m_controller->setUiConfigDelegate(m_user.get());
    ASSERT_EQ(_BSConfiguration_QueueWorker(config(), nullptr, _AskTheCableQuestion, "test"), kMXPStatus_NoError);
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->pendingQuestion().id != 0; }));
    if (answeredFirst) m_controller->setupUIConfigResultWithOptions(kMXPStatus_Cancelled, nullptr);

    std::atomic<bool> released{false};
    std::thread watchdog([&] {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!released.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
      if (!released.load()) m_world.clock().advance(kBSConfiguration_CancelWaitBound + std::chrono::seconds(1));
    });
    std::weak_ptr<WBSetupController> weak = m_controller;
    m_controller.reset();
    const bool endedWithTheRelease = gUnanswered.ended.load();
    released.store(true);
    watchdog.join();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(endedWithTheRelease);
    EXPECT_TRUE(SpinMainLoopPollingUntil([] { return gUnanswered.ended.load(); }));
    EXPECT_EQ(gUnanswered.wait.load(), kMXPStatus_Cancelled);
    DrainMainLoop();
    m_controller = WBSetupController::setupController();
    m_controller->setUiDelegate(m_user.get());
  }
}

// A compact text of a value: dictionaries as {key=value;...} in their
// order, arrays as [..], data as its length.
std::string Describe(const Value* value) {
  std::ostringstream out;
  if (!value) return "<none>";
  if (const Dictionary* dictionary = value->asDictionary()) {
    out << "{";
    for (const Dictionary::Entry& entry : *dictionary) out << Text(entry.key.get()) << "=" << Describe(entry.value.get()) << ";";
    out << "}";
  } else if (const wb::Array* array = value->asArray()) {
    out << "[" << array->count() << " items]";
  } else if (value->asString()) {
    out << value->asString()->str();
  } else if (value->asNumber()) {
    int64_t number = 0;
    value->asNumber()->exactInt64(&number);
    out << number;
  } else if (value->asBoolean()) {
    out << (value->asBoolean()->value() ? "true" : "false");
  } else {
    out << "<" << wb::ValueKindName(value->kind()) << ">";
  }
  return out.str();
}

// The information dictionary of three devices, with the parts each has.
TEST_F(SetupControllerTasksTest, TheInformationDictionaryOfThreeDevices) {
  const struct {
    const char* fixture;
    uint32_t product;
    bool diskAndGuest;  // with a shared disk (in mode 2) and a guest network
    const char* info;
  } rows[] = {
      {"basestation_dualband", 108, true,
       "{kSetupBaseStationInfoKey_RadioInfo={raNm=Dual Net;bsSK=radio-pass;};"
       "kSetupBaseStationInfoKey_RadioInfo5GHz={raNm=Dual Net 5;bsSK=radio-pass;};"
       "kSetupBaseStationInfoKey_GeneralInfo={syPW=device-pw;syNm=Dual Band;syWV=108;};"
       "kSetupBaseStationInfoKey_DiskInfo={bsFM=2;fssp=device-pw;};"
       "kSetupBaseStationInfoKey_GuestNetworkInfo={bsGE=true;bsGN=Dual Guest;bsGS=1;bsGP=guest-pass;};}"},
      {"basestation_legacy", 3, false,
       "{kSetupBaseStationInfoKey_RadioInfo={raNm=Legacy Net;bsSK=legacy-pass;};"
       "kSetupBaseStationInfoKey_GeneralInfo={syPW=device-pw;syNm=Legacy Base;syWV=3;};}"},
      // No radio in the fixture: its names and passwords read as empty.
      {"basestation_product102", 102, false,
       "{kSetupBaseStationInfoKey_RadioInfo={raNm=;bsSK=;};"
       "kSetupBaseStationInfoKey_GeneralInfo={syPW=device-pw;syNm=Express;syWV=102;};}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    std::shared_ptr<WBSetupController> controller = WBSetupController::setupController();
    m_controller = controller;
    ASSERT_TRUE(target(row.fixture, row.product));
    setOriginal("syPW", MakeString("device-pw"));
    if (row.diskAndGuest) {
      BSAddFeature(controller->bsRef(), MXPCode("MSto"));
      BSAddFeature(controller->bsRef(), MXPCode("GstN"));
      setOriginal("bsFM", MakeNumber(2));
    }
    Ref<Dictionary> info = controller->targetBaseInfoDict();
    ASSERT_TRUE(info);
    info->remove(kSetupBaseStationInfoKey_BrowseRecord);
    EXPECT_EQ(Describe(info.get()), row.info);
  }
  // The recommendation carried out comes last.
  auto options = Dictionary::create();
  options->set(kBSAutoGuessSetupOptionKey_BaseName, MakeString("Given"));
  ASSERT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(
                Recommendation(kBSSetupRecommend_OfferCreate, false).get(), options.get()),
            kMXPStatus_NoError);
  Ref<Dictionary> info = m_controller->targetBaseInfoDict();
  ASSERT_TRUE(info && !info->empty());
  EXPECT_EQ(Text(info->entries().back().key.get()), kSetupBaseStationInfoKey_RecommendationInfo);
  EXPECT_EQ(Describe(info->entries().back().value.get()), "{BSAutoGuess_Recommendation=BSSetupRecommend_OfferCreate;}");
  // Without a device it is empty; without a context there is none.
  std::shared_ptr<WBSetupController> empty = WBSetupController::setupController();
  EXPECT_EQ(empty->targetBaseInfoDict()->count(), 0u);
  empty->closeAllConnections(true);
  EXPECT_FALSE(empty->targetBaseInfoDict());
}

}  // namespace
