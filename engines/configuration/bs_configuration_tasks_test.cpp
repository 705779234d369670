#include "engines/configuration/bs_configuration_tasks.h"

#include "core/log/log.h"
#include "core/values/cf_typed_value.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "device/bsref/bsref_internal.h"
#include "device/discovery/bs_utilities.h"
#include "engines/configuration/bs_configuration_world_test_support.h"
#include "engines/configuration/bs_configuration_write.h"
#include "host/runtime/dispatch_queue.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/fixtures/firmware_image.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr uint32_t kVersion = 70901;  // "7.9.1"

int64_t Int(const Dictionary* dictionary, const char* key) {
  int64_t value = -1;
  return dictionary && CFDictionaryGetTypedValue(dictionary, &value, "%ks:int64", key) == kMXPStatus_NoError ? value
                                                                                                             : -1;
}

const Dictionary* Param(const ScriptedAssistant::Report& report) {
  const wb::Value* value = report.params ? report.params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

// The long tasks against a station of the simulated world that serves the
// single-radio fixture, on the test clock.
class ConfigurationTaskTest : public ConfigurationWorldTest {
 protected:
  // A station serving the single-radio fixture with `features` added, and
  // a DHCP range its factory settings are made from.
  NetworkWorld::Station& addStation(StationConfig config, std::vector<MXPPropertyCode> features = {}) {
    config.fixture = "basestation_wipl";
    config.features = std::move(features);
    NetworkWorld::Station& station = m_world.addStation(config);
    EXPECT_EQ(station.sim->setProperty(MXPCode("dhBg"), *wb::MakeString("10.0.1.2")), kMXPStatus_NoError);
    return station;
  }
  // The station, as a browse finds it (a Wi-Fi station on its network,
  // which the host joins), becomes the target and is read. With `seenOn`
  // the record shows the device seen through that Wi-Fi network instead.
  void target(const NetworkWorld::Station& station, const char* seenOn = nullptr) {
    if (station.config.reach == StationConfig::Reach::WiFi) {
      ASSERT_EQ(m_world.joinHost(station.config.networkName, station.config.wifiPassword), 0);
    }
    Ref<wb::Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(m_assistant, wb::MakeString(station.config.radioMAC).get(), nullptr,
                                            false, 30, &found);
    });
    ASSERT_TRUE(advanceUntil([&] { return browse.done(); }));
    ASSERT_EQ(browse.result(), kMXPStatus_NoError);
    ASSERT_TRUE(found);
    const Dictionary* record = nullptr;
    for (const wb::ValuePtr& entry : *found) {
      const Dictionary* candidate = entry ? entry->asDictionary() : nullptr;
      if (candidate && BSUtilities_RecordHasMACAddress(candidate, station.config.radioMAC.c_str())) record = candidate;
    }
    ASSERT_TRUE(record);
    wb::ValuePtr seenRecord;
    if (seenOn) {
      seenRecord = wb::ValueDeepCopy(record, wb::Mutability::MutableContainers);
      record = seenRecord->asDictionary();
      const wb::Value* services = record->get("services");
      ASSERT_TRUE(services && services->asArray() && !services->asArray()->items().empty());
      services->asArray()->items()[0]->asDictionary()->set("wifiname", wb::MakeString(seenOn));
    }
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, record), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_ref), kMXPStatus_NoError);
    ASSERT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(station.config.adminPassword).get()),
              kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> read = readRequest();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, kMXPStatus_NoError);
  }
  // A station reached only through a wide-area domain, as its record
  // gives it, becomes the target, is read and monitored.
  void targetRemote(const NetworkWorld::Station& station) {
    ASSERT_NO_FATAL_FAILURE(targetReadAndMonitor(wideAreaRecord(station).get(), station.config.adminPassword));
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_ref), kMXPStatus_NoError);
    ASSERT_TRUE(DrainMainLoop());
  }
  std::string loginPassword() {
    wb::ValuePtr value;
    BSCopyPropertyCFByCode(m_ref, MXPCode("bsDP"), &value);
    return value && value->asString() ? value->asString()->str() : std::string("<none>");
  }
  // An image of the target's product, as the update feed hands one over.
  Ref<wb::Data> image() {
    int32_t product = 0;
    EXPECT_EQ(BSGetPropertyIntByCode(m_ref, MXPCode("syWV"), &product), kMXPStatus_NoError);
    return wb::Data::create(wb::testing::MakeFirmwareImage(static_cast<uint32_t>(product), kVersion, 4096));
  }
  // Runs the clock until the task's end is reported; that report.
  std::optional<ScriptedAssistant::Report> runTask(ClockDuration limit = std::chrono::minutes(15)) {
    const size_t before = reports(eBSConfigurationProgressSelector_TaskComplete).size();
    if (!advanceUntil([&] { return reports(eBSConfigurationProgressSelector_TaskComplete).size() > before; },
                      std::chrono::seconds(1), limit)) {
      return std::nullopt;
    }
    return reports(eBSConfigurationProgressSelector_TaskComplete).back();
  }
  // The same with the clock standing: for a task that waits on no time.
  std::optional<ScriptedAssistant::Report> runTaskWithTheClockStanding() {
    const size_t before = reports(eBSConfigurationProgressSelector_TaskComplete).size();
    if (!SpinMainLoopPollingUntil([&] { return reports(eBSConfigurationProgressSelector_TaskComplete).size() > before; },
                                  kDeviceBound)) {
      return std::nullopt;
    }
    return reports(eBSConfigurationProgressSelector_TaskComplete).back();
  }
  static size_t ProgressReads(const wb::testing::BaseStationSim& sim) {
    size_t reads = 0;
    for (const auto& request : sim.requests()) {
      reads += request.command == kMXPCommand_GetProperties && request.body.size() >= 4 &&
               std::string(request.body.begin(), request.body.begin() + 4) == "fugp";
    }
    return reads;
  }
  static std::vector<std::string> Commands(const wb::testing::BaseStationSim& sim) {
    std::vector<std::string> codes;
    for (const auto& request : sim.requests()) {
      if (request.command != kMXPCommand_SetProperties) continue;
      for (const auto& element : request.elements) {
        const char text[5] = {char(element.code >> 24), char(element.code >> 16), char(element.code >> 8),
                              char(element.code), 0};
        codes.emplace_back(text);
      }
    }
    return codes;
  }
  std::vector<uint32_t> selectorsSince(size_t index) {
    std::vector<uint32_t> selectors;
    std::vector<ScriptedAssistant::Report> all = m_script.reports();
    for (size_t i = index; i < all.size(); ++i) selectors.push_back(all[i].selector);
    return selectors;
  }
  std::vector<int64_t> busyStatesSince(size_t index) {
    std::vector<int64_t> states;
    std::vector<ScriptedAssistant::Report> all = m_script.reports();
    for (size_t i = index; i < all.size(); ++i) {
      int64_t state = -1;
      if (all[i].selector != eBSConfigurationProgressSelector_BusyStateChanged || !all[i].params) continue;
      CFDictionaryGetTypedValue(all[i].params.get(), &state, "%ks:int64", kBSAssistantProgressKey_NumberParameter);
      states.push_back(state);
    }
    return states;
  }
  // The phase lines logged since the capture began: "+name" for a begin
  // line, "-name" for an end line.
  std::vector<std::string> phases() {
    std::vector<std::string> found;
    for (const std::string& line : m_log.texts()) {
      const size_t at = line.find("Config phase: \"");
      if (at == std::string::npos) continue;
      const size_t start = at + 15;
      const size_t end = line.find('"', start);
      found.push_back((line.find("++++++++++") != std::string::npos ? "+" : "-") + line.substr(start, end - start));
    }
    return found;
  }
  void TearDown() override {
    LogUtils_ApplyConfigString("bs_config:level=notice");
    ConfigurationWorldTest::TearDown();
  }
  // From here on phase lines are captured.
  void startCapture() {
    LogUtils_ApplyConfigString("bs_config:level=trace");
    m_log.clear();
  }
  uint32_t taskState() {
    uint32_t state = 99;
    EXPECT_EQ(BSConfiguration_GetTaskState(m_context, &state), kMXPStatus_NoError);
    return state;
  }

  BSRef m_ref = nullptr;
  SystemLogCapture m_log;
};

