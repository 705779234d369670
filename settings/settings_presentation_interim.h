#pragma once
// Interim: the presentation value of a setting is its raw value. The
// presentation-values module (SettingsContext_CopyPresentationValue, which
// wraps, counts and filters raw values for the screens) replaces it.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// The raw value itself, retained. kMXPStatus_BadArgument without a key or a raw value.
MXPStatus SettingsContext_CopyPresentationValue_interim(SettingsContextRef context, const char* key,
                                                        const wb::Value* rawValue, wb::ValuePtr* outValue);
