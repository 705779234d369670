#include "engines/stepbystep/sbs_steps.h"

#include "engines/stepbystep/sbs_steps_test_support.h"
#include "testing/basestation_sim/sim_scenario.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace sbs_test;
using namespace std::chrono_literals;
using wb::testing::SimScenario;

// What the device's remote browse `uuid` reports of `station` on its WAN port.
Ref<Dictionary> SeenOnWAN(const std::string& uuid, const NetworkWorld::Station& station) {
  Ref<Dictionary> event = wb::testing::SimRemoteBrowseEvent(uuid, station.config.radioMAC, "", {"wan"});
  const_cast<Dictionary*>(DictOf(DictOf(DictOf(event.get(), "MXPRemoteHailnet"), "eventData"), "txt"))
      ->set("waMA", wb::MakeString(station.config.wanMAC));
  return event;
}

class StepMachineWorldTest : public StepMachineTest {
 protected:
  // The index in the script's events of the first question of selector 1
  // for `step`; -1 when none.
  ptrdiff_t eventOfStep(int32_t step) {
    const auto events = m_script.events();
    const auto questions = m_script.questions();
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i].kind != ScriptedAssistant::Event::Kind::Question) continue;
      const auto& question = questions[events[i].index];
      if (question.selector == eAssistantCallback_EngineSpecific && question.step == step)
        return static_cast<ptrdiff_t>(i);
    }
    return -1;
  }
};

// Replacing a router of another maker: the page of the connection step is
// held by the interface; 5 s in, the WAN cable goes in and the device's
// monitor answers the page's question. The reset command follows, the run
// goes on at step 14, and the Continue the user then gives on the old page
// reaches nothing.
TEST_F(StepMachineWorldTest, TheConnectionStepGoesOnWhenTheDeviceReportsItsLink) {
  NetworkWorld::Station& target = addTarget();
  setTarget(target);
  SimScenario scenario(*target.sim);
  const ClockDuration offset = m_world.elapsed() - scenario.elapsed();
  scenario.handOver([this, offset](ClockDuration when, std::function<void()> action) {
    m_world.at(offset + when, std::move(action));
  });
  scenario.systemFlagsAt(5s, kBSSystemFlag_WANLink);
  const ClockDuration started = m_world.elapsed();

  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Replace);
  choose(eSBSStep_ReplaceChoice, kSBSSelectorChoice_ReplaceOtherRouter);
  m_script.scriptStep(eAssistantCallback_EngineSpecific, eSBSStep_ReplaceOther_Connections, ScriptedAssistant::Hold());
  std::atomic<MXPStatus> lateContinue{1};
  std::atomic<bool> connectionPageSeen{false};
  continuePage(eSBSStep_ReplaceOther_Config, [&](const Dictionary&) {
    // The user presses Continue on the connection page only now.
    for (const auto& question : m_script.questions()) {
      if (question.step != eSBSStep_ReplaceOther_Connections) continue;
      connectionPageSeen.store(true);
      lateContinue.store(m_script.answer(question.handle, kMXPStatus_NoError));
    }
    return Dict({{kSBSKey_BaseName, wb::MakeString("Router Box")}});
  });

  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_GE(m_world.elapsed() - started, 5s);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 10, 13, 14}));
  // The reset command came between the connection page and the next one.
  const ptrdiff_t connection = eventOfStep(eSBSStep_ReplaceOther_Connections);
  const ptrdiff_t reset = eventOfStep(kSBSQuestionStep_ResetContext);
  const ptrdiff_t next = eventOfStep(eSBSStep_ReplaceOther_Config);
  ASSERT_GE(connection, 0);
  EXPECT_LT(connection, reset);
  EXPECT_LT(reset, next);
  EXPECT_TRUE(connectionPageSeen.load());
  EXPECT_NE(lateContinue.load(), kMXPStatus_NoError);
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_Create);
}

// Extending over Ethernet with the host's Wi-Fi off: the target's WAN link
// is up, so step 5 asks nothing; the target's remote browse on the device
// ("remoteHailnet.browse") sees the wired base station, which the host's
// browse finds too: step 6 is shown with it, and step 5 has left the history.
TEST_F(StepMachineWorldTest, ExtendOverEthernetFindsTheWiredBaseStationThroughTheTargetsRemoteBrowse) {
  const NetworkWorld::Station& wired =
      addBase("Wired Base", "Wired Net", "02:70:00:00:00:01", "02:70:00:00:00:00", StationConfig::Reach::Wired);
  NetworkWorld::Station& target = addTarget(kBSSystemFlag_WANLink, {MXPCode("rbjr")});
  target.sim->setRemoteBrowse({"browse-1", {SeenOnWAN("browse-1", wired)}, false});
  setTarget(target);
  m_world.wifi().radio->setPower(false);

  choose(eSBSStep_CreateExtendOrReplace, kSBSSelectorChoice_Extend);
  continuePage(eSBSStep_ExtendWired_Config, [](const Dictionary& params) {
    return Dict({{kSBSKey_SourceBase, Retained(DictOf(&params, kSBSKey_SourceBase))}});
  });
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  ASSERT_EQ(shownSteps(), (std::vector<int32_t>{1, 6}));
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(NameOf(DictOf(pages()[1].params.get(), kSBSKey_SourceBase)), "Wired Base");
  Ref<Dictionary> params;
  ASSERT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_NoError);
  EXPECT_EQ(IntOf(params.get(), kSBSKey_Step), eSBSStep_ExtendWired_Config);
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_ExtendOverEthernet);
  EXPECT_EQ(NameOf(DictOf(result.get(), kSBSKey_Result_SourceBase)), "Wired Base");
}

// Extending the maker's network through a base station that the target
// also sees on its WAN side: the result is an extension over Ethernet.
TEST_F(StepMachineWorldTest, ExtendingABaseStationWiredToTheTargetIsAnExtensionOverEthernet) {
  const NetworkWorld::Station& home = addBase("Home Base", "Home Net", "02:40:00:00:00:01", "02:40:00:00:00:00");
  ASSERT_EQ(m_world.joinHost("Home Net", ""), kMXPStatus_NoError);
  NetworkWorld::Station& target = addTarget(kBSSystemFlag_WANLink, {MXPCode("rbjr")});
  target.sim->setRemoteBrowse({"browse-2", {SeenOnWAN("browse-2", home)}, false});
  setTarget(target);
  extendWithWhatIsPreselected();
  Ref<Dictionary> result;
  EXPECT_EQ(run(&result), kMXPStatus_NoError);
  EXPECT_EQ(shownSteps(), (std::vector<int32_t>{1, 7, 8}));
  ASSERT_TRUE(result);
  EXPECT_EQ(IntOf(result.get(), kSBSKey_Result_ConfigurationChoice), kSBSConfigChoice_ExtendOverEthernet);
  EXPECT_EQ(NameOf(DictOf(result.get(), kSBSKey_Result_SourceBase)), "Home Base");
}

}  // namespace
