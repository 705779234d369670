// The assistant's state machine end to end on the simulated network world,
// with the real controllers behind it (AssistantControllerFronts) and the
// host's Wi-Fi (AssistantHostWiFi): a scripted user in the view
// controller's place answers what the machine shows, a click at a time,
// and tells the application delegate when the assistant ends. The host is
// on the open network "Home"; the unconfigured base station "New" is seen
// by its own network "Wavebox 81".
#include "setup/assistant/assistant_controller_fronts.h"
#include "setup/assistant/assistant_host_wifi.h"

#include "core/log/log.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "engines/stepbystep/sbs_keys.h"
#include "engines/stepbystep/sbs_steps.h"
#include "host/syslog/system_log.h"
#include "settings/settings_table.h"
#include "setup/controllers/autoguess_controller_test_support.h"
#include "setup/controllers/front_values.h"
#include "testing/assistant_script/scripted_assistant_machine.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

constexpr char kTypedBasePassword[] = "typed-admin-5h2k";
constexpr char kTypedNetworkPassword[] = "typed-wifi-8d3j";

Ref<Dictionary> Dict(std::initializer_list<std::pair<const char*, wb::ValuePtr>> entries) {
  Ref<Dictionary> dictionary = Dictionary::create();
  for (const auto& [key, value] : entries) dictionary->set(key, value);
  return dictionary;
}

class AssistantEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    LocString_SetCurrentTable("SetupRecommendations");
    // What the application sets up at start-up.
    SettingsProtocol_Initialize();
    BSSetDefaultProfileName("Profile 1");
    // The radio fixture's own networks are out of reach: the recommendation
    // sees "Home" and the new base station's network only.
    for (const char* bssid : {"02:11:22:33:44:01", "02:11:22:33:44:02", "02:11:22:33:44:10", "02:11:22:33:44:20",
                              "02:11:22:33:44:30", "02:11:22:33:44:40"}) {
      m_world.wifi().radio->setNetworkVisible(bssid, false);
    }
    m_world.addNetwork("Home", "02:31:00:00:00:01", "", "10.31.0.5");
    ASSERT_EQ(m_world.joinHost("Home", ""), kMXPStatus_NoError);
  }
  void TearDown() override {
    // A question still shown is answered as cancelled, and what the
    // controllers still run ends on the clock, before they are released.
    if (m_machine && m_machine->state() != kAssistantUIState_Finishing) {
      m_machine->cancelCurrentAssistantState(true);
    }
    for (int step = 0; step < 30; ++step) {
      SpinMainLoopPollingUntil([] { return false; }, 5ms);
      m_world.advance(10s);
    }
    m_machine.reset();
    DrainMainLoop();
    m_world.tearDown();
    LocString_ClearCurrentTable();
    LogUtils_ApplyConfigString(".*:level=notice");
  }

  // "New" as it comes out of its box, with the capabilities a setup needs:
  // `features` beyond minimal restarts and WPA.
  NetworkWorld::Station& addNew(std::vector<MXPPropertyCode> features = {}) {
    StationConfig config = NewStation(StationConfig::Reach::WiFi);
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("WPA-"), MXPCode("AES-")};
    config.features.insert(config.features.end(), features.begin(), features.end());
    config.hostAddress = "10.81.0.20";
    NetworkWorld::Station& station = m_world.addStation(config);
    // Its status lists no problem.
    EXPECT_EQ(station.sim->setProperty(MXPCode("sySt"), *Dict({{"problems", wb::Array::create()}})),
              kMXPStatus_NoError);
    return station;
  }
  // The machine over the real controllers; the scripted user answers the
  // controllers' own questions.
  void makeMachine() {
    m_machine = std::make_unique<AssistantUIController>(std::make_unique<AssistantControllerFronts>(&m_user), &m_wifi);
    m_machine->setDelegate(&m_view);
    m_machine->setTargetMACAddress(MakeString(kNewRadioMAC));
    m_wifi.setJoinCompletion([this](MXPStatus status) { m_machine->restoreNetworkDone(status); });
    // The window tells the application delegate of the end it was handed.
    m_view.react = [this, next = m_view.react](const std::string& line) {
      if (line.rfind("done ", 0) == 0) m_user.waveboxAssistantCompleteResult(nullptr, std::stoi(line.substr(5)));
      if (next) next(line);
    };
  }
  // Setup on the recommendation's page, with the passwords it asked for.
  void takeTheRecommendation() {
    EXPECT_EQ(m_machine->startSetupFromAutoGuessRecommendation(
                  Dict({{kSBSKey_BasePassword, MakeString(kTypedBasePassword)},
                        {kSBSKey_NetworkPassword, MakeString(kTypedNetworkPassword)}})
                      .get()),
              kMXPStatus_NoError);
  }
  // What the user does on each page, set before the machine is made.
  void onLine(std::function<void(const std::string&)> react) { m_view.react = std::move(react); }

  bool advanceUntil(const std::function<bool()>& done, ClockDuration limit = 30min) {
    for (ClockDuration moved{0}; moved <= limit; moved += 1s) {
      if (SpinMainLoopPollingUntil(done, 20ms)) return true;
      m_world.advance(1s);
    }
    return done();
  }
  bool saw(const std::string& line) const {
    return std::find(m_view.lines.begin(), m_view.lines.end(), line) != m_view.lines.end();
  }
  size_t count(const std::string& line) const { return std::count(m_view.lines.begin(), m_view.lines.end(), line); }
  std::string trail() const {
    std::string all;
    for (const std::string& line : m_view.lines) all += line + "\n";
    return all;
  }
  std::vector<std::string> linesWithSecrets() const {
    std::vector<std::string> found;
    for (const std::string& line : m_log.texts()) {
      for (const char* secret : {kTypedBasePassword, kTypedNetworkPassword}) {
        if (line.find(secret) != std::string::npos) found.push_back(line);
      }
    }
    return found;
  }

  NetworkWorld m_world;  // installs the manual clock
  SystemLogCapture m_log;
  ScriptedUser m_user;
  RecordingAssistantView m_view;
  AssistantHostWiFi m_wifi;
  std::unique_ptr<AssistantUIController> m_machine;
};

