// wavebox-basestation-sim: serves one simulated base station on loopback
// until it receives SIGINT or SIGTERM. --help lists the switches: those of
// the in-process simulator (faults, scrambled codes, per-code set statuses,
// ...) and an interval at which events go to the monitoring channels.
// A fixture is a property list (XML, binary or CFB0) of the device's
// properties: a dictionary from four-character codes to values.
// --profile NAME serves a capability profile (testing/basestation_sim/basestation_sim_profiles.h).
// Prints "listening on 127.0.0.1:PORT" once it accepts connections.
#include "core/values/property_list_file.h"
#include "host/runtime/clock.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/basestation_sim/basestation_sim_options.h"
#include "testing/basestation_sim/basestation_sim_profiles.h"

#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Pushes {sequence: N} to every monitoring channel each interval until stop().
class EventPusher {
 public:
  EventPusher(wb::testing::BaseStationSim& sim, int intervalMs) {
    if (intervalMs <= 0) return;
    m_thread = std::thread([this, &sim, intervalMs] {
      std::unique_lock<std::mutex> lock(m_lock);
      for (int64_t sequence = 1;; ++sequence) {
        const MonotonicTime next = Clock_DeadlineAfter(std::chrono::milliseconds(intervalMs));
        if (m_stopped.waitUntil(lock, next, [&] { return m_stopping; })) return;
        lock.unlock();
        auto event = wb::Dictionary::create();
        event->set("sequence", wb::MakeNumber(sequence));
        sim.pushEvent(*event);
        lock.lock();
      }
    });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
    }
    m_stopped.notifyAll();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  std::mutex m_lock;
  ClockCondition m_stopped;
  bool m_stopping = false;  // guarded by m_lock
  std::thread m_thread;
};

}  // namespace

int main(int argc, char** argv) {
  wb::testing::SimOptions options;
  if (std::string error = wb::testing::SimOptions_Parse(argc, argv, &options); !error.empty()) {
    std::fprintf(stderr, "%s\n%s", error.c_str(), wb::testing::SimOptions_Usage(argv[0]).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(wb::testing::SimOptions_Usage(argv[0]).c_str(), stdout);
    return 0;
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread inherits the mask
  wb::testing::BaseStationSim sim(options.config);
  if (!options.profile.empty()) {
    const wb::testing::SimProfileInfo* profile = wb::testing::SimProfile_Find(options.profile);
    if (MXPStatus status = wb::testing::SimProfile_Load(profile->profile, &sim); status != 0) {
      std::fprintf(stderr, "cannot load the profile %s: %d\n", options.profile.c_str(), status);
      return 1;
    }
  }
  if (!options.fixture.empty()) {
    wb::ValuePtr properties;
    MXPStatus status = CFPropertyListReadFromFile(options.fixture.c_str(), wb::Mutability::Immutable, &properties);
    if (status == 0 && !properties->isDictionary()) status = kMXPStatus_WrongKind;
    if (status == 0) status = sim.loadFixture(*properties->asDictionary());
    if (status != 0) {
      std::fprintf(stderr, "cannot load %s: %d\n", options.fixture.c_str(), status);
      return 1;
    }
  }
  if (MXPStatus status = sim.start(options.port); status != 0) {
    std::fprintf(stderr, "cannot listen on port %d: %d\n", options.port, status);
    return 1;
  }
  std::printf("listening on %s\n", sim.address().c_str());
  std::fflush(stdout);
  EventPusher pusher(sim, options.eventIntervalMs);
  int received = 0;
  sigwait(&signals, &received);
  pusher.stop();
  sim.stop();
  return 0;
}
