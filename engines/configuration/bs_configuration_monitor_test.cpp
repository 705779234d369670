#include "engines/configuration/bs_configuration_monitor.h"

#include "core/values/cf_build_format.h"
#include "core/values/cf_typed_value.h"
#include "core/values/cfl_binary.h"
#include "device/bsref/bsref_internal.h"
#include "engines/assistant/assistant_test_support.h"
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;
using wb::testing::BaseStationSim;
using wb::testing::SimConfig;

ValuePtr Build(const char* format) {
  ValuePtr value;
  EXPECT_EQ(CFCreateWithFormat(&value, format), kMXPStatus_NoError) << format;
  return value;
}

Ref<Dictionary> Event(const char* format) {
  ValuePtr value = Build(format);
  return Ref<Dictionary>::retain(value ? value->asDictionary() : nullptr);
}

// A disk task status entry of an event: {"deSt": {...}} and the like.
Ref<Dictionary> DiskEntry(const char* code, const char* status, int64_t done = -1, int64_t total = 0) {
  auto dictionary = Dictionary::create();
  dictionary->set("status", wb::MakeString(status));
  if (done >= 0) {
    dictionary->set("bytesDone", wb::Number::create(done));
    dictionary->set("bytesTotal", wb::Number::create(total));
  }
  auto entry = Dictionary::create();
  entry->set(code, dictionary);
  return entry;
}

