// Radio settings on import and export: moving per-radio settings between
// radio layouts, checking the imported radios against what this device
// allows, conforming pop-up settings to their allowed values, and stripping
// radio secrets from exported radios.
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"
#include "device/mxp/mxp_property_table.h"
#include "device/properties/property_info.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// An allowed list that starts with this entry accepts whatever is stored. ConformValueToAllowed
// looks at the front entry alone, so a list such as 1, 8888, 5, 7 still restricts its values.
constexpr int64_t kAnyValue = 8888;
// PropertyInfo_GetTypeInfo reports this UI type for settings chosen from a list.
// ConformValueToAllowed leaves other settings alone, and the channel import needs "bsRC" to be of
// this type.
constexpr uint32_t kUITypePopUp = 6;

// Each text is turned into a code on every call, so callers can list codes as readable four-letter
// strings. The search stops at the first match.
bool _IsOneOf(MXPPropertyCode code, std::initializer_list<const char*> codes) {
  for (const char* text : codes) {
    if (BSCodeFromText(text) == code) return true;
  }
  return false;
}

bool _IsOneOf(int64_t value, std::initializer_list<int64_t> values) {
  for (int64_t v : values) {
    if (v == value) return true;
  }
  return false;
}

// Folds every way a value can be missing into null: no array, an index outside it, an entry that
// is no dictionary, an absent key. Callers rely on this when they pass the index of a band the
// source doesn't have. The result is borrowed from the array and must not outlive it.
const wb::Value* _RadioValue(const wb::Array* radios, int index, const std::string& key) {
  if (!radios || index < 0 || static_cast<size_t>(index) >= radios->count()) return nullptr;
  const wb::Dictionary* radio = radios->at(static_cast<size_t>(index))->asDictionary();
  return radio ? radio->get(key) : nullptr;
}

// The imported records of a radio's "vaps", each keeping the secrets of
// this device's record of the same "Mode" where it carries none: a file or
// a change log without passwords leaves the guest password as it is.
wb::ValuePtr _VAPsKeepingSecrets(const wb::Value* imported, const wb::Value* current) {
  // The containers are copied as mutable because secrets are added to the records below, and the
  // caller's imported value must stay unchanged. A value that is no array comes back as a plain
  // copy.
  wb::ValuePtr copy = wb::ValueDeepCopy(imported, wb::Mutability::MutableContainers);
  wb::Array* records = copy ? copy->asArray() : nullptr;
  const wb::Array* currentRecords = current ? current->asArray() : nullptr;
  for (size_t i = 0; records && currentRecords && i < records->count(); ++i) {
    wb::Dictionary* record = records->at(i)->asDictionary();
    const wb::Value* mode = record ? record->get("Mode") : nullptr;
    const wb::Dictionary* own = nullptr;
    // The first current record with an equal "Mode" is used and ends the search. An imported
    // record without a "Mode" matches nothing and gains no secrets.
    for (size_t j = 0; mode && !own && j < currentRecords->count(); ++j) {
      const wb::Dictionary* candidate = currentRecords->at(j)->asDictionary();
      if (candidate && wb::ValueEquals(candidate->get("Mode"), mode)) own = candidate;
    }
    if (!own) continue;
    for (const wb::Dictionary::Entry& entry : *own) {
      // A secret that the imported record holds, even an empty one, wins over this device's. Keys
      // that are no secrets are not carried over, so a setting missing from the import stays
      // missing in the merged record.
      if (BaseStation::IsRadioSecretKey(BaseStation::CodeFromKey(entry.key.get())) && !record->get(*entry.key)) {
        record->set(entry.key, entry.value);
      }
    }
  }
  return copy;
}

}  // namespace

// ConvertVAPs spells out the same four keys when it strips exported radios. A new secret has to be
// added in both places, or it would be kept on import yet still be exported.
bool BaseStation::IsRadioSecretKey(MXPPropertyCode code) { return _IsOneOf(code, {"raWE", "raCr", "raSe", "raS2"}); }

