// Setup options into the target's device model. The options hold passwords:
// no option dictionary, password or settings copy appears in a log line,
// only keys, modes and statuses.
#include "engines/configuration/bs_configuration_setup_options.h"

#include "core/values/cf_typed_value.h"
#include "core/values/radio_key_path.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_header.h"
#include "device/properties/property_validation.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_internal.h"
#include "engines/configuration/bs_configuration_read.h"

#include <initializer_list>
#include <string>
#include <vector>

using wb::Data;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// A required option that is missing.
constexpr MXPStatus kMissingOption = kMXPStatus_NoMemory;  // -6728

// Written to "waCV" when a target that is already configured joins a network.
constexpr int32_t kWANConfigChoice_KeepCurrent = 768;
// The mask picks bits 16 and 0; the value wanted has bit 16 set and bit 0 clear.
constexpr uint32_t kSecurityFlags_SimpleWANMask = 0x10001;
constexpr uint32_t kSecurityFlags_SimpleWAN = 0x10000;

// Hands the status back unchanged and logs only failures, so it can wrap a function's last result
// whether or not that succeeded. Where callers wrap it again, one failure logs a line per level,
// innermost first. `what` must stay a fixed description and never hold an option's value.
MXPStatus _Fail(const char* what, MXPStatus status) {
  if (status != kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelError, "### setup options: %s: %#m\n", what, status);
  return status;
}

// An option of one kind: kMXPStatus_NotFound when absent, kMXPStatus_WrongKind
// for a value of another kind. Borrowed from the options.
MXPStatus _GetString(const Dictionary* options, const char* key, const String** outValue) {
  // The output is null after any failure. Callers of optional options rely on this: _Optional
  // turns absence into success, and the pointer alone then tells whether the option was given.
  String* value = nullptr;
  const MXPStatus status = CFDictionaryGetTypedValue(options, &value, "%ks:CFString", key);
  *outValue = status == kMXPStatus_NoError ? value : nullptr;
  return status;
}
// Follows the same contract as _GetString, including the null output on failure.
MXPStatus _GetDictionary(const Dictionary* options, const char* key, const Dictionary** outValue) {
  Dictionary* value = nullptr;
  const MXPStatus status = CFDictionaryGetTypedValue(options, &value, "%ks:CFDictionary", key);
  *outValue = status == kMXPStatus_NoError ? value : nullptr;
  return status;
}
// A required option: its absence is kMissingOption.
MXPStatus _Required(MXPStatus lookup) { return lookup == kMXPStatus_NotFound ? kMissingOption : lookup; }
// An optional one: its absence is no failure.
MXPStatus _Optional(MXPStatus lookup) { return lookup == kMXPStatus_NotFound ? kMXPStatus_NoError : lookup; }

// Radio settings are addressed by a key path built from the code, whereas _SetText and the ByCode
// setters pass the code itself.
std::string _RadioPath(MXPPropertyCode code) { return RadioKeyPath_ForCode(-1, code); }

// The model keeps its own reference to the values it is given.
MXPStatus _SetRadioValue(BSRef ref, MXPPropertyCode code, const Value* value) {
  // The path string is a temporary that lives until the call returns, so the pointer from c_str()
  // is valid only for the call itself. The cast only fits the setter's parameter type.
  return BSSetPropertyCF(ref, _RadioPath(code).c_str(), const_cast<Value*>(value));
}
// The number is released when this statement ends; the reference the model keeps is what lets the
// value outlive it.
MXPStatus _SetRadioInt(BSRef ref, MXPPropertyCode code, int32_t value) {
  return _SetRadioValue(ref, code, wb::MakeNumber(value).get());
}
MXPStatus _SetRadioBool(BSRef ref, MXPPropertyCode code, bool value) {
  return _SetRadioValue(ref, code, wb::MakeBoolean(value).get());
}

// For the texts held outside the radios: the device name and the passwords stored under "syPW",
// "auNP" and "fssp".
MXPStatus _SetText(BSRef ref, MXPPropertyCode code, const String* text) {
  return BSSetPropertyCFByCode(ref, code, const_cast<String*>(text));
}

// The getter deals in signed numbers; the cast keeps all 32 bits, so a set top bit survives. The
// flags mean something only when the status is success, which each caller checks first.
MXPStatus _GetFlags(BSRef ref, const char* code, uint32_t* outFlags) {
  int32_t flags = 0;
  const MXPStatus status = BSGetPropertyInt(ref, code, &flags);
  *outFlags = static_cast<uint32_t>(flags);
  return status;
}

