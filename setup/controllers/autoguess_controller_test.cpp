// AutoGuessController in the simulated network world: the fake DNS-SD, the
// simulated Wi-Fi and the test clock; the scripted user as its delegates.
#include "setup/controllers/autoguess_controller.h"

#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/mxp/mxp_header.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "host/prefs/preferences.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/autoguess_controller_test_support.h"
#include "core/values/cf_typed_value.h"
#include "engines/assistant/bs_assistant_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace std::chrono_literals;
using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using Step = ScriptedRecommendationUser::Step;

// Null when the outer dictionary is null, the key is missing or the value is no dictionary, so
// calls can be nested without checks. The result is borrowed and lives only as long as the outer
// dictionary.
const Dictionary* DictOf(const Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// With Wi-Fi off the scan is done at once and the first record ends the
// browse 2 s later; the input says the host uses no Wi-Fi and names the
// target by the record the browse found.
TEST_F(AutoGuessControllerTest, WithWiFiOffTheBrowseUsesTheShortQuietPeriod) {
  m_world.addStation(NewStation(StationConfig::Reach::Wired));
  // The power goes off before the run starts: the run then has no scan to wait for, and the browse
  // alone decides when the guess begins.
  m_world.wifi().radio->setPower(false);
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->wifiScanStatus(), kAutoGuessPart_Done);
  EXPECT_EQ(m_controller->hailnetBrowseStatus(), kAutoGuessPart_Running);
  const auto took = browseTime();
  ASSERT_TRUE(took);
  // Both bounds matter: under 2 s the quiet period was cut short, and at 3 s or more a longer
  // limit was at work, such as the 15 s of a browse that hears nothing.
  EXPECT_GE(*took, 2s);
  EXPECT_LT(*took, 3s);
  // The input is built on its own thread and handed back through the main loop, so the end of the
  // browse doesn't yet mean that guessInput() is set.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->guessInput() != nullptr; }));
  const Dictionary* input = m_controller->guessInput();
  const wb::Value* notUsing = input->get(kBSAutoGuessContext_HostNotUsingWireless);
  EXPECT_TRUE(notUsing && notUsing->asBoolean() && notUsing->asBoolean()->value());
  EXPECT_EQ(Text(DictOf(input, kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord), "name"), "New");
  // Without Wi-Fi the key is left out altogether; a reader of the input must not expect an empty
  // list.
  EXPECT_FALSE(input->get(kBSAutoGuessContext_HostScannedNetworks));
  ASSERT_FALSE(m_recommendations.steps().empty());
  EXPECT_EQ(m_recommendations.steps()[0], (Step{kAutoGuessUISelector_Initializing, "<none>"}));
  // The assistant hears of the target once in the run, although the target was given only as an
  // address and its name came from the browse.
  ASSERT_EQ(m_recommendations.targetInfos().size(), 1u);
}

// No station is added, so no record ever starts the short quiet period and only the overall limit
// can end the browse.
TEST_F(AutoGuessControllerTest, NothingHeardEndsTheBrowseAt15Seconds) {
  m_world.wifi().radio->setPower(false);
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  const auto took = browseTime();
  ASSERT_TRUE(took);
  EXPECT_GE(*took, 15s);
  EXPECT_LT(*took, 16s);
}

// A removal 1 s in moves the end to 5 s after it, past the 2 s of the first record.
TEST_F(AutoGuessControllerTest, ARemovalMovesTheEndFiveSecondsOn) {
  // Held by reference because the removal below changes the station in the world itself, not a
  // copy.
  NetworkWorld::Station& station = m_world.addStation(NewStation(StationConfig::Reach::Wired));
  m_world.wifi().radio->setPower(false);
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  // Taken after the run has begun, so that the removal falls 1 s into the browse and not 1 s into
  // the world's time.
  const ClockDuration start = m_world.elapsed();
  m_world.at(start + 1s, [&] {
    m_world.dnssd().removeService(station.serviceID);
    // The station's own state is kept in step with the withdrawn service, so that it no longer
    // counts as published or up.
    station.serviceID = -1;
    station.up = false;
  });
  const auto took = browseTime();
  ASSERT_TRUE(took);
  // Removal at 1 s plus 5 s gives 6 s. Had the first record's quiet period stayed in force, the
  // browse would have ended at about 2 s.
  EXPECT_GE(*took, 6s);
  EXPECT_LT(*took, 7s);
}