// When one source radio is imported into two, these codes are written once through the path for
// index -1 instead of being assigned to a band. Test imports with "raMd" show the value arriving
// on both radios.
bool BaseStation::IsRadioIdentityCode(MXPPropertyCode code) { return _IsOneOf(code, {"raCA", "raMd", "raNm", "raWE"}); }

// The codes excluded here depend on the band or on the radio layout, so MergeRadiosArraySettings
// treats them separately. Other radio settings are taken from the source's 2.4 GHz radio and
// written once through the path for index -1.
bool BaseStation::IsRadioSettingMergedSimply(MXPPropertyCode code) {
  return IsRadioSettingCode(code) && !_IsOneOf(code, {"bsRC", "raCA", "raCh", "bs8M", "bsAC", "bsMu", "raMd", "raMu",
                                                      "raNm", "wdLs", "wdFl", "raWC", "raWE"});
}

// Finds the first entry whose "region" equals the given number and returns its value for the key,
// retained for the caller. Null stands for no array, no key, no such region, or a malformed entry
// met on the way.
wb::ValuePtr BaseStation::CopyRegionEntryValue(const wb::Array* regions, int64_t region, const char* key) {
  for (size_t i = 0; regions && key && i < regions->count(); ++i) {
    const wb::Dictionary* entry = regions->at(i)->asDictionary();
    int64_t number = 0;
    // An entry that is no dictionary or has no numeric "region" ends the whole search, so a
    // matching entry behind it is not reached.
    if (!entry || CFGetInt64(entry->get("region"), &number) != kMXPStatus_NoError) return nullptr;
    if (number == region) return wb::ValuePtr::retain(const_cast<wb::Value*>(entry->get(key)));
  }
  return nullptr;
}

// Sorts the source rate into fast, slow or neither, then picks the target band's rate for that
// class: 17 or 36 for fast, 85 or 18 for slow, 2 or 6 for neither, with the 2.4 GHz rate first.
// The flag shifts the classes: rate 9 is slow with it (85 and 18) and fast without it (17 and 36).
// Band 1 means 5 GHz and any other number 2.4 GHz.
MXPStatus BaseStation::MapMulticastRate(MXPPropertyCode code, bool sourceModeFlag, int band, int32_t sourceValue,
                                        int32_t* outValue) {
  if (code != MXPCode("raMu") || !outValue) return kMXPStatus_MissingOrWrongType;
  const bool fiveGHz = band == 1;
  const int32_t fallback = fiveGHz ? 6 : 2;
  const bool fast = sourceModeFlag ? _IsOneOf(sourceValue, {24, 36}) : _IsOneOf(sourceValue, {9, 17, 18, 24, 36});
  const bool slow = sourceModeFlag ? _IsOneOf(sourceValue, {9, 17, 18}) : _IsOneOf(sourceValue, {6, 85});
  if (fast) {
    *outValue = fiveGHz ? 36 : 17;
  } else if (slow) {
    *outValue = fiveGHz ? 18 : 85;
  } else {
    *outValue = fallback;
  }
  return kMXPStatus_NoError;
}

bool BaseStation::IsValueAllowed(const char* path, int32_t value, bool includeAll) {
  wb::Ref<wb::Array> list;
  // A failed lookup or a missing list counts as not allowed. ConformValueToAllowed takes the
  // opposite view and accepts the value when there is no list to compare with.
  if (PropertyInfo_CopyAllowedValues(this, path, &list, includeAll) != kMXPStatus_NoError || !list) return false;
  for (size_t i = 0; i < list->count(); ++i) {
    int64_t entry = 0;
    if (CFGetInt64(list->at(i), &entry) == kMXPStatus_NoError && static_cast<int32_t>(entry) == value) return true;
  }
  return false;
}

