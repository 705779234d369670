/*
 * Works out how one setting is presented: its control type, label, placeholder, formatter, list
 * record, context data, value format key, action selector and read-only state.
 * SettingsContext_DecorateSettingDict picks the raw value, and _Decorate then runs the per-entry
 * rules in a fixed order, stores their answers in the setting's dictionary and stops at the first
 * real failure. A key that resolves to a property code follows the property table and the target
 * device; a key whose code is 0 is a virtual key and is looked up in a static table by name. In
 * most rules kMXPStatus_NotFound means that the entry does not apply, so it is left out without
 * failing. The per-entry functions can also be called on their own, and the one thing they store
 * in the context is the automatic 802.11 mode state.
 */
#include "settings/settings_decoration.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "device/properties/property_queries.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_list_metadata.h"
#include "settings/settings_presentation.h"
#include "settings/settings_values.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;
using wb::ValuePtr;

namespace {

using KeySet = std::unordered_set<std::string_view>;

bool _In(const KeySet& keys, std::string_view key) { return keys.count(key) != 0; }

// The target for rules that need the device: kMXPStatus_BadArgument without
// a configuration or target.
MXPStatus _Target(SettingsContextRef context, BSRef* outTarget) {
  *outTarget = SettingsContext_GetConfiguration(context) ? SettingsContext_GetTarget(context) : nullptr;
  // On failure `*outTarget` is null, so callers have to check the status before they read from the
  // device.
  return *outTarget ? kMXPStatus_NoError : kMXPStatus_BadArgument;
}

// Callers pass -1 as the index when they address no particular radio. The buffer starts zeroed, so
// the path would be an empty string if nothing were written to it.
std::string _RadioPath(int radioIndex, MXPPropertyCode code) {
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), radioIndex, code);
  return path;
}

// The device's current string at `code`; empty when it has none.
MXPStatus _CurrentString(BSRef target, const char* path, std::string* outText) {
  outText->clear();
  ValuePtr value;
  const MXPStatus status = BSCopyPropertyCF(target, path, &value);
  // A property the device lacks becomes success with empty text, so callers test the text for "no
  // value" and the status for real failures.
  if (status == kMXPStatus_Absent || status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  // A value of another type also leaves the text empty and still counts as success.
  if (value && value->isString()) *outText = value->asString()->str();
  return kMXPStatus_NoError;
}

// Takes the bytes from high to low, the reverse of how a code is packed: 0x73794E6D gives "syNm".
// The result has four characters whatever the bytes are, which lets it be matched against the
// literal sets below.
std::string _CodeText(MXPPropertyCode code) {
  return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
          static_cast<char>(code)};
}

// Keys without a property code, by UI type.
const std::unordered_map<std::string_view, uint32_t>& _VirtualKeyUITypes() {
  // Built once, on first use, and not changed afterwards. The views point at string literals,
  // which is why they can be handed out for the life of the program; a key from a temporary string
  // would dangle here.
  static const std::unordered_map<std::string_view, uint32_t> kTypes = [] {
    std::unordered_map<std::string_view, uint32_t> types;
    const auto add = [&types](uint32_t type, std::initializer_list<std::string_view> keys) {
      // emplace keeps an existing entry, so a key listed under two types would silently stay with
      // the first one.
      for (std::string_view key : keys) types.emplace(key, type);
    };
    // The first argument is handed out unchanged as the control type, so each number here has to
    // agree with the eSettingsUIType values.
    add(1, {"enterBasePassword", "restartBaseStation", "restoreBaseToDefaults", "diskArchive", "diskErase",
            "addClientWithWPS", "addClientWithWPS.Printer", "deviceNotFound.forget", "deviceNotFound.moreinfo",
            "renewDHCPLease"});
    add(2, {"connectionType", "80211Mode5GHz", "80211Mode2_4GHz", "radioChannel5GHz", "radioChannel2_4GHz",
            "connectionStats.Quality", "DHCPRange.selector", "DHCPGuestRange.selector", "connectionStats.Duplex"});
    add(4, {"raNm.choose"});
    add(7, {"connectedClientsData", "problemCodes", "problemCodes.ignored", "connectionStats"});
    add(9, {"wifiPassword", "wifiGuestPassword", "basePassword", "diskPassword", "syNm.summary", "advanced.label",
            "dhcpnat.label", "filesharing.label", "internet.label", "wifisettings.label", "showPasswords",
            "connectionStats.PHYMode", "unsupported_waIP", "ipv6config.label", "ipv6firewall.label",
            "simplefirewall.label", "Prof.summary", "hardwareInfo.label", "DiagsAndUsageTitle", "EditHostnameTitle",
            "MaSt.summary"});
    add(12, {"preSharedKey", "preShared5GHzKey", "preSharedGuestKey"});
    add(13, {"connected", "80211Mode.automatic", "radioChannel5GHz.automatic", "radioChannel2_4GHz.automatic"});
    add(15, {"connectedClientsNew", "connectionStats.XmitSpeed", "connectionStats.SignalStrength",
             "connectionStats.XmitSpeedMax"});
    add(16, {"connectedClients", "usrd.count", "DRes.count", "fire.count", "6fwl.count", "bsGN.summary",
             "auNN.summary", "pmTa.count", "raNm.summary", "tACL.count", "bsBT.count", "prnR.count", "bsFE.count"});
    add(17, {"deviceNotFound"});
    return types;
  }();
  return kTypes;
}

// An unknown key is not an error: it gets eSettingsUIType_None, and the decoration carries on with
// that type.
uint32_t _UITypeOfVirtualKey(std::string_view key) {
  const auto& types = _VirtualKeyUITypes();
  const auto found = types.find(key);
  return found == types.end() ? eSettingsUIType_None : found->second;
}

