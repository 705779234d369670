#pragma once
// The checks the settings screens run while the user types: whether a
// value (or one field of a list entry) is valid, whether a DHCP reservation
// clashes with another one, and whether a port mapping's ports clash with
// the device's own ports or with another mapping. Reads only.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// Whether the value suits the setting, or, with a metadata key, that field
// of the list entry `record` (the port fields of "6fwl", "fire" and "bsFE"
// need the record: without one the status is kMXPStatus_BadArgument and
// the answer whether the value is present). A failure that decides the
// answer is returned beside it; `*outValid` is false for a missing argument.
MXPStatus SettingsContext_IsValidValue(SettingsContextRef context, const char* key, const wb::Value* value,
                                       const char* metadataKey, const wb::Dictionary* record, bool* outValid);

// For "DRes": the record's address is not reserved, or reserved by the
// reservation at `index` itself (-1: a new record). Records of every other
// setting are valid.
MXPStatus SettingsContext_IsValidMetaDataRecord(SettingsContextRef context, const wb::Dictionary* record, int index,
                                                const char* key, bool* outValid);

// For the public ports of a "fire" or "bsFE" entry: whether they collide
// with a port the device uses itself or with another enabled mapping (the
// entry at `index` skipped). On a collision `*outMessageKey` (may be null)
// names the message's localization key, a static string; else it is null.
// kMXPStatus_BadArgument, and no conflict, without a metadata key.
MXPStatus SettingsContext_IsConflictingValue(SettingsContextRef context, const char* key, const wb::Value* value,
                                             const char* metadataKey, int index, bool* outConflict,
                                             const char** outMessageKey);