// No MAC address is set here: the run takes it from the scan record's BSSID. The records handed in
// stand in for a scan of its own, so neither part has to run before the guess.
TEST_F(AutoGuessControllerTest, AStationOnlyTargetSkipsTheBrowse) {
  ScanRecordFields fields;
  fields.ssid = "Speaker";
  fields.bssid = kNewRadioMAC;
  fields.ie = DeviceInfoIE(120, 0x0002 | 0x0080);
  Ref<Dictionary> speaker = MakeRecord(fields);
  m_controller->setTargetScanRecord(speaker);
  auto infos = wb::Array::create();
  infos->append(speaker);
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(infos.get()), kMXPStatus_NoError);
  EXPECT_EQ(m_controller->hailnetBrowseStatus(), kAutoGuessPart_Done);
  // The scan stays at not started and the guess still begins, so being ready to start can't be
  // read from a scan status of done alone.
  EXPECT_EQ(m_controller->wifiScanStatus(), kAutoGuessPart_NotStarted);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->guessInput() != nullptr; }));
  EXPECT_EQ(Text(DictOf(m_controller->guessInput(), kBSAutoGuessContext_ChosenUnconfiguredScanRecord), "SSID_STR"),
            "Speaker");
}

// A join shows the joining step with the network's name, its end the step
// before; the join's own reports and state 802's both arrive, and the
// second of each changes nothing.
TEST_F(AutoGuessControllerTest, AJoinShowsItsNetworkAndItsEndTheStepBefore) {
  // The reports go straight into the engine's callback with the controller as refcon; no engine
  // runs, so the steps seen come from these five calls alone.
  Ref<Dictionary> home = ScanRecordOf("Home", "02:80:00:00:00:01");
  const auto report = [&](uint32_t selector, const Dictionary* record) {
    Ref<Dictionary> params = Dictionary::create();
    // The cast only serves the reference type, which takes a non-const dictionary; the record is
    // shared with the parameters and not changed.
    if (record) params->set(kBSAssistantProgressKey_DictionaryParameter, Ref<Dictionary>::retain(const_cast<Dictionary*>(record)));
    AutoGuessController::autoGuessProgressCallback(selector, 0, params.get(), m_controller.get());
  };
  // Gives the join a step to come back to; without it the end of the join would have no earlier
  // step to show.
  report(kBSAutoGuessProgress_MachineStarted, nullptr);
  // If the repeated start were taken as a new step, the joining step would become its own
  // predecessor and the end of the join would return to it.
  for (int i = 0; i < 2; ++i) report(eBSConfigurationProgressSelector_JoinStart, home.get());
  for (int i = 0; i < 2; ++i) report(eBSConfigurationProgressSelector_JoinComplete, home.get());
  // Five reports make three steps: 15, then 5 with "Home", then 15 again.
  EXPECT_EQ(m_recommendations.steps(), (std::vector<Step>{{kAutoGuessUISelector_ExaminingOtherBases, "<none>"},
                                                          {kAutoGuessUISelector_Joining, "Home"},
                                                          {kAutoGuessUISelector_ExaminingOtherBases, "<none>"}}));
  EXPECT_EQ(m_controller->currentAutoGuessUISelector(), kAutoGuessUISelector_ExaminingOtherBases);
  // Going back uses up the remembered step, leaving 12 (none), which is why the second end of the
  // join finds nothing to return to.
  EXPECT_EQ(m_controller->lastAutoGuessUISelector(), kAutoGuessUISelector_None);
}

