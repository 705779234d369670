/*
 * Keeps armed timers in one list sorted by deadline, watched by a single detached thread. That
 * thread takes due entries off under the scheduler's mutex, re-arms the repeating ones, then
 * releases the mutex and hands each call to its timer's executor, where it runs through the
 * timer's gate. Cancelling goes the other way: it marks and disarms the timer under the mutex,
 * then closes the gate with the mutex released. Queued calls share the TimerCore and not the
 * DispatchTimer, so they do not delay the cancel made when the last reference goes.
 */
#include "host/runtime/dispatch_timer.h"

#include "host/runtime/call_gate.h"
#include "host/hostlog/host_log.h"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

struct TimerCore;
using ArmedTimers = std::multimap<MonotonicTime, std::shared_ptr<TimerCore>>;

struct TimerCore {
  Executor where;
  std::function<void()> handler;
  ClockDuration interval{0};
  CallGate gate;
  // The scheduler's mutex guards the rest.
  bool armed = false;
  // Valid only while armed is true; adding or erasing other timers leaves a multimap iterator
  // intact.
  ArmedTimers::iterator position;
  bool firePending = false;  // handed to the executor and not yet returned
  bool fireAgain = false;    // fell due while firePending: one more call follows
  bool cancelled = false;
};

struct TimerScheduler {
  std::mutex mutex;
  ClockCondition changed;
  ArmedTimers armed;  // guarded by mutex
};

void __DispatchTimer_SchedulerThread(TimerScheduler* scheduler);

TimerScheduler& _DispatchTimer_Scheduler() {
  static TimerScheduler* scheduler = [] {
    auto* created = new TimerScheduler;  // never freed: its thread outlives main()
    std::thread(__DispatchTimer_SchedulerThread, created).detach();
    return created;
  }();
  return *scheduler;
}

// Called with the scheduler's mutex held.
void _DispatchTimer_Disarm(TimerScheduler& scheduler, TimerCore* core) {
  if (!core->armed) return;
  // Drops the list's reference, so the caller must hold another one for the write to core that
  // follows.
  scheduler.armed.erase(core->position);
  core->armed = false;
}

// Called with the scheduler's mutex held.
void _DispatchTimer_Arm(TimerScheduler& scheduler, const std::shared_ptr<TimerCore>& core,
                        MonotonicTime deadline) {
  // Keeps a timer to at most one entry, so arming an armed timer moves its deadline.
  _DispatchTimer_Disarm(scheduler, core.get());
  if (deadline == kClockDistantFuture) return;
  core->position = scheduler.armed.emplace(deadline, core);
  core->armed = true;
  // The new deadline may be earlier than the one the thread sleeps towards.
  scheduler.changed.notifyAll();
}

void _DispatchTimer_Hand(TimerScheduler* scheduler, const std::shared_ptr<TimerCore>& core);

// Runs on the timer's executor. The handler never overlaps itself: a fire
// that falls due meanwhile becomes one more call after it.
void __DispatchTimer_Fire(TimerScheduler* scheduler, const std::shared_ptr<TimerCore>& core) {
  // The scheduler's mutex is not held here, since the handler may set or cancel its own timer,
  // which locks it.
  core->gate.run(core->handler);
  {
    std::lock_guard<std::mutex> lock(scheduler->mutex);
    // Checked and cleared under the mutex TakeDue runs with: a fire falling due now either has set
    // fireAgain already or finds firePending false and is handed over itself. None is lost.
    if (!core->fireAgain) {
      core->firePending = false;
      return;
    }
    core->fireAgain = false;
  }
  // firePending stays true across this second hand-over, so the scheduler thread cannot queue a
  // call beside it.
  _DispatchTimer_Hand(scheduler, core);
}

void _DispatchTimer_Hand(TimerScheduler* scheduler, const std::shared_ptr<TimerCore>& core) {
  core->where([scheduler, core] { __DispatchTimer_Fire(scheduler, core); });
}

