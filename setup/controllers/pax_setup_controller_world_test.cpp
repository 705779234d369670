// WBPaxSetupController end to end in the simulated network world: the host
// joins the accessory's network through WiFiUtils, the simulated accessory
// framework runs its script, the host rejoins the destination network, and
// the scripted user answers the password question and hears the reports.
// Time is the world's test clock.
#include "setup/controllers/pax_setup_controller.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_test_support.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "host/runtime/main_loop.h"
#include "host/syslog/system_log.h"
#include "testing/assistant_script/scripted_user.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using Ask = ScriptedUser::Ask;
using Kind = ScriptedUser::Report::Kind;

constexpr char kAccessoryNetwork[] = "Speaker Kit 7c";
constexpr char kStoredNetwork[] = "HomeNet";  // the world's radio stores its password
constexpr char kStoredPassword[] = "home-pass-1";
// The radio stores no password for this network, unlike kStoredNetwork, so a setup toward it has
// to ask the user. Tests choose between the two networks to decide whether the password question
// appears.
constexpr char kTypedNetwork[] = "Attic";
constexpr char kTypedPassword[] = "attic-pass-4";
constexpr char kSpeakerPassword[] = "play-pass-9";
constexpr char kNewName[] = "Kitchen Speaker";

// The interface side of the alert and the setup-code window: answers as
// scripted, each from the main loop after the call returned.
class ScriptedPresenter : public PaxSetupPresenter {
 public:
  std::vector<int> alertAnswers;         // used in order; none left: held
  std::vector<std::string> codeAnswers;  // used in order; "" cancels; none left: held
  std::vector<std::string> alertTexts;   // title, message, buttons
  std::vector<bool> codeRetries;

  // Records the texts before looking for an answer, so a held alert can still be inspected. A
  // later alert overwrites the texts of the earlier one.
  void presentAlert(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                    std::function<void(int)> done) override {
    alertTexts = {title, message};
    alertTexts.insert(alertTexts.end(), buttons.begin(), buttons.end());
    if (alertAnswers.empty()) return;
    int answer = alertAnswers.front();
    alertAnswers.erase(alertAnswers.begin());
    // Posting keeps the presenter's rule that a closure does not run inside the call that presents
    // it. The lambda copies `done` and `answer` because both locals are gone by the time the main
    // loop runs it.
    MainLoop_Post([done, answer] { done(answer); });
  }
  // Adds one entry to codeRetries per window, in contrast to the alert texts, so a test can check
  // the whole sequence of first prompt and retries.
  void presentSetupCodeWindow(bool retry, std::function<void(const std::string&)> ok,
                              std::function<void()> cancel) override {
    codeRetries.push_back(retry);
    if (codeAnswers.empty()) return;
    std::string code = codeAnswers.front();
    codeAnswers.erase(codeAnswers.begin());
    MainLoop_Post([ok, cancel, code] { code.empty() ? cancel() : ok(code); });
  }
};

