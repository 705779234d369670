#pragma once
// Questions asked of version texts and the update feed. Plain functions;
// any thread may call.
#include "device/bsref/bsref.h"
#include "host/values/value.h"
#include "update/software_update_feed.h"

#include <cstdint>

// -1 when `a` is older than `b`, 1 when newer, 0 when they are equal in the
// version order or when either text is missing or does not parse as a
// packed version ("7.7" and "7.7.0" are equal). The order compares the upper
// 24 bits first, then the pre-release numbers less one modulo 256, so that a
// final release sorts after its own pre-releases.
int32_t SoftwareUpdateUtilities_CompareVersions(const char* a, const char* b);

// The program's own version text (the project version of the build).
const char* SoftwareUpdateUtilities_ProgramVersion();

// What the update feed offers a device and the program. Each function takes
// the feed through SoftwareUpdateUtilities_CopyUpdatePlist with the caller's
// flags, runs on the caller's thread and answers false, null or an empty
// array on any failure. A device's version information is a mutable
// dictionary with "productID", "currentVersion", "currentSourceVersion" and,
// for the offered versions, "minROMSourceVersion".
// True when the feed has firmware newer than the device's for its product;
// the newest entry's "version", "sourceVersion", "location" and "sizeInBytes"
// are then written into `info`. Newer means a greater source version when
// both have one, or else a newer version.
bool SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(SUUFlags flags, wb::Dictionary* info);

// The feed's firmware entries that may be offered for the device, newest
// first: its product's entries at 7.3.1 final or later whose source version
// is at least "minROMSourceVersion" when that is set (plain numbers).
wb::Ref<wb::Array> SoftwareUpdateUtilities_CopyAllFirmwareVersions(SUUFlags flags, const wb::Dictionary* info);
// The order of that array: -1 when `a` comes first, 1 when `b` does, else 0.
int SoftwareUpdateUtilities_CompareFirmwareEntries(const wb::Value* a, const wb::Value* b, void* context);

// True when a newer program than "currentVersion" exists for the system
// "currentOSVersion" under the program key of "bundleID"; "version" and
// "location" are then written into `info`.
bool SoftwareUpdateUtilities_CopyNewestAppUpdateInfo(SUUFlags flags, wb::Dictionary* info);

// The retired-firmware record that the device's "productID",
// "currentVersion" and "currentSourceVersion" match exactly, with the
// overrides its settings must take ("mxpPropertyPaths"); null for any other
// firmware. The flags are not used.
wb::Ref<wb::Dictionary> SoftwareUpdateUtilities_CopyRetiredFirmwareUpdateInfo(SUUFlags flags,
                                                                              const wb::Dictionary* info);

// A device's version information ("productID", "currentVersion",
// "currentSourceVersion"), new and mutable. Each is filled in that order and
// filling stops at the first one missing or of another type, so a partial
// dictionary holds what came before; an empty one means no product ID.
// From a browse record's TXT data ("syWV", "syVs", "srcv"); null without a record.
wb::Ref<wb::Dictionary> SoftwareUpdateUtilities_CopyDeviceVersionInfo(const wb::Dictionary* record);
// From a device's settings as last read ("syWV", "syVs", "srcv"); null
// without a handle or before its settings were read.
wb::Ref<wb::Dictionary> SoftwareUpdateUtilities_CopyRecordVersionInfo(BSRef device);
