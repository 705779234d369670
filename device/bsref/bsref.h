#pragma once
// BSRef: the handle through which everything above device access reaches one
// base station. It owns, by flags, one BaseStation device model and one MXP
// client, and holds the device's monitoring channel. A device handle (model
// and client) is made from a browse record; a settings handle (model only)
// serves to inspect and import settings and answers every value operation.
//
// Threads: a handle is used by one worker at a time; every value operation
// takes the model's lock, so the main thread may read values meanwhile.
// BSCancelIO may be called from any other thread while a device operation
// blocks in the client.
#include "device/basestation/basestation.h"
#include "device/mxp/mxp_client.h"
#include "device/mxp/mxp_monitoring.h"
#include "device/properties/property_problem.h"
#include "host/status.h"
#include "host/values/value.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct BSRefRecord;
using BSRef = BSRefRecord*;

enum : uint32_t {
  kBSRefFlag_OwnsModel = 0x1,   // the model is made at creation and destroyed at release
  kBSRefFlag_OwnsClient = 0x4,  // the client is made at creation and released at release
};

// Creation, release and connection state.

// A device handle from a browse record: the record must hold "syVs" and
// "syWV"; "syWV" becomes the original product ID and the default device
// password the original "bsDP". On failure nothing is handed out.
MXPStatus BSCreateWithRecord(BSRef* outRef, const wb::Dictionary* record);
// Stops the monitoring channel, then destroys what the handle owns.
void BSRelease(BSRef ref);
MXPStatus BSSetBrowseRecord(BSRef ref, const wb::Dictionary* record);
// Stops the monitoring channel and cancels the client's pending input and
// output, so that a blocked device operation returns kMXPStatus_Cancelled.
// The handle stays usable: the next operation takes a fresh client.
void BSCancelIO(BSRef ref);
// The client a device operation is to use: the handle's client, or, after
// BSCancelIO, a new one with the cancelled client's options in its place.
// Borrowed for the operation. kMXPStatus_MissingOrWrongType without a handle
// or an out, kMXPStatus_BadArgument for a handle without client.
MXPStatus BSCopyClientForOperation(BSRef ref, MXPClientRef* outClient);
void BSStopMonitoring(BSRef ref);
MXPStatus BSStartMonitoring(BSRef ref, const wb::Dictionary* filter, MXPMonitoringCallback callback,
                            void* context);
bool BSIsMonitoring(BSRef ref);

// Value access by key path (UTF-8) or by code. Copy forms hand out a
// retained value. A missing handle gives kMXPStatus_BadArgument. On a
// device that keeps its radios in "WiFi", a change of a per-radio setting
// by its code alone (a top-level path such as "raCh" or "bsSK") would never
// reach the device: the setters refuse it with kMXPStatus_Unsupported and
// keep nothing; set it at a radio's path ("WiFi.radios.[0].raCh").
MXPStatus BSSetPropertyCF(BSRef ref, const char* path, wb::Value* value);  // no value: drops the change
MXPStatus BSSetPropertyCFOrig(BSRef ref, const char* path, wb::Value* value);
MXPStatus BSSetPropertyInt(BSRef ref, const char* path, int32_t value);
MXPStatus BSSetPropertyBool(BSRef ref, const char* path, bool value);
MXPStatus BSSetPropertyCFByCode(BSRef ref, MXPPropertyCode code, wb::Value* value);
MXPStatus BSSetPropertyIntByCode(BSRef ref, MXPPropertyCode code, int32_t value);
MXPStatus BSSetPropertyBoolByCode(BSRef ref, MXPPropertyCode code, bool value);
MXPStatus BSCopyPropertyCF(BSRef ref, const char* path, wb::ValuePtr* outValue);
MXPStatus BSCopyPropertyCFNew(BSRef ref, const char* path, wb::ValuePtr* outValue);  // -5 without a change
MXPStatus BSCopyPropertyCFOrig(BSRef ref, const char* path, wb::ValuePtr* outValue);
MXPStatus BSCopyPropertyCFByCode(BSRef ref, MXPPropertyCode code, wb::ValuePtr* outValue);
MXPStatus BSCopyPropertyCFOrigByCode(BSRef ref, MXPPropertyCode code, wb::ValuePtr* outValue);
MXPStatus BSGetPropertyInt(BSRef ref, const char* path, int32_t* outValue);
MXPStatus BSGetPropertyIntByCode(BSRef ref, MXPPropertyCode code, int32_t* outValue);
MXPStatus BSGetPropertyBool(BSRef ref, const char* path, bool* outValue);
MXPStatus BSGetPropertyBoolByCode(BSRef ref, MXPPropertyCode code, bool* outValue);
MXPStatus BSGetPropertyBoolOrigByCode(BSRef ref, MXPPropertyCode code, bool* outValue);

