#pragma once
// Accessors of browse records (the dictionaries of the discovery session),
// scan records and settings dictionaries: identity, product, addresses, DNS
// names by kind of connection, TXT flags, matching with scan results, per-radio
// values and disk-task states. Every other part of the program reads browse
// records only through them. Records are borrowed; so are the values returned,
// except from Copy and Create forms. A missing record or key gives the neutral
// result (0, false, null, -1) unless a status is returned. No state; any thread.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Identity and product.
bool BSUtilities_IsBrowseRecord(const wb::Dictionary* record);
int32_t BSUtilities_GetDeviceKind(const wb::Dictionary* record);
int32_t BSUtilities_GetDeviceKindFromBaseStation(const wb::Dictionary* record);
uint32_t BSUtilities_GetProductID(const wb::Dictionary* record);
uint32_t BSUtilities_GetProductIDFromBaseStation(const wb::Dictionary* record);
bool BSUtilities_IsSonacastProduct(const wb::Dictionary* record);
bool BSUtilities_IsSonacastReceiver(const wb::Dictionary* record);
bool BSUtilities_IsSonacastProductRecord(const wb::Dictionary* record);
uint32_t BSUtilities_GetSubProductID(const wb::Dictionary* record);
wb::Ref<wb::String> BSUtilities_CopyProductName(const wb::Dictionary* record);
wb::Ref<wb::String> BSUtilities_CopyLocalizedString(const char* key, const char* table);
const wb::Value* BSUtilities_GetName(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetNetworkName(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetAdvertisedNetworkName(const wb::Dictionary* record);
uint32_t BSUtilities_GetRadioStationType(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetFirmwareVersion(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetSourceVersion(const wb::Dictionary* record);
// True for 7.3.1 final build 0 and anything above 7.3.1 final; true as well
// without a record or a readable "syVs".
bool BSUtilities_IsFirmware731OrLater(const wb::Dictionary* record);
bool BSUtilities_HasConnectionTypes(const wb::Dictionary* record);

// Addresses and matching; addresses compare as 6 bytes, not as text.
const wb::Value* BSUtilities_GetRadioMACAddress(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetSecondRadioMACAddress(const wb::Dictionary* record);
const wb::Value* BSUtilities_GetWANMACAddress(const wb::Dictionary* record);
bool BSUtilities_HasTwoRadioMACs(const wb::Dictionary* record);
// The six bytes of each address the matching below compares ("raMA", "raM2",
// "waMA", "laMA" of the TXT record, text or data), in that order, skipping
// those absent or unreadable; returns how many it wrote.
inline constexpr size_t kBSUtilities_MaxRecordAddresses = 4;
size_t BSUtilities_GetMACAddressBytes(const wb::Dictionary* record,
                                      uint8_t outAddresses[kBSUtilities_MaxRecordAddresses][6]);
bool BSUtilities_RecordHasMACAddress(const wb::Dictionary* record, const char* macText);
int32_t BSUtilities_IndexOfRecordWithMACAddress(const wb::Array* records, const char* macText);
bool BSUtilities_RecordMatchesScanBSSID(const wb::Dictionary* record, const wb::Dictionary* scanRecord);
bool BSUtilities_RecordsShareRadioMAC(const wb::Dictionary* recordA, const wb::Dictionary* recordB);
// The MAC address of the record made for a device opened by address, until
// its first read brings the real one. It keys no keychain item or look-up.
inline constexpr char kBSUtilities_PlaceholderMACAddress[] = "11:22:33:44:55:66";
bool BSUtilities_IsPlaceholderMACAddress(const wb::Value* value);
// The top-level "waMA", "raMA", "laMA", "raM2" present, in that order, but
// the placeholder. -6727 when none; -6705 for a missing argument.
MXPStatus BSUtilities_CopyAllKeychainAccountKeysFromBaseStation(const wb::Dictionary* record,
                                                                wb::Ref<wb::Array>* outKeys);

// DNS names of the record's services ("dnsName"): -6727 when none fits.
// Wired local: in "local." without "wifiname"; Wi-Fi: with "wifiname";
// wide-area: outside "local." without "wifiname".
enum : uint32_t {
  kBSConnection_Any = 0,  // wired local, then Wi-Fi, then wide-area
  kBSConnection_WideArea = 1,
  kBSConnection_WiFi = 2,
  kBSConnection_WiredLocal = 3,
  kBSConnection_AnyLocal = 4,
};
MXPStatus BSUtilities_GetWiFiServiceDNSName(const wb::Dictionary* record, const wb::String** outName,
                                            const wb::String** outWiFiName);
MXPStatus BSUtilities_GetLocalWiredServiceDNSName(const wb::Dictionary* record, const wb::String** outName);
MXPStatus BSUtilities_GetWideAreaServiceDNSName(const wb::Dictionary* record, const wb::String** outName);
MXPStatus BSUtilities_GetLocalServiceDNSName(const wb::Dictionary* record, const wb::String** outName);
MXPStatus BSUtilities_GetDNSNameForConnection(const wb::Dictionary* record, uint32_t selector,
                                              const wb::String** outName);
bool BSUtilities_HasWiFiService(const wb::Dictionary* record);
bool BSUtilities_HasLocalWiredService(const wb::Dictionary* record);
bool BSUtilities_IsWideAreaOnly(const wb::Dictionary* record);
bool BSUtilities_IsSeenOnWiFiNetwork(const wb::Dictionary* record, const char* networkName);

// TXT flags ("syFl").
bool BSUtilities_HasProblemFlag(const wb::Dictionary* record);
bool BSUtilities_IsUnconfigured(const wb::Dictionary* record);
bool BSUtilities_HasWANLink(const wb::Dictionary* record);
bool BSUtilities_UsesDefaultPassword(const wb::Dictionary* record);
bool BSUtilities_HasRestoreProfile(const wb::Dictionary* record);
bool BSUtilities_IsNonExtendable(const wb::Dictionary* record);
bool BSUtilities_HasHailnetSeed(const wb::Dictionary* record);

// Scan records and preferred networks. Bands: 1 2.4 GHz, 2 5 GHz, 3 either.
int32_t BSUtilities_IndexOfScanRecordWithSSID(const char* networkName, int32_t startIndex, const wb::Array* records);
int32_t BSUtilities_IndexOfScanRecordWithSSIDForBand(const char* networkName, uint32_t band, const wb::Array* records);
int32_t BSUtilities_IndexOfScanRecordWithBSSID(const char* macText, int32_t startIndex, const wb::Array* records);
int32_t BSUtilities_IndexOfScanRecordForBaseStation(const wb::Dictionary* record, const wb::Array* records);
bool BSUtilities_ShouldPreferScanRecord(const wb::Dictionary* scanRecordA, const wb::Dictionary* scanRecordB);
// The entry with the latest "WiFiShim_PreferredNetwork_TimeAssociated"
// strictly before `before` (any when null); ties keep the earlier entry.
MXPStatus BSUtilities_GetMostRecentPreferredNetwork(const wb::Array* entries, const wb::Date* before,
                                                    const wb::Dictionary** outEntry);

// Radios of a settings dictionary ("radios": radio dictionaries). Band 0 in
// the ForBand forms: radio 0 when reading, every radio when writing.
int32_t BSUtilities_GetRadioIndexForBand(const wb::Dictionary* settings, uint32_t band);
MXPStatus BSUtilities_GetRadioValueAtIndex(const wb::Dictionary* settings, int32_t index, const char* key,
                                           const wb::Value** outValue);
MXPStatus BSUtilities_GetRadioValueForBand(const wb::Dictionary* settings, uint32_t band, const char* key,
                                           const wb::Value** outValue);
// A null value removes the key. The radio dictionaries must be mutable.
MXPStatus BSUtilities_SetRadioValueAtIndex(wb::Dictionary* settings, int32_t index, const char* key,
                                           wb::ValuePtr value);
MXPStatus BSUtilities_SetRadioValueForBand(wb::Dictionary* settings, uint32_t band, const char* key,
                                           wb::ValuePtr value);

// Settings dictionaries, disk tasks and checks.
MXPStatus BSUtilities_CopyDictionaryValues(const wb::Dictionary* dictionary, wb::Ref<wb::Array>* outValues);
// {code: value} of the first of "deSt", "daSt", "dmSt" met in the settings' order; null when absent.
wb::Ref<wb::Dictionary> BSUtilities_CopyDiskTaskStatusEntry(const wb::Dictionary* settings, uint32_t* outCode);
// The task of "deSt", else "daSt", else "dmSt": "EraI", "ArcI" or "MigI".
bool BSUtilities_IsDiskTaskStarting(const wb::Dictionary* settings, uint32_t* outTask);
bool BSUtilities_IsDiskTaskComplete(const wb::Dictionary* settings, MXPStatus* outError);
bool BSUtilities_IsValidWPAPassphrase(const char* text);
bool BSUtilities_IsValidBasePassword(const char* text);
bool BSUtilities_IsValidSonacastPassword(const char* text);
bool BSUtilities_IsValidGuestNetworkName(const char* text);
bool BSUtilities_IsValidDiskPassword(const char* text);
