#pragma once
// What the recommendation engine is given and what it reads from records
// without asking a device: the keys of the input dictionary, the tests on
// browse records (discovery's dictionaries with their "txt" values) and scan
// records, and the trace-level dumps of both. Records and dictionaries are
// borrowed; results marked Copy are the caller's. No state: any thread,
// in practice the engine's worker.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Keys of the input dictionary. All are optional; a missing Boolean is false.
inline constexpr char kBSAutoGuessContext_HostCurrentWirelessAssociation[] =
    "BSAutoGuessContext_HostCurrentWirelessAssociation";
inline constexpr char kBSAutoGuessContext_HostPreferredNetworks[] =
    "BSAutoGuessContext_HostPreferredNetworks";
inline constexpr char kBSAutoGuessContext_HostPrevConfigFiles[] =
    "BSAutoGuessContext_HostPrevConfigFiles";
inline constexpr char kBSAutoGuessContext_HostPrevConfiguredWaveboxIDs[] =
    "BSAutoGuessContext_HostPrevConfiguredWaveboxIDs";
inline constexpr char kBSAutoGuessContext_HostBrowsedBaseStations[] =
    "BSAutoGuessContext_HostBrowsedBaseStations";
inline constexpr char kBSAutoGuessContext_HostScannedNetworks[] =
    "BSAutoGuessContext_HostScannedNetworks";
inline constexpr char kBSAutoGuessContext_HostNotUsingWireless[] =
    "BSAutoGuessContext_HostNotUsingWireless";
inline constexpr char kBSAutoGuessContext_HostHasPreferredNetworkSupport[] =
    "BSAutoGuessContext_HostHasPreferredNetworkSupport";
inline constexpr char kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord[] =
    "BSAutoGuessContext_ChosenUnconfiguredBrowseRecord";
inline constexpr char kBSAutoGuessContext_ChosenUnconfiguredScanRecord[] =
    "BSAutoGuessContext_ChosenUnconfiguredScanRecord";
inline constexpr char kBSAutoGuessContext_CachedBaseStationSettings[] =
    "BSAutoGuessContext_CachedBaseStationSettings";
// The key of a configuration file's path in an entry of the previous
// configuration files.
inline constexpr char kBSAutoGuessPrevConfigFile_Path[] = "path";

// TXT flags ("syFl") the engine reads.
enum : uint32_t {
  kBSAutoGuessTXTFlag_Unconfigured = 1u << 6,
  kBSAutoGuessTXTFlag_WANLink = 1u << 9,
  kBSAutoGuessTXTFlag_PPPoEAvailable = 1u << 10,
  kBSAutoGuessTXTFlag_DHCPLease = 1u << 11,
  // With the settings unreadable, these stand in for the network mode.
  kBSAutoGuessTXTFlag_NotJoining = 1u << 15,
  kBSAutoGuessTXTFlag_NotCreating = 1u << 16,
  kBSAutoGuessTXTFlag_RestoreProfile = 1u << 17,
  kBSAutoGuessTXTFlag_AudioPortInUse = 1u << 31,
};

// Browse-record tests: false for a missing record or value.
bool _BaseStationHasPPPoEAvailable(const wb::Dictionary* record);
bool _BaseStationHasDHCPLease(const wb::Dictionary* record);
bool _BaseStationIsAudioPortInUse(const wb::Dictionary* record);
// Product 3 or 102, the models limited to 802.11g.
bool _BaseStationIs80211g(const wb::Dictionary* record);
// The record is present and this program cannot set its product up.
bool _BaseStationIsTooNewToSetUp(const wb::Dictionary* record);
// The record has both "raMA" and "raM2".
bool _BaseStationIsSimultaneousDualBand(const wb::Dictionary* record);
// The advertised network name (txt raNm), or the empty string.
wb::Ref<wb::String> _BaseStationAdvertisedNetworkName(const wb::Dictionary* record);

// Scan-record tests, on the maker's product ID of the vendor element.
bool _NetworkIs80211g(const wb::Dictionary* scanRecord);
bool _NetworkIsTooNewToSetUp(const wb::Dictionary* scanRecord);
// The browse record is a Sonacast product (118); else the scan record is
// marked station-only; false when both are missing.
bool _UnconfiguredDeviceIsSTAOnly(const wb::Dictionary* browseRecord,
                                  const wb::Dictionary* scanRecord);

// Input tests.
bool _HostNotUsingWireless(const wb::Dictionary* input);
bool _HostHasPreferredNetworkSupport(const wb::Dictionary* input);
// The input names the unconfigured base station by its browse record only.
bool _UnconfiguredBaseStationIsSpecifiedByHailnetRecord(const wb::Dictionary* input);
// The input names it by its scan record only.
bool _UnconfiguredBaseStationIsSpecifiedByWirelessScanRecord(const wb::Dictionary* input);
bool _UnconfiguredBaseStationInContextDictionary(const wb::Dictionary* input);

// Previous configuration files (`prevConfigFiles`: MAC address text ->
// {"path"}). A record matches an entry by its "raMA", or by its "raM2" when
// it has one, MAC texts compared as six bytes. False when the record has a
// "raM2" that is no text.
bool _BaseStationHasPreviousConfig(const wb::Dictionary* prevConfigFiles,
                                   const wb::Dictionary* record);
// The "path" of the first matching entry; -6727 when none matches, -6705
// for a missing argument.
MXPStatus _GetConfigFilePathForBaseStation(const wb::Dictionary* prevConfigFiles,
                                           const wb::Dictionary* record,
                                           wb::Ref<wb::String>* outPath);

// Trace-level dumps: a label, then for each browse record its "name" and the
// TXT values syFl, syWV, raMA, raM2 (when present), raNm, syVs and prob (when
// present), for each scan record SSID_STR, BSSID, CHANNEL, IE and VANTO_IE;
// "<Not found>" stands for a missing value. The dictionary forms dump the
// dictionary's values.
void dlog_user__BaseStation(const char* label, const wb::Dictionary* record);
void dlog_user__BaseStationArray(const char* label, const wb::Array* records);
void dlog_user__BaseStationDictionary(const char* label, const wb::Dictionary* records);
void dlog_user__Network(const char* label, const wb::Dictionary* scanRecord);
void dlog_user__NetworkArray(const char* label, const wb::Array* scanRecords);
void dlog_user__NetworkDictionary(const char* label, const wb::Dictionary* scanRecords);
// Logs a label and a value (an input, cached settings) at trace level in its
// log form: device passwords ("syPW") and every other secret are masked.
void dlog_user__Value(const char* label, const wb::Value* value);
