// Preparing a setup for its write, by the settings mode. Passwords pass
// through here (the network password a joining device takes, the source's
// settings); log lines carry names, flags and statuses only.
#include "engines/configuration/bs_configuration_setup_preparation.h"

#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_access_control.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bsref_config_file.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_source.h"
#include "engines/configuration/bs_configuration_verify.h"

#include <string>

using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// Compared with the target's "bsSM" when joining; an open network skips the whole password part.
constexpr int32_t kSecurityMode_Open = 1;
// The address under which the default entry of an access-control list is looked up.
constexpr char kDefaultAccessControlMAC[] = "00:00:00:00:00:00";

// Returns the status unchanged and logs only a failure, so a caller can wrap its last call in it
// and return the result directly, success included.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### setup: %s: %#m\n", what, status);
  return status;
}

// Null for a missing value and for one of another type. The pointer is borrowed: it lives only as
// long as the value that holds it.
const String* _Text(const Value* value) { return value ? value->asString() : nullptr; }

std::string _RadioPath(MXPPropertyCode code) {
  char path[32] = {};
  return BSBuildRadioKeyPath(path, sizeof path, -1, code);
}

// A text property of the model: -6728 when it holds none.
MXPStatus _CopyText(BSRef ref, const char* path, Ref<String>* outText) {
  // An empty string counts as success, so callers that need content test for it themselves. The
  // text is retained because `value` drops its own reference on return, and the output is left
  // alone on failure.
  ValuePtr value;
  const MXPStatus status = BSCopyPropertyCF(ref, path, &value);
  if (status != kMXPStatus_NoError) return status;
  const String* text = _Text(value.get());
  if (!text) return kMXPStatus_NoMemory;
  *outText = Ref<String>::retain(const_cast<String*>(text));
  return kMXPStatus_NoError;
}

// The device's "syFl" as it is now.
MXPStatus _RefreshSystemFlags(BSRef ref, uint32_t* outFlags) {
  // The refresh comes first because the model may still hold the flags of an earlier read, and a
  // cable can be plugged in between. A failed refresh skips the lookup and leaves the output
  // untouched.
  MXPStatus status = BSRefreshPropertyByCode(ref, MXPCode("syFl"));
  int32_t flags = 0;
  if (status == kMXPStatus_NoError) status = BSGetPropertyIntByCode(ref, MXPCode("syFl"), &flags);
  if (status == kMXPStatus_NoError) *outFlags = static_cast<uint32_t>(flags);
  return status;
}

// The device of `record` found again (joining its network when need be,
// 60 s, no changed seed); the record found, or none when the host sees it
// as it is.
MXPStatus _Refind(BSConfigurationContextRef context, const Dictionary* record, bool prompt, Ref<Dictionary>* outFound) {
  // Returns the bare status; the two callers below log it in their own words. They differ in
  // `prompt`: the target is searched for without it, the source with it.
  return BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(context->assistant, record, false, false,
                                                                      prompt, nullptr, outFound);
}

// The target found again; a record found becomes the target.
MXPStatus _RefindTarget(BSConfigurationContextRef context) {
  // A retained copy, so the record stays valid through the search even when the context is given
  // another one. With nothing found the current target stays, and that is a success.
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  Ref<Dictionary> found;
  MXPStatus status = _Refind(context, record.get(), false, &found);
  if (status == kMXPStatus_NoError && found) status = BSConfiguration_SetTargetBase(context, found.get());
  return _Fail("finding the target again", status);
}

// The source found again; a record found replaces the source base record.
MXPStatus _RefindSource(BSConfigurationContextRef context, const Dictionary* record) {
  Ref<Dictionary> found;
  MXPStatus status = _Refind(context, record, true, &found);
  if (status == kMXPStatus_NoError && found) status = _BSConfiguration_SetSourceBaseRecord(context, found.get());
  return _Fail("finding the source again", status);
}

// Run for a new network and for a replacement whose source cannot be configured. A record that
// comes back from the check replaces the target, so handles fetched before this call should be
// fetched again.
MXPStatus _VerifyConnection(BSConfigurationContextRef context) {
  BSConfigurationPhase phase("Verify connection");
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  Ref<Dictionary> found;
  MXPStatus status = _VerifyConnections(context, _BSConfiguration_GetTargetRef(context), record.get(), &found);
  // A device that cannot report its status passes unchecked; otherwise it could not be set up at
  // all.
  if (status == kMXPStatus_Unsupported) {
    WB_LOG(bs_config, kLogLevelNotice, "***No system status or monitoring support\n");
    return kMXPStatus_NoError;
  }
  if (status == kMXPStatus_NoError && found) status = BSConfiguration_SetTargetBase(context, found.get());
  return _Fail("verifying the connection", status);
}