// The target's handle of a live context, or null.
BSRef _Target(BSConfigurationContextRef context) {
  // A bad context and a context without a target both come out as null, so the callers need a
  // single test and answer both with kMXPStatus_BadArgument.
  return _BSConfiguration_IsGoodContext(context) ? _BSConfiguration_GetTargetRef(context) : nullptr;
}

// The texts the options gave that are longer than the device takes: each
// is logged by its code (never its value, which may be a password) and the
// whole is refused with the status a device gives such a text, before the
// write reaches the device.
MXPStatus _RefuseTooLongTexts(BSRef target, std::initializer_list<MXPPropertyCode> codes) {
  std::vector<BSPropertyProblem> problems;
  // The check reads the texts from the target's model, so it must run after they have been written
  // there.
  BSValidateProperties(target, codes.begin(), codes.size(), &problems);
  MXPStatus status = kMXPStatus_NoError;
  for (const BSPropertyProblem& problem : problems) {
    // Only length is judged here; other kinds of problem neither fail the options nor get logged.
    if (problem.problem != kBSProblem_TooLong) continue;
    WB_LOG(bs_config, kLogLevelError, "### setup options: '%C' is longer than the device takes\n", problem.property);
    // No early return: one long text is enough to fail, but the loop goes on so that the log names
    // the others too.
    status = kMXPStatus_SizeOutOfRange;
  }
  return status;
}

// Finds the device on the network it was seen on and reads all of it.
MXPStatus _JoinAndReadTarget(BSConfigurationContextRef context, const Dictionary* scanRecord) {
  // Stays null when the search succeeds without handing back a record; the context's present
  // target is then used, if it has one.
  Ref<Dictionary> found;
  {
    // The inner block ends this phase as soon as the search is over, before the target is adopted
    // and the reading phase begins.
    BSConfigurationPhase phase("Joining/browsing for target");
    const MXPStatus status =
        BSAssistant_JoinNetworkAndBrowseForTheBaseStation(context->assistant, scanRecord, false, &found);
    if (status != kMXPStatus_NoError) return _Fail("finding the target on its network", status);
  }
  if (found) {
    const MXPStatus status = BSConfiguration_SetTargetBase(context, found.get());
    if (status != kMXPStatus_NoError) return _Fail("adopting the target found", status);
  }
  // Record and handle are fetched only now, because adopting the found device may have changed
  // both. The record is held by a reference of its own for the length of the read.
  const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  if (!record || !target) return _Fail("no target after the search", kMXPStatus_NotFound);
  BSConfigurationPhase phase("Reading target settings");
  return _Fail("reading the target",
               _BSConfiguration_ReadPropertiesForBase(context, nullptr, record.get(), target, false, false, true));
}

// There are two ways to a target. Options with a target record must also hold its settings, and
// both are adopted as given. Options without one must name the target's network, and the device is
// then searched for and read.
MXPStatus _SetTarget(BSConfigurationContextRef context, const Dictionary* options) {
  const Dictionary* record = nullptr;
  MXPStatus status = _GetDictionary(options, kBSAutoGuessSetupOptionKey_TargetBase, &record);
  if (status == kMXPStatus_NoError) {
    const Dictionary* settings = nullptr;
    status = _Required(_GetDictionary(options, kBSAutoGuessSetupOptionKey_TargetSettings, &settings));
    if (status != kMXPStatus_NoError) return _Fail("the target's settings", status);
    return _Fail("the target", BSConfiguration_SetTargetBaseAndSettings(context, record, settings));
  }
  // Only absence leads on to the network search. A record of the wrong kind is a failure, so a
  // malformed option cannot quietly start a search.
  if (status != kMXPStatus_NotFound) return _Fail("the target", status);
  const Dictionary* network = nullptr;
  status = _Required(_GetDictionary(options, kBSAutoGuessSetupOptionKey_TargetNetwork, &network));
  if (status != kMXPStatus_NoError) return _Fail("the target's network", status);
  return _JoinAndReadTarget(context, network);
}