const Dictionary* Param(const RecordedReport& report) {
  const wb::Value* value = report.params ? report.params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

std::string StringParam(const RecordedReport& report) {
  const wb::Value* value = report.params ? report.params->get(kBSAssistantProgressKey_StringParameter) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}

int64_t Int(const Dictionary* dictionary, const char* path) {
  int64_t value = -1;
  return CFDictionaryGetTypedValue(dictionary, &value, path) == kMXPStatus_NoError ? value : -1;
}

// A configuration context whose target is a simulated base station with
// monitoring ("AMon"), a system status ("SySt") and disk erase ("EraI"),
// driven on the main loop and the test clock.
class MonitorTest : public ::testing::Test {
 protected:
  void TearDown() override { releaseContext(); }
  // Each case of a table starts from a context of its own.
  void releaseContext() {
    if (m_context) { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    m_context = nullptr;
    DrainMainLoop();
  }

  // The device serves the fixture with its status, client and lease lists;
  // `dhcpServer` is its "raDS". The context targets it; nothing is read yet.
  void startDevice(bool dhcpServer = true, SimConfig config = {}, MXPPropertyCode monitoring = MXPCode("AMon")) {
    config.requestHistory = 4096;
    m_sim = std::make_unique<BaseStationSim>(config);
    std::vector<MXPPropertyCode> added = {MXPCode("EraI")};
    if (monitoring) added.push_back(monitoring);
    Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_wipl", added);
    ASSERT_TRUE(fixture);
    ASSERT_EQ(m_sim->loadFixture(*fixture), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->setProperty(MXPCode("sySt"), *Build("{problems=[]}")), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->setProperty(MXPCode("raSL"), *Build("{clients=[]}")), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->setProperty(MXPCode("dhSL"), *Build("{leases=[]}")), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->setProperty(MXPCode("raDS"), *wb::MakeBoolean(dhcpServer)), kMXPStatus_NoError);
    ASSERT_EQ(m_sim->start(), kMXPStatus_NoError);
    makeContext();
    m_ref->model->SetHostAddress(m_sim->address());
    ASSERT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(m_sim->password()).get()), kMXPStatus_NoError);
  }
  // A context whose target handle holds only what its browse record gives.
  void makeContext() {
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetProgressCallback(m_context, ReportRecorder::Callback, &m_reports), kMXPStatus_NoError);
    ValuePtr record = Build("{syVs=7.9.1;name=Box;services=[]}");
    ASSERT_EQ(CFSetWithFormat(record.get(), "syWV=%i", 106), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, record->asDictionary()), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_GetTargetBSRef(m_context, &m_ref), kMXPStatus_NoError);
  }
  // The handle, having read the device, talks to `other` from here on.
  void aimAt(BaseStationSim& other) {
    Ref<Dictionary> fixture = wb::testing::SimFixture_CopyWithFeatures("basestation_wipl", {});
    ASSERT_TRUE(fixture);
    ASSERT_EQ(other.loadFixture(*fixture), kMXPStatus_NoError);
    ASSERT_EQ(other.start(), kMXPStatus_NoError);
    m_ref->model->SetHostAddress(other.address());
    ASSERT_EQ(BSSetPropertyCFOrig(m_ref, "bsDP", wb::MakeString(other.password()).get()), kMXPStatus_NoError);
  }
  void readDevice() {
    Worker read([this] { return BSReadConfiguration(m_ref, nullptr, false); });
    ASSERT_TRUE(read.waitDone());
    ASSERT_EQ(read.result(), kMXPStatus_NoError);
  }
  void monitor(bool on) {
    ASSERT_EQ(BSConfiguration_SetMonitorForChanges(m_context, on, false), kMXPStatus_NoError);
    ASSERT_TRUE(settle());
  }
  // Opens the channel as a disk task does, whatever the monitor flag.
  void startMonitoringForTask() {
    Worker start([this] { return _BSConfiguration_StartMonitoring(m_context); });
    ASSERT_TRUE(start.waitDone());
    ASSERT_EQ(start.result(), kMXPStatus_NoError);
    ASSERT_TRUE(settle());
  }

  // Waits until the context's queue is empty and the reports its work
  // posted have been delivered.
  bool settle() {
    bool drained = false;
    if (DispatchGroup_Notify(m_context->group, MainThreadExecutor(), [&] { drained = true; }) != kMXPStatus_NoError) {
      return false;
    }
    return SpinMainLoopUntil([&] { return drained; }) && DrainMainLoop();
  }
  // The device sends the event; returns once the engine has handled it.
  void send(const Dictionary& event) {
    const size_t before = count(eBSConfigurationProgressSelector_MonitoringMessage);
    ASSERT_EQ(m_sim->pushEvent(event), 1);
    ASSERT_TRUE(SpinMainLoopPollingUntil(
        [&] { return count(eBSConfigurationProgressSelector_MonitoringMessage) > before; }));
    ASSERT_TRUE(settle());
  }

  size_t count(uint32_t selector) {
    size_t n = 0;
    for (const RecordedReport& report : m_reports.reports()) n += report.selector == selector;
    return n;
  }
  std::vector<RecordedReport> reportsSince(size_t index) {
    std::vector<RecordedReport> all = m_reports.reports();
    return std::vector<RecordedReport>(all.begin() + static_cast<std::ptrdiff_t>(std::min(index, all.size())), all.end());
  }
  std::vector<uint32_t> selectorsSince(size_t index) {
    std::vector<uint32_t> selectors;
    for (const RecordedReport& report : reportsSince(index)) {
      if (report.selector != eBSConfigurationProgressSelector_BusyStateChanged) selectors.push_back(report.selector);
    }
    return selectors;
  }
  // The single properties the device was asked for from request `index` on.
  std::vector<std::string> readsSince(size_t index) { return Reads(*m_sim, index); }
  static std::vector<std::string> Reads(const BaseStationSim& sim, size_t index) {
    std::vector<std::string> reads;
    std::vector<wb::testing::SimRequest> requests = sim.requests();
    for (size_t i = index; i < requests.size(); ++i) {
      const auto& body = requests[i].body;
      if (requests[i].command == kMXPCommand_GetProperties && body.size() >= 4) reads.emplace_back(body.begin(), body.begin() + 4);
    }
    return reads;
  }
  std::vector<std::string> callsSince(size_t index) {
    std::vector<std::string> calls;
    std::vector<wb::testing::SimRequest> requests = m_sim->requests();
    for (size_t i = index; i < requests.size(); ++i) {
      if (requests[i].command == kMXPCommand_RemoteProcedureCall) calls.push_back(requests[i].function);
    }
    return calls;
  }
  uint32_t taskState() {
    uint32_t state = 99;
    EXPECT_EQ(BSConfiguration_GetTaskState(m_context, &state), kMXPStatus_NoError);
    return state;
  }
  MXPTaskCode taskCode() {
    MXPTaskCode code = 99;
    EXPECT_EQ(BSConfiguration_GetTaskCode(m_context, &code), kMXPStatus_NoError);
    return code;
  }

  ManualClock m_clock;
  std::unique_ptr<BaseStationSim> m_sim;
  BSConfigurationContextRef m_context = nullptr;
  BSRef m_ref = nullptr;
  ReportRecorder m_reports;
};

