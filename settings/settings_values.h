#pragma once
// Reading setting values by setting key through a settings context: whether
// the setting applies to the device in its present state, which device
// property (and radio) the key stands for, and where its value comes from
// (the target's device model once it has been read, its browse record
// before, the value delegate, or the protocol's own answers). Runs on the
// caller's thread; changes nothing. Values handed out belong to the caller.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

#include <string_view>

// The property code of a setting key: the key itself when it has exactly
// four characters, its last four when they follow its last "."; 0 for any
// other (virtual) key.
MXPPropertyCode SettingKey_GetPropertyCode(std::string_view key);

// The value the screens show: the raw value made into its presentation
// value. kMXPStatus_BadArgument for a missing argument, kMXPStatus_NoMemory
// for a success without a value, else the raw read's or the presentation's
// status.
MXPStatus SettingsContext_CopyValueForSettingKey(SettingsContextRef context, const char* key, wb::ValuePtr* outValue);
// The raw value. kMXPStatus_NotFound when the setting does not apply or no
// source has a value; kMXPStatus_BadArgument for a missing argument.
MXPStatus SettingsContext_CopyRawValueForSettingKey(SettingsContextRef context, const char* key,
                                                    wb::ValuePtr* outValue);
// Asks the value delegate (selector 1) for the key. kMXPStatus_NotFound
// without a delegate, the delegate's failure (with any value it gave),
// kMXPStatus_NoMemory when it succeeds without a value.
MXPStatus SettingsContext_CopyDelegateValue(SettingsContextRef context, const char* key, wb::ValuePtr* outValue);
// The private network the main ("DHCPRange.selector") or guest
// ("DHCPGuestRange.selector") DHCP range lies in, as the number of the first
// possible choice whose network prefix ("DHCPPrivateRange.<n>" of the
// "WaveboxSettings" strings) begins the range's begin address ("dhBg",
// "gnBg") as whole address parts; the first choice when none does.
// kMXPStatus_BadArgument without a target or for another key.
MXPStatus SettingsContext_CopyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey,
                                                wb::ValuePtr* outValue);
