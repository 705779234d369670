// The source base station of an extend or replace setup: read, carried
// over into the new base station's model, written and waited for, and
// restored to factory defaults. The source's settings hold its passwords:
// the log lines here carry names, codes and statuses only.
#include "engines/configuration/bs_configuration_source.h"

#include "core/values/cf_typed_value.h"
#include "core/values/radio_key_path.h"
#include "device/bsref/bsref_config_file.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_network_transition.h"
#include "engines/configuration/bs_configuration_read.h"
#include "engines/configuration/bs_configuration_setup_options.h"

#include <span>
#include <string>
#include <utility>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// The searches that find the source again: the re-find before a step, and
// the wait for the source once it was written.
constexpr bool kChangedSeed = true;
// Names for the bool arguments of _FindSourceAgain(): a re-find before a step passes
// `!kLongSearch`, the wait after a write passes `kLongSearch`.
constexpr bool kLongSearch = true;
constexpr bool kPrompt = true;

// What an extending base station is set to: its WAN configuration ("waCV"),
// the bridge radio mode ("bsRM") and its network mode ("bsNM") by mode.
constexpr int32_t kBridgedWANConfiguration = 768;
constexpr int32_t kBridgeRadioMode = 3;
// One of these three goes to "bsNM": ExtendWirelessly gives 20, ExtendOverEthernet 0 and
// ExtendWirelesslyJoinVanto 1. It is set through the default radio's key path, while "bsRM" and
// "waCV" are set by their plain codes.
constexpr int32_t kNetworkModeExtendWirelessly = 20;
constexpr int32_t kNetworkModeExtendOverEthernet = 0;
constexpr int32_t kNetworkModeJoin = 1;

// Hands the status back unchanged and logs only a failure, so it can also wrap a final status that
// may be kMXPStatus_NoError.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### source: %s: %#m\n", what, status);
  return status;
}

// The key path of a setting of the device's default radio.
std::string _RadioPath(MXPPropertyCode code) { return RadioKeyPath_ForCode(-1, code); }

bool _IsReplaceFamily(uint32_t mode) {
  return mode == eBSConfigurationSettingsMode_Replace || mode == eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable;
}

// The gate for the carry-over: a mode not listed here is refused before anything is set on the
// target.
bool _CarriesOver(uint32_t mode) {
  return mode == eBSConfigurationSettingsMode_ExtendWirelessly || mode == eBSConfigurationSettingsMode_ExtendOverEthernet ||
         mode == eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto || _IsReplaceFamily(mode);
}

// Finds the source of `record` again, joining its network when the host is
// not on it; the record found, or `record` when the search gave none.
MXPStatus _FindSourceAgain(AssistantContextRef assistant, const Dictionary* record, bool changedSeed, bool longSearch,
                           Ref<Dictionary>* outRecord) {
  // The result goes to a Ref of its own first, so `outRecord` may be the very Ref that keeps
  // `record` alive, as in _WriteSettingsToSourceDevice(). On failure `*outRecord` keeps its old
  // value; on success without a find it gets another reference to `record`, which the restore step
  // recognizes by comparing pointers.
  Ref<Dictionary> found;
  const MXPStatus status = BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(
      assistant, record, changedSeed, longSearch, kPrompt, nullptr, &found);
  if (status != kMXPStatus_NoError) return _Fail("finding the source again", status);
  *outRecord = found ? found : Ref<Dictionary>::retain(const_cast<Dictionary*>(record));
  return kMXPStatus_NoError;
}

MXPStatus _AddIfPresent(Dictionary* import, const Dictionary* settings, const char* code) {
  Value* value = nullptr;
  const MXPStatus status = CFDictionaryGetTypedValue(settings, &value, "%ks", code);
  // A setting the source doesn't have is left out of the import and is no error; any other lookup
  // failure stops the carry-over.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return _Fail(code, status);
  import->set(code, ValuePtr::retain(value));
  return kMXPStatus_NoError;
}