// Each test gets a fresh world, user and controller. The usual path is to adjust m_script and the
// scripted answers, call run() with a destination record, then read result(), configuration() and
// the user's reports. Tests that need another accessory, or that stop midway, start the controller
// themselves and use runUntil() or a main-loop spin.
class PaxSetupWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    LocString_SetCurrentTable("SetupRecommendations");
    m_user = std::make_shared<ScriptedUser>();
    m_controller = WBPaxSetupController::setupController();
    m_controller->setUiDelegate(m_user.get());
    m_controller->setupDelegates().add(m_user);
    m_controller->setPresenter(&m_presenter);
    addAccessory(kAccessoryNetwork, {2});  // the first configuration version: no alert
    m_world.addNetwork(kTypedNetwork, "02:44:00:00:00:01", kTypedPassword, "10.44.0.20");
    m_script.response = Dictionary::create();
    m_script.response->set("accessoryID", MakeString("7c:01"));
  }
  // The order matters: the controller goes first, so its worker is joined while the world, the
  // user and the presenter still exist. Draining then runs closures that were already posted. The
  // default script replaces this test's script so that the next test does not inherit it, and the
  // world is taken down last.
  void TearDown() override {
    m_controller.reset();
    DrainMainLoop();
    TapsetSimulation_SetScript(TapsetScript());
    LocString_ClearCurrentTable();
    m_world.tearDown();
  }

  // An accessory's temporary network with the given accessory-element bits.
  void addAccessory(const std::string& name, std::initializer_list<int> bits, int joinStatus = 0) {
    ScanRecordFields fields;
    fields.ssid = name;
    // The counter gives each accessory its own BSSID: the fixture's first one gets
    // 02:7c:00:00:00:10, one added by a test gets 02:7c:00:00:00:11. The two-digit form holds up
    // to 99.
    fields.bssid = "02:7c:00:00:00:" + std::to_string(10 + m_accessories++);
    fields.ie = AccessoryIE(bits, 4);
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("record", MakeRecord(fields));
    entry->set("address", MakeString("10.88.0.2"));
    // With 0 the key is left out and the join can succeed; another value is the status with which
    // joins to this network fail.
    if (joinStatus) entry->set("joinStatus", wb::MakeNumber(joinStatus));
    m_world.wifi().radio->addNetwork(entry);
  }
  // An open network whose joins all fail.
  Ref<Dictionary> unjoinableNetwork(const std::string& name) {
    // Being open, the network raises no password question, so a setup toward it gets as far as the
    // host's own rejoin before it fails. The returned scan record can be passed straight to run()
    // or options().
    ScanRecordFields fields;
    fields.ssid = name;
    fields.bssid = "02:55:00:00:00:01";
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("record", MakeRecord(fields));
    entry->set("address", MakeString("10.55.0.20"));
    entry->set("joinStatus", wb::MakeNumber(wb::kWiFiServiceError_JoinFailed));
    m_world.wifi().radio->addNetwork(entry);
    return m_world.scanRecord(name);
  }

  // Builds the three parts the controller insists on: name, destination and accessory record. A
  // null destination or an accessory the world cannot find leaves its key out instead of storing
  // null, so an accessory must be added to the radio before this is called.
  Ref<Dictionary> options(const Ref<Dictionary>& destination, const char* accessory = kAccessoryNetwork,
                          const char* speakerPassword = nullptr) {
    Ref<Dictionary> options = Dictionary::create();
    options->set(kBSAutoGuessSetupOptionKey_BaseName, MakeString(kNewName));
    if (destination) options->set(kBSAutoGuessSetupOptionKey_SourceNetwork, destination);
    Ref<Dictionary> record = m_world.scanRecord(accessory);
    if (record) options->set(kBSAutoGuess_UnconfiguredNetwork, record);
    if (speakerPassword) options->set(kBSAutoGuessSetupOptionKey_SonacastPassword, MakeString(speakerPassword));
    return options;
  }
  // Takes the accessory record out of the options rather than scanning again, so that suggestion
  // and options refer to the same accessory.
  Ref<Dictionary> recommendation(const Dictionary* options) {
    Ref<Dictionary> recommendation = Dictionary::create();
    recommendation->set(kBSAutoGuess_Recommendation, MakeString("BSSetupRecommend_AddAccessory"));
    if (const wb::Value* record = options->get(kBSAutoGuess_UnconfiguredNetwork))
      recommendation->set(kBSAutoGuess_UnconfiguredNetwork, wb::ValuePtr::retain(const_cast<wb::Value*>(record)));
    return recommendation;
  }

  // Starts the setup toward `destination` and runs the world until it ends.
  bool run(const Ref<Dictionary>& destination, const char* speakerPassword = nullptr, int maxSeconds = 150) {
    // The script is handed over here, so a test has to finish its changes to m_script before
    // calling run().
    TapsetSimulation_SetScript(m_script);
    Ref<Dictionary> opts = options(destination, kAccessoryNetwork, speakerPassword);
    // EXPECT is used because the ASSERT macros return without a value and cannot be used in a
    // function returning bool. A refused start is therefore recorded as a failure, and the wait
    // below still runs.
    EXPECT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(recommendation(opts.get()).get(), opts.get()),
              kMXPStatus_NoError);
    EXPECT_EQ(m_controller->updateSettingsAsync(), kMXPStatus_NoError);
    return runUntil([&] { return m_controller->setupEnded(); }, maxSeconds);
  }
  // Alternates between letting the main loop work and moving the test clock on by one second, so
  // time-outs of 30 or 60 seconds pass without real waiting. The loop includes both ends:
  // maxSeconds 20 gives up to 21 passes and 21 simulated seconds. The last done() catches a
  // condition met by the final advance.
  bool runUntil(const std::function<bool()>& done, int maxSeconds) {
    for (int second = 0; second <= maxSeconds; ++second) {
      if (SpinMainLoopUntilDoneOrClockWait(done, std::chrono::milliseconds(300))) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return done();
  }

  // Drains the main loop first, so that a second completion still in the queue is counted too.
  std::vector<ScriptedUser::Report> completions() {
    DrainMainLoop();
    return m_user->reports(Kind::SetupComplete);
  }
  // Checks that the setup reported its end exactly once. With no report it returns 1 instead of
  // reading the front of an empty vector; the size check has already failed the test by then.
  MXPStatus result() {
    std::vector<ScriptedUser::Report> ends = completions();
    EXPECT_EQ(ends.size(), 1u);
    return ends.empty() ? 1 : ends.front().status;
  }
  std::vector<uint32_t> progressSelectors() {
    std::vector<uint32_t> selectors;
    for (const auto& report : m_user->reports(Kind::Progress)) selectors.push_back(report.selector);
    return selectors;
  }
  // Null when the setup ended before a device was made, so tests dereference it only after a run
  // that got that far.
  wb::Ref<wb::Dictionary> configuration() {
    const std::shared_ptr<TapsetDevice>& device = m_controller->tapsetDevice();
    return device ? device->configuration() : nullptr;
  }

  wb::testing::NetworkWorld m_world;
  std::shared_ptr<ScriptedUser> m_user;
  std::shared_ptr<WBPaxSetupController> m_controller;
  // The controller is given a plain pointer to this member, which is destroyed before m_controller
  // because it is declared later. TearDown therefore has to release the controller explicitly.
  ScriptedPresenter m_presenter;
  TapsetScript m_script;
  int m_accessories = 0;
};