// Collects and checks the options first and writes from BSConfiguration_SetSettingsToJoinNetwork
// onwards, so a missing or malformed option leaves the join settings unwritten.
MXPStatus _ApplyJoin(BSConfigurationContextRef context, const Dictionary* options, BSRef target) {
  const Dictionary* network = nullptr;
  MXPStatus status = _Required(_GetDictionary(options, kBSAutoGuessSetupOptionKey_SourceNetwork, &network));
  if (status != kMXPStatus_NoError) return _Fail("the network to join", status);
  // Open stands unless the bridge fills in a mode from the scan record.
  int securityMode = kWiFiSecurityMode_Open;
  WiFiUtilsBridge_NetworkIsSecure(network, &securityMode, nullptr);
  // The target is not set up with this WEP mode; the mixed WPA/WPA2 personal mode is written in
  // its place.
  if (securityMode == kWiFiSecurityMode_WEPGroupCipher) securityMode = kWiFiSecurityMode_WPAWPA2Personal;
  const String* networkPassword = nullptr;
  status = _Optional(_GetString(options, kBSAutoGuessSetupOptionKey_NetworkPassword, &networkPassword));
  if (status != kMXPStatus_NoError) return _Fail("the network password", status);
  const String* basePassword = nullptr;
  // Declared at function level because basePassword only borrows the text: it has to live until
  // the password is written, well after the block that creates it.
  Ref<String> defaultPassword;
  status = _GetString(options, kBSAutoGuessSetupOptionKey_BasePassword, &basePassword);
  // Absence is forgiven for a streaming product only. For any other target the status stays
  // kMXPStatus_NotFound and the join fails below; a value of the wrong kind fails for both.
  if (status == kMXPStatus_NotFound) {
    // A streaming product keeps the password it has after a reset.
    const Ref<Dictionary> record = _BSConfiguration_CopyTargetBrowseRecord(context);
    if (BSUtilities_IsSonacastProductRecord(record.get())) {
      defaultPassword = wb::MakeString(MXPDefaultDevicePassword());
      basePassword = defaultPassword.get();
      status = kMXPStatus_NoError;
    }
  }
  if (status != kMXPStatus_NoError) return _Fail("the base password", status);
  const String* streamingPassword = nullptr;
  status = _Optional(_GetString(options, kBSAutoGuessSetupOptionKey_SonacastPassword, &streamingPassword));
  if (status != kMXPStatus_NoError) return _Fail("the streaming password", status);
  // The step that stores the mode and the radio settings comes first; the passwords follow only if
  // it succeeded.
  status = BSConfiguration_SetSettingsToJoinNetwork(context, network, securityMode, networkPassword);
  if (status == kMXPStatus_NoError) status = _SetText(target, MXPCode("syPW"), basePassword);
  // Without this option the streaming password in the model is left as it is.
  if (status == kMXPStatus_NoError && streamingPassword) status = _SetText(target, MXPCode("auNP"), streamingPassword);
  return _Fail("the join settings", status);
}

// Serves both the plain creation of a network and the replacement of a source that cannot be
// configured. Network name, network password and base password are all required, and they are
// checked before the first write.
MXPStatus _ApplyCreate(BSConfigurationContextRef context, const Dictionary* options, BSRef target) {
  const String* name = nullptr;
  const String* networkPassword = nullptr;
  const String* basePassword = nullptr;
  MXPStatus status = _Required(_GetString(options, kBSAutoGuessSetupOptionKey_NetworkName, &name));
  if (status == kMXPStatus_NoError)
    status = _Required(_GetString(options, kBSAutoGuessSetupOptionKey_NetworkPassword, &networkPassword));
  if (status == kMXPStatus_NoError)
    status = _Required(_GetString(options, kBSAutoGuessSetupOptionKey_BasePassword, &basePassword));
  // Only the kind is checked, since no output is requested: a value that does not read as a bool
  // fails the set-up, while absence is accepted.
  if (status == kMXPStatus_NoError)
    status = _Optional(CFDictionaryGetTypedValue(options, nullptr, "%ks:bool", kBSAutoGuessSetupOptionKey_SkipInternetTests));
  if (status != kMXPStatus_NoError) return _Fail("the options of a new network", status);
  // Both modes chosen below are WPA modes, so a target lacking the feature is refused rather than
  // left open.
  if (!BSHasFeature(target, MXPCode("WPA-"))) return _Fail("a target without WPA", kMXPStatus_Unsupported);
  // A target with "WPA-" and "AES-" gets WPA2 personal; one with "WPA-" alone gets WPA personal.
  const BSSecMode securityMode =
      BSHasFeature(target, MXPCode("AES-")) ? kWiFiSecurityMode_WPA2Personal : kWiFiSecurityMode_WPAPersonal;
  status = BSConfiguration_SetSettingsToCreateNetwork(context, name, securityMode, networkPassword, false);
  if (status == kMXPStatus_NoError) status = _SetText(target, MXPCode("syPW"), basePassword);
  // Guest options are applied once the main network's settings are in place; without a guest
  // switch in the options this changes nothing.
  if (status == kMXPStatus_NoError) status = _BSConfiguration_UpdateSettingsWithGuestNetworkOptions(context, options);
  if (status != kMXPStatus_NoError) return _Fail("the settings of a new network", status);
  const String* diskPassword = nullptr;
  status = _Optional(_GetString(options, kBSAutoGuessSetupOptionKey_DiskSharing_Password, &diskPassword));
  // "bsFM" and the password go together: with no password given, neither is touched, and the
  // password is written only if "bsFM" was accepted.
  if (status == kMXPStatus_NoError && diskPassword) {
    status = BSSetPropertyIntByCode(target, MXPCode("bsFM"), 1);
    if (status == kMXPStatus_NoError) status = _SetText(target, MXPCode("fssp"), diskPassword);
  }
  return _Fail("the disk-sharing password", status);
}

