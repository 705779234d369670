/*
 * Runs the disk tasks of a configuration context against a simulated device and checks task state,
 * reports and the commands the device received. A task is started, settle() lets its queued work
 * finish, and the reports and calls made since a saved index are compared. An accepted task stays
 * claimed after its worker has ended, until the device pushes a completion entry over monitoring.
 * The other tests cover a start that fails before any command, starts refused while another task
 * holds the state, and a switch between two states that a second thread tries to break into.
 */
#include "engines/configuration/bs_configuration_tasks.h"

#include "engines/configuration/bs_configuration_sim_test_support.h"

namespace {

using wb::Dictionary;
using wb::Ref;

// Gives -1 for a null dictionary as well as for a missing or unreadable entry, so a report without
// parameters fails the comparison instead of crashing the test.
int64_t Int(const Dictionary* dictionary, const char* key) {
  int64_t value = -1;
  return dictionary && CFDictionaryGetTypedValue(dictionary, &value, "%ks:int64", key) == kMXPStatus_NoError ? value
                                                                                                             : -1;
}

class DiskTaskTest : public SimTargetTest {
 protected:
  void SetUp() override { startDevice({MXPCode("AMon"), MXPCode("EraI"), MXPCode("IntD")}); }
  MXPTaskCode taskCode() {
    // Starts at a value none of the tests expects, so a getter that succeeds without writing is
    // noticed.
    MXPTaskCode code = 99;
    EXPECT_EQ(BSConfiguration_GetTaskCode(m_context, &code), kMXPStatus_NoError);
    return code;
  }
  // An empty result means that the device was sent no command from that index on.
  std::vector<std::string> functionsSince(size_t index) {
    std::vector<std::string> names;
    for (const auto& call : callsSince(index)) names.push_back(call.function);
    return names;
  }
};

// The device takes the task: the worker reports its start only, the task
// stays the context's with its code, and the device's completion arrives
// through the monitoring the task opened.
TEST_F(DiskTaskTest, AnAcceptedDiskTaskEndsWhenTheDeviceReportsItsCompletion) {
  struct Case {
    const char* name;
    MXPStatus (*start)(BSConfigurationContextRef, const Dictionary*);
    MXPTaskCode code;
    const char* function;
    const char* entry;  // the device's completion entry
  } cases[] = {
      {"erase", BSConfiguration_TaskEraseDiskAsync, kMXPTaskCode_EraseDisk, "diskd.eraseDisk",
       "{deSt={status=eraseComplete;}}"},
      {"archive", BSConfiguration_TaskArchiveDiskAsync, kMXPTaskCode_ArchiveDisk, "diskd.archiveDisk",
       "{daSt={status=archiveComplete;}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already run SetUp once, so each case first ends that device and starts
    // another. The framework's own TearDown then ends the one of the last case.
    TearDown();
    SetUp();
    // Both counts are taken after SetUp, so the traffic and reports of the connection itself stay
    // out of the comparisons.
    const size_t requests = m_sim->requests().size();
    const size_t before = m_reports->reports().size();
    ASSERT_EQ(c.start(m_context, SimTest_Build("{volumeName=Backup;format=hfs;}")->asDictionary()), kMXPStatus_NoError);
    ASSERT_TRUE(settle());
    // The whole list is compared, so a completion report sent too early would fail here as well.
    EXPECT_EQ(selectorsSince(before), (std::vector<uint32_t>{eBSConfigurationProgressSelector_TaskStart,
                                                             eBSConfigurationProgressSelector_MonitoringStateChanged}));
    const RecordedReport start = reports(eBSConfigurationProgressSelector_TaskStart).back();
    EXPECT_EQ(Int(SimTest_DictionaryParam(start), "kBSConfigurationTaskStart_TaskState"), 6);
    EXPECT_EQ(Int(SimTest_DictionaryParam(start), "kBSConfigurationTaskStart_DiskTaskCode"), c.code);
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_DiskTask);
    EXPECT_EQ(taskCode(), c.code);
    uint32_t busy = 99;
    ASSERT_EQ(BSConfiguration_GetBusyState(m_context, &busy), kMXPStatus_NoError);
    // Busy follows the worker, which has ended, while the task state still belongs to the disk
    // task. Code that needs to know whether a task is open must look at the task state.
    EXPECT_EQ(busy, kAssistantBusyState_NotBusy);
    const std::vector<wb::testing::SimRequest> calls = callsSince(requests);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, c.function);
    EXPECT_TRUE(calls[0].inputs && calls[0].inputs->equals(*SimTest_Build("{volumeName=Backup;format=hfs;}")));
    wb::ValuePtr diskName;
    BSCopyPropertyCFByCode(m_ref, MXPCode("IDNm"), &diskName);
    const bool erase = c.code == kMXPTaskCode_EraseDisk;
    // Only the erase changes the disk name kept in the handle, to "Backup". For the archive the
    // left side must be false, which a missing property also satisfies.
    EXPECT_EQ(diskName && diskName->asString() && diskName->asString()->str() == "Backup", erase);

    // The completion travels over this channel, so it has to be open before the event is pushed.
    ASSERT_TRUE(m_sim->waitForMonitoring(1, 5000));
    ASSERT_EQ(m_sim->pushEvent(*SimTest_Build(c.entry)->asDictionary()), 1);
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !reports(eBSConfigurationProgressSelector_TaskComplete).empty(); }));
    const RecordedReport end = reports(eBSConfigurationProgressSelector_TaskComplete).back();
    EXPECT_EQ(end.status, kMXPStatus_NoError);
    EXPECT_EQ(Int(SimTest_DictionaryParam(end), "kBSConfigurationTaskComplete_TaskState"), 6);
    EXPECT_TRUE(SimTest_DictionaryParam(end)->get("kBSConfigurationTaskComplete_DiskTaskDict"));
    EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
  }
}

