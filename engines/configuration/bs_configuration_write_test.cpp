#include "engines/configuration/bs_configuration_write.h"

#include "core/log/log.h"
#include "core/values/cf_typed_value.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "host/runtime/dispatch_queue.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr char kNewNetwork[] = "Loft Network";
constexpr uint32_t kSeed = 41;

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("<none>");
}

// A write against a dual-band station in the simulated world that allows
// a minimal restart and is monitored, on whose network the host is.
class ConfigurationWriteTest : public ConfigurationWorldTest {
 protected:
  NetworkWorld::Station& addStation(StationConfig config = {}) {
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon")};
    return m_world.addStation(config);
  }
  // The station's record as a browse on its network finds it (a remote
  // station's as a wide-area domain gives it) becomes the target, which is
  // read and monitored.
  void targetStation(NetworkWorld::Station& station, bool remote = false) {
    Ref<Dictionary> record;
    if (remote) {
      record = wideAreaRecord(station);
    } else {
      record = browsedRecord(station);
      ASSERT_TRUE(record);
    }
    targetReadAndMonitor(record.get(), station.config.adminPassword);
  }
  // A station with `seed` on whose network the host is (or a remote one),
  // targeted, read and monitored, with one change in the model; the
  // capture starts.
  NetworkWorld::Station& changedStation(uint32_t seed, const char* path, wb::ValuePtr value,
                                        StationConfig::Reach reach = StationConfig::Reach::WiFi) {
    StationConfig config;
    config.seed = seed;
    config.reach = reach;
    NetworkWorld::Station& station = addStation(config);
    targetStation(station, reach == StationConfig::Reach::WideArea);
    EXPECT_EQ(BSSetPropertyCF(target(), path, value.get()), kMXPStatus_NoError);
    startCapture();
    return station;
  }
  BSRef target() {
    BSRef ref = nullptr;
    BSConfiguration_GetTargetBSRef(m_context, &ref);
    return ref;
  }
  void setBothRadios(MXPPropertyCode code, wb::ValuePtr value) {
    for (const char* path : {"WiFi.radios.[0].", "WiFi.radios.[1]."}) {
      char key[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
      ASSERT_EQ(BSSetPropertyCF(target(), (std::string(path) + key).c_str(), value.get()), kMXPStatus_NoError);
    }
  }
  // Runs the write to its end: the clock stands while the device is
  // written and read (its I/O runs in real time) and moves while the
  // write waits for the host's network and the device.
  std::optional<ScriptedAssistant::Report> write() {
    EXPECT_EQ(BSConfiguration_WriteSettingsAsync(m_context), kMXPStatus_NoError);
    return finishWrite();
  }
  std::optional<ScriptedAssistant::Report> finishWrite() {
    auto ended = [&] { return completion().has_value(); };
    if (!SpinMainLoopPollingUntil([&] { return ended() || reported(eBSConfigurationProgressSelector_SettingsCommitted); },
                                  kDeviceBound))
      return std::nullopt;
    if (!advanceUntil([&] { return ended() || reported(eBSConfigurationProgressSelector_ReadStart); })) return std::nullopt;
    if (!SpinMainLoopPollingUntil(ended, kDeviceBound)) return std::nullopt;
    DrainMainLoop();
    return completion();
  }
  uint32_t taskState() {
    uint32_t state = 99;
    BSConfiguration_GetTaskState(m_context, &state);
    return state;
  }
  std::string readNetworkName() {
    wb::ValuePtr name;
    BSCopyPropertyCFOrig(target(), "WiFi.radios.[1].raNm", &name);
    return Text(name.get());
  }
};

// The host is on the station's network and the model renames it: the
// device takes it with a minimal restart that interrupts Wi-Fi; the host
// leaves the network, forgets its scans, joins the new name once the
// device is back, finds the device with its new seed, reads it again and
// monitors it again.
TEST_F(ConfigurationWriteTest, RenamingTheHostsNetworkMovesTheHostToTheNewName) {
  StationConfig config;
  config.seed = kSeed;
  NetworkWorld::Station& station = addStation(config);
  targetStation(station);
  setBothRadios(MXPCode("raNm"), wb::MakeString(kNewNetwork));
  startCapture();

  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_FALSE(end->params);
  EXPECT_EQ(selectors(),
            (std::vector<uint32_t>{
                eBSConfigurationProgressSelector_BusyStateChanged,          // 2: the task is claimed
                eBSConfigurationProgressSelector_Start,                     // 12
                eBSConfigurationProgressSelector_MonitoringStateChanged,    // 31 "stopping"
                eBSConfigurationProgressSelector_AdditionalConfigurationDone,  // 24
                eBSConfigurationProgressSelector_WriteStart,                // 18
                eBSConfigurationProgressSelector_WriteComplete,             // 19
                eBSConfigurationProgressSelector_SettingsCommitted,         // 34
                eBSConfigurationProgressSelector_BusyStateChanged,          // 1: waiting for the device
                // The join by name scans until the renamed network is seen.
                eBSConfigurationProgressSelector_DirectedScanStart, eBSConfigurationProgressSelector_DirectedScanComplete,
                eBSConfigurationProgressSelector_DirectedScanStart, eBSConfigurationProgressSelector_DirectedScanComplete,
                eBSConfigurationProgressSelector_DirectedScanStart, eBSConfigurationProgressSelector_DirectedScanComplete,
                eBSConfigurationProgressSelector_DirectedScanStart, eBSConfigurationProgressSelector_DirectedScanComplete,
                eBSConfigurationProgressSelector_DirectedScanStart, eBSConfigurationProgressSelector_DirectedScanComplete,
                eBSConfigurationProgressSelector_JoinStart,                 // 5
                eBSConfigurationProgressSelector_JoinComplete,              // 6
                eBSConfigurationProgressSelector_WaitForBaseStart,          // 7
                eBSConfigurationProgressSelector_WaitForBaseComplete,       // 8
                eBSConfigurationProgressSelector_ReadStart,                 // 16
                eBSConfigurationProgressSelector_ReadComplete,              // 17
                eBSConfigurationProgressSelector_MonitoringStateChanged,    // 31 "starting"
                eBSConfigurationProgressSelector_BusyStateChanged,          // 0
                eBSConfigurationProgressSelector_Complete,                  // 13
            }));
  EXPECT_EQ(Phases(m_log), (std::vector<std::string>{
                               "+ Stopping monitoring",
                               "- Stopping monitoring",
                               "+ Rejoining target network if necessary",
                               "- Rejoining target network if necessary",
                               "+ Write target settings",
                               "- Write target settings",
                               "+ Disassociating",
                               "- Disassociating",
                               "+ Clearing Scan Cache",
                               "- Clearing Scan Cache",
                               "+ Joining Network",
                               "- Joining Network",
                               "+ Determining if base station is remote",
                               "- Determining if base station is remote",
                               "+ Final waiting for target base",
                               "- Final waiting for target base",
                               "+ Rereading settings after restart",
                               "- Rereading settings after restart",
                               "+ Checking if monitoring needs restored",
                               "- Checking if monitoring needs restored",
                           }));
  EXPECT_EQ(asked(eAssistantCallback_Disassociate), 1u);
  EXPECT_EQ(asked(eAssistantCallback_ClearScanCache), 1u);
  EXPECT_EQ(m_world.hostNetwork(), kNewNetwork);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  uint32_t busyState = 9;
  ASSERT_EQ(BSConfiguration_GetBusyState(m_context, &busyState), kMXPStatus_NoError);
  EXPECT_EQ(busyState, kAssistantBusyState_NotBusy);
  EXPECT_TRUE(monitoring());
  const Dictionary* record = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
  int32_t seed = 0;
  ASSERT_EQ(CFDictionaryGetTypedValue(record, &seed, "txt.hlSd:int"), kMXPStatus_NoError);
  EXPECT_EQ(seed, static_cast<int32_t>(kSeed + 1));
  EXPECT_EQ(readNetworkName(), kNewNetwork);

  for (const std::string& line : m_log.texts())
    EXPECT_EQ(line.find(station.config.adminPassword), std::string::npos) << line;

  // A new read shows the new name.
  std::optional<ScriptedAssistant::Report> read = readRequest();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, kMXPStatus_NoError);
  EXPECT_EQ(readNetworkName(), kNewNetwork);
}