// Walks the property table, not the keys of the imported radios, so settings are written in table
// order and unknown keys are ignored. The reference tells which source index is the 2.4 GHz radio,
// while the values come from the radios argument, so both must list the radios in the same order.
// The first failed write ends the merge and leaves the earlier writes in the model.
MXPStatus BaseStation::MergeRadiosArraySettings(const wb::Dictionary* settings, const wb::Dictionary* reference,
                                                const wb::Array* radios) {
  if (!reference) return kMXPStatus_NoError;
  Locker lock(*this);
  const wb::Value* wifiValue = reference->get("WiFi");
  const wb::Dictionary* wifi = wifiValue ? wifiValue->asDictionary() : nullptr;
  const wb::Value* radiosValue = wifi ? wifi->get("radios") : nullptr;
  const wb::Array* referenceRadios = radiosValue ? radiosValue->asArray() : nullptr;
  if (!referenceRadios) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: the reference holds no radios\n", __func__);
    return kMXPStatus_Absent;
  }
  const int sourceCount = GetRadioCount(referenceRadios);
  const int source24 = Get24GHzRadioIndex(referenceRadios);
  // With two radios the 5 GHz one is simply the other index. With a single source radio at index 0
  // this gives 1, which is out of range and which _RadioValue turns into null.
  const int source5 = source24 == 0 ? 1 : 0;
  const int count = GetRadioCount();
  const int my24 = Get24GHzRadioIndex();
  const int my5 = my24 == 0 ? 1 : 0;
  // Layouts of no radios or of three and more on either side are left unmerged, and that is
  // reported as success. From here on both counts are 1 or 2, which the branches below depend on.
  if (sourceCount == 0 || count == 0 || sourceCount >= 3 || count >= 3) return kMXPStatus_NoError;
  const bool oneIntoTwo = sourceCount == 1 && count == 2;

  // Values are logged through BSLoggableValue, which hides secrets such as "raCr". Logging the
  // value directly would put passwords into the log.
  auto write = [&](MXPPropertyCode code, const std::string& path, const wb::Value* value, const char* into) {
    WB_LOG(basestation_core, kLogLevelError, "%s: Importing val: '%@' @ %s %s.\n", __func__,
           BSLoggableValue(code, value).get(), path.c_str(), into);
    return SetPropertyCF(path.c_str(), const_cast<wb::Value*>(value), eWhichValue_Current);
  };
  MXPStatus status = kMXPStatus_NoError;
  for (const MXPPropertyInfo& row : MXPPropertyTable()) {
    const MXPPropertyCode code = row.code;
    WB_LOG(basestation_core, kLogLevelError, "%s: Importing propertyCode: '%C'\n", __func__, code);
    if (!IsRadioSettingCode(code)) continue;
    const std::string codeText = BSCodeText(code);
    // The source radios hold this setting under "legacywds", while the model's path uses the code
    // text. The key is therefore for reading and codeText for writing.
    const std::string key = code == MXPCode("wdLs") ? std::string("legacywds") : codeText;
    const wb::Value* value = _RadioValue(radios, source24, key);
    const bool special = !IsRadioSettingMergedSimply(code);
    // A device with one radio takes everything from the source's 2.4 GHz radio, so the values of a
    // source's 5 GHz radio are dropped. With two radios on both sides this branch handles the
    // settings that need no band.
    if (count == 1 || !special || (oneIntoTwo && IsRadioIdentityCode(code))) {
      if (!value) continue;
      status = write(code, RadioPathForIndex(-1) + codeText, value, "in simple case");
    } else if (!oneIntoTwo) {
      // Both sides have two radios here. Each value follows its band, not its index: if the
      // source's 2.4 GHz radio is 0 and this device's is 1, channel 11 moves from index 0 to index
      // 1. The 5 GHz write is skipped once the first has failed.
      if (value) status = write(code, RadioPathForIndex(my24) + codeText, value, "into 2.4GHz radio");
      const wb::Value* other = _RadioValue(radios, source5, key);
      if (status == kMXPStatus_NoError && other) {
        status = write(code, RadioPathForIndex(my5) + codeText, other, "into 5GHz radio");
      }
    } else if (!value) {
      continue;
    } else if (_IsOneOf(code, {"bsAC", "wdFl", "wdLs"})) {
      status = write(code, RadioPathForIndex(my24) + codeText, value, "into 2.4GHzOnly radio");
    } else if (code == MXPCode("raCh")) {
      uint32_t type = 0, uiType = 0;
      // The allowed channels are looked up under "bsRC" although the channel is written to "raCh".
      // Where "bsRC" is no pop-up, the imported channel is skipped.
      if (PropertyInfo_GetTypeInfo("bsRC", &type, &uiType) != kMXPStatus_NoError || uiType != kUITypePopUp) continue;
      int64_t channel = 0;
      if (CFGetInt64(value, &channel) != kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: the channel is no number\n", __func__);
        // A channel that is no number ends the whole merge with an error, unlike an unreadable
        // multicast rate below, which is passed over.
        return kMXPStatus_MissingOrWrongType;
      }
      for (int radio = 0; radio < 2 && status == kMXPStatus_NoError; ++radio) {
        const std::string path = RadioPathForIndex(radio) + "raCh";
        // Each radio gets the channel if its own list has it. Channel 149 goes to a radio that
        // allows 36 and 149, while one that allows 1, 6 and 11 keeps its channel. A refusal is
        // logged and is no error.
        if (IsValueAllowed((RadioPathForIndex(radio) + "bsRC").c_str(), static_cast<int32_t>(channel), true)) {
          WB_LOG(basestation_core, kLogLevelError, "%s: Importing val: %u @ %s into my radio index %ld.\n", __func__,
                 static_cast<unsigned>(channel), path.c_str(), static_cast<long>(radio));
          status = SetPropertyInt(path.c_str(), static_cast<int32_t>(channel), eWhichValue_Current);
        } else {
          WB_LOG(basestation_core, kLogLevelError, "%s: Value: %u @ path '%s' isn't supported.\n", __func__,
                 static_cast<unsigned>(channel), path.c_str());
        }
      }
    } else if (code == MXPCode("raMu")) {
      int64_t mode = 0, rate = 0;
      // The rate can't be classified without the source radio's mode, so a missing or non-numeric
      // "raMd" or rate leaves both radios' rates as they are.
      if (CFGetInt64(_RadioValue(radios, source24, "raMd"), &mode) != kMXPStatus_NoError ||
          CFGetInt64(value, &rate) != kMXPStatus_NoError) {
        continue;
      }
      // These source modes select the first set of classes in MapMulticastRate. Mode 5 with rate
      // 24 gives 17 for the 2.4 GHz radio and 36 for the 5 GHz one.
      const bool flag = _IsOneOf(mode, {4, 5, 8, 10});
      int32_t rate24 = 0, rate5 = 0;
      // The status is not looked at because the code was tested above and the output pointer is
      // not null, the two conditions under which the call fails.
      MapMulticastRate(code, flag, 0, static_cast<int32_t>(rate), &rate24);
      MapMulticastRate(code, flag, 1, static_cast<int32_t>(rate), &rate5);
      const std::string path24 = RadioPathForIndex(my24) + "raMu";
      const std::string path5 = RadioPathForIndex(my5) + "raMu";
      WB_LOG(basestation_core, kLogLevelError, "%s: Mapping %u to 2.4GHz val: %u @ %s. into my radio\n", __func__,
             static_cast<unsigned>(rate), static_cast<unsigned>(rate24), path24.c_str());
      status = SetPropertyInt(path24.c_str(), rate24, eWhichValue_Current);
      if (status == kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "%s: Mapping %u to 5 GHz val: %u @ %s into my radio.\n", __func__,
               static_cast<unsigned>(rate), static_cast<unsigned>(rate5), path5.c_str());
        status = SetPropertyInt(path5.c_str(), rate5, eWhichValue_Current);
      }
    } else if (code == MXPCode("raWC")) {
      int64_t mode = 0, region = 0;
      const wb::Value* limits = settings ? settings->get("syLR") : nullptr;
      const wb::Dictionary* limitsDict = limits ? limits->asDictionary() : nullptr;
      // The order of these tests matters: a non-null limitsDict proves that settings is not null,
      // and settings is read again at the end of the condition.
      if (!limitsDict || CFGetInt64(_RadioValue(radios, source24, "raMd"), &mode) != kMXPStatus_NoError ||
          !_IsOneOf(mode, {5, 8, 10}) || CFGetInt64(settings->get("syRe"), &region) != kMXPStatus_NoError) {
        continue;
      }
      const wb::Value* regions = limitsDict->get("regions");
      wb::ValuePtr wide = CopyRegionEntryValue(regions ? regions->asArray() : nullptr, region, "ht40_5GHz");
      // The setting reaches the 5 GHz radio only if the limits in the passed settings mark
      // "ht40_5GHz" true for their own region "syRe". Otherwise nothing is written and the merge
      // goes on.
      if (BSIsTrue(wide.get())) status = write(code, RadioPathForIndex(my5) + codeText, value, "into 5GHzOnly radio");
    } else {
      // Of the codes kept out of the simple merge, "bsRC", "bs8M" and "bsMu" end up here when one
      // radio goes into two. They are logged and left unchanged, and status stays good.
      WB_LOG(basestation_core, kLogLevelError, "%s: Code '%s' isn't supported.\n", __func__, codeText.c_str());
    }
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_core, kLogLevelError, "### %s: writing '%s' failed: %d\n", __func__, codeText.c_str(), status);
      return status;
    }
  }
  // The guest records come from the source's 2.4 GHz radio whatever the layout, and are written in
  // one piece after the single settings. Without the "GstN" feature they are ignored.
  const wb::Value* vaps = _RadioValue(radios, source24, "vaps");
  if (HasFeature(MXPCode("GstN")) && vaps) {
    const std::string path = RadioPathForIndex(-1) + "vaps";
    WB_LOG(basestation_core, kLogLevelError, "%s: Importing vaps to %s.\n", __func__, path.c_str());
    wb::ValuePtr current;
    // An unreadable current value is treated as no records, so the imported ones are written
    // without any secrets added.
    if (GetPropertyCF(path.c_str(), &current, eWhichValue_Current) != kMXPStatus_NoError) current.reset();
    wb::ValuePtr merged = _VAPsKeepingSecrets(vaps, current.get());
    if (!merged) return kMXPStatus_NoMemory;
    return SetPropertyCF(path.c_str(), merged.get(), eWhichValue_Current);
  }
  return status;
}

