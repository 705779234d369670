#include "engines/configuration/bs_configuration_verify.h"

#include "core/log/log.h"
#include "core/values/cf_typed_value.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/configuration/bs_configuration_sim_test_support.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/syslog/system_log.h"
#include "testing/assistant_script/scripted_assistant.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"
#include "testing/basestation_sim/sim_scenario.h"
#include "testing/basestation_sim/simulated_device.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::Ref;
using wb::testing::SimScenario;

constexpr int32_t kNoStatus = INT_MIN;

// One configuration question as the interface saw it: its number and the
// connection status it carried (kNoStatus for a prompt).
struct Asked {
  int32_t number;
  int32_t status;
  bool operator==(const Asked&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Asked& asked) {
  return out << "{" << asked.number << ", " << asked.status << "}";
}

// A target base station with "AMon" whose status lists "waNL", read into
// the context's target handle; its WAN port is scripted by a scenario on the
// test clock, and the interface by a scripted assistant. The steps run on a
// worker, as on the context's queue.
class VerifyTest : public SimTargetTest {
 protected:
  void SetUp() override { start({MXPCode("AMon")}); }
  void TearDown() override {
    SimTargetTest::TearDown();
    LogUtils_ApplyConfigString(".*:level=notice");
  }

  void start(std::vector<MXPPropertyCode> features) {
    startDevice(std::move(features));
    m_scenario = std::make_unique<SimScenario>(*m_sim);
    m_scenario->setProblems({"waNL"});
    m_scenario->setIgnoredProblems({});
    reread();
    ASSERT_EQ(m_script.attach(BSConfiguration_GetAssistantContext(m_context)), kMXPStatus_NoError);
  }
  // The model takes the device's status and ignored problems as they are now.
  void reread() {
    Worker reread([this] {
      MXPStatus status = BSRefreshPropertyByCode(m_ref, MXPCode("sySt"));
      return status ? status : BSRefreshPropertyByCode(m_ref, MXPCode("syIg"));
    });
    ASSERT_TRUE(reread.waitDone());
    ASSERT_EQ(reread.result(), kMXPStatus_NoError);
  }

  // Runs `step` on a worker to its end, moving the clock a second at a time
  // whenever the worker waits on it (or waits for an answer), and running
  // the scenario's actions as their times come.
  MXPStatus run(std::function<MXPStatus()> step, ClockDuration limit = 10min) {
    Worker worker(std::move(step));
    auto done = [&] { return worker.done(); };
    for (ClockDuration passed{0}; passed < limit && !done(); passed += 1s) {
      if (SpinMainLoopUntilDoneOrClockWait(done, 100ms)) break;
      m_scenario->advance(m_clock, 1s);
    }
    EXPECT_TRUE(worker.waitDone());
    DrainMainLoop();
    return worker.result();
  }
  MXPStatus verify() {
    return run([this] {
      Ref<Dictionary> found;
      return _VerifyConnections(m_context, m_ref, m_record.get(), &found);
    });
  }

  std::vector<Asked> asked() {
    std::vector<Asked> found;
    for (const ScriptedAssistant::Question& question : m_script.questions()) {
      if (question.selector != eAssistantCallback_EngineSpecific) continue;
      int32_t status = kNoStatus;
      const wb::Value* value =
          question.params ? question.params->get(kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus)
                          : nullptr;
      if (value && value->asNumber()) status = static_cast<int32_t>(value->asNumber()->int64Value());
      found.push_back({question.step.value_or(0), status});
    }
    return found;
  }
  std::vector<uint32_t> reportSelectors() {
    std::vector<uint32_t> found;
    for (const auto& report : m_script.reports()) {
      if (report.selector != eBSConfigurationProgressSelector_BusyStateChanged) found.push_back(report.selector);
    }
    return found;
  }
  // The device's own Internet check, as the sim counts it.
  int internetChecks() { return m_scenario->checkConnectionCount(); }
  // Answers a waiting question of `number` with an action on the scenario
  // `after` the question shows, and leaves the answer to the engine (the
  // monitor or the timer); the all-clear of the number is taken as it comes.
  void whileAsked(int32_t number, ClockDuration after, std::function<void()> action) {
    m_script.scriptStep(eAssistantCallback_EngineSpecific, number,
                        ScriptedAssistant::Act([this, after, action](AssistantCallbackContextRef question) {
                          int32_t status = 0;
                          BSAssistant_CallbackGetParamInt(
                              question, kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus, &status);
                          if (status != 0) {
                            m_askedAt.push_back(m_scenario->elapsed());
                            m_scenario->at(m_scenario->elapsed() + after, action);
                          }
                          return kMXPStatus_NoError;
                        }));
  }
  int32_t modelInt(MXPPropertyCode code) {
    int32_t value = -1;
    BSGetPropertyIntByCode(m_ref, code, &value);
    return value;
  }