// The recommendation for the new base station is taken with the passwords
// the page asked for; the setup writes the device and ends in state 9, and
// Done closes the assistant at once: a success never rejoins "Home".
TEST_F(AssistantEndToEndTest, ACreateOnAnUnconfiguredBaseStationSucceeds) {
  LogUtils_ApplyConfigString(".*:level=chatty");  // every line, none with a password
  NetworkWorld::Station& fresh = addNew();
  onLine([this](const std::string& line) {
    if (line == "recommendationResult 0") {
      takeTheRecommendation();
    }
  });
  makeMachine();
  ASSERT_EQ(m_machine->startAutoGuess(), kMXPStatus_NoError);
  EXPECT_EQ(m_machine->state(), kAssistantUIState_Recommending);
  EXPECT_EQ(FrontValue_Text(m_machine->lastAssociatedInfo(), "SSID_STR"), "Home");
  ASSERT_TRUE(advanceUntil([&] { return m_machine->state() == kAssistantUIState_Succeeded ||
                                        m_machine->state() == kAssistantUIState_Failed; }))
      << trail();
  ASSERT_EQ(m_machine->state(), kAssistantUIState_Succeeded) << trail();
  const Dictionary* primary =
      AutoGuessController::primaryRecommendationDictionaryFromCompletionDict(m_machine->guessCompleteDict());
  EXPECT_EQ(FrontValue_Text(primary, kBSAutoGuess_Recommendation), kBSSetupRecommend_OfferCreate);
  // The trail of pages: the recommendation, the setup, its writing stage, its result.
  EXPECT_TRUE(saw("recommendationStatus"));
  EXPECT_TRUE(saw("setupStatus"));
  EXPECT_TRUE(std::any_of(m_view.lines.begin(), m_view.lines.end(),
                          [](const std::string& line) { return line.rfind("progress 8 ", 0) == 0; }));
  EXPECT_EQ(count("setupResult 0"), 1u);
  EXPECT_EQ(m_view.lastSetupPrompt.find("couldn"), std::string::npos) << m_view.lastSetupPrompt;
  // The device took the typed password; the host stays where the setup left it.
  EXPECT_EQ(fresh.sim->password(), kTypedBasePassword);
  EXPECT_EQ(m_machine->lastAssociatedInfo(), nullptr);
  const std::string after = m_world.hostNetwork();
  EXPECT_EQ(m_machine->doneWithAssistant(false), kMXPStatus_NoError);
  DrainMainLoop();
  EXPECT_EQ(m_world.hostNetwork(), after);
  EXPECT_FALSE(m_machine->awaitingRestore());
  const std::vector<std::string> lines = m_log.texts();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("setup options: ") != std::string::npos && line.find(kAssistantRedaction_Mask) != std::string::npos;
  }));
  EXPECT_TRUE(linesWithSecrets().empty()) << linesWithSecrets().front();
}

