#pragma once
// A scenario script for a simulated base station over test-clock time: what
// its WAN port sees and when ("syFl" bits set or cleared at t seconds, "sySt"
// problems, ignored problems), each change told to the open monitoring
// channels by a status event, as a device tells its clients; and the
// device's Internet check ("mxpd.checkConnection") failing a number of times
// before it succeeds.
//
// Times count from the scenario's creation on the program's clock. An
// action at t runs once the clock has reached t, before it moves further: a
// device read that falls at t itself may see it either way, so scripts put
// their changes between the reads they race with. The scenario runs its
// actions itself (advance, runDue), or hands them to another script, such
// as a network world's (handOver), which then runs them on its own clock.
//
// Threads: script, drive and change on the test's thread; the device's
// threads call the Internet check. The simulator outlives the scenario.
#include "host/runtime/clock.h"
#include "host/status.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wb::testing {

class SimScenario {
 public:
  // A script that takes timed actions: `at` from the scenario's start.
  using Scheduler = std::function<void(ClockDuration at, std::function<void()> action)>;

  explicit SimScenario(BaseStationSim& sim);
  ~SimScenario();
  SimScenario(const SimScenario&) = delete;
  SimScenario& operator=(const SimScenario&) = delete;

  // Changes made now. Each stores the property on the device and pushes one
  // status event ({"sySt" = the device's status}) to every open monitoring
  // channel.
  void setSystemFlags(uint32_t flags);
  void addSystemFlags(uint32_t bits);
  void clearSystemFlags(uint32_t bits);
  uint32_t systemFlags() const;
  // "sySt" = {"problems" = [{"code" = ...}, ...]} with the four-character codes.
  void setProblems(const std::vector<std::string>& codes);
  // "syIg" the same way: the problems the user chose to ignore.
  void setIgnoredProblems(const std::vector<std::string>& codes);
  // The status event alone; how many channels got it.
  int pushStatusEvent();

  // Changes at a time.
  SimScenario& systemFlagsAt(ClockDuration when, uint32_t bits);       // adds the bits
  SimScenario& clearSystemFlagsAt(ClockDuration when, uint32_t bits);
  SimScenario& problemsAt(ClockDuration when, std::vector<std::string> codes);
  SimScenario& at(ClockDuration when, std::function<void()> action);

  // "mxpd.checkConnection" answers `status` to its first `failures` calls
  // from now, 0 afterwards (from creation on: 0 to every call).
  void checkConnectionFailsTimes(int failures, MXPStatus status = kMXPStatus_TimedOut);
  // The calls since the last checkConnectionFailsTimes (or creation).
  int checkConnectionCount() const;

  // Moves `clock` by `by`, running each action when the clock reaches its time.
  void advance(ManualClock& clock, ClockDuration by);
  // Runs the actions whose time has come by the program's clock; how many.
  int runDue();
  // Every action not run yet, and every later one, goes to `scheduler`
  // with its time from the scenario's start; the scenario runs none itself.
  // A network world's script counts from the world's set-up instead, so its
  // scheduler adds the difference (world.elapsed() - scenario.elapsed()).
  void handOver(Scheduler scheduler);
  ClockDuration elapsed() const;

 private:
  struct Shared;
  void storeFlags(uint32_t flags);

  BaseStationSim& m_sim;
  MonotonicTime m_start;
  uint32_t m_flags = 0;  // test thread
  std::multimap<ClockDuration, std::function<void()>> m_actions;  // test thread
  Scheduler m_scheduler;                                          // test thread
  std::shared_ptr<Shared> m_shared;  // the Internet check's counts, also read by the device's threads
};

}  // namespace wb::testing