// A secured network renamed with a new password: the host joins the new
// name with the password the model gives the device's network (the host's
// Wi-Fi refuses a missing or wrong one, and knows none for the new name).
TEST_F(ConfigurationWriteTest, RenamingASecuredNetworkJoinsTheNewNameWithItsNewPassword) {
  StationConfig config;
  config.seed = kSeed;
  config.wifiPassword = "radio-pass";  // the fixture's radios' pass phrase
  NetworkWorld::Station& station = addStation(config);
  targetStation(station);
  constexpr char kNewPassword[] = "loft-pass-22";
  setBothRadios(MXPCode("raNm"), wb::MakeString(kNewNetwork));
  setBothRadios(MXPCode("bsSK"), wb::MakeString(kNewPassword));
  station.config.wifiPassword = kNewPassword;  // the network the device comes back with
  startCapture();

  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(m_world.hostNetwork(), kNewNetwork);
  EXPECT_TRUE(reported(eBSConfigurationProgressSelector_ReadComplete));
  for (const std::string& line : m_log.texts()) EXPECT_EQ(line.find(kNewPassword), std::string::npos) << line;
}

// The name stays but a radio setting changes: the restart interrupts
// Wi-Fi, so the host leaves the network, pauses 40 s for the transition,
// rejoins it and reads the device again.
TEST_F(ConfigurationWriteTest, KeepingTheNameButInterruptingWiFiLeavesPausesAndRejoins) {
  NetworkWorld::Station& station = changedStation(kSeed, "WiFi.radios.[1].raCh", wb::MakeNumber(11));
  const ClockDuration start = m_world.elapsed();
  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_GE(m_world.elapsed() - start, std::chrono::seconds(40));
  EXPECT_EQ(Phases(m_log), (std::vector<std::string>{
                               "+ Stopping monitoring", "- Stopping monitoring",
                               "+ Rejoining target network if necessary", "- Rejoining target network if necessary",
                               "+ Write target settings", "- Write target settings",
                               "+ Disassociating", "- Disassociating",
                               "+ Clearing Scan Cache", "- Clearing Scan Cache",
                               "+ Network transition pause", "- Network transition pause",
                               "+ Joining Network", "- Joining Network",
                               "+ Determining if base station is remote", "- Determining if base station is remote",
                               "+ Final waiting for target base", "- Final waiting for target base",
                               "+ Rereading settings after restart", "- Rereading settings after restart",
                               "+ Checking if monitoring needs restored", "- Checking if monitoring needs restored",
                           }));
  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  EXPECT_TRUE(reported(eBSConfigurationProgressSelector_ReadComplete));
  EXPECT_TRUE(monitoring());
}