StationConfig WiredStation() {
  StationConfig config;
  config.reach = StationConfig::Reach::Wired;  // seen whatever network the host is on
  return config;
}

// The device counts up to the total: one report 29 per poll with both
// counts, the last with done equal to total, then one with "UploadComplete"
// alone; the task then restarts the device and follows it, and its report 28
// still names the upload.
TEST_F(ConfigurationTaskTest, AFirmwareUploadReportsItsProgressAndEndsAsTheUpload) {
  StationConfig config = WiredStation();
  // One text more than the task reads: the device waits for the restart
  // command to start the new firmware.
  config.firmwareProgress = {"0/0", "1024/4096", "1024/4096", "4096/4096", "4096/4096"};
  NetworkWorld::Station& station = addStation(config, {MXPCode("afup")});
  target(station);
  const size_t reportsBefore = m_script.reportCount();
  startCapture();
  ASSERT_EQ(BSConfiguration_TaskUploadFirmwareAsync(m_context, image().get()), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTask();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(Int(Param(*end), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_UploadFirmware);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);

  std::vector<ScriptedAssistant::Report> progress = reports(eBSConfigurationProgressSelector_FirmwareUploadProgress);
  ASSERT_GE(progress.size(), 2u);
  const Dictionary* last = Param(progress[progress.size() - 2]);
  EXPECT_EQ(Int(last, "kBSConfigurationFirmwareStatus_TotalBytesKey"), 4096);
  EXPECT_EQ(Int(last, "kBSConfigurationFirmwareStatus_CurrentBytesKey"), 4096);
  const Dictionary* complete = Param(progress.back());
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->count(), 1u);
  bool uploaded = false;
  EXPECT_EQ(CFDictionaryGetTypedValue(complete, &uploaded, "kBSConfigurationFirmwareStatus_UploadComplete:bool"), 0);
  EXPECT_TRUE(uploaded);
  for (size_t i = 0; i + 1 < progress.size(); ++i)
    EXPECT_EQ(Int(Param(progress[i]), "kBSConfigurationFirmwareStatus_TotalBytesKey"), 4096) << i;

  // The image, the update's start, then the restart into the new firmware.
  std::vector<std::string> commands = Commands(*station.sim);
  const auto upload = std::find(commands.begin(), commands.end(), "fuup");
  ASSERT_NE(upload, commands.end());
  EXPECT_EQ(std::vector<std::string>(upload, commands.end()), (std::vector<std::string>{"fuup", "fust", "mxRB"}));
  // The device, restarted into the new firmware, was found again and read.
  EXPECT_EQ(selectorsSince(reportsBefore),
            (std::vector<uint32_t>{11, 27, 31, 18, 19, 29, 29, 29, 29, 11, 11, 11, 7, 8, 16, 17, 11, 28}));
  EXPECT_EQ(busyStatesSince(reportsBefore), (std::vector<int64_t>{2, 0, 2, 1, 0}));
  EXPECT_EQ(phases(), (std::vector<std::string>{
                          "+Stopping monitoring", "-Stopping monitoring", "+Uploading firmware",
                          "-Uploading firmware", "+Uploading firmware reading update status",
                          "-Uploading firmware reading update status", "+Determining if base station is remote",
                          "-Determining if base station is remote", "+Pausing after restart",
                          "-Pausing after restart", "+Final waiting for target base",
                          "-Final waiting for target base after firmware update",
                          "+Rereading settings after firmware update", "-Rereading settings after firmware update",
                          "+Checking if monitoring needs restored", "-Checking if monitoring needs restored"}));
}