  ManualClock m_clock;
  std::unique_ptr<SimScenario> m_scenario;
  ScriptedAssistant m_script;
  std::vector<ClockDuration> m_askedAt;  // main thread: when the questions of whileAsked showed
};

constexpr uint32_t kWAN = kBSSystemFlag_WANLink;
constexpr uint32_t kLease = kBSSystemFlag_DHCPLease;
constexpr uint32_t kOffer = kBSSystemFlag_PPPoEOffer;
constexpr MXPStatus kWaiting = kBSConfigurationConnectionStatus_Waiting;

// The status still lists "waNL" from before the cable went in: the first
// poll sees the link, so the user is never asked, but every check still
// sends its all-clear.
TEST_F(VerifyTest, AConnectedDeviceIsToldEachAllClearWithoutBeingAsked) {
  m_scenario->setSystemFlags(kWAN | kLease);
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, 0}, {2, 0}, {4, 0}}));
  EXPECT_EQ(reportSelectors(), (std::vector<uint32_t>{eBSConfigurationProgressSelector_VerifyConnectionStart,
                                                      eBSConfigurationProgressSelector_VerifyConnectionComplete}));
  EXPECT_EQ(internetChecks(), 1);
  const auto reports = m_script.reports();
  ASSERT_FALSE(reports.empty());
  const wb::Value* name = reports.back().params ? reports.back().params->get(kBSAssistantProgressKey_StringParameter)
                                                : nullptr;
  ASSERT_TRUE(name && name->asString());
  EXPECT_EQ(name->asString()->str(), "Box");
}

// No lease by the eighth poll, seven seconds in: question 2 shows, and the
// lease that comes while it shows lets the monitor answer it; the all-clear
// follows.
TEST_F(VerifyTest, ALeaseThatArrivesWhileQuestionTwoShowsAnswersIt) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString("bs_config:level=info");
  m_scenario->setSystemFlags(kWAN);
  whileAsked(2, 3s, [this] { m_scenario->addSystemFlags(kLease); });
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, 0}, {2, kWaiting}, {2, 0}, {4, 0}}));
  ASSERT_EQ(m_askedAt.size(), 1u);
  EXPECT_GE(m_askedAt[0], 7s);
  std::vector<std::string> polls;
  for (const std::string& line : log.texts())
    if (line.find("retries:") != std::string::npos) polls.push_back(line);
  ASSERT_EQ(polls.size(), 9u);  // the WAN link's one poll, then eight for the lease
  EXPECT_NE(polls.back().find("systemFlags: 0x200 retries: 8 of 8"), std::string::npos) << polls.back();
  EXPECT_TRUE(m_script.held().empty());
  // The monitor's channel is closed again (the device notices it shortly).
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return m_sim->monitoringCount() == 0; }));
}

// Skipping the WAN question ends verification at once with 0 and report 21.
TEST_F(VerifyTest, ASkippedWANCheckEndsWithoutTheOtherChecks) {
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, ScriptedAssistant::Reply(kMXPStatus_NotHandled));
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, kWaiting}}));
  EXPECT_EQ(reportSelectors(), (std::vector<uint32_t>{eBSConfigurationProgressSelector_VerifyConnectionStart,
                                                      eBSConfigurationProgressSelector_VerifyConnectionComplete}));
  EXPECT_EQ(internetChecks(), 0);
}

// Going back, or cancelling, from a question ends the step with that answer.
TEST_F(VerifyTest, AnAnswerOtherThanASkipEndsVerificationWithIt) {
  const MXPStatus answers[] = {kMXPStatus_PromptCancelled, kMXPStatus_AssistantCancelled};
  for (MXPStatus answer : answers) m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, ScriptedAssistant::Reply(answer));
  for (MXPStatus answer : answers) {
    SCOPED_TRACE(answer);
    EXPECT_EQ(verify(), answer);
  }
  EXPECT_EQ(internetChecks(), 0);
}

