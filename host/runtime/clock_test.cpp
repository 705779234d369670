/*
 * Checks that waits, sleeps, polls and deadlines follow the program's clock, mostly on a
 * ManualClock that the test moves by hand. The blocking tests share one path: a Worker starts the
 * call, waitForWaiters confirms that it blocks, and the test then advances the clock or makes the
 * pipe readable. Only after the join does the test read the result and end time. Advancing before
 * the call has fixed its deadline would move that deadline along with the clock, and the wait
 * would not end.
 */
#include "host/runtime/clock.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <poll.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A worker thread whose result the test reads after joining it.
template <class Result>
struct Worker {
  // Declared before the thread, so both fields are initialised before the body can write them.
  Result result{};
  MonotonicTime endedAt{};
  std::thread thread;

  template <class Body>
  explicit Worker(Body body)
      : thread([this, body] {
          result = body();
          endedAt = Clock_MonotonicNow();
        }) {}
  // A failed ASSERT leaves the test before its own join, and destroying a joinable std::thread
  // calls std::terminate.
  ~Worker() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

TEST(ManualClockTest, WorkerWaitingSixtySecondsWakesWhenTheClockPassesItsDeadline) {
  ManualClock clock;
  MonotonicTime start = Clock_MonotonicNow();
  DispatchSemaphoreRef semaphore = DispatchSemaphore_Create(0);
  Worker<MXPStatus> worker([&] { return DispatchSemaphore_Wait(semaphore, 60s); });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(59s);
  clock.advance(1s);
  worker.thread.join();
  EXPECT_EQ(worker.result, kMXPStatus_TimedOut);
  EXPECT_EQ(worker.endedAt - start, ClockDuration(60s));  // not woken by the first step
}

TEST(ManualClockTest, SleepAndWallTimeFollowTheClock) {
  // 2021-01-01 00:00:00 UTC: 20 years of 365 days and 5 leap days after the reference date.
  const double since2001 = (20 * 365 + 5) * 86400.0;
  ManualClock clock(std::chrono::system_clock::time_point(
      std::chrono::seconds(static_cast<int64_t>(kClockSecondsFrom1970To2001 + since2001))));
  EXPECT_DOUBLE_EQ(Clock_WallSecondsSince2001(), since2001);
  // 7305 days are 631152000 s; with the 978307200 s from 1970 to 2001 that makes 1609459200.
  EXPECT_DOUBLE_EQ(Clock_WallSecondsSinceUnix(), 1609459200.0);

  MonotonicTime start = Clock_MonotonicNow();
  Worker<bool> worker([] {
    Clock_SleepFor(1h);
    return true;
  });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(1h);
  worker.thread.join();
  EXPECT_EQ(worker.endedAt - start, ClockDuration(1h));
  EXPECT_DOUBLE_EQ(Clock_WallSecondsSince2001(), since2001 + 3600);
}

TEST(ManualClockTest, InstallingItWakesAWaitOnTheRealClock) {
  DispatchSemaphoreRef semaphore = DispatchSemaphore_Create(0);
  Worker<MXPStatus> worker([&] { return DispatchSemaphore_Wait(semaphore, 1h); });
  // The worker must already block on the real clock, or the test would not cover the switch
  // between clocks.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  ManualClock clock;  // the wait now measures its deadline on this clock
  clock.advance(1h);
  worker.thread.join();
  EXPECT_EQ(worker.result, kMXPStatus_TimedOut);
}

TEST(ManualClockTest, PollEndsAtItsDeadlineOrWhenReadable) {
  ManualClock clock;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    Worker<int> worker([&] {
      struct pollfd p = {fds[0], POLLIN, 0};
      return Clock_Poll(&p, 1, Clock_DeadlineAfter(30s));
    });
    ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    clock.advance(30s);
    worker.thread.join();
    // The pipe is still empty, so only the deadline can end this poll, with poll's time-out result
    // 0.
    EXPECT_EQ(worker.result, 0);
  }
  {
    MonotonicTime start = Clock_MonotonicNow();
    Worker<int> worker([&] {
      struct pollfd p = {fds[0], POLLIN, 0};
      int n = Clock_Poll(&p, 1, Clock_DeadlineAfter(30s));
      // Anything but one readable descriptor becomes -1, which keeps a wrong wake apart from
      // success.
      return n == 1 && (p.revents & POLLIN) ? 1 : -1;
    });
    ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    worker.thread.join();
    EXPECT_EQ(worker.result, 1);
    // The clock was not advanced in this block, so an unchanged time shows that the byte ended the
    // poll.
    EXPECT_EQ(worker.endedAt, start);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(ClockTest, DeadlinesSaturate) {
  // Holds the time still, so that now + 90s can be compared for equality.
  ManualClock clock;
  MonotonicTime now = Clock_MonotonicNow();
  // Huge timeouts must stop at the distant future instead of overflowing, and negative ones count
  // as zero: -5s gives now.
  struct {
    ClockDuration timeout;
    MonotonicTime expected;
  } cases[] = {
      {kClockForever, kClockDistantFuture},
      {ClockDuration::max() - ClockDuration(1), kClockDistantFuture},
      {-5s, now},
      {0s, now},
      {90s, now + 90s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timeout.count());
    EXPECT_EQ(Clock_DeadlineAfter(c.timeout), c.expected);
  }
}

TEST(ClockTest, WaitWithPassedDeadlineReturnsAtOnce) {
  std::mutex mutex;
  ClockCondition condition;
  std::unique_lock<std::mutex> lock(mutex);
  // A deadline equal to the current time already counts as passed.
  EXPECT_FALSE(condition.waitUntil(lock, Clock_MonotonicNow()));
  EXPECT_TRUE(lock.owns_lock());
}