// The device restarts into its new firmware after the task's command, or by
// itself right after its last progress text, refusing connections for a
// while: either way the update went through, and the task finds the
// restarted device again and reads it.
TEST_F(ConfigurationTaskTest, AFirmwareUploadSucceedsWhicheverStartsTheNewFirmware) {
  struct Case {
    const char* name;
    bool deviceRestartsItself;
  } cases[] = {{"restarted by the command", false}, {"restarted by itself", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newContext();
    StationConfig config = WiredStation();
    config.name = c.deviceRestartsItself ? "Self Restarting" : "Commanded";
    config.radioMAC = c.deviceRestartsItself ? "02:10:00:00:07:01" : "02:10:00:00:08:01";
    config.wanMAC = c.deviceRestartsItself ? "02:10:00:00:07:00" : "02:10:00:00:08:00";
    config.restartMs = 300;
    // The device restarts once its last text was read; one more keeps it
    // waiting for the command.
    config.firmwareProgress = {"1024/4096", "4096/4096"};
    if (!c.deviceRestartsItself) config.firmwareProgress.push_back("4096/4096");
    NetworkWorld::Station& station = addStation(config, {MXPCode("afup")});
    target(station);
    ASSERT_EQ(BSConfiguration_TaskUploadFirmwareAsync(m_context, image().get()), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> end = runTask();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    EXPECT_EQ(Int(Param(*end), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_UploadFirmware);
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
    EXPECT_EQ(station.sim->restartCount(), 1);
    const std::vector<std::string> commands = Commands(*station.sim);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "mxRB"), c.deviceRestartsItself ? 0 : 1);
  }
}

// A device that never names a total, or stops moving, is given up after 300
// polls without a change of the bytes done.
TEST_F(ConfigurationTaskTest, AFirmwareUploadThatMakesNoProgressTimesOutAfter300Polls) {
  struct Case {
    const char* name;
    const char* progress;
    size_t reports;  // 29 with counts
  } cases[] = {{"0 of 0", "0/0", 0}, {"stalled at 1024 of 4096", "1024/4096", 301}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    newContext();
    StationConfig config = WiredStation();
    config.name = c.reports ? "Stalled" : "Silent";
    config.radioMAC = c.reports ? "02:10:00:00:05:01" : "02:10:00:00:06:01";
    config.wanMAC = c.reports ? "02:10:00:00:05:00" : "02:10:00:00:06:00";
    // More progress than is read: the device never finishes.
    config.firmwareProgress.assign(400, c.progress);
    NetworkWorld::Station& station = addStation(config, {MXPCode("afup")});
    target(station);
    const ClockDuration started = m_world.elapsed();
    ASSERT_EQ(BSConfiguration_TaskUploadFirmwareAsync(m_context, image().get()), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> end = runTask();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_TimedOut);
    EXPECT_EQ(Int(Param(*end), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_UploadFirmware);
    // One poll a second: the task ends at the 300th at 0 of 0, or at the
    // 301st at a stalled count (the count of reports 29 below). The clock
    // may move while a poll is under way on a loaded machine, so the time
    // taken is only a lower bound.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(m_world.elapsed() - started).count();
    EXPECT_GE(seconds, c.reports ? 301 : 300);
    EXPECT_EQ(reports(eBSConfigurationProgressSelector_FirmwareUploadProgress).size(), c.reports);
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
    const std::vector<std::string> commands = Commands(*station.sim);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "mxRB"), 0);
  }
}

