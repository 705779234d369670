#pragma once
// The timed access-control setting ("tACL") and its legacy form: finding a
// client's entry by MAC address, setting an entry's schedules, comparing
// schedules and converting the legacy MAC-address list. The dictionary is
// {"entries" = [{"macAddress", "wirelessAccessTimes" = [schedule texts],
// "expiryTime", "description"}]}, the first entry being the default rule.
// Pure functions over values; any thread may call.
#include "host/status.h"
#include "host/values/value.h"

inline constexpr const char* kBSAccessTimeAlways = "days=mtwtfss;t=0-0";
inline constexpr const char* kBSAccessTimeNever = "days=-------;t=0-0";

// A deep copy of the first entry whose "macAddress" denotes the same address
// (BSSettings_MACAddressStringsEqual). kMXPStatus_BadArgument for missing
// arguments; kMXPStatus_NoMemory when "entries", an entry or its address has
// no value; kMXPStatus_WrongKind for a value of the wrong kind;
// kMXPStatus_WrongSize for an empty "entries"; kMXPStatus_NotFound when no
// entry matches.
MXPStatus BSSettings_CopyAccessControlEntry(const wb::Dictionary* accessControl,
                                            const wb::String* macAddress,
                                            wb::Ref<wb::Dictionary>* outEntry);

// Changes the dictionary in place. The entry of the MAC address: index -2
// replaces its schedules by [schedule], -1 appends the schedule, 0 to
// count - 1 replaces that schedule, a larger index is kMXPStatus_OutOfRange.
// No entry: a new one {"wirelessAccessTimes" = [always], "macAddress",
// "expiryTime" = -1, "description"} is appended. Search statuses as
// BSSettings_CopyAccessControlEntry; kMXPStatus_MissingOrWrongType when a
// container to change is immutable.
MXPStatus BSSettings_SetAccessTimes(wb::Dictionary* accessControl, const wb::String* schedule,
                                    int index, const wb::String* description,
                                    const wb::String* macAddress);

// Both schedules parse and their day sets and times are equal.
bool BSSettings_AccessTimesEqual(const wb::String* a, const wb::String* b);
// One of the entry's schedules equals kBSAccessTimeAlways.
bool BSSettings_HasUnrestrictedAccessTime(const wb::Dictionary* entry);

// {"entries" = [the "NoAccess" default rule, one always-allowed entry per
// legacy record {"PeerMAC", "Description"} in order]}.
// kMXPStatus_MissingOrWrongType for missing arguments; a record without
// either key ends the conversion with the read's status.
MXPStatus BSSettings_CreateAccessControlFromLegacy(const wb::Array* legacy,
                                                   wb::Ref<wb::Dictionary>* outAccessControl);