// Other options: the manual path creates a network; the guest network
// prompt of its setup is answered with Back, which ends that setup and
// resumes the manual path at its last page. Taken again, the setup runs
// with the guest network skipped and succeeds.
TEST_F(AssistantEndToEndTest, BackFromTheSetupResumesTheManualPath) {
  NetworkWorld::Station& fresh = addNew({MXPCode("GstN")});
  ASSERT_EQ(fresh.sim->setProperty(MXPCode("raNA"), *wb::MakeBoolean(true)), kMXPStatus_NoError);
  int configPages = 0;  // the configuration pages shown
  int guestPrompts = 0;
  onLine([&](const std::string& line) {
    if (line == "recommendationResult 0" && !m_machine->fronts().hasStepByStep()) {
      EXPECT_EQ(m_machine->startStepByStepFromAutoGuessRecommendation(), kMXPStatus_NoError);
    } else if (line == "step 1") {
      m_machine->presentUIForStepByStepNextStepResultWithOptions(
          0, Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(kSBSSelectorChoice_Create)}}).get());
    } else if (line == "step 2") {
      ++configPages;
      m_machine->presentUIForStepByStepNextStepResultWithOptions(
          0, Dict({{kSBSKey_BaseName, MakeString("Cabin Box")},
                   {kSBSKey_BasePassword, MakeString(kTypedBasePassword)},
                   {kSBSKey_NetworkName, MakeString("Cabin")},
                   {kSBSKey_NetworkPassword, MakeString(kTypedNetworkPassword)}})
                 .get());
    } else if (line == "prompt 8") {
      m_machine->showUIConfigPromptResultWithOptions(++guestPrompts == 1 ? kMXPStatus_PromptCancelled
                                                                          : kMXPStatus_NotHandled,
                                                     nullptr);
    }
  });
  makeMachine();
  ASSERT_EQ(m_machine->startAutoGuess(), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return m_machine->state() == kAssistantUIState_Succeeded ||
                                        m_machine->state() == kAssistantUIState_Failed; }))
      << trail();
  ASSERT_EQ(m_machine->state(), kAssistantUIState_Succeeded) << trail();
  EXPECT_EQ(guestPrompts, 2) << trail();
  // Back: the setup ended as -6769, the manual path started again and
  // showed its configuration page once more.
  const auto at = [&](const std::string& line, size_t from = 0) {
    return std::find(m_view.lines.begin() + from, m_view.lines.end(), line) - m_view.lines.begin();
  };
  const size_t back = at("setupResult -6769");
  ASSERT_LT(back, m_view.lines.size()) << trail();
  EXPECT_GT(back, at("prompt 8"));
  EXPECT_LT(at("stepByStepStart", back), at("step 2", back));
  EXPECT_LT(at("step 2", back), at("setupResult 0", back));
  EXPECT_EQ(configPages, 2);
  EXPECT_EQ(count("stepResult 0"), 2u);
  EXPECT_EQ(fresh.config.networkName, "Cabin");
  EXPECT_EQ(fresh.sim->password(), kTypedBasePassword);
  EXPECT_EQ(m_machine->doneWithAssistant(false), kMXPStatus_NoError);
  EXPECT_TRUE(linesWithSecrets().empty()) << linesWithSecrets().front();
}

// A cancel while the setup, on the new base station's network, asks about
// its Internet connection (the device reports no WAN link), as the Cancel
// button does it: a forced cancel answers the question as cancelled, Done
// is held while the host joins "Home" again straight from that network,
// and the end reaches the application delegate as -6723. The device keeps
// its factory password.
TEST_F(AssistantEndToEndTest, ACancelDuringTheSetupHoldsDoneUntilHomeIsJoinedAgain) {
  NetworkWorld::Station& fresh = addNew({MXPCode("AMon")});
  Ref<wb::Array> problems = wb::Array::create();
  problems->append(MakeString("waNL"));
  ASSERT_EQ(fresh.sim->setProperty(MXPCode("sySt"), *Dict({{"problems", problems}})), kMXPStatus_NoError);
  MXPStatus cancelled = 1, done = 1;
  std::string hostAtCancel;
  int32_t stateAtCancel = -1;
  onLine([&](const std::string& line) {
    if (line == "recommendationResult 0") {
      takeTheRecommendation();
    } else if (line.rfind("ask ", 0) == 0 && hostAtCancel.empty()) {
      hostAtCancel = m_world.hostNetwork();
      stateAtCancel = m_machine->state();
      cancelled = m_machine->cancelCurrentAssistantState(true);
      done = m_machine->doneWithAssistant(false);
    }
  });
  makeMachine();
  ASSERT_EQ(m_machine->startAutoGuess(), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return !m_user.assistantEnds().empty(); })) << trail();
  EXPECT_EQ(hostAtCancel, fresh.config.networkName);
  EXPECT_EQ(stateAtCancel, kAssistantUIState_Verifying);
  EXPECT_EQ(cancelled, kMXPStatus_NoError);
  EXPECT_EQ(done, kAssistantStatus_Held);
  EXPECT_EQ(m_machine->state(), kAssistantUIState_Finishing);
  ASSERT_EQ(m_user.assistantEnds().size(), 1u);
  EXPECT_EQ(m_user.assistantEnds()[0].result, kMXPStatus_Cancelled);
  EXPECT_EQ(count("done -6723"), 1u);
  EXPECT_EQ(m_world.hostNetwork(), "Home");
  EXPECT_FALSE(saw("setupResult 0"));
  EXPECT_EQ(fresh.sim->password(), MXPDefaultDevicePassword());
}

}  // namespace
