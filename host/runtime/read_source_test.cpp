/*
 * Exercises read sources on real pipes, on the main thread and on a dispatch queue. The tests
 * write to a pipe, wait for the handler with a spun main loop or a latch, then cancel and check
 * that no further call comes. What a handler collects belongs to the thread or queue it runs on,
 * so the tests read it there, or wait on latches and atomics instead.
 */
#include "host/runtime/read_source.h"

#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A pipe whose read end a source watches; the handler reads what is there.
class ReadSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Non-blocking, so that drain stops at an empty pipe instead of hanging, and so that a test
    // can fill the pipe until a write fails.
    ASSERT_EQ(pipe2(m_fds, O_NONBLOCK | O_CLOEXEC), 0);
  }
  void TearDown() override {
    // -1 marks an end that is not open, such as the write end a test has closed itself.
    if (m_fds[0] >= 0) close(m_fds[0]);
    if (m_fds[1] >= 0) close(m_fds[1]);
  }
  void send(const char* text) { ASSERT_EQ(write(m_fds[1], text, strlen(text)), ssize_t(strlen(text))); }
  // Reads what is available; false at end of file.
  bool drain(std::string& into) {
    char buffer[64];
    ssize_t n;
    while ((n = read(m_fds[0], buffer, sizeof buffer)) > 0) into.append(buffer, size_t(n));
    // At end of file read gives 0. An empty pipe whose write end is still open gives -1, which
    // counts as true here.
    return n != 0;
  }
  int m_fds[2] = {-1, -1};
};

}  // namespace

TEST_F(ReadSourceTest, MainThreadSourceCallsWhileReadableUntilCancelled) {
  std::string got;  // main thread only
  int calls = 0;
  bool onMain = true;
  ReadSourceRef source = ReadSource_CreateOnMainThread(m_fds[0], [&] {
    ++calls;
    onMain = onMain && MainLoop_IsMainThread();
    drain(got);
  });
  ASSERT_NE(source, nullptr);
  send("abc");
  ASSERT_TRUE(SpinMainLoopUntil([&] { return got == "abc"; }));
  send("de");
  ASSERT_TRUE(SpinMainLoopUntil([&] { return got == "abcde"; }));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(ReadSource_Cancel(source), kMXPStatus_NoError);
  EXPECT_EQ(ReadSource_Cancel(source), kMXPStatus_AlreadyStopped);
  int callsAtCancel = calls;
  send("f");
  // The unread "f" keeps the pipe readable, so a notifier still at work would have its chance to
  // fire in these rounds.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, callsAtCancel);
}

TEST_F(ReadSourceTest, MainThreadHandlerIsNotReenteredByANestedLoop) {
  std::string got;  // main thread only
  int depth = 0, deepest = 0, calls = 0;
  ReadSourceRef source = ReadSource_CreateOnMainThread(m_fds[0], [&] {
    deepest = std::max(deepest, ++depth);
    if (++calls == 1) {  // runs a nested loop before it reads, as a modal dialog would
      bool posted = false;
      // The byte is still unread while this loop runs, so a notifier left enabled would call the
      // handler again and raise depth to 2.
      MainLoop_Post([&] { posted = true; });
      SpinMainLoopUntil([&] { return posted; });
      QCoreApplication::processEvents();
    }
    drain(got);
    --depth;
  });
  send("a");
  ASSERT_TRUE(SpinMainLoopUntil([&] { return got == "a"; }));
  EXPECT_EQ(deepest, 1);
  send("b");  // watched again once the handler returned
  ASSERT_TRUE(SpinMainLoopUntil([&] { return got == "ab"; }));
}

TEST_F(ReadSourceTest, MainThreadSourceMadeOnAWorkerIsWatchedByTheMainLoop) {
  std::string got;  // main thread only
  ReadSourceRef source;
  std::thread maker([&] {
    source = ReadSource_CreateOnMainThread(m_fds[0], [&] { drain(got); });
  });
  // The join also makes the worker's write to source visible to this thread.
  maker.join();
  ASSERT_NE(source, nullptr);
  send("xyz");
  ASSERT_TRUE(SpinMainLoopUntil([&] { return got == "xyz"; }));
  EXPECT_EQ(ReadSource_Cancel(source), kMXPStatus_NoError);
}

