/*
 * Narrows browse and scan records down to the candidates and picks that the decision states work
 * with. The lists handed out share their records with the input instead of copying them, and an
 * output list or pick is written once the work has succeeded, so a failed call leaves the caller's
 * variable alone. Unconfigured devices go from a raw list through a dictionary by name to one
 * pick. Existing base stations are matched to scanned networks by address, then narrowed by a
 * criterion and by tests in which a single match decides. Looking up a network that is out of
 * sight can lengthen the scan list passed in.
 */
#include "engines/autoguess/bs_autoguess_lists.h"

#include "core/text/hex_text.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_facts.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"

#include <cstring>
#include <string>
#include <unordered_map>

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
    // A nameless record that passed `keep` ends the whole call, and the records already collected
    // go with it; one that `keep` refuses is skipped before its name is looked at.
    if (!name || !name->isString()) {
      WB_LOG(autoguess_misc, kLogLevelError, "### unconfigured record without a name\n");
      return kMXPStatus_NotFound;
    }
    // The dictionary holds references to the list's own record and name, not copies; the casts are
    // there because a reference is taken to a mutable value. When two accepted records have the
    // same name, the later one takes the entry.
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
  // Guards the dereference below: a success without a result dictionary is passed on as out of
  // memory.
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
  // The tests run record by record, not test by test, so the order of the dictionary decides
  // before the kind of test does: with B (restore profile) ahead of A (base stations on its WAN),
  // B is picked and A is never browsed.
  for (const auto& entry : *records) {
    const Dictionary* record = entry.value ? entry.value->asDictionary() : nullptr;
    if (!record) continue;
    // The link flag spares a base station without a WAN link the 2-second browse. One that has a
    // link but sees nobody behind it still goes through the two tests below.
    if (BSUtilities_HasWANLink(record)) {
      WB_LOG(autoguess_misc, kLogLevelNotice, "Base station has WAN link\n");
      bool hasBases = false;
      const MXPStatus err = _HasBaseStationsOnWAN(record, &hasBases);
      // A failed browse ends the pick even if this record or a later one would pass another test;
      // `outRecord` is not written.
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

uint32_t _ConfiguredBaseStationCount(const Array* browsed) {
  uint32_t count = 0;
  if (!browsed) return 0;
  for (const auto& item : *browsed) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record) break;
    if (!BSUtilities_IsUnconfigured(record)) ++count;
  }
  return count;
}