// Wi-Fi stays on here, unlike in the browse tests, so that the scan is still running when the
// cancel arrives.
TEST_F(AutoGuessControllerTest, CancellingDuringTheScanNeverStartsTheEngine) {
  m_world.addStation(NewStation(StationConfig::Reach::Wired));
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_NoError);
  ASSERT_EQ(m_controller->wifiScanStatus(), kAutoGuessPart_Running);
  // The status is the engine's own answer: it has no guess to cancel yet. The scan and the browse
  // are stopped all the same.
  EXPECT_EQ(m_controller->cancelAutoGuess(), kMXPStatus_NotInUse);
  EXPECT_EQ(m_recommendations.steps().back(), (Step{kAutoGuessUISelector_Cancelling, "<none>"}));
  EXPECT_EQ(m_controller->wifiScanStatus(), kAutoGuessPart_Cancelled);
  EXPECT_EQ(m_controller->hailnetBrowseStatus(), kAutoGuessPart_Cancelled);
  // 20 s goes past the 15 s limit of the browse, so a timer that outlived the cancel would have
  // fired by now.
  for (int i = 0; i < 20; ++i) m_world.advance(1s);
  EXPECT_FALSE(m_controller->guessInput());
  // A cancel before the guess brings no completion either, so the assistant can't wait for one in
  // this case.
  EXPECT_TRUE(m_recommendations.completions().empty());
}

// Both refusals come as the return value, before the first progress step, so the assistant has
// nothing to take back.
TEST_F(AutoGuessControllerTest, ARunNeedsATarget) {
  EXPECT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_BadArgument);
  // A scan record without a BSSID gives no MAC address.
  m_controller->setTargetScanRecord(autoguess_test::Dict({{"SSID_STR", MakeString("Speaker")}}));
  EXPECT_EQ(m_controller->runAutoGuessWithWifiScanInfos(nullptr), kMXPStatus_BadArgument);
  EXPECT_TRUE(m_recommendations.steps().empty());
}

// The host is on "Home", which the scans then lose: the guess ends with an
// error, and the next one on the same engine does not start. Both reach the
// assistant as completions that leave the device unconfigurable.
TEST_F(AutoGuessControllerTest, AGuessThatDoesNotStartIsReported) {
  AddOffice(m_world);
  m_world.wifi().radio->setNetworkVisible("02:80:00:00:00:01", false);
  m_world.wifi().radio->setPower(true);
  m_controller->setTargetMACAddress(MakeString(kNewRadioMAC));
  auto infos = wb::Array::create();
  infos->append(ScanRecordOf("Elsewhere", "02:99:00:00:00:01"));
  for (size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The run itself succeeds both times, since scan and browse can start; the failure arrives
    // later, as a completion.
    ASSERT_EQ(m_controller->runAutoGuessWithWifiScanInfos(infos.get()), kMXPStatus_NoError);
    ASSERT_TRUE(advanceUntil([&] { return m_recommendations.completions().size() >= run; }, 1s, 60s));
    const Dictionary* completion = m_recommendations.completions().back().get();
    int64_t error = 0;
    ASSERT_EQ(CFGetInt64(DictOf(completion, kAutoGuessCompletion_FullGuessResults)->get(kBSAutoGuessComplete_ErrorResult),
                         &error), kMXPStatus_NoError);
    // The first guess runs and misses its network; the second is turned away by the engine, which
    // the controller keeps from one run to the next.
    EXPECT_EQ(error, run == 1 ? kMXPStatus_NotFound : kMXPStatus_Busy);
    EXPECT_EQ(Text(completion, kAutoGuessCompletion_RecommendationText), "The setup couldn’t be completed. Try again.");
    // The result is an optional, so this holds only when the completion carries the value and it
    // is false; a missing value would fail.
    EXPECT_EQ(AutoGuessController::unconfiguredBaseStationCanBeConfiguredFromCompletionDict(completion), false);
  }
}