TEST_F(DiskTaskTest, AnEraseWithoutAVolumeNameEndsBeforeAnyCommand) {
  const size_t requests = m_sim->requests().size();
  // The start itself succeeds. The missing name is found by the worker, and the failure arrives in
  // the completion report, here as kMXPStatus_NoMemory.
  ASSERT_EQ(BSConfiguration_TaskEraseDiskAsync(m_context, SimTest_Build("{format=hfs;}")->asDictionary()),
            kMXPStatus_NoError);
  ASSERT_TRUE(settle());
  const std::vector<RecordedReport> ends = reports(eBSConfigurationProgressSelector_TaskComplete);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].status, kMXPStatus_NoMemory);
  EXPECT_EQ(Int(SimTest_DictionaryParam(ends[0]), "kBSConfigurationTaskComplete_TaskState"), 6);
  // No device entry ended this task, so the report carries only the task state, unlike the
  // completed tasks above.
  EXPECT_FALSE(SimTest_DictionaryParam(ends[0])->get("kBSConfigurationTaskComplete_DiskTaskDict"));
  EXPECT_TRUE(functionsSince(requests).empty());
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Idle);
}

TEST_F(DiskTaskTest, AnEraseWhileAnotherTaskRunsIsRefusedAndQueuesNothing) {
  ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_Restart), kMXPStatus_NoError);
  const size_t requests = m_sim->requests().size();
  EXPECT_EQ(BSConfiguration_TaskEraseDiskAsync(m_context, SimTest_Build("{volumeName=Backup;}")->asDictionary()),
            kMXPStatus_Busy);
  // Missing parameters give kMXPStatus_BadArgument even though another task holds the state, so
  // that answer takes precedence over kMXPStatus_Busy.
  EXPECT_EQ(BSConfiguration_TaskArchiveDiskAsync(m_context, nullptr), kMXPStatus_BadArgument);
  ASSERT_TRUE(settle());
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_Restart);
  EXPECT_TRUE(reports(eBSConfigurationProgressSelector_TaskStart).empty());
  EXPECT_TRUE(functionsSince(requests).empty());
}

// The switch from the upload to the restart of the new firmware is one
// step: a task claimed meanwhile from another thread never finds the
// engine idle.
TEST_F(DiskTaskTest, ATaskClaimedDuringTheSwitchFromUploadToRestartIsRefused) {
  ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_UploadFirmware), kMXPStatus_NoError);
  std::atomic<bool> stop{false};
  std::atomic<int> claimed{0};
  std::thread claimer([&] {
    while (!stop.load(std::memory_order_acquire)) {
      // A claim succeeds only from the idle state, so a single success proves that the switch
      // passed through idle. The thread stops there, since the state is then its own.
      if (BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_RestoreDefaults) == kMXPStatus_NoError) {
        claimed.fetch_add(1);
        return;
      }
    }
  });
  int switches = 0;
  // Each round switches to the restart and back, up to 40000 switches in all, and the loop stops
  // early once a claim got through.
  for (; switches < 20000 && claimed.load() == 0; ++switches) {
    ASSERT_EQ(_BSConfiguration_SwitchTaskState(m_context, eBSConfigurationTaskState_UploadFirmware,
                                               eBSConfigurationTaskState_Restart),
              kMXPStatus_NoError);
    ASSERT_EQ(_BSConfiguration_SwitchTaskState(m_context, eBSConfigurationTaskState_Restart,
                                               eBSConfigurationTaskState_UploadFirmware),
              kMXPStatus_NoError);
  }
  stop.store(true, std::memory_order_release);
  claimer.join();
  EXPECT_EQ(claimed.load(), 0) << "after " << switches << " switches";
  // The rounds end in the upload state, so a switch that names the restart as its starting point
  // does not match. It is refused and leaves the state as it was.
  EXPECT_EQ(_BSConfiguration_SwitchTaskState(m_context, eBSConfigurationTaskState_Restart,
                                             eBSConfigurationTaskState_DiskTask),
            kMXPStatus_Busy);
  EXPECT_EQ(taskState(), eBSConfigurationTaskState_UploadFirmware);
}

}  // namespace
