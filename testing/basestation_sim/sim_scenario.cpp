/*
 * Changes a simulated device's flags and problem lists, at once or at set times, and tells
 * monitoring clients of each change. Timed actions wait in a map sorted by time until advance or
 * runDue runs them, or go to a scheduler once handOver has set one. The failure counts and the
 * status sit behind a lock in Shared; flags and actions have none and belong to the test's thread.
 */
#include "testing/basestation_sim/sim_scenario.h"

#include "host/byte_order.h"

#include <utility>

namespace wb::testing {
namespace {

constexpr char kCheckConnection[] = "mxpd.checkConnection";

Ref<Dictionary> _ProblemList(const std::vector<std::string>& codes) {
  auto problems = Array::create();
  for (const std::string& code : codes) {
    auto entry = Dictionary::create();
    entry->set("code", MakeString(code));
    problems->append(entry);
  }
  auto list = Dictionary::create();
  list->set("problems", problems);
  return list;
}

}  // namespace

struct SimScenario::Shared {
  std::mutex lock;
  int failures = 0;                            // guarded by lock
  MXPStatus failure = kMXPStatus_TimedOut;     // guarded by lock
  int calls = 0;                               // guarded by lock
  Ref<Dictionary> status = _ProblemList({});   // guarded by lock: what the status event carries
};

SimScenario::SimScenario(BaseStationSim& sim)
    : m_sim(sim), m_start(Clock_MonotonicNow()), m_shared(std::make_shared<Shared>()) {
  // Starts from the device's own flags, read as four big-endian bytes (00 00 00 05 gives 5); a
  // value of another length leaves them 0.
  const std::vector<uint8_t> flags = m_sim.propertyBytes(MXPCode("syFl"));
  if (flags.size() == 4) m_flags = ByteOrder_ReadBig32(flags.data());
  checkConnectionFailsTimes(0);
}

SimScenario::~SimScenario() { m_sim.setRPCHandler(kCheckConnection, nullptr); }

void SimScenario::storeFlags(uint32_t flags) {
  m_flags = flags;
  // Widened to 64 bits so that a set top bit stays positive: 0x80000000 is stored as 2147483648.
  m_sim.setProperty(MXPCode("syFl"), *MakeNumber(static_cast<int64_t>(flags)));
  pushStatusEvent();
}

void SimScenario::setSystemFlags(uint32_t flags) { storeFlags(flags); }
void SimScenario::addSystemFlags(uint32_t bits) { storeFlags(m_flags | bits); }
void SimScenario::clearSystemFlags(uint32_t bits) { storeFlags(m_flags & ~bits); }
uint32_t SimScenario::systemFlags() const { return m_flags; }

void SimScenario::setProblems(const std::vector<std::string>& codes) {
  Ref<Dictionary> status = _ProblemList(codes);
  m_sim.setProperty(MXPCode("sySt"), *status);
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->status = status;
  }
  pushStatusEvent();
}

// The event carries the sySt list and not the ignored codes, so a client has to read syIg itself.
void SimScenario::setIgnoredProblems(const std::vector<std::string>& codes) {
  m_sim.setProperty(MXPCode("syIg"), *_ProblemList(codes));
  pushStatusEvent();
}

int SimScenario::pushStatusEvent() {
  auto event = Dictionary::create();
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    event->set("sySt", m_shared->status);
  }
  return m_sim.pushEvent(*event);
}

// The action holds this, so the scenario must live until it has run, also after handOver.
SimScenario& SimScenario::systemFlagsAt(ClockDuration when, uint32_t bits) {
  return at(when, [this, bits] { addSystemFlags(bits); });
}

SimScenario& SimScenario::clearSystemFlagsAt(ClockDuration when, uint32_t bits) {
  return at(when, [this, bits] { clearSystemFlags(bits); });
}

SimScenario& SimScenario::problemsAt(ClockDuration when, std::vector<std::string> codes) {
  return at(when, [this, codes = std::move(codes)] { setProblems(codes); });
}

SimScenario& SimScenario::at(ClockDuration when, std::function<void()> action) {
  if (m_scheduler) m_scheduler(when, std::move(action));
  else m_actions.emplace(when, std::move(action));
  return *this;
}

void SimScenario::checkConnectionFailsTimes(int failures, MXPStatus status) {
  {
    std::lock_guard<std::mutex> lock(m_shared->lock);
    m_shared->failures = failures;
    m_shared->failure = status;
    m_shared->calls = 0;
  }
  // The handler holds the counts weakly; once the scenario is gone it answers kMXPStatus_NoError.
  std::weak_ptr<Shared> shared = m_shared;
  m_sim.setRPCHandler(kCheckConnection, [shared](const Dictionary&, ValuePtr*) -> MXPStatus {
    std::shared_ptr<Shared> counts = shared.lock();
    if (!counts) return kMXPStatus_NoError;
    std::lock_guard<std::mutex> lock(counts->lock);
    // With failures 2, calls 1 and 2 get the failure and call 3 gets kMXPStatus_NoError.
    return ++counts->calls <= counts->failures ? counts->failure : kMXPStatus_NoError;
  });
}

int SimScenario::checkConnectionCount() const {
  std::lock_guard<std::mutex> lock(m_shared->lock);
  return m_shared->calls;
}

void SimScenario::advance(ManualClock& clock, ClockDuration by) {
  const MonotonicTime end = Clock_MonotonicNow() + by;
  for (;;) {
    // Read afresh on each turn, because an action may add others that are due before end. With
    // actions at 5 s and 12 s, advancing 10 s from the start moves 5, runs the first, moves 5 more
    // and leaves the second.
    auto next = m_actions.begin();
    if (next == m_actions.end() || m_start + next->first > end) break;
    const MonotonicTime due = m_start + next->first;
    const MonotonicTime now = Clock_MonotonicNow();
    if (due > now) clock.advance(due - now);
    // Taken out of the map before it runs, so an action that itself calls runDue does not meet
    // itself again.
    std::function<void()> action = std::move(next->second);
    m_actions.erase(next);
    action();
  }
  const MonotonicTime now = Clock_MonotonicNow();
  if (end > now) clock.advance(end - now);
}

int SimScenario::runDue() {
  int ran = 0;
  for (auto next = m_actions.begin(); next != m_actions.end() && m_start + next->first <= Clock_MonotonicNow();
       next = m_actions.begin()) {
    std::function<void()> action = std::move(next->second);
    m_actions.erase(next);
    action();
    ++ran;
  }
  return ran;
}

void SimScenario::handOver(Scheduler scheduler) {
  m_scheduler = std::move(scheduler);
  std::multimap<ClockDuration, std::function<void()>> actions;
  // Emptying the map leaves advance and runDue with nothing to run; m_scheduler is already set, so
  // later calls of at bypass the map.
  actions.swap(m_actions);
  for (auto& [when, action] : actions) m_scheduler(when, std::move(action));
}

ClockDuration SimScenario::elapsed() const { return Clock_MonotonicNow() - m_start; }

}  // namespace wb::testing