// The source's device password, required.
MXPStatus _SourcePassword(const Dictionary* settings, String** outPassword) {
  // The string handed out is borrowed from `settings`. A caller that changes or drops that
  // dictionary has to retain the password first, as _CarryOverToReplace() does.
  Value* value = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(settings, &value, "syPW:CFString");
  if (status == kMXPStatus_NoError && !value) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Fail("the source's password", status);
  *outPassword = value->asString();
  return kMXPStatus_NoError;
}

// Sets each value in order; the first failure.
struct Setting {
  std::string path;
  ValuePtr value;
};
// Stops at the first failure without undoing anything: if the third of four settings fails, the
// first two stay set on the target and the fourth is never tried.
MXPStatus _SetInOrder(BSRef target, std::span<const Setting> settings) {
  for (const Setting& setting : settings) {
    const MXPStatus status = BSSetPropertyCF(target, setting.path.c_str(), setting.value.get());
    if (status != kMXPStatus_NoError) {
      WB_LOG(bs_config, kLogLevelError, "### source: setting %s: %#m\n", setting.path.c_str(), status);
      return status;
    }
  }
  return kMXPStatus_NoError;
}

// Modes 6, 7 and 8: the new base station joins the source's network.
MXPStatus _CarryOverToExtend(BSRef target, uint32_t mode, const Dictionary* sourceSettings, Dictionary* wifi) {
  Ref<Dictionary> import = Dictionary::create();
  import->set("WiFi", ValuePtr::retain(wifi));
  String* password = nullptr;
  MXPStatus status = _SourcePassword(sourceSettings, &password);
  if (status != kMXPStatus_NoError) return status;
  import->set("syPW", ValuePtr::retain(password));
  const bool join = mode == eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto;
  // A joining base station gets only "WiFi" and the password from the import dictionary. The other
  // two extend modes also take over these three settings when the source has them, and the IPv6
  // pair when the target has the feature.
  if (!join) {
    for (const char* code : {"tACL", "ntSV", "nMbr"}) {
      status = _AddIfPresent(import.get(), sourceSettings, code);
      if (status != kMXPStatus_NoError) return status;
    }
    if (BSHasFeature(target, MXPCode("ip6N"))) {
      import->set("6aut", wb::MakeBoolean(true));
      import->set("6cfg", wb::MakeNumber(1));
    }
  }
  status = BSImportFromDictionary(target, sourceSettings, import.get(), 0);
  if (status != kMXPStatus_NoError) return _Fail("importing the source's settings", status);
  // These follow the import so that they have the last word over anything it set. For
  // ExtendOverEthernet the target ends up with "bsNM" 0 on its default radio, "bsRM" 3, "bsDA"
  // true and "waCV" 768.
  std::vector<Setting> then;
  if (join) {
    then = {{"waCV", wb::MakeNumber(kBridgedWANConfiguration)},
            {_RadioPath(MXPCode("bsNM")), wb::MakeNumber(kNetworkModeJoin)},
            {"bsRM", wb::MakeNumber(kBridgeRadioMode)}};
    if (BSHasFeature(target, MXPCode("pSTA"))) then.push_back({_RadioPath(MXPCode("bsPE")), wb::MakeBoolean(true)});
  } else {
    const int32_t networkMode = mode == eBSConfigurationSettingsMode_ExtendWirelessly ? kNetworkModeExtendWirelessly
                                                                                      : kNetworkModeExtendOverEthernet;
    then = {{_RadioPath(MXPCode("bsNM")), wb::MakeNumber(networkMode)},
            {"bsRM", wb::MakeNumber(kBridgeRadioMode)},
            {"bsDA", wb::MakeBoolean(true)},
            {"waCV", wb::MakeNumber(kBridgedWANConfiguration)}};
  }
  return _SetInOrder(target, then);
}

