/*
 * Checks which observers a post reaches, in what order, and what removal guarantees while
 * deliveries are running or queued. Most cases use an empty executor, so callbacks run inside post
 * and results can be compared at once. Others park the work in a vector or send it to a serial
 * queue, to place a removal or a change between post and delivery.
 */
#include "host/notify/notification_center.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/dispatch_queue.h"
#include "testing/host_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace wb {
namespace {

// True once everything queued on `queue` before the call has run.
bool Drain(const DispatchQueueRef& queue) {
  // The queue is serial, so this marker runs only after all work queued before it.
  TestLatch drained;
  DispatchQueue_Async(queue, [&drained] { drained.countDown(); });
  return drained.waitFor(1);
}


TEST(NotificationCenter, DeliversByNameAndSenderInOrderOfAddition) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> calls;
  // The label is captured by value because the returned callback outlives this call; `calls` is
  // shared by all four observers, so it records their order too.
  auto record = [&calls](std::string label) {
    return [&calls, label](const Notification& n) { calls.push_back(label + ":" + n.name); };
  };
  center.addObserver("x", nullptr, {}, record("x-any"));
  center.addObserver("x", &senderA, {}, record("x-A"));
  center.addObserver("", nullptr, {}, record("all"));
  center.addObserver("y", &senderB, {}, record("y-B"));

  // The senders are compared by address only. A null sender reaches just the any-sender observers,
  // and "xy" shows that names match whole, not by prefix "x".
  struct {
    const char* name;
    const void* sender;
    std::vector<std::string> expected;
  } cases[] = {
      {"x", &senderA, {"x-any:x", "x-A:x", "all:x"}},
      {"x", &senderB, {"x-any:x", "all:x"}},
      {"x", nullptr, {"x-any:x", "all:x"}},
      {"y", &senderA, {"all:y"}},
      {"y", &senderB, {"all:y", "y-B:y"}},
      {"xy", nullptr, {"all:xy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    center.post(c.name, c.sender, nullptr);
    EXPECT_EQ(calls, c.expected);
  }
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled) {
  NotificationCenter center;
  std::vector<std::string> calls;
  // Captured by reference, as the token is assigned only after the first observer has been added.
  NotificationObserverToken second = 0;
  center.addObserver("n", nullptr, {}, [&](const Notification&) {
    calls.push_back("first");
    center.removeObserver(second);
  });
  second = center.addObserver("n", nullptr, {}, [&](const Notification&) { calls.push_back("second"); });
  // Both observers are in this post's snapshot, so the second is stopped by its `removed` flag. In
  // the next post it is no longer in the list, and removing its token again does nothing.
  center.post("n", nullptr, nullptr);
  center.post("n", nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "first"}));
}

TEST(NotificationCenter, ObserverRemovesItselfFromItsCallback) {
  NotificationCenter center;
  int calls = 0;
  NotificationObserverToken self = 0;
  // Tracks the lifetime of the callback's captures: after the reset below, the callback's copy is
  // the only owner. Removal happens inside the call, so the captures can't be freed there; they go
  // with the last reference to the observer, when the outer post ends.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> capture = token;
  self = center.addObserver("n", nullptr, {}, [&, token](const Notification&) {
    ++calls;
    center.removeObserver(self);
    center.post("n", nullptr, nullptr);  // re-entrant post: no longer observed
  });
  token.reset();
  center.post("n", nullptr, nullptr);
  center.post("n", nullptr, nullptr);
  EXPECT_EQ(calls, 1);
  center.removeObserver(self);  // a second removal does nothing
  EXPECT_TRUE(capture.expired()) << "a removed observer's captures are freed once its call ends";
}

TEST(NotificationCenter, QueuedNotificationsAreDroppedOnceRemoved) {
  NotificationCenter center;
  // Stands in for a queue: work stays here until the test runs it, so the removal falls exactly
  // between two deliveries of posts made earlier.
  std::vector<std::function<void()>> parked;
  int calls = 0;
  NotificationObserverToken token = center.addObserver(
      "n", nullptr, [&parked](std::function<void()> work) { parked.push_back(std::move(work)); },
      [&calls](const Notification&) { ++calls; });
  center.post("n", nullptr, nullptr);
  center.post("n", nullptr, nullptr);
  ASSERT_EQ(parked.size(), 2u);
  parked[0]();
  center.removeObserver(token);
  // The parked work still owns the observer, so Deliver can read `removed` and return without
  // calling back.
  parked[1]();
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RemovalWaitsForACallRunningOnAnotherThread) {
  NotificationCenter center;
  DispatchQueueRef queue = DispatchQueue_CreateSerial("notify-test");
  TestLatch entered, proceed;
  std::atomic<int> calls{0};
  std::atomic<bool> finished{false};
  std::atomic<int> dispatched{0};
  Executor executor = QueueExecutor(queue);
  NotificationObserverToken token = center.addObserver(
      "n", nullptr,
      [&, executor](std::function<void()> work) {
        ++dispatched;
        executor(std::move(work));
      },
      [&](const Notification&) {
        ++calls;
        entered.countDown();
        proceed.waitFor(1);
        finished = true;
      });
  center.post("n", nullptr, nullptr);
  // From here the callback is in progress on the queue's thread and held by `proceed`, so the
  // remover has a call to wait for.
  ASSERT_TRUE(entered.waitFor(1));

  std::atomic<bool> finishedWhenRemoved{false};
  std::thread remover([&] {
    center.removeObserver(token);
    // Read right after removeObserver returns: true only if the callback had reached its last line
    // by then.
    finishedWhenRemoved = finished.load();
  });
  // Posts reach the observer's executor until the remover has taken it out of
  // the center; those queued posts must not be delivered afterwards.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const int before = dispatched;
    center.post("n", nullptr, nullptr);
    // Only this thread posts, and the executor runs inside post, so an unchanged count means the
    // observer has left the center's list.
    if (dispatched == before) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::yield();
  }
  proceed.countDown();
  remover.join();
  EXPECT_TRUE(finishedWhenRemoved);
  ASSERT_TRUE(Drain(queue));
  EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostedUserInfoIsAnImmutableSnapshot) {
  NotificationCenter center;
  DispatchQueueRef queue = DispatchQueue_CreateSerial("notify-test");
  Ref<Dictionary> seen;
  center.addObserver("n", nullptr, QueueExecutor(queue), [&seen](const Notification& n) { seen = n.userInfo; });
  Ref<Dictionary> info = Dictionary::create();
  Ref<Array> list = Array::create();
  list->append(MakeString("before"));
  info->set("list", list);
  center.post("n", nullptr, info);
  // Changes the poster's list after post has returned. The queued callback may run before or after
  // this line, and sees "before" either way because the copy was made inside post.
  list->set(0, MakeString("after"));
  ASSERT_TRUE(Drain(queue));
  ASSERT_TRUE(seen);
  EXPECT_FALSE(seen->isMutable());
  const Array* seenList = seen->get("list")->asArray();
  ASSERT_NE(seenList, nullptr);
  EXPECT_FALSE(seenList->isMutable());
  EXPECT_EQ(seenList->at(0)->asString()->str(), "before");

  // An immutable dictionary is passed on as it is.
  Ref<Dictionary> frozen = Dictionary::create(false);
  // The same pointer must arrive, which shows that no copy is made when nothing in the tree is
  // mutable.
  center.post("n", nullptr, frozen);
  ASSERT_TRUE(Drain(queue));
  EXPECT_EQ(seen.get(), frozen.get());
}

}  // namespace
}  // namespace wb
