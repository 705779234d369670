// Base stations seen behind a WAN port: the records of a remote browse made
// flat like browse records, the ones the host can reach, and the working
// list of browse records they and later browses are merged into.
#include "device/discovery/bs_utilities.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_lists.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {

// Gives null both when the record has no radio MAC address and when the value is not a string, so
// callers need a single null test. The string still belongs to the record.
const String* _TXTRadioMAC(const Dictionary* record) {
  const wb::Value* mac = BSUtilities_GetRadioMACAddress(record);
  return mac ? mac->asString() : nullptr;
}

// The record's "raMA": the TXT value, else a top-level one.
const String* _BrowsedRadioMAC(const Dictionary* record) {
  // The TXT value wins when both places hold an address; the top-level one is a fallback for
  // records without it.
  if (const String* mac = _TXTRadioMAC(record)) return mac;
  const wb::Value* mac = record ? record->get("raMA") : nullptr;
  return mac ? mac->asString() : nullptr;
}

}  // namespace

// Lays the entries of "txt" over a copy of the top-level ones, leaving the remote record
// unchanged. A record with "name" and a "txt" holding "raMA" becomes "name", "txt" and "raMA" side
// by side, so code that looks in either place finds the address.
MXPStatus _CreateBrowseInfoForRemoteBase(const Dictionary* remoteRecord, Ref<Dictionary>* outRecord) {
  if (!remoteRecord || !outRecord) return kMXPStatus_BadArgument;
  const wb::Value* txtValue = remoteRecord->get("txt");
  const Dictionary* txt = txtValue ? txtValue->asDictionary() : nullptr;
  if (!txt) return kMXPStatus_BadArgument;
  auto flat = Dictionary::create(true, remoteRecord->count() + txt->count());
  for (const auto& entry : *remoteRecord) flat->set(entry.key, entry.value);
  // Runs after the top-level copy, so on a duplicate key the TXT value replaces the top-level one.
  for (const auto& entry : *txt) flat->set(entry.key, entry.value);
  *outRecord = std::move(flat);
  return kMXPStatus_NoError;
}

