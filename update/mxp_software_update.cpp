/*
 * Checks signatures over update feeds, merges two feeds into one, and picks from a feed the newest
 * program record that suits a system version. A signature check hashes the bytes with SHA-1 and
 * tries the digest under each key of a table, which is the only state shared between calls and is
 * guarded by one lock. Merging works on a deep copy of the first feed and hands it out only when
 * every step succeeded. The lookup returns a pointer into the feed it was given, so the feed must
 * outlive the result.
 */
#include "update/mxp_software_update.h"

#include "core/log/log.h"
#include "core/values/cf_typed_value.h"
#include "update/mxp_software_update_keys.h"

#include <mutex>
#include <unordered_map>

WB_LOG_CATEGORY_DEFINE(mxp_software_update, "mxp_software_update", kLogLevelOff, 0);

extern const uint8_t kFeedKeysResource[];
extern const size_t kFeedKeysResourceLength;

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

std::mutex gKeyLock;

// The keys lie end to end, key i starting at i times the key length. With any other total length
// the table keeps empty keys, and each check then ends in kMXPStatus_Malformed instead of reading
// past the resource.
MXPSoftwareUpdateKeyTable _BuiltInKeys() {
  MXPSoftwareUpdateKeyTable keys;
  if (kFeedKeysResourceLength == 3 * kHostRSAPublicKeyDERLength) {
    for (size_t i = 0; i < keys.size(); ++i) {
      const uint8_t* start = kFeedKeysResource + i * kHostRSAPublicKeyDERLength;
      keys[i].assign(start, start + kHostRSAPublicKeyDERLength);
    }
  }
  return keys;
}

// Filled from the built-in keys on first use. The caller must hold the lock for as long as it uses
// the reference, not only for this call.
MXPSoftwareUpdateKeyTable& _KeyTable() {  // guarded by gKeyLock
  static MXPSoftwareUpdateKeyTable keys = _BuiltInKeys();
  return keys;
}

// The packed version at `key` of `entry`, 0 when absent or unreadable.
NumVersion _VersionOrZero(const Value* entry, const char* key) {
  NumVersion version = 0;
  if (!entry || CFDictionaryGetTypedValue(entry, &version, "%ks:vers", key) != kMXPStatus_NoError) return 0;
  return version;
}

// The merge adds to lists and sets fields, so what it works on must be mutable and must not belong
// to either input feed.
Ref<Value> _MutableCopy(const Value* value) { return wb::ValueDeepCopy(value, wb::Mutability::MutableContainers); }

// Step 2 of the merge: this edition's program entry.
MXPStatus _MergeProgramEntry(Dictionary* copy, const Dictionary* second) {
  const Value* secondEntry = second->get("WaveboxUtility");
  if (!secondEntry) return kMXPStatus_NoError;
  Value* copyEntry = copy->get("WaveboxUtility");
  if (MXPSoftwareUpdate_CompareVersions(_VersionOrZero(secondEntry, "version"), _VersionOrZero(copyEntry, "version")) >
      0) {
    copy->set("WaveboxUtility", _MutableCopy(secondEntry));
    return kMXPStatus_NoError;
  }
  const Value* secondAll = secondEntry->asDictionary() ? secondEntry->asDictionary()->get("allVersions") : nullptr;
  if (!secondAll) return kMXPStatus_NoError;
  if (!secondAll->asArray()) return kMXPStatus_WrongKind;
  // Reached when the second entry does not rank above an absent one, for instance because its
  // version is missing or unreadable. There is nothing to append to, so the whole merge fails.
  if (!copyEntry) {
    WB_LOG(mxp_software_update, kLogLevelError, "### merge: the first feed has no program entry\n");
    return kMXPStatus_NoMemory;
  }
  Dictionary* entry = copyEntry->asDictionary();
  if (!entry) return kMXPStatus_WrongKind;
  Value* all = entry->get("allVersions");
  if (!all) {
    entry->set("allVersions", Array::create());
    all = entry->get("allVersions");
  }
  if (!all->asArray() || !all->isMutable()) return kMXPStatus_WrongKind;
  for (const wb::ValuePtr& record : secondAll->asArray()->items()) all->asArray()->append(_MutableCopy(record.get()));
  return kMXPStatus_NoError;
}

