#pragma once
// The tabs of the settings document and when a device gets each: the fixed
// tabs always, the Network tab unless the wireless network mode leaves no
// network to set up, the Disks and Sonacast tabs when the settings of the
// last change hold the disk or audio group, the Summary tab in a window or
// for an unconfigured device. Pure functions; any thread.
#include "document/core/network_modes.h"
#include "host/values/value.h"

#include <cstdint>

inline constexpr char kTabSummary[] = "summaryTab";
inline constexpr char kTabBaseStation[] = "baseStationTab";
inline constexpr char kTabInternet[] = "internetTab";
inline constexpr char kTabWireless[] = "wirelessTab";
inline constexpr char kTabNetwork[] = "networkTab";
inline constexpr char kTabDisks[] = "disksTab";
inline constexpr char kTabSonacast[] = "sonacastTab";

// Every tab identifier, in the order the document shows them.
inline constexpr const char* kDocumentTabIdentifiers[] = {kTabSummary, kTabBaseStation, kTabInternet, kTabWireless,
                                                          kTabNetwork, kTabDisks,       kTabSonacast};


// Whether the settings dictionary's groups array holds a group with that
// number (6 audio, 7 disk). A missing array holds none.
bool DocumentTabs_SettingsHaveGroup(const wb::Dictionary* settings, uint32_t group);
bool DocumentTabs_ShouldShowDisks(const wb::Dictionary* settings);
bool DocumentTabs_ShouldShowSonacast(const wb::Dictionary* settings);
// Hidden when the device joins a network, or has its radios off and only
// one Ethernet port.
bool DocumentTabs_ShouldShowNetwork(int64_t networkMode, int32_t ethernetPortCount);
// Shown in a window, or in a sheet for an unconfigured device.
bool DocumentTabs_ShouldShowSummary(bool displayedAsASheet, bool isUnconfigured);