// A PPPoE offer asks for the credentials; they are imported and the WAN
// connection becomes PPPoE ("bsIC" 2), without an Internet check. Neither
// the credentials nor the results reach a log line.
TEST_F(VerifyTest, APPPoEOfferImportsTheCredentialsWithoutAnInternetCheck) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=chatty");
  m_scenario->setSystemFlags(kWAN | kOffer);
  Ref<Dictionary> results = Dictionary::create();
  results->set("peUN", wb::MakeString("loft-subscriber-19"));
  results->set("pePW", wb::MakeString("dsl-secret-4k2"));
  Ref<Dictionary> answer = Dictionary::create();
  answer->set(kBSAssistantCallback_Configuration_UIConfigResultsDict, results);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 3, ScriptedAssistant::Reply(0, answer));
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, 0}, {2, 0}, {3, kBSConfigurationConnectionStatus_NeedsCredentials}, {3, 0}}));
  const Ref<Dictionary> params = m_script.questions()[2].params;
  const wb::Value* name = nullptr;
  ASSERT_EQ(CFDictionaryGetTypedValue(params.get(), &name, "%ks.%ks",
                                      kBSAssistantCallback_Configuration_UIConfigParamDict,
                                      kBSConfigurationConnectionStatus_DeviceName),
            kMXPStatus_NoError);
  EXPECT_EQ(name->asString()->str(), "Box");
  EXPECT_EQ(modelInt(MXPCode("bsIC")), 2);
  wb::ValuePtr user;
  ASSERT_EQ(BSCopyPropertyCFByCode(m_ref, MXPCode("peUN"), &user), kMXPStatus_NoError);
  EXPECT_EQ(user->asString()->str(), "loft-subscriber-19");
  EXPECT_EQ(internetChecks(), 0);
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find("loft-subscriber-19"), std::string::npos) << line;
    EXPECT_EQ(line.find("dsl-secret-4k2"), std::string::npos) << line;
  }
}

// A skipped PPPoE question still takes the results it came with.
TEST_F(VerifyTest, ASkippedPPPoEQuestionEndsWithZero) {
  m_scenario->setSystemFlags(kWAN | kOffer);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 3, ScriptedAssistant::Reply(kMXPStatus_NotHandled));
  const int32_t before = modelInt(MXPCode("bsIC"));
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked().back(), (Asked{3, kBSConfigurationConnectionStatus_NeedsCredentials}));
  EXPECT_EQ(modelInt(MXPCode("bsIC")), before);  // no results: nothing imported
}

// With its WAN link there and "no Internet" ignored, the device is not
// verified at all: no question, no report, no device request.
TEST_F(VerifyTest, AnIgnoredInternetProblemWithAWANLinkIsNotVerified) {
  m_scenario->setProblems({});
  m_scenario->setIgnoredProblems({"waNI"});
  m_scenario->setSystemFlags(kWAN);
  reread();
  const size_t requests = m_sim->requests().size();
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_TRUE(asked().empty());
  EXPECT_TRUE(reportSelectors().empty());
  EXPECT_EQ(m_sim->requests().size(), requests);
}

// "DubN" (double NAT) or "waRj" (the WAN rejected) put the new base station
// into bridge mode; other problems leave the radio mode alone.
TEST_F(VerifyTest, DoubleNATOrARejectedWANSwitchesToBridgeMode) {
  struct Case {
    const char* problem;
    bool bridge;
  };
  for (const Case& c : {Case{"DubN", true}, Case{"waRj", true}, Case{"waNL", false}}) {
    SCOPED_TRACE(c.problem);
    ASSERT_EQ(BSRevertChanges(m_ref), kMXPStatus_NoError);
    m_scenario->setProblems({c.problem});
    m_scenario->setSystemFlags(kWAN | kLease);
    EXPECT_EQ(verify(), kMXPStatus_NoError);
    bool changed = false;
    ASSERT_EQ(BSIsPropertyChangedByCode(m_ref, MXPCode("bsRM"), &changed), kMXPStatus_NoError);
    EXPECT_EQ(changed, c.bridge);
    if (c.bridge) { EXPECT_EQ(modelInt(MXPCode("bsRM")), 3); }
  }
}

