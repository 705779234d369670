/*
 * Plays out a device's erase or archive as a list of timed reports. The handlers share one State:
 * start notes the call and launches a thread, which waits on the program's clock for each entry of
 * ReportsOf and pushes it as an event. A cancel, a new task or the destructor moves the generation
 * counter on, and a worker that finds its own number outdated ends there. The lock is let go
 * before events are pushed or threads joined.
 */
#include "testing/basestation_sim/sim_disk_task.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wb::testing {
namespace {

constexpr char kEraseFunction[] = "diskd.eraseDisk";
constexpr char kArchiveFunction[] = "diskd.archiveDisk";
constexpr char kCancelEraseFunction[] = "diskd.cancelEraseDisk";
constexpr char kCancelArchiveFunction[] = "diskd.cancelArchiveDisk";

Ref<Dictionary> _Event(bool erase, Ref<Dictionary> status) {
  auto event = Dictionary::create();
  event->set(erase ? "deSt" : "daSt", std::move(status));
  return event;
}

// The error key is added only on failure, so a normal completion carries the status alone; a
// cancelled erase gives {"deSt": {"status": "eraseComplete", "eraseError": -6723}}.
Ref<Dictionary> _Completion(bool erase, MXPStatus error) {
  auto status = Dictionary::create();
  status->set("status", MakeString(erase ? "eraseComplete" : "archiveComplete"));
  if (error != kMXPStatus_NoError) status->set(erase ? "eraseError" : "archiveError", MakeNumber(error));
  return _Event(erase, status);
}

}  // namespace

std::vector<SimDiskTask::Report> SimDiskTask::ReportsOf(bool erase, const SimDiskTaskPlan& plan) {
  std::vector<Report> reports;
  // At least one pass, since passes - 1 below would wrap round for an unsigned 0.
  const uint32_t passes = erase ? std::max<uint32_t>(plan.erasePasses, 1) : 1;
  auto entry = [&](const char* state, uint64_t done, uint64_t estimate, uint32_t passDone) {
    auto status = Dictionary::create();
    status->set("status", MakeString(state));
    status->set("bytesDone", Number::createUnsigned(done));
    status->set("bytesTotal", Number::createUnsigned(plan.bytesTotal));
    status->set("timeEstimate", Number::createUnsigned(estimate));
    if (erase) {
      status->set("passDone", Number::createUnsigned(passDone));
      status->set("passTotal", Number::createUnsigned(passes));
    }
    return _Event(erase, status);
  };
  reports.push_back({plan.startDelay, entry("starting", 0, 0, 0)});
  const ClockDuration working = plan.duration > plan.startDelay ? plan.duration - plan.startDelay : ClockDuration(0);
  const int steps = std::max(plan.progressReports, 0);
  for (int step = 1; step <= steps; ++step) {
    // Evenly through the work: a pass of an erase goes over every byte again.
    const double fraction = static_cast<double>(step) / (steps + 1);
    // With 3 passes, 1000 bytes and 3 reports, step 2 has fraction 2/4 and so position 1.5: one
    // pass done, half of the next, bytesDone 500. Dividing by steps + 1 keeps the last progress
    // report short of the end.
    const double passPosition = fraction * passes;
    const uint32_t passDone = std::min<uint32_t>(static_cast<uint32_t>(passPosition), passes - 1);
    const double inPass = passPosition - passDone;
    const uint64_t done = static_cast<uint64_t>(inPass * static_cast<double>(plan.bytesTotal));
    const ClockDuration at = plan.startDelay + std::chrono::duration_cast<ClockDuration>(working * fraction);
    const uint64_t left = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(plan.duration - at).count());
    // Later estimates are raised to at least 1, so a 0 in a progress report stands for no estimate
    // even in the last second.
    const bool noEstimate = step == 1 && plan.firstReportWithoutEstimate;
    reports.push_back({at, entry(erase ? "erasing" : "archiving", done, noEstimate ? 0 : std::max<uint64_t>(left, 1),
                                 passDone)});
  }
  reports.push_back({plan.duration, _Completion(erase, kMXPStatus_NoError)});
  return reports;
}

// Owned jointly by the handlers, the worker and the SimDiskTask, so a late call still finds its
// lock and flags.
struct SimDiskTask::State {
  State(BaseStationSim& device, SimDiskTaskPlan taskPlan) : sim(device), plan(taskPlan) {}
  MXPStatus start(const std::shared_ptr<State>& self, bool erase, const Dictionary& inputs);
  MXPStatus cancel(bool erase);
  void run(MonotonicTime started, std::vector<Report> reports, uint64_t generation);

  BaseStationSim& sim;
  const SimDiskTaskPlan plan;
  std::mutex lock;
  ClockCondition wake;
  std::condition_variable pushed;         // reports counted, for waitForReports
  std::vector<Ref<Dictionary>> requests;  // guarded by lock
  std::thread worker;                     // guarded by lock; joined by the next task or the script's end
  uint64_t generation = 0;                // guarded by lock; a cancel, a new task or the end moves it on
  bool running = false;                   // guarded by lock
  bool erase = false;                     // guarded by lock
  bool stopping = false;                  // guarded by lock
  int reports = 0;                        // guarded by lock
};

