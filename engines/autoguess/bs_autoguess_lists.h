#pragma once
// The candidate lists of the decision states: unconfigured base stations
// among the browse records, unconfigured devices among the scanned networks,
// existing base stations that create or join networks, base stations behind
// a WAN port, the networks the host prefers or a device can join, the picks
// among them, directed scans, joins with a browse and the question that lets
// the user choose. Lists handed out are new and the caller's, and never
// empty (-6727 instead); records handed out as `const ...**` are borrowed
// from the list they come from. Statuses: -6705 a missing argument, -6727
// nothing found or nothing left, -6728 out of memory; those of the
// assistant and the device interface pass through. Worker only: picks,
// look-ups and joins may read devices, scan, join or ask the user.
#include "core/wifi/wifi_shim.h"
#include "engines/autoguess/bs_autoguess.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// Criteria of _NarrowBaseStationList (bits).
enum eNarrowBaseStationList : uint32_t {
  eNarrowBaseStationList_DropOnly80211g = 1,  // drop the models limited to 802.11g
};

// Options of _CopyNetworksScannableInPreferredList (bits).
enum ScanOptions : uint32_t {
  kScanOptions_Visible = 1,         // preferred networks in the scan list
  kScanOptions_DirectedScan = 2,    // directed scans for recent ones out of sight
  kScanOptions_SecuredOnly = 4,     // directed scans for secured networks only
  kScanOptions_StopAtFirstFound = 8,  // the directed scans stop at the first found
};
// A preferred network joined longer ago than this gets no directed scan.
inline constexpr double kAutoGuessPreferredNetworkMaxAgeSeconds = 1209600.0;  // 14 days
// At most this many directed scans for preferred networks.
inline constexpr size_t kAutoGuessMaxDirectedScans = 6;

// "name" -> record of the unconfigured browse records (TXT flag 6). -6727 for
// an empty input or none; an unconfigured record without a "name" text ends
// the call with -6727.
MXPStatus _CopyAllUnconfiguredBaseStations(const wb::Array* browsed,
                                           wb::Ref<wb::Dictionary>* outRecords);
// "SSID_STR" -> record of the scan records the Wi-Fi bridge marks
// unconfigured; -6727 for a missing list or none, and for an unconfigured
// record without a network name.
MXPStatus _CopyAllUnconfiguredNetworks(const wb::Array* scanned,
                                       wb::Ref<wb::Dictionary>* outRecords);
// Picks the base station to set up among unconfigured records by name, in
// the dictionary's order: the first that has base stations behind its WAN
// port, a restore profile, or a previous configuration file in
// `prevConfigFiles` (optional); else the first. The record is borrowed from
// `records`. -6705 for a missing or empty dictionary; a WAN-side browse that
// fails for another reason than -6735 ends the call with its status.
MXPStatus _IntelligentlyChooseABaseToConfigure(const wb::Dictionary* records,
                                               const wb::Dictionary* prevConfigFiles,
                                               const wb::Dictionary** outRecord);

// The number of records that are not unconfigured, counting up to the first
// entry that is no dictionary; 0 for none.
uint32_t _ConfiguredBaseStationCount(const wb::Array* browsed);
// The entries whose maker product ID is neither 3 nor 102.
MXPStatus _CopyNetworksFilter80211g(const wb::Dictionary* networks,
                                    wb::Ref<wb::Dictionary>* outNetworks);
// The first record of each network name, in list order.
MXPStatus _CopyNetworksFilterDuplicateNames(const wb::Array* scanned,
                                            wb::Ref<wb::Array>* outRecords);
// The networks of `scanned` that the device of `deviceRecord` (a browse or
// scan record) can join, one record per name. Without `outRecords` a test:
// 0 when at least one is joinable.
MXPStatus _CopyNetworksJoinableByDevice(const wb::Array* scanned, const wb::Dictionary* deviceRecord,
                                        wb::Ref<wb::Array>* outRecords);
// Appends the record unless one with the same "SSID_STR" is there.
MXPStatus _AddNetworkIfNameAbsent(wb::Array* scanned, const wb::Dictionary* scanRecord);
// True when a record of `scanned` has that "SSID_STR".
bool _WirelessNetworkVisibleInNetworkScan(const wb::String* networkName, const wb::Array* scanned);
// The key or value of a dictionary of exactly one entry (borrowed); -6710
// for any other count, -6705 for a missing argument.
MXPStatus _GetTheOnlyDictionaryKey(const wb::Dictionary* dictionary, const wb::Value** outKey);
MXPStatus _GetTheOnlyDictionaryValue(const wb::Dictionary* dictionary, const wb::Value** outValue);

// Existing base stations.

// The configured browse records in create mode whose networks are in
// `scanned` (by BSSID), other than the chosen base's, in scan-list order;
// secured networks only (no ad hoc or enterprise ones, and no legacy
// security when the chosen base has feature "noLS").
MXPStatus _BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(
    AutoGuessContextRef context, const wb::Dictionary* chosenBase, const wb::Array* browsed,
    const wb::Array* scanned, wb::Ref<wb::Array>* outRecords);
