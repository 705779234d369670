#pragma once
// The lists the step machine offers: Wi-Fi networks to extend or replace,
// base stations to extend or replace, configurations set up earlier. They
// come from Wi-Fi scans, DNS-SD browses on the local network, a browse the
// new base station makes on its WAN side and the configuration change logs,
// and are kept in the run's cache. Lists handed out are new and the
// caller's, and never empty (-6727 instead). Worker only: the gathering
// operations scan, browse or ask the user.
#include "engines/stepbystep/sbs_engine.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>

// The merged scan records (cached, else a full scan that is cached),
// completed by a directed scan with the host's current network when the
// list lacks it (the cache then holds the longer list).
MXPStatus _CopyScanRecords(StepByStepContextRef context, wb::Ref<wb::Array>* outRecords);
// The records worth offering: every record the Wi-Fi ignore test keeps for
// `ignoreOptions`, less the first that belongs to `targetBase` (optional).
// -6705 for a null list; -6727 for an empty one or none left.
MXPStatus _CopyFilteredScanRecords(const wb::Array* scanRecords, uint32_t ignoreOptions,
                                   const wb::Dictionary* targetBase, wb::Ref<wb::Array>* outRecords);
// The base stations browsed on the host's current network (cached per
// network); `justJoined` first pauses 8 seconds.
MXPStatus _CopyBrowseRecords(StepByStepContextRef context, bool justJoined, wb::Ref<wb::Array>* outRecords);
// The base stations the target sees through its WAN port (cached); -6735
// for a target that cannot browse remotely.
MXPStatus _CopyTargetRemoteBrowseRecords(StepByStepContextRef context, wb::Ref<wb::Array>* outRecords);
// For each remote record, in order, the local record carrying its WAN MAC
// address (a local record may appear more than once). -6705 for a null
// remote list; -6727 when either list is empty or nothing matches.
MXPStatus _CopyLocalRecordsSeenRemotely(const wb::Array* remoteRecords, const wb::Array* localRecords,
                                        wb::Ref<wb::Array>* outRecords);
// Whether one of the target's remote browse records carries the record's
// WAN MAC address; false when either cannot be had.
bool _IsSeenFromTargetWAN(StepByStepContextRef context, const wb::Dictionary* record);
// The candidate base stations among `records`: the first that is the
// target (optional) is left out, then the narrowing rules each flag asks
// for, then, with a network name, records neither seen on that network nor
// reachable by a local wired service. -6727 for an empty input or none left.
MXPStatus _CopyNarrowedDownBrowseRecords(StepByStepContextRef context, const wb::Array* records,
                                         const wb::Dictionary* targetBase, bool wirelessOnly, bool extendableOnly,
                                         bool replaceableOnly, const wb::String* networkName,
                                         wb::Ref<wb::Array>* outRecords);
// The change-log entries of other devices than the target (its first entry
// left out). -6705 without a target; -6727 for an empty list or none left;
// an entry without "macAddress" gives the look-up's status.
MXPStatus _CopyChangeLogsWithoutTarget(const wb::Array* changeLogs, const wb::Dictionary* targetBase,
                                       wb::Ref<wb::Array>* outRecords);
