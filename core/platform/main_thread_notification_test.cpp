/*
 * Checks on which thread and at what moment an observer receives a posted notification. Each test
 * registers a recording observer, posts, and spins the main loop with a bound so that queued work
 * can run. The recorded count then tells whether delivery happened before or after the posting
 * call returned.
 */
#include "core/platform/main_thread_notification.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace wb;

namespace {
struct Seen {
  std::atomic<int> count{0};
  std::atomic<bool> onMain{false};
  std::string name;
  const void* sender = nullptr;
  Ref<Dictionary> userInfo;
};

NotificationObserverToken Observe(NotificationCenter& center, Seen& seen) {
  return center.addObserver("", nullptr, Executor(), [&seen](const Notification& note) {
    seen.onMain = MainLoop_IsMainThread();
    seen.name = note.name;
    seen.sender = note.sender;
    seen.userInfo = note.userInfo;
    // Raised last, so whoever sees the new count also sees the fields written above it.
    ++seen.count;
  });
}
}  // namespace

TEST(MainThreadNotification, WaitingPostFromAWorkerIsDeliveredOnTheMainThread) {
  NotificationCenter center;
  Seen seen;
  Observe(center, seen);
  auto info = Dictionary::create();
  info->set("k", MakeString("v"));
  int sender = 0;
  std::atomic<bool> returned{false};
  // Starts at -1 so that a worker that never got this far differs from one that returned before
  // delivery (0).
  std::atomic<int> countWhenReturned{-1};
  std::thread worker([&] {
    EXPECT_EQ(postNotificationNameOnMainThread(center, "link.Changed", &sender, info, true), kMXPStatus_NoError);
    countWhenReturned = seen.count.load();
    MainLoop_Post([&] { returned = true; });  // set on the main loop, so that it wakes the spin
  });
  // The main thread has to serve its loop before joining: the worker is blocked until its post has
  // run here, so joining first would deadlock.
  bool done = SpinMainLoopUntil([&] { return returned.load(); });
  worker.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(countWhenReturned, 1);  // delivered before the poster went on
  EXPECT_TRUE(seen.onMain);
  EXPECT_EQ(seen.name, "link.Changed");
  EXPECT_EQ(seen.sender, &sender);
  ASSERT_TRUE(seen.userInfo);
  EXPECT_EQ(seen.userInfo->get("k")->asString()->str(), "v");
}

TEST(MainThreadNotification, OnTheMainThreadWaitRunsAtOnceAndNoWaitRunsLater) {
  NotificationCenter center;
  Seen seen;
  Observe(center, seen);
  EXPECT_EQ(postNotificationNameOnMainThread(center, "now", nullptr, nullptr, true), kMXPStatus_NoError);
  EXPECT_EQ(seen.count, 1);
  EXPECT_EQ(postNotificationNameOnMainThread(center, "later", nullptr, nullptr, false), kMXPStatus_NoError);
  // Still 1, because the second post is only queued until the spin below serves the loop.
  EXPECT_EQ(seen.count, 1);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return seen.count == 2; }));
  EXPECT_EQ(seen.name, "later");
  EXPECT_FALSE(seen.userInfo);
}
