#pragma once
// What the settings screens may offer: the possible values of a setting or
// of one field of a list entry, the networks the device's own radio sees,
// and the rows of the connected-client lists. Reads the device model of the
// context's target or asks the value delegate; changes nothing but the
// context's scan grouping cache. Values handed out belong to the caller.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

#include <cstdint>

// Modes of SettingsContext_CopyScannedNetworks.
enum : uint32_t {
  kSettingsScannedNetworks_Extend = 1,  // the device extends a network wirelessly: capable networks only
  kSettingsScannedNetworks_Join = 2,
};

// The possible values of the setting, or, with a metadata key, of that
// field of the setting's list entries. Integers for every setting but
// "bsTZ". `includeHidden` adds the values the device model keeps hidden
// (always done for the radio channels). kMXPStatus_NotFound when the
// setting has no possible values, kMXPStatus_BadArgument for a missing
// argument; failures of the device model are returned.
MXPStatus SettingsContext_CopyPossibleValues(SettingsContextRef context, const char* key, const char* metadataKey,
                                             bool includeHidden, wb::Ref<wb::Array>* outValues);

// The integers of `values` in order, without 8888. kMXPStatus_NotFound when
// none is left, kMXPStatus_BadArgument for a missing argument; a value that
// is not an integer is returned as its conversion failure.
MXPStatus SettingsContext_CopyIntegerChoices(const wb::Array* values, wb::Ref<wb::Array>* outValues);

// The networks of the device's own radio scan, each name once (with its
// first record), without those the Wi-Fi layer ignores for the mode. The
// names sorted without regard to case, the records in scan order; either
// out may be missing, not both. Also regroups the scan per device into the
// context's scan grouping cache. kMXPStatus_NotFound when there is no scan
// or no network; kMXPStatus_BadArgument without a context or both outs.
MXPStatus SettingsContext_CopyScannedNetworks(SettingsContextRef context, uint32_t mode,
                                              wb::Ref<wb::Array>* outNames, wb::Ref<wb::Array>* outRecords);

// The rows of a client list, by the "subPropID" of `info`:
// "connectedClientList" (every connected client), "connectedClientInfo"
// (one client's details, by "macAddr") or "connectedClientConnectionQuality"
// (its rate, signal and PHY mode). Each row is a setting-like dictionary
// ("kSettingsSettingKey_LabelKey", "kSettingsSettingKey_Value",
// "kSettingsSettingKey_UIType", optionally "kSettingsSettingKey_ValueFormatKey"
// and "subPropertyInfo"). `includeHidden` is not used.
// kMXPStatus_BadArgument without an id, kMXPStatus_NotFound for another id
// or an unknown client, kMXPStatus_ConversionFailed when the delegate's
// "connectedClients" is not a dictionary; the delegate's failures are returned.
MXPStatus SettingsContext_CopyPossibleSubpropertyValues(SettingsContextRef context, const wb::Dictionary* info,
                                                        bool includeHidden, wb::Ref<wb::Array>* outRows);
