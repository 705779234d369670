// The simulated device's disk task: its reports in order, pushed on the
// monitoring channel at their times on the test clock, and its cancel.
#include "testing/basestation_sim/sim_disk_task.h"

#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_monitoring.h"
#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::testing::BaseStationSim;
using wb::testing::SimDiskTask;
using wb::testing::SimDiskTaskPlan;

const wb::Dictionary* Entry(const wb::Dictionary& event, const char* code) {
  const wb::Value* entry = event.get(code);
  return entry ? entry->asDictionary() : nullptr;
}

// A missing entry, or a status that is no string, gives an empty string, so the comparison fails
// instead of the test crashing.
std::string Status(const wb::Dictionary* entry) {
  const wb::Value* status = entry ? entry->get("status") : nullptr;
  return status && status->asString() ? status->asString()->str() : std::string();
}

// -1 marks a missing key and so differs from a real 0, which timeEstimate can hold.
int64_t Int(const wb::Dictionary* entry, const char* key) {
  const wb::Value* value = entry ? entry->get(key) : nullptr;
  return value && value->asNumber() ? value->asNumber()->int64Value() : -1;
}

// context is the events vector given to MXPMonitoringClient_Create; the event is retained so that
// it can be read after the callback returns.
void Record(MXPStatus, const wb::Dictionary& event, void* context) {
  static_cast<std::vector<wb::ValuePtr>*>(context)->push_back(wb::ValuePtr::retain(const_cast<wb::Dictionary*>(&event)));
}

}  // namespace

TEST(SimDiskTask, AnEraseReportsStartProgressPassesAndCompletion) {
  SimDiskTaskPlan plan;
  plan.bytesTotal = 1000;
  plan.duration = std::chrono::seconds(40);
  plan.progressReports = 3;
  plan.erasePasses = 3;
  const auto reports = SimDiskTask::ReportsOf(true, plan);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(Status(Entry(*reports[0].event, "deSt")), "starting");
  EXPECT_EQ(Int(Entry(*reports[1].event, "deSt"), "timeEstimate"), 0);  // no estimate yet
  EXPECT_EQ(Int(Entry(*reports[1].event, "deSt"), "passTotal"), 3);
  // The second progress report falls at 0.1 + 39.9 * 0.5 = 20.05 s, leaving 19.95 s, cut to 19.
  EXPECT_GT(Int(Entry(*reports[2].event, "deSt"), "timeEstimate"), 0);
  // Step 3 of 3 is at 3/4 of 3 passes, position 2.25, so two passes are done.
  EXPECT_EQ(Int(Entry(*reports[3].event, "deSt"), "passDone"), 2);
  EXPECT_EQ(Status(Entry(*reports[4].event, "deSt")), "eraseComplete");
  EXPECT_EQ(reports[4].at, plan.duration);
  for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].at, reports[i - 1].at);
  // An archive has no passes and ends as an archive.
  const auto archive = SimDiskTask::ReportsOf(false, plan);
  EXPECT_EQ(Int(Entry(*archive[2].event, "daSt"), "passTotal"), -1);
  EXPECT_EQ(Status(Entry(*archive.back().event, "daSt")), "archiveComplete");
}

TEST(SimDiskTask, TheDeviceRunsTheTaskOnTheClockAndStopsWhenCancelled) {
  // Declared before the simulator and the task, so it is destroyed after them.
  ManualClock clock;
  BaseStationSim sim;
  ASSERT_EQ(sim.start(), kMXPStatus_NoError);
  SimDiskTaskPlan plan;
  plan.duration = std::chrono::seconds(30);
  plan.progressReports = 2;
  SimDiskTask task(sim, plan);
  std::vector<wb::ValuePtr> events;
  MXPMonitoringClientRef channel = nullptr;
  ASSERT_EQ(MXPMonitoringClient_Create(&channel, sim.address().c_str(), sim.password().c_str(), 0, nullptr, Record,
                                       &events),
            kMXPStatus_NoError);
  // The channel must be open before the task starts, or the first events would have no one to
  // receive them.
  ASSERT_TRUE(sim.waitForMonitoring(1, 10000));
  MXPClientRef client = nullptr;
  ASSERT_EQ(MXPClientCreate(kMXPClientKind, 0, &client), kMXPStatus_NoError);
  const std::string host = sim.address(), password = sim.password();
  auto call = [&](const char* function) {
    return MXPClientCallRPC(client, 0, 10000, host.c_str(), password.c_str(), nullptr, function, nullptr);
  };

  ASSERT_EQ(call("diskd.archiveDisk"), kMXPStatus_NoError);
  EXPECT_TRUE(task.running());
  EXPECT_EQ(call("diskd.eraseDisk"), kMXPStatus_Busy);  // one task at a time
  ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::milliseconds(10000)));
  EXPECT_EQ(task.reportsPushed(), 0);
  // The work takes 29.9 s, so the first progress report is due at 0.1 + 29.9 / 3 = 10.07 s and the
  // second at 20.03 s; 11 s lies between them.
  clock.advance(std::chrono::seconds(11));  // "starting" and the first progress report
  ASSERT_TRUE(task.waitForReports(2, 10000));
  // Counting a report does not mean the client has it yet: Record fills events while the main loop
  // runs.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(Status(Entry(*events[0]->asDictionary(), "daSt")), "starting");
  EXPECT_EQ(Status(Entry(*events[1]->asDictionary(), "daSt")), "archiving");

  // The device's cancel ends it at once with its completion and -6723.
  EXPECT_EQ(call("diskd.cancelEraseDisk"), kMXPStatus_NotInUse);  // not the task that runs
  ASSERT_EQ(call("diskd.cancelArchiveDisk"), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return events.size() >= 3; }));
  const wb::Dictionary* end = Entry(*events[2]->asDictionary(), "daSt");
  EXPECT_EQ(Status(end), "archiveComplete");
  EXPECT_EQ(Int(end, "archiveError"), kMXPStatus_Cancelled);
  EXPECT_FALSE(task.running());
  // This passes the times of the second progress report and the completion, which a worker still
  // alive would push.
  clock.advance(std::chrono::seconds(60));  // nothing more comes
  // The condition is never true, so the loop runs its full 100 ms to let a stray event arrive.
  SpinMainLoopUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(events.size(), 3u);
  // The erase refused with Busy is not among the requests.
  ASSERT_EQ(task.requests().size(), 1u);

  MXPClientRelease(client);
  EXPECT_EQ(MXPMonitoringClient_Stop(channel), kMXPStatus_NoError);
}