// Modes 9 and 12: the new base station takes the source's place.
MXPStatus _CarryOverToReplace(BSRef target, const Dictionary* sourceSettings, Dictionary* import, Dictionary* wifi) {
  import->set("WiFi", ValuePtr::retain(wifi));
  import->remove("syNm");
  import->remove("syDN");
  // "syNm" and "syDN" are gone from `import` by now, but `sourceSettings` was not touched. The
  // password is read from `import`, the copy this function may change.
  String* password = nullptr;
  MXPStatus status = _SourcePassword(import, &password);
  if (status != kMXPStatus_NoError) return status;
  // Both strings get references of their own because the import call receives `import` as a
  // dictionary it may change, and they are needed after it.
  const Ref<String> keptPassword = Ref<String>::retain(password);
  Value* internetName = import->get("IDNm");
  const Ref<String> keptName =
      internetName && internetName->asString() ? Ref<String>::retain(internetName->asString()) : nullptr;
  status = BSImportFromDictionary(target, sourceSettings, import, 1);
  if (status != kMXPStatus_NoError) return _Fail("importing the source's settings", status);
  // The password is set again once the import is done, whatever the import did with it. The "IDNm"
  // name follows only if the target has the "IntD" feature and the source had a non-empty string
  // there.
  std::vector<Setting> then = {{"syPW", keptPassword}};
  if (BSHasFeature(target, MXPCode("IntD")) && keptName && !keptName->empty()) then.push_back({"IDNm", keptName});
  return _SetInOrder(target, then);
}

}  // namespace

// Builds a new array on every call. The source read passes null in its place when everything is to
// be read.
Ref<Array> _BSConfiguration_CopySourceReadList() {
  Ref<Array> list = Array::create();
  for (const char* code : kBSConfiguration_SourceReadList) list->append(wb::MakeString(code));
  return list;
}

MXPStatus _BSConfiguration_SetSourceBaseRecord(BSConfigurationContextRef context, const Dictionary* record) {
  if (!_BSConfiguration_IsGoodContext(context) || !record) return _Fail("new source record", kMXPStatus_BadArgument);
  // Passes the mode the context already has, so that only the source record is replaced.
  const MXPStatus status = BSConfiguration_SetModeSourceBaseAndSettings(
      context, context->settingsMode.load(std::memory_order_acquire), record, nullptr);
  // The handle reaches the device where the record says it is now.
  const BSRef source = _BSConfiguration_GetSourceRef(context);
  // Having no source handle yet is no failure: the record is stored, and
  // _ReadSettingsForSourceDevice() later creates the handle from it.
  if (status != kMXPStatus_NoError || !source) return status;
  return _Fail("pointing the source handle at its record", BSSetBrowseRecord(source, record));
}

void _BSConfiguration_ReleaseSourceRef(BSConfigurationContextRef context) {
  if (!_BSConfiguration_IsGoodContext(context)) return;
  BSRef source = nullptr;
  {
    // The handle is taken out under the lock and released after it, so BSRelease() doesn't run
    // with the context locked. A second call finds null and does nothing.
    std::lock_guard<std::mutex> lock(context->lock);
    source = std::exchange(context->sourceRef, nullptr);
  }
  if (source) BSRelease(source);
}

MXPStatus _ReadSettingsForSourceDevice(BSConfigurationContextRef context, bool readEverything) {
  WB_LOG(bs_config, kLogLevelTrace, "_ReadSettingsForSourceDevice: everything: %d\n", readEverything);
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("read: bad context", kMXPStatus_BadArgument);
  const Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
  if (!record) return _Fail("read: no source record", kMXPStatus_BadArgument);
  // An existing handle is used again. A new one is stored in the context before the read, so it
  // stays there even if the read fails, until _BSConfiguration_ReleaseSourceRef() lets it go.
  BSRef source = _BSConfiguration_GetSourceRef(context);
  if (!source) {
    const MXPStatus status = BSCreateWithRecord(&source, record.get());
    if (status != kMXPStatus_NoError) return _Fail("read: no handle for the source", status);
    if (!source) return _Fail("read: no handle for the source", kMXPStatus_NoMemory);
    std::lock_guard<std::mutex> lock(context->lock);
    context->sourceRef = source;
  }
  const Ref<Array> list = readEverything ? nullptr : _BSConfiguration_CopySourceReadList();
  return _BSConfiguration_ReadPropertiesForBase(context, list.get(), record.get(), source, true, false, true);
}