// The input as a golden value: the configured devices, the change logs, the
// preferred networks, the association and the chosen record.
TEST_F(AutoGuessControllerTest, TheInputCarriesWhatTheHostKnows) {
  AddOffice(m_world);
  auto ids = wb::Array::create();
  ids->append(MakeString("02:80:00:00:00:00"));
  ASSERT_EQ(wb::Preferences::Standard().setDomainValue(wb::kPreferences_ApplicationDomain,
                                                       kAutoGuessController_ConfiguredWaveboxIDsKey, ids.get()),
            kMXPStatus_NoError);
  // Writes a real log to disk, which the input is to pick up along with the preference set above.
  ChangeLogDevice cabin("Cabin", "02:70:00:00:00:01");
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&cabin), kMXPStatus_NoError);
  Ref<Dictionary> target = autoguess_test::BrowseRecord("New", kNewRadioMAC, 0x40);
  Ref<Dictionary> office = autoguess_test::BrowseRecord("Office", "02:80:00:00:00:01", 0);
  Ref<Dictionary> home = m_world.scanRecord("Home");
  ASSERT_TRUE(home);
  AutoGuessInputSources sources;
  sources.macAddress = MakeString(kNewRadioMAC);
  sources.targetBrowseRecord = target;
  // Given on purpose beside the browse record: the expected input has no chosen scan record, so
  // with both at hand the browse record is the one used.
  sources.targetScanRecord = ScanRecordOf("Wavebox 81", kNewRadioMAC);
  sources.browsedBases = autoguess_test::List({office});
  sources.scanInfos = autoguess_test::List({home});
  // Has to run here on the main thread, before the sources go to the other thread, which must not
  // ask the Wi-Fi service itself.
  AutoGuessController_AddHostWiFi(&sources);
  Ref<Dictionary> input;
  // Building the input blocks on files and belongs off the main thread. Joining at once keeps the
  // captured locals alive and makes the result readable below.
  std::thread([&] { input = AutoGuessController_CopyInput(sources); }).join();
  ASSERT_TRUE(input);

  // The preferred networks and the association are copied from the input itself, so the comparison
  // proves nothing about their contents; the checks after it do. For the other keys it is exact,
  // and one key too many fails as well.
  Ref<Dictionary> expected = autoguess_test::Dict({
      {kBSAutoGuessContext_HostPrevConfiguredWaveboxIDs, ids},
      {kBSAutoGuessContext_HostPrevConfigFiles, ConfigChangeLogs::configChangeLogFiles()},
      {kBSAutoGuessContext_HostHasPreferredNetworkSupport, wb::MakeBoolean(true)},
      {kBSAutoGuessContext_HostPreferredNetworks, input->get(kBSAutoGuessContext_HostPreferredNetworks)
                                                      ? wb::ValuePtr::retain(input->get(kBSAutoGuessContext_HostPreferredNetworks))
                                                      : nullptr},
      {kBSAutoGuessContext_HostBrowsedBaseStations, autoguess_test::List({office})},
      {kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord, target},
      {kBSAutoGuessContext_HostScannedNetworks, autoguess_test::List({home})},
      {kBSAutoGuessContext_HostCurrentWirelessAssociation,
       wb::ValuePtr::retain(input->get(kBSAutoGuessContext_HostCurrentWirelessAssociation))},
  });
  EXPECT_TRUE(input->equals(*expected)) << "input keys: " << input->count();
  // The parts taken from the host, by what they say.
  ASSERT_EQ(ConfigChangeLogs::configChangeLogFiles()->count(), 1u);
  EXPECT_EQ(Text(DictOf(input.get(), kBSAutoGuessContext_HostCurrentWirelessAssociation), "SSID_STR"), "Home");
  const wb::Value* preferred = input->get(kBSAutoGuessContext_HostPreferredNetworks);
  ASSERT_TRUE(preferred && preferred->asArray() && !preferred->asArray()->empty());
  // Gathered by name because the radio may remember other networks too; the test asks only that
  // "HomeNet" is among them, at whatever position.
  std::vector<std::string> names;
  for (const wb::ValuePtr& entry : preferred->asArray()->items())
    names.push_back(Text(entry->asDictionary(), "WiFiShim_PreferredNetwork_SSID"));
  // The simulated host's radio remembers "HomeNet".
  EXPECT_NE(std::find(names.begin(), names.end(), "HomeNet"), names.end());
}

}  // namespace
