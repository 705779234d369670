/*
 * Exercises a configuration context through its C-style calls: the target base, the task and busy
 * states, the keychain choices, cancelling and the queue of workers. The tests that need a context
 * share a fixture whose two latches park a worker on the context's queue, so a test can look at
 * what is pending and then let it run. Work queued on the context is tracked by its dispatch
 * group, which tests wait on before checking what workers did. The last test sets both sides
 * against each other, with the main thread claiming tasks and queued workers returning the state
 * to idle.
 */
#include "engines/configuration/bs_configuration.h"

#include "engines/configuration/bs_configuration_test_support.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/runtime/bounded_test_wait.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

namespace {

using wb::Dictionary;
using wb::Ref;

// A worker that holds the context's queue until the test opens the gate.
TestLatch* gGate = nullptr;
TestLatch* gEntered = nullptr;
// The worker is passed as a plain function, so it reaches the latches through the two globals. It
// signals entry before it blocks; in the other order holdQueue would wait for a signal that comes
// only after the gate opens.
void _GatedWorker(__AsyncContextRef) {
  gEntered->countDown();
  gGate->waitFor(1);
}

class ConfigurationContextTest : public ConfigurationTest {
 protected:
  void SetUp() override {
    ConfigurationTest::SetUp();
    gGate = &m_gate;
    gEntered = &m_entered;
  }
  void TearDown() override {
    // Some tests end with the worker still parked, so the gate opens before the base class tears
    // the context down. Tests that opened it themselves count it down a second time here.
    m_gate.countDown();
    ConfigurationTest::TearDown();
  }
  // Returns once the worker is running, not merely queued, so whatever a test queues next lands
  // behind it.
  void holdQueue() {
    ASSERT_EQ(_BSConfiguration_QueueWorker(m_context, nullptr, _GatedWorker, "test"), kMXPStatus_NoError);
    ASSERT_TRUE(m_entered.waitFor(1));
  }

  // GoogleTest builds a new fixture object for each test, so both latches start uncounted and
  // SetUp must point the globals at them again.
  TestLatch m_gate;
  TestLatch m_entered;
};

// The refusals are not uniform: setting the target on a null context gives NotInitialized where
// the other status calls give BadArgument, and the assistant getter, which has no status to
// return, gives null.
TEST(ConfigurationLifetime, BadHandlesAreRefused) {
  EXPECT_EQ(BSConfiguration_Create(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_Release(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_Cancel(nullptr, false), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_CancelTask(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_SetTargetBase(nullptr, nullptr), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSConfiguration_GetAssistantContext(nullptr), nullptr);
}

TEST_F(ConfigurationContextTest, TheSameRecordKeepsTheHandleAndAnotherIsTakenByIt) {
  startTarget();
  const BSRef first = target();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(BSConfiguration_SetTargetBase(m_context, ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01").get()),
            kMXPStatus_NoError);
  EXPECT_EQ(target(), first);

  // The test holds no Ref to this record, so the comparison after the replacement depends on the
  // context keeping the old one alive.
  const Dictionary* borrowed = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &borrowed), kMXPStatus_NoError);
  Ref<Dictionary> moved = ConfigurationTest_BrowseRecord("Box moved", "02:10:00:00:00:01");
  EXPECT_EQ(BSConfiguration_SetTargetBase(m_context, moved.get()), kMXPStatus_NoError);
  EXPECT_EQ(target(), first);
  // What the main thread borrowed outlives one replacement by a worker.
  EXPECT_TRUE(ValueEquals(borrowed, ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01").get()));
  const Dictionary* record = nullptr;
  ASSERT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NoError);
  EXPECT_TRUE(ValueEquals(record, moved.get()));
}

TEST_F(ConfigurationContextTest, ClearingTheTargetReleasesTheHandleAfterTheQueuedWork) {
  startTarget();
  ASSERT_EQ(BSStartMonitoring(target(), nullptr, [](MXPStatus, const Dictionary&, void*) {}, nullptr), 0);
  // Monitoring must be up before the queue is held, or the later count of 1 would not show that
  // the handle is still in use.
  ASSERT_TRUE(m_sim.waitForMonitoring(1, 10000));
  holdQueue();

  ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, nullptr), kMXPStatus_NoError);
  // Clearing takes effect for readers at once, while the release of the handle itself waits behind
  // the parked worker.
  BSRef none = nullptr;
  EXPECT_EQ(BSConfiguration_GetTargetBSRef(m_context, &none), kMXPStatus_NotFound);
  const Dictionary* record = nullptr;
  EXPECT_EQ(BSConfiguration_GetTargetBrowseRecord(m_context, &record), kMXPStatus_NotFound);
  EXPECT_EQ(m_sim.monitoringCount(), 1);  // the worker that holds the queue may still use it

  m_gate.countDown();
  ASSERT_EQ(DispatchGroup_Wait(m_context->group, std::chrono::seconds(10)), kMXPStatus_NoError);
  // The simulator may notice the end of monitoring later than the group drains, so the count is
  // polled while the main loop runs.
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return m_sim.monitoringCount() == 0; }));
}