// The path of the configuration options' change-log entry.
MXPStatus _CopyConfigurationPath(BSConfigurationContextRef context, std::string* outPath) {
  // Missing options are a bad argument, while options without a text under "path" give the memory
  // status, so the two cases can be told apart by status as well as by log line.
  const Ref<Dictionary> options = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::configurationOptions);
  if (!options) return _Fail("no configuration options", kMXPStatus_BadArgument);
  const String* path = _Text(options->get("path"));
  if (!path) return _Fail("configuration options without a path", kMXPStatus_NoMemory);
  *outPath = path->str();
  return kMXPStatus_NoError;
}

// `choice` is true for replacing the configuration and false for a restore on a device without a
// restore profile; it reaches the import as 1 or 0.
MXPStatus _ImportConfigurationFile(BSConfigurationContextRef context, bool choice) {
  std::string path;
  MXPStatus status = _CopyConfigurationPath(context, &path);
  if (status == kMXPStatus_NoError)
    status = BSImportFromConfigFile(_BSConfiguration_GetTargetRef(context), path.c_str(), choice ? 1 : 0);
  return _Fail("importing the configuration file", status);
}

// The join network's password as the keychain holds it; none when it holds none.
MXPStatus _CopyKeychainNetworkPassword(BSConfigurationContextRef context, const Dictionary* network,
                                       Ref<String>* outPassword) {
  MXPStatus status = BSAssistant_CopyGetKeychainPassword(context->assistant, kBSAssistant_KeychainNetworkType,
                                                         network, outPassword);
  // An absent entry is turned into success with `outPassword` still null, which the caller must
  // test. Success without a password, on the other hand, is treated as a failure.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status == kMXPStatus_NoError && !*outPassword) status = kMXPStatus_NoMemory;
  return _Fail("the keychain's network password", status);
}

// The password the host joined the network with, or the one the user gives
// while the host's Wi-Fi is off.
MXPStatus _SettleNetworkPassword(BSConfigurationContextRef context, const Dictionary* network, const String* name,
                                 const String* modelPassword, const String* keychainPassword,
                                 Ref<String>* outPassword) {
  AssistantContextRef assistant = context->assistant;
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  // With Wi-Fi off, or no Wi-Fi at all, no join can prove a password, so the user's answer is
  // taken as given.
  if (!wifi || !wifi->waveboxIsOn()) {
    return _Fail("asking for the network password",
                 BSAssistant_CopyAskUserForPassword(assistant, kBSAssistant_KeychainNetworkType, name, outPassword));
  }
  // When the host is already on the network to be joined, the target is found again before the
  // join; a failure there ends the step before any password is tried.
  if (BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(assistant, name, nullptr)) {
    const MXPStatus status = _RefindTarget(context);
    if (status != kMXPStatus_NoError) return status;
  }
  // The join's password is the one that worked: the model's (or the
  // keychain's), or the one the user typed when the network refused it.
  return _Fail("joining the network", BSAssistant_JoinNetworkWithPasswordPromptCopyingPassword(
                                          assistant, network, modelPassword ? modelPassword : keychainPassword,
                                          false, true, outPassword));
}

// A streaming product without its audio cable asks for it; a skip is no failure.
MXPStatus _CheckAudioCable(BSConfigurationContextRef context, BSRef target) {
  // Asks the device for fresh flags, since the cable may have been plugged in after the last read.
  // If the bit is set, the user is not bothered.
  uint32_t flags = 0;
  MXPStatus status = _RefreshSystemFlags(target, &flags);
  if (status != kMXPStatus_NoError) return _Fail("the target's system flags", status);
  WB_LOG(bs_config, kLogLevelInfo, "target base systemFlags: 0x%X\n", flags);
  if (flags & kBSSystemFlag_AudioCable) return kMXPStatus_NoError;
  status = _PluginAudioCabling(context);
  return status == kMXPStatus_NotHandled ? kMXPStatus_NoError : _Fail("the audio cable", status);
}