namespace {

// A security mode's kind (1 a pass phrase or key, 2 a RADIUS server; 0 an
// open network or an unknown mode) and its strength within the kind: WEP
// with 40 and 104-bit keys, WPA, WPA/WPA2, WPA2, and 13 above them.
struct SecurityRank {
  // Kinds are compared for equality and 0 matches nothing, not even another 0. An open or unknown
  // mode is therefore neither replaced nor offered as a replacement.
  int kind;
  int rank;
};

SecurityRank _SecurityRank(int64_t mode) {
  switch (mode) {
    case 2: return {1, 1};
    case 3: return {1, 2};
    // Modes 4 and 6 share a rank, so each may stand in for the other; the same holds for 9 and 11
    // below.
    case 4:
    case 6: return {1, 3};
    case 5: return {1, 4};
    case 7: return {1, 5};
    case 13: return {1, 6};
    case 9:
    case 11: return {2, 1};
    case 10: return {2, 2};
    case 12: return {2, 3};
    default: return {0, 0};
  }
}

}  // namespace

// The caller passes the value to test, and a replacement is written at path into the store named
// by which. NoError covers both an accepted value and a replaced one; outReplacement is set only
// in the second case and is not cleared in the first, so pass it in empty.
// kMXPStatus_UnusableValue means the value is not allowed and nothing was written.
MXPStatus BaseStation::ConformValueToAllowed(const char* path, const wb::Value* value, int which,
                                             wb::ValuePtr* outReplacement) {
  if (!path) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  const MXPPropertyCode code = CodeFromPath(path);
  uint32_t type = 0, uiType = 0;
  MXPStatus status = PropertyInfo_GetTypeInfo(path, &type, &uiType);
  if (status != kMXPStatus_NoError) return status;
  if (uiType != kUITypePopUp || code == MXPCode("bsTZ") || code == MXPCode("syWV")) return kMXPStatus_NoError;
  wb::Ref<wb::Array> list;
  status = PropertyInfo_CopyAllowedValues(this, path, &list, true);
  if (status != kMXPStatus_NoError) return status;
  if (!list || list->count() == 0) return kMXPStatus_NoError;
  int64_t raw = 0;
  if (CFGetInt64(value, &raw) != kMXPStatus_NoError) return kMXPStatus_MissingOrWrongType;
  // Compared as the property's width.
  auto narrow = [type](int64_t n) -> int64_t {
    switch (type) {
      case kMXPPropertyType_UInt16: return static_cast<int16_t>(n);
      case kMXPPropertyType_UInt8:
      case kMXPPropertyType_Boolean: return static_cast<uint8_t>(n);
      default: return static_cast<int32_t>(n);
    }
  };
  std::vector<int64_t> entries;
  for (size_t i = 0; i < list->count(); ++i) {
    int64_t entry = 0;
    // Entries that are no numbers are passed over. If none is left, the value is accepted just as
    // with an empty list.
    if (CFGetInt64(list->at(i), &entry) == kMXPStatus_NoError) entries.push_back(entry);
  }
  if (entries.empty()) return kMXPStatus_NoError;
  const int64_t current = narrow(raw);
  for (int64_t entry : entries) {
    if (narrow(entry) == current) return kMXPStatus_NoError;
  }
  // These values are accepted although the list lacks them. The tests use the raw number, not the
  // narrowed one.
  if (entries.front() == kAnyValue || (code == MXPCode("bs8M") && raw == 9) ||
      (code == MXPCode("bsRC") && (raw == 1000 || raw == 3000))) {
    return kMXPStatus_NoError;
  }
  // Only a replacement that means the same to the user is made: the longer
  // intervals of "SUFq" for the ones it lacks, and a security mode of the
  // same kind at least as secure as the stored one. Any other value is kept
  // as it is, never the list's first entry: that would open a secured
  // network, move a radio to a channel of another band, or leave a change
  // nobody made. Validation reports a kept value that is really not allowed.
  int64_t replacement = 0;
  bool found = false;
  if (code == MXPCode("SUFq")) {
    // Two stored numbers have a counterpart: 0 becomes 604800 and 2678400 becomes 2592000. Any
    // other number missing from the list is kept.
    found = raw == 0 || raw == 2678400;
    replacement = raw == 0 ? 604800 : 2592000;
  } else if (code == MXPCode("bsSM") || code == MXPCode("bsGS")) {
    const SecurityRank stored = _SecurityRank(raw);
    auto atLeastAsSecure = [stored](int64_t entry) {
      const SecurityRank offered = _SecurityRank(entry);
      return stored.kind != 0 && offered.kind == stored.kind && offered.rank >= stored.rank;
    };
    // The first suitable entry in list order wins, not the closest in rank. With the list 1, 8888,
    // 5, 7 a stored 4 has kind 1 and rank 3; 1 and 8888 have kind 0, so 5 with rank 4 is taken. A
    // stored 10 is of kind 2 and finds no entry.
    for (int64_t entry : entries) {
      if (atLeastAsSecure(entry)) {
        replacement = entry;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    WB_LOG(basestation_core, kLogLevelWarning, "%s: %lld @ %s is not allowed and is kept\n", __func__,
           static_cast<long long>(raw), path);
    return kMXPStatus_UnusableValue;
  }
  status = SetPropertyInt(path, static_cast<int32_t>(replacement), which);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_core, kLogLevelError, "### %s: writing the replacement at %s failed: %d\n", __func__, path,
           status);
    return status;
  }
  if (outReplacement) *outReplacement = wb::MakeNumber(static_cast<int32_t>(replacement));
  return kMXPStatus_NoError;
}