TEST_F(ConfigurationContextTest, TargetNetworkAndTargetRecordAreSetOnce) {
  Ref<Dictionary> scan = Dictionary::create();
  // A refused null does not use up the single set, as the next call still succeeds. After that
  // even the same object is turned away.
  EXPECT_EQ(BSConfiguration_SetTargetNetwork(m_context, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_SetTargetNetwork(m_context, scan.get()), kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_SetTargetNetwork(m_context, scan.get()), kMXPStatus_AlreadyStarted);

  Ref<Dictionary> record = ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01");
  EXPECT_EQ(BSConfiguration_SetTargetBaseAndSettings(m_context, record.get(), nullptr), kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_SetTargetBaseAndSettings(m_context, record.get(), nullptr), kMXPStatus_AlreadyStarted);
}

TEST_F(ConfigurationContextTest, KeychainChoicesAreTrueAtFirstAndKeptByTheAssistant) {
  bool base = false, wifi = false;
  ASSERT_EQ(BSConfiguration_GetSaveBasePasswordToKeychain(m_context, &base), kMXPStatus_NoError);
  ASSERT_EQ(BSConfiguration_GetSaveWiFiPasswordToKeychain(m_context, &wifi), kMXPStatus_NoError);
  EXPECT_TRUE(base && wifi);
  ASSERT_EQ(BSConfiguration_SetSaveBasePasswordToKeychain(m_context, false), kMXPStatus_NoError);
  // The choice is written through the configuration and read through the assistant, which shows
  // that both see one value. base is still true from the first read, so a getter that wrote
  // nothing would fail here.
  ASSERT_EQ(BSAssistant_GetSaveBasePasswordToKeychain(BSConfiguration_GetAssistantContext(m_context), &base), 0);
  EXPECT_FALSE(base);
  EXPECT_EQ(BSConfiguration_SetSaveWiFiPasswordToKeychain(nullptr, false), kMXPStatus_BadArgument);
  EXPECT_EQ(BSConfiguration_GetSaveBasePasswordToKeychain(m_context, nullptr), kMXPStatus_BadArgument);
}

// The task state: one task at a time, the busy state it implies, and the
// claim refused while another task holds it (a write during a restart).
TEST_F(ConfigurationContextTest, TaskStatesClaimOnlyFromIdleAndSetTheBusyState) {
  // The rows run in order on one context, each starting from the state the row before it left. A
  // refused claim keeps the task but still sets the busy state: after 6 gives busy 1, the refused
  // 4 leaves task 6 and raises busy to 2. State 0 is accepted while a task is held, and that is
  // how a task ends.
  struct Step { uint32_t state; MXPStatus status; uint32_t taskAfter; uint32_t busyAfter; } steps[] = {
      {7, kMXPStatus_OutOfRange, 0, 0},
      {3, kMXPStatus_NoError, 3, 2},   // a restart
      {1, kMXPStatus_Busy, 3, 2},      // the write's claim during it
      {0, kMXPStatus_NoError, 0, 0},
      {6, kMXPStatus_NoError, 6, 1},   // a disk task waits on the device
      {4, kMXPStatus_Busy, 6, 2},
      {0, kMXPStatus_NoError, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.state);
    EXPECT_EQ(BSConfiguration_SetTaskState(m_context, step.state), step.status);
    // 99 appears nowhere in the table, so a getter that succeeds without writing its output is
    // caught.
    uint32_t task = 99, busy = 99;
    ASSERT_EQ(BSConfiguration_GetTaskState(m_context, &task), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_GetBusyState(m_context, &busy), kMXPStatus_NoError);
    EXPECT_EQ(task, step.taskAfter);
    EXPECT_EQ(busy, step.busyAfter);
  }
  EXPECT_EQ(BSConfiguration_GetTaskState(m_context, nullptr), kMXPStatus_BadArgument);
}

TEST_F(ConfigurationContextTest, AWriteDuringARestartThatLoweredTheBusyStateLeavesItBusy) {
  ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_Restart), kMXPStatus_NoError);
  // After its command the restart waits for the device to come back.
  ASSERT_EQ(BSAssistant_SetBusyState(BSConfiguration_GetAssistantContext(m_context), kAssistantBusyState_Waiting), 0);
  // A Busy answer does not mean that nothing changed: the refused claim turns Waiting back into
  // Busy while the task stays a restart.
  EXPECT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_WriteSettings), kMXPStatus_Busy);
  uint32_t task = 0, busy = 0;
  BSConfiguration_GetTaskState(m_context, &task);
  BSConfiguration_GetBusyState(m_context, &busy);
  EXPECT_EQ(task, eBSConfigurationTaskState_Restart);
  EXPECT_EQ(busy, kAssistantBusyState_Busy);
}