// The Internet check fails at first; the timer re-checks every second and
// the second tick, which succeeds, answers question 4 with 0 on its own; the
// all-clear follows. The ticks that follow leave the device alone.
TEST_F(VerifyTest, AnInternetCheckThatSucceedsOnATimerTickAnswersQuestionFour) {
  SystemLogCapture log;
  m_scenario->setSystemFlags(kWAN | kLease);
  m_scenario->checkConnectionFailsTimes(2);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 4, ScriptedAssistant::Never());
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, 0}, {2, 0}, {4, kWaiting}, {4, 0}}));
  EXPECT_EQ(internetChecks(), 3);
  m_scenario->advance(m_clock, 5s);
  DrainMainLoop();
  EXPECT_EQ(internetChecks(), 3);
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find("second answer"), std::string::npos) << line;
}

// The user answers question 4 while the checks keep failing: the answer
// ends the step, the timer is cancelled, and no tick reaches the released
// question afterwards.
TEST_F(VerifyTest, AnAnswerToQuestionFourStopsTheTimer) {
  SystemLogCapture log;
  m_scenario->setSystemFlags(kWAN | kLease);
  m_scenario->checkConnectionFailsTimes(1000);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 4,
                      ScriptedAssistant::Reply(kMXPStatus_NotHandled, nullptr, 3500ms));
  EXPECT_EQ(verify(), kMXPStatus_NoError);
  EXPECT_EQ(asked(), (std::vector<Asked>{{1, 0}, {2, 0}, {4, kWaiting}}));
  const int checks = internetChecks();
  EXPECT_GE(checks, 2);
  m_scenario->advance(m_clock, 5s);
  DrainMainLoop();
  EXPECT_EQ(internetChecks(), checks);
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find("released"), std::string::npos) << line;
}

// A cancel while a tick's device check is under way: the step waits for the
// check to end before it lets go of the question, then ends with -6723.
TEST_F(VerifyTest, ACancelDuringATickWaitsForTheCheckBeforeReleasingTheQuestion) {
  SystemLogCapture log;
  m_scenario->setSystemFlags(kWAN | kLease);
  TestLatch checking, release;
  int calls = 0;
  m_sim->setRPCHandler("mxpd.checkConnection", [&](const Dictionary&, wb::ValuePtr*) -> MXPStatus {
    if (++calls == 2) {
      checking.countDown();
      release.waitFor(1);
    }
    return kMXPStatus_TimedOut;
  });
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 4, ScriptedAssistant::Never());
  AssistantContextRef assistant = BSConfiguration_GetAssistantContext(m_context);
  ASSERT_EQ(BSAssistant_SetToRunningState(assistant), kMXPStatus_NoError);
  Worker worker([this] { return _VerifyInternetConnection(m_context, m_ref); });
  for (int second = 0; second < 60 && checking.count() == 0; ++second) {
    SpinMainLoopUntilDoneOrClockWait([&] { return checking.count() > 0; }, 100ms);
    if (checking.count() == 0) m_clock.advance(1s);
  }
  ASSERT_EQ(checking.count(), 1);
  EXPECT_EQ(BSAssistant_Cancel(assistant), kMXPStatus_AssistantCancelled);
  EXPECT_FALSE(SpinMainLoopPollingUntil([&] { return worker.done(); }, 300ms));
  release.countDown();
  ASSERT_TRUE(worker.waitDone());
  EXPECT_EQ(worker.result(), kMXPStatus_Cancelled);
  m_clock.advance(5s);
  DrainMainLoop();
  EXPECT_EQ(calls, 2);
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find("released"), std::string::npos) << line;
}

// The two cable steps: the swap between a replaced base station and the new
// one, and the audio cable.
struct CableStep {
  const char* what;
  MXPStatus (*step)(BSConfigurationContextRef);
  uint32_t flag;
  int32_t number;
  uint32_t start, end;
  bool namesSource;
};
const CableStep kCableSteps[] = {
    {"swap", _SwapConnections, kWAN, eBSConfigurationUIConfigSelector_SwapCabling,
     eBSConfigurationProgressSelector_VerifyConnectionStart, eBSConfigurationProgressSelector_VerifyConnectionComplete,
     true},
    {"audio", _PluginAudioCabling, kBSSystemFlag_AudioCable, eBSConfigurationUIConfigSelector_PlugInAudioCable,
     eBSConfigurationProgressSelector_PluginConnectionStart, eBSConfigurationProgressSelector_PluginConnectionComplete,
     false},
};

class CableTest : public VerifyTest {
 protected:
  void SetUp() override {
    VerifyTest::SetUp();
    Ref<Dictionary> source = wb::testing::SimDevice_CopyBrowseRecord("127.0.0.1:9", {});
    ASSERT_EQ(BSConfiguration_SetModeSourceBaseAndSettings(m_context, eBSConfigurationSettingsMode_Replace,
                                                           source.get(), nullptr),
              kMXPStatus_NoError);
  }
};

