#pragma once
// Waits for tests of host/runtime, bounded by real time so that a fault fails
// the test instead of hanging it; they never sleep. Test code only.
#include "host/runtime/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

inline constexpr std::chrono::milliseconds kTestBound{10000};

// Counts events from any thread; a test waits until enough have happened.
class TestLatch {
 public:
  void countDown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_changed.notify_all();
  }
  bool waitFor(int count, std::chrono::milliseconds bound = kTestBound) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, bound, [&] { return m_count >= count; });
  }
  int count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_count = 0;
};

// Runs the main loop until `done()` holds (true) or the bound passes (false).
// `done` must become true through something the main loop runs.
inline bool SpinMainLoopUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds bound = kTestBound) {
  QDeadlineTimer deadline(static_cast<qint64>(bound.count()));
  QTimer wake;  // ends a wait for events at the bound
  wake.start(static_cast<int>(bound.count()));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// The same for a condition that other threads change without posting to the
// main loop: the loop is polled, not waited on, until `done()` holds.
inline bool SpinMainLoopPollingUntil(const std::function<bool()>& done,
                                     std::chrono::milliseconds bound = kTestBound) {
  QDeadlineTimer deadline(static_cast<qint64>(bound.count()));
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::yield();
  }
  return true;
}

// Runs the main loop until `done()` holds (true), or until a thread waits on
// the manual clock with a deadline, or the bound passes (false). A test that
// moves time next thus moves it only once a worker has begun its wait, however
// loaded the machine, while the worker's posts to the main loop are served.
inline bool SpinMainLoopUntilDoneOrClockWait(const std::function<bool()>& done,
                                             std::chrono::milliseconds bound = std::chrono::seconds(2)) {
  QDeadlineTimer deadline(static_cast<qint64>(bound.count()));
  for (;;) {
    if (SpinMainLoopPollingUntil(done, std::chrono::milliseconds(20))) return true;
    if (ManualClock::waitForWaiters(1, std::chrono::milliseconds(20)) || deadline.hasExpired()) {
      // What was on its way to the main loop as the wait began (a link
      // change the waiter waits for) is delivered before time moves.
      return SpinMainLoopPollingUntil(done, std::chrono::milliseconds(20));
    }
  }
}
