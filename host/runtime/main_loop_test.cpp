/*
 * Checks that work posted from other threads or from the main thread runs there in order, and that
 * timers and cancels behave on that loop. The test bodies run on the main thread themselves, so
 * posted work waits until SpinMainLoopUntil turns the loop. That is why plain variables touched
 * only by posted work and the test body need no lock.
 */
#include "host/runtime/main_loop.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(MainLoopTest, PostRunsOnTheMainThreadInOrder) {
  std::vector<int> seen;  // touched on the main thread only
  bool allOnMain = true;
  std::thread poster([&] {
    EXPECT_FALSE(MainLoop_IsMainThread());
    for (int i = 0; i < 200; ++i) {
      MainLoop_Post([&, i] {
        allOnMain = allOnMain && MainLoop_IsMainThread();
        seen.push_back(i);
      });
    }
  });
  // Joining first puts the 200 posts in the mailbox before the loop runs any of them.
  poster.join();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return seen.size() == 200; }));
  EXPECT_TRUE(allOnMain);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[i], i);
  EXPECT_EQ(MainLoop_Post(nullptr), kMXPStatus_BadArgument);
}

TEST(MainLoopTest, RunAndWaitFromAWorkerWhileTheLoopRuns) {
  int mainValue = 0;  // main thread only
  std::atomic<bool> workerSawValue{false};
  bool workerDone = false;  // main thread only
  DispatchQueue_Async(DispatchQueue_GetConcurrent(), [&] {
    MXPStatus status = MainLoop_RunAndWait([&] { mainValue = 42; });
    // RunAndWait returned only after the main thread ran the work.
    workerSawValue = status == kMXPStatus_NoError;
    // Lives on the worker's stack but is written by the main thread; RunAndWait blocks the worker
    // until that write is done.
    int copy = 0;
    MainLoop_RunAndWait([&] { copy = mainValue; });
    workerSawValue = workerSawValue && copy == 42;
    // Posted rather than set here, so the flag stays on the main thread. It comes last because the
    // test may return, ending the captured locals, once it is seen.
    MainLoop_Post([&] { workerDone = true; });
  });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return workerDone; }));
  EXPECT_TRUE(workerSawValue.load());
}

TEST(MainLoopTest, RunAndWaitIsRefusedOnTheMainThread) {
  ASSERT_TRUE(MainLoop_IsMainThread());
  bool ran = false;
  // The refusal comes before anything is posted; waiting here would block the very thread that has
  // to run the work.
  EXPECT_EQ(MainLoop_RunAndWait([&] { ran = true; }), kMXPStatus_OnMainThread);
  EXPECT_FALSE(ran);
}

TEST(MainLoopTest, MainThreadTimerFollowsTheManualClock) {
  ManualClock clock;
  MonotonicTime start = Clock_MonotonicNow();
  std::vector<ClockDuration> fires;  // main thread only
  bool onMain = true;
  DispatchTimerRef timer = MainLoop_CreateTimer(30s, 0s, [&] {
    onMain = onMain && MainLoop_IsMainThread();
    fires.push_back(Clock_MonotonicNow() - start);
  });
  // The scheduler thread must be waiting on the manual clock before the test moves it.
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(29s);
  // 29 s + 1 s lands exactly on the 30 s deadline, and a deadline equal to now counts as due.
  clock.advance(1s);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !fires.empty(); }));
  EXPECT_EQ(fires, std::vector<ClockDuration>{30s});
  EXPECT_TRUE(onMain);
}

TEST(MainLoopTest, CancelOnTheMainThreadDropsAFireAlreadyPosted) {
  ManualClock clock;
  int calls = 0;
  TestLatch handed;
  Executor mainCounting = [&](std::function<void()> call) {
    MainLoop_Post(std::move(call));
    // Counted after the post, so the latch opens only once the fire is in the mailbox.
    handed.countDown();
  };
  DispatchTimerRef timer = DispatchTimer_Create(mainCounting, 1s, 0s, [&] { ++calls; });
  ASSERT_TRUE(ManualClock::waitForWaiters(1, kTestBound));
  clock.advance(1s);
  ASSERT_TRUE(handed.waitFor(1));  // posted, not yet run: this thread has not spun
  EXPECT_EQ(DispatchTimer_Cancel(timer), kMXPStatus_NoError);
  bool drained = false;
  // Posted behind the fire, so once this has run the fire's turn has passed as well.
  MainLoop_Post([&] { drained = true; });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return drained; }));
  EXPECT_EQ(calls, 0);
}

TEST(MainLoopTest, MainThreadExecutorPostsAndNeverRunsInline) {
  bool ran = false;
  MainThreadExecutor()([&] { ran = true; });
  EXPECT_FALSE(ran);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return ran; }));
}

TEST(MainLoopTest, PostsRunInOrderInsideANestedLoop) {
  // A posted function that runs a nested loop (a modal dialog does) still
  // sees later posts, and the posts keep their order around it.
  std::vector<int> seen;  // main thread only
  bool nestedSawThree = false;
  MainLoop_Post([&] {
    seen.push_back(1);
    std::thread([] { MainLoop_Post([] {}); }).join();  // posted from elsewhere meanwhile
    MainLoop_Post([&] { seen.push_back(3); });
    // The mailbox now holds 2, the empty post and 3. The nested loop runs them in that order,
    // making seen 1, 2, 3 before this item returns; the outer pass then finds the mailbox empty
    // and stops.
    nestedSawThree = SpinMainLoopUntil([&] { return seen.size() == 3; });
  });
  // Queued before the loop first spins, so it is already waiting when the first item starts.
  MainLoop_Post([&] { seen.push_back(2); });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return seen.size() == 3; }));
  EXPECT_TRUE(nestedSawThree);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}
