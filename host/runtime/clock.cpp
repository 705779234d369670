/*
 * Serves time, sleeps, condition waits and polls from either the real clock or a manual one,
 * chosen by a flag in one process-wide state. Finite condition waits, and finite polls under a
 * manual clock, link a waiter from their own stack into a shared list. Advancing the manual clock
 * moves the time and wakes the waiters that are due; installing or removing it wakes the whole
 * list. A woken thread unlinks itself and reads the clock again to decide whether its deadline has
 * passed. Where both are held, the caller's mutex is taken before the clock's.
 */
#include "host/runtime/clock.h"

#include "host/hostlog/host_log.h"

#include <QtGlobal>

#include <atomic>
#include <cerrno>
#include <climits>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// One thread blocked with a finite deadline: on a condition, or in a poll
// woken through its event descriptor. Lives on the waiting thread's stack and
// is linked into the list only while the clock's mutex says so.
struct ClockWaiter {
  // A waiter sets either this or wakeFd; the default of the other tells _Clock_Wake to leave it
  // alone.
  std::condition_variable_any* condition = nullptr;
  int wakeFd = -1;
  MonotonicTime deadline;
  ClockWaiter* prev = nullptr;
  ClockWaiter* next = nullptr;
};

struct ClockState {
  std::mutex mutex;                      // guards the list and every manual field's writes
  std::condition_variable waiterLinked;  // real-time: ManualClock::waitForWaiters
  ClockWaiter* waiters = nullptr;
  int waiterCount = 0;
  std::atomic<bool> manual{false};
  // Atomic so that the time can be read without the mutex, also by code that already holds it.
  std::atomic<int64_t> manualMonotonicNs{0};
  std::atomic<int64_t> manualWallNs{0};  // since 1970
};

ClockState& _Clock_State() {
  static ClockState* state = new ClockState;  // never freed: threads may wait at exit
  return *state;
}

// Called with the clock's mutex held. A condition waiter keeps that mutex until its wait releases
// it, so waitForWaiters cannot count a thread that could still miss a wake-up.
void _Clock_Link(ClockState& state, ClockWaiter* waiter) {
  waiter->next = state.waiters;
  if (state.waiters) state.waiters->prev = waiter;
  state.waiters = waiter;
  ++state.waiterCount;
  state.waiterLinked.notify_all();
}

void _Clock_Unlink(ClockState& state, ClockWaiter* waiter) {
  if (waiter->prev) waiter->prev->next = waiter->next;
  else state.waiters = waiter->next;
  if (waiter->next) waiter->next->prev = waiter->prev;
  --state.waiterCount;
}

void _Clock_Wake(ClockWaiter* waiter) {
  if (waiter->condition) waiter->condition->notify_all();
  if (waiter->wakeFd >= 0) {
    // The descriptor stays readable once written, so a wake sent after linking but before poll()
    // begins is not lost.
    uint64_t one = 1;
    (void)!write(waiter->wakeFd, &one, sizeof one);
  }
}

// Called with the clock's mutex held. A switch between clocks wakes every
// waiter, so that it measures its deadline against the new clock.
void _Clock_WakeDue(ClockState& state, bool all) {
  MonotonicTime now = Clock_MonotonicNow();
  // Waiters stay linked here and unlink themselves after waking, so the walk never loses its next
  // pointer.
  for (ClockWaiter* w = state.waiters; w; w = w->next) {
    if (all || w->deadline <= now) _Clock_Wake(w);
  }
}

// Unlocks and relocks the caller's lock and the clock's as one, so that a
// condition wait releases both atomically and a wake-up cannot be lost.
struct _ClockBothLocks {
  std::unique_lock<std::mutex>& user;
  std::unique_lock<std::mutex>& clock;
  // The same order as in ClockCondition::waitUntil; the reverse order could deadlock against a
  // thread that holds its own mutex and is entering a wait.
  void lock() {
    user.lock();
    clock.lock();
  }
  void unlock() {
    clock.unlock();
    user.unlock();
  }
};

std::chrono::steady_clock::time_point _Clock_ToSteady(MonotonicTime deadline) {
  using Steady = std::chrono::steady_clock;
  auto since = deadline.time_since_epoch();
  // Very distant deadlines are cut to a year short of the clock's maximum, which leaves the
  // library room for arithmetic without overflow.
  if (since >= std::chrono::duration_cast<ClockDuration>(Steady::duration::max()) / 2) {
    return Steady::time_point::max() - Steady::duration(std::chrono::hours(24 * 365));
  }
  return Steady::time_point(std::chrono::duration_cast<Steady::duration>(since));
}