// Classes 1, 5, 11 and above 13: the control follows the input-format class.
uint32_t _UITypeOfInputFormat(uint32_t inputFormat) {
  // A format without a case of its own ends up as plain text, so a new format stays usable until
  // it gets its own control.
  switch (inputFormat) {
    case 5: return eSettingsUIType_FormattedNumber;
    case 7:
    case 8: return eSettingsUIType_IPv4Address;
    case 10: return eSettingsUIType_MACAddress;
    default: return eSettingsUIType_Text;
  }
}

// Decides on absence, not on truth: a missing value and an empty string, list, dictionary or data
// block are empty, while a number 0 or a boolean false is not.
bool _ValueIsEmpty(const Value* value) {
  if (!value) return true;
  if (const wb::String* text = value->asString()) return text->empty();
  if (const Array* list = value->asArray()) return list->empty();
  if (const Dictionary* dict = value->asDictionary()) return dict->empty();
  if (const wb::Data* data = value->asData()) return data->size() == 0;
  return false;
}

// The table's class narrows the choice, then single codes override it. For a few codes the answer
// also depends on the editing state, the raw value or the known firmware, so the same key can get
// a different control the next time it is decorated.
uint32_t _UITypeOfRow(SettingsContextRef context, const PropertyInfo& row, const Value* rawValue) {
  const MXPPropertyCode code = row.code;
  switch (row.uiType) {
    case 0:
    case 3:
    case 4:
    case 13: {
      // These codes belong to a class that otherwise gives text, so they have to be picked out
      // before the text fallback at the end of this case.
      if (code == MXPCode("raAu") || code == MXPCode("raCh") || code == MXPCode("raU2")) {
        return eSettingsUIType_FormattedNumber;
      }
      if (code == MXPCode("raSL") || code == MXPCode("MaSt") || code == MXPCode("Prof") || code == MXPCode("bsBT") ||
          code == MXPCode("nMbr")) {
        return eSettingsUIType_ListEditor;
      }
      if (code == MXPCode("sySt")) return eSettingsUIType_Summary;
      if (code == MXPCode("bsDS")) return eSettingsUIType_FirmwareVersion;
      if (code == MXPCode("syVs")) {
        // Only the status matters here and the copied string is dropped. If no newest version can
        // be had, for whatever reason, the row is shown as plain text.
        Ref<wb::String> newest;
        return SettingsContext_CopyNewestFirmwareVersion(context, &newest) == kMXPStatus_NoError
                   ? eSettingsUIType_FirmwareVersion
                   : eSettingsUIType_Text;
      }
      return eSettingsUIType_Text;
    }
    case 2:
      // Outside editing, auNP without a value is drawn as a check box. As soon as it has a value,
      // or editing starts, it becomes a secret field like the other rows of this class.
      return code == MXPCode("auNP") && !SettingsContext_IsEditing(context) && _ValueIsEmpty(rawValue)
                 ? eSettingsUIType_CheckBox
                 : eSettingsUIType_Secret;
    case 6:
      if (code == MXPCode("bsIC")) return eSettingsUIType_DeviceField24;
      if (code == MXPCode("syWV")) return eSettingsUIType_DeviceField18;
      return eSettingsUIType_PopUp;
    case 7:
      return code == MXPCode("bsP1") || code == MXPCode("bsP2") ? eSettingsUIType_Text : eSettingsUIType_Choice;
    case 8:
      // Outside editing bsFS is a summary, which matches SettingsContext_CopyValueFormatKey: it
      // supplies the bsFS.1 or bsFS.0 text in that same state only. Change both together.
      return code == MXPCode("bsFS") && !SettingsContext_IsEditing(context) ? eSettingsUIType_Summary
                                                                            : eSettingsUIType_CheckBox;
    case 9: return eSettingsUIType_DeviceField14;
    case 10: return code == MXPCode("dhLe") ? eSettingsUIType_PopUp : eSettingsUIType_DeviceField21;
    case 12: return eSettingsUIType_ListEditor;
    default: return _UITypeOfInputFormat(row.inputFormat);
  }
}

// "<text><suffix>" as a new string.
Ref<wb::String> _Joined(std::string_view text, std::string_view suffix) {
  std::string joined(text);
  joined += suffix;
  return wb::MakeString(joined);
}

