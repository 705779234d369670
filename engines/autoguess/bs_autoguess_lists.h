#pragma once
// The candidate lists of the decision states: unconfigured base stations
// among the browse records, unconfigured devices among the scanned networks,
// and the pick of one base station to set up. Lists handed out are new and
// the caller's, and never empty (-6727 instead). Worker only: the pick may
// ask a base station to browse its WAN side.
#include "host/status.h"
#include "host/values/value.h"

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