// Change state. A missing handle, out or model gives kMXPStatus_MissingOrWrongType.
MXPStatus BSIsDirty(BSRef ref, bool* outDirty);
MXPStatus BSIsPropertyChanged(BSRef ref, const char* path, bool* outChanged);
MXPStatus BSIsPropertyChangedByCode(BSRef ref, MXPPropertyCode code, bool* outChanged);
MXPStatus BSHasReadSettings(BSRef ref, bool* outRead);
MXPStatus BSRevertChanges(BSRef ref);
MXPStatus BSCommitChanges(BSRef ref);
// Puts the handle's change record at the head of a change-log dictionary
// (BaseStation::AddConfigurationChangeLog); also for a missing log.
MXPStatus BSAppendConfigChangeLog(BSRef ref, wb::Dictionary* log);

// Snapshots of the pending changes, and copies of the settings.
MXPStatus BSSnapshotPush(BSRef ref);
MXPStatus BSSnapshotPop(BSRef ref, bool restore);  // kMXPStatus_NotFound on an empty stack
void BSSnapshotResetAll(BSRef ref);
bool BSSnapshotIsDirty(BSRef ref);
MXPStatus BSSnapshotCopyChangedKeys(BSRef ref, wb::Ref<wb::Array>* outKeys);
MXPStatus BSCopySettingsDictionary(BSRef ref, wb::Ref<wb::Dictionary>* outSettings);
MXPStatus BSCopySupportedSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings);
MXPStatus BSCopySupportedOriginalSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings);

// Each pair becomes the original value of its key's code (keys that are not
// four characters are skipped with a warning), then the settings are
// normalised.
MXPStatus BSSetOriginalSettingsFromDictionary(BSRef ref, const wb::Dictionary* settings);

// Retired-firmware information.
void BSSetRetiredFirmwareInfo(BSRef ref, const wb::Dictionary* info);
wb::Ref<wb::Dictionary> BSCopyRetiredFirmwareInfo(BSRef ref);
wb::Ref<wb::Dictionary> BSCopyRetiredFirmwareOverrides(BSRef ref);

// Profiles. The legacy radio properties are synchronised from "WiFi" before
// a profile is saved or left, and "WiFi" rebuilt from them after a switch.
int32_t BSGetProfileCount(BSRef ref);
int32_t BSGetCurrentProfileIndex(BSRef ref);
void BSSetDefaultProfileName(const char* name);
MXPStatus BSAddProfile(BSRef ref, const char* name, int32_t* outIndex);
MXPStatus BSDeleteProfile(BSRef ref, int32_t index);
MXPStatus BSRenameProfile(BSRef ref, int32_t index, const char* name);
MXPStatus BSCopyProfileName(BSRef ref, int32_t index, wb::Ref<wb::String>* outName);
MXPStatus BSSwitchToProfile(BSRef ref, int32_t index, bool apply);
MXPStatus BSSwitchToRestoreProfile(BSRef ref);

// Legacy radios: devices without "wiPL" keep 31 radio settings at the top
// level; the model keeps them in "WiFi" -> "radios" -> first radio. No I/O.
// Both give 0 for a missing handle or a device with "wiPL".
MXPStatus BSSynthesizeWiFiFromLegacyProperties(BSRef ref);
MXPStatus BSSyncLegacyPropertiesFromWiFi(BSRef ref);
// One legacy property into the radio dictionary, under its text ("legacywds"
// for "wdLs"); an absent "rTSN" goes in as false, "raF2" and "raSt" as 0.
MXPStatus BSSetDictionaryFromProperty(BSRef ref, wb::Dictionary* radio, MXPPropertyCode code);
// One value of the radio dictionary into the legacy property, as a pending change.
MXPStatus BSSetPropertyFromDictionary(BSRef ref, const wb::Dictionary* radio, MXPPropertyCode code);