// The longest prefix of `text` of at most `limit` bytes that ends on a
// character boundary.
std::string_view _CutUTF8(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // UTF-8 continuation bytes have the form 10xxxxxx, so the loop steps back until the cut falls
  // before a lead byte. With the five bytes 63 61 66 C3 A9 and a limit of 4, text[4] is A9, so end
  // drops to 3 and the result is "caf". Reading text[end] is in range because the text is longer
  // than the limit.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

MXPStatus _Bool(BSRef target, const char* path, bool* outValue) { return BSGetPropertyBool(target, path, outValue); }

// The four octets of a dotted IPv4 address; false for anything else.
bool _Octets(const Value* value, unsigned (&octets)[4]) {
  const wb::String* text = value ? value->asString() : nullptr;
  if (!text) return false;
  char tail = 0;
  return std::sscanf(text->str().c_str(), "%u.%u.%u.%u%c", &octets[0], &octets[1], &octets[2], &octets[3], &tail) ==
             4 &&
         octets[0] < 256 && octets[1] < 256 && octets[2] < 256 && octets[3] < 256;
}

// Computes the number that the formatter of a DHCP range end carries as its maximum length. It
// expects one of dhBg, dhEn, gnBg and gnEn, which its caller has checked; a code that matches no
// test is treated as gnBg.
MXPStatus _DHCPRangeFormat(BSRef target, MXPPropertyCode code, int64_t* outMaxLength) {
  if (code == MXPCode("dhEn") || code == MXPCode("gnEn")) {
    *outMaxLength = 0x300fe;
    return kMXPStatus_NoError;
  }
  if (code == MXPCode("dhBg")) {
    bool natted = false;
    // The start of the main range depends on raNA, so a failed read is passed on instead of
    // picking one of the two forms by guess.
    const MXPStatus status = BSGetPropertyBoolByCode(target, MXPCode("raNA"), &natted);
    if (status != kMXPStatus_NoError) return status;
    *outMaxLength = natted ? 0x200fd : 0x300fd;
    return kMXPStatus_NoError;
  }
  // What remains is gnBg, whose result depends on where the main range starts. Both starting
  // addresses are needed, and the second is read only if the first read succeeded.
  ValuePtr mainBegin;
  ValuePtr guestBegin;
  MXPStatus status = BSCopyPropertyCFByCode(target, MXPCode("dhBg"), &mainBegin);
  if (status == kMXPStatus_NoError) status = BSCopyPropertyCFByCode(target, MXPCode("gnBg"), &guestBegin);
  if (status != kMXPStatus_NoError) return status;
  unsigned main[4] = {};
  unsigned guest[4] = {};
  *outMaxLength = 0x200fd;
  if (_Octets(mainBegin.get(), main) && _Octets(guestBegin.get(), guest) && main[0] == guest[0] &&
      main[1] == guest[1]) {
    *outMaxLength |= static_cast<int64_t>(main[2]) << 8;
  }
  return kMXPStatus_NoError;
}

// The number of elements of the list at `listKey` of a dictionary value (0
// without one).
size_t _CountOf(const Value* value, std::string_view listKey) {
  const Dictionary* dict = value ? value->asDictionary() : nullptr;
  const Value* list = dict ? dict->get(listKey) : nullptr;
  // A missing list or an entry of another type counts as 0, so the row reads as an empty list
  // instead of failing.
  return list && list->isArray() ? list->asArray()->count() : 0;
}

// Counts list elements or dictionary entries. A missing value or one of any other type gives 0,
// which leads to the ".0" format.
size_t _EntryCount(const Value* value) {
  if (!value) return 0;
  if (const Array* list = value->asArray()) return list->count();
  if (const Dictionary* dict = value->asDictionary()) return dict->count();
  return 0;
}

// Builds the format key from the first four characters of the key, so "bsGN.summary" becomes
// "bsGN.on" or "bsGN.off". The state comes from `path`, which names a different property than that
// prefix: bsGE for bsGN and auRR for auNN.
MXPStatus _OnOff(BSRef target, const char* path, std::string_view key, Ref<wb::String>* outFormatKey) {
  bool on = false;
  const MXPStatus status = _Bool(target, path, &on);
  if (status != kMXPStatus_NoError) return status;
  *outFormatKey = _Joined(key.substr(0, 4), on ? ".on" : ".off");
  return kMXPStatus_NoError;
}

// Read-only rows of device codes; false in `outDecided` where the level rule applies.
MXPStatus _DeviceReadOnly(BSRef target, MXPPropertyCode code, bool* outDecided, bool* outReadOnly) {
  *outDecided = true;
  int32_t number = 0;
  bool flag = false;
  MXPStatus status = kMXPStatus_NoError;
  if (code == MXPCode("MaSt") || code == MXPCode("bsCA") || code == MXPCode("bsCP") || code == MXPCode("syVs")) {
    *outReadOnly = true;
  } else if (code == MXPCode("6Lad") || code == MXPCode("6Wgw")) {
    // While 6aut is on, these two addresses are locked.
    status = BSGetPropertyBoolByCode(target, MXPCode("6aut"), &flag);
    *outReadOnly = flag;
  } else if (code == MXPCode("bs6S")) {
    status = BSGetPropertyIntByCode(target, MXPCode("bs6M"), &number);
    *outReadOnly = number == 1;
  } else if (code == MXPCode("bsRM")) {
    status = BSGetPropertyIntByCode(target, MXPCode("bsIC"), &number);
    *outReadOnly = number == 2;
  } else if (code == MXPCode("waIP") || code == MXPCode("waRA") || code == MXPCode("waSM")) {
    // Clearing bit 2 folds 6 onto 2, so the address rows are read-only for both bsIC values: 2 &
    // ~4 is 2 and 6 & ~4 is 2, while 3 stays 3 and is editable.
    status = BSGetPropertyIntByCode(target, MXPCode("bsIC"), &number);
    *outReadOnly = (number & ~4) == 2;
  } else {
    *outDecided = false;
  }
  // After a failed read `flag` and `number` say nothing, so the answer is withdrawn and the caller
  // falls back to the level rule.
  if (status != kMXPStatus_NoError) *outDecided = false;
  return status;
}

// The 802.11 mode is the device's default; false in `outKnown` when a read fails.
bool _AutomaticModeReadOnly(SettingsContextRef context, bool* outKnown) {
  *outKnown = true;
  // A state already recorded in the context wins and saves the device reads. Only when it is
  // neither automatic nor manual is the mode compared below.
  switch (SettingsContext_GetAutomaticModeState(context)) {
    case kSettingsAutomaticMode_Automatic: return true;
    case kSettingsAutomaticMode_Manual: return false;
    default: break;
  }
  BSRef target = nullptr;
  int32_t mode = 0;
  // Without a target the default is -1, which the check below treats like a device that cannot
  // name its default mode.
  const int32_t defaultMode = _Target(context, &target) == kMXPStatus_NoError
                                  ? BSSettings_GetDefaultWirelessModeCode(target)
                                  : -1;
  // Nothing is recorded on failure, so the next call tries the device again.
  if (defaultMode < 0 ||
      BSGetPropertyInt(target, _RadioPath(-1, MXPCode("bs8M")).c_str(), &mode) != kMXPStatus_NoError) {
    *outKnown = false;
    return false;
  }
  const bool automatic = mode == defaultMode;
  // The accessor takes the context's lock: the copy thread asks too.
  SettingsContext_SetAutomaticModeState(context,
                                        automatic ? kSettingsAutomaticMode_Automatic : kSettingsAutomaticMode_Manual);
  return automatic;
}

// The channel is read-only when the radio's bsRC value is 1000. `*outKnown` stays false until that
// value has been read, so a missing target or a failed read leaves the decision to the level rule.
bool _ChannelReadOnly(SettingsContextRef context, bool fiveGHz, bool* outKnown) {
  BSRef target = nullptr;
  int32_t rule = 0;
  *outKnown = false;
  if (_Target(context, &target) != kMXPStatus_NoError) return false;
  int radio = -1;
  // Devices with the sbDB feature have a radio looked up for each band; on others both channel
  // keys read the same path with index -1.
  if (BSHasFeature(target, MXPCode("sbDB"))) radio = fiveGHz ? BSGet5GHzRadioIndex(target) : BSGet24GHzRadioIndex(target);
  if (BSGetPropertyInt(target, _RadioPath(radio, MXPCode("bsRC")).c_str(), &rule) != kMXPStatus_NoError) return false;
  *outKnown = true;
  return rule == 1000;
}

// A -6727 answer adds nothing; a success without a result counts as out of memory.
MXPStatus _Put(Dictionary* setting, const char* entryKey, MXPStatus status, ValuePtr value) {
  // The status is judged before the value, so whatever the caller's variable still holds is
  // ignored when there is no entry.
  if (status == kMXPStatus_NotFound) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  if (!value) return kMXPStatus_NoMemory;
  return setting->set(entryKey, std::move(value)) ? kMXPStatus_NoError : kMXPStatus_NoMemory;
}

}  // namespace

