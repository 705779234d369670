#pragma once
// The simulated radio environment: a Wi-Fi service whose interfaces, visible
// networks (scan records with their information elements), join outcomes and
// delays, remembered profiles and stored passwords come from a property-list
// fixture, so that every test of scanning, discovery and setup can share one.
// A successful join and a disassociation also change the attached network
// configuration store, as the host's would: a join straight from another
// network first takes the interface's address away, then gives the new one.
// A join, a disassociation and a power change call the change handler.
// Delays follow the program's clock.
//
// Fixture (a dictionary):
//   "interfaces": [{"name": "wlan0", "power": true}]  (the first is the default)
//   "networks":   [{"record": {scan record}, "password": "...", "joinStatus": -3912,
//                   "joinDelay": 2.5, "visible": true, "address": "10.0.1.20",
//                   "signature": "IPv4.Router=10.0.1.1"}]
//   "profiles":   [{"ssid": "...", "securityKind": 4, "lastConnected": <date>}]
//   "passwords":  {"network name": "password"}
//   "scanDelay":  seconds each scan takes
// Thread-safe.
#include "host/netconfig/netconfig_fake.h"
#include "host/status.h"
#include "host/wifi/wifi_service.h"

#include <mutex>

namespace wb {

class SimulatedWiFiService final : public WiFiService,
                                   public std::enable_shared_from_this<SimulatedWiFiService> {
 public:
  // -6705 without an out-parameter, -6756 for a fixture of the wrong shape.
  static MXPStatus Create(const Dictionary& fixture,
                          std::shared_ptr<SimulatedWiFiService>* outService);
  // Reads an XML or binary property-list fixture file.
  static MXPStatus CreateFromFile(const std::string& path,
                                  std::shared_ptr<SimulatedWiFiService>* outService);

  std::shared_ptr<WiFiInterface> defaultInterface() override;
  std::vector<std::string> interfaceNames() override;
  std::shared_ptr<WiFiInterface> interfaceWithName(const std::string& name) override;
  int findPassword(std::span<const uint8_t> ssid, int domain, std::string* outPassword) override;
  int setPassword(std::span<const uint8_t> ssid, int domain, const std::string& password) override;
  int deletePassword(std::span<const uint8_t> ssid, int domain) override;
  void setChangeHandler(Executor executor, ChangeHandler handler) override;

  // Joins and disassociations update this store: the default interface's
  // service (ID = interface name) gains or loses its IPv4 state.
  void attachNetConfig(std::shared_ptr<NetConfigFakeStore> store);
  // Changes to the environment while a test runs.
  void setPower(bool on);
  void setNetworkVisible(const std::string& bssid, bool visible);
  void addNetwork(Ref<Dictionary> entry);  // an entry as in "networks"
  void removeNetwork(const std::string& bssid);  // every network of that BSSID
  void setScanError(int code);             // 0 clears it
  int scanCount() const;
  int associateCount() const;

  struct Network;
  struct State;

 private:
  class Interface;
  SimulatedWiFiService() = default;
  static void notifyChange(State& state, const std::string& ifName);

  std::shared_ptr<State> m_state;
  std::vector<std::shared_ptr<Interface>> m_interfaces;
};

}  // namespace wb
