/*
 * Holds the process-wide Wi-Fi service behind a lock and picks the back end for this machine.
 * Creating a back end does not install it; that takes a call of WiFiService_SetShared. A failure
 * to reach NetworkManager is logged, not returned: the caller gets a simulated radio without
 * networks instead.
 */
#include "host/wifi/wifi_service.h"

#include "host/hostlog/host_log.h"
#include "host/syslog/system_log.h"
#include "host/wifi/wifi_service_nm.h"
#include "host/wifi/wifi_service_sim.h"

#include <cstdlib>
#include <mutex>

namespace wb {

namespace {
std::mutex gSharedLock;
std::shared_ptr<WiFiService> gShared;  // guarded by gSharedLock

constexpr char kStandardSystemBus[] = "unix:path=/run/dbus/system_bus_socket";
constexpr ClockDuration kNetworkManagerAnswerBound = std::chrono::seconds(1);

// One powered interface and no networks.
std::shared_ptr<WiFiService> _EmptyRadio() {
  // Builds {"interfaces": [{"name": "wlan0", "power": true}]}, the fixture the simulated radio is
  // created from.
  auto interface = Dictionary::create();
  interface->set("name", MakeString("wlan0"));
  interface->set("power", MakeBoolean(true));
  auto interfaces = Array::create();
  interfaces->append(interface);
  auto fixture = Dictionary::create();
  fixture->set("interfaces", interfaces);
  std::shared_ptr<SimulatedWiFiService> radio;
  SimulatedWiFiService::Create(*fixture, &radio);
  return radio;
}
}  // namespace

std::shared_ptr<WiFiService> WiFiService_Shared() {
  std::lock_guard<std::mutex> lock(gSharedLock);
  // The caller gets its own reference, so a service replaced meanwhile lives on until that caller
  // lets go.
  return gShared;
}

void WiFiService_SetShared(std::shared_ptr<WiFiService> service) {
  std::lock_guard<std::mutex> lock(gSharedLock);
  gShared = std::move(service);
}

std::shared_ptr<WiFiService> WiFiService_CreateForHost() {
  const char* fromEnvironment = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A variable set to the empty string counts as unset.
  const std::string address = fromEnvironment && *fromEnvironment ? fromEnvironment : kStandardSystemBus;
  std::shared_ptr<NetworkManagerWiFiService> service;
  std::string reason;
  MXPStatus status = NetworkManagerWiFiService::Create(address, kNetworkManagerAnswerBound, &service, &reason);
  if (status == kMXPStatus_NoError) {
    SystemLog_Write(SystemLogType::Default, "Wi-Fi: the NetworkManager back end (" + reason + ")");
    return service;
  }
  HostLog_Failure("Wi-Fi: a simulated radio with no networks, for %s (%d)", reason.c_str(), status);
  return _EmptyRadio();
}

}  // namespace wb
