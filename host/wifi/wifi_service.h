#pragma once
// The host's Wi-Fi service behind one interface: interfaces and their power,
// scans (all networks or one name) returning scan-record dictionaries,
// association with a scan record and password, disassociation, remembered
// network profiles, the current association, Wi-Fi password items and a
// change handler. Back ends: the simulated radio environment (tests, machines
// without Wi-Fi) and NetworkManager on the system bus, chosen at start-up by
// WiFiService_CreateForHost. Scans and joins block; call them off the main
// thread. Every member may be called from any thread.
#include "host/runtime/executor.h"
#include "host/values/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wb {

// Service error codes that callers map; any other code passes through.
inline constexpr int kWiFiServiceError_DuplicateItem = -25299;  // password item already stored
inline constexpr int kWiFiServiceError_ItemNotFound = -25300;
inline constexpr int kWiFiServiceError_PasswordNeeded = -3900;
inline constexpr int kWiFiServiceError_PasswordWrong = -3912;
inline constexpr int kWiFiServiceError_AuthTimeout = -3924;
inline constexpr int kWiFiServiceError_JoinFailed = -3905;  // the join failed; worth another try
inline constexpr int kWiFiServiceError_NetworkNotFound = -3931;
inline constexpr int kWiFiServiceError_BadRecord = -3930;  // no network object from the record

enum class WiFiInterfaceMode : int { Unknown = 0, Station = 1, AdHoc = 2, HostAccessPoint = 3 };

// Security kinds of remembered profiles: 0 none, 1 WEP, 2-5 personal,
// 6 dynamic WEP, 7 WPA enterprise, 8 WPA enterprise mixed, 9 WPA2 enterprise,
// 10 enterprise, 11 and above newer kinds (WPA3 among them).
struct WiFiNetworkProfile {
  std::string ssid;
  int securityKind = 0;
  std::optional<double> lastConnected;  // seconds since 2001-01-01
};

class WiFiInterface {
 public:
  virtual ~WiFiInterface() = default;
  virtual std::string name() const = 0;
  virtual bool powerOn() const = 0;
  virtual std::vector<WiFiNetworkProfile> networkProfiles() const = 0;
  // Blocks for the scan. 0 with the records found (possibly none), or the
  // service's error code. `ssid` restricts the scan to one network name.
  virtual int scan(const std::string* ssid, std::vector<Ref<Dictionary>>* outRecords) = 0;
  // Blocks until associated or refused. 0 or the service's error code.
  virtual int associate(const Dictionary& scanRecord, const std::string* password,
                        const std::string* bssid, bool remember) = 0;
  virtual void disassociate() = 0;
  virtual std::optional<std::string> bssid() const = 0;
  virtual std::optional<std::string> ssid() const = 0;
  virtual WiFiInterfaceMode mode() const = 0;
};

class WiFiService {
 public:
  virtual ~WiFiService() = default;
  virtual std::shared_ptr<WiFiInterface> defaultInterface() = 0;
  virtual std::vector<std::string> interfaceNames() = 0;
  virtual std::shared_ptr<WiFiInterface> interfaceWithName(const std::string& name) = 0;
  // Password items by network-name bytes and domain (1 is the user's).
  // 0, kWiFiServiceError_ItemNotFound, or another error code.
  virtual int findPassword(std::span<const uint8_t> ssid, int domain, std::string* outPassword) = 0;
  virtual int setPassword(std::span<const uint8_t> ssid, int domain,
                          const std::string& password) = 0;
  virtual int deletePassword(std::span<const uint8_t> ssid, int domain) = 0;

  // Called on `executor` with the interface's name whenever its association,
  // power or visible networks change. One handler per service; a later call
  // replaces it, an empty callback removes it.
  using ChangeHandler = std::function<void(const std::string& ifName)>;
  virtual void setChangeHandler(Executor executor, ChangeHandler handler) = 0;
};

// The service the program uses; null on a host without one.
std::shared_ptr<WiFiService> WiFiService_Shared();
void WiFiService_SetShared(std::shared_ptr<WiFiService> service);

// The back end of this host, for the product executable's start-up (the
// simulated run installs its own world instead): NetworkManager when the
// system bus (DBUS_SYSTEM_BUS_ADDRESS, else the standard socket) answers and
// "org.freedesktop.NetworkManager" has an owner that answers within 1 s of
// the program's clock; else a simulated radio with one powered interface and
// no networks. One log line says which and why. Blocks for that bound at most.
std::shared_ptr<WiFiService> WiFiService_CreateForHost();

}  // namespace wb