int _Clock_PollTimeoutMs(MonotonicTime deadline) {
  if (deadline == kClockDistantFuture) return -1;
  ClockDuration left = deadline - Clock_MonotonicNow();
  if (left <= ClockDuration::zero()) return 0;
  // Rounds up: 0.2 ms left gives 1, where rounding down would give 0 and make Clock_Poll spin
  // until the deadline. A wait too long for an int is cut to INT_MAX, and Clock_Poll's loop waits
  // out the rest.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// poll(2) that retries interrupted calls.
int _Clock_PollOnce(struct pollfd* fds, unsigned count, int timeoutMs) {
  for (;;) {
    int n = poll(fds, count, timeoutMs);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace

MonotonicClock::time_point MonotonicClock::now() { return Clock_MonotonicNow(); }

MonotonicTime Clock_MonotonicNow() {
  ClockState& state = _Clock_State();
  // Pairs with the release store in the ManualClock constructor, so a reader that sees the flag
  // also sees the starting times.
  if (state.manual.load(std::memory_order_acquire)) {
    return MonotonicTime(ClockDuration(state.manualMonotonicNs.load(std::memory_order_acquire)));
  }
  return MonotonicTime(std::chrono::duration_cast<ClockDuration>(
      std::chrono::steady_clock::now().time_since_epoch()));
}

MonotonicTime Clock_DeadlineAfter(ClockDuration timeout) {
  MonotonicTime now = Clock_MonotonicNow();
  if (timeout <= ClockDuration::zero()) return now;
  // Compares with the room left instead of adding first, because now + kClockForever would
  // overflow.
  if (timeout >= kClockDistantFuture - now) return kClockDistantFuture;
  return now + timeout;
}

std::chrono::system_clock::time_point Clock_WallNow() {
  ClockState& state = _Clock_State();
  if (state.manual.load(std::memory_order_acquire)) {
    ClockDuration since1970(state.manualWallNs.load(std::memory_order_acquire));
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since1970));
  }
  return std::chrono::system_clock::now();
}

double Clock_WallSecondsSinceUnix() {
  return std::chrono::duration<double>(Clock_WallNow().time_since_epoch()).count();
}

double Clock_WallSecondsSince2001() { return Clock_WallSecondsSinceUnix() - kClockSecondsFrom1970To2001; }

void Clock_SleepFor(ClockDuration duration) { Clock_SleepUntil(Clock_DeadlineAfter(duration)); }

void Clock_SleepUntil(MonotonicTime deadline) {
  std::mutex mutex;
  ClockCondition condition;
  std::unique_lock<std::mutex> lock(mutex);
  // Nobody can notify this local condition, so a true result means a spurious wake or a change of
  // clock, and the sleep goes on.
  while (condition.waitUntil(lock, deadline)) {
  }
}

bool ClockCondition::waitUntil(std::unique_lock<std::mutex>& lock, MonotonicTime deadline) {
  if (deadline == kClockDistantFuture) {
    m_plain.wait(lock);
    return true;
  }
  ClockState& state = _Clock_State();
  std::unique_lock<std::mutex> clockLock(state.mutex);
  // Checked with the clock's mutex held until the wait begins, so advance() cannot pass the
  // deadline between this check and the linking.
  if (Clock_MonotonicNow() >= deadline) return false;
  m_timedWaiters.fetch_add(1, std::memory_order_seq_cst);
  ClockWaiter waiter;
  waiter.condition = &m_timed;
  waiter.deadline = deadline;
  _Clock_Link(state, &waiter);
  _ClockBothLocks both{lock, clockLock};
  if (state.manual.load(std::memory_order_relaxed)) {
    // No time-out under a manual clock: a notification, advance() or the clock's removal ends the
    // wait.
    m_timed.wait(both);
  } else {
    m_timed.wait_until(both, _Clock_ToSteady(deadline));
  }
  // The wait has retaken both mutexes, so the list may be changed here.
  _Clock_Unlink(state, &waiter);
  m_timedWaiters.fetch_sub(1, std::memory_order_seq_cst);
  // The clock decides, not the cause of the wake: a notification that arrives after the deadline
  // still gives false, which is why the predicate overload tests done() once more.
  return Clock_MonotonicNow() < deadline;
}

int Clock_Poll(struct pollfd* fds, unsigned count, MonotonicTime deadline) {
  ClockState& state = _Clock_State();
  for (;;) {
    if (!state.manual.load(std::memory_order_acquire) || deadline == kClockDistantFuture) {
      int n = _Clock_PollOnce(fds, count, _Clock_PollTimeoutMs(deadline));
      // poll() rounds to milliseconds of the real clock; only ours decides.
      if (n != 0 || Clock_MonotonicNow() >= deadline) return n;
      continue;
    }
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
      HostLog_Failure("clock poll: eventfd failed: errno %d", errno);
      return -1;
    }
    ClockWaiter waiter;
    waiter.wakeFd = wakeFd;
    waiter.deadline = deadline;
    {
      std::lock_guard<std::mutex> clockLock(state.mutex);
      // As in waitUntil, the check and the linking share one hold of the mutex, so an advance
      // falls before the check or finds the waiter.
      if (Clock_MonotonicNow() >= deadline) {
        close(wakeFd);
        return 0;
      }
      _Clock_Link(state, &waiter);
    }
    // The caller's array has no room for the wake descriptor, so a copy is polled and the results
    // are carried back.
    std::vector<struct pollfd> all(fds, fds + count);
    all.push_back({wakeFd, POLLIN, 0});
    int n = _Clock_PollOnce(all.data(), count + 1, -1);
    // Saved because the calls before the return may change errno.
    int pollErrno = errno;
    {
      std::lock_guard<std::mutex> clockLock(state.mutex);
      // Unlinked before the close, so that _Clock_Wake cannot write to a closed descriptor or to
      // one that has since reused its number.
      _Clock_Unlink(state, &waiter);
    }
    close(wakeFd);
    if (n < 0) {
      errno = pollErrno;
      return -1;
    }
    // Counted anew because n includes the wake descriptor, which the caller must not see as ready.
    int ready = 0;
    for (unsigned i = 0; i < count; ++i) {
      fds[i].revents = all[i].revents;
      if (all[i].revents) ++ready;
    }
    if (ready > 0) return ready;
    // Woken with nothing ready before the deadline, as by a change of clock, the loop starts over
    // and chooses the clock again.
    if (Clock_MonotonicNow() >= deadline) return 0;
  }
}