// The records kept by the criterion; -6705 for an empty input.
MXPStatus _NarrowBaseStationList(uint32_t criterion, const wb::Array* records,
                                 wb::Ref<wb::Array>* outRecords);
// The only record with NAT on, else the only one with a guest network, else
// the only simultaneous dual-band one; -6727 when none of the three singles
// one out.
MXPStatus _NarrowBaseStationListToBestOneToExtend(AutoGuessContextRef context,
                                                  const wb::Array* records,
                                                  const wb::Dictionary** outRecord);
// The names (texts) of the networks configured base stations join, each
// once, of those that can be found (by a directed scan when needed, which
// grows `scanned`).
MXPStatus _CopyAllNetworksForBaseStationsInSTAMode(AutoGuessContextRef context,
                                                   const wb::Array* records, wb::Array* scanned,
                                                   wb::Ref<wb::Array>* outNames);

// Base stations behind a WAN port (BSCopyRemoteBrowseResults).

// A flat record: the record's entries and those of its "txt" at the top
// level; -6705 without a "txt".
MXPStatus _CreateBrowseInfoForRemoteBase(const wb::Dictionary* remoteRecord,
                                         wb::Ref<wb::Dictionary>* outRecord);
// The flat record of each value of a remote-browse result.
MXPStatus _RemoteBrowseResultsToBaseStationArray(const wb::Dictionary* results,
                                                 wb::Ref<wb::Array>* outRecords);
// The browsed record one of whose MAC addresses is the remote record's txt
// "raMA".
MXPStatus _GetLocalBrowseInfoForRemoteBase(const wb::Dictionary* remoteRecord,
                                           const wb::Array* browsed,
                                           const wb::Dictionary** outRecord);
// The remote records the host can reach: as the browsed record of the same
// MAC address when `browsed` (optional) has one, else as themselves when
// their network (txt "raNm") can be found.
MXPStatus _CopyRemoteBaseStationsReachableFromHost(AutoGuessContextRef context,
                                                   const wb::Array* remoteRecords,
                                                   const wb::Array* browsed, wb::Array* scanned,
                                                   wb::Ref<wb::Array>* outRecords);
// Appends the record unless a browsed record has the same "raMA".
MXPStatus _UpdateBrowsedBaseStationsWithBrowseInfo(const wb::Dictionary* record,
                                                   wb::Array* browsed);
// The same for each record; -6728 for an entry that is no dictionary.
MXPStatus _UpdateBrowsedBaseStationsWithRecords(const wb::Array* records, wb::Array* browsed);

// Networks.

// The first record of that name on the band in `scanned`, else one found by
// a directed scan, which is appended to `scanned`. -6727 not found, -6723
// cancelled.
MXPStatus _CopyScanInfoForNetwork(AutoGuessContextRef context, wb::Array* scanned,
                                  const wb::String* networkName, WiFiType band,
                                  wb::Ref<wb::Dictionary>* outRecord);
// The record of each name (texts) on either band; the first failure ends the call.
MXPStatus _CopyScanInfoForNetworksNamed(AutoGuessContextRef context, wb::Array* scanned,
                                        const wb::Array* names, wb::Ref<wb::Array>* outRecords);
// The scan records of the preferred networks (`ScanOptions`), other than the
// network of `excluded` (optional, the current association).
MXPStatus _CopyNetworksScannableInPreferredList(AutoGuessContextRef context, wb::Array* scanned,
                                                const wb::Array* preferred,
                                                const wb::Dictionary* excluded, uint32_t options,
                                                wb::Ref<wb::Array>* outRecords);
// The preferred entry joined most recently strictly before `before` (any
// time when null); the entry at `index` when there is none or an entry has
// no time.
MXPStatus _GetPreferredNetworkByRecency(const wb::Array* preferred, size_t index,
                                        const wb::Date* before, const wb::Dictionary** outEntry);
// Joins the record's network unless the host is on it, then browses for
// `browseSeconds`; the records found.
MXPStatus _JoinNetworkAndBrowseForBaseStations(AutoGuessContextRef context,
                                               const wb::Dictionary* scanRecord, bool unused,
                                               int32_t browseSeconds, wb::Ref<wb::Array>* outRecords);
// The first network of the list on which the join and browse succeed;
// -6723 stops at once, else the last failure.
MXPStatus _JoinANetworkAndBrowseForBaseStations(AutoGuessContextRef context,
                                                const wb::Array* scanRecords, bool unused,
                                                int32_t browseSeconds,
                                                wb::Ref<wb::Array>* outRecords);
// Asks the user (question selector 5 or 6) to choose one name of the
// dictionary (at least two entries, else -6705 and no question).
MXPStatus _AskUserToChooseFromList(AutoGuessContextRef context, uint32_t selector,
                                   const wb::Dictionary* choices, wb::Ref<wb::String>* outName);