// Restoring may go without an entry, and null is then passed on. Replacing the configuration needs
// both the entry and a base password.
MXPStatus _ApplyChangeLogEntry(BSConfigurationContextRef context, const Dictionary* options, BSRef target,
                               bool replace) {
  const Dictionary* entry = nullptr;
  MXPStatus status = _GetDictionary(options, kBSAutoGuessSetupOptionKey_ConfigChangeLogDict, &entry);
  // The same lookup is judged by two rules: absence is -6728 when replacing and no failure when
  // restoring. A wrong kind fails in either case.
  status = replace ? _Required(status) : _Optional(status);
  if (status != kMXPStatus_NoError) return _Fail("the change-log entry", status);
  if (!replace) return _Fail("the entry to restore", _BSConfiguration_SetModeRestore(context, entry));
  const String* basePassword = nullptr;
  // Looked up before the mode is set, so that a missing password stops the work before the entry
  // is applied.
  status = _Required(_GetString(options, kBSAutoGuessSetupOptionKey_BasePassword, &basePassword));
  if (status == kMXPStatus_NoError) status = _BSConfiguration_SetModeReplaceConfiguration(context, entry);
  // Written after the entry has been applied, so the password from the options is the one that
  // stands.
  if (status == kMXPStatus_NoError) status = _SetText(target, MXPCode("syPW"), basePassword);
  return _Fail("the configuration to replace", status);
}

// The source's record is required; its settings are optional and are not even looked up when
// readSettings is false. The caller's null then stays in *outSettings, which is why callers must
// initialise it.
MXPStatus _GetSource(const Dictionary* options, bool readSettings, const Dictionary** outRecord,
                     const Dictionary** outSettings) {
  MXPStatus status = _Required(_GetDictionary(options, kBSAutoGuessSetupOptionKey_SourceBase, outRecord));
  if (status == kMXPStatus_NoError && readSettings)
    status = _Optional(_GetDictionary(options, kBSAutoGuessSetupOptionKey_SourceSettings, outSettings));
  return _Fail("the source base station", status);
}

