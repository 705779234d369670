/*
 * Decides which firmware or program version to offer, from the update feed and a dictionary
 * describing what is installed. The version-info builders near the end turn a discovery record or
 * a device into that dictionary, and the firmware queries take its "productID", "currentVersion"
 * and "currentSourceVersion". Queries that need the feed get it through
 * SoftwareUpdateUtilities_CopyUpdatePlist, so with synchronous flags and a stale cache they block
 * on a download. Two of them write their findings back into the caller's dictionary. The
 * retired-firmware lookup uses a table built in code and no feed. Failures surface as false, null
 * or an empty list, not as a status.
 */
#include "update/software_update_utilities.h"

#include "core/log/log.h"
#include "core/text/number_text.h"
#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_types.h"
#include "update/mxp_software_update.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

WB_LOG_CATEGORY_DEFINE(software_update, "software_update", kLogLevelOff, 0);

namespace {

bool _ParseVersion(const char* text, NumVersion* outVersion) {
  if (!text) return false;
  const MXPStatus status = NumVersion_FromString(text, strlen(text), outVersion);
  if (status != kMXPStatus_NoError) {
    WB_LOG(software_update, kLogLevelInfo, "### version text does not parse: %d\n", status);
    return false;
  }
  return true;
}

}  // namespace

// The sign follows a minus b, so a positive result means that a is newer. A null or unparsable
// text on either side also gives 0, so callers cannot tell "equal" from "not comparable".
int32_t SoftwareUpdateUtilities_CompareVersions(const char* a, const char* b) {
  NumVersion versionA = 0, versionB = 0;
  if (!_ParseVersion(a, &versionA) || !_ParseVersion(b, &versionB)) return 0;
  return MXPSoftwareUpdate_CompareVersions(versionA, versionB);
}

const char* SoftwareUpdateUtilities_ProgramVersion() { return WB_PROGRAM_VERSION; }

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;

// A source version; absent is 0 (true), any other failure is false.
bool _SourceVersion(const Value* dictionary, const char* key, uint32_t* outVersion) {
  *outVersion = 0;
  const MXPStatus status = CFDictionaryGetTypedValue(dictionary, outVersion, "%ks:svers", key);
  // Callers take 0 as "unknown" and then leave source versions out of the comparison, so a missing
  // key must not count as an error.
  return status == kMXPStatus_NoError || status == kMXPStatus_NotFound;
}

// Null covers a failed request, no feed, and a "firmwareUpdates" that is no array. The array is
// retained because the feed that holds it is released on return.
Ref<Array> _FirmwareEntries(SUUFlags flags) {
  Ref<Dictionary> feed;
  if (SoftwareUpdateUtilities_CopyUpdatePlist(flags, &feed) != kMXPStatus_NoError || !feed) return nullptr;
  Value* list = feed->get("firmwareUpdates");
  return list && list->asArray() ? Ref<Array>::retain(list->asArray()) : nullptr;
}

// The retired firmware of products 119 and 120: each forces the online
// accounts empty and "sttE" off.
Ref<Dictionary> _RetiredFirmwareTable() {
  // Shape: product text, then "allVersions", then one record per version with its property paths.
  // The table is built anew on each call, so a record handed out shares nothing with later calls.
  Ref<Dictionary> table = Dictionary::create();
  const char* const versions[][2] = {{"7.7.2", "77200.7"}, {"7.7.1", "77100.2"}, {"7.7", "77000.24"}};
  for (const char* product : {"119", "120"}) {
    Ref<Array> all = Array::create();
    for (const auto& version : versions) {
      Ref<Dictionary> accounts = Dictionary::create();
      accounts->set("users", Array::create());
      Ref<Dictionary> paths = Dictionary::create();
      for (auto [path, value] : {std::pair<const char*, wb::ValuePtr>{"nMbr", accounts},
                                 std::pair<const char*, wb::ValuePtr>{"sttE", wb::Boolean::get(false)}}) {
        Ref<Dictionary> record = Dictionary::create();
        record->set("allowRead", wb::Boolean::get(true));
        record->set("overrideValue", value);
        record->set("overrideAlways", wb::Boolean::get(true));
        paths->set(path, record);
      }
      Ref<Dictionary> retired = Dictionary::create();
      retired->set("version", wb::MakeString(version[0]));
      retired->set("sourceVersion", wb::MakeString(version[1]));
      retired->set("mxpPropertyPaths", paths);
      all->append(retired);
    }
    Ref<Dictionary> entry = Dictionary::create();
    entry->set("allVersions", all);
    table->set(product, entry);
  }
  return table;
}

}  // namespace