// Step 4 of the merge: firmware entries the first feed lacks, marked internal.
MXPStatus _MergeFirmwareEntries(Dictionary* copy, const Dictionary* second) {
  const Value* secondValue = second->get("firmwareUpdates");
  if (!secondValue) return kMXPStatus_NoError;
  const Array* secondList = secondValue->asArray();
  if (!secondList) return kMXPStatus_WrongKind;
  Value* copyValue = copy->get("firmwareUpdates");
  if (!copyValue) {
    copy->set("firmwareUpdates", Array::create());
    copyValue = copy->get("firmwareUpdates");
  }
  Array* list = copyValue->asArray();
  if (!list || !list->isMutable()) return kMXPStatus_WrongKind;
  // Equal values hash equally, so each element is compared only with the
  // first feed's elements of its hash.
  std::unordered_multimap<size_t, const Value*> present;
  for (const wb::ValuePtr& element : list->items()) {
    if (!element->asDictionary()) return kMXPStatus_WrongKind;
    present.emplace(element->hash(), element.get());
  }
  // Appended only after the loop, so an element of the wrong kind ends the step with the list as
  // it was. Elements are compared with the first feed's only: two equal ones within the second
  // feed are both added.
  std::vector<wb::ValuePtr> added;
  for (const wb::ValuePtr& element : secondList->items()) {
    if (!element->asDictionary()) return kMXPStatus_WrongKind;
    bool found = false;
    auto [begin, end] = present.equal_range(element->hash());
    for (auto it = begin; it != end && !found; ++it) found = it->second->equals(*element);
    if (found) continue;
    wb::ValuePtr entry = _MutableCopy(element.get());
    // Set on the copy after the comparison. Marking earlier would change the value being compared
    // and would write to the second feed.
    entry->asDictionary()->set("internal", wb::Boolean::get(true));
    added.push_back(std::move(entry));
  }
  for (wb::ValuePtr& entry : added) list->append(std::move(entry));
  return kMXPStatus_NoError;
}

}  // namespace

// The upper 24 bits decide first. In the lowest byte 0 means final and must rank above the
// pre-release numbers, so 1 is subtracted and 0 wraps to 255: 0x05100000 against 0x05100003
// compares 255 with 2 and gives 1.
int MXPSoftwareUpdate_CompareVersions(NumVersion a, NumVersion b) {
  const uint32_t upperA = a & 0xFFFFFF00u, upperB = b & 0xFFFFFF00u;
  if (upperA != upperB) return upperA < upperB ? -1 : 1;
  const uint32_t releaseA = (a - 1) & 0xFFu, releaseB = (b - 1) & 0xFFu;
  if (releaseA != releaseB) return releaseA < releaseB ? -1 : 1;
  return 0;
}

MXPSoftwareUpdateKeyTable MXPSoftwareUpdate_CopyKeyTable() {
  std::lock_guard<std::mutex> guard(gKeyLock);
  // The copy is made before the guard releases the lock, so callers can verify against it while
  // another thread replaces the table.
  return _KeyTable();
}

void MXPSoftwareUpdate_SetKeyTable(const MXPSoftwareUpdateKeyTable& keys) {
  std::lock_guard<std::mutex> guard(gKeyLock);
  _KeyTable() = keys;
}

// Takes no lock itself: the setter does, and this mutex cannot be locked twice by one thread.
void MXPSoftwareUpdate_RestoreBuiltInKeys() { MXPSoftwareUpdate_SetKeyTable(_BuiltInKeys()); }

MXPStatus MXPSoftwareUpdate_VerifySignature(const void* bytes, uint32_t length, const uint8_t* signature,
                                            size_t signatureLength) {
  uint8_t digest[kHostSHA1Length];
  // Null is accepted with length 0, as an empty message.
  if (!bytes && length > 0) return kMXPStatus_BadArgument;
  MXPStatus status = HostSHA1(bytes, length, digest);
  if (status != kMXPStatus_NoError) return status;
  return MXPSoftwareUpdate_VerifyDigest(digest, signature, signatureLength);
}