// Removes each key from every radio of the "WiFi" dictionary.
MXPStatus _RemoveRadioKeys(Dictionary* wifi, std::initializer_list<const char*> keys) {
  // A null value removes the key, and band 0 addresses every radio. The first failure ends the
  // loop with earlier keys already gone, which does no harm to the source because the dictionary
  // is a working copy.
  for (const char* key : keys) {
    const MXPStatus status = BSUtilities_SetRadioValueForBand(wifi, 0, key, nullptr);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// Trims in stages, and each mode leaves when it has lost enough. Every mode loses the first list.
// The two replace modes stop after that, save for "pSTA". The others lose four more keys. An
// Ethernet extension then stops, the rest lose another list, and joining a network or extending by
// the Vanto mode loses a last one.
MXPStatus _TrimWiFiForImport(BSConfigurationContextRef context, uint32_t mode, const Data* sourceFeatures,
                             Dictionary* wifi) {
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  // An imported feature is kept only if the target has it and the source's capability list names
  // it too. One side alone is not enough.
  const auto bothHave = [&](MXPPropertyCode code) {
    return BSHasFeature(target, code) && BSAssistant_CodeListContainsCode(sourceFeatures, code);
  };
  // Guest networks sit under "vaps" in each radio, which goes as a whole unless both devices have
  // "GstN".
  const bool dropGuests = !bothHave(MXPCode("GstN"));
  MXPStatus status = _RemoveRadioKeys(
      wifi, {"raSk", "raNN", "raGK", "raHW", "raRo", "raDe", "ra1C", "raMO", "raPo", "raDt", "raEV", "phymodes",
             "maxclients", "raMA", "eap_server", "status", "interface", "ampdu", "sku", "country", "iso_cc", "bssid",
             "dotD", "dotH", "legacywds", "eaRA", "raKS", "raSI", "raWI"});
  if (status != kMXPStatus_NoError) return status;
  if (dropGuests) status = _RemoveRadioKeys(wifi, {"vaps"});
  if (status != kMXPStatus_NoError) return status;
  // A replacement takes over nearly everything, so the trimming ends here. "pSTA" stays only where
  // both devices have that feature; otherwise it is removed as well.
  if (mode == eBSConfigurationSettingsMode_Replace || mode == eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable)
    return bothHave(MXPCode("pSTA")) ? kMXPStatus_NoError : _RemoveRadioKeys(wifi, {"pSTA"});
  status = _RemoveRadioKeys(wifi, {"raSt", "pSTA", "raCA", "raCh"});
  if (status != kMXPStatus_NoError) return status;
  if (mode == eBSConfigurationSettingsMode_ExtendWirelessly || mode == eBSConfigurationSettingsMode_ExtendOverEthernet) {
    // Must come after the removal above, which would otherwise take the new value away. Both
    // extension modes thus end with "raCA" true, whatever the source held.
    status = BSUtilities_SetRadioValueForBand(wifi, 0, "raCA", wb::MakeBoolean(true));
    // One exit for two cases: a failure, or an Ethernet extension that is finished with success. A
    // wireless extension carries on and loses the next list too.
    if (status != kMXPStatus_NoError || mode == eBSConfigurationSettingsMode_ExtendOverEthernet) return status;
  }
  status = _RemoveRadioKeys(wifi, {"wdFl", "raFl", "raI1", "raTm", "raAu", "raAc", "raSe", "raRe", "raF2", "raI2",
                                   "raT2", "raU2", "raC2", "raS2", "raR2", "raCi"});
  if (status != kMXPStatus_NoError) return status;
  // These two modes also drop the keys that a plain wireless extension still carries over, such as
  // "mxEn" and "dWDS".
  if (mode == eBSConfigurationSettingsMode_JoinNetwork || mode == eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto)
    status = _RemoveRadioKeys(wifi, {"raCl", "raEA", "raKT", "raWC", "raMu", "rTSN", "mxEn", "dWDS", "dwFl"});
  return status;
}

}  // namespace

// Runs in a fixed order: choose the target, set its WAN flags, apply the options of the current
// mode, take over the source, then write the name and check lengths. The settings mode must have
// been set beforehand. The first failure returns at once, and what was written to the model by
// then stays there.
MXPStatus _BSConfiguration_UpdateSettingsWithConfigOptions(BSConfigurationContextRef context,
                                                           const Dictionary* options) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_UpdateSettingsWithConfigOptions\n");
  if (!_BSConfiguration_IsGoodContext(context)) return _Fail("bad context", kMXPStatus_NotInitialized);
  // Read once into a local, because the steps below store a mode of their own in the context; the
  // switch and the source step must both see the mode the caller chose.
  const uint32_t mode = context->settingsMode.load(std::memory_order_acquire);
  if (!options || mode == eBSConfigurationSettingsMode_None) return _Fail("no options or mode", kMXPStatus_BadArgument);
  const String* baseName = nullptr;
  // Required in every mode. It is looked up before the target is touched, although it is written
  // near the end, so that its absence costs no search for the device.
  MXPStatus status = _GetString(options, kBSAutoGuessSetupOptionKey_BaseName, &baseName);
  if (status != kMXPStatus_NoError) return _Fail("the base name", status);
  status = _SetTarget(context, options);
  if (status != kMXPStatus_NoError) return status;
  // Needs the target chosen just above, since it reads that device's flags.
  status = BSConfiguration_SetupSecureWANManagementFlags(context);
  if (status != kMXPStatus_NoError) return status;
  // Fetched after _SetTarget, which may have replaced the handle. It is not null here: the WAN
  // step above fails when there is no target.
  const BSRef target = _BSConfiguration_GetTargetRef(context);
  // Both stay null in modes without a source, and the null record is what skips the source step
  // below.
  const Dictionary* sourceRecord = nullptr;
  const Dictionary* sourceSettings = nullptr;
  switch (mode) {
    case eBSConfigurationSettingsMode_JoinNetwork:
      status = _ApplyJoin(context, options, target);
      break;
    case eBSConfigurationSettingsMode_Restore:
    case eBSConfigurationSettingsMode_ReplaceConfiguration:
      status = _ApplyChangeLogEntry(context, options, target, mode == eBSConfigurationSettingsMode_ReplaceConfiguration);
      break;
    case eBSConfigurationSettingsMode_ExtendWirelessly:
    case eBSConfigurationSettingsMode_ExtendWirelesslyJoinVanto:
    case eBSConfigurationSettingsMode_ExtendOverEthernet:
    case eBSConfigurationSettingsMode_Replace:
      status = _GetSource(options, true, &sourceRecord, &sourceSettings);
      break;
    case eBSConfigurationSettingsMode_ReplaceSourceIsUnconfigurable:
      // The source cannot supply settings in this mode, so only its record is taken and the
      // network is built from the options as in a creation.
      status = _GetSource(options, false, &sourceRecord, &sourceSettings);
      if (status == kMXPStatus_NoError) status = _ApplyCreate(context, options, target);
      break;
    case eBSConfigurationSettingsMode_CreateNetwork:
      status = _ApplyCreate(context, options, target);
      break;
    default:
      WB_LOG(bs_config, kLogLevelError, "### setup options: settings mode %u has no options\n", mode);
      return kMXPStatus_Unsupported;
  }
  if (status != kMXPStatus_NoError) return status;
  // The mode the options were applied for: the create step of mode 12 sets
  // mode 1 on its way.
  if (sourceRecord) status = BSConfiguration_SetModeSourceBaseAndSettings(context, mode, sourceRecord, sourceSettings);
  // Written after the source step, so the name from the options prevails over one that step may
  // have set.
  if (status == kMXPStatus_NoError) status = _SetText(target, MXPCode("syNm"), baseName);
  if (status != kMXPStatus_NoError) return _Fail("the source and the name", status);
  // Runs when all the texts are in the model, whichever branch wrote them. The guest network's
  // name is not in this list because the guest step checks it itself.
  return _RefuseTooLongTexts(target, {MXPCode("syNm"), MXPCode("syPW"), MXPCode("raNm"), MXPCode("auNP")});
}