// Makes one pass over the feed's entries, carrying the best version seen so far and starting from
// the installed one. Each better entry overwrites the result keys in info, so the last one written
// is the newest found. The product and current version must be readable; a missing source version
// is allowed and counts as 0. When nothing newer turns up, info is left as it was.
bool SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(SUUFlags flags, Dictionary* info) {
  static const char* const kName = __func__;
  if (!info) return false;
  Ref<Array> entries = _FirmwareEntries(flags);
  if (!entries) return false;
  int32_t productID = 0;
  NumVersion current = 0;
  uint32_t currentSource = 0;
  if (CFDictionaryGetTypedValue(info, &productID, "productID:int") != kMXPStatus_NoError ||
      CFDictionaryGetTypedValue(info, &current, "currentVersion:vers") != kMXPStatus_NoError ||
      !_SourceVersion(info, "currentSourceVersion", &currentSource)) {
    return false;
  }
  WB_LOG(software_update, kLogLevelTrace, "%s: base station product ID is %d\n", kName, productID);
  WB_LOG(software_update, kLogLevelTrace, "%s: base station version is %v\n", kName, current);
  WB_LOG(software_update, kLogLevelTrace, "%s: base station source version is %u\n", kName, currentSource);
  NumVersion best = current;
  uint32_t bestSource = currentSource;
  bool available = false;
  for (const wb::ValuePtr& entry : entries->items()) {
    int32_t entryProduct = 0;
    // An entry without a readable product ends the scan, but what was found before it still
    // stands.
    if (CFDictionaryGetTypedValue(entry.get(), &entryProduct, "productID:int") != kMXPStatus_NoError) break;
    if (entryProduct != productID) continue;
    NumVersion version = 0;
    uint32_t source = 0;
    if (CFDictionaryGetTypedValue(entry.get(), &version, "version:vers") != kMXPStatus_NoError ||
        !_SourceVersion(entry.get(), "sourceVersion", &source)) {
      break;
    }
    // Either test is enough. Source versions count only when both are known: with equal versions
    // and sources 200 against 100 the entry is newer, but with either source at 0 the version
    // alone decides.
    const bool newer = (source != 0 && bestSource != 0 && source > bestSource) ||
                       MXPSoftwareUpdate_CompareVersions(version, best) > 0;
    if (!newer) continue;
    best = version;
    // This may become 0 when the chosen entry has no source version; the following entries are
    // then judged by version alone.
    bestSource = source;
    for (const char* key : {"version", "sourceVersion", "location", "sizeInBytes"}) {
      // The value is retained, not duplicated, so info shares the object with the feed.
      if (Value* value = entry->asDictionary()->get(key)) info->set(key, wb::ValuePtr::retain(value));
    }
    available = true;
  }
  WB_LOG(software_update, kLogLevelTrace, "%s: newest version for this product is %@\n", kName, info->get("version"));
  WB_LOG(software_update, kLogLevelTrace, "%s: newest source version for this product is %@\n", kName,
         info->get("sourceVersion"));
  return available;
}

// Orders newest first, so a negative result puts a before b. When both source versions are known
// they decide alone and the versions are not looked at: sources 100 and 200 give 1, so b comes
// first. Otherwise the version comparison is negated, and an unreadable version stays 0 and sorts
// behind the readable ones.
int SoftwareUpdateUtilities_CompareFirmwareEntries(const Value* a, const Value* b, void*) {
  uint32_t sourceA = 0, sourceB = 0;
  _SourceVersion(a, "sourceVersion", &sourceA);
  _SourceVersion(b, "sourceVersion", &sourceB);
  if (sourceA != 0 && sourceB != 0) return sourceA > sourceB ? -1 : sourceA < sourceB ? 1 : 0;
  NumVersion versionA = 0, versionB = 0;
  CFDictionaryGetTypedValue(a, &versionA, "version:vers");
  CFDictionaryGetTypedValue(b, &versionB, "version:vers");
  return -MXPSoftwareUpdate_CompareVersions(versionA, versionB);
}

