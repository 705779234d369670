#pragma once
// Interim until the Wi-Fi utilities and the network link monitor exist: the
// host's Wi-Fi interface names and the network an interface is joined to,
// read straight from the host's Wi-Fi service. Any thread; blocks briefly.
#include "host/status.h"

#include <string>
#include <vector>

// kMXPStatus_NotFound when the host has no Wi-Fi service or interface.
MXPStatus DiscoveryWiFi_CopyInterfaceNames_interim(std::vector<std::string>* outNames);
// `*outJoined` false when the interface is joined to no network.
MXPStatus DiscoveryWiFi_CopyNetworkName_interim(const std::string& interfaceName, std::string* outNetworkName,
                                                bool* outJoined);