// Flattens the values of the browse dictionary and drops its keys. When no entry could be
// flattened the result is kMXPStatus_NotFound and `*outRecords` is left as it was, so a successful
// call gives at least one record.
MXPStatus _RemoteBrowseResultsToBaseStationArray(const Dictionary* results, Ref<Array>* outRecords) {
  if (!results || !outRecords) return kMXPStatus_BadArgument;
  auto records = Array::create(true, results->count());
  for (const auto& entry : *results) {
    const Dictionary* remote = entry.value ? entry.value->asDictionary() : nullptr;
    Ref<Dictionary> flat;
    const MXPStatus err = _CreateBrowseInfoForRemoteBase(remote, &flat);
    if (err != kMXPStatus_NoError) {
      // A base station's answer without a TXT record names no device: left out.
      WB_LOG(autoguess_misc, kLogLevelNotice, "### remote browse entry %@ without txt skipped\n",
             entry.key.get());
      continue;
    }
    records->append(flat);
  }
  if (records->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Matches by radio MAC address. The record returned is borrowed from `browsed`, without a
// reference of its own, so a caller that keeps it longer than the list must retain it. A missing
// address, a missing list and a missing match all give kMXPStatus_NotFound.
MXPStatus _GetLocalBrowseInfoForRemoteBase(const Dictionary* remoteRecord, const Array* browsed,
                                           const Dictionary** outRecord) {
  if (!remoteRecord || !outRecord) return kMXPStatus_BadArgument;
  const String* mac = _TXTRadioMAC(remoteRecord);
  if (!mac || !browsed) return kMXPStatus_NotFound;
  const int32_t index = BSUtilities_IndexOfRecordWithMACAddress(browsed, mac->str().c_str());
  const Dictionary* local = index >= 0 ? browsed->at(static_cast<size_t>(index))->asDictionary() : nullptr;
  if (!local) return kMXPStatus_NotFound;
  *outRecord = local;
  return kMXPStatus_NoError;
}

// Two tests admit a base station: the host has browsed it itself, or a scan finds the network it
// advertises. The browse list is tried first, which spares the scan lookup for a base station
// already known.
MXPStatus _CopyRemoteBaseStationsReachableFromHost(AutoGuessContextRef context, const Array* remoteRecords,
                                                   const Array* browsed, Array* scanned,
                                                   Ref<Array>* outRecords) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s\n", __func__);
  if (!context || !remoteRecords || !outRecords) return kMXPStatus_BadArgument;
  if (remoteRecords->empty()) return kMXPStatus_NotFound;
  auto reachable = Array::create();
  for (const auto& item : *remoteRecords) {
    const Dictionary* remote = item ? item->asDictionary() : nullptr;
    if (!remote) continue;
    if (browsed) {
      const Dictionary* local = nullptr;
      if (!_TXTRadioMAC(remote)) {
        WB_LOG(autoguess_misc, kLogLevelError, "### remote base station without a radio MAC address\n");
        return kMXPStatus_NotFound;
      }
      if (_GetLocalBrowseInfoForRemoteBase(remote, browsed, &local) == kMXPStatus_NoError) {
        dlog_user__BaseStation("Remote base station browsed by the host:", local);
        // The host's own record goes into the result in place of the remote one; the remote record
        // is used when the scan lookup admits it.
        reachable->append(wb::ValuePtr::retain(const_cast<Dictionary*>(local)));
        continue;
      }
    }
    const wb::Value* nameValue = BSUtilities_GetAdvertisedNetworkName(remote);
    const String* name = nameValue ? nameValue->asString() : nullptr;
    if (!name) continue;
    Ref<Dictionary> network;
    const MXPStatus err = _CopyScanInfoForNetwork(context, scanned, name, kWiFiType_Both, &network);
    // A network that is not found drops this one base station, while any other error ends the
    // whole call.
    if (err == kMXPStatus_NotFound) continue;
    if (err != kMXPStatus_NoError) return err;
    dlog_user__BaseStation("Remote base station on a network the host sees:", remote);
    reachable->append(wb::ValuePtr::retain(const_cast<Dictionary*>(remote)));
  }
  if (reachable->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(reachable);
  return kMXPStatus_NoError;
}

// Adds the record unless one with the same radio MAC address is already listed. The addresses are
// compared as exact text, and on a match the older record stays as it is, so a later browse does
// not refresh it.
MXPStatus _UpdateBrowsedBaseStationsWithBrowseInfo(const Dictionary* record, Array* browsed) {
  if (!record || !browsed) return kMXPStatus_BadArgument;
  const String* added = _BrowsedRadioMAC(record);
  if (!added) {
    WB_LOG(autoguess_misc, kLogLevelError, "### browse record without a radio MAC address\n");
    return kMXPStatus_NotFound;
  }
  for (const auto& item : *browsed) {
    const String* known = _BrowsedRadioMAC(item ? item->asDictionary() : nullptr);
    WB_LOG(autoguess_misc, kLogLevelTrace, "Comparing nextMACAddress: %@ and tempMACAddress: %@\n", known,
           added);
    if (known && known->str() == added->str()) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "tempMACAddress: %@ was found\n", added);
      return kMXPStatus_NoError;
    }
  }
  WB_LOG(autoguess_misc, kLogLevelTrace, "tempMACAddress: %@ was not found -- appending\n", added);
  return browsed->append(wb::ValuePtr::retain(const_cast<Dictionary*>(record))) ? kMXPStatus_NoError
                                                                                 : kMXPStatus_NoMemory;
}

// Merges in list order and stops at the first failure; records appended before it stay in
// `browsed`. An empty list succeeds and changes nothing.
MXPStatus _UpdateBrowsedBaseStationsWithRecords(const Array* records, Array* browsed) {
  if (!records || !browsed) return kMXPStatus_BadArgument;
  for (const auto& item : *records) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    if (!record) return kMXPStatus_NoMemory;
    const MXPStatus err = _UpdateBrowsedBaseStationsWithBrowseInfo(record, browsed);
    if (err != kMXPStatus_NoError) return err;
  }
  return kMXPStatus_NoError;
}