namespace {

// The entries in their order, computed from the key's raw value;
// `*outStep` names the one that failed.
MXPStatus _Decorate(SettingsContextRef context, const char* key, const Value* value, Dictionary* setting,
                    const char** outStep) {
  // Computed first because the type decides further down whether a list record is required.
  // Entries stored before a failing step are not taken back.
  const uint32_t uiType = SettingsContext_GetUIType(context, key, value);
  setting->set(kSettingsSettingKey_UIType, wb::MakeNumber(uiType));

  Ref<wb::String> text;
  *outStep = "label";
  // The label is mandatory: unlike the steps below, even kMXPStatus_NotFound ends the decoration
  // here.
  MXPStatus status = SettingsContext_CopyLabelKey(context, key, value, &text);
  if (status != kMXPStatus_NoError) return status;
  setting->set(kSettingsSettingKey_LabelKey, text);

  bool localized = true;
  *outStep = "placeholder";
  status = SettingsContext_CopyValuePlaceholder(context, key, &text, &localized);
  // _Put is not used because two entries depend on this one answer. On kMXPStatus_NotFound `text`
  // still holds the label, so it must be stored in the success branch only.
  if (status == kMXPStatus_NoError) {
    setting->set(kSettingsSettingKey_ValuePlaceholder, text);
    setting->set(kSettingsSettingKey_ValuePlaceholderIsLocalized, wb::MakeBoolean(localized));
  } else if (status != kMXPStatus_NotFound) {
    return status;
  }

  Ref<Dictionary> dict;
  *outStep = "formatter";
  status = SettingsContext_CopyFormatterDict(context, key, &dict);
  // Most settings need no formatter; _Put then turns kMXPStatus_NotFound into success and the
  // entry is simply missing.
  status = _Put(setting, kSettingsSettingKey_FormatterDict, status, dict);
  if (status != kMXPStatus_NoError) return status;
  if (uiType == eSettingsUIType_ListEditor) {
    // `dict` may still hold the formatter. Without the reset, a success that delivered no record
    // would store the formatter as list metadata instead of being reported by _Put.
    dict.reset();
    *outStep = "list metadata";
    // A list editor cannot be drawn without its record: no template (-6727)
    // fails the decoration, and the section builder drops the section.
    status = SettingsContext_CopyListMetaData(context, key, &dict);
    if (status == kMXPStatus_NotFound) return status;
    status = _Put(setting, kSettingsSettingKey_ValueMetaData, status, dict);
    if (status != kMXPStatus_NoError) return status;
  }
  ValuePtr data;
  *outStep = "context data";
  status = SettingsContext_CopyContextData(context, key, value, &data);
  status = _Put(setting, kSettingsSettingKey_ContextData, status, data);
  if (status != kMXPStatus_NoError) return status;
  // Drops the label or placeholder left in `text`, for the same reason as the reset of `dict`
  // above.
  text.reset();
  *outStep = "value format key";
  status = SettingsContext_CopyValueFormatKey(context, key, value, &text);
  status = _Put(setting, kSettingsSettingKey_ValueFormatKey, status, text);
  if (status != kMXPStatus_NoError) return status;

  if (const char* selector = Settings_GetFunctionSelector(key)) {
    setting->set(kSettingsSettingKey_FunctionSelector, wb::MakeString(selector));
  }
  // This flag and the next are written only when true, so a reader has to take a missing entry as
  // false.
  if (SettingsContext_IsReadOnly(context, key)) setting->set(kSettingsSettingKey_ReadOnly, wb::MakeBoolean(true));
  if (Settings_DontDisplayValue(key)) setting->set(kSettingsSettingKey_DontDisplayValue, wb::MakeBoolean(true));
  return kMXPStatus_NoError;
}

}  // namespace