// Phase "Read source settings": the source read, its supported settings
// (with "IDNm" from "bsDN" for a device with "IntD") kept in the context.
MXPStatus _ReadSource(BSConfigurationContextRef context, uint32_t mode) {
  BSConfigurationPhase phase("Read source settings");
  AssistantContextRef assistant = context->assistant;
  const Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
  // Checked before any searching, because the progress messages at the start and end of the read
  // both carry this name.
  const String* name = _BSConfiguration_RecordName(record.get());
  if (!name) return _Fail("a source without a name", kMXPStatus_BadArgument);
  const Ref<String> sourceName = Ref<String>::retain(const_cast<String*>(name));
  // Must come before the read: it may join the source's network and replace the source record. The
  // start of the read is reported only once the source has been found.
  MXPStatus status = _RefindSource(context, record.get());
  if (status != kMXPStatus_NoError) return status;
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadStart, kMXPStatus_NoError,
                                 sourceName.get());
  // The flag is true only for a plain replace; the extend modes that read their source pass false.
  status = _ReadSettingsForSourceDevice(context, mode == eBSConfigurationSettingsMode_Replace);
  if (status != kMXPStatus_NoError) return _Fail("reading the source", status);
  // Fetched after the read, not before, so that it is the handle the context holds once the source
  // has been read.
  BSRef source = _BSConfiguration_GetSourceRef(context);
  if (!source) return _Fail("no source handle", kMXPStatus_NotFound);
  Ref<Dictionary> settings;
  status = BSCopySupportedSettings(source, &settings);
  if (status == kMXPStatus_NoError && !settings) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Fail("the source's settings", status);
  // Kept apart from `status` on purpose: a domain name that cannot be copied is passed on in the
  // completion progress, but the settings are still stored and the read still succeeds.
  MXPStatus lookUp = kMXPStatus_NoError;
  if (BSHasFeature(source, MXPCode("IntD"))) {
    Ref<String> domainName;
    lookUp = _CopyText(source, "bsDN", &domainName);
    // An empty domain name adds no "IDNm" entry, so whatever the supported settings hold for that
    // key stays as it is.
    if (lookUp == kMXPStatus_NoError && !domainName->empty()) settings->set("IDNm", domainName);
  }
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_ReadComplete, lookUp, sourceName.get());
  _BSConfiguration_StoreGuarded(context, &BSConfigurationContext::sourceSettings, settings);
  return kMXPStatus_NoError;
}

// Replace family: a source whose WAN port has its link hands the cable to
// the new base station; the source handle is dropped then.
MXPStatus _SwapCablingIfNeeded(BSConfigurationContextRef context, uint32_t mode) {
  uint32_t flags = 0;
  // A source that cannot be configured is not asked for its flags; the link state comes from its
  // browse record. Otherwise the flags are refreshed from the device, which needs a source handle.
  if (mode == eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable) {
    const Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
    flags = BSUtilities_HasWANLink(record.get()) ? kBSSystemFlag_WANLink : 0;
  } else {
    BSRef source = _BSConfiguration_GetSourceRef(context);
    if (!source) return _Fail("no source handle", kMXPStatus_NotFound);
    const MXPStatus status = _RefreshSystemFlags(source, &flags);
    if (status != kMXPStatus_NoError) return _Fail("the source's system flags", status);
    WB_LOG(bs_config, kLogLevelInfo, "source base systemFlags: 0x%X\n", flags);
  }
  // Without a link on the WAN port there is no cable to move, and the source handle is kept.
  if (!(flags & kBSSystemFlag_WANLink)) return kMXPStatus_NoError;
  MXPStatus status;
  {
    // The inner block ends the phase as soon as the prompt returns, before its status is judged.
    BSConfigurationPhase phase("Prompting for Swap Cabling");
    status = _SwapConnections(context);
  }
  // A skipped prompt counts as done. The source handle is released in that case too, so code after
  // this step must not use a handle it fetched earlier.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotHandled) return _Fail("swapping the cabling", status);
  _BSConfiguration_ReleaseSourceRef(context);
  return kMXPStatus_NoError;
}

