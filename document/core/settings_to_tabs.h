#pragma once
// The resource "SettingsToTabs": which tab shows a setting or a problem,
// keyed by the code's four-character text ({"tab": tab identifier}). Read
// from the program's resource folder on each look-up (it is small and read
// only when the user asks to see a setting). Any thread.
#include "host/values/value.h"

#include <cstdint>
#include <string>

inline constexpr char kSettingsToTabsResource[] = "SettingsToTabs.plist";

// The table, or null when the resource is missing or is not a dictionary.
wb::Ref<wb::Dictionary> SettingsToTabs_Copy();
// The tab of the code; empty when the table or the entry is missing.
std::string SettingsToTabs_TabForCode(uint32_t code);