ManualClock::ManualClock() : ManualClock(std::chrono::system_clock::now()) {}

ManualClock::ManualClock(std::chrono::system_clock::time_point wallStart) {
  ClockState& state = _Clock_State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.manual.load(std::memory_order_relaxed)) {
    qFatal("### manual clock: a manual clock is already installed");
  }
  // Starting at the real monotonic time keeps deadlines computed before the switch meaningful.
  state.manualMonotonicNs.store(std::chrono::duration_cast<ClockDuration>(
                                    std::chrono::steady_clock::now().time_since_epoch()).count(),
                                std::memory_order_relaxed);
  state.manualWallNs.store(
      std::chrono::duration_cast<ClockDuration>(wallStart.time_since_epoch()).count(),
      std::memory_order_relaxed);
  // Stored after both times, since readers without the mutex trust them once they see the flag.
  state.manual.store(true, std::memory_order_release);
  _Clock_WakeDue(state, true);
}

ManualClock::~ManualClock() {
  ClockState& state = _Clock_State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.manual.store(false, std::memory_order_release);
  // Waiters blocked without a time-out must wake now, or no clock would end their waits; those
  // that wait again use the real one.
  _Clock_WakeDue(state, true);
}

void ManualClock::advance(ClockDuration duration) {
  if (duration < ClockDuration::zero()) {
    HostLog_Failure("manual clock: cannot go back in time");
    return;
  }
  ClockState& state = _Clock_State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Both clocks move by the same amount before anyone is woken. With deadlines 5 s and 9 s away,
  // advancing 5 s wakes the first, as a deadline equal to now is due, and leaves the second.
  state.manualMonotonicNs.fetch_add(duration.count(), std::memory_order_acq_rel);
  state.manualWallNs.fetch_add(duration.count(), std::memory_order_acq_rel);
  _Clock_WakeDue(state, false);
}

bool ManualClock::waitForWaiters(int count, std::chrono::milliseconds realBound) {
  ClockState& state = _Clock_State();
  std::unique_lock<std::mutex> lock(state.mutex);
  // Returns at once if enough waiters are linked already. A woken waiter still counts until it has
  // unlinked itself. The bound runs on the real clock, so a manual clock standing still cannot
  // hang the caller.
  return state.waiterLinked.wait_for(lock, realBound, [&] { return state.waiterCount >= count; });
}