// Follows the whole successful path: the stored password reaches the accessory's configuration, no
// question is asked, and the completion carries the destination's radio info, the accessory's
// response and the recommendation that started the setup.
TEST_F(PaxSetupWorldTest, AStoredPasswordIsUsedWithoutAskingAndACleanStopReportsTheDestination) {
  ASSERT_TRUE(run(m_world.scanRecord(kStoredNetwork)));
  EXPECT_EQ(result(), kMXPStatus_NoError);
  const Dictionary* info = completions().front().params.get();
  ASSERT_TRUE(info);
  const wb::Value* radio = info->get(kSetupBaseStationInfoKey_RadioInfo);
  ASSERT_TRUE(radio && radio->asDictionary());
  EXPECT_EQ(radio->asDictionary()->get("raNm")->asString()->str(), kStoredNetwork);
  EXPECT_TRUE(info->get(kSetupBaseStationInfoKey_PaxAccessoryResponse));
  EXPECT_EQ(info->get(kBSAutoGuess_Recommendation)->asString()->str(), "BSSetupRecommend_AddAccessory");
  EXPECT_EQ(m_user->count(Ask::Password), 0u);
  EXPECT_FALSE(m_controller->promptedUserForDestinationWiFiPSK());
  EXPECT_TRUE(m_controller->destinationNetworkPasswordAccepted());
  EXPECT_NE(m_controller->summary().find("Destination password known: Yes (Keychain)"), std::string::npos)
      << m_controller->summary();
  EXPECT_EQ(configuration()->get(kTapsetKey_WiFiPSK)->asString()->str(), kStoredPassword);
  EXPECT_EQ(configuration()->get(kTapsetKey_Name)->asString()->str(), kNewName);
  // No speaker password was passed to run(), so the key has to be missing altogether.
  EXPECT_FALSE(configuration()->get(kTapsetKey_PlayPassword));
  // 5 as the setup starts, 24 as the configuration starts, 7 as the
  // framework looks for the configured accessory.
  EXPECT_EQ(progressSelectors(), (std::vector<uint32_t>{5, 24, 7}));
  // The host left this network for the accessory's during the setup, so the check shows that it
  // came back.
  EXPECT_EQ(m_world.hostNetwork(), kStoredNetwork);
}

