// Groups, semaphores and cancellable work, driven by the manual clock where
// a time-out is involved.
#include "host/runtime/dispatch_group.h"
#include "host/runtime/dispatch_queue.h"
#include "host/runtime/dispatch_semaphore.h"
#include "host/runtime/dispatch_work.h"

#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs `wait` on a thread of its own once the manual clock is installed, and
// lets the test advance the clock once that thread really waits.
class ManualClockWaitTest : public ::testing::Test {
 protected:
  // Returns once a waiter is counted, so that a following advance moves the clock past a deadline
  // already fixed.
  template <class Wait>
  std::future<MXPStatus> startWaiting(Wait wait) {
    // The async policy forces a thread of its own; a deferred call would not start until the
    // future is read.
    auto result = std::async(std::launch::async, wait);
    // EXPECT, because gtest's ASSERT macros need a function that returns void.
    EXPECT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    return result;
  }
  // Busy stands for a wait that has not ended within the bound, where get() would block. get()
  // empties the future, so call this once for each result.
  static MXPStatus resultOf(std::future<MXPStatus>& result) {
    return result.wait_for(kTestBound) == std::future_status::ready ? result.get() : kMXPStatus_Busy;
  }
  // gtest builds the fixture anew for each test, so the clock is installed before the body runs
  // and no advance carries over.
  ManualClock m_clock;
};

}  // namespace

using SemaphoreTest = ManualClockWaitTest;

TEST_F(SemaphoreTest, WaitTimesOutWhenTheClockPassesItsBound) {
  DispatchSemaphoreRef semaphore = DispatchSemaphore_Create(0);
  auto result = startWaiting([&] { return DispatchSemaphore_Wait(semaphore, 5s); });
  m_clock.advance(5s);
  EXPECT_EQ(resultOf(result), kMXPStatus_TimedOut);
}

TEST_F(SemaphoreTest, SignalWakesAWaiterBeforeItsBound) {
  DispatchSemaphoreRef semaphore = DispatchSemaphore_Create(0);
  auto result = startWaiting([&] { return DispatchSemaphore_Wait(semaphore, 5s); });
  // One second short of the deadline, so only the signal can end the wait with success.
  m_clock.advance(4s);
  DispatchSemaphore_Signal(semaphore);
  EXPECT_EQ(resultOf(result), kMXPStatus_NoError);
  EXPECT_FALSE(DispatchSemaphore_TryWait(semaphore));  // the waiter took the unit
}

// The count goes 2, 1, 0; both ways of taking a unit then fail, and one signal allows one more
// take. A zero timeout still takes a unit that is there, because the count is tested before the
// deadline matters.
TEST_F(SemaphoreTest, CountsUnitsAndTryWaitNeverBlocks) {
  DispatchSemaphoreRef semaphore = DispatchSemaphore_Create(2);
  EXPECT_TRUE(DispatchSemaphore_TryWait(semaphore));
  EXPECT_EQ(DispatchSemaphore_Wait(semaphore, 0s), kMXPStatus_NoError);
  EXPECT_FALSE(DispatchSemaphore_TryWait(semaphore));
  EXPECT_EQ(DispatchSemaphore_Wait(semaphore, 0s), kMXPStatus_TimedOut);
  DispatchSemaphore_Signal(semaphore);
  EXPECT_TRUE(DispatchSemaphore_TryWait(semaphore));
  EXPECT_EQ(DispatchSemaphore_Create(-1), nullptr);
  EXPECT_EQ(DispatchSemaphore_Wait(nullptr, 0s), kMXPStatus_BadArgument);
}

using GroupTest = ManualClockWaitTest;

TEST_F(GroupTest, WaitIsBoundedAndEndsWhenTheLastLeaves) {
  DispatchGroupRef group = DispatchGroup_Create();
  DispatchGroup_Enter(group);
  DispatchGroup_Enter(group);
  auto timedOut = startWaiting([&] { return DispatchGroup_Wait(group, 30s); });
  m_clock.advance(30s);
  // Collecting this result first means that the waiter seen by the next startWaiting is the new
  // one. The time-out leaves the count at 2.
  EXPECT_EQ(resultOf(timedOut), kMXPStatus_TimedOut);

  // This deadline lies at 60s on the clock, as 30s have already passed; the 1s step below reaches
  // only 31s.
  auto done = startWaiting([&] { return DispatchGroup_Wait(group, 30s); });
  DispatchGroup_Leave(group);
  m_clock.advance(1s);  // one still inside: the wait goes on
  DispatchGroup_Leave(group);
  EXPECT_EQ(resultOf(done), kMXPStatus_NoError);
  EXPECT_EQ(DispatchGroup_Wait(group, 0s), kMXPStatus_NoError);
}

