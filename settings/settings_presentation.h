#pragma once
// Presentation values: what a screen shows for a setting key, made from the
// raw value the value read found (a list wrapped or counted, problems made
// into records with flags, an empty guest network name shown as the default
// name, ...). kMXPStatus_NotFound from here means the setting is not shown.
// Runs on the caller's thread; device values are read through the context's
// target handle. The automatic-mode cache and the cached default guest
// network name are written under the context's lock.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

#include <cstdint>

// Keys of a problem record (one per problem code of a "sySt" value).
inline constexpr char kMetaDataKey_ProblemDesc[] = "kMetaDataKey_ProblemDesc";
inline constexpr char kMetaDataKey_ProblemCanIgnore[] = "kMetaDataKey_ProblemCanIgnore";
inline constexpr char kMetaDataKey_ProblemMoreInfo[] = "kMetaDataKey_ProblemMoreInfo";
inline constexpr char kMetaDataKey_ProblemLaunchStore[] = "kMetaDataKey_ProblemLaunchStore";
inline constexpr char kMetaDataKey_ProblemCanEdit[] = "kMetaDataKey_ProblemCanEdit";
inline constexpr char kMetaDataKey_ProblemSetting[] = "kMetaDataKey_ProblemSetting";
inline constexpr char kMetaDataKey_ProblemIgnored[] = "kMetaDataKey_ProblemIgnored";

// A time description: {"timedesc.day": 7-bit weekday mask, "timedesc.time": string}.
inline constexpr char kTimeDescKey_Day[] = "timedesc.day";
inline constexpr char kTimeDescKey_Time[] = "timedesc.time";

// A profile entry.
inline constexpr char kMetaDataKey_Name[] = "kMetaDataKey_Name";
inline constexpr char kMetaDataKey_Index[] = "kMetaDataKey_Index";
inline constexpr char kSettingsKey_MetaData_IsSelected[] = "kSettingsKey_MetaData_IsSelected";

// A version pair.
inline constexpr char kSettingsKey_SpecialVersion_Current[] = "kSettingsKey_SpecialVersion_Current";
inline constexpr char kSettingsKey_SpecialVersion_Newest[] = "kSettingsKey_SpecialVersion_Newest";

// The single host of a firewall entry, beside its "hosts".
inline constexpr char kMetaDataKey_FirewallSingleHost[] = "kMetaDataKey_FirewallSingleHost";

// The key the value delegate is asked for the default guest network name.
inline constexpr char kSettingsKey_DefaultOwnerGuestWiFiName[] = "defaultOwnerGuestWiFiName";

// Which problem records SettingsContext_CopyProblemRecords builds.
enum : uint32_t {
  kProblemRecords_None = 0,     // counts only
  kProblemRecords_Ignored = 1,
  kProblemRecords_Active = 2,
  kProblemRecords_All = 3,
};

// The presentation value of `rawValue`, read for `key`: 0 and one reference
// (the raw value itself, retained, where no rule applies).
// kMXPStatus_BadArgument for a missing key, raw value or out, or where a
// rule needs the target and the context has none; kMXPStatus_NotFound when
// the setting is not shown; kMXPStatus_NoMemory; kMXPStatus_WrongSize where
// a number was expected, kMXPStatus_WrongKind where a string was;
// kMXPStatus_NotInitialized when the default guest network name is not
// available; a failed device read passes through.
MXPStatus SettingsContext_CopyPresentationValue(SettingsContextRef context, const char* key,
                                                const wb::Value* rawValue, wb::ValuePtr* outValue);

// The problems of a "sySt" value that the device's current problem list
// holds, counted as ignored or active over all of them, with a record for
// each that `mode` selects (bit 0 the ignored ones, 2 or more the active
// ones), in order. Any out may be null but not all three.
// kMXPStatus_BadArgument without a configuration or target (or no out);
// kMXPStatus_NotFound when the "problems" array is empty;
// kMXPStatus_NoMemory when the value has none.
MXPStatus SettingsContext_CopyProblemRecords(SettingsContextRef context, const wb::Value* statusValue, uint32_t mode,
                                             uint32_t* outIgnoredCount, uint32_t* outActiveCount,
                                             wb::Ref<wb::Array>* outRecords);

// The default guest network name, cached on the context once found: the
// value delegate's answer for "defaultOwnerGuestWiFiName", asked once the
// user's contact names are loaded. Borrowed (it lives as long as the
// context); null while it is not known, e.g. on the main thread before the
// contact names were loaded once on another thread.
const wb::String* SettingsContext_GetDefaultGuestWiFiName(SettingsContextRef context);

// The time description of an access-time string ("days=mtwtf--;t=480-1020",
// its fields in either order, or one of them alone: the time part for every
// day, the days part without a time). kMXPStatus_EmptyOrForbidden for
// more than two ";"-separated parts; kMXPStatus_BadArgument for no string
// or out.
MXPStatus Settings_CreateTimeDescription(const char* accessTime, wb::Ref<wb::Dictionary>* outDescription);