// The cable steps return -6757 without asking when the cable is in already.
TEST_F(CableTest, NoUserIsNeededWhenTheCableIsIn) {
  for (const CableStep& c : kCableSteps) {
    SCOPED_TRACE(c.what);
    m_scenario->setSystemFlags(c.flag);
    const size_t reports = m_script.reportCount();
    EXPECT_EQ(run([&] { return c.step(m_context); }), kMXPStatus_NotHandled);
    EXPECT_TRUE(asked().empty());
    const auto all = m_script.reports();
    ASSERT_EQ(all.size(), reports + 1);
    EXPECT_EQ(all.back().selector, c.start);
  }
}

// A cable the user plugs in while its question shows: the monitor answers
// it, the all-clear and the step's end report follow; the swap question
// names both base stations, the audio question the new one alone.
TEST_F(CableTest, ACablePluggedInWhileItsQuestionShowsEndsTheStep) {
  for (const CableStep& c : kCableSteps) {
    SCOPED_TRACE(c.what);
    m_scenario->setSystemFlags(0);
    whileAsked(c.number, 2s, [this, flag = c.flag] { m_scenario->addSystemFlags(flag); });
    const size_t questions = m_script.questionCount();
    const size_t reports = reportSelectors().size();
    EXPECT_EQ(run([&] { return c.step(m_context); }), kMXPStatus_NoError);
    const std::vector<Asked> all = asked();
    EXPECT_EQ(std::vector<Asked>(all.begin() + questions, all.end()),
              (std::vector<Asked>{{c.number, kWaiting}, {c.number, 0}}));
    const Ref<Dictionary> params = m_script.questions()[questions].params;
    const wb::Value* shown = params->get(kBSAssistantCallback_Configuration_UIConfigParamDict);
    ASSERT_TRUE(shown && shown->asDictionary());
    EXPECT_TRUE(shown->asDictionary()->get(kBSConfigurationSwapCabling_TargetBase));
    EXPECT_EQ(shown->asDictionary()->get(kBSConfigurationSwapCabling_SourceBase) != nullptr, c.namesSource);
    const std::vector<uint32_t> selectors = reportSelectors();
    EXPECT_EQ(std::vector<uint32_t>(selectors.begin() + reports, selectors.end()),
              (std::vector<uint32_t>{c.start, c.end}));
  }
}

// The guest network prompt shows only for a network the user chose to
// create, on a device with guest networks and NAT on.
TEST_F(VerifyTest, TheGuestPromptShowsOnlyForAChosenCreateWithNAT) {
  struct Case {
    const char* what;
    uint32_t mode;
    bool automatic;
    bool nat;
    bool prompt;
  };
  Ref<Dictionary> options = Dictionary::create();
  for (const Case& c : {Case{"create", eBSConfigurationSettingsMode_CreateNetwork, false, true, true},
                        Case{"join", eBSConfigurationSettingsMode_JoinNetwork, false, true, false},
                        Case{"automatic", eBSConfigurationSettingsMode_CreateNetwork, true, true, false},
                        Case{"no NAT", eBSConfigurationSettingsMode_CreateNetwork, false, false, false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, c.mode, options.get()), 0);
    ASSERT_EQ(BSConfiguration_SetSettingsModeIsAutomatic(m_context, c.automatic), 0);
    ASSERT_EQ(BSSetPropertyBoolByCode(m_ref, MXPCode("raNA"), c.nat), kMXPStatus_NoError);
    const size_t before = asked().size();
    EXPECT_EQ(run([this] { return _ShowAdditionalConfigurationUI(m_context); }), kMXPStatus_NoError);
    EXPECT_EQ(asked().size() - before, c.prompt ? 1u : 0u);
    if (c.prompt) { EXPECT_EQ(asked().back(), (Asked{eBSConfigurationUIConfigSelector_GuestNetwork, kNoStatus})); }
  }
}