// Filters the feed's entries by product, by the device's minimum source version and by a fixed
// oldest version, then sorts them newest first. Bad input or a missing feed gives an empty array,
// never null. Without "minROMSourceVersion" the minimum is 0 and that filter is off.
Ref<Array> SoftwareUpdateUtilities_CopyAllFirmwareVersions(SUUFlags flags, const Dictionary* info) {
  Ref<Array> offered = Array::create();
  int32_t productID = 0;
  uint32_t minimumSource = 0;
  if (!info || CFDictionaryGetTypedValue(info, &productID, "productID:int") != kMXPStatus_NoError ||
      !_SourceVersion(info, "minROMSourceVersion", &minimumSource)) {
    return offered;
  }
  Ref<Array> entries = _FirmwareEntries(flags);
  if (!entries) return offered;
  std::vector<wb::ValuePtr> kept;
  bool complete = true;
  for (const wb::ValuePtr& entry : entries->items()) {
    int32_t entryProduct = 0;
    if (CFDictionaryGetTypedValue(entry.get(), &entryProduct, "productID:int") != kMXPStatus_NoError) {
      // An entry without a readable product stops the scan. The entries kept so far are still
      // returned, but in feed order, because the sort is skipped.
      complete = false;
      break;
    }
    NumVersion version = 0;
    uint32_t source = 0;
    // The status is ignored on purpose of the filter below: an unreadable version stays 0, which
    // is under the oldest one offered, and the entry is dropped.
    CFDictionaryGetTypedValue(entry.get(), &version, "version:vers");
    _SourceVersion(entry.get(), "sourceVersion", &source);
    if (entryProduct != productID) continue;
    // Source versions are plain numbers (A x 10000 + B x 100 + C).
    if (minimumSource != 0 && (source == 0 || source < minimumSource)) continue;
    constexpr NumVersion kOldestOffered = 0x07318000;  // 7.3.1 final
    // The low byte is the build within a release stage, and 0 means the plain final. 0x07318000 is
    // kept; 0x07316002, a 7.3.1 beta, is smaller and dropped; 0x07318005 is larger but has the
    // same upper 24 bits and a low byte of 5, so it is dropped too.
    if (version < kOldestOffered || ((version >> 8) == (kOldestOffered >> 8) && (version & 0xFF) != 0)) continue;
    kept.push_back(entry);
  }
  if (complete) {
    // The stable sort keeps entries that compare equal in the order the feed lists them.
    std::stable_sort(kept.begin(), kept.end(), [](const wb::ValuePtr& a, const wb::ValuePtr& b) {
      return SoftwareUpdateUtilities_CompareFirmwareEntries(a.get(), b.get(), nullptr) < 0;
    });
  }
  for (wb::ValuePtr& entry : kept) offered->append(std::move(entry));
  return offered;
}

// Needs "currentVersion", "currentOSVersion" and "bundleID" in info. The feed is requested before
// these are checked, so even a call with unusable info can cause a download.
bool SoftwareUpdateUtilities_CopyNewestAppUpdateInfo(SUUFlags flags, Dictionary* info) {
  if (!info) return false;
  Ref<Dictionary> feed;
  if (SoftwareUpdateUtilities_CopyUpdatePlist(flags, &feed) != kMXPStatus_NoError || !feed) return false;
  NumVersion current = 0, system = 0;
  char* bundleID = nullptr;
  if (CFDictionaryGetTypedValue(info, &current, "currentVersion:vers") != kMXPStatus_NoError ||
      CFDictionaryGetTypedValue(info, &system, "currentOSVersion:vers") != kMXPStatus_NoError ||
      CFDictionaryGetTypedValue(info, &bundleID, "bundleID:utf8") != kMXPStatus_NoError) {
    return false;
  }
  // The text returned for utf8 is released with free, so it is copied and freed at once; the early
  // returns below then have nothing to clean up.
  const std::string bundle = bundleID;
  free(bundleID);
  if (bundle != "com.vanto.wavebox.waveboxutility" && bundle != "com.vanto.wavebox.mobilewaveboxutility") return false;
  const Dictionary* record = nullptr;
  bool needsSystemUpdate = false;
  if (MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(feed.get(), "WaveboxUtility", system, false, &record,
                                                               &needsSystemUpdate) != kMXPStatus_NoError) {
    return false;
  }
  // This is written before the versions are compared, so info can carry "minimumOSVersion" even
  // when the function returns false.
  if (needsSystemUpdate) {
    if (Value* minimum = record->get("minimumOSVersion")) info->set("minimumOSVersion", wb::ValuePtr::retain(minimum));
  }
  NumVersion newest = 0;
  // An equal version is no update. Passing this check also proves that "version" is present, so it
  // can be retained below without a null test.
  if (CFDictionaryGetTypedValue(record, &newest, "version:vers") != kMXPStatus_NoError ||
      MXPSoftwareUpdate_CompareVersions(newest, current) <= 0) {
    return false;
  }
  info->set("version", wb::ValuePtr::retain(record->get("version")));
  if (Value* location = record->get("location")) info->set("location", wb::ValuePtr::retain(location));
  return true;
}