// Checks the mode, has the "WiFi" dictionary made for the target, then passes on to the extend or
// the replace carry-over. Nothing is set on the target until that dictionary exists, so a failure
// up to there leaves the target's settings as they were.
MXPStatus _BSConfiguration_UpdateSettingsWithSourceSettings(BSConfigurationContextRef context,
                                                            const Dictionary* sourceSettings) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_UpdateSettingsWithSourceSettings\n");
  if (!_BSConfiguration_IsGoodContext(context) || !sourceSettings)
    return _Fail("carry-over: bad context or no settings", kMXPStatus_BadArgument);
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  const uint32_t mode = context->settingsMode.load(std::memory_order_acquire);
  if (!target || !_BSConfiguration_CopySourceBaseRecord(context) || !_CarriesOver(mode)) {
    WB_LOG(bs_config, kLogLevelError, "### source: carry-over in mode %u: no target handle, no source record or "
                                      "not a mode that carries over\n", mode);
    return kMXPStatus_BadArgument;
  }
  // Filled for the replace family only, and so also the switch for the steps below: non-null means
  // replace, null means extend.
  Ref<Dictionary> import;
  if (_IsReplaceFamily(mode)) {
    // The copy is deep because _CarryOverToReplace() removes and sets entries, while the caller's
    // settings are const and still needed in their full form for the import.
    ValuePtr copy = ValueDeepCopy(sourceSettings, wb::Mutability::MutableContainers);
    import = copy && copy->asDictionary() ? Ref<Dictionary>::retain(copy->asDictionary()) : nullptr;
    if (!import) return _Fail("carry-over: the import dictionary", kMXPStatus_NoMemory);
  }
  Ref<Dictionary> wifi;
  MXPStatus status = _BSConfiguration_CopySourceWiFIPlistForImport(context, mode, import ? import.get() : sourceSettings,
                                                                   &wifi);
  if (status == kMXPStatus_NoError && !wifi) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) return _Fail("carry-over: the source's \"WiFi\"", status);
  return import ? _CarryOverToReplace(target, sourceSettings, import.get(), wifi.get())
                : _CarryOverToExtend(target, mode, sourceSettings, wifi.get());
}