MXPStatus _CopyNetworksFilter80211g(const Dictionary* networks, Ref<Dictionary>* outNetworks) {
  if (!outNetworks) return kMXPStatus_BadArgument;
  if (!networks) return kMXPStatus_NotFound;
  auto kept = Dictionary::create();
  for (const auto& entry : *networks) {
    const Dictionary* record = entry.value ? entry.value->asDictionary() : nullptr;
    if (!record || _NetworkIs80211g(record)) continue;
    kept->set(entry.key, entry.value);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outNetworks = std::move(kept);
  return kMXPStatus_NoError;
}

MXPStatus _CopyNetworksFilterDuplicateNames(const Array* scanned, Ref<Array>* outRecords) {
  if (!outRecords) return kMXPStatus_BadArgument;
  if (!scanned) return kMXPStatus_NotFound;
  auto kept = Array::create();
  for (const auto& item : *scanned) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    const String* name = WiFiUtilsBridge_ScanInfoNetworkName(record);
    if (!name) continue;
    // The search is in the list kept so far, not in `scanned`, so the first record of a name finds
    // nothing and stays. "Home" on channel 6, "Home" on channel 36 and "Cafe" leave the channel 6
    // record and "Cafe".
    if (BSUtilities_IndexOfScanRecordWithSSID(name->str().c_str(), 0, kept.get()) >= 0) continue;
    kept->append(item);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(kept);
  return kMXPStatus_NoError;
}

MXPStatus _CopyNetworksJoinableByDevice(const Array* scanned, const Dictionary* deviceRecord,
                                        Ref<Array>* outRecords) {
  if (!deviceRecord) return kMXPStatus_BadArgument;
  if (!scanned || scanned->empty()) return kMXPStatus_NotFound;
  uint32_t ignore = kWiFiIgnore_Unconfigured | kWiFiIgnore_Enterprise;
  // A browse record gets no band or WPA3 limits. A scan record gets them for device kinds 3 and 4,
  // where each ability the record does not show adds one more kind of network to ignore.
  if (!BSUtilities_IsBrowseRecord(deviceRecord)) {
    const int kind = WiFiUtilsBridge_ScanInfoDeviceKind(deviceRecord);
    if (kind == 3 || kind == 4) {
      if (!WiFiUtilsBridge_ScanInfoCanJoin5GHzNetworks(deviceRecord)) ignore |= kWiFiIgnore_5GHz;
      if (!WiFiUtilsBridge_ScanInfoCanJoinWPA3Networks(deviceRecord)) ignore |= kWiFiIgnore_WPA3;
    }
  }
  Ref<Array> filtered = WiFiUtilsBridge_CopyFilteredNetworks(scanned, ignore);
  Ref<Array> joinable;
  // Runs after the filter by ability, since it keeps the first record of a name: for a device
  // without 5 GHz, "Home" on channel 36 listed before "Home" on channel 6 would otherwise hide the
  // one it can join. A missing filtered list comes back from here as -6727.
  const MXPStatus err = _CopyNetworksFilterDuplicateNames(filtered.get(), &joinable);
  if (err != kMXPStatus_NoError) return err;
  if (outRecords) *outRecords = std::move(joinable);
  return kMXPStatus_NoError;
}

MXPStatus _AddNetworkIfNameAbsent(Array* scanned, const Dictionary* scanRecord) {
  if (!scanned || !scanRecord) return kMXPStatus_BadArgument;
  const String* name = WiFiUtilsBridge_ScanInfoNetworkName(scanRecord);
  // A name that is already there counts as success. A record without a name skips the comparison
  // and is appended.
  if (name && _WirelessNetworkVisibleInNetworkScan(name, scanned)) return kMXPStatus_NoError;
  return scanned->append(wb::ValuePtr::retain(const_cast<Dictionary*>(scanRecord)))
             ? kMXPStatus_NoError
             : kMXPStatus_NoMemory;
}

bool _WirelessNetworkVisibleInNetworkScan(const String* networkName, const Array* scanned) {
  return networkName && scanned &&
         BSUtilities_IndexOfScanRecordWithSSID(networkName->str().c_str(), 0, scanned) >= 0;
}

MXPStatus _GetTheOnlyDictionaryKey(const Dictionary* dictionary, const wb::Value** outKey) {
  if (!dictionary || !outKey) return kMXPStatus_BadArgument;
  // The count is checked before begin() is dereferenced, so an empty dictionary never gets that
  // far.
  if (dictionary->count() != 1) return kMXPStatus_OutOfRange;
  *outKey = dictionary->begin()->key.get();
  return kMXPStatus_NoError;
}

MXPStatus _GetTheOnlyDictionaryValue(const Dictionary* dictionary, const wb::Value** outValue) {
  if (!dictionary || !outValue) return kMXPStatus_BadArgument;
  if (dictionary->count() != 1) return kMXPStatus_OutOfRange;
  *outValue = dictionary->begin()->value.get();
  return kMXPStatus_NoError;
}

// Existing base stations.

namespace {

// The records of a list by the six bytes of each of their addresses: the
// index of the first record with an address, as
// BSUtilities_IndexOfRecordWithMACAddress finds it, with every record's
// addresses read once instead of once per look-up.
class _RecordsByAddress {
 public:
  void add(const Dictionary* record, size_t index) {
    uint8_t addresses[kBSUtilities_MaxRecordAddresses][6];
    const size_t count = BSUtilities_GetMACAddressBytes(record, addresses);
    // emplace() leaves an existing key alone, so the record added first keeps an address that a
    // later record repeats.
    for (size_t i = 0; i < count; ++i) m_first.emplace(_AutoGuessAddressKey(addresses[i]), index);
  }

  // -1 when the text is no address or no record has it.
  int32_t find(const String* macText) const {
    uint8_t address[6];
    // The text is parsed to bytes before the look-up, so "02-3A-00-00-00-01" and
    // "02:3a:00:00:00:01" lead to the same key, 0x023a00000001.
    if (!macText || HardwareAddressFromString(macText->str().c_str(), strlen(macText->str().c_str()), 6,
                                              address) != kMXPStatus_NoError) {
      return -1;
    }
    const auto found = m_first.find(_AutoGuessAddressKey(address));
    return found == m_first.end() ? -1 : static_cast<int32_t>(found->second);
  }

 private:
  std::unordered_map<uint64_t, size_t> m_first;
};

// Null when there is no radio address or when it is held in another form than text; find() answers
// that null with -1.
const String* _RadioMACText(const Dictionary* record) {
  const wb::Value* mac = BSUtilities_GetRadioMACAddress(record);
  return mac ? mac->asString() : nullptr;
}

}  // namespace

// Goes from the scanned networks to the base stations: a network's BSSID is looked up in an index
// of the browse records' addresses, and the base station found there must pass the remaining
// tests. That is why the result follows the scan list and not the browse list.
MXPStatus _BaseStationsBrowsedAndCreatingNetworksVisibleToBaseStation(
    AutoGuessContextRef context, const Dictionary* chosenBase, const Array* browsed,
    const Array* scanned, Ref<Array>* outRecords) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  // An empty list is an ordinary outcome and is answered before the other arguments are checked,
  // so it gives -6727 even without a context.
  if (!browsed || browsed->empty() || !scanned || scanned->empty()) return kMXPStatus_NotFound;
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  uint32_t ignore = kWiFiIgnore_IBSS | kWiFiIgnore_Enterprise | kWiFiIgnore_Unsecured;
  bool noLegacySecurity = false;
  if (chosenBase &&
      _BaseStationHasFeature(context, chosenBase, MXPCode("noLS"), &noLegacySecurity) ==
          kMXPStatus_NoError &&
      noLegacySecurity) {
    ignore |= kWiFiIgnore_LegacySecurity;
  }
  _RecordsByAddress browsedByAddress;
  for (size_t index = 0; index < browsed->count(); ++index) {
    const wb::Value* item = browsed->at(index);
    // The index counts entries that are no dictionary too, because it is used with browsed->at()
    // below.
    browsedByAddress.add(item ? item->asDictionary() : nullptr, index);
  }
  auto found = Array::create();
  _RecordsByAddress foundByAddress;
  for (const auto& item : *scanned) {
    const Dictionary* network = item ? item->asDictionary() : nullptr;
    if (!network) continue;
    if (WiFiUtilsBridge_NetworkShouldBeIgnored(network, ignore)) {
      WB_LOG(autoguess_misc, kLogLevelTrace,
             "Skipping IBSS, non-secure, enterprise, or legacy sec mode network: %@\n",
             WiFiUtilsBridge_ScanInfoNetworkName(network));
      continue;
    }
    const int32_t index = browsedByAddress.find(WiFiUtilsBridge_ScanInfoBSSIDStr(network));
    const Dictionary* base = index >= 0 ? browsed->at(static_cast<size_t>(index))->asDictionary() : nullptr;
    if (!base || BSUtilities_IsUnconfigured(base)) continue;
    if (chosenBase && BSUtilities_RecordsShareRadioMAC(base, chosenBase)) continue;
    // A dual-band base station can show one network per radio; the second network leads to the
    // same record, which is listed already.
    if (foundByAddress.find(_RadioMACText(base)) >= 0) continue;
    // Asked last, since it goes to the base station's settings, while the tests above use the
    // records at hand.
    if (!_BaseStationIsInCreateMode(context, base)) continue;
    foundByAddress.add(base, found->count());
    found->append(wb::ValuePtr::retain(const_cast<Dictionary*>(base)));
  }
  if (found->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(found);
  return kMXPStatus_NoError;
}

MXPStatus _NarrowBaseStationList(uint32_t criterion, const Array* records, Ref<Array>* outRecords) {
  if (!records || records->empty() || !outRecords) return kMXPStatus_BadArgument;
  auto kept = Array::create();
  for (const auto& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record) continue;
    if ((criterion & eNarrowBaseStationList_DropOnly80211g) && _BaseStationIs80211g(record)) continue;
    kept->append(item);
  }
  if (kept->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(kept);
  return kMXPStatus_NoError;
}

namespace {

// The only record of the list that passes the test; none when no record or
// a second one passes.
template <class Test>
const Dictionary* _TheOnlyRecordThat(const Array* records, const char* testName, Test test) {
  const Dictionary* found = nullptr;
  for (const auto& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record || !test(record)) continue;
    // A second match settles that the test cannot single one out, so the rest of the list is not
    // tested.
    if (found) {
      dlog_user__BaseStation(
          (std::string(testName) + " true again for base so clearing found base:").c_str(), record);
      return nullptr;
    }
    dlog_user__BaseStation((std::string(testName) + " true for base:").c_str(), record);
    found = record;
  }
  return found;
}

}  // namespace

