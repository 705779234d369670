#pragma once
// The one clock of the program. Monotonic time, wall time, sleeps, deadlines
// of condition waits and every timer read it; nothing else reads the time or
// sleeps. A test installs a ManualClock and advances it: every wait, sleep and
// timer then follows that clock, so a wait of minutes ends in milliseconds.
// Every function here may be called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

struct pollfd;

using ClockDuration = std::chrono::nanoseconds;

// The monotonic clock's type, so that its instants cannot be mixed with those
// of std::chrono's clocks by mistake.
struct MonotonicClock {
  using duration = ClockDuration;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<MonotonicClock, duration>;
  static constexpr bool is_steady = true;
  static time_point now();
};
using MonotonicTime = MonotonicClock::time_point;

// A time-out or deadline that never passes.
inline constexpr ClockDuration kClockForever = ClockDuration::max();
inline constexpr MonotonicTime kClockDistantFuture = MonotonicTime::max();

MonotonicTime Clock_MonotonicNow();
// now + timeout, saturating: kClockForever (or any overflow) gives kClockDistantFuture.
MonotonicTime Clock_DeadlineAfter(ClockDuration timeout);

std::chrono::system_clock::time_point Clock_WallNow();
double Clock_WallSecondsSinceUnix();
double Clock_WallSecondsSince2001();  // the reference date 2001-01-01 00:00:00 UTC
inline constexpr double kClockSecondsFrom1970To2001 = 978307200.0;

// Blocks the calling thread. Never call these on the main thread.
void Clock_SleepFor(ClockDuration duration);
void Clock_SleepUntil(MonotonicTime deadline);

// poll(2) with a deadline of this clock instead of a time-out: returns the
// count of ready descriptors, 0 when the deadline passed first, -1 with errno.
// Under a manual clock the deadline passes when the test advances past it.
int Clock_Poll(struct pollfd* fds, unsigned count, MonotonicTime deadline);

// The condition variable every blocking wait of the program uses. Its waits
// end when notified (or spuriously, as for any condition variable) or when
// the clock passes the deadline, the manual clock of a test included. Waits
// without a deadline are plain waits of a std::condition_variable; a finite
// wait registers with the clock, which wakes it when a test advances past its
// deadline or a manual clock comes or goes.
class ClockCondition {
 public:
  ClockCondition() = default;
  ClockCondition(const ClockCondition&) = delete;
  ClockCondition& operator=(const ClockCondition&) = delete;

  // `lock` holds the mutex that guards the state waited for. Returns false
  // when the deadline has passed.
  bool waitUntil(std::unique_lock<std::mutex>& lock, MonotonicTime deadline);
  void wait(std::unique_lock<std::mutex>& lock) { waitUntil(lock, kClockDistantFuture); }

  // Waits until `done()` holds (true) or the deadline passes first (false).
  template <class Predicate>
  bool waitUntil(std::unique_lock<std::mutex>& lock, MonotonicTime deadline, Predicate done) {
    while (!done()) {
      if (!waitUntil(lock, deadline)) return done();
    }
    return true;
  }

  // May be called with or without the waiters' mutex held.
  void notifyOne() {
    m_plain.notify_one();
    if (m_timedWaiters.load(std::memory_order_seq_cst) > 0) m_timed.notify_one();
  }
  void notifyAll() {
    m_plain.notify_all();
    if (m_timedWaiters.load(std::memory_order_seq_cst) > 0) m_timed.notify_all();
  }

 private:
  std::condition_variable m_plain;
  // Finite waits release the caller's mutex and the clock's together, which
  // needs a condition variable over any lock.
  std::condition_variable_any m_timed;
  // Changed with the waiters' mutex held, so that a notifier that changed the
  // waited-for state under that mutex sees every finite waiter that missed it.
  std::atomic<int> m_timedWaiters{0};
};

// Installs a manual clock for as long as it lives (one at a time; tests only).
// Monotonic and wall time start where the real clock stood and move only by
// advance(), which wakes every wait, sleep and timer whose deadline it passes.
class ManualClock {
 public:
  ManualClock();
  explicit ManualClock(std::chrono::system_clock::time_point wallStart);
  ~ManualClock();
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  void advance(ClockDuration duration);

  // Blocks, bounded by real time, until at least `count` threads wait on this
  // clock with a finite deadline, so that a test advances only once a worker
  // has really begun its wait. False when the bound passed first.
  static bool waitForWaiters(int count, std::chrono::milliseconds realBound);
};