// Adds `change` at `path` to the source changes (made when there are none).
void _AddSourceChange(BSConfigurationContextRef context, const std::string& path, ValuePtr change) {
  // Later changes join the ones already there, and a second change at the same path replaces the
  // first. When a source needs both DWDS and opened access control, one dictionary ends up with
  // both and is sent in one write.
  Ref<Dictionary> changes = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceChanges);
  if (!changes) changes = Dictionary::create();
  changes->set(path, std::move(change));
  _BSConfiguration_StoreGuarded(context, &BSConfigurationContext::sourceChanges, changes);
}

// Phase "Verifying DWDS on Source": a source without DWDS gets it.
MXPStatus _EnableSourceDWDSIfNeeded(BSConfigurationContextRef context, const Dictionary* settings) {
  BSConfigurationPhase phase("Verifying DWDS on Source");
  const Dictionary* wifi = settings->get("WiFi") ? settings->get("WiFi")->asDictionary() : nullptr;
  if (!wifi) return _Fail("the source's Wi-Fi settings", kMXPStatus_NoMemory);
  bool wds = false;
  // Only the last output, whether the radios already use WDS, is wanted from the summary; the
  // others are passed as null.
  const MXPStatus status = BSAssistant_CopyRadioSummary(wifi, nullptr, nullptr, nullptr, &wds);
  if (status != kMXPStatus_NoError) return _Fail("the source's radio summary", status);
  if (wds) return kMXPStatus_NoError;
  WB_LOG(bs_config, kLogLevelInfo, "Enabling DWDS on source\n");
  // This step expects to be the first to add a source change. It therefore has to run before the
  // access-control step, whose "tACL" entry would make it fail here.
  if (_BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceChanges)) return _Fail("source changes exist", kMXPStatus_BadArgument);
  _AddSourceChange(context, _RadioPath(MXPCode("dWDS")), wb::MakeBoolean(true));
  return kMXPStatus_NoError;
}

// The source's access-control list with each of the target's radio MAC
// addresses given unrestricted access; none when nothing needed it.
MXPStatus _CopyOpenedAccessControl(BSConfigurationContextRef context, const Dictionary* settings,
                                   Ref<Dictionary>* outAccessControl) {
  // Passes through a series of exits that mean "nothing to open": access control is off or not
  // stated, the source lacks "tACL", or its default entry is missing or already unrestricted. Each
  // returns success with the output null.
  const Value* accessControl = nullptr;
  if (CFDictionaryGetTypedValue(settings, &accessControl, "WiFi.radios.[0].mxEn") != kMXPStatus_NoError ||
      !accessControl || !accessControl->asBoolean() || !accessControl->asBoolean()->value()) {
    return kMXPStatus_NoError;
  }
  const Data* features = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(settings, &features, "feat:CFData");
  if (status != kMXPStatus_NoError) return _Fail("the source's capabilities", status);
  if (!features) return _Fail("the source's capabilities", kMXPStatus_NoMemory);
  if (!BSAssistant_CodeListContainsCode(features, MXPCode("tACL"))) return kMXPStatus_NoError;
  // Once the source claims the capability and has access control switched on, a missing list is an
  // error and not an exit, since it cannot be known whether the new device would be let in.
  const Dictionary* list = settings->get("tACL") ? settings->get("tACL")->asDictionary() : nullptr;
  if (!list) return _Fail("the source's access control", kMXPStatus_NoMemory);
  Ref<Dictionary> defaultEntry;
  // Devices without an entry of their own fall under the default entry, so an unrestricted default
  // already admits the target's radios.
  if (BSSettings_CopyAccessControlEntry(list, wb::MakeString(kDefaultAccessControlMAC).get(), &defaultEntry) !=
          kMXPStatus_NoError ||
      BSSettings_HasUnrestrictedAccessTime(defaultEntry.get())) {
    return kMXPStatus_NoError;
  }
  WB_LOG(bs_config, kLogLevelInfo, "Source default ACL is not Full Access\n");
  // Edited as a deep copy, because `settings` is the dictionary held in the context and must not
  // change if a later step fails.
  ValuePtr copy = wb::ValueDeepCopy(list, wb::Mutability::MutableContainers);
  Dictionary* opened = copy ? copy->asDictionary() : nullptr;
  if (!opened) return _Fail("copying the access control", kMXPStatus_NoMemory);
  BSRef target = _BSConfiguration_GetTargetRef(context);
  Ref<String> targetName;
  status = _CopyText(target, "syNm", &targetName);
  if (status != kMXPStatus_NoError) return _Fail("the target's name", status);
  const Ref<String> always = wb::MakeString(kBSAccessTimeAlways);
  bool changed = false;
  // Handles the radios one by one; an address that is missing or empty is passed over, so a device
  // with a single radio works. If "bs2M" already has full access and "bs5M" has none, only "bs5M"
  // is written and `changed` becomes true.
  for (const char* code : {"bs2M", "bs5M"}) {
    Ref<String> mac;
    if (_CopyText(target, code, &mac) != kMXPStatus_NoError || mac->empty()) continue;
    Ref<Dictionary> entry;
    if (BSSettings_CopyAccessControlEntry(opened, mac.get(), &entry) == kMXPStatus_NoError &&
        BSSettings_HasUnrestrictedAccessTime(entry.get())) {
      continue;
    }
    // The entry is labelled with the target's own name, so it can be recognised in the source's
    // list.
    status = BSSettings_SetAccessTimes(opened, always.get(), -2, targetName.get(), mac.get());
    if (status != kMXPStatus_NoError) return _Fail("opening the access control", status);
    changed = true;
  }
  // `opened` is borrowed from `copy`, which is released on return; the retain keeps the list alive
  // for the caller. Unchanged, it is dropped and the source needs no write on its account.
  if (changed) *outAccessControl = Ref<Dictionary>::retain(opened);
  return kMXPStatus_NoError;
}