MXPStatus BSConfiguration_SetSettingsToJoinNetwork(BSConfigurationContextRef context, const Dictionary* scanRecord,
                                                   BSSecMode securityMode, const String* password) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetSettingsToJoinNetwork: security mode %d\n", securityMode);
  const BSRef target = _Target(context);
  if (!target || !scanRecord) return _Fail("joining: bad argument", kMXPStatus_BadArgument);
  // Stored with release order to pair with the acquire load in
  // _BSConfiguration_UpdateSettingsWithConfigOptions.
  context->settingsMode.store(eBSConfigurationSettingsMode_JoinNetwork, std::memory_order_release);
  {
    // The lock covers only the swap of the record; the block ends before the model is written, so
    // it is not held across those calls.
    std::lock_guard<std::mutex> lock(context->lock);
    // This keeps a reference, not a copy: the context shares the scan record with the caller.
    context->joinNetwork = Ref<Dictionary>::retain(const_cast<Dictionary*>(scanRecord));
  }
  const String* name = WiFiUtilsBridge_ScanInfoNetworkName(scanRecord);
  if (!name) return _Fail("joining: no network name", kMXPStatus_NotFound);
  uint32_t flags = 0;
  MXPStatus status = _GetFlags(target, "syFl", &flags);
  // A device that already has a configuration keeps its WAN setup. For one still flagged as
  // unconfigured, "waCV" is left alone.
  if (status == kMXPStatus_NoError && !(flags & kBSSystemFlag_Unconfigured))
    status = BSSetPropertyIntByCode(target, MXPCode("waCV"), kWANConfigChoice_KeepCurrent);
  if (status == kMXPStatus_NoError) status = _SetRadioInt(target, MXPCode("bsNM"), 1);
  if (status == kMXPStatus_NoError) status = _SetRadioValue(target, MXPCode("raNm"), name);
  if (status == kMXPStatus_NoError) status = _SetRadioInt(target, MXPCode("bsSM"), securityMode);
  // An open network never gets a password, even if one was passed. A secured network without a
  // password is accepted, and the key in the model then stays as it was.
  if (status == kMXPStatus_NoError && password && securityMode != kWiFiSecurityMode_Open)
    status = _SetRadioValue(target, MXPCode("bsSK"), password);
  if (status == kMXPStatus_NoError) status = BSSetPropertyIntByCode(target, MXPCode("bsRM"), 3);
  // Written only where the device has the feature; a target without "pSTA" joins without this
  // setting.
  if (status == kMXPStatus_NoError && BSHasFeature(target, MXPCode("pSTA")))
    status = _SetRadioBool(target, MXPCode("bsPE"), true);
  return _Fail("joining", status);
}