// Each event the device sends, with what the engine reads back from the
// device and reports. 133 carries every event; 32 only a changed value of
// an event without a disk task entry; log lines of clients re-read the
// client list, and the lease list only from a DHCP server.
TEST_F(MonitorTest, EventsAreReReadAndReportedByWhatTheyCarry) {
  struct Case {
    const char* name;
    bool dhcpServer;
    const char* changedStatus;  // the device's new "sySt" before the event; none: unchanged
    std::function<Ref<Dictionary>()> event;
    std::vector<std::string> reads;
    std::vector<uint32_t> reports;
  };
  const Case cases[] = {
      {"a channel change alone", true, nullptr, [] { return Event("{raCh=6;}"); }, {}, {133}},
      {"status with a disk task entry", true, "{problems=[{code=TaIP;}]}",
       [] {
         Ref<Dictionary> event = DiskEntry("deSt", "erasing", 100, 1000);
         event->set("sySt", Build("{problems=[{code=TaIP;}]}"));
         return event;
       },
       {"deSt", "sySt"}, {133, 30}},
      {"a changed status", true, "{problems=[{code=waNL;}]}", [] { return Event("{sySt={}}"); }, {"sySt"}, {133, 32}},
      {"an unchanged status", true, nullptr, [] { return Event("{sySt={}}"); }, {"sySt"}, {133}},
      {"a lease from a DHCP server", true, nullptr, [] { return Event("{logm=dhcpd: DHCPACK on 10.0.1.3;}"); },
       {"raSL", "dhSL"}, {133}},
      {"a lease without a DHCP server", false, nullptr, [] { return Event("{logm=dhcpd: DHCPACK on 10.0.1.3;}"); },
       {"raSL"}, {133}},
      {"an unrelated log line", true, nullptr, [] { return Event("{logm=ntpd: clock set;}"); }, {}, {133}},
      // "logm" comes before "sySt" in the watched order; a log value that is
      // no string ends the handling of the whole event.
      {"a log value that is no string", true, "{problems=[{code=waNL;}]}",
       [] {
         Ref<Dictionary> event = Event("{sySt={}}");
         event->set("logm", wb::Number::create(3));
         return event;
       },
       {}, {133}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startDevice(c.dhcpServer);
    readDevice();
    monitor(true);
    ASSERT_EQ(m_sim->monitoringCount(), 1);
    if (c.changedStatus) { ASSERT_EQ(m_sim->setProperty(MXPCode("sySt"), *Build(c.changedStatus)), kMXPStatus_NoError); }
    const size_t requests = m_sim->requests().size();
    const size_t reports = m_reports.count();

    Ref<Dictionary> event = c.event();
    ASSERT_TRUE(event);
    send(*event);
    EXPECT_EQ(readsSince(requests), c.reads);
    EXPECT_EQ(selectorsSince(reports), c.reports);
    for (const RecordedReport& report : reportsSince(reports)) {
      if (report.selector == eBSConfigurationProgressSelector_MonitoringMessage) {
        EXPECT_EQ(report.status, kMXPStatus_NoError);
        ASSERT_TRUE(Param(report));
        EXPECT_TRUE(Param(report)->equals(*event));
      }
      if (report.selector == eBSConfigurationProgressSelector_SettingChanged) {
        EXPECT_EQ(report.status, kMXPStatus_NoError);
        const Dictionary* change = Param(report);
        ASSERT_TRUE(change);
        const wb::Value* code = change->get(kBSConfigurationRefreshBSSettingKey_BSSetting);
        EXPECT_EQ(code && code->asString() ? code->asString()->str() : "", "sySt");
        const wb::Value* value = change->get(kBSConfigurationRefreshBSSettingKey_Value);
        ASSERT_TRUE(value && c.changedStatus);
        EXPECT_TRUE(value->equals(*Build(c.changedStatus)));
      }
    }
    releaseContext();
  }
}

// Disk task progress carries a time estimate once the estimator has a full
// cycle of samples (the eleventh event a second apart); the status beside it
// is re-read without a change report. A device's own estimate is kept.
TEST_F(MonitorTest, DiskTaskProgressGainsATimeEstimateFromTheEleventhSample) {
  startDevice();
  readDevice();
  monitor(true);
  ASSERT_EQ(m_sim->setProperty(MXPCode("sySt"), *Build("{problems=[{code=TaIP;}]}")), kMXPStatus_NoError);
  const size_t reports = m_reports.count();
  const size_t requests = m_sim->requests().size();
  constexpr int64_t kTotal = 100000;
  for (int64_t second = 1; second <= 11; ++second) {
    m_clock.advance(std::chrono::seconds(1));
    Ref<Dictionary> event = DiskEntry("deSt", "erasing", second * 1000, kTotal);
    event->set("sySt", Build("{problems=[{code=TaIP;}]}"));
    send(*event);
  }
  std::vector<int64_t> estimates;
  for (const RecordedReport& report : reportsSince(reports)) {
    EXPECT_NE(report.selector, eBSConfigurationProgressSelector_SettingChanged);
    if (report.selector == eBSConfigurationProgressSelector_DiskTaskProgress) {
      estimates.push_back(Int(Param(report), "deSt.timeEstimate:int64"));
    }
  }
  const std::vector<int64_t> expected = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, (kTotal - 11000) / 1000};
  EXPECT_EQ(estimates, expected);
  size_t statusReads = 0;
  for (const std::string& code : readsSince(requests)) statusReads += code == "sySt";
  EXPECT_EQ(statusReads, 11u);

  Ref<Dictionary> own = DiskEntry("deSt", "erasing", 12000, kTotal);
  ASSERT_EQ(CFSetWithFormat(own->get("deSt"), "timeEstimate=%lli", 7LL), kMXPStatus_NoError);
  m_clock.advance(std::chrono::seconds(1));
  send(*own);
  const std::vector<RecordedReport> last = reportsSince(m_reports.count() - 1);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(Int(Param(last[0]), "deSt.timeEstimate:int64"), 7);
}

