#pragma once
// The simulated network world of the engine tests: the host's simulated
// Wi-Fi radio and network configuration store, the fake DNS-SD, the fake
// keychain, any number of simulated base stations (each on its own
// ephemeral port of 127.0.0.1, resolved through the fake DNS-SD) and the
// test clock, with the registrations the application makes at start-up.
//
// A base station's Wi-Fi network is in the simulated scans under its
// "raNm" with its "raMA" as BSSID; its "_wavebox._tcp" record is seen by the
// host only while the host is joined to that network (or always, on the
// wired interface, when the station is wired, bridged or in a wide-area
// domain). A restart of the simulated
// device (one the world makes, or one the device makes after a write) takes
// the record and the network away for its window; the station then
// advertises again with a new seed and its changed settings. Scenario
// actions run at times on the test clock. The acting handlers answer an
// engine's questions through WiFiUtils, the Wi-Fi password store, the
// keychain and the change logs.
//
// The world runs on a manual clock that the test advances (the default), or
// on the program's own clock for a run of the program over it, where
// runDue() serves the scenario as real time passes and the program makes
// its own start-up registrations.
//
// Threads: set up, drive and tear down on the main thread; the handlers run
// blocking work on threads of their own and answer from there.
#include "core/wifi/wifi_test_support.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/keychain/keychain_fake.h"
#include "host/notify/notification_center.h"
#include "host/runtime/clock.h"
#include "testing/assistant_script/scripted_assistant.h"
#include "testing/basestation_sim/basestation_sim.h"
#include "testing/fixtures/simulated_wifi_environment.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wb::testing {

struct StationConfig {
  std::string name = "Box";                     // "syNm", and the DNS-SD instance
  std::string networkName = "Box Network";      // "raNm"
  std::string radioMAC = "02:10:00:00:00:01";   // "raMA": the BSSID of its network
  std::string wanMAC = "02:10:00:00:00:00";     // "waMA": its DNS-SD identity
  std::string wifiPassword;                     // empty: an open network
  std::string adminPassword = "sim-admin-7f3k";
  uint32_t seed = 1;                            // "hlSd"; 0: none
  uint32_t systemFlags = 0;                     // "syFl"
  uint8_t productID = 120;                      // "syWV", also in its network's vendor element
  // Bridged: on the host's wired network (its record seen there) with a
  // network of its own in the scans, as a station of an extended network.
  enum class Reach { WiFi, Wired, WideArea, Bridged };
  Reach reach = Reach::WiFi;
  bool hasNetwork() const { return reach == Reach::WiFi || reach == Reach::Bridged; }
  std::string hostAddress = "10.77.0.20";       // the host's address on its network
  std::string fixture;                          // a device fixture the station serves; empty: none
  std::vector<MXPPropertyCode> features;        // added to the fixture's "feat" ("minr", "AMon", ...)
  std::vector<std::string> firmwareProgress;    // what "fugp" reads give during an update (SimConfig)
  std::map<MXPPropertyCode, MXPStatus> setStatuses;  // per-code statuses of its set replies (SimConfig)
  int restartMs = 0;  // real time a restart refuses connections for (SimConfig)
  MXPStatus loginRefusal = 0;  // non-zero: no login exchange, the password in each header (SimConfig)
};

struct NetworkWorldOptions {
  enum class Clock {
    Manual,   // a ManualClock the test advances
    Program,  // the program's real clock
  };
  Clock clock = Clock::Manual;
  // The program makes the start-up registrations (device services, product
  // data, settings override) and the Wi-Fi module itself, in its own order.
  bool programRegisters = false;
};

// Carries out keychain question 14 or 15 against the installed keychain, as
// the program's interface does: a base station's password by its MAC
// addresses, a Wi-Fi password in the host's store. Fills `answer`; blocks on
// the keychain, so never on the main thread.
MXPStatus AnswerKeychainQuestion(eAssistantCallback selector, const Dictionary& params, Dictionary* answer);

class NetworkWorld {
 public:
  struct Station {
    StationConfig config;
    std::unique_ptr<BaseStationSim> sim;
    int serviceID = -1;  // main thread; -1 while unpublished
    bool up = true;      // main thread; false for a restart window
    std::map<std::string, std::string> txtValues;  // main thread; settings changed by a restart
    int restartsSeen = 0;  // main thread; the simulator's restarts the world has taken the station down for
    int minimalWritesSeen = 0;  // main thread; writes the device applied without a restart
    int wifiRestartsSeen = 0;   // main thread; of those, the ones that restarted its Wi-Fi
  };

  // Interface indexes of the fake DNS-SD.
  static constexpr uint32_t kWiFiInterface = 3;  // "wlan0"
  static constexpr uint32_t kWiredInterface = 4; // "en0"