TEST_F(ConfigurationTaskTest, AFirmwareUploadToADeviceWithoutUpdateStatusPostsNoProgress) {
  NetworkWorld::Station& station = addStation(WiredStation());
  target(station);
  ASSERT_EQ(BSConfiguration_TaskUploadFirmwareAsync(m_context, image().get()), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTask();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_TRUE(reports(eBSConfigurationProgressSelector_FirmwareUploadProgress).empty());
  EXPECT_EQ(ProgressReads(*station.sim), 0u);
}

// A device reached only through a wide-area domain is not waited for: the
// task ends right after the command, on no time of the clock, and
// monitoring stays stopped.
TEST_F(ConfigurationTaskTest, ARestartOfARemoteDeviceEndsAfterTheCommand) {
  StationConfig config;
  config.reach = StationConfig::Reach::WideArea;
  NetworkWorld::Station& station = addStation(config, {MXPCode("AMon")});
  targetRemote(station);
  const size_t reportsBefore = m_script.reportCount();
  const ClockDuration started = m_world.elapsed();
  startCapture();
  ASSERT_EQ(BSConfiguration_TaskRestartAsync(m_context), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTaskWithTheClockStanding();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(Int(Param(*end), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_Restart);
  EXPECT_EQ(m_world.elapsed(), started);
  EXPECT_FALSE(monitoring());
  EXPECT_EQ(selectorsSince(reportsBefore), (std::vector<uint32_t>{11, 27, 31, 18, 19, 11, 11, 28}));
  EXPECT_EQ(phases(), (std::vector<std::string>{"+Stopping monitoring", "-Stopping monitoring",
                                                "+Sending restart action", "-Sending restart action",
                                                "+Determining if base station is remote",
                                                "-Determining if base station is remote"}));
  const std::vector<std::string> commands = Commands(*station.sim);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "mxRB"), 1);
}

// The host is on the device's own network, whose name the device keeps: it
// leaves the network before the wait, pauses 20 s after the restart and 20
// s for the transition, and rejoins the network once the device is back.
// The device's password setting is empty: the device is logged in again
// with the password the model used before.
TEST_F(ConfigurationTaskTest, ARestartMovesTheHostOffTheDevicesNetworkAndBackAfterwards) {
  NetworkWorld::Station& station = addStation(StationConfig());
  ASSERT_EQ(station.sim->setProperty(MXPCode("syPW"), *wb::MakeString("")), kMXPStatus_NoError);
  target(station);
  const int joinsBefore = m_world.joinCount();
  const ClockDuration started = m_world.elapsed();
  startCapture();
  ASSERT_EQ(BSConfiguration_TaskRestartAsync(m_context), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTask();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_EQ(m_world.hostNetwork(), station.config.networkName);
  EXPECT_EQ(m_world.joinCount() - joinsBefore, 1);
  EXPECT_GE(m_world.elapsed() - started, std::chrono::seconds(40));
  EXPECT_EQ(loginPassword(), station.config.adminPassword);
  EXPECT_EQ(readEnds().back().status, kMXPStatus_NoError);
  EXPECT_EQ(phases(), (std::vector<std::string>{
                          "+Stopping monitoring", "-Stopping monitoring", "+Sending restart action",
                          "-Sending restart action", "+Disassociating", "-Disassociating", "+Clearing Scan Cache",
                          "-Clearing Scan Cache", "+Determining if base station is remote",
                          "-Determining if base station is remote", "+Pausing after restart", "-Pausing after restart",
                          "+Network transition pause", "-Network transition pause", "+Joining Network",
                          "-Joining Network", "+Final waiting for target base",
                          "-Final waiting for target base after restart", "+Rereading settings after restart",
                          "-Rereading settings after restart", "+Checking if monitoring needs restored",
                          "-Checking if monitoring needs restored"}));
  const std::vector<std::string> lines = m_log.texts();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("pausing for: 20 secs") != std::string::npos; }),
            1);
  // The passwords the task handles reach no log line.
  for (const std::string& line : lines) EXPECT_EQ(line.find(station.config.adminPassword), std::string::npos) << line;
}

