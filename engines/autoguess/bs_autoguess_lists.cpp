#include "engines/autoguess/bs_autoguess_lists.h"

#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// Adds each record that `keep` accepts under the text `nameOf` gives it.
template <class Keep, class NameOf>
MXPStatus _CopyRecordsByName(const Array* records, Keep keep, NameOf nameOf,
                             Ref<Dictionary>* outRecords) {
  if (!outRecords) return kMXPStatus_BadArgument;
  if (!records || records->empty()) return kMXPStatus_NotFound;
  auto found = Dictionary::create();
  for (const auto& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record || !keep(record)) continue;
    const wb::Value* name = nameOf(record);
    if (!name || !name->isString()) {
      WB_LOG(autoguess_misc, kLogLevelError, "### unconfigured record without a name\n");
      return kMXPStatus_NotFound;
    }
    found->set(wb::ValuePtr::retain(const_cast<wb::Value*>(name)),
               wb::ValuePtr::retain(const_cast<Dictionary*>(record)));
  }
  if (found->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(found);
  return kMXPStatus_NoError;
}

// Whether the base station sees other base stations behind its WAN port;
// -6735 (it cannot look) counts as no.
MXPStatus _HasBaseStationsOnWAN(const Dictionary* record, bool* outHas) {
  *outHas = false;
  Ref<Dictionary> results;
  const MXPStatus err =
      BSCopyRemoteBrowseResults(record, "local.", "_wavebox._tcp", "wan", 2, true, &results);
  if (err == kMXPStatus_Unsupported) return kMXPStatus_NoError;
  if (err != kMXPStatus_NoError) return err;
  if (!results) return kMXPStatus_NoMemory;
  *outHas = !results->empty();
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus _CopyAllUnconfiguredBaseStations(const Array* browsed, Ref<Dictionary>* outRecords) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "_CopyAllUnconfiguredBaseStations\n");
  return _CopyRecordsByName(browsed, BSUtilities_IsUnconfigured, BSUtilities_GetName, outRecords);
}

MXPStatus _CopyAllUnconfiguredNetworks(const Array* scanned, Ref<Dictionary>* outRecords) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "_CopyAllUnconfiguredNetworks\n");
  return _CopyRecordsByName(
      scanned, WiFiUtilsBridge_ScanInfoIsUnconfigured,
      [](const Dictionary* record) -> const wb::Value* {
        return WiFiUtilsBridge_ScanInfoNetworkName(record);
      },
      outRecords);
}

MXPStatus _IntelligentlyChooseABaseToConfigure(const Dictionary* records,
                                               const Dictionary* prevConfigFiles,
                                               const Dictionary** outRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "_IntelligentlyChooseABaseToConfigure\n");
  if (!records || records->empty() || !outRecord) return kMXPStatus_BadArgument;
  const Dictionary* picked = nullptr;
  for (const auto& entry : *records) {
    const Dictionary* record = entry.value ? entry.value->asDictionary() : nullptr;
    if (!record) continue;
    if (BSUtilities_HasWANLink(record)) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "Base station has WAN link\n");
      bool hasBases = false;
      const MXPStatus err = _HasBaseStationsOnWAN(record, &hasBases);
      if (err != kMXPStatus_NoError) return err;
      if (hasBases) {
        picked = record;
        break;
      }
    }
    if (BSUtilities_HasRestoreProfile(record)) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "Base station has restore profile\n");
      picked = record;
      break;
    }
    if (_BaseStationHasPreviousConfig(prevConfigFiles, record)) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "Base station has previous config files\n");
      picked = record;
      break;
    }
  }
  if (!picked) picked = records->begin()->value->asDictionary();
  if (!picked) return kMXPStatus_NotFound;
  *outRecord = picked;
  return kMXPStatus_NoError;
}
