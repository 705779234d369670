/*
 * Answers two questions from the host's shared Wi-Fi service, fetched anew on each call: which
 * interfaces exist, and which network one of them has joined.
 */
#include "device/discovery/discovery_wifi_interim.h"

#include "host/wifi/wifi_service.h"

MXPStatus DiscoveryWiFi_CopyInterfaceNames_interim(std::vector<std::string>* outNames) {
  std::shared_ptr<wb::WiFiService> service = wb::WiFiService_Shared();
  if (!service) return kMXPStatus_NotFound;
  std::vector<std::string> names = service->interfaceNames();
  if (names.empty()) return kMXPStatus_NotFound;
  *outNames = std::move(names);
  return kMXPStatus_NoError;
}

MXPStatus DiscoveryWiFi_CopyNetworkName_interim(const std::string& interfaceName, std::string* outNetworkName,
                                                bool* outJoined) {
  *outJoined = false;
  std::shared_ptr<wb::WiFiService> service = wb::WiFiService_Shared();
  std::shared_ptr<wb::WiFiInterface> interface = service ? service->interfaceWithName(interfaceName) : nullptr;
  if (!interface) return kMXPStatus_NotFound;
  // An interface without an SSID still counts as success: outJoined stays false and outNetworkName
  // keeps whatever the caller had in it.
  if (std::optional<std::string> ssid = interface->ssid()) {
    *outNetworkName = *ssid;
    *outJoined = true;
  }
  return kMXPStatus_NoError;
}