// Without wait-and-join the task ends once the device's network is gone
// (the host was on it) or at once (the host was elsewhere), on no time of
// the clock. The device drops its network the moment it has the command:
// whether the host was on it is known from before.
TEST_F(ConfigurationTaskTest, ARestoreWithoutWaitingEndsOnceTheDevicesNetworkIsGone) {
  for (bool hostOnDevice : {true, false}) {
    SCOPED_TRACE(hostOnDevice);
    newContext();
    StationConfig config;
    config.name = hostOnDevice ? "Near" : "Far";
    config.networkName = config.name + " Network";
    config.radioMAC = hostOnDevice ? "02:10:00:00:07:01" : "02:10:00:00:08:01";
    config.wanMAC = hostOnDevice ? "02:10:00:00:07:00" : "02:10:00:00:08:00";
    if (!hostOnDevice) config.reach = StationConfig::Reach::Wired;  // the host reaches it from elsewhere
    NetworkWorld::Station& station = addStation(config);
    target(station);
    if (!hostOnDevice) {
      m_world.addNetwork("Cafe", "02:20:00:00:00:01", "", "10.88.0.20");
      ASSERT_EQ(m_world.joinHost("Cafe", ""), 0);
    }
    const ClockDuration started = m_world.elapsed();
    startCapture();
    ASSERT_EQ(BSConfiguration_TaskRestoreDefaultsAsync(m_context, false), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> end = runTaskWithTheClockStanding();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, kMXPStatus_NoError);
    EXPECT_EQ(Int(Param(*end), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_RestoreDefaults);
    std::vector<std::string> expected = {"+Stopping monitoring", "-Stopping monitoring",
                                         "+Sending restore defaults action", "-Sending restore defaults action"};
    if (hostOnDevice) {
      for (const char* phase : {"Disassociating", "Clearing Scan Cache", "Waiting for network to GO AWAY"}) {
        expected.push_back(std::string("+") + phase);
        expected.push_back(std::string("-") + phase);
      }
    }
    expected.insert(expected.end(),
                    {"+Determining if base station is remote", "-Determining if base station is remote"});
    EXPECT_EQ(phases(), expected);
    EXPECT_EQ(m_world.elapsed(), started);
    EXPECT_EQ(m_world.hostNetwork(), hostOnDevice ? "" : "Cafe");
    const std::vector<std::string> commands = Commands(*station.sim);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "mxRF"), 1);
  }
}

