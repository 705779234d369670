// Looking networks up for the decision states: in the scan list of the
// guess, else by a directed scan whose record joins the list; the host's
// preferred networks in range or found by directed scans; joining a network
// and browsing on it; and the question that lets the user choose.
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "engines/autoguess/bs_autoguess_internal.h"
#include "engines/autoguess/bs_autoguess_lists.h"
#include "host/runtime/clock.h"

#include <optional>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;

// Finds a network by name, cheapest way first: the list already at hand, then a directed scan
// through the assistant. A scanned record is added to the list, so a later lookup of the same name
// needs no second scan. The list may be null; the scan then runs at once and its record is handed
// back alone. The caller receives its own reference.
MXPStatus _CopyScanInfoForNetwork(AutoGuessContextRef context, Array* scanned, const String* networkName,
                                  WiFiType band, Ref<Dictionary>* outRecord) {
  dlog_user__NetworkArray("Scanned networks", scanned);
  if (!context || !networkName || !outRecord) return kMXPStatus_BadArgument;
  const int32_t index =
      scanned ? BSUtilities_IndexOfScanRecordWithSSIDForBand(networkName->str().c_str(),
                                                             static_cast<uint32_t>(band), scanned)
              : -1;
  if (index >= 0) {
    const Dictionary* found = scanned->at(static_cast<size_t>(index))->asDictionary();
    dlog_user__Network("foundScanInfo from BSAssistant_IndexOfNetworkNameInNetworkList", found);
    *outRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(found));
    return kMXPStatus_NoError;
  }
  WB_LOG(autoguess_misc, kLogLevelTrace, "Callback will direct scan to find it if not visible\n");
  Ref<Dictionary> found;
  const MXPStatus err =
      BSAssistant_CopyDirectedScanForNetwork(context->assistant, networkName, nullptr, 1, band, &found);
  // Passed on unchanged, because callers tell the codes apart: the preferred network search skips
  // a kMXPStatus_NotFound and gives up on anything else.
  if (err != kMXPStatus_NoError) return err;
  if (scanned && !scanned->append(found)) return kMXPStatus_NoMemory;
  dlog_user__Network("foundScanInfo from callback", found.get());
  *outRecord = std::move(found);
  return kMXPStatus_NoError;
}