// Phase "Verifying Timed Access on Source": a restricted default entry of
// the source's access control is opened for the new base station's radios,
// in the source changes and the source settings.
MXPStatus _OpenSourceAccessControlIfNeeded(BSConfigurationContextRef context, const Dictionary* settings) {
  BSConfigurationPhase phase("Verifying Timed Access on Source", "Verifying Timed Acces on Source");
  Ref<Dictionary> opened;
  const MXPStatus status = _CopyOpenedAccessControl(context, settings, &opened);
  // Covers both a failure and a list that needed no change; in the second case the status is
  // success and neither dictionary in the context is touched.
  if (status != kMXPStatus_NoError || !opened) return status;
  _AddSourceChange(context, "tACL", opened);
  // The settings are copied, updated and stored as a new dictionary, leaving the one the caller
  // holds as it was. A caller that wants the opened list has to fetch the source settings again.
  ValuePtr copy = wb::ValueDeepCopy(settings, wb::Mutability::MutableContainers);
  Dictionary* updated = copy ? copy->asDictionary() : nullptr;
  if (!updated) return _Fail("copying the source settings", kMXPStatus_NoMemory);
  updated->set("tACL", opened);
  _BSConfiguration_StoreGuarded(context, &BSConfigurationContext::sourceSettings, Ref<Dictionary>::retain(updated));
  return kMXPStatus_NoError;
}

// Phase "Configurating source": the source takes its changes and is waited for.
MXPStatus _ConfigureSource(BSConfigurationContextRef context) {
  // No changes means no write, no search for the source and no phase in the log.
  const Ref<Dictionary> changes = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceChanges);
  if (!changes) return kMXPStatus_NoError;
  BSConfigurationPhase phase("Configurating source");
  const Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
  MXPStatus status = _RefindSource(context, record.get());
  bool gone = false;
  if (status == kMXPStatus_NoError) status = _WriteSettingsToSourceDevice(context, changes.get(), &gone);
  // Cleared whether or not the write succeeded. Changes left behind would make the next attempt
  // fail in the DWDS step, which refuses to start with changes present.
  _BSConfiguration_StoreGuarded(context, &BSConfigurationContext::sourceChanges, nullptr);
  return _Fail("configuring the source", status);
}

}  // namespace