// Adds the entries to the caller's `setting` in place. On failure the dictionary can be left
// partly decorated, so the caller must go by the status and not by which entries are present.
MXPStatus SettingsContext_DecorateSettingDict(SettingsContextRef context, const Dictionary* values, const char* key,
                                              Dictionary* setting) {
  if (!key || !setting) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### decorating %s: no %s\n", key ? key : "(none)",
           key ? "setting dictionary" : "key");
    return kMXPStatus_BadArgument;
  }
  // The rules read the value as the device gave it (a problem list, not
  // the count of its problems); without a build, the shown value stands in.
  const Value* raw = values ? values->get(key) : nullptr;
  if (!raw) raw = setting->get(kSettingsSettingKey_Value);
  // Replaced by the name of the step at work, so the warning below can tell which rule failed.
  const char* step = "";
  const MXPStatus status = _Decorate(context, key, raw, setting, &step);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### decorating %s: %s: %d\n", key, step, status);
  }
  return status;
}

// The views refer to the static table, so they stay valid after the call. Sorting gives a stable
// result, since the hash map has no defined order.
std::vector<std::string_view> Settings_CopyVirtualKeys() {
  std::vector<std::string_view> keys;
  for (const auto& entry : _VirtualKeyUITypes()) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Gives the name of the action behind a row, or null if it has none. For virtual keys the selector
// is the key itself. The pointer comes from the set's own literal, so it is null-terminated and
// outlives the caller's `key`, which guarantees neither.
const char* Settings_GetFunctionSelector(std::string_view key) {
  static const KeySet kSelfSelectors = {"addClientWithWPS",      "addClientWithWPS.Printer", "enterBasePassword",
                                        "restartBaseStation",    "restoreBaseToDefaults",    "diskArchive",
                                        "diskErase",             "deviceNotFound.forget",    "deviceNotFound.moreinfo",
                                        "renewDHCPLease",        "DiagsAndUsageTitle"};
  // Tested by code, so every key that resolves to syVs gets the update action, however it is
  // spelled.
  if (SettingKey_GetPropertyCode(key) == MXPCode("syVs")) return "firmwareUpdate";
  const auto found = kSelfSelectors.find(key);
  return found == kSelfSelectors.end() ? nullptr : found->data();
}

bool Settings_DontDisplayValue(std::string_view key) {
  return key == "raNm.choose" && SettingKey_GetPropertyCode(key) == 0;
}

// Picks between the zero, singular and plural texts: for "fire.count", 0 gives "fire.count.0", 1
// gives "fire.count.1" and 5 gives "fire.count.2+".
Ref<wb::String> Settings_CreateCountFormatKey(std::string_view key, uint64_t count) {
  return _Joined(key, count == 0 ? ".0" : count == 1 ? ".1" : ".2+");
}

// Goes from key to code to table row. Keys without a code, and codes for which the table has no
// row, are looked up among the virtual keys. There is no error return: a null key, a failed lookup
// and an unknown key all give eSettingsUIType_None.
uint32_t SettingsContext_GetUIType(SettingsContextRef context, const char* key, const Value* rawValue) {
  if (!key) return eSettingsUIType_None;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  if (code == 0) return _UITypeOfVirtualKey(key);
  const PropertyInfo* row = nullptr;
  const MXPStatus status = PropertyInfo_Lookup(code, &row);
  if (status == kMXPStatus_Absent) return _UITypeOfVirtualKey(key);
  if (status != kMXPStatus_NoError || !row) return eSettingsUIType_None;
  return _UITypeOfRow(context, *row, rawValue);
}

// The label is the key itself unless a rule here replaces it. Besides the fixed replacements, bs2M
// and bs5M are labelled raMA for as long as the target has not read its settings.
MXPStatus SettingsContext_CopyLabelKey(SettingsContextRef context, const char* key, const Value* rawValue,
                                       Ref<wb::String>* outLabel) {
  if (!key || !outLabel) return kMXPStatus_BadArgument;
  const std::string_view name(key);
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  if (name == "preSharedKey" || name == "preSharedGuestKey") {
    // The length of the raw value chooses the label: 64 bytes or more give "PreSharedKey", while
    // 26 bytes, no value or a value that is not a string give "WEPKey".
    const wb::String* text = rawValue ? rawValue->asString() : nullptr;
    *outLabel = wb::MakeString(text && text->size() >= 64 ? "PreSharedKey" : "WEPKey");
  } else if (name == "preShared5GHzKey") {
    *outLabel = wb::MakeString("PreShared5GHzKey");
  } else if (name == "MaSt.summary") {
    *outLabel = wb::MakeString("MaSt");
  } else if (code == MXPCode("naFl")) {
    *outLabel = wb::MakeString("naFl.short");
  } else if (code == MXPCode("bs6A") || code == MXPCode("bsCA")) {
    // The label depends on bs6S, so these two keys need a device. Without a target, or when the
    // read fails, there is no label and the whole decoration stops.
    BSRef target = nullptr;
    bool router = false;
    MXPStatus status = _Target(context, &target);
    if (status == kMXPStatus_NoError) status = BSGetPropertyBoolByCode(target, MXPCode("bs6S"), &router);
    if (status != kMXPStatus_NoError) return status;
    *outLabel = router ? _Joined(name, ".router") : wb::MakeString(name);
  } else if ((code == MXPCode("bs2M") || code == MXPCode("bs5M")) && !SettingsContext_TargetHasReadSettings(context)) {
    *outLabel = wb::MakeString("raMA");
  } else {
    *outLabel = wb::MakeString(name);
  }
  return kMXPStatus_NoError;
}

// Tries the fixed sets first and asks the device only for the few codes left over. Virtual keys
// have no placeholder and get kMXPStatus_NotFound. `*outLocalized` is written only once the key is
// known to have a code, so it means nothing unless the call succeeds.
MXPStatus SettingsContext_CopyValuePlaceholder(SettingsContextRef context, const char* key,
                                               Ref<wb::String>* outPlaceholder, bool* outLocalized) {
  if (!key || !outPlaceholder || !outLocalized) return kMXPStatus_BadArgument;
  // The sets are matched against the four-character code and not the key, so different spellings
  // of one property share a rule. laIP gives "ipAddress.placeholder" and nDMZ gives
  // "nDMZ.placeholder"; the codes in kOwnKey put the suffix on the key as it was passed in.
  static const KeySet kAddress = {"laIP", "laSM", "raI1", "raI2", "waIP", "waRA", "waSM"};
  static const KeySet kOwnCode = {"nDMZ", "dhLe", "bsGP", "bsSK", "IDNm", "syNm",
                                  "syPR", "syPW", "raS2", "raSe", "wbHP", "wbRP"};
  static const KeySet kOwnKey = {"bs6A", "bs6P", "6Lad", "6Wgw", "6Wte"};
  static const KeySet kPassword = {"fssp", "bsDP"};
  static const KeySet kOptional = {"dhMg", "dh95", "SMBs", "SMBw", "auNP", "peSN", "slCl",
                                   "syCt", "syLo", "waDC", "waDN", "wbHU", "wbRU"};
  // Maps a code to the property whose current string stands in as its placeholder; for waD2 that
  // is waC2.
  static const std::unordered_map<std::string_view, const char*> kCurrentOrOptional = {
      {"waD2", "waC2"}, {"6NS1", "6NSa"}, {"6NS2", "6NSb"}};
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  if (code == 0) return kMXPStatus_NotFound;
  const std::string codeText = _CodeText(code);
  *outLocalized = true;
  if (_In(kAddress, codeText)) {
    *outPlaceholder = wb::MakeString("ipAddress.placeholder");
  } else if (_In(kOwnCode, codeText)) {
    *outPlaceholder = _Joined(codeText, ".placeholder");
  } else if (_In(kOwnKey, codeText)) {
    *outPlaceholder = _Joined(key, ".placeholder");
  } else if (_In(kPassword, codeText)) {
    *outPlaceholder = wb::MakeString("password.enter");
  } else if (_In(kOptional, codeText)) {
    *outPlaceholder = wb::MakeString("placeholder.optional");
  } else {
    const bool needsDevice = code == MXPCode("auNN") || code == MXPCode("bs5S") || code == MXPCode("waD1") ||
                             kCurrentOrOptional.count(codeText) != 0;
    // Has to come before the target is requested. Otherwise every setting without a placeholder
    // rule would fail with kMXPStatus_BadArgument when there is no device, instead of just having
    // no placeholder.
    if (!needsDevice) return kMXPStatus_NotFound;
    BSRef target = nullptr;
    MXPStatus status = _Target(context, &target);
    if (status != kMXPStatus_NoError) return status;
    std::string current;
    if (code == MXPCode("auNN")) {
      // The current syNm string is offered for auNN, cut to auNN's maximum length in bytes without
      // splitting a character.
      if ((status = _CurrentString(target, "syNm", &current)) != kMXPStatus_NoError) return status;
      *outPlaceholder = wb::MakeString(_CutUTF8(current, BSGetPropertyMaxLength(MXPCode("auNN"))));
    } else if (code == MXPCode("bs5S")) {
      bool separate = true;
      // bs5S has a placeholder only if the device has sbDB and bs5N is off. The text is then the
      // raNm of the 2.4 GHz radio, which is shown as it stands and so is marked as not localized.
      if (!BSHasFeature(target, MXPCode("sbDB"))) return kMXPStatus_NotFound;
      if ((status = BSGetPropertyBoolByCode(target, MXPCode("bs5N"), &separate)) != kMXPStatus_NoError) return status;
      if (separate) return kMXPStatus_NotFound;
      const std::string path = _RadioPath(BSGet24GHzRadioIndex(target), MXPCode("raNm"));
      if ((status = _CurrentString(target, path.c_str(), &current)) != kMXPStatus_NoError) return status;
      *outPlaceholder = wb::MakeString(current);
      *outLocalized = false;
    } else if (code == MXPCode("waD1")) {
      if ((status = _CurrentString(target, "waC1", &current)) != kMXPStatus_NoError) return status;
      // An empty waC1 means no placeholder at all, unlike the codes in the next branch, which fall
      // back to "placeholder.optional".
      if (current.empty()) return kMXPStatus_NotFound;
      *outPlaceholder = wb::MakeString(current);
    } else {
      // at() cannot throw here: the three codes named in `needsDevice` were handled above, so only
      // members of the map are left.
      if ((status = _CurrentString(target, kCurrentOrOptional.at(codeText), &current)) != kMXPStatus_NoError) {
        return status;
      }
      *outPlaceholder = wb::MakeString(current.empty() ? std::string_view("placeholder.optional") : current);
    }
  }
  return kMXPStatus_NoError;
}

// Delivers a format kind and a maximum length. The four DHCP range ends get kind 7 and a length
// worked out from the device, so they need a target; other codes get both from the property's own
// description.
MXPStatus SettingsContext_CopyFormatterDict(SettingsContextRef context, const char* key,
                                            Ref<Dictionary>* outFormatter) {
  if (!key || !outFormatter) return kMXPStatus_BadArgument;
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  if (code == 0) return kMXPStatus_NotFound;
  int64_t kind = 0;
  int64_t maxLength = 0;
  if (code == MXPCode("dhBg") || code == MXPCode("dhEn") || code == MXPCode("gnBg") || code == MXPCode("gnEn")) {
    BSRef target = nullptr;
    MXPStatus status = _Target(context, &target);
    if (status == kMXPStatus_NoError) status = _DHCPRangeFormat(target, code, &maxLength);
    if (status != kMXPStatus_NoError) return status;
    kind = 7;
  } else {
    uint32_t longest = 0;
    kind = BSGetPropertyInputFormat(code, &longest);
    // Kind 0 stands for no input format, so the setting gets no formatter.
    if (kind == 0) return kMXPStatus_NotFound;
    maxLength = longest;
  }
  Ref<Dictionary> formatter = Dictionary::create();
  formatter->set(kSettingsKey_Formatter_BSFormatter, wb::MakeNumber(kind));
  formatter->set(kSettingsKey_Formatter_MaxLength, wb::MakeNumber(maxLength));
  *outFormatter = std::move(formatter);
  return kMXPStatus_NoError;
}

// The raw value is not used: the data comes from the browse record or straight from the device.
// Keys other than the syVs ones, diskArchive and diskErase have none.
MXPStatus SettingsContext_CopyContextData(SettingsContextRef context, const char* key, const Value*,
                                          ValuePtr* outData) {
  if (!key || !outData) return kMXPStatus_BadArgument;
  const std::string_view name(key);
  if (SettingKey_GetPropertyCode(name) == MXPCode("syVs")) {
    // Hands out the context's own browse record and not a deep copy. The const is cast away just
    // to hold it, so receivers must treat it as read-only.
    const Dictionary* record = SettingsContext_GetConfiguration(context) ? SettingsContext_GetTargetBrowseRecord(context)
                                                                          : nullptr;
    if (!record) return kMXPStatus_NotFound;
    *outData = ValuePtr::retain(const_cast<Dictionary*>(record));
    return kMXPStatus_NoError;
  }
  if (name != "diskArchive" && name != "diskErase") return kMXPStatus_NotFound;
  BSRef target = nullptr;
  MXPStatus status = _Target(context, &target);
  ValuePtr disks;
  if (status == kMXPStatus_NoError) status = BSCopyPropertyCFByCode(target, MXPCode("MaSt"), &disks);
  if (status != kMXPStatus_NoError) return status;
  // A success without a list is reported as out of memory, the same convention as in _Put.
  if (!disks) return kMXPStatus_NoMemory;
  Ref<Dictionary> data = Dictionary::create();
  // The deep copy is independent of the value just read, so whoever receives it can change its
  // containers and leaves.
  data->set("MaSt", wb::ValueDeepCopy(disks.get(), wb::Mutability::MutableContainersAndLeaves));
  ValuePtr diskName;
  // The name is optional: if it cannot be read the entry is left out, whereas a failure to read
  // MaSt above fails the call.
  if (BSCopyPropertyCFByCode(target, MXPCode("bsDN"), &diskName) == kMXPStatus_NoError && diskName) {
    data->set("bsDN", diskName);
  }
  *outData = std::move(data);
  return kMXPStatus_NoError;
}

// The order of the tests matters. Property codes are settled first, and the `code != 0` branch
// turns away the remaining ones, so the name tests after it see virtual keys only.
// kMXPStatus_NotFound means that the value is shown without a format key.
MXPStatus SettingsContext_CopyValueFormatKey(SettingsContextRef context, const char* key, const Value* rawValue,
                                             Ref<wb::String>* outFormatKey) {
  if (!key || !outFormatKey) return kMXPStatus_BadArgument;
  static const KeySet kEntriesCounts = {"fire.count", "6fwl.count", "tACL.count"};
  static const KeySet kOwnFormat = {"connectionStats.XmitSpeed", "connectionStats.SignalStrength",
                                    "connectionStats.XmitSpeedMax"};
  const std::string_view name(key);
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  BSRef target = nullptr;
  const auto needTarget = [&]() { return _Target(context, &target); };
  MXPStatus status = kMXPStatus_NoError;
  if (code == MXPCode("sySt")) {
    uint32_t active = 0;
    // Only the number of active problems is requested. A kMXPStatus_NotFound answer counts as no
    // problems and gives "sySt.ok"; other failures are passed on.
    status = SettingsContext_CopyProblemRecords(context, rawValue, kProblemRecords_None, nullptr, &active, nullptr);
    if (status == kMXPStatus_NotFound) active = 0;
    else if (status != kMXPStatus_NoError) return status;
    *outFormatKey = wb::MakeString(active ? "sySt.issueCount" : "sySt.ok");
  } else if (code == MXPCode("syWV")) {
    const Dictionary* record = SettingsContext_GetConfiguration(context) ? SettingsContext_GetTargetBrowseRecord(context)
                                                                          : nullptr;
    // The product number is taken from the browse record and not from the raw value. Without a
    // record, or with an entry that is not a number, the row has no format key.
    const Value* product = record ? record->get("syWV") : nullptr;
    if (!product || !product->isNumber()) return kMXPStatus_NotFound;
    *outFormatKey = ProductName_CopyLong(static_cast<uint32_t>(product->asNumber()->int64Value()),
                                         static_cast<int32_t>(context->deviceKind));
  } else if (code == MXPCode("bsFS")) {
    if (SettingsContext_IsEditing(context)) return kMXPStatus_NotFound;
    // The value may be a boolean or a number, and any nonzero number counts as on. A missing value
    // or another type counts as off.
    const bool on = rawValue && ((rawValue->isBoolean() && rawValue->asBoolean()->value()) ||
                                 (rawValue->isNumber() && rawValue->asNumber()->int64Value() != 0));
    *outFormatKey = wb::MakeString(on ? "bsFS.1" : "bsFS.0");
  } else if (code == MXPCode("bs8M")) {
    if ((status = needTarget()) != kMXPStatus_NoError) return status;
    if (!BSHasFeature(target, MXPCode("sbDB"))) return kMXPStatus_NotFound;
    *outFormatKey = wb::MakeString("bs8M.labelValue");
  } else if (code != 0) {
    return kMXPStatus_NotFound;
  } else if (name == "deviceNotFound") {
    *outFormatKey = wb::MakeString("deviceNotFound.body");
  } else if (name == "raNm.choose") {
    *outFormatKey = wb::MakeString("");
  } else if (name == "80211Mode5GHz" || name == "80211Mode2_4GHz") {
    *outFormatKey = wb::MakeString("bs8M");
  } else if (name == "radioChannel5GHz" || name == "radioChannel2_4GHz") {
    *outFormatKey = wb::MakeString("bsRC");
  } else if (name == "connectedClients" || name == "pmTa.count" || name == "bsFE.count") {
    *outFormatKey = Settings_CreateCountFormatKey(name, _EntryCount(rawValue));
  } else if (name == "usrd.count") {
    *outFormatKey = Settings_CreateCountFormatKey(name, _CountOf(rawValue, "users"));
  } else if (name == "DRes.count") {
    *outFormatKey = Settings_CreateCountFormatKey(name, _CountOf(rawValue, "dhcpReservations"));
  } else if (_In(kEntriesCounts, name)) {
    *outFormatKey = Settings_CreateCountFormatKey(name, _CountOf(rawValue, "entries"));
  } else if (name == "bsBT.count") {
    // Unlike the other counts, a missing or wrongly typed value is a failure here and not 0, and
    // it ends the decoration.
    if (!rawValue || !rawValue->isArray()) return kMXPStatus_NoMemory;
    *outFormatKey = Settings_CreateCountFormatKey(name, rawValue->asArray()->count());
  } else if (name == "prnR.count") {
    if ((status = needTarget()) != kMXPStatus_NoError) return status;
    // Negative answers become 0 before the cast; -1 as an unsigned number would be huge and select
    // the ".2+" text.
    const int32_t printers = BSCountConnectedUSBPrinters(target);
    *outFormatKey = Settings_CreateCountFormatKey(name, printers > 0 ? static_cast<uint64_t>(printers) : 0);
  } else if (name == "bsGN.summary") {
    if ((status = needTarget()) != kMXPStatus_NoError) return status;
    // The temporary path string lives until the call returns, so passing its c_str() is fine as
    // long as _OnOff does not keep the pointer.
    return _OnOff(target, _RadioPath(-1, MXPCode("bsGE")).c_str(), name, outFormatKey);
  } else if (name == "auNN.summary") {
    if ((status = needTarget()) != kMXPStatus_NoError) return status;
    return _OnOff(target, "auRR", name, outFormatKey);
  } else if (name == "raNm.summary") {
    // Only a network mode summary of 8 reads as off; every other answer gives "raNm.on".
    if ((status = needTarget()) != kMXPStatus_NoError) return status;
    *outFormatKey = wb::MakeString(BSGetNetworkModeSummary(target) == 8 ? "raNm.off" : "raNm.on");
  } else if (_In(kOwnFormat, name)) {
    *outFormatKey = _Joined(name, ".format");
  } else if (name == "DHCPRange.selector" || name == "DHCPGuestRange.selector") {
    *outFormatKey = wb::MakeString("DHCPPrivateRange");
  } else {
    return kMXPStatus_NotFound;
  }
  return kMXPStatus_NoError;
}

// The level rule, read-only at level 1, is the fallback for keys on which no specific rule
// decides. With a target, property codes are settled by the device rules; without one they go on
// to the name rules, as virtual keys do.
bool SettingsContext_IsReadOnly(SettingsContextRef context, const char* key) {
  if (!context || !key) return false;
  const bool levelRule = SettingsContext_GetLevel(context) == 1;
  const std::string_view name(key);
  const MXPPropertyCode code = SettingKey_GetPropertyCode(name);
  BSRef target = nullptr;
  if (code != 0 && _Target(context, &target) == kMXPStatus_NoError) {
    bool decided = false;
    bool readOnly = false;
    // The status can be ignored because a failed read also clears `decided`, which brings in the
    // level rule.
    _DeviceReadOnly(target, code, &decided, &readOnly);
    return decided ? readOnly : levelRule;
  }
  static const KeySet kAlways = {"wifiPassword",     "wifiGuestPassword", "basePassword",      "diskPassword",
                                 "preSharedKey",     "preShared5GHzKey",  "preSharedGuestKey", "MaSt.summary"};
  bool known = true;
  bool readOnly = false;
  if (name == "80211Mode5GHz" || name == "80211Mode2_4GHz") {
    readOnly = _AutomaticModeReadOnly(context, &known);
  } else if (name == "radioChannel5GHz" || name == "radioChannel2_4GHz") {
    readOnly = _ChannelReadOnly(context, name == "radioChannel5GHz", &known);
  } else if (name == "problemCodes" || name == "problemCodes.ignored") {
    // `known` stays true, so the problem lists remain editable even at level 1.
    readOnly = false;
  } else if (_In(kAlways, name)) {
    readOnly = true;
  } else {
    known = false;
  }
  // The helpers clear `known` when the device could not answer, and the last branch does so for
  // keys without a rule; both then follow the level.
  return known ? readOnly : levelRule;
}