// The guest prompt's answer becomes the guest network of the model.
TEST_F(VerifyTest, TheGuestAnswerGoesIntoTheModel) {
  Ref<Dictionary> options = Dictionary::create();
  ASSERT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, eBSConfigurationSettingsMode_CreateNetwork,
                                                                options.get()),
            0);
  ASSERT_EQ(BSSetPropertyBoolByCode(m_ref, MXPCode("raNA"), true), kMXPStatus_NoError);
  Ref<Dictionary> results = Dictionary::create();
  results->set(kBSAutoGuessSetupOptionKey_GuestNetwork_On, wb::MakeBoolean(true));
  results->set(kBSAutoGuessSetupOptionKey_GuestNetwork_Name, wb::MakeString("Loft Guests"));
  results->set(kBSAutoGuessSetupOptionKey_GuestNetwork_Security, wb::MakeNumber(1));
  Ref<Dictionary> answer = Dictionary::create();
  answer->set(kBSAssistantCallback_Configuration_UIConfigResultsDict, results);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_GuestNetwork,
                      ScriptedAssistant::Reply(0, answer));
  EXPECT_EQ(run([this] { return _ShowAdditionalConfigurationUI(m_context); }), kMXPStatus_NoError);
  const Ref<Dictionary> params = m_script.questions().back().params;
  const wb::Value* shown = params->get(kBSAssistantCallback_Configuration_UIConfigParamDict);
  ASSERT_TRUE(shown && shown->asDictionary());
  for (const char* key : {kBSConfigurationUIConfig_TargetBaseKey, kBSConfigurationUIConfig_BaseNameKey,
                          kBSConfigurationUIConfig_NetworkameKey})
    EXPECT_TRUE(shown->asDictionary()->get(key)) << key;
  wb::ValuePtr name;
  ASSERT_EQ(BSCopyPropertyCF(m_ref, "WiFi.radios.[*].bsGN", &name), kMXPStatus_NoError);
  ASSERT_TRUE(name && name->asString());
  EXPECT_EQ(name->asString()->str(), "Loft Guests");
}

// On a device that offers sending diagnostics, the prompt's answer must
// carry "sttE": without results it ends with -6728; a skip leaves it unset.
class DiagnosticsTest : public VerifyTest {
 protected:
  void SetUp() override { start({MXPCode("AMon"), MXPCode("AnSt")}); }
};

TEST_F(DiagnosticsTest, TheDiagnosticsAnswerMustCarryItsChoice) {
  struct Case {
    const char* what;
    MXPStatus answer;
    bool withResults;
    MXPStatus result;
  };
  const Case cases[] = {Case{"without results", 0, false, kMXPStatus_NoMemory},
                        Case{"skipped", kMXPStatus_NotHandled, false, kMXPStatus_NoError},
                        Case{"with results", 0, true, kMXPStatus_NoError}};
  // The answers are given in the order of the cases.
  for (const Case& c : cases) {
    Ref<Dictionary> answer;
    if (c.withResults) {
      Ref<Dictionary> results = Dictionary::create();
      results->set("sttE", wb::MakeBoolean(true));
      answer = Dictionary::create();
      answer->set(kBSAssistantCallback_Configuration_UIConfigResultsDict, results);
    }
    m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_DiagnosticsAndUsage,
                        ScriptedAssistant::Reply(c.answer, answer));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run([this] { return _ShowAdditionalConfigurationUI(m_context); }), c.result);
    EXPECT_EQ(asked().back(), (Asked{eBSConfigurationUIConfigSelector_DiagnosticsAndUsage, kNoStatus}));
  }
  bool send = false;
  ASSERT_EQ(BSGetPropertyBoolByCode(m_ref, MXPCode("sttE"), &send), kMXPStatus_NoError);
  EXPECT_TRUE(send);
}

// Verification needs a device that reports its status and can be monitored.
TEST_F(VerifyTest, ADeviceWithoutMonitoringIsNotVerified) {
  Ref<Dictionary> found;
  EXPECT_EQ(_VerifyConnections(m_context, nullptr, m_record.get(), &found), kMXPStatus_BadArgument);
  EXPECT_EQ(_VerifyPPPoECredentials(m_context), kMXPStatus_Unsupported);
  EXPECT_EQ(_VerifyPPPoECredentials(nullptr), kMXPStatus_BadArgument);
}

class UnmonitoredVerifyTest : public VerifyTest {
 protected:
  void SetUp() override { start({}); }
};

TEST_F(UnmonitoredVerifyTest, IsUnsupported) {
  Ref<Dictionary> found;
  EXPECT_EQ(_VerifyConnections(m_context, m_ref, m_record.get(), &found), kMXPStatus_Unsupported);
  EXPECT_TRUE(asked().empty());
}

}  // namespace
