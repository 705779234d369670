#include "host/runtime/dispatch_queue.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_semaphore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(SerialQueueTest, RunsInOrderOneAtATime) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("order");
  constexpr int kPosters = 4, kEach = 500;
  std::atomic<int> inFlight{0}, mostInFlight{0};
  std::vector<std::vector<int>> seen(kPosters);  // touched on the queue only
  TestLatch ran;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) {
        DispatchQueue_Async(queue, [&, p, i] {
          int now = ++inFlight;
          if (now > mostInFlight) mostInFlight = now;
          seen[p].push_back(i);
          --inFlight;
          ran.countDown();
        });
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(ran.waitFor(kPosters * kEach));
  DispatchQueue_Sync(queue, [] {});  // the vectors are read after the queue's last write
  EXPECT_EQ(mostInFlight.load(), 1);
  for (int p = 0; p < kPosters; ++p) {
    ASSERT_EQ(seen[p].size(), size_t(kEach));
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
  }
}

TEST(SerialQueueTest, SyncRunsBeforeReturningAndIsRefusedOnItsOwnQueue) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("sync");
  bool ranOnQueue = false;
  MXPStatus inner = kMXPStatus_NoError;
  EXPECT_EQ(DispatchQueue_Sync(queue, [&] {
              ranOnQueue = DispatchQueue_IsCurrent(queue);
              inner = DispatchQueue_Sync(queue, [] {});
            }),
            kMXPStatus_NoError);
  EXPECT_TRUE(ranOnQueue);
  EXPECT_EQ(inner, kMXPStatus_Busy);
  EXPECT_FALSE(DispatchQueue_IsCurrent(queue));
  EXPECT_STREQ(DispatchQueue_GetName(queue), "sync");
}

TEST(SerialQueueTest, ReleasedQueueFinishesWhatItHas) {
  TestLatch ran;
  std::weak_ptr<DispatchQueue> watch;
  {
    DispatchQueueRef queue = DispatchQueue_CreateSerial("released");
    watch = queue;
    DispatchSemaphoreRef gate = DispatchSemaphore_Create(0);
    DispatchQueue_Async(queue, [gate] { DispatchSemaphore_Wait(gate, kClockForever); });
    for (int i = 0; i < 100; ++i) DispatchQueue_Async(queue, [&] { ran.countDown(); });
    queue.reset();  // released while its first item still blocks
    EXPECT_TRUE(watch.expired());
    DispatchSemaphore_Signal(gate);
  }
  EXPECT_TRUE(ran.waitFor(100));
}

// Work that drops the last reference to its queue may run, and the queue's
// thread end, before the post that queued it has returned; a semaphore's
// waiter may free it as soon as the signal is given. Neither post nor signal
// may touch the object afterwards (shown under AddressSanitizer).
TEST(SerialQueueTest, WorkMayDropTheLastReferenceBeforeThePostReturns) {
  for (int round = 0; round < 500; ++round) {
    auto holder = std::make_unique<DispatchQueueRef>(DispatchQueue_CreateSerial("last reference"));
    auto signalled = std::make_unique<DispatchSemaphoreRef>(DispatchSemaphore_Create(0));
    DispatchSemaphoreRef done = DispatchSemaphore_Create(0);
    DispatchQueueRef* queue = holder.get();
    DispatchQueue_Async(*queue, [&holder, &signalled, done] {
      holder.reset();
      DispatchSemaphore_Signal(*signalled);
      DispatchSemaphore_Signal(done);
    });
    ASSERT_EQ(DispatchSemaphore_Wait(*signalled, kClockForever), 0);
    signalled.reset();
    ASSERT_EQ(DispatchSemaphore_Wait(done, kClockForever), 0);
  }
}

// Post and wait in turns: the queue's thread and the waiter fall asleep
// before nearly every post and signal, so a wake lost by either side shows
// as a wait that runs out.
TEST(SerialQueueTest, EveryHandOffWakesTheSleepingSide) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("hand-off");
  DispatchSemaphoreRef ran = DispatchSemaphore_Create(0);
  for (int round = 0; round < 2000; ++round) {
    ASSERT_EQ(DispatchQueue_Async(queue, [ran] { DispatchSemaphore_Signal(ran); }), kMXPStatus_NoError);
    ASSERT_EQ(DispatchSemaphore_Wait(ran, kTestBound), kMXPStatus_NoError) << "round " << round;
  }
}

