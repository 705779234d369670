/*
 * Answers questions about borrowed dictionaries: discovery's browse records, Wi-Fi scan records
 * and the engine's input. The flag and product tests on browse records go through _TXTFlag and
 * _TXTProductID, the input tests through _InputBoolean and _InputHas, so a null dictionary or an
 * unreadable value reads as an unset flag, product 0 or an absent key instead of an error. Scan
 * records get their product ID from the Wi-Fi bridge. Both previous-configuration functions share
 * _FindPreviousConfig and so agree on which entry matches. The dumps return before any formatting
 * unless trace logging is on for autoguess_misc.
 */
#include "engines/autoguess/bs_autoguess_input.h"

#include "core/log/log.h"
#include "core/platform/product_data_service.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_settings.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/autoguess/bs_autoguess_internal.h"

#include <string>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

constexpr uint32_t kSonacastProductID = 118;
constexpr char kNotFound[] = "<Not found>";

bool _IsProduct80211g(uint32_t productID) { return productID == 3 || productID == 102; }

// True when any bit of the mask is set. With syFl 0x0C00 and the mask 1 << 10 (0x0400) the AND
// gives 0x0400, so true; with syFl 0x20200 it gives 0, so false.
bool _TXTFlag(const Dictionary* record, uint32_t flag) {
  int32_t flags = 0;
  if (!record || CFDictionaryGetTypedValue(record, &flags, "txt.syFl:int") != kMXPStatus_NoError)
    return false;
  // Bit 31, the audio port flag, makes the int negative. The cast gives back the bit pattern, so
  // 0x80000840 masked with 0x80000000 is still nonzero.
  return (static_cast<uint32_t>(flags) & flag) != 0;
}

// Returns 0 when the record is null or its product ID is absent or does not convert. Callers
// cannot tell this from a stored 0; it matches neither the 802.11g models nor the Sonacast
// product.
uint32_t _TXTProductID(const Dictionary* record) {
  int32_t productID = 0;
  if (!record ||
      CFDictionaryGetTypedValue(record, &productID, "txt.syWV:int") != kMXPStatus_NoError)
    return 0;
  return static_cast<uint32_t>(productID);
}

// The key fills the %ks part of the path as an argument. An absent key, a value that does not
// convert to bool and a stored false all come out as false.
bool _InputBoolean(const Dictionary* input, const char* key) {
  bool value = false;
  return input && CFDictionaryGetTypedValue(input, &value, "%ks:bool", key) == kMXPStatus_NoError &&
         value;
}

// Tests presence alone: a value of any kind counts, whatever it holds.
bool _InputHas(const Dictionary* input, const char* key) {
  return input && input->get(key) != nullptr;
}

// Returns the value stored under the key, not a key. It stays untyped so that _FindPreviousConfig
// can tell an absent address from one that is present but no text.
const Value* _MACKey(const Dictionary* record, const char* key) {
  return record ? record->get(key) : nullptr;
}

// The first entry of the previous configuration files whose MAC address is
// the record's "raMA" or, when it has one, its "raM2". False without a match
// and when the record's "raM2" is no text.
bool _FindPreviousConfig(const Dictionary* files, const Dictionary* record,
                         const Dictionary** outEntry) {
  if (!files || !record) return false;
  const Value* radio = _MACKey(record, "raMA");
  const Value* radio2 = _MACKey(record, "raM2");
  // Checked before the loop, so a raM2 of another kind rejects the record even when its raMA would
  // match an entry. An absent raM2 passes and leaves the decision to raMA.
  if (radio2 && !radio2->asString()) return false;
  for (const auto& entry : *files) {
    const String* mac = entry.key->asString();
    if (!mac) continue;
    // One matching radio is enough. The addresses are compared rather than their spelling, so the
    // key 02-10-00-00-0b-02 matches a raM2 of 02:10:00:00:0B:02. Looking the text up as a
    // dictionary key would miss that, hence the walk over all entries.
    const bool matches = (radio && BSSettings_MACAddressStringsEqual(mac, radio->asString())) ||
                         (radio2 && BSSettings_MACAddressStringsEqual(mac, radio2->asString()));
    if (!matches) continue;
    *outEntry = entry.value ? entry.value->asDictionary() : nullptr;
    // A matching entry that is no dictionary still counts as found, with *outEntry null, so a
    // caller must check the pointer as well as the result. The pointer is borrowed from the files
    // dictionary.
    return true;
  }
  return false;
}

