// Scan records, preferred networks, per-radio values, disk tasks and length checks.
#include "device/discovery/bs_utilities.h"

#include "core/crypto/wpa_key.h"
#include "core/log/log.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/discovery/bs_utilities_internal.h"
#include "device/mxp/mxp_types.h"
#include "device/properties/property_info.h"

#include <cstring>

WB_LOG_CATEGORY_DEFINE(bs_utilities, "bs_utilities", kLogLevelOff, 0);

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// Bits of "phymodes" that count for each band: 0x0E covers bits 1 to 3 and 0x70 bits 4 to 6. The
// masks don't overlap, so 0x10 matches 5 GHz alone, while a radio with 0x12 matches both bands.
enum : uint32_t {
  kPhyModes24GHz = 0x0E,
  kPhyModes5GHz = 0x70,
};

// A scan record's band: 5 GHz from channel 15 on.
bool _BSUtilities_Is5GHz(const Dictionary* scanRecord) {
  int64_t channel = 0;
  // A record whose channel can't be read gives false, so band searches count it as 2.4 GHz.
  return CFDictionaryGetTypedValue(scanRecord, &channel, "CHANNEL:int64") == kMXPStatus_NoError && channel >= 15;
}

int64_t _BSUtilities_Channel(const Dictionary* scanRecord) {
  int64_t channel = 0;
  CFDictionaryGetTypedValue(scanRecord, &channel, "CHANNEL:int64");
  return channel;
}

// The array still belongs to the settings. Null settings and a missing key both give null, so
// callers need only one check.
const Array* _BSUtilities_Radios(const Dictionary* settings) {
  const Value* radios = settings ? settings->get("radios") : nullptr;
  return radios ? radios->asArray() : nullptr;
}

// The limit comes from the property table row for the code, so it isn't repeated here. Empty text
// and a code without a row fail. strlen counts bytes, so a two-byte UTF-8 character uses up two of
// the maximum. The code must have at least four characters, as they are read unchecked.
bool _BSUtilities_IsValidLength(const char* text, const char* code) {
  if (!text || !*text) return false;
  const PropertyInfo* row = PropertyInfoMap_Get().find(MXPCode({code[0], code[1], code[2], code[3], 0}));
  return row && strlen(text) <= row->maximum;
}

// Ties the settings key of a task to its task code, the status word that means it is done and the
// key that holds its error.
struct DiskTask {
  const char* code;
  const char* task;
  const char* complete;
  const char* errorKey;
};
// The order is a priority: when several keys are present, the earlier row wins.
constexpr DiskTask kDiskTasks[] = {
    {"deSt", "EraI", "eraseComplete", "eraseError"},
    {"daSt", "ArcI", "archiveComplete", "archiveError"},
    {"dmSt", "MigI", "migrateComplete", "migrateError"},
};

// The first task present in the order of kDiskTasks, and its status dictionary.
const DiskTask* _BSUtilities_DiskTask(const Dictionary* settings, const Dictionary** outStatus) {
  if (!settings) return nullptr;
  for (const DiskTask& task : kDiskTasks) {
    const Value* status = settings->get(task.code);
    // A present key ends the search whatever its value holds; outStatus is written only when a
    // task is returned.
    if (!status) continue;
    *outStatus = status->asDictionary();
    return &task;
  }
  return nullptr;
}

uint32_t _BSUtilities_Code(const char* text) { return MXPCode({text[0], text[1], text[2], text[3], 0}); }

}  // namespace

// The search includes startIndex, so a caller goes on after a hit by passing index + 1. A start
// past the end simply gives -1. Names must match exactly, including case.
int32_t BSUtilities_IndexOfScanRecordWithSSID(const char* networkName, int32_t startIndex, const Array* records) {
  if (!networkName || !records || startIndex < 0) return -1;
  for (size_t index = static_cast<size_t>(startIndex); index < records->count(); ++index) {
    const String* ssid = BSUtilities_GetString(records->at(index)->asDictionary(), "SSID_STR");
    if (ssid && ssid->view() == networkName) return static_cast<int32_t>(index);
  }
  return -1;
}