// Reading the device (blocks the calling worker; BSCancelIO from another
// thread ends a blocked read with kMXPStatus_Cancelled).
// A full read: the codes given (none: every code the device supports) as
// original values, the connection closed afterwards; pending changes stay.
// -16 for a wrong password; -6768 when a secure login is required and the
// device or its product has none, before any password is sent.
MXPStatus BSReadConfiguration(BSRef ref, const wb::Array* codes, bool requireSecureLogin);
MXPStatus _BSReadConfiguration(MXPClientRef client, const wb::Array* codes, bool requireSecureLogin,
                               BaseStation* model);
// Re-reads one property as its original value and drops its pending change;
// `outChanged` tells whether the device's value differs from the current one.
MXPStatus BSReadPropertyFromDevice(BSRef ref, MXPPropertyCode code, bool* outChanged);
// Re-reads the device property behind a setting; a radio setting of a device
// with "wiPL" through "WiFi", keeping the other pending radio edits. 0
// without reading when the device does not have the property.
MXPStatus BSRefreshProperty(BSRef ref, const char* path);
MXPStatus BSRefreshPropertyByCode(BSRef ref, MXPPropertyCode code);

// Writing the pending changes to the device (device handles). The write
// does not commit: after success the caller commits (BSCommitChanges).
// The method follows the capabilities: "minr" asks the device through two
// device functions which changes need a restart and allows a minimal one;
// else "drTY" sends the changed settings as one encoded element; else every
// writable setting goes in one set stream, followed by a restart command.
// `outMinimal` is true only when the device agreed to a minimal restart;
// `outInterruptions` (none unless minimal) lists what that restart
// interrupts ("wifi", ...). kMXPStatus_MissingOrWrongType for a missing handle.
MXPStatus BSWriteWithMinimalRestart(BSRef ref, bool* outMinimal, wb::Ref<wb::Array>* outInterruptions);
// "mxpd.parseDirtyPlist" over the dirty settings: its outputs with the dirty
// settings sent under "drTY". 0 and no result on a device without "minr".
MXPStatus BSParseDirtyPlist(BSRef ref, wb::Ref<wb::Dictionary>* outResult);
// "mxpd.setDirtyPlist": the device applies the settings. 0 without "minr".
MXPStatus BSSetDirtyPlist(BSRef ref, const wb::Dictionary* dirty, bool allowMinimal);
// The changed settings, "ctim" and "lcVs" as one "drTY" element.
MXPStatus BSWriteDirtyTypeProperties(BSRef ref);
// Every writable setting in one set stream, then "mxFN" and the restart
// ("mxRI" with "RsIN", else "mxRB"). Every value is copied and encoded
// before anything is sent. A changed setting the device refuses fails the
// write with the device's status; a refused setting without a pending
// change is logged and the write still succeeds.
MXPStatus BSWriteAllProperties(BSRef ref);

// Device functions through remote procedure calls (device handles; each
// blocks the calling worker). kMXPStatus_MissingOrWrongType for a missing
// handle or argument; otherwise the status of the call, the device's own
// status included.
MXPStatus BSCopySystemInterfaces(BSRef ref, wb::ValuePtr* outOutputs);  // "mxpd.system.interfaces"
MXPStatus BSCheckConnection(BSRef ref);                                  // "mxpd.checkConnection"
MXPStatus BSWPSStart(BSRef ref, int32_t flags, int32_t ttl, int32_t timeout);  // "wsc.start", mode 3
MXPStatus BSWPSStop(BSRef ref);
MXPStatus BSWPSAuthorize(BSRef ref, const wb::Dictionary* inputs);  // the client to admit
MXPStatus BSDisconnectAllDiskUsers(BSRef ref, const char* message);
MXPStatus BSEraseDisk(BSRef ref, const wb::Dictionary* inputs);
MXPStatus BSArchiveDisk(BSRef ref, const wb::Dictionary* inputs);
MXPStatus BSRenewDHCPLease(BSRef ref);
// Asks the device to browse for DNS-SD services on its own networks; the
// outputs' "uuid" names the browse, whose answers come as "MXPRemoteHailnet"
// events on a monitoring channel. kMXPStatus_Unsupported without "rbjr".
MXPStatus BSRemoteBrowse(BSRef ref, const char* domain, const char* serviceType, wb::ValuePtr* outOutputs);
MXPStatus BSCallRPC(BSRef ref, const char* function);  // no inputs, outputs not read
// The USB printers plugged into the device: 0 without a printer name
// ("prnI"); with "MuPr" the leading entries of "prnR" marked plugged in;
// else 1. No I/O.
int32_t BSCountConnectedUSBPrinters(BSRef ref);