MXPStatus MXPSoftwareUpdate_VerifyDigest(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                         size_t signatureLength) {
  const MXPSoftwareUpdateKeyTable keys = MXPSoftwareUpdate_CopyKeyTable();
  // The first key that verifies ends the search. On failure the caller gets the status of the last
  // key tried, so a malformed last key hides how the earlier ones failed; this starting value
  // survives only if the table has no entries.
  MXPStatus status = kMXPStatus_LoginFailed;
  for (const std::vector<uint8_t>& key : keys) {
    // The check by key takes a bare pointer and assumes the full key length, so a shorter key must
    // not get that far.
    status = key.size() == kHostRSAPublicKeyDERLength
                 ? MXPSoftwareUpdate_VerifyDigestWithKey(digest, signature, signatureLength, key.data())
                 : kMXPStatus_Malformed;
    if (status == kMXPStatus_NoError) return status;
  }
  WB_LOG(mxp_software_update, kLogLevelError, "### signature verifies under no key: %d\n", status);
  return status;
}

MXPStatus MXPSoftwareUpdate_VerifyDigestWithKey(const uint8_t digest[kHostSHA1Length], const uint8_t* signature,
                                                size_t signatureLength, const uint8_t* key) {
  return HostRSA_VerifySHA1Digest(digest, signature, signatureLength, key, key ? kHostRSAPublicKeyDERLength : 0);
}

MXPStatus MXPSoftwareUpdate_MergeFeeds(const Dictionary* first, const Dictionary* second,
                                       Ref<Dictionary>* outMerged) {
  if (!first || !second || !outMerged) return kMXPStatus_BadArgument;
  wb::ValuePtr copyValue = _MutableCopy(first);
  if (!copyValue) return kMXPStatus_NoMemory;
  if (!copyValue->asDictionary()) return kMXPStatus_WrongKind;
  Ref<Dictionary> copy = Ref<Dictionary>::retain(copyValue->asDictionary());
  MXPStatus status = _MergeProgramEntry(copy.get(), second);
  if (status == kMXPStatus_NoError) {
    const Value* secondWin = second->get("WaveboxUtilityWin");
    // This entry is replaced whole or left alone; its lists are never combined as those of the
    // other program entry are.
    if (secondWin && MXPSoftwareUpdate_CompareVersions(_VersionOrZero(secondWin, "version"),
                                                       _VersionOrZero(copy->get("WaveboxUtilityWin"), "version")) > 0) {
      copy->set("WaveboxUtilityWin", _MutableCopy(secondWin));
    }
    status = _MergeFirmwareEntries(copy.get(), second);
  }
  // The half-merged copy is dropped here and `*outMerged` keeps its old value.
  if (status != kMXPStatus_NoError) {
    WB_LOG(mxp_software_update, kLogLevelError, "### merge of two feeds: %d\n", status);
    return status;
  }
  *outMerged = std::move(copy);
  return kMXPStatus_NoError;
}