// All or nothing: the first name that fails ends the call and leaves outRecords untouched. Records
// that scans found up to then remain in the scanned list.
MXPStatus _CopyScanInfoForNetworksNamed(AutoGuessContextRef context, Array* scanned, const Array* names,
                                        Ref<Array>* outRecords) {
  if (!context || !names || !outRecords) return kMXPStatus_BadArgument;
  if (names->empty()) return kMXPStatus_NotFound;
  auto records = Array::create(true, names->count());
  for (const auto& item : *names) {
    const String* name = item ? item->asString() : nullptr;
    if (!name) return kMXPStatus_BadArgument;
    Ref<Dictionary> record;
    const MXPStatus err = _CopyScanInfoForNetwork(context, scanned, name, kWiFiType_Both, &record);
    if (err != kMXPStatus_NoError) return err;
    records->append(record);
  }
  *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Picks by recency, with `before` as the bound that moves back from pick to pick. When recency
// yields no entry, for instance because no times are stored, the position `index` decides. The
// entry is borrowed from the preferred list and lives no longer than that list holds it.
MXPStatus _GetPreferredNetworkByRecency(const Array* preferred, size_t index, const wb::Date* before,
                                        const Dictionary** outEntry) {
  if (!preferred || !outEntry) return kMXPStatus_BadArgument;
  const Dictionary* entry = nullptr;
  if (BSUtilities_GetMostRecentPreferredNetwork(preferred, before, &entry) != kMXPStatus_NoError || !entry) {
    const wb::Value* atIndex = preferred->at(index);
    entry = atIndex ? atIndex->asDictionary() : nullptr;
  }
  if (!entry) return kMXPStatus_NotFound;
  *outEntry = entry;
  return kMXPStatus_NoError;
}

namespace {

// Security modes of a preferred entry that are enterprise ones.
bool _IsEnterpriseSecMode(int64_t mode) { return mode >= 9 && mode <= 12; }

}  // namespace

// Works in two passes. The first walks the preferred networks from newest to oldest, collects
// those in the scan list and notes the names worth a directed scan. The second scans for those
// names. Visible networks therefore come first in the result. An empty result is reported as
// kMXPStatus_NotFound.
MXPStatus _CopyNetworksScannableInPreferredList(AutoGuessContextRef context, Array* scanned,
                                                const Array* preferred, const Dictionary* excluded,
                                                uint32_t options, Ref<Array>* outRecords) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s options %u\n", __func__, options);
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  if (!(options & (kScanOptions_Visible | kScanOptions_DirectedScan))) return kMXPStatus_BadArgument;
  if (!preferred || preferred->empty()) return kMXPStatus_NotFound;
  const String* excludedName = nullptr;
  if (excluded) {
    excludedName = WiFiUtilsBridge_ScanInfoNetworkName(excluded);
    // An excluded network without a name could not be recognised in the list, so the search ends
    // here instead of possibly returning it.
    if (!excludedName) return kMXPStatus_NotFound;
  }
  const bool directed = (options & kScanOptions_DirectedScan) != 0;
  // Seconds since 2001, the same scale as secondsSince2001() below, so the two can be compared
  // directly.
  const double cutOff = Clock_WallSecondsSince2001() - kAutoGuessPreferredNetworkMaxAgeSeconds;

  auto found = Array::create();
  std::vector<Ref<String>> toScan;
  Ref<wb::Date> previousTime;
  // One pick for each entry. With times 300, 100 and 200 the picks are 300, then 200 as the newest
  // before 300, then 100.
  for (size_t pick = 0; pick < preferred->count(); ++pick) {
    const Dictionary* entry = nullptr;
    MXPStatus err = _GetPreferredNetworkByRecency(preferred, pick, previousTime.get(), &entry);
    if (err != kMXPStatus_NoError) return err;
    int64_t secMode = 0;
    err = CFGetInt64(entry->get(kWiFiShim_PreferredNetwork_SecMode), &secMode);
    if (err != kMXPStatus_NoError) return err;
    // The time of a skipped pick counts too: else the next pick by recency
    // would find the same entry again, and every later one with it.
    const wb::Value* timeValue = entry->get(kWiFiShim_PreferredNetwork_TimeAssociated);
    if (const wb::Date* time = timeValue ? timeValue->asDate() : nullptr) {
      previousTime = Ref<wb::Date>::retain(const_cast<wb::Date*>(time));
    }
    const wb::Value* ssidValue = entry->get(kWiFiShim_PreferredNetwork_SSID);
    const String* ssid = ssidValue ? ssidValue->asString() : nullptr;
    // Tested before the name, so an enterprise entry without a name is skipped, while any other
    // entry without one ends the search.
    if (_IsEnterpriseSecMode(secMode)) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "skipping Enterprise preferred network: %@\n", ssid);
      continue;
    }
    if (!ssid) return kMXPStatus_NotFound;
    if (excludedName && excludedName->str() == ssid->str()) continue;
    const int32_t index = scanned ? BSUtilities_IndexOfScanRecordWithSSIDForBand(ssid->str().c_str(),
                                                                                 kWiFiType_Both, scanned)
                                  : -1;
    if (index < 0) {
      // Applies to networks that need a directed scan. With kScanOptions_SecuredOnly, modes 0 and
      // 1 are left out and 2 is the first accepted. Networks already in the scan list do not pass
      // through this test.
      const bool securedEnough = !(options & kScanOptions_SecuredOnly) || secMode >= 2;
      // A time exactly at the cut-off counts as too old. While no pick has had a time, nothing is
      // too old.
      const bool tooOld = previousTime && previousTime->secondsSince2001() <= cutOff;
      if (directed && securedEnough && !tooOld) toScan.push_back(Ref<String>::retain(const_cast<String*>(ssid)));
      continue;
    }
    // The network is in range, so a directed scan is pointless; without kScanOptions_Visible it is
    // not wanted in the result either.
    if (!(options & kScanOptions_Visible)) continue;
    const Dictionary* network = scanned->at(static_cast<size_t>(index))->asDictionary();
    if (WiFiUtilsBridge_ScanInfoIsUnconfigured(network) || WiFiUtilsBridge_ScanInfoIsIBSS(network)) continue;
    found->append(wb::ValuePtr::retain(const_cast<Dictionary*>(network)));
  }

  // The names were gathered newest first, so the cut drops those used longest ago. The limit
  // bounds the time spent scanning for networks that may be out of range.
  if (toScan.size() > kAutoGuessMaxDirectedScans) toScan.resize(kAutoGuessMaxDirectedScans);
  for (const Ref<String>& name : toScan) {
    Ref<Dictionary> network;
    const MXPStatus err = _CopyScanInfoForNetwork(context, scanned, name.get(), kWiFiType_Both, &network);
    // Out of range is the normal outcome for a remembered network, so the next name is tried. Any
    // other error, a cancellation included, ends the search and discards what was found.
    if (err == kMXPStatus_NotFound) continue;
    if (err != kMXPStatus_NoError) return err;
    if (WiFiUtilsBridge_ScanInfoIsIBSS(network.get())) {
      WB_LOG(autoguess_misc, kLogLevelTrace, "Skipping IBSS network\n");
      continue;
    }
    found->append(network);
    // Reached after an accepted record, so a skipped IBSS network does not end the scans.
    if (options & kScanOptions_StopAtFirstFound) break;
  }
  if (found->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(found);
  return kMXPStatus_NoError;
}