// The last parameter is unnamed and has no effect. Unlike joining, creating a secured network
// requires a password.
MXPStatus BSConfiguration_SetSettingsToCreateNetwork(BSConfigurationContextRef context, const String* name,
                                                     BSSecMode securityMode, const String* password, bool) {
  WB_LOG(bs_config, kLogLevelTrace, "BSConfiguration_SetSettingsToCreateNetwork: security mode %d\n", securityMode);
  const BSRef target = _Target(context);
  if (!target || !name || (securityMode != kWiFiSecurityMode_Open && !password))
    return _Fail("creating: bad argument", kMXPStatus_BadArgument);
  context->settingsMode.store(eBSConfigurationSettingsMode_CreateNetwork, std::memory_order_release);
  // Creating writes 0 to "bsNM" and 0 to "bsRM", where joining writes 1 and 3. Both functions
  // write both settings, so either one replaces what the other left.
  MXPStatus status = _SetRadioInt(target, MXPCode("bsNM"), 0);
  if (status == kMXPStatus_NoError) status = _SetRadioValue(target, MXPCode("raNm"), name);
  if (status == kMXPStatus_NoError) status = _SetRadioInt(target, MXPCode("bsSM"), securityMode);
  if (status == kMXPStatus_NoError && securityMode != kWiFiSecurityMode_Open)
    status = _SetRadioValue(target, MXPCode("bsSK"), password);
  if (status == kMXPStatus_NoError) status = _SetRadioBool(target, MXPCode("dWDS"), true);
  if (status == kMXPStatus_NoError) status = BSSetPropertyIntByCode(target, MXPCode("bsRM"), 0);
  return _Fail("creating", status);
}

// Acts on a target still flagged as unconfigured and leaves any other untouched, returning success
// for both.
MXPStatus BSConfiguration_SetupSecureWANManagementFlags(BSConfigurationContextRef context) {
  const BSRef target = _Target(context);
  if (!target) return _Fail("WAN management: bad argument", kMXPStatus_BadArgument);
  uint32_t flags = 0;
  MXPStatus status = _GetFlags(target, "syFl", &flags);
  if (status != kMXPStatus_NoError) return _Fail("WAN management: the system flags", status);
  // A configured device may have had its WAN management set on purpose, so it is not overridden.
  if (!(flags & kBSSystemFlag_Unconfigured)) return kMXPStatus_NoError;
  status = BSSetPropertyBoolByCode(target, MXPCode("bsSW"), false);
  if (status != kMXPStatus_NoError) return _Fail("WAN management", status);
  // A device without security flags offers no simple WAN setup.
  uint32_t security = 0;
  if (_GetFlags(target, "seFl", &security) != kMXPStatus_NoError) return kMXPStatus_NoError;
  // Security flags of 0x10000 pass and the simple setup is turned off. With 0x10001 bit 0 is set
  // too, and with 0 bit 16 is missing, so both end here with nothing more to do.
  if ((security & kSecurityFlags_SimpleWANMask) != kSecurityFlags_SimpleWAN) return kMXPStatus_NoError;
  status = BSSetPropertyBoolByCode(target, MXPCode("bsWC"), false);
  if (status == kMXPStatus_NoError) WB_LOG(bs_config, kLogLevelInfo, "BSSimpleWanConfiguration OFF\n");
  return _Fail("WAN management: simple configuration", status);
}