// Remote browse: the device browses for `seconds` while its answers arrive
// on the handle's monitoring channel (opened for the browse and closed
// afterwards, so monitoring the caller had is gone); the results map the
// MAC address of each base station found to its event data. With an
// interface-type filter only answers with a service of that "iftype" count;
// with `excludeOwnDevice` the browsing device's own answer is left out.
// kMXPStatus_BadArgument for a missing handle, domain, service type or out;
// kMXPStatus_Unsupported without "rbjr". Workers only
// (kMXPStatus_OnMainThread on the main thread, before any I/O).
MXPStatus BSRemoteBrowseAndWait(BSRef ref, const char* domain, const char* serviceType, const char* interfaceType,
                                uint32_t seconds, bool excludeOwnDevice, wb::Ref<wb::Dictionary>* outResults);
// The same through a temporary handle made from a browse record and read
// with a secure login; the handle is released on every path.
MXPStatus BSCopyRemoteBrowseResults(const wb::Dictionary* record, const char* domain, const char* serviceType,
                                    const char* interfaceType, uint32_t seconds, bool excludeOwnDevice,
                                    wb::Ref<wb::Dictionary>* outResults);
// The monitoring callback of a remote browse; its context names the browse.
// An event of a browse that has ended is ignored.
void BSRemoteBrowseEventCallback(MXPStatus status, const wb::Dictionary& event, void* context);

// Device functions (block the calling worker).
// One command element {code, 0, 0} with options 0; after "mxRF" succeeded
// the model's profiles-changed mark is cleared. -4 for a missing handle or code 0.
MXPStatus BSSendCommand(BSRef ref, MXPPropertyCode code);
// Uploads a headed firmware image. Only the header and its checksum are
// checked here: callers pass only images the update feed verified, or a
// file the user chose. -19 and nothing sent for an image of another product
// ("syWV") or below the device's minimum version ("minS", when it has one).
// With "afup": "fuup" with the whole image, then "fust"; otherwise the
// client's image upload followed by "mxRB".
MXPStatus BSUploadFirmware(BSRef ref, const uint8_t* image, size_t length);
// "fugp" read with `options` as "done/total"; -26 for any other text, or a
// value of 64 bytes or more. -4 for any missing argument.
MXPStatus BSGetFirmwareUploadProgress(BSRef ref, uint32_t* outDone, uint32_t* outTotal, MXPClientOptions options);
// The settings a device has after a factory reset, as this program sets
// them up: the network name from the MAC address (-15 for a MAC text that is
// not 17 characters), the radio mode by capability, "laIP" one below "dhBg"
// (-26 for a range from 0.0.0.0), the WAN addresses cleared. 0 and no
// dictionary when the primary radio's "dwFl" is no number.
MXPStatus BSSettings_CopyDefaultRestoreSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings);
// Builds the default settings, then "mxRF"; the defaults become pending
// changes, the model takes the factory password, and "mxRB" restarts the
// device. Nothing is sent when the defaults cannot be built. -6705 for a
// missing handle.
MXPStatus BSRestoreDefaults(BSRef ref);

// Capabilities, applicability, allowed values and problems.