TEST_F(ReadSourceTest, QueueSourceCallsOnItsQueueUntilCancelled) {
  DispatchQueueRef queue = DispatchQueue_CreateSerial("reader");
  std::string got;  // queue only
  std::atomic<int> calls{0};
  std::atomic<bool> onQueue{true};
  TestLatch read;
  ReadSourceRef source = ReadSource_CreateOnQueue(m_fds[0], queue, [&] {
    ++calls;
    onQueue = onQueue && DispatchQueue_IsCurrent(queue);
    size_t before = got.size();
    drain(got);
    // Counts bytes, not calls, so it does not matter how the reads split the text; the latch is
    // waited on for totals, 3 after "abc" and 5 after "de".
    for (size_t i = before; i < got.size(); ++i) read.countDown();
  });
  ASSERT_NE(source, nullptr);
  send("abc");
  ASSERT_TRUE(read.waitFor(3));
  send("de");
  ASSERT_TRUE(read.waitFor(5));
  EXPECT_TRUE(onQueue.load());
  EXPECT_EQ(ReadSource_Cancel(source), kMXPStatus_NoError);
  int callsAtCancel = calls;
  send("f");
  DispatchQueue_Sync(queue, [] {});  // the reader is gone: nothing more can be queued
  EXPECT_EQ(calls.load(), callsAtCancel);
  // got belongs to the queue, so it is compared there.
  DispatchQueue_Sync(queue, [&] { EXPECT_EQ(got, "abcde"); });
}

TEST_F(ReadSourceTest, HandlerMayCancelItsSourceAtEndOfFile) {
  struct Case {
    const char* name;
    bool onMain;
  } cases[] = {{"main thread", true}, {"queue", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new pipe, because the one before closed its write end.
    TearDown();
    SetUp();
    DispatchQueueRef queue = DispatchQueue_CreateSerial("eof");
    // The handler needs the source that is only returned after the handler was passed in, so both
    // share this slot.
    auto holder = std::make_shared<ReadSourceRef>();
    std::atomic<int> eofCalls{0};
    std::atomic<MXPStatus> cancelStatus{kMXPStatus_Busy};
    std::atomic<bool> done{false};
    TestLatch ended;
    std::function<void()> handler = [&, holder] {
      std::string ignored;
      if (drain(ignored)) return;
      ++eofCalls;
      cancelStatus = ReadSource_Cancel(*holder);
      done = true;
      ended.countDown();
    };
    *holder = c.onMain ? ReadSource_CreateOnMainThread(m_fds[0], handler)
                       : ReadSource_CreateOnQueue(m_fds[0], queue, handler);
    // Written and closed only after the slot is filled, so a handler that meets end of file finds
    // its source there.
    send("x");
    close(m_fds[1]);
    m_fds[1] = -1;
    if (c.onMain) {
      ASSERT_TRUE(SpinMainLoopUntil([&] { return done.load(); }));
      QCoreApplication::processEvents();
    } else {
      ASSERT_TRUE(ended.waitFor(1));
      DispatchQueue_Sync(queue, [] {});
    }
    EXPECT_EQ(cancelStatus.load(), kMXPStatus_NoError);
    // End of file stays readable, so without the cancel the handler would be called over and over.
    EXPECT_EQ(eofCalls.load(), 1);
    // The source keeps the handler and the handler keeps the slot that holds the source; emptying
    // the slot breaks that cycle.
    holder->reset();
  }
}

// A writable source fires only once the full pipe has room again.
TEST_F(ReadSourceTest, WritableSourceWaitsForRoom) {
  char block[4096] = {};
  while (write(m_fds[1], block, sizeof block) > 0) {
  }
  DispatchQueueRef queue = DispatchQueue_CreateSerial("writable");
  TestLatch writable;
  // Declared first because the handler captures it by reference; the full pipe holds the handler
  // back until the assignment is done.
  ReadSourceRef source;
  source = ReadSource_CreateWritableOnQueue(m_fds[1], queue, [&] {
    writable.countDown();
    ReadSource_Cancel(source);
  });
  ASSERT_NE(source, nullptr);
  DispatchQueue_Sync(queue, [] {});
  EXPECT_EQ(writable.count(), 0);
  std::string drained;
  drain(drained);
  ASSERT_TRUE(writable.waitFor(1));
  // The latch opens before the handler cancels, so this waits until the handler has finished with
  // the locals it refers to.
  DispatchQueue_Sync(queue, [] {});
  EXPECT_EQ(writable.count(), 1);
}

TEST(ReadSourceArgumentsTest, BadDescriptorIsRefused) {
  EXPECT_EQ(ReadSource_CreateOnMainThread(-1, [] {}), nullptr);
  // Descriptor 0 passes the first check, so it is the null queue that is refused.
  EXPECT_EQ(ReadSource_CreateOnQueue(0, nullptr, [] {}), nullptr);
  EXPECT_EQ(ReadSource_Cancel(nullptr), kMXPStatus_BadArgument);
}