// A disk task seen starting on the device becomes the context's task once;
// its completion ends it with the device's error (none: 0), and closes the
// channel that only the task needed.
TEST_F(MonitorTest, ADiskTaskSeenStartingIsAdoptedOnceAndItsCompletionEndsIt) {
  struct Case {
    const char* name;
    bool monitorFlag;
    const char* complete;  // the completion's status dictionary
    MXPStatus status;
  };
  const Case cases[] = {
      {"without an error, monitoring wanted", true, "{status=eraseComplete;}", kMXPStatus_NoError},
      {"with an error, monitoring only for the task", false, "{status=eraseComplete;eraseError=%i}", -36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startDevice();
    readDevice();
    if (c.monitorFlag) {
      monitor(true);
    } else {
      startMonitoringForTask();
    }
    ASSERT_EQ(m_sim->monitoringCount(), 1);
    size_t reports = m_reports.count();
    send(*DiskEntry("deSt", "starting"));
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_DiskTask);
    EXPECT_EQ(taskCode(), kMXPTaskCode_EraseDisk);
    uint32_t busy = 99;
    EXPECT_EQ(BSConfiguration_GetBusyState(m_context, &busy), kMXPStatus_NoError);
    EXPECT_EQ(busy, kAssistantBusyState_Waiting);
    EXPECT_EQ(selectorsSince(reports), (std::vector<uint32_t>{133, 30, 27}));
    const std::vector<RecordedReport> started = reportsSince(reports);
    const Dictionary* start = Param(started.back());
    ASSERT_TRUE(start);
    EXPECT_EQ(Int(start, "kBSConfigurationTaskStart_TaskState:int64"), static_cast<int64_t>(eBSConfigurationTaskState_DiskTask));
    EXPECT_EQ(Int(start, "kBSConfigurationTaskStart_DiskTaskCode:int64"), static_cast<int64_t>(kMXPTaskCode_EraseDisk));
    bool newTask = false;
    EXPECT_EQ(CFDictionaryGetTypedValue(start, &newTask, "kBSConfigurationTaskStart_TaskNewTask:bool"), 0);
    EXPECT_TRUE(newTask);

    reports = m_reports.count();
    send(*DiskEntry("deSt", "starting"));
    EXPECT_EQ(selectorsSince(reports), (std::vector<uint32_t>{133, 30}));
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_DiskTask);

    ValuePtr status;
    if (c.status) {
      ASSERT_EQ(CFCreateWithFormat(&status, c.complete, c.status), kMXPStatus_NoError);
    } else {
      status = Build(c.complete);
    }
    auto entry = Dictionary::create();
    entry->set("deSt", status);
    reports = m_reports.count();
    send(*entry);
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
    EXPECT_EQ(taskCode(), 0u);
    const std::vector<RecordedReport> ended = reportsSince(reports);
    std::vector<uint32_t> expected = {133, 30};
    if (!c.monitorFlag) expected.push_back(31);
    expected.push_back(28);
    EXPECT_EQ(selectorsSince(reports), expected);
    ASSERT_FALSE(ended.empty());
    EXPECT_EQ(ended.back().status, c.status);
    const Dictionary* complete = Param(ended.back());
    ASSERT_TRUE(complete);
    EXPECT_EQ(Int(complete, "kBSConfigurationTaskComplete_TaskState:int64"), static_cast<int64_t>(eBSConfigurationTaskState_DiskTask));
    const wb::Value* diskTask = complete->get(kBSConfigurationTaskComplete_DiskTaskDict);
    ASSERT_TRUE(diskTask);
    EXPECT_TRUE(diskTask->equals(*entry));
    bool monitoring = !c.monitorFlag;
    EXPECT_EQ(BSConfiguration_IsMonitoring(m_context, &monitoring), kMXPStatus_NoError);
    EXPECT_EQ(monitoring, c.monitorFlag);
    if (!c.monitorFlag) { EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return m_sim->monitoringCount() == 0; })); }

    releaseContext();
  }
}