// Turns one value into text for the dumps, never failing: text as it stands, numbers in decimal,
// and for other kinds the kind's name in angle brackets, so that a value of an unexpected kind
// does not look like a missing one.
std::string _Text(const Value* root, const char* path) {
  const Value* value = nullptr;
  if (!root || CFDictionaryGetTypedValue(root, &value, path) != kMXPStatus_NoError || !value)
    return kNotFound;
  if (const String* text = value->asString()) return text->str();
  if (const wb::Number* number = value->asNumber()) return std::to_string(number->int64Value());
  return std::string("<") + wb::ValueKindName(value->kind()) + ">";
}

}  // namespace

bool _BaseStationHasPPPoEAvailable(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _TXTFlag(record, kBSAutoGuessTXTFlag_PPPoEAvailable);
}

bool _BaseStationHasDHCPLease(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _TXTFlag(record, kBSAutoGuessTXTFlag_DHCPLease);
}

bool _BaseStationIsAudioPortInUse(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _TXTFlag(record, kBSAutoGuessTXTFlag_AudioPortInUse);
}

bool _BaseStationIs80211g(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _IsProduct80211g(_TXTProductID(record));
}

bool _BaseStationIsTooNewToSetUp(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  // The null check matters here because the answer is a negation: a missing record must give
  // false, not "unsupported". A record without a readable product ID asks about product 0.
  return record && !ProductDataService_IsProductIDSupported(_TXTProductID(record));
}

bool _BaseStationIsSimultaneousDualBand(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  // Looks at the record's own keys, not at those under txt, and only at their presence.
  return record && record->contains("raMA") && record->contains("raM2");
}

Ref<String> _BaseStationAdvertisedNetworkName(const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  const Value* name = nullptr;
  if (record && CFDictionaryGetTypedValue(record, &name, "txt.raNm") == kMXPStatus_NoError &&
      name && name->asString()) {
    // Retained, so the name outlives the borrowed record. The const_cast is there because the
    // reference type holds a non-const String; the text is not changed.
    return Ref<String>::retain(const_cast<String*>(name->asString()));
  }
  return String::create("");
}

bool _NetworkIs80211g(const Dictionary* scanRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return scanRecord && _IsProduct80211g(static_cast<uint32_t>(
                           WiFiUtilsBridge_ScanInfoVantoProductID(scanRecord)));
}

bool _NetworkIsTooNewToSetUp(const Dictionary* scanRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  const int productID = scanRecord ? WiFiUtilsBridge_ScanInfoVantoProductID(scanRecord) : 0;
  // 0 stands for no scan record or no product ID and is ruled out first, so a network of unknown
  // make is not reported as too new.
  return productID != 0 &&
         !ProductDataService_IsProductIDSupported(static_cast<uint32_t>(productID));
}

bool _UnconfiguredDeviceIsSTAOnly(const Dictionary* browseRecord, const Dictionary* scanRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  // The product ID settles it without the scan record. For any other product, such as 120, the
  // scan record's station-only mark decides.
  if (browseRecord && _TXTProductID(browseRecord) == kSonacastProductID) return true;
  return scanRecord && WiFiUtilsBridge_ScanInfoIsSTAOnly(scanRecord);
}

bool _HostNotUsingWireless(const Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _InputBoolean(input, kBSAutoGuessContext_HostNotUsingWireless);
}

bool _HostHasPreferredNetworkSupport(const Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _InputBoolean(input, kBSAutoGuessContext_HostHasPreferredNetworkSupport);
}

bool _UnconfiguredBaseStationIsSpecifiedByHailnetRecord(const Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  // Together with the scan-record test this forms an exclusive or: with both records present each
  // of the two returns false, and so does _UnconfiguredBaseStationInContextDictionary.
  return _InputHas(input, kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord) &&
         !_InputHas(input, kBSAutoGuessContext_ChosenUnconfiguredScanRecord);
}

bool _UnconfiguredBaseStationIsSpecifiedByWirelessScanRecord(const Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _InputHas(input, kBSAutoGuessContext_ChosenUnconfiguredScanRecord) &&
         !_InputHas(input, kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord);
}

bool _UnconfiguredBaseStationInContextDictionary(const Dictionary* input) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  return _UnconfiguredBaseStationIsSpecifiedByHailnetRecord(input) ||
         _UnconfiguredBaseStationIsSpecifiedByWirelessScanRecord(input);
}

bool _BaseStationHasPreviousConfig(const Dictionary* prevConfigFiles, const Dictionary* record) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  const Dictionary* entry = nullptr;
  return _FindPreviousConfig(prevConfigFiles, record, &entry);
}