// Takes every due timer off the list, re-arms the repeating ones and returns
// those whose call is to be handed to their executor. Mutex held.
std::vector<std::shared_ptr<TimerCore>> _DispatchTimer_TakeDue(TimerScheduler& scheduler) {
  std::vector<std::shared_ptr<TimerCore>> due;
  MonotonicTime now = Clock_MonotonicNow();
  while (!scheduler.armed.empty() && scheduler.armed.begin()->first <= now) {
    MonotonicTime deadline = scheduler.armed.begin()->first;
    std::shared_ptr<TimerCore> core = scheduler.armed.begin()->second;
    _DispatchTimer_Disarm(scheduler, core.get());
    if (core->interval > ClockDuration::zero()) {
      // Deadline 4 s, interval 1 s, now 13.5 s: 9.5 s / 1 s gives 9, plus 1 is 10, so the next
      // deadline is 14 s. It keeps the phase and lies after now, which also ends the loop.
      auto periods = (now - deadline) / core->interval + 1;  // skip the periods already missed
      _DispatchTimer_Arm(scheduler, core, deadline + periods * core->interval);
    }
    if (core->firePending) {
      core->fireAgain = true;
    } else {
      core->firePending = true;
      due.push_back(std::move(core));
    }
  }
  return due;
}

void __DispatchTimer_SchedulerThread(TimerScheduler* scheduler) {
  pthread_setname_np(pthread_self(), "timers");
  std::unique_lock<std::mutex> lock(scheduler->mutex);
  for (;;) {
    std::vector<std::shared_ptr<TimerCore>> due = _DispatchTimer_TakeDue(*scheduler);
    if (!due.empty()) {
      // Executors are the caller's code and may take locks of their own.
      lock.unlock();
      for (auto& core : due) _DispatchTimer_Hand(scheduler, core);
      // May destroy a handler whose captures hold another timer; cancelling that one locks the
      // mutex, so this comes before relocking.
      due.clear();
      lock.lock();
      // Time has passed and timers may have changed while unlocked, so look again before sleeping.
      continue;
    }
    MonotonicTime next = scheduler->armed.empty() ? kClockDistantFuture : scheduler->armed.begin()->first;
    scheduler->changed.waitUntil(lock, next);
  }
}

MXPStatus _DispatchTimer_Cancel(TimerCore* core) {
  TimerScheduler& scheduler = _DispatchTimer_Scheduler();
  {
    std::lock_guard<std::mutex> lock(scheduler.mutex);
    core->cancelled = true;  // from here on nothing re-arms it
    _DispatchTimer_Disarm(scheduler, core);
  }
  // Closing waits for a handler running on another thread, and that handler may need the mutex to
  // finish.
  return core->gate.close() ? kMXPStatus_NoError : kMXPStatus_AlreadyStopped;
}

}  // namespace

// A handler that captures its own DispatchTimerRef forms a cycle through the core, and this
// destructor then does not run until the cycle is broken.
struct DispatchTimer {
  std::shared_ptr<TimerCore> core;
  ~DispatchTimer() { _DispatchTimer_Cancel(core.get()); }
};

DispatchTimerRef DispatchTimer_Create(Executor where, ClockDuration delay, ClockDuration interval,
                                      std::function<void()> handler) {
  if (!where || !handler || interval < ClockDuration::zero()) {
    HostLog_Failure("timer create: no executor, no handler or a negative interval");
    return nullptr;
  }
  auto core = std::make_shared<TimerCore>();
  core->where = std::move(where);
  core->handler = std::move(handler);
  core->interval = interval;
  auto timer = std::make_shared<DispatchTimer>();
  timer->core = core;
  TimerScheduler& scheduler = _DispatchTimer_Scheduler();
  std::lock_guard<std::mutex> lock(scheduler.mutex);
  // The handler may start before the caller has received the returned reference.
  _DispatchTimer_Arm(scheduler, core, Clock_DeadlineAfter(delay));
  return timer;
}

MXPStatus DispatchTimer_SetNextFire(const DispatchTimerRef& timer, ClockDuration delay) {
  if (!timer) {
    HostLog_Failure("timer set next fire: no timer");
    return kMXPStatus_BadArgument;
  }
  TimerScheduler& scheduler = _DispatchTimer_Scheduler();
  std::lock_guard<std::mutex> lock(scheduler.mutex);
  if (timer->core->cancelled) return kMXPStatus_AlreadyStopped;
  // A repeating timer counts its later periods from this new deadline. A call already handed to
  // the executor is not withdrawn.
  _DispatchTimer_Arm(scheduler, timer->core, Clock_DeadlineAfter(delay));
  return kMXPStatus_NoError;
}

MXPStatus DispatchTimer_Cancel(const DispatchTimerRef& timer) {
  if (!timer) {
    HostLog_Failure("timer cancel: no timer");
    return kMXPStatus_BadArgument;
  }
  return _DispatchTimer_Cancel(timer->core.get());
}
