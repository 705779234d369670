#pragma once
// The Wi-Fi service of a Linux host: NetworkManager on the system bus. Its
// Wi-Fi devices are the interfaces; scans ask NetworkManager to scan and read
// its access points, with the information elements of each from the kernel's
// scan dump (nl80211_scan.h); joins add and activate a wireless connection;
// profiles and password items are the saved wireless connections and their
// secrets. Only "org.freedesktop.NetworkManager" is called. Pass phrases go to
// NetworkManager in a connection's secrets only, are never logged and are
// wiped after the call. Its signals arrive on a thread of the service's own
// and drive the change handler. Every member may be called from any thread;
// scans and joins block, bounded by the program's clock. Thread-safe.
#include "host/runtime/clock.h"
#include "host/status.h"
#include "host/wifi/wifi_service.h"

#include <memory>
#include <string>

namespace wb {

// A scan waits this long for NetworkManager's last-scan time to change (where
// NetworkManager has that property; without it the whole bound) before it
// reads the access points.
inline constexpr ClockDuration kNMScanBound = std::chrono::seconds(15);
// A join waits this long for its connection to be activated or to fail.
inline constexpr ClockDuration kNMJoinBound = std::chrono::seconds(60);
// A reply that never comes (or a bus that refuses a call) gives this status.
inline constexpr int kNMError_BusFailure = kMXPStatus_ConnectionFailed;

class NetworkManagerWiFiService final : public WiFiService {
 public:
  // Connects to the bus at `busAddress` and asks NetworkManager for its
  // version, waiting `answerBound` on the program's clock. 0 with the
  // service; -6753 when the bus cannot be reached, -6727 when
  // NetworkManager has no owner there or does not serve its interface, -6722
  // when its owner does not answer in time; `outReason` says why.
  static MXPStatus Create(const std::string& busAddress, ClockDuration answerBound,
                          std::shared_ptr<NetworkManagerWiFiService>* outService,
                          std::string* outReason);
  ~NetworkManagerWiFiService() override;

  // NetworkManager's Wi-Fi devices by interface name; the default is the
  // first that is available (else the first one at all).
  std::shared_ptr<WiFiInterface> defaultInterface() override;
  std::vector<std::string> interfaceNames() override;
  std::shared_ptr<WiFiInterface> interfaceWithName(const std::string& name) override;
  // The pass phrase of the saved wireless connection of that network name
  // (any domain). kWiFiServiceError_ItemNotFound without such a connection,
  // and where NetworkManager does not hand the secret to this user (a secret
  // an agent keeps, or no permission).
  int findPassword(std::span<const uint8_t> ssid, int domain, std::string* outPassword) override;
  // Stores it in that connection's secrets, or in a new saved connection
  // that does not connect on its own; -6756 for a saved open network.
  int setPassword(std::span<const uint8_t> ssid, int domain, const std::string& password) override;
  int deletePassword(std::span<const uint8_t> ssid, int domain) override;
  // Device state, active access point and access-point list changes.
  void setChangeHandler(Executor executor, ChangeHandler handler) override;

  struct State;
  class Interface;

 private:
  explicit NetworkManagerWiFiService(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  std::shared_ptr<State> m_state;
};

}  // namespace wb