// Band 1 is 2.4 GHz, 2 is 5 GHz and 3 is either, with 2.4 GHz tried first. If "Home" is at index 0
// on channel 36 and at index 1 on channel 6, band 3 gives 1.
int32_t BSUtilities_IndexOfScanRecordWithSSIDForBand(const char* networkName, uint32_t band, const Array* records) {
  if (band == 3) {
    int32_t index = BSUtilities_IndexOfScanRecordWithSSIDForBand(networkName, 1, records);
    return index >= 0 ? index : BSUtilities_IndexOfScanRecordWithSSIDForBand(networkName, 2, records);
  }
  if (band != 1 && band != 2) return -1;
  // One name can appear on both bands, so a hit on the wrong band must not end the search; it
  // resumes just behind it.
  for (int32_t index = BSUtilities_IndexOfScanRecordWithSSID(networkName, 0, records); index >= 0;
       index = BSUtilities_IndexOfScanRecordWithSSID(networkName, index + 1, records)) {
    if (_BSUtilities_Is5GHz(records->at(static_cast<size_t>(index))->asDictionary()) == (band == 2)) return index;
  }
  return -1;
}

// The text is parsed once into six bytes and compared as bytes, so "0:11:22:33:44:55" and
// "00:11:22:33:44:55" are equal. Text that doesn't parse gives -1.
int32_t BSUtilities_IndexOfScanRecordWithBSSID(const char* macText, int32_t startIndex, const Array* records) {
  uint8_t address[6];
  if (!records || startIndex < 0 || !BSUtilities_ParseAddress(macText, address)) return -1;
  for (size_t index = static_cast<size_t>(startIndex); index < records->count(); ++index) {
    const Dictionary* scanRecord = records->at(index)->asDictionary();
    const Value* bssid = scanRecord ? scanRecord->get("BSSID") : nullptr;
    // This ends the whole search instead of skipping the record, so matches behind it aren't
    // found.
    if (!bssid) return -1;
    if (BSUtilities_ValueIsAddress(bssid, address)) return static_cast<int32_t>(index);
  }
  return -1;
}