// Report 31 tells of every start and stop with its status; a channel opens
// only on a device that has been read and has "AMon", with the filter of
// every property the engine asks for, and then the status is re-read.
TEST_F(MonitorTest, TheFlagOpensAChannelOnlyOnAReadDeviceWithMonitoring) {
  startDevice();
  readDevice();
  size_t reports = m_reports.count();
  size_t requests = m_sim->requests().size();
  monitor(true);
  ASSERT_EQ(m_sim->monitoringCount(), 1);
  std::vector<RecordedReport> started = reportsSince(reports);
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started[0].selector, eBSConfigurationProgressSelector_MonitoringStateChanged);
  EXPECT_EQ(started[0].status, kMXPStatus_NoError);
  EXPECT_EQ(StringParam(started[0]), "starting");
  EXPECT_EQ(readsSince(requests), std::vector<std::string>{"sySt"});
  bool monitoring = false;
  EXPECT_EQ(BSConfiguration_IsMonitoring(m_context, &monitoring), kMXPStatus_NoError);
  EXPECT_TRUE(monitoring);

  std::vector<std::string> filterKeys;
  for (const wb::testing::SimRequest& request : m_sim->requests()) {
    if (request.command != kMXPCommand_StartMonitoring || request.body.size() <= 4) continue;
    ValuePtr filter;
    ASSERT_EQ(CFLBinary_CreateObject(request.body.data() + 4, request.body.size() - 4, &filter), kMXPStatus_NoError);
    const wb::Value* filters = filter->asDictionary() ? filter->asDictionary()->get("filters") : nullptr;
    ASSERT_TRUE(filters && filters->asDictionary());
    for (const Dictionary::Entry& entry : filters->asDictionary()->entries()) filterKeys.push_back(entry.key->asString()->str());
  }
  const std::vector<std::string> expectedKeys = {"logm", "wsci", "deSt", "daSt", "dmSt", "sySt", "MaSt",
                                                 "prnR", "waIP", "waSM", "waRA", "waC1", "waC2", "waCD",
                                                 "raCh", "MXPRemoteHailnet", "DynS", "nMbr", "stat", "tACL"};
  EXPECT_EQ(filterKeys, expectedKeys);

  reports = m_reports.count();
  monitor(false);
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return m_sim->monitoringCount() == 0; }));
  EXPECT_EQ(selectorsSince(reports), std::vector<uint32_t>{31});
  std::vector<RecordedReport> stopped = reportsSince(reports);
  EXPECT_EQ(stopped[0].status, kMXPStatus_NoError);
  EXPECT_EQ(StringParam(stopped[0]), "stopping");
  EXPECT_EQ(BSConfiguration_IsMonitoring(m_context, &monitoring), kMXPStatus_NoError);
  EXPECT_FALSE(monitoring);
  releaseContext();

  struct Case {
    const char* name;
    MXPPropertyCode monitoring;
    bool read;
    std::vector<uint32_t> reports;
  };
  const Case cases[] = {
      {"never read", MXPCode("AMon"), false, {}},
      {"without monitoring", 0, true, {31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    startDevice(true, {}, c.monitoring);
    if (c.read) readDevice();
    reports = m_reports.count();
    monitor(true);
    EXPECT_EQ(m_sim->monitoringCount(), 0);
    EXPECT_EQ(selectorsSince(reports), c.reports);
    for (const RecordedReport& report : reportsSince(reports)) EXPECT_EQ(report.status, kMXPStatus_NoError);
    releaseContext();
  }
}

// A status the device cannot give is reported as the status of report 32,
// without parameters.
TEST_F(MonitorTest, AFailedReReadIsReportedWithItsStatus) {
  startDevice();
  readDevice();
  SimConfig failing;
  failing.errorCodes[MXPCode("sySt")] = -6;
  BaseStationSim refusing(failing);
  aimAt(refusing);
  const size_t reports = m_reports.count();
  ASSERT_EQ(_BSConfiguration_HandleBSSettingChangedAsync(m_context, MXPCode("sySt"), true), kMXPStatus_NoError);
  ASSERT_TRUE(settle());
  const std::vector<RecordedReport> after = reportsSince(reports);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].selector, eBSConfigurationProgressSelector_SettingChanged);
  EXPECT_NE(after[0].status, kMXPStatus_NoError);
  EXPECT_FALSE(after[0].params);

  EXPECT_EQ(_BSConfiguration_HandleBSSettingChangedAsync(m_context, 0, true), kMXPStatus_BadArgument);
  EXPECT_EQ(_BSConfiguration_HandleLogMessageAsync(m_context, wb::Number::create(1).get()), kMXPStatus_BadArgument);
  EXPECT_EQ(_BSConfiguration_HandleLogMessageAsync(nullptr, wb::MakeString(": DHCPACK").get()), kMXPStatus_BadArgument);
}

