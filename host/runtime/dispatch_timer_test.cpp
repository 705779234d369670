#include "host/runtime/dispatch_timer.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records when, on the manual clock, each call of a timer's handler ran.
class TimerFireTest : public ::testing::Test {
 protected:
  std::function<void()> recorder() {
    return [this] {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_fires.push_back(Clock_MonotonicNow() - m_start);
      }
      m_fired.countDown();
    };
  }
  std::vector<ClockDuration> fires() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fires;
  }
  // Advances once the scheduler waits for the timer's deadline, then waits
  // for the fire count to reach `count`.
  void advanceAndExpect(ClockDuration step, int count) {
    ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    m_clock.advance(step);
    ASSERT_TRUE(m_fired.waitFor(count));
  }

  ManualClock m_clock;
  MonotonicTime m_start = Clock_MonotonicNow();
  DispatchQueueRef m_queue = DispatchQueue_CreateSerial("timer test");
  TestLatch m_fired;
  std::mutex m_mutex;
  std::vector<ClockDuration> m_fires;  // guarded by m_mutex
};

}  // namespace

TEST_F(TimerFireTest, OneShotFiresOnceWhenTheClockPassesItsDelay) {
  DispatchTimerRef timer = DispatchTimer_Create(QueueExecutor(m_queue), 10s, 0s, recorder());
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_clock.advance(9s);
  advanceAndExpect(1s, 1);
  m_clock.advance(100s);  // nothing left to fire
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_EQ(fires(), std::vector<ClockDuration>{10s});
}

TEST_F(TimerFireTest, RepeatingTimerMergesMissedPeriodsAndKeepsItsPhase) {
  DispatchTimerRef timer = DispatchTimer_Create(QueueExecutor(m_queue), 1s, 1s, recorder());
  advanceAndExpect(1s, 1);
  advanceAndExpect(1s, 2);
  advanceAndExpect(1500ms, 3);  // at 3.5 s; the next deadline stays at 4 s
  advanceAndExpect(10s, 4);     // at 13.5 s: the ten missed periods make one call
  advanceAndExpect(500ms, 5);   // at 14 s
  EXPECT_EQ(fires(), (std::vector<ClockDuration>{1s, 2s, 3500ms, 13500ms, 14s}));
}

TEST_F(TimerFireTest, SetNextFireMovesAndParksTheTimer) {
  DispatchTimerRef timer = DispatchTimer_Create(QueueExecutor(m_queue), kClockForever, 15s, recorder());
  EXPECT_EQ(DispatchTimer_SetNextFire(timer, 2s), kMXPStatus_NoError);
  advanceAndExpect(2s, 1);
  EXPECT_EQ(DispatchTimer_SetNextFire(timer, kClockForever), kMXPStatus_NoError);
  m_clock.advance(1h);
  EXPECT_EQ(DispatchTimer_SetNextFire(timer, 0s), kMXPStatus_NoError);
  ASSERT_TRUE(m_fired.waitFor(2));
  EXPECT_EQ(fires(), (std::vector<ClockDuration>{2s, 3602s}));
  EXPECT_EQ(DispatchTimer_Cancel(timer), kMXPStatus_NoError);
  EXPECT_EQ(DispatchTimer_Cancel(timer), kMXPStatus_AlreadyStopped);
  EXPECT_EQ(DispatchTimer_SetNextFire(timer, 0s), kMXPStatus_AlreadyStopped);
}

TEST_F(TimerFireTest, FireAlreadyQueuedIsDroppedByCancel) {
  std::mutex busy;
  std::unique_lock<std::mutex> holding(busy);
  DispatchQueue_Async(m_queue, [&] { std::lock_guard<std::mutex> wait(busy); });
  TestLatch handed;
  Executor behindBusyItem = [&](std::function<void()> call) {
    DispatchQueue_Async(m_queue, std::move(call));
    handed.countDown();
  };
  DispatchTimerRef timer = DispatchTimer_Create(behindBusyItem, 1s, 0s, recorder());
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_clock.advance(1s);
  ASSERT_TRUE(handed.waitFor(1));
  EXPECT_EQ(DispatchTimer_Cancel(timer), kMXPStatus_NoError);
  holding.unlock();
  DispatchQueue_Sync(m_queue, [] {});
  EXPECT_TRUE(fires().empty());
}

TEST(TimerCancelTest, NoCallAfterCancelReturnsEvenWhileFiring) {
  // A fast repeating timer on the real clock, cancelled at arbitrary points
  // of its firing, on a serial queue and on the concurrent queue.
  DispatchQueueRef serial = DispatchQueue_CreateSerial("race");
  auto lateCalls = std::make_shared<std::atomic<int>>(0);
  auto overlaps = std::make_shared<std::atomic<int>>(0);
  for (const DispatchQueueRef& queue : {serial, DispatchQueue_GetConcurrent()}) {
    for (int round = 0; round < 200; ++round) {
      auto cancelReturned = std::make_shared<std::atomic<bool>>(false);
      auto fired = std::make_shared<TestLatch>();
      auto inFlight = std::make_shared<std::atomic<int>>(0);
      DispatchTimerRef timer = DispatchTimer_Create(QueueExecutor(queue), 0s, 20us, [=] {
        if (++*inFlight > 1) ++*overlaps;
        fired->countDown();
        if (cancelReturned->load()) ++*lateCalls;  // still running, or started, after cancel returned
        --*inFlight;
      });
      ASSERT_TRUE(fired->waitFor(1 + round % 3));
      ASSERT_EQ(DispatchTimer_Cancel(timer), kMXPStatus_NoError);
      cancelReturned->store(true);
    }
  }
  DispatchQueue_Sync(serial, [] {});  // every fire handed to it has run or been dropped
  EXPECT_EQ(lateCalls->load(), 0);
  EXPECT_EQ(overlaps->load(), 0);  // not even on the concurrent queue
}

TEST_F(TimerFireTest, HandlerThatReArmsItselfAtOnceIsCalledAgain) {
  auto holder = std::make_shared<DispatchTimerRef>();
  std::function<void()> record = recorder();
  *holder = DispatchTimer_Create(QueueExecutor(m_queue), 1s, 0s, [=, this] {
    record();
    if (m_fired.count() < 3) DispatchTimer_SetNextFire(*holder, 0s);
  });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  m_clock.advance(1s);
  ASSERT_TRUE(m_fired.waitFor(3));
  EXPECT_EQ(fires(), (std::vector<ClockDuration>{1s, 1s, 1s}));
  DispatchTimer_Cancel(*holder);
  holder->reset();
}

TEST(TimerCancelTest, HandlerMayCancelItsOwnTimer) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("self cancel");
  TestLatch fired;
  std::atomic<MXPStatus> status{kMXPStatus_Busy};
  auto holder = std::make_shared<DispatchTimerRef>();
  *holder = DispatchTimer_Create(QueueExecutor(queue), kClockForever, 10us, [&, holder] {
    status = DispatchTimer_Cancel(*holder);
    fired.countDown();
  });
  DispatchTimer_SetNextFire(*holder, 0s);
  ASSERT_TRUE(fired.waitFor(1));
  DispatchQueue_Sync(queue, [] {});
  EXPECT_EQ(status.load(), kMXPStatus_NoError);
  EXPECT_EQ(fired.count(), 1);
  holder->reset();  // breaks the handler's hold on its own timer
}