// A cancel breaks off the device I/O and with it the monitoring that was to
// bring the device's end of a disk task: the task leaves the context with
// the cancel (the device is asked to stop it), so that the context takes
// the next tasks.
TEST_F(ConfigurationTaskTest, ACancelDuringAnEraseLeavesTheContextReadyForTheNextTasks) {
  NetworkWorld::Station& station =
      addStation(WiredStation(), {MXPCode("AMon"), MXPCode("EraI"), MXPCode("IntD"), MXPCode("minr")});
  target(station);
  Ref<Dictionary> options = Dictionary::create();
  options->set("volumeName", wb::MakeString("Backup"));
  ASSERT_EQ(BSConfiguration_TaskEraseDiskAsync(m_context, options.get()), kMXPStatus_NoError);
  std::atomic<bool> started{false};
  DispatchQueue_Async(m_context->serialQueue, [&] { started.store(true); });
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return started.load(); }, kDeviceBound));
  ASSERT_TRUE(monitoring());
  ASSERT_EQ(taskState(), eBSConfigurationTaskState_DiskTask);

  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_AssistantCancelled);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  MXPTaskCode code = 99;
  ASSERT_EQ(BSConfiguration_GetTaskCode(m_context, &code), kMXPStatus_NoError);
  EXPECT_EQ(code, 0u);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !reports(eBSConfigurationProgressSelector_TaskComplete).empty(); }));
  const ScriptedAssistant::Report cancelled = reports(eBSConfigurationProgressSelector_TaskComplete).back();
  EXPECT_EQ(cancelled.status, kMXPStatus_Cancelled);
  EXPECT_EQ(Int(Param(cancelled), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_DiskTask);
  std::vector<std::string> functions;
  for (const auto& request : station.sim->requests())
    if (request.command == kMXPCommand_RemoteProcedureCall) functions.push_back(request.function);
  EXPECT_EQ(functions, (std::vector<std::string>{"diskd.eraseDisk", "diskd.cancelEraseDisk"}));

  ASSERT_EQ(BSConfiguration_TaskRestartAsync(m_context), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> restarted = runTask();
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->status, kMXPStatus_NoError);
  EXPECT_EQ(Int(Param(*restarted), "kBSConfigurationTaskComplete_TaskState"), eBSConfigurationTaskState_Restart);

  ASSERT_EQ(BSSetPropertyCFByCode(m_ref, MXPCode("syNm"), wb::MakeString("Renamed Box").get()), kMXPStatus_NoError);
  const size_t writesBefore = reports(eBSConfigurationProgressSelector_Complete).size();
  ASSERT_EQ(BSConfiguration_WriteSettingsAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(advanceUntil([&] { return reports(eBSConfigurationProgressSelector_Complete).size() > writesBefore; }));
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_NoError);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  wb::ValuePtr name;
  ASSERT_EQ(BSCopyPropertyCFOrigByCode(m_ref, MXPCode("syNm"), &name), kMXPStatus_NoError);
  EXPECT_TRUE(name && name->asString() && name->asString()->str() == "Renamed Box");
}