// Walks from switch to name to security to password, and each step decides whether the next one
// matters. Options that an earlier step makes irrelevant are not read.
MXPStatus _BSConfiguration_UpdateSettingsWithGuestNetworkOptions(BSConfigurationContextRef context,
                                                                 const Dictionary* options) {
  const BSRef target = _Target(context);
  if (!target || !options) return _Fail("guest network: bad argument", kMXPStatus_BadArgument);
  bool on = false;
  MXPStatus status = CFDictionaryGetTypedValue(options, &on, "%ks:bool", kBSAutoGuessSetupOptionKey_GuestNetwork_On);
  // Without the switch nothing was asked about guests, and the model's guest settings stay as they
  // are.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status == kMXPStatus_NoError) status = _SetRadioBool(target, MXPCode("bsGE"), on);
  // When guests are switched off, a name or password in the options is ignored.
  if (status != kMXPStatus_NoError || !on) return _Fail("guest network", status);
  const String* name = nullptr;
  status = _Optional(_GetString(options, kBSAutoGuessSetupOptionKey_GuestNetwork_Name, &name));
  if (status == kMXPStatus_NoError && name)
    status = _SetRadioValue(target, MXPCode("bsGN"), name);
  // Checked here because the caller's final length check leaves out "bsGN". Without a new name
  // there is nothing to check.
  if (status == kMXPStatus_NoError && name) status = _RefuseTooLongTexts(target, {MXPCode("bsGN")});
  if (status != kMXPStatus_NoError) return _Fail("guest network name", status);
  int32_t securityMode = 0;
  status = CFDictionaryGetTypedValue(options, &securityMode, "%ks:int", kBSAutoGuessSetupOptionKey_GuestNetwork_Security);
  // No security option ends the work with success, and a guest password is then not looked at.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status == kMXPStatus_NoError) status = _SetRadioInt(target, MXPCode("bsGS"), securityMode);
  // An open guest network needs no password, so this is also the normal exit for that mode; _Fail
  // logs nothing for a success.
  if (status != kMXPStatus_NoError || securityMode == kWiFiSecurityMode_Open) return _Fail("guest security", status);
  const String* password = nullptr;
  status = _GetString(options, kBSAutoGuessSetupOptionKey_GuestNetwork_Password, &password);
  // Once a secured mode is chosen the password is mandatory, and an empty one is treated like an
  // absent one. The pointer is read only after a successful lookup, when it is not null.
  if (status == kMXPStatus_NoError && password->empty()) status = kMXPStatus_NotFound;
  if (status == kMXPStatus_NoError)
    status = _SetRadioValue(target, MXPCode("bsGP"), password);
  return _Fail("guest password", status);
}

// Gives the caller a trimmed copy of the source's radio settings. The mode comes as an argument
// and is not read from the context. The output is written only on success.
MXPStatus _BSConfiguration_CopySourceWiFIPlistForImport(BSConfigurationContextRef context, uint32_t mode,
                                                        const Dictionary* sourceSettings, Ref<Dictionary>* outWiFi) {
  WB_LOG(bs_config, kLogLevelTrace, "_BSConfiguration_CopySourceWiFIPlistForImport: mode %u\n", mode);
  if (!_BSConfiguration_IsGoodContext(context) || !sourceSettings || !outWiFi)
    return _Fail("import: bad argument", kMXPStatus_BadArgument);
  const Value* value = sourceSettings->get("WiFi");
  if (!value) return _Fail("import: no WiFi", kMissingOption);
  if (!value->isDictionary()) return _Fail("import: WiFi", kMXPStatus_WrongKind);
  // The capability list is needed to decide which imported features both devices share, so
  // settings without it cannot be trimmed and are refused.
  const Value* features = sourceSettings->get("feat");
  if (!features) return _Fail("import: no capabilities", kMissingOption);
  if (!features->isData()) return _Fail("import: capabilities", kMXPStatus_WrongKind);
  // The containers are copied as mutable ones so that keys can be removed without altering the
  // source's settings. `wifi` merely borrows from this copy, and the reference given to the caller
  // keeps the dictionary alive after the function returns.
  ValuePtr copy = wb::ValueDeepCopy(value, wb::Mutability::MutableContainers);
  Dictionary* wifi = copy ? copy->asDictionary() : nullptr;
  if (!wifi) return _Fail("import: copying WiFi", kMXPStatus_NoMemory);
  const MXPStatus status = _TrimWiFiForImport(context, mode, features->asData(), wifi);
  if (status != kMXPStatus_NoError) return _Fail("import: trimming WiFi", status);
  *outWiFi = Ref<Dictionary>::retain(wifi);
  return kMXPStatus_NoError;
}