// A minimal restart that interrupts nothing keeps the host where it is:
// no disassociation and no pause, although the host is on the device's
// network; the device is found again at once with its next seed.
TEST_F(ConfigurationWriteTest, AMinimalRestartWithoutAWiFiInterruptionNeitherLeavesNorPauses) {
  NetworkWorld::Station& station = changedStation(kSeed, "syNm", wb::MakeString("Loft"));
  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(asked(eAssistantCallback_Disassociate), 0u);
  EXPECT_EQ(asked(eAssistantCallback_ClearScanCache), 0u);
  EXPECT_EQ(Phases(m_log), (std::vector<std::string>{
                               "+ Stopping monitoring", "- Stopping monitoring",
                               "+ Rejoining target network if necessary", "- Rejoining target network if necessary",
                               "+ Write target settings", "- Write target settings",
                               "+ Determining if base station is remote", "- Determining if base station is remote",
                               "+ Final waiting for target base", "- Final waiting for target base",
                               "+ Rereading settings after restart", "- Rereading settings after restart",
                               "+ Checking if monitoring needs restored", "- Checking if monitoring needs restored",
                           }));
  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  const Dictionary* record = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
  EXPECT_EQ(Text(record->get("name")), "Loft");
}

// A device reached only through a wide-area domain ends with 0 right after
// the device write: no search, no read.
TEST_F(ConfigurationWriteTest, ARemoteDeviceEndsRightAfterTheWrite) {
  changedStation(kSeed, "syNm", wb::MakeString("Loft"), StationConfig::Reach::WideArea);
  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(selectors(), (std::vector<uint32_t>{
                             eBSConfigurationProgressSelector_BusyStateChanged,
                             eBSConfigurationProgressSelector_Start,
                             eBSConfigurationProgressSelector_MonitoringStateChanged,
                             eBSConfigurationProgressSelector_AdditionalConfigurationDone,
                             eBSConfigurationProgressSelector_WriteStart,
                             eBSConfigurationProgressSelector_WriteComplete,
                             eBSConfigurationProgressSelector_SettingsCommitted,
                             eBSConfigurationProgressSelector_BusyStateChanged,
                             eBSConfigurationProgressSelector_BusyStateChanged,
                             eBSConfigurationProgressSelector_Complete,
                         }));
  EXPECT_FALSE(monitoring());  // restored only by a write that gets that far
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
}