// A cancel reaches the re-reads queued before it returned: the one waiting
// for the device and the one behind it end with -6723 in their reports, and
// the second never asks the device.
TEST_F(MonitorTest, ReReadsQueuedBeforeACancelEndWithItsStatus) {
  startDevice();
  readDevice();
  SimConfig stalling;
  stalling.faults = wb::testing::SimFault::StallMidReplyOnce;  // later requests are answered
  BaseStationSim silent(stalling);
  aimAt(silent);
  const size_t reports = m_reports.count();
  ASSERT_EQ(_BSConfiguration_HandleBSSettingChangedAsync(m_context, MXPCode("sySt"), true), kMXPStatus_NoError);
  ASSERT_EQ(_BSConfiguration_HandleBSSettingChangedAsync(m_context, MXPCode("raSL"), true), kMXPStatus_NoError);
  ASSERT_TRUE(silent.waitForRequests(1, 10000));  // the first waits for the rest of an answer that never comes
  EXPECT_EQ(BSConfiguration_Cancel(m_context, true), kMXPStatus_NoError);
  ASSERT_TRUE(settle());
  const std::vector<RecordedReport> after = reportsSince(reports);
  ASSERT_EQ(selectorsSince(reports), (std::vector<uint32_t>{32, 32}));
  for (const RecordedReport& report : after) {
    if (report.selector != eBSConfigurationProgressSelector_SettingChanged) continue;
    EXPECT_EQ(report.status, kMXPStatus_Cancelled);
    EXPECT_FALSE(report.params);
  }
  EXPECT_EQ(Reads(silent, 0), std::vector<std::string>{"sySt"});
}

