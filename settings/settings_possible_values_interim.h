#pragma once
// Interim: the possible values of the two DHCP range choices, the private
// networks 0, 1 and 2. The possible-values module
// (SettingsContext_CopyPossibleValues, which answers every setting from the
// device model and fixed lists) replaces it.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// [0, 1, 2] for "DHCPRange.selector" and "DHCPGuestRange.selector";
// kMXPStatus_NotFound for any other key; kMXPStatus_BadArgument for a
// missing argument.
MXPStatus SettingsContext_CopyPossibleValues_interim(SettingsContextRef context, const char* key,
                                                     const char* metadataKey, bool includeHidden,
                                                     wb::Ref<wb::Array>* outValues);