// With wait-and-join the device, back in its factory state, is found
// again and read with the default password.
TEST_F(ConfigurationTaskTest, ARestoreWithWaitingReadsTheFactoryDeviceWithTheDefaultPassword) {
  NetworkWorld::Station& station = addStation(WiredStation());
  target(station);
  const std::string adminPassword = station.config.adminPassword;
  startCapture();
  ASSERT_EQ(BSConfiguration_TaskRestoreDefaultsAsync(m_context, true), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTask();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_NE(station.sim->password(), adminPassword);
  EXPECT_EQ(loginPassword(), station.sim->password());
  EXPECT_EQ(readEnds().back().status, kMXPStatus_NoError);
  const std::vector<std::string> found = phases();
  EXPECT_NE(std::find(found.begin(), found.end(), "-Final waiting for target base after restore defaults"),
            found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "-Rereading settings after restore"), found.end());
  EXPECT_EQ(std::find(found.begin(), found.end(), "+Network transition pause"), found.end());
}

// The host is on another network through which the device is seen: it
// stays there, so the task pauses 40 s for the transition and joins
// nothing before it finds the device again.
TEST_F(ConfigurationTaskTest, ARestoreWithWaitingPausesForTheTransitionWhenTheHostStaysOnItsNetwork) {
  NetworkWorld::Station& station = addStation(WiredStation());
  m_world.addNetwork("Cafe", "02:20:00:00:00:01", "", "10.88.0.20");
  ASSERT_EQ(m_world.joinHost("Cafe", ""), 0);
  target(station, "Cafe");
  const int joinsBefore = m_world.joinCount();
  const ClockDuration started = m_world.elapsed();
  startCapture();
  ASSERT_EQ(BSConfiguration_TaskRestoreDefaultsAsync(m_context, true), kMXPStatus_NoError);
  std::optional<ScriptedAssistant::Report> end = runTask();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, kMXPStatus_NoError);
  EXPECT_GE(m_world.elapsed() - started, std::chrono::seconds(kBSConfiguration_RestoreTransitionPauseSecs));
  EXPECT_EQ(m_world.joinCount(), joinsBefore);
  EXPECT_EQ(m_world.hostNetwork(), "Cafe");
  EXPECT_EQ(loginPassword(), station.sim->password());
  EXPECT_EQ(phases(), (std::vector<std::string>{
                          "+Stopping monitoring", "-Stopping monitoring", "+Sending restore defaults action",
                          "-Sending restore defaults action", "+Determining if base station is remote",
                          "-Determining if base station is remote", "+Network transition pause",
                          "-Network transition pause", "+Final waiting for target base",
                          "-Final waiting for target base after restore defaults", "+Rereading settings after restore",
                          "-Rereading settings after restore", "+Checking if monitoring needs restored",
                          "-Checking if monitoring needs restored"}));
}

}  // namespace
