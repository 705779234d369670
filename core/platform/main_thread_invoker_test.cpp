#include "core/platform/main_thread_invoker.h"

#include "host/runtime/bounded_test_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {
struct Recorder {
  int calls = 0;
  bool ranOnMain = false;
  int add(int a, int b) {
    ++calls;
    ranOnMain = MainLoop_IsMainThread();
    return a + b;
  }
  void touch() { ++calls; }
};

// Runs `work` on a worker while the main thread serves its loop, with a bound.
template <class Work>
bool RunOnWorkerServingMainLoop(Work work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    MainLoop_Post([&] { done = true; });  // set on the main loop, so that it wakes the spin
  });
  bool finished = SpinMainLoopUntil([&] { return done.load(); });
  worker.join();
  return finished;
}
}  // namespace

TEST(MainThreadInvoker, RunsOnTheMainThreadAndReturnsTheResult) {
  Recorder recorder;
  int result = 0;
  ASSERT_TRUE(RunOnWorkerServingMainLoop([&] { result = mainThreadInvoker(&recorder)->invoke(&Recorder::add, 2, 3); }));
  EXPECT_EQ(result, 5);
  EXPECT_EQ(recorder.calls, 1);
  EXPECT_TRUE(recorder.ranOnMain);
}

TEST(MainThreadInvoker, OnTheMainThreadRunsAtOnceAndServesOneCall) {
  Recorder recorder;
  auto invoker = mainThreadInvoker(&recorder);
  EXPECT_EQ(invoker->invoke(&Recorder::add, 1, 1), 2);
  EXPECT_TRUE(recorder.ranOnMain);
  EXPECT_EQ(invoker->invoke(&Recorder::add, 1, 1), 0);  // the target is gone
  invoker->invoke(&Recorder::touch);
  EXPECT_EQ(recorder.calls, 1);
}
