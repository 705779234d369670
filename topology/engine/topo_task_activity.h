#pragma once
// What discovery holds while device tasks and setups run, so that the
// process keeps running to their end: sudden termination off (a flag only:
// this platform ends no process on its own), one uninterruptible process
// activity for all of them, and a 300-second watchdog that ends the
// activity should no completion come. Tasks are counted per setup
// controller, so everything ends with the last task or setup, not with the
// first completion while another device's task still runs.
// Thread-safe; the watchdog fires through the executor given.
#include "host/activity/process_activity.h"
#include "host/runtime/dispatch_timer.h"
#include "host/runtime/executor.h"

#include <map>
#include <mutex>
#include <string>

inline constexpr ClockDuration kTopoActivityWatchdogDelay = std::chrono::seconds(300);

class TopoTaskActivity {
 public:
  explicit TopoTaskActivity(Executor watchdogWhere) : m_watchdogWhere(std::move(watchdogWhere)) {}
  // Ends what is held.
  ~TopoTaskActivity();
  TopoTaskActivity(const TopoTaskActivity&) = delete;
  TopoTaskActivity& operator=(const TopoTaskActivity&) = delete;

  // A task or setup of `controller` (an identity only) began: sudden
  // termination goes off, and without an activity one begins for `reason`
  // with its watchdog (none when the process offers no activities).
  void taskBegan(const void* controller, const std::string& reason);
  // A task or setup of `controller` completed. When none is left running,
  // sudden termination comes back on and the activity and its watchdog end;
  // true then. A completion nothing began counts for nothing.
  bool taskEnded(const void* controller);
  // activityWatchdogTimedOut: ends the activity and forgets the watchdog;
  // sudden termination stays off until the last completion.
  void watchdogTimedOut();

  bool suddenTerminationDisabled() const;
  bool holdsActivity() const;
  int tasksRunning() const;

 private:
  // Takes what must end out under the lock; ends it outside.
  void endActivity(std::unique_lock<std::mutex>& held);

  const Executor m_watchdogWhere;
  mutable std::mutex m_lock;
  std::map<const void*, int> m_running;     // guarded by m_lock; identities only
  bool m_suddenTerminationDisabled = false;  // guarded by m_lock
  wb::ProcessActivityRef m_uninterruptibleActivity;  // guarded by m_lock
  DispatchTimerRef m_activityWatchdogTimer;  // guarded by m_lock
};