// The order matters: find the source, store its record, read it, apply the changes, write, then
// wait for it to come back. Storing the record before the read points an existing handle at the
// address where the source was just found.
MXPStatus _WriteSettingsToSourceDevice(BSConfigurationContextRef context, const Dictionary* changes,
                                       bool* outSourceGone) {
  WB_LOG(bs_config, kLogLevelTrace, "_WriteSettingsToSourceDevice\n");
  if (!_BSConfiguration_IsGoodContext(context) || !changes || changes->empty())
    return _Fail("write: bad context or no changes", kMXPStatus_BadArgument);
  Ref<Dictionary> record = _BSConfiguration_CopySourceBaseRecord(context);
  if (!_BSConfiguration_RecordName(record.get())) return _Fail("write: no source record or no name", kMXPStatus_BadArgument);
  AssistantContextRef assistant = context->assistant;
  MXPStatus status = _FindSourceAgain(assistant, record.get(), !kChangedSeed, !kLongSearch, &record);
  if (status == kMXPStatus_NoError) status = _BSConfiguration_SetSourceBaseRecord(context, record.get());
  if (status == kMXPStatus_NoError) status = _ReadSettingsForSourceDevice(context, true);
  if (status != kMXPStatus_NoError) return status;
  // Fetched only now, since the read above creates the handle when the context had none.
  const BSRef source = _BSConfiguration_GetSourceRef(context);
  if (!source) return _Fail("write: no source handle after the read", kMXPStatus_NotFound);
  for (const Dictionary::Entry& change : *changes) {
    const String* key = change.key ? change.key->asString() : nullptr;
    // A key that is no string or too long is skipped and the rest still applies; a key of exactly
    // the maximum length is accepted. A change that the handle refuses, by contrast, ends the step
    // before the write, so a partly applied set isn't written.
    if (!key || key->str().size() > kBSConfiguration_SourceKeyPathMaxBytes) {
      WB_LOG(bs_config, kLogLevelError, "### source: a change whose key is no key path of up to %zu bytes is "
                                        "skipped\n", kBSConfiguration_SourceKeyPathMaxBytes);
      continue;
    }
    status = BSSetPropertyCF(source, key->str().c_str(), change.value.get());
    if (status != kMXPStatus_NoError) {
      WB_LOG(bs_config, kLogLevelError, "### source: changing %s: %#m\n", key->str().c_str(), status);
      return status;
    }
  }
  // A plain pointer obtained from `record`. Its last use has to stay ahead of the final search,
  // which replaces `record`.
  const String* name = _BSConfiguration_RecordName(record.get());
  {
    BSConfigurationPhase phase("Write source settings");
    BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_WriteStart, kMXPStatus_NoError, name);
    bool minimal = false;
    Ref<Array> interruptions;
    status = BSWriteWithMinimalRestart(source, &minimal, &interruptions);
    if (status == kMXPStatus_NoError && minimal)
      WB_LOG(bs_config, kLogLevelInfo, "Had minimal restart with interruptions: %@\n", interruptions.get());
    // After a failed write the progress callback has seen WriteStart but gets no WriteComplete;
    // the returned status is what tells the caller.
    if (status != kMXPStatus_NoError) return _Fail("writing the source", status);
    BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_WriteComplete, kMXPStatus_NoError,
                                   name);
  }
  // Set only after a successful write. An earlier return leaves the caller's variable as it was,
  // so it should be initialized.
  if (outSourceGone) *outSourceGone = false;
  // Without a seed in the record, the search for a changed seed has no old value to compare with,
  // so a fixed pause comes before it. A source with a seed goes straight to the search.
  if (!BSUtilities_HasHailnetSeed(record.get())) {
    BSConfigurationPhase phase("No hailnet seed pause");
    status = BSAssistant_SleepSecs(assistant, kBSConfiguration_NoSeedPauseSecs);
    // Whatever ended the pause early is logged with its own text but returned as
    // kMXPStatus_Cancelled.
    if (status != kMXPStatus_NoError) return _Fail("the pause for a source without a seed", kMXPStatus_Cancelled);
  }
  BSConfigurationPhase phase("Waiting for source base");
  // The record found now replaces the one in the context, so later steps reach the source where it
  // is after the write.
  status = _FindSourceAgain(assistant, record.get(), kChangedSeed, kLongSearch, &record);
  if (status == kMXPStatus_NoError) status = _BSConfiguration_SetSourceBaseRecord(context, record.get());
  return status;
}