// A record without a DNS-SD seed pauses 8 s before the search for the device.
TEST_F(ConfigurationWriteTest, ARecordWithoutASeedPausesBeforeTheSearch) {
  changedStation(0, "syNm", wb::MakeString("Loft"));
  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  const std::vector<std::string> phases = Phases(m_log);
  const auto waiting = std::find(phases.begin(), phases.end(), "+ Final waiting for target base");
  ASSERT_NE(waiting, phases.end());
  EXPECT_EQ(std::vector<std::string>(waiting, waiting + 3),
            (std::vector<std::string>{"+ Final waiting for target base", "+ No hailnet seed pause",
                                      "- No hailnet seed pause"}));
}

// A second write while one runs is refused; a cancel in the 40-s pause
// ends the write with -6723 in report 13 and the task state returns to 0.
TEST_F(ConfigurationWriteTest, ASecondWriteIsRefusedAndACancelInThePauseEndsTheWrite) {
  changedStation(kSeed, "WiFi.radios.[1].raCh", wb::MakeNumber(11));
  ASSERT_EQ(BSConfiguration_WriteSettingsAsync(m_context), kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_WriteSettingsAsync(m_context), kMXPStatus_Busy);
  auto pausing = [&] {
    const std::vector<std::string> phases = Phases(m_log);
    return std::find(phases.begin(), phases.end(), "+ Network transition pause") != phases.end();
  };
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return reported(eBSConfigurationProgressSelector_SettingsCommitted); },
                                       kDeviceBound));
  ASSERT_TRUE(advanceUntil(pausing));
  ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000)));
  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_AssistantCancelled);  // it cancelled a running task
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return completion().has_value(); }, kDeviceBound));
  EXPECT_EQ(completion()->status, kMXPStatus_Cancelled);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  const std::vector<uint32_t> found = selectors();
  EXPECT_EQ(std::count(found.begin(), found.end(), eBSConfigurationProgressSelector_Complete), 1);
  EXPECT_EQ(std::count(found.begin(), found.end(), eBSConfigurationProgressSelector_Start), 1);
}

// Setup options without the name to give end the write with -6727 before
// the model or the device is touched.
TEST_F(ConfigurationWriteTest, ASetupWithoutABaseNameEndsBeforeTheWrite) {
  NetworkWorld::Station& station = addStation();
  targetStation(station);
  ASSERT_EQ(BSSetPropertyCF(target(), "syNm", wb::MakeString("Loft").get()), kMXPStatus_NoError);
  ASSERT_EQ(BSConfiguration_SetConfigurationModeAndSetupOptions(m_context, eBSConfigurationSettingsMode_CreateNetwork,
                                                                Dictionary::create().get()),
            kMXPStatus_NoError);
  startCapture();
  const size_t requests = station.sim->requests().size();
  std::optional<ScriptedAssistant::Report> end = write();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NotFound);
  EXPECT_FALSE(reported(eBSConfigurationProgressSelector_AdditionalConfigurationDone));
  EXPECT_FALSE(reported(eBSConfigurationProgressSelector_WriteStart));
  EXPECT_EQ(station.sim->requests().size(), requests);
  bool dirty = false;
  ASSERT_EQ(BSIsDirty(target(), &dirty), kMXPStatus_NoError);
  EXPECT_TRUE(dirty);  // the change waits for a write that can carry it out
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
}

// A model that cannot take the written settings is reported by report 34
// alone: the write goes on and ends with 0.
TEST_F(ConfigurationWriteTest, AFailedCommitIsReportedBy34Alone) {
  changedStation(kSeed, "syNm", wb::MakeString("Loft"));
  _BSConfiguration_SetCommitForTesting([](BSRef) { return kMXPStatus_NoMemory; });
  std::optional<ScriptedAssistant::Report> end = write();
  _BSConfiguration_SetCommitForTesting(nullptr);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  const auto all = m_script.reports();
  for (size_t i = m_reportsBefore; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].selector);
    const bool commit = all[i].selector == eBSConfigurationProgressSelector_SettingsCommitted;
    // Monitoring's own re-reads (32) answer the device's events whenever
    // they arrive, with their own statuses.
    if (all[i].selector != eBSConfigurationProgressSelector_DirectedScanComplete &&
        all[i].selector != eBSConfigurationProgressSelector_MonitoringStateChanged &&
        all[i].selector != eBSConfigurationProgressSelector_SettingChanged) {
      EXPECT_EQ(all[i].status, commit ? kMXPStatus_NoMemory : kMXPStatus_NoError);
    }
  }
  EXPECT_TRUE(reported(eBSConfigurationProgressSelector_ReadComplete));
}

}  // namespace
