#pragma once
// Time zones of the host (names, data version, the zone files, look-up by
// abbreviation, localized names) behind a small database interface that
// tests may replace, the legacy zone-name table, and the writer identity the
// program stores on devices. Any thread may call.
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The number stored as "lcVr" beside the writer identity.
inline constexpr int64_t kBSClientVersionNumber = 0x2000000;

// The host's zone database. Every member is called with names that
// TimeZone_* already checked against knownNames() (readZoneFile,
// localizedName), so no member sees an outside text as a path.
struct TimeZoneDatabase {
  std::string (*systemName)();           // empty when the host has none
  std::string (*dataVersion)();          // empty when unknown
  std::vector<std::string> (*knownNames)();
  bool (*readZoneFile)(const std::string& name, std::vector<uint8_t>* outBytes);
  // The first known zone whose standard or daylight abbreviation (as of now)
  // is the text; empty when none.
  std::string (*nameForAbbreviation)(const std::string& abbreviation);
  // The zone's generic long name in the user's locale; empty when none.
  std::string (*localizedName)(const std::string& name);
};

// The host's database: /usr/share/zoneinfo through Qt's time zones, the
// version line of "tzdata.zi".
const TimeZoneDatabase& TimeZone_HostDatabase();
// Replaces the database (null: the host's again). `database` must outlive its use.
void TimeZone_SetDatabase(const TimeZoneDatabase* database);

// Legacy names ("US/Pacific" ...), case ignored; false without a match, the
// out name then untouched.
bool TimeZone_MapLegacyName(const char* name, std::string* outZoneName);
std::string TimeZone_CopySystemName();  // "GMT" when the host has none
std::string TimeZone_CopyDataVersion();
wb::Ref<wb::Array> TimeZone_CopyKnownNames();
// Null for an empty text or one that names no zone (name first, then abbreviation).
wb::Ref<wb::String> TimeZone_CopyLocalizedName(const char* nameOrAbbreviation);
// {"zoneName", "zoneFile" (the zone's data), "zoneVersion"}. Only names of
// the known-zone list (or abbreviations that map to one) are looked up.
// -6705 for no or an empty name or no out argument; -6727 for no such zone;
// -6728 when the dictionary cannot be made.
MXPStatus TimeZone_CopyInfoDict(const char* nameOrAbbreviation, wb::Ref<wb::Dictionary>* outInfo);
// Whether the host's data version is newer than the dictionary's "zoneVersion".
bool TimeZone_DeviceDataIsOlder(const wb::Dictionary* info);

// The writer identity: the build's version, "-" and the edition tag
// ("0.1-DskWB"), NUL-terminated; "0-DskWB" when the build names no version.
// -6705 without a buffer, below 16 bytes, or when the text does not fit.
MXPStatus CopyClientVersionString(char* buffer, size_t size);