MXPStatus _GetConfigFilePathForBaseStation(const Dictionary* prevConfigFiles,
                                           const Dictionary* record, Ref<String>* outPath) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!record || !outPath) return kMXPStatus_BadArgument;
  const Dictionary* entry = nullptr;
  // Missing configuration files end here as not found, not as a bad argument. *outPath is written
  // only on success, so after an error it keeps what the caller had in it.
  if (!_FindPreviousConfig(prevConfigFiles, record, &entry)) return kMXPStatus_NotFound;
  // The entry can be null even after a match, when the stored value is no dictionary; that is
  // logged and reported like an entry without a path.
  const Value* path = entry ? entry->get(kBSAutoGuessPrevConfigFile_Path) : nullptr;
  if (!path || !path->asString()) {
    WB_LOG(autoguess_misc, kLogLevelError, "### previous configuration entry without a path\n");
    return kMXPStatus_NotFound;
  }
  *outPath = Ref<String>::retain(const_cast<String*>(path->asString()));
  return kMXPStatus_NoError;
}

void dlog_user__BaseStation(const char* label, const Dictionary* record) {
  // Checked before the line is put together, so that with trace off no lookups or string building
  // take place.
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  std::string line = std::string(label ? label : "") + " name: " + _Text(record, "name") +
                     " syFl: " + _Text(record, "txt.syFl") + " syWV: " + _Text(record, "txt.syWV") +
                     " raMA: " + _Text(record, "txt.raMA");
  // Single-radio records have no raM2, so it is left out of the line instead of being shown as not
  // found; prob below is treated the same way.
  const Value* radio2 = nullptr;
  if (record && CFDictionaryGetTypedValue(record, &radio2, "txt.raM2") == kMXPStatus_NoError) {
    line += " raM2: " + _Text(record, "txt.raM2");
  }
  line += " raNm: " + _Text(record, "txt.raNm") + " syVs: " + _Text(record, "txt.syVs");
  const Value* prob = nullptr;
  if (record && CFDictionaryGetTypedValue(record, &prob, "txt.prob") == kMXPStatus_NoError) {
    line += " prob: " + _Text(record, "txt.prob");
  }
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", line.c_str());
}

void dlog_user__BaseStationArray(const char* label, const Array* records) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s: %zu base stations\n", label ? label : "",
         records ? records->count() : 0);
  // A null array has been logged as 0 base stations by now. A null item, or one that is no
  // dictionary, still gets its line, with the missing values marked.
  if (!records) return;
  for (const wb::ValuePtr& item : *records)
    dlog_user__BaseStation("\t", item ? item->asDictionary() : nullptr);
}

void dlog_user__BaseStationDictionary(const char* label, const Dictionary* records) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s: %zu base stations\n", label ? label : "",
         records ? records->count() : 0);
  if (!records) return;
  for (const auto& entry : *records) {
    dlog_user__BaseStation("\t", entry.value ? entry.value->asDictionary() : nullptr);
  }
}

void dlog_user__Network(const char* label, const Dictionary* scanRecord) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  const std::string line =
      std::string(label ? label : "") + " SSID_STR: " + _Text(scanRecord, "SSID_STR") +
      " BSSID: " + _Text(scanRecord, "BSSID") + " CHANNEL: " + _Text(scanRecord, "CHANNEL");
  // Fetched as values rather than through _Text, which would show only the kind of anything but
  // text and numbers; the %@ below prints the value itself.
  const Value* ie = scanRecord ? scanRecord->get("IE") : nullptr;
  const Value* vendor = scanRecord ? scanRecord->get("VANTO_IE") : nullptr;
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s IE: %@ VANTO_IE: %@\n", line.c_str(),
         ie ? ie : wb::MakeString(kNotFound).get(),
         vendor ? vendor : wb::MakeString(kNotFound).get());
}

void dlog_user__NetworkArray(const char* label, const Array* scanRecords) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s: %zu networks\n", label ? label : "",
         scanRecords ? scanRecords->count() : 0);
  if (!scanRecords) return;
  for (const wb::ValuePtr& item : *scanRecords)
    dlog_user__Network("\t", item ? item->asDictionary() : nullptr);
}

void dlog_user__NetworkDictionary(const char* label, const Dictionary* scanRecords) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s: %zu networks\n", label ? label : "",
         scanRecords ? scanRecords->count() : 0);
  if (!scanRecords) return;
  for (const auto& entry : *scanRecords)
    dlog_user__Network("\t", entry.value ? entry.value->asDictionary() : nullptr);
}

void dlog_user__Value(const char* label, const Value* value) {
  if (!WB_LOG_ENABLED(autoguess_misc, kLogLevelTrace)) return;
  // Masking works on a copy, so the caller's value keeps its secrets. It comes after the level
  // check because copying a whole input is wasted work when trace is off.
  wb::ValuePtr safe = AssistantRedaction_CopyForLog(value, kAssistantRedaction_Default);
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s: %@\n", label ? label : "",
         safe ? safe.get() : wb::MakeString(kNotFound).get());
}
