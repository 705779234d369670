#pragma once
// Wi-Fi Protected Setup on the simulated base station: "wsc.start",
// "wsc.authorize" and "wsc.stop" change the device's WPS status ("wsci")
// and announce each change on every open monitoring channel, as a device
// does. The status is {"mode": 0 off, 3 on; "joiners": [the authorization
// ticket, the printer]}. One simulated printer tries to join: with its PIN
// (authorized with "wsc.authorize") it joins, with any other PIN it fails;
// without a PIN it presses its Wi-Fi button a while after the start. The
// window the start opens closes by itself after the start's "timeout"
// seconds on the program's clock (a test's ManualClock, or the real one in
// a simulated run) and reports mode 0 without a joiner.
//
// Threads: the device's connection threads call the functions; one thread
// of the script waits for the printer's and the window's times.
#include "host/runtime/clock.h"
#include "host/status.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <memory>
#include <string>
#include <vector>

namespace wb::testing {

inline constexpr uint32_t kSimWPSJoinerPending = 1;
inline constexpr uint32_t kSimWPSJoinerFailed = 2;
inline constexpr uint32_t kSimWPSJoinerJoined = 3;

struct SimWPSPrinter {
  std::string name = "Office Printer";
  std::string mac = "00:1B:A9:5C:00:01";
  std::string pin = "12345670";
  // From the authorization to the outcome.
  ClockDuration joinDelay = std::chrono::seconds(2);
  // Without a PIN: from the start to the button press (zero: never pressed).
  ClockDuration buttonPressAfter = std::chrono::seconds(5);
};

class SimWPS {
 public:
  // Installs the functions on `sim` and gives it the status of WPS off.
  explicit SimWPS(BaseStationSim& sim, SimWPSPrinter printer = {});
  // Stops the script (nothing more is pushed) and removes the functions.
  ~SimWPS();
  SimWPS(const SimWPS&) = delete;
  SimWPS& operator=(const SimWPS&) = delete;

  // The status value: the mode, and the joiners when a printer took part.
  static Ref<Dictionary> Status(uint32_t mode, const SimWPSPrinter* printer, uint32_t joinerStatus);

  // Calls by name ("wsc.start", ...), oldest first, with their inputs.
  std::vector<std::pair<std::string, Ref<Dictionary>>> calls() const;
  // Status changes announced so far, and the latest status.
  int changesPushed() const;
  Ref<Dictionary> status() const;
  bool windowOpen() const;
  // Waits (bounded, in real time) until `count` changes were announced.
  bool waitForChanges(int count, int realTimeoutMs) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

}  // namespace wb::testing