// Reads the current value, conforms it and writes any replacement back to the current values. A
// value that had to be kept is reported as success, so callers can't tell it from an allowed one.
MXPStatus BaseStation::ConformPathToAllowedValues(const char* path) {
  if (!path) return kMXPStatus_MissingOrWrongType;
  // ConformValueToAllowed takes its own Locker while this one is held, so the lock has to allow
  // nesting.
  Locker lock(*this);
  wb::ValuePtr value;
  const MXPStatus status = GetPropertyCF(path, &value, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const MXPStatus conformed = ConformValueToAllowed(path, value.get(), eWhichValue_Current, nullptr);
  return conformed == kMXPStatus_UnusableValue ? kMXPStatus_NoError : conformed;  // kept as stored
}

namespace {

// The wireless mode a device without the mode's cipher runs instead, or 0.
int32_t _ReplacementWirelessMode(BaseStation& model, int32_t mode) {
  const bool noLS = model.HasFeature(MXPCode("noLS"));
  const bool noMM = model.HasFeature(MXPCode("noMM"));
  // Modes 2 and 3 fall back to 1, for which the caller also clears the stored key. The groups
  // below keep protection: 4, 5, 6 and 8 lead to 7, and 9, 10 and 11 to 12. Modes 5 and 10 depend
  // on "noMM", the others on "noLS".
  if (noLS && (mode == 2 || mode == 3)) return 1;
  if ((noLS && (mode == 4 || mode == 6 || mode == 8)) || (noMM && mode == 5)) return 7;
  if ((noLS && (mode == 9 || mode == 11)) || (noMM && mode == 10)) return 12;
  return 0;
}

}  // namespace

// Checks four settings of each radio and writes either a replacement or the original value over
// one that can't stay. A missing setting or a failed write stops the walk, and changes made up to
// then remain. Run it after the imported values are in the model, since it reads the current ones.
MXPStatus BaseStation::PostImportValidateWiFiPlistSettings() {
  Locker lock(*this);
  wb::Value* wifiValue = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("WiFi"), &wifiValue, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // The walk writes into the model: it works on its own copy of the radios.
  const wb::Dictionary* wifi = wifiValue ? wifiValue->asDictionary() : nullptr;
  const wb::Value* radiosValue = wifi ? wifi->get("radios") : nullptr;
  wb::ValuePtr radiosCopy = radiosValue && radiosValue->asArray() ? wb::ValueDeepCopy(radiosValue, wb::Mutability::Immutable) : nullptr;
  const wb::Array* radios = radiosCopy ? radiosCopy->asArray() : nullptr;
  if (!radios) return kMXPStatus_MissingOrWrongType;
  for (size_t n = 0; n < radios->count(); ++n) {
    const wb::Dictionary* radio = radios->at(n)->asDictionary();
    const std::string prefix = RadioPathForIndex(static_cast<int>(n));
    for (const char* codeText : {"raMd", "raMu", "raCh", "raWM"}) {
      const wb::Value* stored = radio ? radio->get(codeText) : nullptr;
      if (!stored) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: radio %zu has no '%s'\n", __func__, n, codeText);
        return kMXPStatus_Absent;
      }
      const std::string path = prefix + codeText;
      int64_t value = 0;
      // "raWM" has to be present and numeric too, although its number is then replaced by the mode
      // that BSGetWirelessModeFromSettings derives from the whole radio.
      if (CFGetInt64(stored, &value) != kMXPStatus_NoError) return kMXPStatus_MissingOrWrongType;
      wb::ValuePtr replacement;
      std::string writePath = path;
      if (std::string_view(codeText) == "raWM") {
        int32_t mode = 0;
        status = BSGetWirelessModeFromSettings(radio, &mode);
        value = mode;
        const int32_t other = status == kMXPStatus_NoError ? _ReplacementWirelessMode(*this, mode) : 0;
        if (other != 0) {
          replacement = wb::MakeNumber(other);
          // The replacement is a security mode: stored through the security-mode setting.
          writePath = prefix + "bsSM";
          if (other == 1) {
            // The key is cleared before mode 1 is written. If clearing fails, the function returns
            // with the mode still unchanged.
            const MXPStatus cleared = SetPropertyString((prefix + "bsSK").c_str(), "", eWhichValue_Current);
            if (cleared != kMXPStatus_NoError) {
              WB_LOG(basestation_core, kLogLevelError, "### %s: clearing the key of radio %zu failed: %d\n",
                     __func__, n, cleared);
              return cleared;
            }
          }
        }
      } else {
        // A replacement is first written to the new values here and then to the current ones
        // further down. On an error, including kMXPStatus_UnusableValue, replacement stays empty.
        status = ConformValueToAllowed(path.c_str(), stored, eWhichValue_New, &replacement);
      }
      wb::ValuePtr toWrite = replacement;
      if (!replacement && status == kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "%s: val is good: %u @ %s in radio index %ld.\n", __func__,
               static_cast<unsigned>(value), path.c_str(), static_cast<long>(n));
        continue;
      }
      if (!replacement) {
        // Reached when the check failed and offered no replacement: the setting goes back to its
        // original value. Without a readable original the walk ends with that error.
        const MXPStatus read = GetPropertyCF(path.c_str(), &toWrite, eWhichValue_Original);
        if (read != kMXPStatus_NoError) return read;
        writePath = path;
      }
      status = SetPropertyCF(writePath.c_str(), toWrite.get(), eWhichValue_Current);
      if (status != kMXPStatus_NoError) {
        WB_LOG(basestation_core, kLogLevelError, "### %s: writing %s failed: %d\n", __func__, writePath.c_str(),
               status);
        return status;
      }
    }
  }
  return kMXPStatus_NoError;
}