// After a read, a disk task the device already runs becomes the context's
// task (report 27, new task false); a device that shows none, or a context
// in a disk task already, is left alone.
TEST_F(MonitorTest, AReadAdoptsADiskTaskTheDeviceRuns) {
  struct Case {
    const char* name;
    bool systemStatus;     // the device has "SySt"
    const char* status;    // its "sySt"
    const char* task;      // the property of the running task, or none
    MXPTaskCode already;   // the context's disk task before, or 0
    MXPTaskCode adopted;   // the context's task code afterwards
  };
  const Case cases[] = {
      {"an erase in progress", true, "{problems=[{code=TaIP;}]}", "deSt", 0, kMXPTaskCode_EraseDisk},
      {"an archive in progress", true, "{problems=[{code=TaIP;}]}", "daSt", 0, kMXPTaskCode_ArchiveDisk},
      {"a migration in progress", true, "{problems=[{code=TaIP;}]}", "dmSt", 0, kMXPTaskCode_MigrateDisk},
      {"no task in progress listed", true, "{problems=[{code=waNL;}]}", "deSt", 0, 0},
      {"a device without a system status", false, "{problems=[{code=TaIP;}]}", "deSt", 0, 0},
      {"a task listed but none found", true, "{problems=[{code=TaIP;}]}", nullptr, 0, 0},
      {"a disk task already", true, "{problems=[{code=TaIP;}]}", "deSt", kMXPTaskCode_ArchiveDisk,
       kMXPTaskCode_ArchiveDisk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeContext();
    if (c.systemStatus) BSAddFeature(m_ref, MXPCode("SySt"));
    ASSERT_EQ(BSSetPropertyCFOrig(m_ref, "sySt", Build(c.status).get()), kMXPStatus_NoError);
    if (c.task) { ASSERT_EQ(BSSetPropertyCFOrig(m_ref, c.task, Build("{status=erasing;}").get()), kMXPStatus_NoError); }
    if (c.already) { ASSERT_EQ(_BSConfiguration_SetTaskStateAndCode(m_context, c.already), kMXPStatus_NoError); }
    ASSERT_TRUE(DrainMainLoop());
    const size_t reports = m_reports.count();

    _BSConfiguration_CheckForProperTaskState(m_context);
    ASSERT_TRUE(DrainMainLoop());
    EXPECT_EQ(taskState(), c.adopted ? eBSConfigurationTaskState_DiskTask : eBSConfigurationTaskState_Idle);
    EXPECT_EQ(taskCode(), c.adopted);
    const bool reported = c.adopted && !c.already;
    EXPECT_EQ(selectorsSince(reports), reported ? std::vector<uint32_t>{27} : std::vector<uint32_t>{});
    if (reported) {
      const Dictionary* start = Param(reportsSince(reports).back());
      ASSERT_TRUE(start);
      EXPECT_EQ(Int(start, "kBSConfigurationTaskStart_TaskState:int64"), static_cast<int64_t>(eBSConfigurationTaskState_DiskTask));
      EXPECT_EQ(Int(start, "kBSConfigurationTaskStart_DiskTaskCode:int64"), static_cast<int64_t>(c.adopted));
      bool newTask = true;
      EXPECT_EQ(CFDictionaryGetTypedValue(start, &newTask, "kBSConfigurationTaskStart_TaskNewTask:bool"), 0);
      EXPECT_FALSE(newTask);
    }
    releaseContext();
  }
}

// Cancelling a disk task asks the device to stop the task the context runs;
// without a disk task code no device function is called.
TEST_F(MonitorTest, CancellingADiskTaskCallsTheDeviceFunctionOfItsCode) {
  struct Case {
    MXPTaskCode code;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {kMXPTaskCode_EraseDisk, {"diskd.cancelEraseDisk"}},
      {kMXPTaskCode_ArchiveDisk, {"diskd.cancelArchiveDisk"}},
      {kMXPTaskCode_MigrateDisk, {"diskd.cancelMigrateDisk"}},
      {0, {}},
  };
  startDevice();
  readDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.code) {
      ASSERT_EQ(_BSConfiguration_SetTaskStateAndCode(m_context, c.code), kMXPStatus_NoError);
    } else {
      ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_Idle), kMXPStatus_NoError);
    }
    const size_t requests = m_sim->requests().size();
    ASSERT_EQ(_BSConfiguration_CancelDiskTaskAsync(m_context), kMXPStatus_NoError);
    ASSERT_TRUE(settle());
    EXPECT_EQ(callsSince(requests), c.calls);
    ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_Idle), kMXPStatus_NoError);
  }
}

}  // namespace