TEST_F(PaxSetupWorldTest, ATypedPasswordIsUsedAndNoPasswordReachesTheLog) {
  SystemLogCapture log;
  // All levels are opened for the three categories that handle the passwords, so the search below
  // covers their most detailed output. They go back to notice after the run.
  LogUtils_ApplyConfigString("pax_setup_controller:level=all,wifi_utils:level=all,assistant_callback:level=all");
  m_user->script(Ask::Password, ScriptedUser::Reply(kMXPStatus_NoError, kTypedPassword));
  m_script.networkPassword = kTypedPassword;
  ASSERT_TRUE(run(m_world.scanRecord(kTypedNetwork), kSpeakerPassword));
  LogUtils_ApplyConfigString("pax_setup_controller:level=notice,wifi_utils:level=notice,assistant_callback:level=notice");
  EXPECT_EQ(result(), kMXPStatus_NoError);
  ASSERT_EQ(m_user->count(Ask::Password), 1u);
  EXPECT_EQ(m_user->calls().front().kind, kAssistantCallbackPassword_Network);
  EXPECT_EQ(m_user->calls().front().name, kTypedNetwork);
  EXPECT_NE(m_controller->summary().find("Destination password known: Yes (User)"), std::string::npos);
  EXPECT_NE(m_controller->summary().find("Speaker password assigned: Yes"), std::string::npos);
  EXPECT_EQ(configuration()->get(kTapsetKey_PlayPassword)->asString()->str(), kSpeakerPassword);
  const std::vector<std::string> lines = log.texts();
  // Proves that the configuration really was logged; otherwise the password search below would
  // also pass on an empty log.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("Config dict") != std::string::npos; }));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(kTypedPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kSpeakerPassword), std::string::npos) << line;
  }
}

TEST_F(PaxSetupWorldTest, AnOpenNetworkIsConfiguredWithoutAPassword) {
  ASSERT_TRUE(run(m_world.scanRecord("CafeOpen")));
  EXPECT_EQ(result(), kMXPStatus_NoError);
  // For an open network the password key is left out, not set to an empty string, and the summary
  // reports the password as not known.
  EXPECT_FALSE(configuration()->get(kTapsetKey_WiFiPSK));
  EXPECT_EQ(configuration()->get(kTapsetKey_WiFiSSID)->asString()->str(), "CafeOpen");
  EXPECT_NE(m_controller->summary().find("Destination password known: No"), std::string::npos);
}

TEST_F(PaxSetupWorldTest, AWrongSetupCodeIsAskedForAgainWithTheRetryPrompt) {
  m_script.setupCode = "123-45-678";
  // The first code differs from the script's 123-45-678 and is refused, which opens the window
  // again. The first window must come with retry false and the second with retry true.
  m_presenter.codeAnswers = {"111-11-111", "123-45-678"};
  ASSERT_TRUE(run(m_world.scanRecord(kStoredNetwork)));
  EXPECT_EQ(result(), kMXPStatus_NoError);
  EXPECT_EQ(m_presenter.codeRetries, (std::vector<bool>{false, true}));
}

