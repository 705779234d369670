#pragma once
// The program's string tables ("WaveboxSettings", "GuestNetwork", ...): XML
// property lists of key -> text in the resource folder's "strings" folder,
// read once per table and kept. Product names come from them, else from the
// product's cached data bundle, else from the generic names. Any thread may
// call; results are new references the caller owns.
#include "host/values/value.h"

#include <cstdint>

// The folder that holds "strings/"; by default the program's own resources.
// Tables read before a change stay as read.
void LocString_SetResourceFolder(const char* path);

// The table's text for `key`, or the key itself when the table or the key is missing.
wb::Ref<wb::String> LocString_FromTable(const char* key, const char* table);
// The text of "<settingKey>.<value>" from "WaveboxSettings", else from
// "GuestNetwork"; the empty string when neither has it.
wb::Ref<wb::String> LocString_SettingValueName(const char* settingKey, unsigned long value);

// The long ("syWV") or short ("bsSP") name of a product and device kind
// (certified accessories, kinds 3 and 4, skip the tables); then the product's
// data bundle; then the generic streaming-receiver (kind 2) or base-station name.
wb::Ref<wb::String> ProductName_CopyLocalized(uint32_t productID, int32_t deviceKind, bool isLong);
// The long form of ProductName_CopyLocalized, for the settings document's users.
wb::Ref<wb::String> ProductName_CopyLong(uint32_t productID, int32_t deviceKind);