// Chooses one of three ways to bring back settings: a configuration file imported as a
// replacement, the device's own restore profile when its flags offer one, or a file imported as a
// restore.
MXPStatus _BSConfiguration_PrepareRestore(BSConfigurationContextRef context, uint32_t mode) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_PrepareRestore: %u\n", mode);
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("bad context", kMXPStatus_BadArgument);
  const bool replace = mode == eBSConfigurationSettingsMode_ReplaceConfiguration;
  // Checked before the search, so a replacement without options fails before the host is moved to
  // another network. A restore needs them only if it falls back to the file.
  if (replace && !_BSConfiguration_CopyGuarded(context, &BSConfigurationContext::configurationOptions))
    return _Fail("no configuration options", kMXPStatus_BadArgument);
  MXPStatus status = _RefindTarget(context);
  if (status != kMXPStatus_NoError) return status;
  if (replace) return _ImportConfigurationFile(context, true);
  // Fetched after the target was found again, because that search may have given the context a new
  // target.
  BSRef target = _BSConfiguration_GetTargetRef(context);
  int32_t flags = 0;
  status = BSGetPropertyIntByCode(target, MXPCode("syFl"), &flags);
  if (status != kMXPStatus_NoError) return _Fail("the target's system flags", status);
  if (!(static_cast<uint32_t>(flags) & kBSSystemFlag_RestoreProfile)) return _ImportConfigurationFile(context, false);
  // The profiles are refreshed before the switch so that it works on what the device holds now; if
  // the refresh fails, the switch is not tried.
  status = BSRefreshPropertyByCode(target, MXPCode("Prof"));
  if (status == kMXPStatus_NoError) status = BSSwitchToRestoreProfile(target);
  return _Fail("switching to the restore profile", status);
}

// Makes sure the network password in the model is one that works before it is written to the
// device. A wrong one would leave the device unable to join. The cable question for streaming
// products comes last and also applies to open networks.
MXPStatus _BSConfiguration_PrepareJoin(BSConfigurationContextRef context) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_PrepareJoin\n");
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("bad context", kMXPStatus_BadArgument);
  BSRef target = _BSConfiguration_GetTargetRef(context);
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  if (!target || !record) return _Fail("no target", kMXPStatus_BadArgument);
  int32_t security = 0;
  MXPStatus status = BSGetPropertyInt(target, _RadioPath(MXPCode("bsSM")).c_str(), &security);
  if (status != kMXPStatus_NoError) return _Fail("the security mode", status);
  if (security != kSecurityMode_Open) {
    const Ref<Dictionary> network = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::joinNetwork);
    if (!network) return _Fail("no network to join", kMXPStatus_NotFound);
    Ref<String> name, modelPassword, keychainPassword;
    status = _CopyText(target, _RadioPath(MXPCode("raNm")).c_str(), &name);
    if (status != kMXPStatus_NoError) return _Fail("the network name", status);
    status = _CopyText(target, _RadioPath(MXPCode("bsSK")).c_str(), &modelPassword);
    if (status != kMXPStatus_NoError) return _Fail("the network password", status);
    // Turned into null because the choice in _SettleNetworkPassword tests the pointer: an empty
    // string would win over the keychain's password.
    if (modelPassword->empty()) modelPassword.reset();
    status = _CopyKeychainNetworkPassword(context, network.get(), &keychainPassword);
    if (status != kMXPStatus_NoError) return status;
    // Equal passwords are accepted without a join. With "abc" in the model and "abc" in the
    // keychain nothing is done; with "abc" and no keychain entry the join tries "abc"; with none
    // in the model and "xyz" in the keychain it tries "xyz".
    if (!keychainPassword || !modelPassword || keychainPassword->str() != modelPassword->str()) {
      Ref<String> password;
      status = _SettleNetworkPassword(context, network.get(), name.get(), modelPassword.get(),
                                      keychainPassword.get(), &password);
      if (status != kMXPStatus_NoError) return status;
      // Guards the write below: a success that brings no password must not reach the model.
      if (!password) return _Fail("no network password", kMXPStatus_NoMemory);
      status = BSSetPropertyCF(target, _RadioPath(MXPCode("bsSK")).c_str(), password.get());
      if (status != kMXPStatus_NoError) return _Fail("setting the network password", status);
    }
  }
  if (!BSUtilities_IsSonacastProductRecord(record.get())) return kMXPStatus_NoError;
  // The target may have been found again: its handle is the one to ask.
  return _CheckAudioCable(context, _BSConfiguration_GetTargetRef(context));
}