TEST(GroupNotifyTest, RunsOnceOnTheQueueAfterAllWorkEnded) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("group notify");
  DispatchGroupRef group = DispatchGroup_Create();
  std::atomic<int> finished{0};
  DispatchSemaphoreRef hold = DispatchSemaphore_Create(0);
  // The semaphore holds all five items inside the group, so the count is still 5 when the notify
  // is registered and it has to be stored.
  for (int i = 0; i < 5; ++i) {
    DispatchGroup_Async(group, DispatchQueue_GetConcurrent(), [&] {
      DispatchSemaphore_Wait(hold, kClockForever);
      ++finished;
    });
  }
  TestLatch notified;
  // Starts at -1, so a notify that never ran cannot pass for one that saw no finished items.
  std::atomic<int> finishedAtNotify{-1};
  std::atomic<bool> onQueue{false};
  DispatchGroup_Notify(group, QueueExecutor(queue), [&] {
    finishedAtNotify = finished.load();
    onQueue = DispatchQueue_IsCurrent(queue);
    notified.countDown();
  });
  for (int i = 0; i < 5; ++i) DispatchSemaphore_Signal(hold);
  ASSERT_TRUE(notified.waitFor(1));
  EXPECT_EQ(finishedAtNotify.load(), 5);
  EXPECT_TRUE(onQueue.load());
  // The empty item runs behind whatever the serial queue already holds, so a second notify queued
  // before it would show in the count.
  DispatchQueue_Sync(queue, [] {});
  EXPECT_EQ(notified.count(), 1);
}

TEST(GroupNotifyTest, EmptyGroupNotifiesAtOnceAndLeaveWithoutEnterIsRefused) {
  DispatchGroupRef group = DispatchGroup_Create();
  bool ran = false;
  // This executor calls the function on the caller's thread, so a plain bool is enough and it is
  // set before Notify returns.
  DispatchGroup_Notify(group, [](std::function<void()> f) { f(); }, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(DispatchGroup_Leave(group), kMXPStatus_NotInUse);
  EXPECT_EQ(DispatchGroup_Wait(group, 0s), kMXPStatus_NoError);  // the count stayed at zero
}

TEST(DispatchWorkTest, CancelWakesATokenSleepWithCancelled) {
  std::atomic<MXPStatus> slept{kMXPStatus_NoError};
  DispatchSemaphoreRef sleeping = DispatchSemaphore_Create(0);
  DispatchWorkRef work = DispatchWork_Async(DispatchQueue_GetConcurrent(), [&](const CancelToken& token) {
    // Signalled just before the sleep, so the cancel may arrive before or during it; both must
    // give Cancelled.
    DispatchSemaphore_Signal(sleeping);
    slept = token.sleepFor(1h);
  });
  ASSERT_EQ(DispatchSemaphore_Wait(sleeping, 10s), kMXPStatus_NoError);
  DispatchWork_Cancel(work);
  // Runs on the real clock: a sleep that missed the cancel would last an hour and this wait would
  // time out.
  ASSERT_EQ(DispatchWork_Wait(work, 10s), kMXPStatus_NoError);
  EXPECT_EQ(slept.load(), kMXPStatus_Cancelled);
}

TEST(DispatchWorkTest, WorkCancelledBeforeItStartsSeesItAtOnce) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("work");
  DispatchSemaphoreRef hold = DispatchSemaphore_Create(0);
  // Occupies the serial queue, so the work behind it cannot start before the cancel.
  DispatchQueue_Async(queue, [hold] { DispatchSemaphore_Wait(hold, kClockForever); });
  std::atomic<bool> sawCancel{false};
  DispatchWorkRef work = DispatchWork_Async(queue, [&](const CancelToken& token) { sawCancel = token.isCancelled(); });
  DispatchWork_Cancel(work);
  DispatchSemaphore_Signal(hold);
  // Cancelling does not take the work off the queue: it still runs, reads its token and completes.
  ASSERT_EQ(DispatchWork_Wait(work, 10s), kMXPStatus_NoError);
  EXPECT_TRUE(sawCancel.load());
}

TEST_F(ManualClockWaitTest, TokenSleepAndWorkWaitFollowTheClock) {
  DispatchWorkRef work = DispatchWork_Async(DispatchQueue_GetConcurrent(), [](const CancelToken& token) {
    EXPECT_EQ(token.sleepFor(60s), kMXPStatus_NoError);
  });
  auto waited = startWaiting([&] { return DispatchWork_Wait(work, 10s); });
  // startWaiting may have counted the sleep alone. Both deadlines must be fixed before the clock
  // moves, so that they lie at 10s and 60s from the same start.
  ASSERT_TRUE(ManualClock::waitForWaiters(2, kTestBound));  // the sleep and the wait
  m_clock.advance(10s);
  EXPECT_EQ(resultOf(waited), kMXPStatus_TimedOut);
  // 10s and 50s add up to the sleep's 60s, so the work ends and the unlimited wait below can
  // return.
  m_clock.advance(50s);
  EXPECT_EQ(DispatchWork_Wait(work, kClockForever), kMXPStatus_NoError);
}