bool BSHasFeature(BSRef ref, MXPPropertyCode code);  // false for a missing handle
void BSAddFeature(BSRef ref, MXPPropertyCode code);  // appends the code to "feat" when absent
wb::Ref<wb::Array> BSCopyFeatureList(BSRef ref);     // "feat" as four-character strings
// The device has the capability the code's descriptor requires, or it
// requires none.
bool BSIsPropertySupported(BSRef ref, MXPPropertyCode code);
// The code is one the device answers, or is supported as above.
bool BSIsPropertyAvailable(BSRef ref, MXPPropertyCode code);
// Whether the setting applies in the present configuration; false for a
// missing handle.
bool BSSettingApplies(BSRef ref, const char* path);
bool BSSettingAppliesByCode(BSRef ref, MXPPropertyCode code);
// The permitted values through the setting's builder (no array when it has
// none); `includeAll` adds the values normally hidden.
// kMXPStatus_MissingOrWrongType for a missing handle or out.
MXPStatus BSCopyAllowedValues(BSRef ref, const char* path, wb::Ref<wb::Array>* outValues, bool includeAll);
// The same for a key of at least four characters; kMXPStatus_MissingOrWrongType otherwise.
MXPStatus BSSettings_CopyAllowedValuesForKey(BSRef ref, const char* key, bool includeAll,
                                             wb::Ref<wb::Array>* outValues);
// Whether "sySt" lists the problem, and, when asked, whether "syIg" does too;
// false for a missing handle or code 0.
bool BSHasProblem(BSRef ref, MXPPropertyCode problem, bool* outIgnored);
// Add the problem to, or remove it from, the ignored problems as a pending
// change. kMXPStatus_BadArgument for a missing handle or code 0,
// kMXPStatus_NotFound when "syIg" or its list is missing.
MXPStatus BSIgnoreProblem(BSRef ref, MXPPropertyCode problem);
MXPStatus BSUnignoreProblem(BSRef ref, MXPPropertyCode problem);
// "EraI", "ArcI" or "MigI" while an erase, archive or migration of the disk
// runs; else 0.
MXPPropertyCode BSGetDiskTaskInProgress(BSRef ref);
// For devices that report no system status: builds "sySt" from the WAN link,
// the WAN rejection and the system flags and stores it as the original
// value. A failed read stores nothing and gives its status.
MXPStatus BSSynthesizeSystemStatus(BSRef ref);
// After an import: the model's full preparation, the synthesised system
// status on devices without "SySt", then each setting of the default list
// the device supports conformed to its allowed values (once per radio): a
// value without a replacement that means the same is kept as it is, so a
// normalisation never opens a network, moves a radio to another band or
// changes what the device reported as allowed. Gives 0 unless the
// preparation fails; kMXPStatus_MissingOrWrongType for a missing handle.
MXPStatus BSNormalizeSettings(BSRef ref);

// Validation.

// The keys of a validation error dictionary: the property's code as text,
// the message key of the problem (the generic code itself, else "vErr."
// and the code), and, for problems the user may ignore, the problem code.
inline constexpr char kValidationErrorKey_BSSetting[] = "kValidationErrorKey_BSSetting";
inline constexpr char kValidationErrorKey_ErrFormat[] = "kValidationErrorKey_ErrFormat";
inline constexpr char kValidationErrorKey_IgnorableProblemCode[] = "kValidationErrorKey_IgnorableProblemCode";

// Runs the validator of each code on every instance of its property, in
// list order; without codes, every code of the default list. Each pair is
// listed once, in the order first found. The result is the status of the
// last validator run; each nonzero status is logged as a warning with its
// code. kMXPStatus_BadArgument for a missing handle or out, or a list of
// no codes.
MXPStatus BSValidateProperties(BSRef ref, const MXPPropertyCode* codes, size_t count,
                               std::vector<BSPropertyProblem>* outProblems);
// One validation error dictionary per pair, in pair order, for the codes of
// the array (four-character texts; absent or empty: every code of the
// default list). kMXPStatus_NotFound and no array when validation found
// nothing: the answer of a clean validation. kMXPStatus_BadArgument for a
// missing handle or out.
MXPStatus BSCopyValidationErrors(BSRef ref, const wb::Array* codes, wb::Ref<wb::Array>* outErrors);
MXPStatus BSCopyAllValidationErrors(BSRef ref, wb::Ref<wb::Array>* outErrors);