// Returns the record only when version and source version both match a table row. 7.7.1 with
// source 77100.2 gives its record, while 7.7.1 with another source gives null. A missing source
// version reads as 0 and matches no row.
Ref<Dictionary> SoftwareUpdateUtilities_CopyRetiredFirmwareUpdateInfo(SUUFlags, const Dictionary* info) {
  static const char* const kName = __func__;
  if (!info) return nullptr;
  Ref<Dictionary> table = _RetiredFirmwareTable();
  const Value* productValue = info->get("productID");
  std::string product;
  // The product may come as a number or as text, and both become the table's text key: the number
  // 120 turns into "120".
  if (productValue && productValue->asNumber()) product = std::to_string(productValue->asNumber()->int64Value());
  if (productValue && productValue->asString()) product = productValue->asString()->str();
  if (product.empty()) return nullptr;
  WB_LOG(software_update, kLogLevelTrace, "%s: base station product ID is %s\n", kName, product.c_str());
  const Value* entry = table->get(product);
  if (!entry) return nullptr;
  WB_LOG(software_update, kLogLevelTrace, "%s: this base station product ID has retired firmware\n", kName);
  NumVersion current = 0;
  uint32_t currentSource = 0;
  if (CFDictionaryGetTypedValue(info, &current, "currentVersion:vers") != kMXPStatus_NoError ||
      !_SourceVersion(info, "currentSourceVersion", &currentSource)) {
    return nullptr;
  }
  WB_LOG(software_update, kLogLevelTrace, "%s: base station version is %v, source version %u\n", kName, current,
         currentSource);
  for (const wb::ValuePtr& retired : entry->asDictionary()->get("allVersions")->asArray()->items()) {
    NumVersion version = 0;
    uint32_t source = 0;
    if (CFDictionaryGetTypedValue(retired.get(), &version, "version:vers") != kMXPStatus_NoError) return nullptr;
    _SourceVersion(retired.get(), "sourceVersion", &source);
    WB_LOG(software_update, kLogLevelTrace, "%s: the retiredVersion is %v\n", kName, version);
    WB_LOG(software_update, kLogLevelTrace, "%s: the retiredSourceVersion is %u\n", kName, source);
    // Retaining the record keeps it alive after the local table is released.
    if (version == current && source == currentSource) return Ref<Dictionary>::retain(retired->asDictionary());
  }
  return nullptr;
}

namespace {

// A version text as a device gives it: a non-empty string, else null.
wb::Ref<wb::String> _VersionText(const wb::Value* value, const char* what) {
  if (!value) return nullptr;
  const wb::String* text = value->asString();
  // A value of the wrong type is logged and then treated like a missing one, so a single bad
  // property does not fail the whole lookup.
  if (!text) {
    WB_LOG(software_update, kLogLevelInfo, "### %s is no text, skipped\n", what);
    return nullptr;
  }
  if (text->str().empty()) return nullptr;
  return wb::String::create(text->str());
}

// Fills "productID", then each version text present, stopping at the first
// one missing.
Ref<Dictionary> _VersionInfo(uint32_t productID, const wb::Value* version, const wb::Value* sourceVersion) {
  Ref<Dictionary> info = Dictionary::create();
  // Product 0 means unknown and leaves the dictionary empty; the firmware queries then find no
  // "productID" and offer nothing.
  if (productID == 0) return info;
  info->set("productID", wb::Number::create(static_cast<int64_t>(productID)));
  Ref<wb::String> current = _VersionText(version, "syVs");
  // The source version is not added without a version, since the update check and the retired
  // lookup both give up when "currentVersion" is missing.
  if (!current) return info;
  info->set("currentVersion", current);
  if (Ref<wb::String> source = _VersionText(sourceVersion, "srcv")) info->set("currentSourceVersion", source);
  return info;
}

}  // namespace

// Null means there was no record to read, while an empty dictionary means the record names no
// product.
Ref<Dictionary> SoftwareUpdateUtilities_CopyDeviceVersionInfo(const Dictionary* record) {
  if (!record) return nullptr;
  return _VersionInfo(BSUtilities_GetProductIDFromBaseStation(record), BSUtilities_GetFirmwareVersion(record),
                      BSUtilities_GetSourceVersion(record));
}

Ref<Dictionary> SoftwareUpdateUtilities_CopyRecordVersionInfo(BSRef device) {
  if (!device) return nullptr;
  bool read = false;
  // Until the device's settings have been read the answer is null, which callers can tell from the
  // empty dictionary given for an unknown product.
  if (BSHasReadSettings(device, &read) != kMXPStatus_NoError || !read) return nullptr;
  int32_t productID = 0;
  // Negative values are turned away here, because the cast to unsigned below would make them large
  // product numbers.
  if (BSGetPropertyIntByCode(device, MXPCode("syWV"), &productID) != kMXPStatus_NoError || productID <= 0) {
    return Dictionary::create();
  }
  wb::ValuePtr version, sourceVersion;
  // A failed read is reset to null, so _VersionInfo sees a missing version instead of whatever the
  // call left behind.
  if (BSCopyPropertyCFByCode(device, MXPCode("syVs"), &version) != kMXPStatus_NoError) version = nullptr;
  if (BSCopyPropertyCFByCode(device, MXPCode("srcv"), &sourceVersion) != kMXPStatus_NoError) sourceVersion = nullptr;
  return _VersionInfo(static_cast<uint32_t>(productID), version.get(), sourceVersion.get());
}