MXPStatus _NarrowBaseStationListToBestOneToExtend(AutoGuessContextRef context, const Array* records,
                                                  const Dictionary** outRecord) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!records || records->empty() || !outRecord) return kMXPStatus_BadArgument;
  // Each test goes over the whole list again, not over those that passed the one before. With two
  // base stations on NAT and a third that alone has a guest network, NAT gives none and the third
  // is picked, NAT or not.
  const Dictionary* found = _TheOnlyRecordThat(records, "_BaseStationIsNATEnabled", [&](const Dictionary* r) {
    return _BaseStationIsNATEnabled(context, r);
  });
  if (!found) {
    found = _TheOnlyRecordThat(records, "_BaseStationIsCreatingGuestNetwork", [&](const Dictionary* r) {
      return _BaseStationIsCreatingGuestNetwork(context, r);
    });
  }
  if (!found) {
    found = _TheOnlyRecordThat(records, "_BaseStationIsSimultaneousDualBand",
                               [](const Dictionary* r) { return _BaseStationIsSimultaneousDualBand(r); });
  }
  if (!found) return kMXPStatus_NotFound;
  *outRecord = found;
  return kMXPStatus_NoError;
}

MXPStatus _CopyAllNetworksForBaseStationsInSTAMode(AutoGuessContextRef context, const Array* records,
                                                   Array* scanned, Ref<Array>* outNames) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!context || !records || !outNames) return kMXPStatus_BadArgument;
  if (records->empty()) return kMXPStatus_NotFound;
  auto names = Array::create();
  for (const auto& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record || BSUtilities_IsSonacastProduct(record)) continue;
    Ref<String> name;
    if (!_BaseStationIsInSTAMode(context, record, scanned, &name) || !name) continue;
    bool added = false;
    for (const auto& known : *names) added = added || wb::ValueEquals(known.get(), name.get());
    if (added) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "Already added STA network: %@\n", name.get());
      continue;
    }
    WB_LOG(autoguess_misc, kLogLevelTrace, "Adding STA network: %@ if it is scannable\n", name.get());
    Ref<Dictionary> network;
    // The record itself is not used; the look-up shows whether the network can be found and may
    // append it to `scanned`.
    const MXPStatus err = _CopyScanInfoForNetwork(context, scanned, name.get(), kWiFiType_Both, &network);
    // A network out of reach drops just this name; another failure, such as a cancel, ends the
    // call with nothing handed out.
    if (err == kMXPStatus_NotFound) continue;
    if (err != kMXPStatus_NoError) return err;
    dlog_user__BaseStation("Base station is in STA mode:", record);
    names->append(name);
  }
  if (names->empty()) return kMXPStatus_NotFound;
  *outNames = std::move(names);
  return kMXPStatus_NoError;
}
