// The lists the step machine offers, gathered once per run into the cache
// and narrowed down to the candidates of the chosen setup.
#include "engines/stepbystep/sbs_candidates.h"

#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/stepbystep/sbs_engine_internal.h"
#include "engines/stepbystep/sbs_keys.h"

#include <new>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;
using wb::ValuePtr;

namespace {

// Product IDs of base stations that cannot extend a network.
constexpr uint32_t kSBSProductID_NonExtendableA = 3;
constexpr uint32_t kSBSProductID_NonExtendableB = 102;
// Wi-Fi security modes of legacy (WEP) networks.
constexpr int kSBSSecurityMode_WEPA = 2;
constexpr int kSBSSecurityMode_WEPB = 3;
// The radio station type of a base station that is itself a wireless client.
constexpr uint32_t kSBSRadioStationType_Client = 1;

// Waited only when the caller has just joined a network and no browse list is cached. The browse
// with its own 15-second limit comes after this pause, not within it.
constexpr uint32_t kSBSBrowsePauseAfterJoinSeconds = 8;
constexpr int32_t kSBSBrowseLimitSeconds = 15;
constexpr uint32_t kSBSRemoteBrowseSeconds = 2;
constexpr int32_t kSBSDirectedScanAttempts = 3;

// Shares the list instead of copying it. The cast is needed because Ref<Array> takes a non-const
// pointer, so code that gets a cached list this way should build a new array rather than change
// this one.
Ref<Array> _Retain(const Array* list) { return Ref<Array>::retain(const_cast<Array*>(list)); }

// A list kept in the cache under `key`: 0 and the list, -6727 when none (or
// no list) is kept, else the cache's status.
MXPStatus _CopyCachedList(StepByStepContextRef context, const char* key, Ref<Array>* outList) {
  ValuePtr cached;
  const MXPStatus status = _CopyCacheValue(context, key, &cached);
  if (status != kMXPStatus_NoError) return status;
  // A cached value of another kind gives null here and counts as not found, so the callers gather
  // the list anew and store it under the same key.
  const Array* list = cached ? cached->asArray() : nullptr;
  if (!list) return kMXPStatus_NotFound;
  *outList = _Retain(list);
  return kMXPStatus_NoError;
}

// The record's "txt" MAC address `code` as text: -6727 when it has none.
MXPStatus _GetTXTMACAddress(const Dictionary* record, const char* code, char (&outText)[18]) {
  // The 18 characters hold a MAC address as text: six pairs of hex digits and five colons make 17,
  // plus the terminating zero. Passing the array by reference keeps that size known to the typed
  // getter.
  return CFDictionaryGetTypedValue(record, outText, "%ks.%ks:macStr", "txt", code);
}

const Value* _RecordName(const Dictionary* record) { return BSUtilities_GetName(record); }

// Looks for the record's network in the scan information, by its advertised name or, only when it
// has no name as a string, by its radio MAC address. A name that is not found is not tried again
// by address. A network that cannot be looked up or is not secure counts as not WEP.
bool _IsWEPNetworkOfRecord(const Dictionary* record) {
  Ref<Dictionary> scanRecord;
  const Value* advertised = BSUtilities_GetAdvertisedNetworkName(record);
  if (advertised && advertised->asString()) {
    scanRecord = WiFiUtilsBridge_ScanInfoForName(advertised->asString(), kWiFiType_Both);
  } else {
    const Value* radioMAC = BSUtilities_GetRadioMACAddress(record);
    if (radioMAC && radioMAC->asString()) scanRecord = WiFiUtilsBridge_ScanInfoForMACAddress(radioMAC->asString());
  }
  if (!scanRecord) return false;
  int mode = 0;
  bool enterprise = false;
  if (!WiFiUtilsBridge_NetworkIsSecure(scanRecord.get(), &mode, &enterprise)) return false;
  return mode == kSBSSecurityMode_WEPA || mode == kSBSSecurityMode_WEPB;
}

// Whether the target cannot take the place of the record's base station.
bool _IsIrreplaceable(BSRef target, const Dictionary* record) {
  // The feature is tested first, so the scan information is consulted only for targets that have
  // it. With it, a record whose security mode is 2 or 3 is irreplaceable whatever its station
  // type.
  if (BSHasFeature(target, MXPCode("noLS")) && _IsWEPNetworkOfRecord(record)) {
    WB_LOG(sbs_engine, kLogLevelTrace, "This base is irreplaceable because it's WEP %@\n", _RecordName(record));
    return true;
  }
  // Only an extendable record with station type 1 gets to the question about the target; all
  // others can be replaced.
  if (BSUtilities_IsNonExtendable(record) || BSUtilities_GetRadioStationType(record) != kSBSRadioStationType_Client)
    return false;
  // A target whose product ID cannot be read is taken to be able to join.
  bool cannotJoin = false;
  // The flag is set back to false on a failure, so nothing the call may have left in it decides
  // the answer.
  if (_SBSEngine_TargetJoinsOnlyVantoNetworks(target, &cannotJoin) != kMXPStatus_NoError) cannotJoin = false;
  if (cannotJoin)
    WB_LOG(sbs_engine, kLogLevelTrace, "This base is irreplaceable because it's a STA %@\n", _RecordName(record));
  return cannotJoin;
}

}  // namespace