TEST(SerialQueueTest, BadArgumentsAreRefused) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("bad");
  EXPECT_EQ(DispatchQueue_Async(nullptr, [] {}), kMXPStatus_BadArgument);
  EXPECT_EQ(DispatchQueue_Async(queue, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(DispatchQueue_Sync(nullptr, [] {}), kMXPStatus_BadArgument);
}

TEST(SerialQueueTest, ThrowingWorkDoesNotStopTheQueue) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("throws");
  DispatchQueue_Async(queue, [] { throw std::runtime_error("boom"); });
  bool ran = false;
  DispatchQueue_Sync(queue, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(ConcurrentQueueTest, BlockingWorkRunsSideBySide) {
  // Each item waits until all have started: this ends only when the pool
  // grows past its idle threads to run them all at once.
  constexpr int kItems = 12;
  DispatchQueueRef queue = DispatchQueue_GetConcurrent();
  DispatchSemaphoreRef started = DispatchSemaphore_Create(0);
  DispatchSemaphoreRef release = DispatchSemaphore_Create(0);
  TestLatch finished;
  std::atomic<int> onPool{0};
  for (int i = 0; i < kItems; ++i) {
    DispatchQueue_Async(queue, [&] {
      if (DispatchQueue_IsCurrent(queue)) ++onPool;
      DispatchSemaphore_Signal(started);
      DispatchSemaphore_Wait(release, kClockForever);
      finished.countDown();
    });
  }
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(DispatchSemaphore_Wait(started, 10s), kMXPStatus_NoError);
  for (int i = 0; i < kItems; ++i) DispatchSemaphore_Signal(release);
  ASSERT_TRUE(finished.waitFor(kItems));
  EXPECT_EQ(onPool.load(), kItems);
}

// Several threads post at once; every third item blocks until the rest have
// run, and every item posts a follow-up from the pool. A thread the pool
// counts but does not have, or a wake that reaches no thread, leaves an
// item queued with nothing to run it, and the wait runs out.
TEST(ConcurrentQueueTest, EveryPostRunsUnderPostsFromPostersAndFromThePool) {
  constexpr int kPosters = 6, kEach = 200, kRounds = 20;
  DispatchQueueRef queue = DispatchQueue_GetConcurrent();
  for (int round = 0; round < kRounds; ++round) {
    DispatchSemaphoreRef release = DispatchSemaphore_Create(0);
    std::atomic<int> blocked{0};
    TestLatch ran, followUps;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kEach; ++i) {
          const bool blocks = (p * kEach + i) % 3 == 0 && blocked.fetch_add(1) < 8;
          ASSERT_EQ(DispatchQueue_Async(queue,
                                        [&, blocks] {
                                          if (blocks) DispatchSemaphore_Wait(release, kClockForever);
                                          DispatchQueue_Async(queue, [&] { followUps.countDown(); });
                                          ran.countDown();
                                        }),
                    kMXPStatus_NoError);
        }
      });
    }
    for (auto& t : posters) t.join();
    const int blockers = std::min(blocked.load(), 8);
    // Everything but the blocked items runs while they still block.
    ASSERT_TRUE(ran.waitFor(kPosters * kEach - blockers)) << "round " << round;
    for (int i = 0; i < blockers; ++i) DispatchSemaphore_Signal(release);
    ASSERT_TRUE(ran.waitFor(kPosters * kEach)) << "round " << round;
    ASSERT_TRUE(followUps.waitFor(kPosters * kEach)) << "round " << round;
    // The pool is idle again: a lone post after the burst still runs.
    TestLatch lone;
    DispatchQueue_Async(queue, [&] { lone.countDown(); });
    ASSERT_TRUE(lone.waitFor(1)) << "round " << round;
  }
}

TEST(ConcurrentQueueTest, SyncRunsOnTheCallersThread) {
  std::thread::id ranOn;
  bool current = false;
  DispatchQueueRef queue = DispatchQueue_GetConcurrent();
  DispatchQueue_Sync(queue, [&] {
    ranOn = std::this_thread::get_id();
    current = DispatchQueue_IsCurrent(queue);
  });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(current);
  EXPECT_FALSE(DispatchQueue_IsCurrent(queue));
}

TEST(ExecutorTest, QueueExecutorRunsOnItsQueue) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("executor");
  Executor executor = QueueExecutor(queue);
  std::atomic<bool> onQueue{false};
  TestLatch ran;
  executor([&] {
    onQueue = DispatchQueue_IsCurrent(queue);
    ran.countDown();
  });
  ASSERT_TRUE(ran.waitFor(1));
  EXPECT_TRUE(onQueue.load());
}
