/*
 * Runs _VerifyConnections on a worker against a simulated base station while the test moves the
 * world's clock, and checks that the host returns to the device's network and that the questions
 * about the WAN end without an answer. The fixture first browses for the station, targets and
 * reads it, and only then moves the host to another network. After that the scenario's events run
 * on the world's clock, so the same advances drive both the device and the code under test. The
 * outcome is judged from the questions and reports the scripted assistant recorded.
 */
#include "engines/configuration/bs_configuration_verify.h"

#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "testing/basestation_sim/sim_scenario.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::SimScenario;
using wb::testing::StationConfig;

// A new base station on its own Wi-Fi network whose WAN port a scenario
// scripts in the world's time; the host has moved to another network since
// it read the device.
class VerifyWorldTest : public ConfigurationWorldTest {
 protected:
  // Failures are noted with EXPECT because gtest's ASSERT macros need a function returning void.
  // When the browse finds nothing, the early return leaves m_ref null, and the caller must check
  // that before going on.
  NetworkWorld::Station& readStationFromElsewhere() {
    StationConfig config;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("AMon")};
    NetworkWorld::Station& station = m_world.addStation(config);
    m_scenario = std::make_unique<SimScenario>(*station.sim);
    m_scenario->setProblems({"waNL"});
    EXPECT_EQ(m_world.joinHost(config.networkName, config.wifiPassword), 0);
    Ref<wb::Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(m_assistant, wb::MakeString(config.radioMAC).get(), nullptr, false, 30,
                                            &found);
    });
    EXPECT_TRUE(advanceUntil([&] { return browse.done(); }));
    EXPECT_EQ(browse.result(), kMXPStatus_NoError);
    if (!found || found->empty()) return station;
    // Retained because `found` is a local array, while the test still passes this record to
    // _VerifyConnections.
    m_record = Ref<Dictionary>::retain(found->at(0)->asDictionary());
    EXPECT_EQ(BSConfiguration_SetTargetBase(m_context, m_record.get()), kMXPStatus_NoError);
    BSConfiguration_GetTargetBSRef(m_context, &m_ref);
    EXPECT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(config.adminPassword).get()), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> read = readRequest();
    EXPECT_TRUE(read && read->status == kMXPStatus_NoError);
    m_world.addNetwork("Cafe", "02:20:00:00:00:01", "", "10.88.0.20");
    EXPECT_EQ(m_world.joinHost("Cafe", ""), 0);
    // From here the world runs the scenario, its times counted from now.
    const ClockDuration offset = m_world.elapsed() - m_scenario->elapsed();
    // `offset` is captured by value because the actions run after this function has returned. If
    // the world stands at 40 s and the scenario at 2 s, the offset is 38 s, and an event scripted
    // for 5 s fires at world time 43 s.
    m_scenario->handOver([this, offset](ClockDuration when, std::function<void()> action) {
      m_world.at(offset + when, std::move(action));
    });
    return station;
  }
  // Reduces the engine-specific questions to (step, status) pairs in the order asked. A question
  // without a numeric status gets 1, so it cannot pass for the 0 that the test looks for; one
  // without a step gets 0.
  std::vector<std::pair<int32_t, int32_t>> asked() {
    std::vector<std::pair<int32_t, int32_t>> found;
    for (const ScriptedAssistant::Question& question : m_script.questions()) {
      if (question.selector != eAssistantCallback_EngineSpecific) continue;
      int32_t status = 1;
      const wb::Value* value = question.params->get(kBSAssistantCallback_Configuration_UIConfigConnectionStatusOSStatus);
      if (value && value->asNumber()) status = static_cast<int32_t>(value->asNumber()->int64Value());
      found.emplace_back(question.step.value_or(0), status);
    }
    return found;
  }

  std::unique_ptr<SimScenario> m_scenario;
  Ref<Dictionary> m_record;
  BSRef m_ref = nullptr;
};

// The host joins the device's network again and finds it there (the record
// found is handed out); the WAN cable goes in 5 s into the scenario, the
// lease comes at 8 s and the Internet after three checks, so every question
// ends without the user.
TEST_F(VerifyWorldTest, VerificationFollowsTheDeviceToItsNetworkAndWaitsOutTheScenario) {
  NetworkWorld::Station& station = readStationFromElsewhere();
  ASSERT_TRUE(m_ref);
  m_scenario->systemFlagsAt(5s, kBSSystemFlag_WANLink);
  m_scenario->problemsAt(5s, {});
  m_scenario->systemFlagsAt(8s, kBSSystemFlag_DHCPLease);
  // Two failed checks and then a good one make the count of 3 expected below.
  m_scenario->checkConnectionFailsTimes(2);
  // These three questions are never answered by the script, so verification can get past them only
  // by noticing the device's changed state itself.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_PlugInEthernetCable,
                      ScriptedAssistant::Never());
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_DHCPOrPPPoESeen,
                      ScriptedAssistant::Never());
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eBSConfigurationUIConfigSelector_InternetCheckFailed,
                      ScriptedAssistant::Never());
  // The set-up has already produced reports of its own; counting from here keeps them out of the
  // final comparison.
  const size_t reportsBefore = m_script.reportCount();
  Ref<Dictionary> found;
  Worker verify([&] { return _VerifyConnections(m_context, m_ref, m_record.get(), &found); });
  ASSERT_TRUE(advanceUntil([&] { return verify.done(); }));
  ASSERT_TRUE(verify.waitDone());
  DrainMainLoop();
  EXPECT_EQ(verify.result(), kMXPStatus_NoError);
  EXPECT_TRUE(found);
  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  EXPECT_EQ(m_scenario->checkConnectionCount(), 3);
  const auto questions = asked();
  // The four pairs looked for below are all different, so fewer than four questions cannot be
  // right. The check also keeps the index size() - 2 in range.
  ASSERT_GE(questions.size(), 4u);
  EXPECT_NE(std::find(questions.begin(), questions.end(), std::make_pair(1, 0)), questions.end());
  EXPECT_NE(std::find(questions.begin(), questions.end(), std::make_pair(2, 0)), questions.end());
  // The last step is shown as waiting first and then with status 0, with no other question between
  // or after them.
  EXPECT_EQ(questions[questions.size() - 2], std::make_pair(4, static_cast<int32_t>(kBSConfigurationConnectionStatus_Waiting)));
  EXPECT_EQ(questions.back(), std::make_pair(4, 0));
  std::vector<uint32_t> verifyReports;
  const auto all = m_script.reports();
  for (size_t i = reportsBefore; i < all.size(); ++i) {
    if (all[i].selector == eBSConfigurationProgressSelector_VerifyConnectionStart ||
        all[i].selector == eBSConfigurationProgressSelector_VerifyConnectionComplete)
      verifyReports.push_back(all[i].selector);
  }
  EXPECT_EQ(verifyReports, (std::vector<uint32_t>{eBSConfigurationProgressSelector_VerifyConnectionStart,
                                                   eBSConfigurationProgressSelector_VerifyConnectionComplete}));
}

}  // namespace