// Returns the cached scan, or makes and caches one, then makes sure that the network the host is
// on appears in it, with a directed scan if need be. The output is set only on success.
MXPStatus _CopyScanRecords(StepByStepContextRef context, Ref<Array>* outRecords) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyScanRecords\n");
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  Ref<Array> records;
  MXPStatus status = _CopyCachedList(context, kSBSCacheKey_ScanRecordsMerged, &records);
  // Only a missing list leads to a scan. Any other cache failure falls through to the status check
  // below, which also catches a failure to store the new scan.
  if (status == kMXPStatus_NotFound) {
    status = BSAssistant_CopyScanForNetworks(context->assistant, true, &records);
    if (status != kMXPStatus_NoError) {
      WB_LOG(sbs_engine, kLogLevelError, "### _CopyScanRecords: scan failed: %#m\n", status);
      return status;
    }
    // Stored before the current network is looked for, so if the directed scan fails, the next
    // call starts from this list and does not repeat the full scan.
    status = _SetCacheValue(context, kSBSCacheKey_ScanRecordsMerged, records.get());
  }
  if (status != kMXPStatus_NoError) return status;
  Ref<String> current;
  status = BSAssistant_CopyCurrentNetworkAssociationInfo(context->assistant, &current, nullptr);
  // A host on no network has nothing that must be in the list, so the scan is returned as it is.
  if (status == kMXPStatus_NotFound || (status == kMXPStatus_NoError && !current)) {
    *outRecords = std::move(records);
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  if (BSUtilities_IndexOfScanRecordWithSSID(current->str().c_str(), 0, records.get()) >= 0) {
    *outRecords = std::move(records);
    return kMXPStatus_NoError;
  }
  Ref<Dictionary> found;
  status = BSAssistant_CopyDirectedScanForNetwork(context->assistant, current.get(), nullptr,
                                                  kSBSDirectedScanAttempts, kWiFiType_Both, &found);
  // Success without a record is turned into an error, so that no null entry gets into the list
  // below.
  if (status == kMXPStatus_NoError && !found) status = kMXPStatus_NoMemory;
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### _CopyScanRecords: directed scan for %@ failed: %#m\n", current.get(),
           status);
    return status;
  }
  Ref<Array> completed;
  try {
    // The cached list may be shared with earlier callers, so a new one is built with room for one
    // more: 12 records give a list of 13, the host's network last.
    completed = Array::create(true, records->count() + 1);
    for (const ValuePtr& record : *records) completed->append(record);
    completed->append(std::move(found));
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  // Replaces the shorter list under the same key, so later calls start from the completed one.
  status = _SetCacheValue(context, kSBSCacheKey_ScanRecordsMerged, completed.get());
  if (status != kMXPStatus_NoError) return status;
  *outRecords = std::move(completed);
  return kMXPStatus_NoError;
}

