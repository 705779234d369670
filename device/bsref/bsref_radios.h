#pragma once
// Radios and wireless modes over a device handle: which radio serves which
// band, the summary network mode, the default wireless mode, the display
// text of a network's key, and the Wi-Fi scan results grouped by the base
// station that sends them. The functions over a handle take the model's
// lock through its value operations; the functions over scan records are
// pure.
#include "device/bsref/bsref.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Radios.

// The first radio whose phy modes include a 5 GHz (or 2.4 GHz) mode; 0 for a
// device without "sbDB", with one radio, or for a missing handle.
int BSGet5GHzRadioIndex(BSRef ref);
int BSGet24GHzRadioIndex(BSRef ref);

// The summary network mode from the default radio's "bsNM": 1 -> 5, 3 -> 8,
// 10 -> 6 when the 2.4 GHz radio's "bsWM" is 3 (else 1), 20 -> 7, any other
// -> 2 when "bsRM" is 3 (else 1). 1 for a missing handle or when "bsNM"
// cannot be read.
int32_t BSGetNetworkModeSummary(BSRef ref);
// The summary for given "bsNM", 2.4 GHz "bsWM" and "bsRM" values.
int32_t BSNetworkModeSummaryForModes(int32_t networkMode, int32_t wirelessMode24,
                                     int32_t routerMode);
// The default radio joins another network as a client (false for a missing handle).
bool BSIsWirelessClientMode(BSRef ref);
// The 802.11 mode a device starts from: 0xa0006 with "11ac", 0x50006 with
// "sbDB", else 0x50003 when the default radio's "bs8M" is a 5 GHz mode, else
// 6. -1 for a missing handle or when "bs8M" cannot be read.
int32_t BSSettings_GetDefaultWirelessModeCode(BSRef ref);

// Key display.

enum : int {
  kBSWirelessNetwork_Main = 1,   // the default radio
  kBSWirelessNetwork_24GHz = 2,  // the 2.4 GHz radio
  kBSWirelessNetwork_5GHz = 3,   // the 5 GHz radio, when "bs5N" names its own network
  kBSWirelessNetwork_Guest = 4,  // the guest network of the 2.4 GHz radio
};
// The key of a pre-shared-key network (security modes 4 to 7) as 64
// lower-case hex digits of its "raWE" key data. Mode 13 succeeds with no
// text. kMXPStatus_NotFound for any other mode, a network without a key, a
// 5 GHz network that is not separate or a guest network that is off or not
// supported; kMXPStatus_TooLarge for key data over 32 bytes;
// kMXPStatus_BadArgument for a missing handle or out text or an unknown
// network; a failed read is returned. `outFlag`, when given, is set to false
// on success. The text is a secret: never log it.
MXPStatus BSCopyWirelessPasswordDisplayString(BSRef ref, int network, bool* outFlag,
                                              wb::Ref<wb::String>* outText);
// "psk" at the top level of the dictionary or in any entry of its "ssids".
bool BSSettings_HasPSK(const wb::Dictionary* wireless);

// Scan results.

// Every element of every array value of the entries of "raSR"."scan_results"
// (the device's own radio scan), deep-copied, in order. The out array is
// made first: without "scan_results" it is empty and the status
// kMXPStatus_Absent. kMXPStatus_BadArgument for a missing handle or out.
MXPStatus BSSettings_CopyWirelessScanResults(BSRef ref, wb::Ref<wb::Array>* outResults);

inline constexpr const char* kBSScanBand_24GHz = "1.twoDotFourGigNetwork";  // channel below 15
inline constexpr const char* kBSScanBand_5GHz = "2.fiveGigNetwork";         // channel 15 and above
inline constexpr const char* kBSScanBand_Guest = "3.guestNetwork";          // a guest network
// The band key of a scan record; kMXPStatus_BadArgument when "CHANNEL" cannot be read.
MXPStatus BSSettings_GetScanBandKey(const wb::Dictionary* record, const char** outKey);
// Groups the scan records of base stations by their unique identifier. Both
// outs are emptied first. A group is {band key = [records]}; a group with a
// network name (from its 2.4 GHz band, else its 5 GHz band) and at least two
// bands is stored in `groups` under that name. The records of any other
// group (one band only, or a guest network alone), and records without
// identifier that are not guest networks, go to `others`. A record whose
// band cannot be told is dropped. kMXPStatus_BadArgument for a missing
// argument, kMXPStatus_NotFound for an element that is not a record.
MXPStatus BSSettings_GroupScanResultsByDevice(const wb::Array* records, wb::Array* others,
                                              wb::Dictionary* groups);
// The group stored under the name, else the first group holding a record
// with that "SSID_STR"; borrowed from `groups`.
const wb::Dictionary* BSSettings_FindNetworkGroupForSSID(const wb::Dictionary* groups,
                                                         const wb::String* ssid);
// {base "raMA" = [network names]}: each scan record with a unique identifier
// is matched by hardware address against the bases' "raMA" in order and its
// "SSID_STR" added under the first equal base. kMXPStatus_BadArgument for
// missing arguments, kMXPStatus_NotFound when either array or the result is
// empty, kMXPStatus_NoMemory for a base without a "raMA" text.
MXPStatus BSSettings_CopyBaseNetworksBySSIDs(const wb::Array* scanRecords,
                                             const wb::Array* baseRecords,
                                             wb::Ref<wb::Dictionary>* outNetworks);
// The first 6 bytes as upper-case hex pairs joined by ':'; none for a value
// that is not data of at least 6 bytes.
wb::Ref<wb::String> BSSettings_CreateMACStringFromData(const wb::Value* data);

// Conformance to allowed values.

// A radio property is conformed in each radio in turn (the first failure
// ends the walk; no radios: 0); another setting kept per radio is left
// alone; any other code is conformed as a top-level path.
// kMXPStatus_BadArgument for a missing handle.
MXPStatus BSConformPropertyToAllowedValues(BSRef ref, MXPPropertyCode code);
// Coerces one setting to its allowed values; kMXPStatus_BadArgument for a
// missing handle or path.
MXPStatus BSConformSettingToAllowedValues(BSRef ref, const char* path);
