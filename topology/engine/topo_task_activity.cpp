/*
 * Counts running tasks per controller and holds one process activity with a watchdog timer on
 * their behalf. taskBegan raises a count and acquires the pair, taskEnded lowers it and releases
 * the pair once no count is left, and the timer can release it earlier. m_lock guards the shared
 * state but is dropped while activities and timers are created or ended, so taskBegan checks the
 * state again afterwards.
 */
#include "topology/engine/topo_task_activity.h"

#include "core/log/log.h"

#include <utility>

WB_LOG_CATEGORY_DEFINE(topo_task_activity, "topo_task_activity", kLogLevelNotice, 0);

TopoTaskActivity::~TopoTaskActivity() {
  std::unique_lock<std::mutex> held(m_lock);
  m_running.clear();
  endActivity(held);
}

void TopoTaskActivity::taskBegan(const void* controller, const std::string& reason) {
  std::unique_lock<std::mutex> held(m_lock);
  ++m_running[controller];
  m_suddenTerminationDisabled = true;
  if (m_uninterruptibleActivity) return;
  held.unlock();
  wb::ProcessActivityRef activity = wb::ProcessActivity_BeginUserInitiated(reason);
  if (!activity) return;
  DispatchTimerRef watchdog = DispatchTimer_Create(m_watchdogWhere, kTopoActivityWatchdogDelay, ClockDuration::zero(),
                                                   [this] { watchdogTimedOut(); });
  held.lock();
  // Two threads can both find no activity and each create one: the first to relock stores its own,
  // the second cancels and ends its spare here. If the last task ended in the gap, storing the
  // activity would leave nobody to end it but the watchdog.
  if (m_uninterruptibleActivity || m_running.empty()) {
    // Another task began one meanwhile, or every task ended already.
    held.unlock();
    DispatchTimer_Cancel(watchdog);
    wb::ProcessActivity_End(activity);
    return;
  }
  m_uninterruptibleActivity = std::move(activity);
  m_activityWatchdogTimer = std::move(watchdog);
}

bool TopoTaskActivity::taskEnded(const void* controller) {
  std::unique_lock<std::mutex> held(m_lock);
  // An entry goes when its count reaches zero. With two tasks of one controller and one of
  // another, the first goes from 2 to 1, then is erased, and only the third completion empties the
  // map. A controller without an entry changes no count.
  if (auto found = m_running.find(controller); found != m_running.end() && --found->second <= 0) {
    m_running.erase(found);
  }
  if (!m_running.empty()) {
    WB_LOG(topo_task_activity, kLogLevelTrace, "%zu setup controllers still run a task", m_running.size());
    return false;
  }
  m_suddenTerminationDisabled = false;
  endActivity(held);
  return true;
}

void TopoTaskActivity::watchdogTimedOut() {
  std::unique_lock<std::mutex> held(m_lock);
  if (m_uninterruptibleActivity) {
    WB_LOG(topo_task_activity, kLogLevelNotice, "no task completed in 300 s: ending the uninterruptible activity");
  }
  // Counts and the termination flag stay as they are. The next taskBegan finds no activity and
  // begins a new one with a fresh timer.
  endActivity(held);
}

void TopoTaskActivity::endActivity(std::unique_lock<std::mutex>& held) {
  // Moving both out under the lock means a second caller finds nothing left to end. The lock has
  // to go before the cancel, because a watchdog already firing may be waiting for it. Callers come
  // back with `held` unlocked and must not touch guarded members afterwards.
  wb::ProcessActivityRef activity = std::move(m_uninterruptibleActivity);
  DispatchTimerRef watchdog = std::move(m_activityWatchdogTimer);
  held.unlock();
  // A watchdog ending itself returns from its own cancel at once.
  if (watchdog) DispatchTimer_Cancel(watchdog);
  wb::ProcessActivity_End(activity);
}

bool TopoTaskActivity::suddenTerminationDisabled() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_suddenTerminationDisabled;
}

bool TopoTaskActivity::holdsActivity() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_uninterruptibleActivity != nullptr;
}

int TopoTaskActivity::tasksRunning() const {
  std::lock_guard<std::mutex> guard(m_lock);
  int count = 0;
  for (const auto& [controller, running] : m_running) count += running;
  return count;
}
