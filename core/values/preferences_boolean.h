#pragma once
// A Boolean preference read in one call. Preferences are the current user's
// and the same on every host. Any thread may call.
#include "host/prefs/preferences.h"

#include <string_view>

// True only when the value stored under `key` is the Boolean true.
// *outIsBoolean (when given) tells whether the stored value is a Boolean at
// all (false when nothing is stored). `application` names the domain to
// read; null means the application's own domain and its suites.
bool Preferences_GetBoolean(wb::Preferences& preferences, std::string_view key, const char* application,
                            bool* outIsBoolean);

// The same on wb::Preferences::Standard().
bool Preferences_GetBoolean(std::string_view key, const char* application, bool* outIsBoolean);