  NetworkWorld() : NetworkWorld(NetworkWorldOptions()) {}
  explicit NetworkWorld(const NetworkWorldOptions& options);
  ~NetworkWorld();
  NetworkWorld(const NetworkWorld&) = delete;
  NetworkWorld& operator=(const NetworkWorld&) = delete;

  MXPStatus setUp();
  void tearDown();

  // The manual clock; a world on the program's clock has none.
  ManualClock& clock() { return *m_clock; }
  SimulatedWiFiEnvironment& wifi() { return m_wifi; }
  DNSSDFake& dnssd() { return m_dnssd; }
  KeychainFake& keychain() { return m_keychain; }

  // A network of the host's surroundings that is no base station.
  void addNetwork(const std::string& name, const std::string& bssid, const std::string& password,
                  const std::string& hostAddress);
  // The host joins before the scenario starts (blocks until joined).
  MXPStatus joinHost(const std::string& name, const std::string& password);
  // The host on a wired network ("en0") at 10.77.1.20 whose router,
  // 10.77.1.1, has the hardware address `routerMAC`.
  void addHostWiredNetwork(const std::string& routerMAC);
  // The network the host is on, or empty.
  std::string hostNetwork();
  // The scan record of a network as a scan finds it now; null when none is seen.
  Ref<Dictionary> scanRecord(const std::string& name);

  Station& addStation(StationConfig config);
  // The station's browse record as the host saw it through Wi-Fi earlier.
  Ref<Dictionary> browseRecord(const Station& station);
  // A restart: the device takes the changed settings (code text -> value
  // text, also shown in its TXT record) and restarts as the simulator does;
  // the record and the network go for `window`, then come back with
  // `newSeed` (0: none) and the device's settings.
  void restartStation(Station& station, ClockDuration window, uint32_t newSeed,
                      std::map<std::string, std::string> changes = {});
  // How long a restart the device makes itself (after a write that is not
  // minimal, "mxRB", "mxRI", ...) keeps the record and the network away; the
  // station then advertises its seed plus one (none stays none).
  void setRestartWindow(ClockDuration window) { m_restartWindow = window; }
  // A write the device applies without a restart advertises its settings
  // with the next seed at once; one that restarts its Wi-Fi takes the
  // network and the record away for the restart window first. The world
  // notices such restarts as the clock moves, and before the host scans,
  // joins or is asked which network it is on: at once, as a device that
  // drops its network the moment it has the command.
  // "syFl" changes on the device and in its TXT record.
  void setSystemFlags(Station& station, uint32_t flags);

  // Scenario script on the test clock, relative to set-up. What a device
  // does over time (its flags, problems, Internet checks) is scripted with
  // SimScenario (testing/basestation_sim/sim_scenario.h) and handed here.
  void at(ClockDuration when, std::function<void()> action);
  // Moves the manual clock by `by`, running each scripted action at its
  // time and what falls due on the main thread.
  void advance(ClockDuration by);
  // On the program's clock: runs the scripted actions now due and takes
  // down the stations that restarted. A run calls it from a timer.
  void runDue();
  ClockDuration elapsed() const;

  // Join outcomes: the next `count` joins of the network fail with `status`
  // (-3905 by default); IPv6 addresses stay tentative this long after a join.
  void failNextJoins(const std::string& name, int count, MXPStatus status = -3905);
  void setTentativeTime(ClockDuration time) { m_tentative = time; }

  // Installs the acting handlers for questions 2, 7 to 12, 14 and 15 (13,
  // the user's typed password, stays with the script).
  void act(ScriptedAssistant& script);
  int joinCount() const;

 private:
  void updateVisibility();
  void noticeRestarts();
  void takeDown(Station& station, ClockDuration window, uint32_t newSeed);
  void bringBack(Station& station, uint32_t newSeed);
  std::string txt(const Station& station) const;
  void runInThread(std::function<void()> work);
  void markTentative();
  MXPStatus answerJoin(ScriptedAssistant& script, AssistantCallbackContextRef question);
  MXPStatus answerKeychain(ScriptedAssistant& script, AssistantCallbackContextRef question, eAssistantCallback selector);

  std::unique_ptr<ManualClock> m_clock;  // null on the program's clock
  bool m_programRegisters = false;
  MonotonicTime m_start;
  SimulatedWiFiEnvironment m_wifi;
  DNSSDFake m_dnssd;
  KeychainFake m_keychain;
  std::vector<std::unique_ptr<Station>> m_stations;  // main thread
  NotificationObserverToken m_linkObserver = 0;
  std::multimap<MonotonicTime, std::function<void()>> m_script;  // main thread
  ClockDuration m_tentative{0};
  ClockDuration m_restartWindow = std::chrono::seconds(20);
  bool m_installed = false;

  mutable std::mutex m_lock;
  std::map<std::string, std::pair<int, MXPStatus>> m_failJoins;  // guarded by m_lock
  int m_joins = 0;                                               // guarded by m_lock
  std::vector<std::thread> m_threads;                            // guarded by m_lock
};

}  // namespace wb::testing