// Keeps the order of the scan and leaves out networks to be ignored, entries that are not
// dictionaries and at most one record of the target base. A null target leaves out none. An empty
// input and an empty result both give -6727.
MXPStatus _CopyFilteredScanRecords(const Array* scanRecords, uint32_t ignoreOptions, const Dictionary* targetBase,
                                   Ref<Array>* outRecords) {
  if (!scanRecords || !outRecords) return kMXPStatus_BadArgument;
  if (scanRecords->empty()) return kMXPStatus_NotFound;
  Ref<Array> kept = Array::create(true, scanRecords->count());
  bool targetPending = targetBase != nullptr;
  for (const ValuePtr& item : *scanRecords) {
    const Dictionary* record = item->asDictionary();
    if (!record) continue;
    // The flag is cleared at the first match, so a second record that matches the target is judged
    // by the ignore options alone.
    if (targetPending && BSUtilities_RecordMatchesScanBSSID(targetBase, record)) {
      targetPending = false;
      continue;
    }
    if (WiFiUtilsBridge_NetworkShouldBeIgnored(record, ignoreOptions)) continue;
    kept->append(item);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(kept);
  return kMXPStatus_NoError;
}

// Returns the cached browse list or browses once and caches the result.
MXPStatus _CopyBrowseRecords(StepByStepContextRef context, bool justJoined, Ref<Array>* outRecords) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyBrowseRecords\n");
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  // A cached list or a real cache failure ends the call here. The pause and the browse below are
  // therefore spent only when nothing is cached, even if justJoined is set.
  MXPStatus status = _CopyCachedList(context, kSBSCacheKey_BrowseRecords, outRecords);
  if (status != kMXPStatus_NotFound) return status;
  Ref<Array> records;
  // The base stations of a network just joined need a moment to be found.
  if (justJoined) {
    status = BSAssistant_SleepSecs(context->assistant, kSBSBrowsePauseAfterJoinSeconds);
    if (status != kMXPStatus_NoError) return status;
  }
  status = BSAssistant_CopyBrowsedDevices(context->assistant, kSBSBrowseLimitSeconds, &records);
  // An empty browse becomes -6727 before the cache is written, so it is not kept and the next call
  // browses again.
  if (status == kMXPStatus_NoError && records->empty()) status = kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return status;
  status = _SetCacheValue(context, kSBSCacheKey_BrowseRecords, records.get());
  if (status != kMXPStatus_NoError) return status;
  *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Has the target base browse for it and caches the records found. The target is needed only when
// nothing is cached; without one the call fails with a bad argument.
MXPStatus _CopyTargetRemoteBrowseRecords(StepByStepContextRef context, Ref<Array>* outRecords) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyTargetRemoteBrowseRecords\n");
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  MXPStatus status = _CopyCachedList(context, kSBSCacheKey_TargetRemoteBrowseRecords, outRecords);
  if (status != kMXPStatus_NotFound) return status;
  Ref<Array> records;
  Ref<Dictionary> target = _SBSEngine_CopyTargetBase(context);
  if (!target) return kMXPStatus_BadArgument;
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_BrowseStart, 0, nullptr);
  Ref<Dictionary> results;
  status = BSCopyRemoteBrowseResults(target.get(), "local.", "_wavebox._tcp", "wan", kSBSRemoteBrowseSeconds, true,
                                     &results);
  // Posted before the browse's status is checked, so that each start report is followed by its
  // completion even when the browse failed. Both reports carry 0; the failure reaches the caller
  // through the return value.
  BSAssistant_ProgressWithDictionary(context->assistant, eBSConfigurationProgressSelector_BrowseComplete, 0, nullptr);
  if (status != kMXPStatus_NoError) {
    WB_LOG(sbs_engine, kLogLevelError, "### _CopyTargetRemoteBrowseRecords: remote browse failed: %#m\n", status);
    return status;
  }
  // The results come as a dictionary; only its values are kept, as a list like that of the local
  // browse.
  status = BSUtilities_CopyDictionaryValues(results.get(), &records);
  if (status == kMXPStatus_NoError && (!records || records->empty())) status = kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return status;
  status = _SetCacheValue(context, kSBSCacheKey_TargetRemoteBrowseRecords, records.get());
  if (status != kMXPStatus_NoError) return status;
  *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Matches the two lists by the "waMA" address of each remote record and returns the local records,
// in the order of the remote list. No match at all gives -6727.
MXPStatus _CopyLocalRecordsSeenRemotely(const Array* remoteRecords, const Array* localRecords,
                                        Ref<Array>* outRecords) {
  if (!remoteRecords || !outRecords) return kMXPStatus_BadArgument;
  if (remoteRecords->empty() || !localRecords || localRecords->empty()) return kMXPStatus_NotFound;
  Ref<Array> seen = Array::create(true, remoteRecords->count());
  for (const ValuePtr& remote : *remoteRecords) {
    char wanMAC[18];
    const MXPStatus status = _GetTXTMACAddress(remote->asDictionary(), "waMA", wanMAC);
    // A remote record without the address is passed over, but any other failure to read it ends
    // the whole call.
    if (status == kMXPStatus_NotFound) continue;
    if (status != kMXPStatus_NoError) return status;
    const int32_t index = BSUtilities_IndexOfRecordWithMACAddress(localRecords, wanMAC);
    if (index >= 0) seen->append(ValuePtr::retain(localRecords->at(static_cast<size_t>(index))));
  }
  if (seen->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(seen);
  return kMXPStatus_NoError;
}

// Any failure counts as not seen, so false does not prove that the browse worked. The first call
// may have to wait for the remote browse; later ones use its cached list, but a failed or empty
// browse is not cached and is tried again.
bool _IsSeenFromTargetWAN(StepByStepContextRef context, const Dictionary* record) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_IsSeenFromTargetWAN\n");
  if (!context || !record) return false;
  Ref<Array> remote;
  if (_CopyTargetRemoteBrowseRecords(context, &remote) != kMXPStatus_NoError) return false;
  char wanMAC[18];
  if (_GetTXTMACAddress(record, "waMA", wanMAC) != kMXPStatus_NoError) return false;
  return BSUtilities_IndexOfRecordWithMACAddress(remote.get(), wanMAC) >= 0;
}

