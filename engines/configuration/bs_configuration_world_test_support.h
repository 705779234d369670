#pragma once
// The fixture of the configuration engine's tests in the simulated network
// world: a context answered by the scripted interface, whose acting
// handlers carry questions out in the world, on the test clock.
#include "core/log/log.h"
#include "engines/assistant/assistant_test_support.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_read.h"
#include "host/runtime/dispatch_queue.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/network_world/network_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The phase lines of a captured log: "+ name" for a begin line, "- name"
// for an end line, in order.
inline std::vector<std::string> Phases(const SystemLogCapture& log) {
  std::vector<std::string> phases;
  for (const std::string& line : log.texts()) {
    const size_t at = line.find("Config phase: \"");
    if (at == std::string::npos) continue;
    const size_t start = at + 15;
    const std::string name = line.substr(start, line.find('"', start) - start);
    phases.push_back((line.find("++++++++++") != std::string::npos ? "+ " : "- ") + name);
  }
  return phases;
}

class ConfigurationWorldTest : public ::testing::Test {
 protected:
  // What a read of a simulator on loopback may take in real time.
  static constexpr std::chrono::milliseconds kDeviceBound{60000};

  void SetUp() override {
    // The catch-all rule goes first: a category's own rule, applied after
    // it by a capture, then wins in every test of the run.
    LogUtils_ApplyConfigString(".*:level=notice");
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.act(m_script);
    newContext();
  }
  void TearDown() override {
    LogUtils_ApplyConfigString(".*:level=notice");
    releaseContext();
    m_world.tearDown();
  }
  // A fresh context (a target network, for one, is set once per context).
  void newContext() {
    releaseContext();
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    m_assistant = BSConfiguration_GetAssistantContext(m_context);
    ASSERT_EQ(m_script.attach(m_assistant), kMXPStatus_NoError);
  }
  void releaseContext() {
    if (m_context) { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    m_context = nullptr;
  }

  // Moves the clock a step at a time until `done`; false when it never holds.
  bool advanceUntil(const std::function<bool()>& done, ClockDuration step = std::chrono::seconds(1),
                    ClockDuration limit = std::chrono::minutes(10)) {
    for (ClockDuration passed{0}; passed < limit; passed += step) {
      if (SpinMainLoopUntilDoneOrClockWait(done)) return true;
      m_world.advance(step);
    }
    return SpinMainLoopPollingUntil(done);
  }
  std::vector<ScriptedAssistant::Report> reports(uint32_t selector) {
    std::vector<ScriptedAssistant::Report> found;
    for (const auto& report : m_script.reports())
      if (report.selector == selector) found.push_back(report);
    return found;
  }
  std::vector<ScriptedAssistant::Report> readEnds() { return reports(eBSConfigurationProgressSelector_ReadComplete); }
  // Queues a read request and runs the main loop, not the clock, until its
  // end is reported; that report. A clock moved during device I/O could
  // pass the I/O's time-outs on a loaded machine.
  bool monitoring() {
    bool on = false;
    return BSConfiguration_IsMonitoring(m_context, &on) == kMXPStatus_NoError && on;
  }
  // A browse record that reaches `station` only through a wide-area domain.
  wb::Ref<wb::Dictionary> wideAreaRecord(const wb::testing::NetworkWorld::Station& station) {
    wb::testing::SimBrowseRecordFields fields;
    fields.wideArea = true;
    fields.radioMAC = station.config.radioMAC;
    return wb::testing::SimDevice_CopyBrowseRecord(station.sim->address(), fields);
  }
  // The station's record as a browse finds it, the host joined to its
  // network first when it is seen through Wi-Fi (and staying there); null
  // when the browse does not find it.
  wb::Ref<wb::Dictionary> browsedRecord(const wb::testing::NetworkWorld::Station& station) {
    if (station.config.reach == wb::testing::StationConfig::Reach::WiFi) {
      EXPECT_EQ(m_world.joinHost(station.config.networkName, station.config.wifiPassword), 0);
    }
    wb::Ref<wb::Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(m_assistant, wb::MakeString(station.config.radioMAC).get(), nullptr,
                                            false, 30, &found);
    });
    EXPECT_TRUE(advanceUntil([&] { return browse.done(); }));
    EXPECT_EQ(browse.result(), kMXPStatus_NoError);
    for (const wb::ValuePtr& entry : found ? found->items() : std::span<const wb::ValuePtr>()) {
      wb::Dictionary* record = entry ? entry->asDictionary() : nullptr;
      if (record && BSUtilities_RecordHasMACAddress(record, station.config.radioMAC.c_str()))
        return wb::Ref<wb::Dictionary>::retain(record);
    }
    return nullptr;
  }
  // `record` becomes the target, logs in with `adminPassword`, is read and
  // monitored. Monitoring queues a re-read of the device's status once the
  // read has ended: both end first.
  void targetReadAndMonitor(const wb::Dictionary* record, const std::string& adminPassword) {
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, record), kMXPStatus_NoError);
    BSRef ref = nullptr;
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &ref), kMXPStatus_NoError);
    ASSERT_EQ(BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(adminPassword).get()), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetMonitorForChanges(m_context, true, true), kMXPStatus_NoError);
    std::optional<ScriptedAssistant::Report> read = readRequest();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->status, kMXPStatus_NoError);
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return monitoring(); }, kDeviceBound));
    for (int round = 0; round < 2; ++round) {
      std::atomic<bool> drained{false};
      DispatchQueue_Async(m_context->serialQueue, [&] { drained.store(true); });
      ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return drained.load(); }, kDeviceBound));
    }
  }
  std::optional<ScriptedAssistant::Report> readRequest() {
    const size_t before = readEnds().size();
    EXPECT_EQ(BSConfiguration_ReadPropertiesAsync(m_context, nullptr), kMXPStatus_NoError);
    if (!SpinMainLoopPollingUntil([&] { return readEnds().size() > before; }, kDeviceBound)) return std::nullopt;
    return readEnds().back();
  }
  // From here on the log is captured with `logConfig`, and the reports and
  // questions are counted afresh.
  void startCapture(const char* logConfig = "bs_config:level=trace") {
    DrainMainLoop();
    m_reportsBefore = m_script.reportCount();
    m_questionsBefore = m_script.questionCount();
    m_log.clear();
    LogUtils_ApplyConfigString(logConfig);
  }
  // The reports since the capture began, up to a report 13: what monitoring
  // reports after a task (a re-read once the channel is open again) arrives
  // when it will.
  std::vector<uint32_t> selectors() {
    std::vector<uint32_t> found;
    const auto all = m_script.reports();
    for (size_t i = m_reportsBefore; i < all.size(); ++i) {
      found.push_back(all[i].selector);
      if (all[i].selector == eBSConfigurationProgressSelector_Complete) break;
    }
    return found;
  }
  std::optional<ScriptedAssistant::Report> completion() {
    const auto all = m_script.reports();
    for (size_t i = m_reportsBefore; i < all.size(); ++i)
      if (all[i].selector == eBSConfigurationProgressSelector_Complete) return all[i];
    return std::nullopt;
  }
  bool reported(uint32_t selector) {
    const std::vector<uint32_t> found = selectors();
    return std::find(found.begin(), found.end(), selector) != found.end();
  }
  // The questions of the selector since the capture began.
  size_t asked(eAssistantCallback selector) {
    size_t count = 0;
    const auto all = m_script.questions();
    for (size_t i = m_questionsBefore; i < all.size(); ++i) count += all[i].selector == selector;
    return count;
  }
  size_t questions(eAssistantCallback selector) {
    size_t count = 0;
    for (const auto& question : m_script.questions()) count += question.selector == selector;
    return count;
  }

  wb::testing::NetworkWorld m_world;  // installs the manual clock
  ScriptedAssistant m_script;
  SystemLogCapture m_log;
  size_t m_reportsBefore = 0;
  size_t m_questionsBefore = 0;
  BSConfigurationContextRef m_context = nullptr;
  AssistantContextRef m_assistant = nullptr;
};
