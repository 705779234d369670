/*
 * Opens a timed window in which one simulated printer may join, and publishes each change as the
 * wsci property plus an event. start sets the deadlines and launches a worker, which waits for the
 * earlier of joinAt and windowEnd; authorize sets the time and outcome of the join and wakes it,
 * and stop closes the window. A start, a stop or the destructor moves generation on, which ends an
 * older worker at its next check. publish takes the lock itself, so callers must have let it go.
 */
#include "testing/basestation_sim/sim_wps.h"

#include "device/mxp/mxp_types.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace wb::testing {
namespace {

constexpr char kStart[] = "wsc.start";
constexpr char kAuthorize[] = "wsc.authorize";
constexpr char kStop[] = "wsc.stop";
constexpr uint32_t kModeOff = 0;
constexpr uint32_t kModeOn = 3;
constexpr int64_t kDefaultWindowSeconds = 120;

int64_t _Integer(const Dictionary& inputs, const char* key, int64_t fallback) {
  const Value* value = inputs.get(key);
  return value != nullptr && value->asNumber() != nullptr ? value->asNumber()->int64Value() : fallback;
}

std::string _Text(const Dictionary& inputs, const char* key) {
  const Value* value = inputs.get(key);
  return value != nullptr && value->asString() != nullptr ? value->asString()->str() : std::string();
}

// Six bytes of "aa:bb:cc:dd:ee:ff".
Ref<Data> _MACData(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Two digits are read at offsets 0, 3, 6 and so on, stepping over the separator. Text that does
  // not begin as a hexadecimal number makes std::stoul throw; a short address is filled up with
  // zeros below.
  for (size_t i = 0; i + 2 <= text.size() && bytes.size() < 6; i += 3) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  }
  bytes.resize(6, 0);
  return Data::create(bytes);
}

}  // namespace

Ref<Dictionary> SimWPS::Status(uint32_t mode, const SimWPSPrinter* printer, uint32_t joinerStatus) {
  auto status = Dictionary::create();
  status->set("mode", MakeNumber(static_cast<int64_t>(mode)));
  if (printer == nullptr) return status;
  // The first entry is the ticket the authorization (or the button window) opened.
  auto ticket = Dictionary::create();
  ticket->set("name", MakeString("(default)"));
  ticket->set("status", MakeNumber(static_cast<int64_t>(kSimWPSJoinerPending)));
  ticket->set("mac", Data::create(std::vector<uint8_t>(6, 0)));
  auto joiner = Dictionary::create();
  joiner->set("name", MakeString(printer->name));
  joiner->set("status", MakeNumber(static_cast<int64_t>(joinerStatus)));
  joiner->set("mac", _MACData(printer->mac));
  auto joiners = Array::create();
  joiners->append(ticket);
  joiners->append(joiner);
  status->set("joiners", joiners);
  return status;
}

struct SimWPS::State {
  State(BaseStationSim& device, SimWPSPrinter who) : sim(device), printer(std::move(who)) {}

  MXPStatus start(const std::shared_ptr<State>& self, const Dictionary& inputs);
  MXPStatus authorize(const Dictionary& inputs);
  MXPStatus stop();
  // Sets the device's status and announces it; the caller does not hold the lock.
  void publish(const Ref<Dictionary>& status);
  void run(uint64_t generation);

  BaseStationSim& sim;
  const SimWPSPrinter printer;
  mutable std::mutex lock;
  ClockCondition wake;
  mutable std::condition_variable changed;
  std::vector<std::pair<std::string, Ref<Dictionary>>> calls;  // guarded by lock
  std::thread worker;          // guarded by lock
  uint64_t generation = 0;     // guarded by lock; a start, a stop or the end moves it on
  bool open = false;           // guarded by lock
  bool stopping = false;       // guarded by lock
  MonotonicTime windowEnd{};   // guarded by lock
  // The distant future stands for no join expected, which leaves windowEnd as the next deadline.
  MonotonicTime joinAt = kClockDistantFuture;  // guarded by lock
  uint32_t joinOutcome = kSimWPSJoinerJoined;  // guarded by lock
  int pushed = 0;              // guarded by lock
  Ref<Dictionary> current;     // guarded by lock
};

SimWPS::SimWPS(BaseStationSim& sim, SimWPSPrinter printer)
    : m_state(std::make_shared<State>(sim, std::move(printer))) {
  const std::shared_ptr<State>& state = m_state;
  {
    std::lock_guard<std::mutex> hold(state->lock);
    state->current = Status(kModeOff, nullptr, 0);
  }
  // Set directly and not through publish, so the starting status sends no event and does not count
  // in changesPushed.
  sim.setProperty(MXPCode("wsci"), *state->current);
  sim.setRPCHandler(kStart, [state](const Dictionary& inputs, ValuePtr*) { return state->start(state, inputs); });
  sim.setRPCHandler(kAuthorize, [state](const Dictionary& inputs, ValuePtr*) { return state->authorize(inputs); });
  sim.setRPCHandler(kStop, [state](const Dictionary& inputs, ValuePtr*) {
    {
      std::lock_guard<std::mutex> hold(state->lock);
      // State::stop takes no inputs, so its call is noted here; the other two note their own. The
      // lock must be released before stop, which takes it again.
      state->calls.emplace_back(kStop, Ref<Dictionary>::retain(const_cast<Dictionary*>(&inputs)));
    }
    return state->stop();
  });
}

