#pragma once
// A disk task the simulated base station runs by itself once asked: its
// "diskd.eraseDisk" and "diskd.archiveDisk" answer 0 and then push the
// task's status on every open monitoring channel at times on the program's
// clock (a test's ManualClock, or the real one in a simulated run): first
// {"deSt" or "daSt": {"status": "starting", ...}}, then progress with the
// bytes done and in all, the time left and, for an erase, the passes, and
// last the completion ("eraseComplete", "archiveComplete"). The device's
// cancel functions ("diskd.cancelEraseDisk", "diskd.cancelArchiveDisk") end
// a running task at once with its completion and the error -6723, as a
// device reports a task it was told to stop.
//
// Threads: the device's connection threads start a task; one thread of the
// script pushes its reports. The simulator outlives the script; a call the
// device is still answering when the script goes finds it stopped.
#include "host/runtime/clock.h"
#include "host/status.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace wb::testing {

struct SimDiskTaskPlan {
  uint64_t bytesTotal = 2ull << 30;          // the work of the task
  ClockDuration duration = std::chrono::seconds(60);  // from the call to the completion
  int progressReports = 4;                   // between "starting" and the completion
  uint32_t erasePasses = 1;                  // "passTotal" of an erase
  // From the call to "starting"; the first progress report is sent with an
  // estimate of 0 (the device has none yet) when this is set.
  ClockDuration startDelay = std::chrono::milliseconds(100);
  bool firstReportWithoutEstimate = true;
};

class SimDiskTask {
 public:
  // Installs the device functions on `sim`.
  SimDiskTask(BaseStationSim& sim, SimDiskTaskPlan plan = {});
  // Stops a task that still runs (nothing more is pushed) and removes the functions.
  ~SimDiskTask();
  SimDiskTask(const SimDiskTask&) = delete;
  SimDiskTask& operator=(const SimDiskTask&) = delete;

  // The reports one task pushes, in order, with their times from the call.
  struct Report {
    ClockDuration at;
    Ref<Dictionary> event;
  };
  static std::vector<Report> ReportsOf(bool erase, const SimDiskTaskPlan& plan);

  // The inputs of the calls that started tasks, oldest first.
  std::vector<Ref<Dictionary>> requests() const;
  // Reports pushed so far (to at least one channel or none).
  int reportsPushed() const;
  bool running() const;
  // Waits (bounded, in real time) until `count` reports were pushed.
  bool waitForReports(int count, int realTimeoutMs) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;  // shared with the device's calls, which may outlast the script
};

}  // namespace wb::testing