MXPStatus MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(const Dictionary* feed, const char* key,
                                                                   NumVersion systemVersion, bool majorMinorOnly,
                                                                   const Dictionary** outRecord,
                                                                   bool* outNeedsOSUpdate) {
  // Taken here because `__func__` inside the lambda below would name the lambda's own call
  // operator.
  static const char* const kName = __func__;
  if (!feed || !key || !outRecord || systemVersion == 0) return kMXPStatus_BadArgument;
  // The upper 12 bits hold major and minor, the next 4 the bug-fix digit. System 0x10150000
  // becomes 0x10100000 with `majorMinorOnly` and stays as it is without.
  const uint32_t mask = majorMinorOnly ? 0xFFF00000u : 0xFFFF0000u;
  const uint32_t maskedSystem = systemVersion & mask;
  WB_LOG(mxp_software_update, kLogLevelTrace, "%s: masked inSystemVersion is 0x%X\n", kName, maskedSystem);
  Value* entryValue = nullptr;
  MXPStatus status = CFDictionaryGetTypedValue(feed, &entryValue, "%ks", key);
  if (status != kMXPStatus_NoError) return status;
  const Dictionary* entry = entryValue ? entryValue->asDictionary() : nullptr;
  if (!entry) return kMXPStatus_NoMemory;

  const Dictionary* result = nullptr;
  NumVersion resultMinimum = 0;
  // The maximum, when a record has one that reads, must not be below the
  // masked system; true when the record is within it.
  auto withinMaximum = [&](const Dictionary* record) {
    NumVersion maximum = 0;
    // "0" reads as 0.0.0 final: a maximum without a version number is no limit.
    if (CFDictionaryGetTypedValue(record, &maximum, "maximumOSVersion:vers") != kMXPStatus_NoError ||
        (maximum & 0xFFFF0000u) == 0) {
      return true;
    }
    WB_LOG(mxp_software_update, kLogLevelTrace, "%s: masked maxOSVersion is 0x%X\n", kName, maximum & mask);
    // Used for the trace only. The result also accepts equality, so a system that matches the
    // maximum after masking is still within it.
    const bool below = maskedSystem < (maximum & mask);
    WB_LOG(mxp_software_update, kLogLevelTrace, "%s: inSystemVersion < maxOSVersion is %d\n", kName, below ? 1 : 0);
    return maskedSystem <= (maximum & mask);
  };

  Value* allValue = nullptr;
  status = CFDictionaryGetTypedValue(entry, &allValue, "allVersions");
  // Without a list the entry itself is the only candidate, and it must have a readable minimum.
  if (status == kMXPStatus_NotFound) {
    NumVersion minimum = 0;
    status = CFDictionaryGetTypedValue(entry, &minimum, "minimumOSVersion:vers");
    if (status != kMXPStatus_NoError) return status;
    if (maskedSystem < (minimum & mask) || !withinMaximum(entry)) return kMXPStatus_NotFound;
    result = entry;
    resultMinimum = minimum;
  } else if (status != kMXPStatus_NoError) {
    return status;
  } else {
    const Array* all = allValue->asArray();
    if (!all) return kMXPStatus_WrongKind;
    if (all->empty()) return kMXPStatus_BadArgument;
    // A record has to rank above 0 to be chosen at all.
    NumVersion best = 0;
    for (const wb::ValuePtr& recordValue : all->items()) {
      NumVersion minimum = 0, version = 0;
      status = CFDictionaryGetTypedValue(recordValue.get(), &minimum, "minimumOSVersion:vers");
      if (status == kMXPStatus_NoError) status = CFDictionaryGetTypedValue(recordValue.get(), &version, "version:vers");
      // One record with an unreadable version or minimum ends the lookup, even when a suitable
      // record was already found.
      if (status != kMXPStatus_NoError) return status;
      const Dictionary* record = recordValue->asDictionary();
      if (maskedSystem < (minimum & mask)) continue;
      if (MXPSoftwareUpdate_CompareVersions(version, best) <= 0) continue;
      if (!withinMaximum(record)) continue;
      // Among equal upper bits a final and a pre-release never replace each
      // other: the earlier record stays.
      if (version <= best) continue;
      result = record;
      best = version;
      resultMinimum = minimum;
    }
  }
  if (!result) return kMXPStatus_NotFound;
  WB_LOG(mxp_software_update, kLogLevelTrace, "%s: most current foundVersionDict for OS Version 0x%X is %@\n", kName,
         systemVersion, result);
  *outRecord = result;
  // Compares the unmasked versions. With `majorMinorOnly`, system 0x10150000 and minimum
  // 0x10170000 both mask to 0x10100000, so the record is found, and the flag tells the caller that
  // the system must be updated first.
  if (outNeedsOSUpdate) {
    *outNeedsOSUpdate = majorMinorOnly && MXPSoftwareUpdate_CompareVersions(systemVersion, resultMinimum) < 0;
  }
  return kMXPStatus_NoError;
}