SimWPS::~SimWPS() {
  for (const char* function : {kStart, kAuthorize, kStop}) m_state->sim.setRPCHandler(function, nullptr);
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

void SimWPS::State::publish(const Ref<Dictionary>& status) {
  // The property goes first: the event holds an empty dictionary, so a client must read the
  // property to learn the new status.
  sim.setProperty(MXPCode("wsci"), *status);
  {
    std::lock_guard<std::mutex> hold(lock);
    current = status;
    ++pushed;
  }
  changed.notify_all();
  auto event = Dictionary::create();
  event->set("wsci", Dictionary::create());
  sim.pushEvent(*event);
}

MXPStatus SimWPS::State::start(const std::shared_ptr<State>& self, const Dictionary& inputs) {
  std::unique_lock<std::mutex> hold(lock);
  calls.emplace_back(kStart, Ref<Dictionary>::retain(const_cast<Dictionary*>(&inputs)));
  if (stopping) return kMXPStatus_NotInUse;
  // The window's times count from the call.
  const MonotonicTime started = Clock_MonotonicNow();
  const int64_t seconds = _Integer(inputs, "timeout", kDefaultWindowSeconds);
  // A missing, zero or negative timeout gives 120 s.
  windowEnd = started + std::chrono::seconds(seconds > 0 ? seconds : kDefaultWindowSeconds);
  const bool usePIN = (_Integer(inputs, "flags", 0) & 1) != 0;
  // Bit 0 of flags selects the PIN way, where the join waits for authorize. Otherwise a
  // buttonPressAfter of 5 s puts the join 5 s after the call, and zero means no press.
  joinAt = !usePIN && printer.buttonPressAfter > ClockDuration::zero() ? started + printer.buttonPressAfter
                                                                      : kClockDistantFuture;
  joinOutcome = kSimWPSJoinerJoined;
  open = true;
  const uint64_t mine = ++generation;
  std::thread previous = std::move(worker);
  hold.unlock();
  wake.notifyAll();
  // The old worker has ended before the new status is published, so its last status cannot
  // overwrite this one.
  if (previous.joinable()) previous.join();
  publish(Status(kModeOn, nullptr, 0));
  hold.lock();
  // A stop or another start may have come while the lock was free; a worker for this window would
  // then be outdated.
  if (stopping || generation != mine) return kMXPStatus_NoError;
  worker = std::thread([self, mine] { self->run(mine); });
  return kMXPStatus_NoError;
}

MXPStatus SimWPS::State::authorize(const Dictionary& inputs) {
  {
    std::lock_guard<std::mutex> hold(lock);
    calls.emplace_back(kAuthorize, Ref<Dictionary>::retain(const_cast<Dictionary*>(&inputs)));
    if (!open) return kMXPStatus_NotInUse;
    // A wrong PIN is not refused here: the call answers kMXPStatus_NoError, and the failure shows
    // as the joiner's status once joinDelay has passed.
    joinOutcome = _Text(inputs, "pin") == printer.pin ? kSimWPSJoinerJoined : kSimWPSJoinerFailed;
    joinAt = Clock_MonotonicNow() + printer.joinDelay;
  }
  wake.notifyAll();
  return kMXPStatus_NoError;
}

MXPStatus SimWPS::State::stop() {
  {
    std::lock_guard<std::mutex> hold(lock);
    open = false;
    ++generation;  // the script waits for nothing more
  }
  wake.notifyAll();
  // Published even when no window was open, so every stop counts as a change. The worker is left
  // for the next start or the destructor to join.
  publish(Status(kModeOff, nullptr, 0));
  return kMXPStatus_NoError;
}

void SimWPS::State::run(uint64_t mine) {
  std::unique_lock<std::mutex> hold(lock);
  while (generation == mine) {
    const MonotonicTime next = std::min(joinAt, windowEnd);
    const MonotonicTime seenJoinAt = joinAt;
    wake.waitUntil(hold, next, [&] { return generation != mine || joinAt != seenJoinAt; });
    if (generation != mine) return;
    if (joinAt != seenJoinAt) continue;  // an authorization moved the printer's time
    // If the clock jumps past both times, the earlier one is handled first: with a join at 5 s and
    // the window's end at 120 s, a jump to 200 s reports the printer, and the next turn closes the
    // window. At equal times the closing wins.
    const bool windowEnded = Clock_MonotonicNow() >= windowEnd && next == windowEnd;
    const uint32_t outcome = joinOutcome;
    // Each join is reported once; a further authorize can set a new time.
    joinAt = kClockDistantFuture;
    if (windowEnded) open = false;
    hold.unlock();
    publish(windowEnded ? Status(kModeOff, nullptr, 0) : Status(kModeOn, &printer, outcome));
    if (windowEnded) return;
    hold.lock();
  }
}

std::vector<std::pair<std::string, Ref<Dictionary>>> SimWPS::calls() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->calls;
}

int SimWPS::changesPushed() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->pushed;
}

Ref<Dictionary> SimWPS::status() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->current;
}

bool SimWPS::windowOpen() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->open;
}

// The count runs from creation, so a start, a join and the window's end make 3.
bool SimWPS::waitForChanges(int count, int realTimeoutMs) const {
  std::unique_lock<std::mutex> hold(m_state->lock);
  return m_state->changed.wait_for(hold, std::chrono::milliseconds(realTimeoutMs),
                                   [&] { return m_state->pushed >= count; });
}

}  // namespace wb::testing