SimDiskTask::SimDiskTask(BaseStationSim& sim, SimDiskTaskPlan plan) : m_state(std::make_shared<State>(sim, plan)) {
  const std::shared_ptr<State>& state = m_state;
  sim.setRPCHandler(kEraseFunction, [state](const Dictionary& inputs, ValuePtr*) {
    return state->start(state, true, inputs);
  });
  sim.setRPCHandler(kArchiveFunction, [state](const Dictionary& inputs, ValuePtr*) {
    return state->start(state, false, inputs);
  });
  sim.setRPCHandler(kCancelEraseFunction, [state](const Dictionary&, ValuePtr*) { return state->cancel(true); });
  sim.setRPCHandler(kCancelArchiveFunction, [state](const Dictionary&, ValuePtr*) { return state->cancel(false); });
}

// Handlers go first so that new calls stop coming; stopping then turns away a call already inside
// start. The worker is moved out under the lock but joined outside it, because run needs the lock
// to see the new generation and end.
SimDiskTask::~SimDiskTask() {
  for (const char* function : {kEraseFunction, kArchiveFunction, kCancelEraseFunction, kCancelArchiveFunction}) {
    m_state->sim.setRPCHandler(function, nullptr);
  }
  std::thread worker;
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->stopping = true;
    ++m_state->generation;
    worker = std::move(m_state->worker);
  }
  m_state->wake.notifyAll();
  if (worker.joinable()) worker.join();
}

MXPStatus SimDiskTask::State::start(const std::shared_ptr<State>& self, bool eraseTask, const Dictionary& inputs) {
  std::unique_lock<std::mutex> hold(lock);
  if (stopping) return kMXPStatus_NotInUse;
  if (running) return kMXPStatus_Busy;  // a device runs one disk task at a time
  // The task's times count from the call, taken before it shows as running:
  // a clock moved once it runs moves the task's reports with it.
  const MonotonicTime started = Clock_MonotonicNow();
  // Recorded after the two checks, so calls refused by them leave no entry.
  requests.push_back(Ref<Dictionary>::retain(const_cast<Dictionary*>(&inputs)));
  running = true;
  erase = eraseTask;
  const uint64_t mine = ++generation;
  std::thread previous = std::move(worker);
  // A cancelled worker may still need the lock to notice that its generation is over, so joining
  // with it held would deadlock. running is already set, so a second call in this gap gets Busy.
  hold.unlock();
  if (previous.joinable()) previous.join();  // the last task's thread has pushed its last report
  hold.lock();
  if (stopping) return kMXPStatus_NotInUse;
  // A cancel during the join has already moved generation past mine, so this worker ends at its
  // first check without a report.
  worker = std::thread([self, started, list = ReportsOf(eraseTask, plan), mine]() mutable {
    self->run(started, std::move(list), mine);
  });
  return kMXPStatus_NoError;
}

MXPStatus SimDiskTask::State::cancel(bool eraseTask) {
  {
    std::lock_guard<std::mutex> hold(lock);
    if (!running || erase != eraseTask) return kMXPStatus_NotInUse;
    running = false;
    ++generation;  // the worker pushes nothing more
    ++reports;
  }
  wake.notifyAll();
  pushed.notify_all();
  sim.pushEvent(*_Completion(eraseTask, kMXPStatus_Cancelled));
  return kMXPStatus_NoError;
}

void SimDiskTask::State::run(MonotonicTime started, std::vector<Report> list, uint64_t mine) {
  for (size_t i = 0; i < list.size(); ++i) {
    {
      std::unique_lock<std::mutex> hold(lock);
      // Each time is measured from the call and not from the last report, so delays in pushing do
      // not add up.
      wake.waitUntil(hold, started + list[i].at, [&] { return generation != mine; });
      if (generation != mine) return;
      ++reports;
      // Cleared before the completion is pushed, so a client that starts the next task on seeing
      // it is not told Busy; that start then joins this thread.
      if (i + 1 == list.size()) running = false;
    }
    pushed.notify_all();
    sim.pushEvent(*list[i].event);
  }
}

std::vector<Ref<Dictionary>> SimDiskTask::requests() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->requests;
}

int SimDiskTask::reportsPushed() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->reports;
}

bool SimDiskTask::running() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->running;
}

// The count runs on over all tasks and start does not reset it, so waits in a second task must add
// the first one's reports.
bool SimDiskTask::waitForReports(int count, int realTimeoutMs) const {
  std::unique_lock<std::mutex> hold(m_state->lock);
  return m_state->pushed.wait_for(hold, std::chrono::milliseconds(realTimeoutMs),
                                  [&] { return m_state->reports >= count; });
}

}  // namespace wb::testing