TEST_F(PaxSetupWorldTest, ACancelledSetupCodeStopsTheAccessory) {
  m_script.setupCode = "123-45-678";
  // An empty string makes the scripted presenter call `cancel` instead of `ok`.
  m_presenter.codeAnswers = {""};
  ASSERT_TRUE(run(m_world.scanRecord(kStoredNetwork)));
  EXPECT_EQ(result(), kTapsetError_Stopped);
  // The run stopped at the setup code, before the progress value 40 that other tests see once the
  // settings are applied.
  EXPECT_EQ(m_controller->lastHeardTapsetProgressNotification(), 20);
}

TEST_F(PaxSetupWorldTest, AppliedReportedTwiceStartsOneRejoin) {
  // The accessory reports its applied settings twice; the controller must let the second report
  // pass without starting another join to the destination.
  m_script.appliedRepeats = 2;
  ASSERT_TRUE(run(m_world.scanRecord(kStoredNetwork)));
  EXPECT_EQ(result(), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->destinationJoinsStarted(), 1);
}

TEST_F(PaxSetupWorldTest, NoLinkOnTheAccessoryNetworkWithin30SecondsTimesOut) {
  // run() is tied to kAccessoryNetwork, so this test starts the setup by hand toward an accessory
  // whose network cannot be joined.
  addAccessory("Speaker Far", {2}, wb::kWiFiServiceError_JoinFailed);
  TapsetSimulation_SetScript(m_script);
  Ref<Dictionary> opts = options(m_world.scanRecord(kStoredNetwork), "Speaker Far");
  MonotonicTime start = Clock_MonotonicNow();
  ASSERT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(recommendation(opts.get()).get(), opts.get()),
            kMXPStatus_NoError);
  ASSERT_EQ(m_controller->updateSettingsAsync(), kMXPStatus_NoError);
  ASSERT_TRUE(runUntil([&] { return m_controller->setupEnded(); }, 150));
  EXPECT_EQ(result(), kMXPStatus_TimedOut);
  // Only a lower bound is checked, because the clock moves in whole seconds and earlier stages may
  // use some of them.
  EXPECT_GE(Clock_MonotonicNow() - start, std::chrono::seconds(30));
  // The device object already exists while the host waits for the link, but its run must not begin
  // without one.
  ASSERT_TRUE(m_controller->tapsetDevice());
  EXPECT_FALSE(m_controller->tapsetDevice()->started());
}

TEST_F(PaxSetupWorldTest, NoRejoinWithin60SecondsTimesOutAndTheLaterStopReportsNothing) {
  MonotonicTime start = Clock_MonotonicNow();
  // The accessory's network can be joined here and the destination cannot, so it is the rejoin
  // limit that ends the setup, not the 30-second link limit.
  ASSERT_TRUE(run(unjoinableNetwork("Shed")));
  EXPECT_GE(Clock_MonotonicNow() - start, std::chrono::seconds(60));
  EXPECT_EQ(result(), kMXPStatus_TimedOut);
  // The ending stopped the paused accessory, whose stopped notification follows.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->tapsetDevice()->ended(); }));
  // Counts again after the device has ended: result() saw one completion, and the stopped
  // notification must not add another.
  EXPECT_EQ(completions().size(), 1u);
  EXPECT_FALSE(m_controller->destinationNetworkPasswordAccepted());
}

TEST_F(PaxSetupWorldTest, AnEnterpriseDestinationEndsWith6762BeforeTheFrameworkStarts) {
  ScanRecordFields enterprise;
  enterprise.ssid = "CorpNet";
  enterprise.privacy = true;
  enterprise.rsnCipher = 4;
  enterprise.rsnAKMs = {1};
  // The record is built directly and not added to the radio. The setup has to refuse it from its
  // security fields alone, before it makes a device or asks for a password.
  ASSERT_TRUE(run(MakeRecord(enterprise)));
  EXPECT_EQ(result(), kMXPStatus_SRPFailed);
  EXPECT_FALSE(m_controller->tapsetDevice());
  EXPECT_EQ(m_user->count(Ask::Password), 0u);
}

