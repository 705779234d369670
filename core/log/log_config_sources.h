#pragma once
// Where control strings come from besides the program itself: distributed
// notifications from any local process and the application's preferences.
// Logging reaches these host services only through these functions.
#include "host/values/value.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Calls `handler` with the user-info dictionary (may be null) of every
// distributed notification posted under one of `names`, on whatever thread
// delivers it, as soon as it arrives. The first call observes for the life
// of the process; later calls do nothing. Without a QCoreApplication the
// observers are added once one is made.
void LogConfigSources_Observe(const std::vector<std::string>& names,
                              std::function<void(const wb::Dictionary* userInfo)> handler);
// The application's preference `key`, or null (also without a
// QCoreApplication).
wb::ValuePtr LogConfigSources_CopyPreference(std::string_view key);
// Stores the application's preference `key`; a null value removes it.
void LogConfigSources_StorePreference(std::string_view key, wb::ValuePtr value);