// `ref` may be the context's source handle, another handle of the caller's, or null, in which case
// a handle is made here for the length of the step. The caller keeps ownership of the handle it
// passes.
MXPStatus _RestoreDefaultsAndOptionallyWaitForDevice(BSConfigurationContextRef context, const Dictionary* record,
                                                     BSRef ref) {
  WB_LOG(bs_config, kLogLevelTrace, "_RestoreDefaultsAndOptionallyWaitForDevice\n");
  if (!_BSConfiguration_IsGoodContext(context) || !_BSConfiguration_RecordName(record))
    return _Fail("restore: bad context, no record or no name", kMXPStatus_BadArgument);
  AssistantContextRef assistant = context->assistant;
  Ref<Dictionary> found;
  MXPStatus status = _FindSourceAgain(assistant, record, !kChangedSeed, !kLongSearch, &found);
  if (status != kMXPStatus_NoError) return status;
  // The same pointer means the search gave no new record, so there is nothing to adopt.
  if (found.get() != record) {
    // The context's own handle is updated through the context, which keeps its stored record and
    // the handle in step. Another handle is updated alone. If `ref` and the context's handle are
    // both null, this branch is taken too and just the stored record changes.
    if (ref == _BSConfiguration_GetSourceRef(context)) status = _BSConfiguration_SetSourceBaseRecord(context, found.get());
    else if (ref) status = BSSetBrowseRecord(ref, found.get());
    if (status != kMXPStatus_NoError) return _Fail("restore: adopting the source found", status);
  }
  // A handle of this step's own is released at its end.
  struct OwnHandle {
    BSRef ref = nullptr;
    // The destructor covers the many early returns below. A handle passed in by the caller is
    // never put into `own`, so it isn't released here.
    ~OwnHandle() { if (ref) BSRelease(ref); }
  } own;
  if (!ref) {
    status = BSCreateWithRecord(&own.ref, found.get());
    if (status == kMXPStatus_NoError && !own.ref) status = kMXPStatus_NoMemory;
    if (status != kMXPStatus_NoError) return _Fail("restore: no handle for the source", status);
    ref = own.ref;
  }
  const Ref<Array> list = _BSConfiguration_CopySourceReadList();
  status = _BSConfiguration_ReadPropertiesForBase(context, list.get(), found.get(), ref, true, false, false);
  if (status != kMXPStatus_NoError) return status;
  // The host is on the source's network when it is associated with one of
  // the source's radios.
  Ref<String> network, bssid;
  // Has to be asked before the restore, because the source's network, and with it the host's
  // association, may be gone afterwards.
  status = BSAssistant_CopyCurrentNetworkAssociationInfo(assistant, &network, &bssid);
  // kMXPStatus_NotFound means the host has no association to report. It counts as not being on the
  // source's network, and the restore goes ahead.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound)
    return _Fail("restore: the host's network", status);
  // A matching network name alone is not enough, since other base stations can serve the same
  // name; the BSSID must be one of the addresses in the source's record.
  const bool hostOnSourceNetwork = status == kMXPStatus_NoError && network && bssid &&
                                   BSUtilities_RecordHasMACAddress(found.get(), bssid->str().c_str());
  const String* name = _BSConfiguration_RecordName(found.get());
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_WriteStart, kMXPStatus_NoError, name);
  status = BSRestoreDefaults(ref);
  if (status != kMXPStatus_NoError) return _Fail("restoring the source's defaults", status);
  BSAssistant_ProgressWithString(assistant, eBSConfigurationProgressSelector_WriteComplete, kMXPStatus_NoError, name);
  // A host that reaches the source some other way, for example by Ethernet, has no network to
  // leave and is done here.
  if (!hostOnSourceNetwork) return kMXPStatus_NoError;
  // The source restarts with its factory network: the host leaves the one
  // it was on and waits until that one is gone.
  WB_LOG(bs_config, kLogLevelInfo, "networkWillGoAway \n");
  status = _DisassociateNetwork(assistant);
  // Old scan results could still list the network that is going away, so the cache is emptied
  // before the scan that waits for it to disappear. A failure in any of these three calls skips
  // the ones after it, and its status is returned although the defaults were already restored.
  if (status == kMXPStatus_NoError) status = BSAssistant_ClearScanCache(assistant);
  if (status == kMXPStatus_NoError) status = BSAssistant_ScanForNetworkUntilBaseNOTFound(assistant, network.get(), found.get());
  return _Fail("restore: leaving the source's network", status);
}