TEST_F(PaxSetupWorldTest, ADestinationThatRefusesThePasswordEndsWith6762) {
  // The wrong password is not noticed when it is typed. The accessory is configured and pauses at
  // 40, and the refusal shows only when the host tries to join the destination. It ends with its
  // own status, unlike the network in the rejoin test above, whose failing joins run into the
  // time-out.
  m_user->script(Ask::Password, ScriptedUser::Reply(kMXPStatus_NoError, "not-the-password"));
  ASSERT_TRUE(run(m_world.scanRecord(kTypedNetwork)));
  EXPECT_EQ(result(), kMXPStatus_SRPFailed);
  EXPECT_EQ(m_controller->lastHeardTapsetProgressNotification(), 40);  // paused, never resumed
}

TEST_F(PaxSetupWorldTest, TheHomeAutomationAlertGoesOnOrEnds) {
  // Accessory bit 17 brings up the alert, whereas the fixture's accessory with bit 2 does not. One
  // network serves both passes of the loop.
  addAccessory("Domokit Lamp", {17});
  for (int button : {0, 1}) {
    SCOPED_TRACE(button);
    m_presenter.alertAnswers = {button};
    TapsetSimulation_SetScript(m_script);
    Ref<Dictionary> opts = options(m_world.scanRecord(kStoredNetwork), "Domokit Lamp");
    ASSERT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(recommendation(opts.get()).get(), opts.get()),
              kMXPStatus_NoError);
    ASSERT_EQ(m_controller->updateSettingsAsync(), kMXPStatus_NoError);
    ASSERT_TRUE(runUntil([&] { return m_controller->setupEnded(); }, 150));
    // Button 0 is the "add anyway" button and button 1 is cancel, matching the order in which the
    // texts are compared below.
    EXPECT_EQ(result(), button == 0 ? kMXPStatus_NoError : kMXPStatus_Cancelled);
    EXPECT_EQ(m_presenter.alertTexts,
              (std::vector<std::string>{LocString_FromTable("kAddDomokitAccessoryTitle", "SetupRecommendations")->str(),
                                        LocString_FromTable("kAddDomokitAccessoryMessage", "SetupRecommendations")->str(),
                                        LocString_FromTable("kAddDomokitAccessoryAddAnyway", "SetupRecommendations")->str(),
                                        LocString_FromTable("kCancel", "SetupRecommendations")->str()}));
    // Cancelling the alert ends the setup before a device is made.
    if (button == 1) EXPECT_FALSE(m_controller->tapsetDevice());
    // The second pass needs a new controller and a new user, because result() expects exactly one
    // completion per user. The old controller is released and the main loop drained first, so
    // nothing from the first pass reaches the new user.
    m_controller.reset();
    DrainMainLoop();
    m_user = std::make_shared<ScriptedUser>();
    m_controller = WBPaxSetupController::setupController();
    m_controller->setupDelegates().add(m_user);
    m_controller->setPresenter(&m_presenter);
  }
}

// The cancelled password question ends the setup once, wakes the worker
// (which starts nothing) and a later time-out has nothing left to end.
TEST_F(PaxSetupWorldTest, ACancelledPasswordQuestionEndsOnceAndReleasesTheWorker) {
  m_user->script(Ask::Password, ScriptedUser::Reply(kMXPStatus_PromptCancelled));
  ASSERT_TRUE(run(m_world.scanRecord(kTypedNetwork)));
  // 90 seconds lie beyond both the 30-second link limit and the 60-second rejoin limit, so a timer
  // left running would fire here and add a second completion.
  m_world.advance(std::chrono::seconds(90));
  DrainMainLoop();
  EXPECT_EQ(result(), kMXPStatus_PromptCancelled);
  EXPECT_FALSE(m_controller->tapsetDevice());
}