MXPStatus _JoinNetworkAndBrowseForBaseStations(AutoGuessContextRef context, const Dictionary* scanRecord,
                                               bool, int32_t browseSeconds, Ref<Array>* outRecords) {
  if (!context || !scanRecord || !outRecords) return kMXPStatus_BadArgument;
  const String* name = WiFiUtilsBridge_ScanInfoNetworkName(scanRecord);
  if (!name) return kMXPStatus_NotFound;
  // Joins only when the host is on another network, which spares the user a needless password
  // prompt.
  if (!BSAssistant_IsAssociatedToNetworkNamedAndCopyCurrentNetworkName(context->assistant, name, nullptr)) {
    const MXPStatus err =
        BSAssistant_JoinNetworkWithPasswordPrompt(context->assistant, scanRecord, nullptr, false, false);
    if (err != kMXPStatus_NoError) return err;
  }
  Ref<Array> records;
  const MXPStatus err = BSAssistant_CopyBrowsedDevices(context->assistant, browseSeconds, &records);
  if (err != kMXPStatus_NoError) return err;
  // An empty browse counts as not found, which lets _JoinANetworkAndBrowseForBaseStations go on to
  // its next network.
  if (!records || records->empty()) return kMXPStatus_NotFound;
  *outRecords = std::move(records);
  return kMXPStatus_NoError;
}

// Tries the networks in list order until a browse finds something. If none does, the caller gets
// the error of the last attempt, not of the first.
MXPStatus _JoinANetworkAndBrowseForBaseStations(AutoGuessContextRef context, const Array* scanRecords,
                                                bool flag, int32_t browseSeconds, Ref<Array>* outRecords) {
  if (!context || !outRecords) return kMXPStatus_BadArgument;
  if (!scanRecords || scanRecords->empty()) return kMXPStatus_NotFound;
  MXPStatus err = kMXPStatus_NotFound;
  for (const auto& item : *scanRecords) {
    const Dictionary* network = item ? item->asDictionary() : nullptr;
    err = _JoinNetworkAndBrowseForBaseStations(context, network, flag, browseSeconds, outRecords);
    // A cancellation ends the loop like a success does. Otherwise the user would be prompted for
    // the next network right after declining.
    if (err == kMXPStatus_NoError || err == kMXPStatus_Cancelled) return err;
    WB_LOG(autoguess_misc, kLogLevelNotice, "Err: %d, joining/browsing network: %@\n", err,
           WiFiUtilsBridge_ScanInfoNetworkName(network));
  }
  return err;
}

MXPStatus _AskUserToChooseFromList(AutoGuessContextRef context, uint32_t selector, const Dictionary* choices,
                                   Ref<String>* outName) {
  WB_LOG(autoguess_misc, kLogLevelTrace, "%s selector %u\n", __func__, selector);
  // Fewer than two entries leave nothing to choose, so the caller has to settle that case itself
  // before asking.
  if (!context || !outName || !choices || choices->count() < 2 ||
      (selector != eAssistantCallback_ChooseFromList && selector != eAssistantCallback_ChooseFromOtherList)) {
    return kMXPStatus_BadArgument;
  }
  AssistantCallbackContextRef question;
  MXPStatus err = BSAssistant_CallbackContextCreate(context->assistant, &question);
  // From here on each step runs only if the one before succeeded, and no step returns early. All
  // paths thus reach the release at the end, which an early return would miss.
  if (err == kMXPStatus_NoError) {
    err = BSAssistant_CallbackSetParam(question, kBSAssistantCallback_AskUserDictionary,
                                       const_cast<Dictionary*>(choices));
  }
  if (err == kMXPStatus_NoError) err = BSAssistant_CallbackPerform(question, static_cast<eAssistantCallback>(selector));
  if (err == kMXPStatus_NoError) err = BSAssistant_Wait(question);
  // Carries the user's decision: a cancelled question leaves with that status and the answer is
  // not read.
  if (err == kMXPStatus_NoError) err = BSAssistant_CallbackGetFinalResult(question);
  if (err == kMXPStatus_NoError) {
    wb::Value* answer = nullptr;
    err = BSAssistant_CallbackGetParam(question, kBSAssistantCallback_String, &answer);
    const String* name = err == kMXPStatus_NoError && answer ? answer->asString() : nullptr;
    // The answer must be one of the keys offered. An absent answer, one that is not text and an
    // unknown name all become kMXPStatus_NotFound. An accepted name is retained before the
    // question that delivered it is released.
    if (!name || !choices->get(*name)) {
      WB_LOG(autoguess_misc, kLogLevelError, "### the answer names none of the choices\n");
      err = kMXPStatus_NotFound;
    } else {
      *outName = Ref<String>::retain(const_cast<String*>(name));
    }
  }
  if (err != kMXPStatus_NoError) WB_LOG(autoguess_misc, kLogLevelError, "### asking the user to choose: %#m\n", err);
  if (question) BSAssistant_CallbackContextRelease(question);
  return err;
}