TEST_F(ConfigurationContextTest, ADiskTaskKeepsItsCodeUntilTheStateChanges) {
  ASSERT_EQ(_BSConfiguration_SetTaskStateAndCode(m_context, kMXPTaskCode_ArchiveDisk), kMXPStatus_NoError);
  MXPTaskCode code = 0;
  ASSERT_EQ(BSConfiguration_GetTaskCode(m_context, &code), kMXPStatus_NoError);
  EXPECT_EQ(code, kMXPTaskCode_ArchiveDisk);
  // The refused claim must not overwrite the code of the running task. Only the return to idle
  // clears it to 0.
  EXPECT_EQ(_BSConfiguration_SetTaskStateAndCode(m_context, kMXPTaskCode_EraseDisk), kMXPStatus_Busy);
  BSConfiguration_GetTaskCode(m_context, &code);
  EXPECT_EQ(code, kMXPTaskCode_ArchiveDisk);
  ASSERT_EQ(BSConfiguration_SetTaskState(m_context, eBSConfigurationTaskState_Idle), kMXPStatus_NoError);
  BSConfiguration_GetTaskCode(m_context, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(_BSConfiguration_SetTaskStateAndCode(nullptr, kMXPTaskCode_EraseDisk), kMXPStatus_BadArgument);
}

TEST_F(ConfigurationContextTest, CancellingADiskTaskAsksTheDeviceAndOtherTasksNothing) {
  startTarget();
  std::atomic<int> erases{0};
  m_sim.setRPCHandler("diskd.cancelEraseDisk", [&](const Dictionary&, wb::ValuePtr*) {
    ++erases;
    return kMXPStatus_NoError;
  });
  // Each pass goes back to idle first, because a claim made on top of the previous state would be
  // refused. The pass for 0 cancels with no task at all.
  for (uint32_t state : {0u, 3u, 5u}) {
    SCOPED_TRACE(state);
    BSConfiguration_SetTaskState(m_context, 0);
    if (state) { ASSERT_EQ(BSConfiguration_SetTaskState(m_context, state), kMXPStatus_NoError); }
    EXPECT_EQ(BSConfiguration_CancelTask(m_context), kMXPStatus_NoError);
  }
  BSConfiguration_SetTaskState(m_context, 0);
  ASSERT_EQ(_BSConfiguration_SetTaskStateAndCode(m_context, kMXPTaskCode_EraseDisk), kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_CancelTask(m_context), kMXPStatus_AssistantCancelled);
  // The request to the device is made by queued work, so the group must drain before the count is
  // read. Exactly 1 also proves that the three passes above sent nothing.
  ASSERT_EQ(DispatchGroup_Wait(m_context->group, std::chrono::seconds(10)), kMXPStatus_NoError);
  EXPECT_EQ(erases.load(), 1);
  // The task goes on until the device reports its end.
  uint32_t task = 0;
  BSConfiguration_GetTaskState(m_context, &task);
  EXPECT_EQ(task, eBSConfigurationTaskState_DiskTask);

  // Cancelling the engine, not only the task, asks the device as well, on a
  // connection of its own after the engine's I/O was broken off.
  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_AssistantCancelled);
  // There is no group wait before this read, so the second request has to be finished by the time
  // the cancel returns.
  EXPECT_EQ(erases.load(), 2);
}