// Prepares the modes that involve a second base station. The order is fixed: read the source, move
// its cable, adjust it for a wireless extension, carry its settings over to the target, and only
// then write to the source.
MXPStatus _BSConfiguration_PrepareSource(BSConfigurationContextRef context, uint32_t mode) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_PrepareSource: %u\n", mode);
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("bad context", kMXPStatus_BadArgument);
  if (!_BSConfiguration_CopySourceBaseRecord(context)) return _Fail("no source record", kMXPStatus_BadArgument);
  const bool replaceFamily = mode == eBSConfigurationSettingsMode_Replace ||
                             mode == eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable;
  // A plain replace reads the source even when settings are stored, an unconfigurable source is
  // not read, and the extend modes read only when the context holds no settings yet.
  const bool read = mode == eBSConfigurationSettingsMode_Replace ||
                    (!replaceFamily && !_BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceSettings));
  MXPStatus status = read ? _ReadSource(context, mode) : kMXPStatus_NoError;
  // Follows the read because it may release the source handle that the read depends on.
  if (status == kMXPStatus_NoError && replaceFamily) status = _SwapCablingIfNeeded(context, mode);
  if (status != kMXPStatus_NoError) return status;
  // There are no source settings to carry over in this mode, so checking the target's connection
  // completes it.
  if (mode == eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable) return _VerifyConnection(context);
  if (mode == eBSConfigurationSettingsMode_ExtendWirelessly) {
    const Ref<Dictionary> settings = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceSettings);
    if (!settings) return _Fail("no source settings", kMXPStatus_NoMemory);
    // DWDS goes first, as it fails when source changes already exist; the access-control step adds
    // to whatever it finds.
    status = _EnableSourceDWDSIfNeeded(context, settings.get());
    if (status == kMXPStatus_NoError) status = _OpenSourceAccessControlIfNeeded(context, settings.get());
    if (status != kMXPStatus_NoError) return status;
  }
  // Fetched again instead of reusing the dictionary above, since opening the access control may
  // have stored an updated copy in its place.
  const Ref<Dictionary> settings = _BSConfiguration_CopyGuarded(context, &BSConfigurationContext::sourceSettings);
  status = _BSConfiguration_UpdateSettingsWithSourceSettings(context, settings.get());
  if (status != kMXPStatus_NoError) return _Fail("carrying the source's settings over", status);
  // The source is written last, so a failure to carry its settings over leaves it unchanged. Only
  // a wireless extension collects changes for it.
  return mode == eBSConfigurationSettingsMode_ExtendWirelessly ? _ConfigureSource(context) : kMXPStatus_NoError;
}

// Each mode has its own preparation. A mode not listed here is refused as unsupported instead of
// passing through, so a new mode has to be added to this switch before it can be set up.
MXPStatus _BSConfiguration_PrepareSetupMode(BSConfigurationContextRef context, uint32_t mode) {
  switch (mode) {
    case eBSConfigurationSettingsMode_CreateNetwork:
      return _VerifyConnection(context);
    case eBSConfigurationSettingsMode_JoinNetwork:
      return _BSConfiguration_PrepareJoin(context);
    case eBSConfigurationSettingsMode_Restore:
    case eBSConfigurationSettingsMode_ReplaceConfiguration:
      return _BSConfiguration_PrepareRestore(context, mode);
    case eBSConfigurationSettingsMode_ExtendWirelessly:
    case eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto:
    case eBSConfigurationSettingsMode_ExtendOverEthernet:
    case eBSConfigurationSettingsMode_Replace:
    case eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable:
      return _BSConfiguration_PrepareSource(context, mode);
    default:
      return _Fail("a settings mode without a setup", kMXPStatus_Unsupported);
  }
}

// Follows up a replacement by resetting the old device. `outResult` is written only on success and
// then holds the source's record under the removed-base key; on failure the caller's value stays
// as it was.
MXPStatus _BSConfiguration_RestoreReplacedSource(BSConfigurationContextRef context, Ref<Dictionary>* outResult) {
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("bad context", kMXPStatus_BadArgument);
  BSConfigurationPhase phase("Restoring source to defaults");
  // Passed along with the handle, which a cabling swap may have released by this time.
  const Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
  const MXPStatus status =
      _RestoreDefaultsAndOptionallyWaitForDevice(context, record.get(), _BSConfiguration_GetSourceRef(context));
  WB_LOG(bs_config, kLogLevelInfo, "restoreSourceErr: %#m \n", status);
  if (status != kMXPStatus_NoError) return status;
  // The record as the restore left it: it may have found the source again.
  const Ref<Dictionary> source = _BSConfiguration_CopySourceBaseRecord(context);
  auto result = Dictionary::create();
  result->set(kBSConfigurationSetupComplete_RemovedBase, source);
  *outResult = result;
  return kMXPStatus_NoError;
}