// Removes the secrets from the caller's dictionary in place, first from each radio and then from
// that radio's guest record. An entry that is no dictionary ends the work with
// kMXPStatus_NotFound, after the radios before it have been stripped.
MXPStatus BaseStation::ConvertVAPs(wb::Dictionary* wifi) {
  if (!wifi) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* radiosValue = wifi->get("radios");
  wb::Array* radios = radiosValue ? radiosValue->asArray() : nullptr;
  if (!radios) return kMXPStatus_Absent;
  for (size_t n = 0; n < radios->count(); ++n) {
    wb::Dictionary* radio = radios->at(n)->asDictionary();
    if (!radio) return kMXPStatus_NotFound;
    std::vector<std::string> secrets;
    for (const char* key : {"raWE", "raCr", "raSe", "raS2"}) {
      if (radio->get(key)) secrets.emplace_back(key);
    }
    for (const std::string& key : secrets) {
      // The radio's own secret goes before the guest record is looked up, so it is removed even
      // when the lookup below fails and the loop moves on.
      radio->remove(key);
      std::string vapPath, resolved;
      const std::string radioPath = "WiFi.radios.[" + std::to_string(n) + "]." + key;
      if (NormalizeVAPPath(radioPath.c_str(), key.c_str(), &vapPath) != kMXPStatus_NoError ||
          GetBSVAPs(wifi, vapPath.c_str(), false, &resolved) != kMXPStatus_NoError) {
        continue;
      }
      // "...vaps.[i].key": the key of the radio's guest record.
      const size_t at = resolved.find("vaps.[");
      if (at == std::string::npos) continue;
      // The searched text "vaps.[" is six characters long, so the number starts at at + 6 and
      // strtoul stops at the bracket. "WiFi.radios.[0].vaps.[1].raCr" gives 1.
      const size_t index = std::strtoul(resolved.c_str() + at + 6, nullptr, 10);
      wb::Value* list = radio->get("vaps");
      wb::Array* vaps = list ? list->asArray() : nullptr;
      wb::Dictionary* record = vaps && index < vaps->count() ? vaps->at(index)->asDictionary() : nullptr;
      if (record) record->remove(key);
    }
  }
  return kMXPStatus_NoError;
}
