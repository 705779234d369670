#include "topology/engine/topo_task_activity.h"

#include "host/runtime/dispatch_queue.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"

#include <gtest/gtest.h>

namespace {

class TaskActivityTest : public ::testing::Test {
 protected:
  void SetUp() override { wb::ProcessActivity_SetBackend(fake); }
  void TearDown() override { wb::ProcessActivity_SetBackend(std::make_shared<wb::ProcessActivityFake>()); }
  // Lets what the watchdog queued run.
  void drain() { DispatchQueue_Sync(queue, [] {}); }

  ManualClock clock;
  std::shared_ptr<wb::ProcessActivityFake> fake = std::make_shared<wb::ProcessActivityFake>();
  DispatchQueueRef queue = DispatchQueue_CreateSerial("test.activity");
};

// Overlapping tasks of two base stations share one activity, which ends
// with the last completion, not the first.
TEST_F(TaskActivityTest, EndsWithTheLastTaskOrSetup) {
  TopoTaskActivity activity(QueueExecutor(queue));
  int first = 0, second = 0;
  activity.taskBegan(&first, "Uninterruptible Base Station Task (5)");
  activity.taskBegan(&second, "Uninterruptible Base Station Task (1)");
  // A setup that writes reports a setup and a task of its own.
  activity.taskBegan(&second, "Uninterruptible Base Station Configuration");
  EXPECT_EQ(fake->begun(), 1u);
  EXPECT_EQ(activity.tasksRunning(), 3);

  EXPECT_FALSE(activity.taskEnded(&first));
  EXPECT_FALSE(activity.taskEnded(&first)) << "a completion nothing began counts for nothing";
  EXPECT_FALSE(activity.taskEnded(&second));
  EXPECT_TRUE(activity.holdsActivity());
  EXPECT_TRUE(activity.suddenTerminationDisabled());
  EXPECT_TRUE(activity.taskEnded(&second));
  EXPECT_FALSE(activity.holdsActivity());
  EXPECT_FALSE(activity.suddenTerminationDisabled());
  EXPECT_EQ(fake->held(), 0u);
}

// The watchdog is a timer that fires: 300 s without a completion end the
// activity, while sudden termination stays off until the task completes.
TEST_F(TaskActivityTest, WatchdogEndsTheActivityAfter300Seconds) {
  TopoTaskActivity activity(QueueExecutor(queue));
  int controller = 0;
  activity.taskBegan(&controller, "Uninterruptible Base Station Task (5)");
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(std::chrono::seconds(299));
  drain();
  EXPECT_TRUE(activity.holdsActivity());
  clock.advance(std::chrono::seconds(2));
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return !activity.holdsActivity() && fake->held() == 0; }));
  EXPECT_TRUE(activity.suddenTerminationDisabled());

  // A task that begins later holds a new activity with a watchdog of its own.
  activity.taskBegan(&controller, "Uninterruptible Base Station Task (1)");
  EXPECT_EQ(fake->begun(), 2u);
  activity.taskEnded(&controller);
  EXPECT_TRUE(activity.holdsActivity()) << "one task of the controller still runs";
  EXPECT_TRUE(activity.taskEnded(&controller));
  EXPECT_EQ(fake->held(), 0u);
}

TEST_F(TaskActivityTest, WithoutActivitiesOnlyTheFlagIsKept) {
  fake->setRefusing(true);
  TopoTaskActivity activity(QueueExecutor(queue));
  int controller = 0;
  activity.taskBegan(&controller, "Uninterruptible Base Station Configuration");
  EXPECT_FALSE(activity.holdsActivity());
  EXPECT_TRUE(activity.suddenTerminationDisabled());
  EXPECT_TRUE(activity.taskEnded(&controller));
  EXPECT_FALSE(activity.suddenTerminationDisabled());
}

}  // namespace