TEST_F(PaxSetupWorldTest, ReleasingTheControllerWakesAWorkerWaitingForThePassword) {
  // The question stays unanswered, so this setup cannot end by itself and run() is of no use here.
  m_user->script(Ask::Password, ScriptedUser::Hold());
  TapsetSimulation_SetScript(m_script);
  Ref<Dictionary> opts = options(m_world.scanRecord(kTypedNetwork));
  ASSERT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(recommendation(opts.get()).get(), opts.get()),
            kMXPStatus_NoError);
  ASSERT_EQ(m_controller->updateSettingsAsync(), kMXPStatus_NoError);
  // One held question shows that the setup has reached the password stage before the controller is
  // released.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_user->heldCount() == 1; }));
  m_controller.reset();  // joins the worker: a worker left waiting hangs here
  // The question is gone with the controller, so a late answer must be turned down.
  EXPECT_FALSE(m_user->answerHeld(0, kTypedPassword));
  EXPECT_TRUE(m_user->reports(Kind::SetupComplete).empty());
}

// Removes one required option at a time. The recommendation is built from the complete options, so
// a refusal can come only from the part that was removed.
TEST_F(PaxSetupWorldTest, OptionsWithoutAPartAreRefused) {
  Ref<Dictionary> whole = options(m_world.scanRecord(kStoredNetwork));
  for (const char* missing : {kBSAutoGuessSetupOptionKey_BaseName, kBSAutoGuessSetupOptionKey_SourceNetwork,
                              kBSAutoGuess_UnconfiguredNetwork}) {
    SCOPED_TRACE(missing);
    // A deep copy with mutable containers lets the key be removed without changing `whole`, which
    // the next pass needs complete.
    Ref<Dictionary> partial = wb::Ref<Dictionary>::retain(
        wb::ValueDeepCopy(whole.get(), wb::Mutability::MutableContainers).get()->asDictionary());
    partial->remove(missing);
    // A separate controller for each pass keeps one refused start from influencing the next.
    auto controller = WBPaxSetupController::setupController();
    EXPECT_EQ(controller->setupFromAutoguessRecommendationWithOptions(recommendation(whole.get()).get(), partial.get()),
              kMXPStatus_SRPFailed);
  }
  // The reverse case: complete options, but no recommendation.
  EXPECT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(nullptr, whole.get()), kMXPStatus_SRPFailed);
}

}  // namespace

namespace {

// Released while the framework's run is paused after applying and its
// notifications are on their way: the run is stopped, and nothing reaches
// the delegates afterwards.
TEST_F(PaxSetupWorldTest, ReleasingTheControllerDuringTheRunStopsTheAccessory) {
  TapsetSimulation_SetScript(m_script);
  // The host cannot join this destination, so the run stays paused after applying, which gives the
  // test a steady point at which to release the controller.
  Ref<Dictionary> opts = options(unjoinableNetwork("Shed"));
  ASSERT_EQ(m_controller->setupFromAutoguessRecommendationWithOptions(recommendation(opts.get()).get(), opts.get()),
            kMXPStatus_NoError);
  ASSERT_EQ(m_controller->updateSettingsAsync(), kMXPStatus_NoError);
  // The 20-second limit stays well below the 60-second rejoin time-out, which would otherwise end
  // the setup first.
  ASSERT_TRUE(runUntil([&] { return m_controller->lastHeardTapsetProgressNotification() == 40; }, 20));
  // A weak pointer, so that the test does not itself keep the device alive and spoil the check
  // below.
  std::weak_ptr<TapsetDevice> device = m_controller->tapsetDevice();
  m_controller.reset();
  EXPECT_TRUE(device.expired());  // released with the controller: its run was stopped and waited for
  // Runs whatever was already queued at the release; a completion slipping through would show up
  // in the next check.
  DrainMainLoop();
  EXPECT_TRUE(m_user->reports(Kind::SetupComplete).empty());
}

}  // namespace