int32_t BSUtilities_IndexOfScanRecordForBaseStation(const Dictionary* record, const Array* records) {
  if (!record || !records) return -1;
  for (size_t index = 0; index < records->count(); ++index) {
    if (BSUtilities_RecordMatchesScanBSSID(record, records->at(index)->asDictionary())) {
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

// True if A should replace B. A known product beats none, then products 3 and 102 lose to others,
// and last the channel decides: A wins only on channel 14 or below with B on 15 or above. With
// product 120 on both, channel 6 beats 36. Equal records give false in both directions, so B
// stays.
bool BSUtilities_ShouldPreferScanRecord(const Dictionary* scanRecordA, const Dictionary* scanRecordB) {
  uint32_t productA = static_cast<uint32_t>(WiFiUtilsBridge_ScanInfoVantoProductID(scanRecordA));
  uint32_t productB = static_cast<uint32_t>(WiFiUtilsBridge_ScanInfoVantoProductID(scanRecordB));
  if (productA != 0 && productB == 0) return true;
  // The case of B without a product is already settled above, so an A with product 3 or 102 still
  // beats such a B.
  if (productA == 0 || productA == 3 || productA == 102) return false;
  if (productB == 0 || productB == 3 || productB == 102) return true;
  if (_BSUtilities_Channel(scanRecordA) > 14) return false;
  return _BSUtilities_Channel(scanRecordB) >= 15;
}

// Finds the latest association, optionally only those before a given date. One entry without a
// readable date fails the whole call. outEntry is written only on success and points into entries.
MXPStatus BSUtilities_GetMostRecentPreferredNetwork(const Array* entries, const wb::Date* before,
                                                    const Dictionary** outEntry) {
  if (!entries || !outEntry) return kMXPStatus_BadArgument;
  const Dictionary* best = nullptr;
  double bestTime = 0;
  for (const wb::ValuePtr& item : entries->items()) {
    const wb::Date* associated = nullptr;
    MXPStatus status = CFDictionaryGetTypedValue(item.get(), &associated, "WiFiShim_PreferredNetwork_TimeAssociated:CFDate");
    if (status != kMXPStatus_NoError) return status;
    double time = associated->secondsSince2001();
    // The limit itself is excluded, so passing the date of the last result steps back to an older
    // entry: times 100, 100 and 300 with limit 300 give 100.
    if (before && time >= before->secondsSince2001()) continue;
    // Times before 2001 are negative, so the start value 0 can't stand for "none yet"; best does
    // that. The strict comparison keeps the first of equal times.
    if (!best || time > bestTime) {
      best = item->asDictionary();
      bestTime = time;
    }
  }
  if (!best) return kMXPStatus_NotFound;
  *outEntry = best;
  return kMXPStatus_NoError;
}

// Only bands 1 and 2 are accepted; callers handle band 0 themselves. The first radio with a
// matching bit wins, and one without readable "phymodes" is skipped.
int32_t BSUtilities_GetRadioIndexForBand(const Dictionary* settings, uint32_t band) {
  const Array* radios = _BSUtilities_Radios(settings);
  if (!radios || radios->empty() || (band != 1 && band != 2)) return -1;
  const uint32_t mask = band == 1 ? kPhyModes24GHz : kPhyModes5GHz;
  for (size_t index = 0; index < radios->count(); ++index) {
    int64_t modes = 0;
    if (CFDictionaryGetTypedValue(radios->at(index), &modes, "phymodes:int64") == kMXPStatus_NoError &&
        (static_cast<uint64_t>(modes) & mask) != 0) {
      return static_cast<int32_t>(index);
    }
  }
  return -1;
}

MXPStatus BSUtilities_GetRadioValueAtIndex(const Dictionary* settings, int32_t index, const char* key,
                                           const Value** outValue) {
  if (!settings || !key || !outValue) return kMXPStatus_BadArgument;
  const Value* value = nullptr;
  // The index fills [*] and the key fills %ks, so index 1 with "raCh" reads that key of the second
  // radio.
  MXPStatus status = CFDictionaryGetTypedValue(settings, &value, "radios.[*].%ks", static_cast<int>(index), key);
  if (status != kMXPStatus_NoError) return status;
  if (!value) return kMXPStatus_NoMemory;
  *outValue = value;
  return kMXPStatus_NoError;
}

// Band 0 reads the first radio, whereas the setter takes it to mean all radios. No radios gives
// OutOfRange; radios but none for the band gives NotFound.
MXPStatus BSUtilities_GetRadioValueForBand(const Dictionary* settings, uint32_t band, const char* key,
                                           const Value** outValue) {
  const Array* radios = _BSUtilities_Radios(settings);
  if (!radios || radios->empty()) return kMXPStatus_OutOfRange;
  int32_t index = band == 0 ? 0 : BSUtilities_GetRadioIndexForBand(settings, band);
  if (index < 0) return kMXPStatus_NotFound;
  return BSUtilities_GetRadioValueAtIndex(settings, index, key, outValue);
}

// Changes the radio inside the settings in place. A null value removes the key.
MXPStatus BSUtilities_SetRadioValueAtIndex(Dictionary* settings, int32_t index, const char* key, wb::ValuePtr value) {
  if (!settings || !key) return kMXPStatus_BadArgument;
  const Array* radios = _BSUtilities_Radios(settings);
  if (!radios || index < 0 || static_cast<size_t>(index) >= radios->count()) return kMXPStatus_OutOfRange;
  Dictionary* radio = radios->at(static_cast<size_t>(index))->asDictionary();
  if (!radio) return kMXPStatus_WrongKind;
  if (!value) {
    radio->remove(key);
    // Removing an absent key counts as success, so only mutability decides the status.
    return radio->isMutable() ? kMXPStatus_NoError : kMXPStatus_WrongKind;
  }
  if (!radio->set(key, std::move(value))) {
    WB_LOG(bs_utilities, kLogLevelError, "### set radio value %s: radio %d is immutable\n", key, index);
    return kMXPStatus_WrongKind;
  }
  return kMXPStatus_NoError;
}

// Band 0 writes to every radio and stops at the first failure; radios already written keep the new
// value.
MXPStatus BSUtilities_SetRadioValueForBand(Dictionary* settings, uint32_t band, const char* key, wb::ValuePtr value) {
  const Array* radios = _BSUtilities_Radios(settings);
  if (!radios || radios->empty()) return kMXPStatus_OutOfRange;
  if (band != 0) {
    int32_t index = BSUtilities_GetRadioIndexForBand(settings, band);
    if (index < 0) return kMXPStatus_NotFound;
    return BSUtilities_SetRadioValueAtIndex(settings, index, key, std::move(value));
  }
  for (size_t index = 0; index < radios->count(); ++index) {
    // Passed without a move, because the next radio needs the value too.
    MXPStatus status = BSUtilities_SetRadioValueAtIndex(settings, static_cast<int32_t>(index), key, value);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// The values keep the order of the entries. An empty dictionary gives an empty array and success.
MXPStatus BSUtilities_CopyDictionaryValues(const Dictionary* dictionary, Ref<Array>* outValues) {
  if (!dictionary || !outValues) return kMXPStatus_BadArgument;
  Ref<Array> values = Array::create(true, dictionary->count());
  for (const Dictionary::Entry& entry : dictionary->entries()) values->append(entry.value);
  *outValues = values;
  return kMXPStatus_NoError;
}

// Takes the first match in the settings' own order, unlike _BSUtilities_DiskTask, which follows
// the table. The result is a new dictionary with that one entry, and outCode receives the settings
// key, such as "daSt", not the task code.
Ref<Dictionary> BSUtilities_CopyDiskTaskStatusEntry(const Dictionary* settings, uint32_t* outCode) {
  if (!settings) return nullptr;
  for (const Dictionary::Entry& entry : settings->entries()) {
    const String* key = entry.key->asString();
    if (!key || (key->view() != "deSt" && key->view() != "daSt" && key->view() != "dmSt")) continue;
    Ref<Dictionary> result = Dictionary::create();
    result->set(entry.key, entry.value);
    if (outCode) *outCode = _BSUtilities_Code(key->str().c_str());
    return result;
  }
  return nullptr;
}

// outTask is written as soon as a task is present, even if the answer is false. Later tasks aren't
// looked at: a running "deSt" hides a starting "dmSt".
bool BSUtilities_IsDiskTaskStarting(const Dictionary* settings, uint32_t* outTask) {
  const Dictionary* status = nullptr;
  const DiskTask* task = _BSUtilities_DiskTask(settings, &status);
  if (!task) return false;
  if (outTask) *outTask = _BSUtilities_Code(task->task);
  const String* state = BSUtilities_GetString(status, "status");
  return state && state->view() == "starting";
}

bool BSUtilities_IsDiskTaskComplete(const Dictionary* settings, MXPStatus* outError) {
  const Dictionary* status = nullptr;
  const DiskTask* task = _BSUtilities_DiskTask(settings, &status);
  if (!task) return false;
  const String* state = BSUtilities_GetString(status, "status");
  // The word must be the task's own, so "archiveComplete" under "deSt" doesn't count.
  if (!state || state->view() != task->complete) return false;
  // The error is written only for a finished task, and a missing error key reads as 0, meaning
  // success.
  if (outError) {
    int32_t error = 0;
    *outError = CFDictionaryGetTypedValue(status, &error, "%ks:err", task->errorKey) == kMXPStatus_NoError ? error : 0;
  }
  return true;
}

// The null test must come first, since strlen needs a real string.
bool BSUtilities_IsValidWPAPassphrase(const char* text) { return text && WPA_IsValidPassphrase(text, strlen(text)); }

// This check and the three below differ only in the property code whose maximum applies.
bool BSUtilities_IsValidBasePassword(const char* text) { return _BSUtilities_IsValidLength(text, "syPW"); }

bool BSUtilities_IsValidSonacastPassword(const char* text) { return _BSUtilities_IsValidLength(text, "auNP"); }

bool BSUtilities_IsValidGuestNetworkName(const char* text) { return _BSUtilities_IsValidLength(text, "bsGN"); }

bool BSUtilities_IsValidDiskPassword(const char* text) { return _BSUtilities_IsValidLength(text, "fssp"); }
