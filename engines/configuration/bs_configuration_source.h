#pragma once
// The source base station of a setup that extends or replaces one: reading
// it, carrying its settings into the new base station's model, writing
// changes into it and waiting for it, and restoring it to factory defaults.
// Workers only: each blocks on the device and on the context's assistant
// (joins, searches, pauses), and ends early with -6723 when the engine is
// cancelled. Passwords carried over from the source stay out of every log
// line.
#include "engines/configuration/bs_configuration.h"
#include "host/values/value.h"

#include <array>
#include <cstddef>

// The codes read from a source when not everything is needed, in order.
inline constexpr std::array<const char*, 16> kBSConfiguration_SourceReadList = {
    "MaSt", "raMA", "laMA", "waMA", "WiFi", "raNA", "raDS", "laIP",
    "dhBg", "dhEn", "ntSV", "mxEn", "tACL", "syLR", "syPW", "nMbr"};

// The longest key path (UTF-8 bytes) a change to the source may have.
inline constexpr size_t kBSConfiguration_SourceKeyPathMaxBytes = 255;

// The source read list as an array of codes for a read.
wb::Ref<wb::Array> _BSConfiguration_CopySourceReadList();

// Reads the source: -6705 for a bad context or no source record. Without a
// source handle one is made for the record and kept in the context (its
// failure is returned, none -6728). The read with retries of the source read
// list (every property with `readEverything`), asking the user allowed,
// without marking running, a keychain miss turning saving off.
MXPStatus _ReadSettingsForSourceDevice(BSConfigurationContextRef context, bool readEverything);

// Carries the source's settings into the target model by the settings mode:
// modes 6 and 8 the prepared "WiFi", "syPW" and, when present, "tACL",
// "ntSV", "nMbr" (with "ip6N" also "6aut" and "6cfg"), then the radios'
// "bsNM" (20 or 0), "bsRM" 3, "bsDA" and "waCV" 768; mode 7 the prepared
// "WiFi" and "syPW", then "waCV", the radios' "bsNM" 1, "bsRM" 3 and with
// "pSTA" the radios' "bsPE"; modes 9 and 12 every source setting but "syNm"
// and "syDN" with the prepared "WiFi", then "syPW" and, with "IntD", a
// non-empty "IDNm". -6705 for a bad context, no settings, no target handle,
// no source record, or another mode (nothing changes); -6728 for a missing
// prepared "WiFi" or source password; the first failure otherwise.
MXPStatus _BSConfiguration_UpdateSettingsWithSourceSettings(BSConfigurationContextRef context,
                                                            const wb::Dictionary* sourceSettings);

// Applies `changes` (key path -> value) to the source and writes it:
// -6705 for a bad context, no or empty changes, no source record or one
// without "name". The source is found again (joining its network if need
// be), read whole (-6727 without a source handle then), changed (a key path
// longer than 255 bytes is skipped), written with the least restart (reports
// 18 and 19 with its name) and waited for: 8 s first without a DNS-SD seed,
// then found again with a changed seed (120 s). `outSourceGone` (optional)
// is set false before the wait.
MXPStatus _WriteSettingsToSourceDevice(BSConfigurationContextRef context, const wb::Dictionary* changes,
                                       bool* outSourceGone);

// Restores the source to factory defaults: -6705 for a bad context, no
// record or one without "name". The source is found again, read through
// `ref` (or a handle made for this step, -6728 when none), restored (reports
// 18 and 19) and, when the host was on its network, the host leaves it,
// forgets its scans and scans until that network (by the name the host was
// associated with, not the factory name the source comes back with) is gone.
MXPStatus _RestoreDefaultsAndOptionallyWaitForDevice(BSConfigurationContextRef context,
                                                     const wb::Dictionary* record, BSRef ref);

// Within the engine.

// The source base record is replaced by `record` (the record replaced is
// kept as retired). -6705 for a bad context or no record.
MXPStatus _BSConfiguration_SetSourceBaseRecord(BSConfigurationContextRef context, const wb::Dictionary* record);
// The source handle is released and cleared (nothing without one).
void _BSConfiguration_ReleaseSourceRef(BSConfigurationContextRef context);