TEST_F(ConfigurationContextTest, AnUnchangedMonitorFlagQueuesNothing) {
  holdQueue();
  // A queued worker counts as a holder of the context, and the parked one keeps those behind it
  // from finishing. Three holders therefore mean one queued worker.
  auto queued = [&] { return m_context->holders.load() - 2; };  // the owner and the held worker
  EXPECT_EQ(BSConfiguration_SetMonitorForChanges(m_context, false, false), kMXPStatus_NoError);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(BSConfiguration_SetMonitorForChanges(m_context, true, true), kMXPStatus_NoError);
  EXPECT_EQ(queued(), 0);  // deferred
  // The deferred call has already stored true, so asking for true again is no change even without
  // deferral. Going back to false is a change and queues one worker.
  EXPECT_EQ(BSConfiguration_SetMonitorForChanges(m_context, true, false), kMXPStatus_NoError);
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(BSConfiguration_SetMonitorForChanges(m_context, false, false), kMXPStatus_NoError);
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(BSConfiguration_SetMonitorForChanges(nullptr, false, false), kMXPStatus_BadArgument);
}

TEST_F(ConfigurationContextTest, CancellingAnIdleContextGivesZeroOnceTheGroupDrains) {
  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_NoError);
  holdQueue();
  m_gate.countDown();  // the worker ends while the cancel waits for it
  EXPECT_EQ(BSConfiguration_Cancel(m_context, false), kMXPStatus_NoError);
  // Only the owner is left, and the cancel has not left the assistant marked as cancelled.
  EXPECT_EQ(m_context->holders.load(), 1);
  EXPECT_FALSE(BSAssistant_IsCancelled(BSConfiguration_GetAssistantContext(m_context)));
}

// The main thread claims tasks while workers end them: every claim made
// between two ends is refused, so one task at a time runs.
std::atomic<int> gRunningTasks{0};
std::atomic<int> gOverlaps{0};
std::atomic<int> gEnded{0};
// The running count drops before the state goes idle. Once it is idle the main thread may claim
// and add at once, and a late subtraction would show it 1 instead of 0, a false overlap.
void _EndTaskWorker(__AsyncContextRef request) {
  if (gRunningTasks.fetch_sub(1) != 1) ++gOverlaps;
  BSConfiguration_SetTaskState(request->context, eBSConfigurationTaskState_Idle);
  _BSConfiguration_NotifyTaskComplete(request->context, eBSConfigurationTaskState_Restart, nullptr, 0);
  ++gEnded;
}

TEST_F(ConfigurationContextTest, TheMainThreadClaimsTasksWhileWorkersEndThem) {
  constexpr int kTasks = 200;
  // The counters are globals and keep their values when the test is repeated in one process.
  gRunningTasks = 0;
  gOverlaps = 0;
  gEnded = 0;
  int claimed = 0;
  int refused = 0;
  while (claimed < kTasks) {
    // Even claims are disk tasks and odd ones restarts, so 200 claims use each of the two claiming
    // calls 100 times.
    const uint32_t state = claimed % 2 ? eBSConfigurationTaskState_Restart : eBSConfigurationTaskState_DiskTask;
    const MXPStatus status = state == eBSConfigurationTaskState_DiskTask
                                 ? _BSConfiguration_SetTaskStateAndCode(m_context, kMXPTaskCode_EraseDisk)
                                 : BSConfiguration_SetTaskState(m_context, state);
    if (status == kMXPStatus_Busy) {
      ++refused;
      QCoreApplication::processEvents();
      continue;
    }
    ASSERT_EQ(status, kMXPStatus_NoError);
    // Counted after the claim succeeds but before its worker is queued, so the worker cannot
    // subtract first. fetch_add returns the earlier value, and anything but 0 means another task
    // was still running.
    if (gRunningTasks.fetch_add(1) != 0) ++gOverlaps;
    ++claimed;
    ASSERT_EQ(_BSConfiguration_QueueWorker(m_context, nullptr, _EndTaskWorker, "test"), kMXPStatus_NoError);
  }
  ASSERT_EQ(DispatchGroup_Wait(m_context->group, std::chrono::seconds(30)), kMXPStatus_NoError);
  EXPECT_EQ(gEnded.load(), kTasks);
  EXPECT_EQ(gOverlaps.load(), 0);
  uint32_t task = 99;
  BSConfiguration_GetTaskState(m_context, &task);
  EXPECT_EQ(task, 0u);
  // Without at least one refusal, claims and ends would merely have taken turns and the test would
  // have shown nothing about contention.
  EXPECT_GT(refused, 0);
  const std::vector<uint32_t> selectors = reportSelectors();
  EXPECT_EQ(std::count(selectors.begin(), selectors.end(), eBSConfigurationProgressSelector_TaskComplete), kTasks);
}

}  // namespace