// Applies the chosen tests to each record in turn; the first one it fails drops it. The records
// kept stay in their order, and -6727 means that none was left.
MXPStatus _CopyNarrowedDownBrowseRecords(StepByStepContextRef context, const Array* records,
                                         const Dictionary* targetBase, bool wirelessOnly, bool extendableOnly,
                                         bool replaceableOnly, const String* networkName, Ref<Array>* outRecords) {
  WB_LOG(sbs_engine, kLogLevelTrace, "_CopyNarrowedDownBrowseRecords\n");
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  if (!records || records->empty()) return kMXPStatus_NotFound;
  // Without replaceableOnly, or when the engine has no target, this is null and the replaceability
  // test below is skipped for all records.
  BSRef target = replaceableOnly ? _SBSEngine_GetTargetRef(context) : nullptr;
  Ref<Array> kept = Array::create(true, records->count());
  bool targetPending = targetBase != nullptr;
  for (const ValuePtr& item : *records) {
    const Dictionary* record = item->asDictionary();
    // Unlike the scan filter, which skips such an entry, this ends the call.
    if (!record) return kMXPStatus_WrongKind;
    if (targetPending && BSUtilities_RecordsShareRadioMAC(targetBase, record)) {
      targetPending = false;
      continue;
    }
    if (wirelessOnly && !BSUtilities_GetAdvertisedNetworkName(record)) {
      WB_LOG(sbs_engine, kLogLevelTrace, "Skipping non-wireless %@\n", _RecordName(record));
      continue;
    }
    if (extendableOnly) {
      const uint32_t productID = BSUtilities_GetProductIDFromBaseStation(record);
      // Either product ID, 3 or 102, is enough to drop the record, and so is the record's own
      // non-extendable mark.
      if (productID == kSBSProductID_NonExtendableA || productID == kSBSProductID_NonExtendableB ||
          BSUtilities_IsNonExtendable(record)) {
        WB_LOG(sbs_engine, kLogLevelTrace, "Skipping non-extendable %@\n", _RecordName(record));
        continue;
      }
    }
    if (target && _IsIrreplaceable(target, record)) {
      WB_LOG(sbs_engine, kLogLevelTrace, "Skipping irreplaceable %@\n", _RecordName(record));
      continue;
    }
    // Being seen on the named Wi-Fi network or having a local wired service is enough to stay;
    // only a record with neither is dropped.
    if (networkName && !BSUtilities_IsSeenOnWiFiNetwork(record, networkName->str().c_str()) &&
        !BSUtilities_HasLocalWiredService(record))
      continue;
    kept->append(item);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(kept);
  return kMXPStatus_NoError;
}

// Copies the change logs in order without the first entry whose MAC address belongs to the target
// base. If that was the only entry, the result is -6727.
MXPStatus _CopyChangeLogsWithoutTarget(const Array* changeLogs, const Dictionary* targetBase,
                                       Ref<Array>* outRecords) {
  if (!targetBase || !outRecords) return kMXPStatus_BadArgument;
  if (!changeLogs || changeLogs->empty()) return kMXPStatus_NotFound;
  Ref<Array> kept = Array::create(true, changeLogs->count());
  bool targetPending = true;
  for (const ValuePtr& entry : *changeLogs) {
    const String* mac = nullptr;
    // An entry whose address cannot be read ends the call with that status instead of being
    // skipped, so a returned list has had each entry's address read.
    const MXPStatus status = CFDictionaryGetTypedValue(entry.get(), &mac, "macAddress:CFString");
    if (status != kMXPStatus_NoError) return status;
    if (!mac) return kMXPStatus_NoMemory;
    if (targetPending && BSUtilities_RecordHasMACAddress(targetBase, mac->str().c_str())) {
      targetPending = false;
      continue;
    }
    kept->append(entry);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(kept);
  return kMXPStatus_NoError;
}
