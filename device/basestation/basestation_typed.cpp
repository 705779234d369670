// Typed reads and writes by key path and code, and the small queries over
// the settings that several parts of the program share.
#include "device/basestation/basestation.h"

#include "core/values/cf_typed_value.h"
#include "device/basestation/basestation_internal.h"

#include <cstdint>
#include <cstring>

namespace {

// A number's value as the device's 32-bit word: signed, or unsigned up to
// 0xFFFFFFFF (taken modulo 2^32); -6743 for anything else.
MXPStatus _Int32(const wb::Value* value, int32_t* outValue) {
  const wb::Number* number = value ? value->asNumber() : nullptr;
  int64_t exact = 0;
  // Anything refused leaves outValue untouched, including a null value. 4294967295 is accepted and
  // comes out as -1, while 4294967296 is refused.
  if (!number || !number->exactInt64(&exact) || exact < INT32_MIN || exact > int64_t{UINT32_MAX}) {
    return kMXPStatus_WrongSize;
  }
  *outValue = static_cast<int32_t>(static_cast<uint32_t>(exact));
  return kMXPStatus_NoError;
}

}  // namespace

// GetPropertyCF hands back an owned value, so the conversion needs no lock. Its error status is
// passed on as it is, and outValue is written only on success.
MXPStatus BaseStation::GetPropertyInt(const char* path, int32_t* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  wb::ValuePtr value;
  MXPStatus status = GetPropertyCF(path, &value, which);
  if (status != kMXPStatus_NoError) return status;
  return _Int32(value.get(), outValue);
}

// Takes the signed range only and does not wrap as the 32-bit form does: 40000 gives
// kMXPStatus_WrongSize, not a negative number.
MXPStatus BaseStation::GetPropertyInt16(const char* path, int16_t* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  wb::ValuePtr value;
  MXPStatus status = GetPropertyCF(path, &value, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  int64_t exact = 0;
  if (!number || !number->exactInt64(&exact) || exact < INT16_MIN || exact > INT16_MAX) return kMXPStatus_WrongSize;
  *outValue = static_cast<int16_t>(exact);
  return kMXPStatus_NoError;
}

// Accepts either a Boolean or a number, where a number other than 0 means true. Text gives
// kMXPStatus_WrongSize, as does a missing value behind a successful read.
MXPStatus BaseStation::GetPropertyBool(const char* path, bool* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  wb::ValuePtr value;
  MXPStatus status = GetPropertyCF(path, &value, which);
  if (status != kMXPStatus_NoError) return status;
  if (const wb::Boolean* flag = value ? value->asBoolean() : nullptr) {
    *outValue = flag->value();
    return kMXPStatus_NoError;
  }
  int64_t number = 0;
  if (value && value->isNumber() && CFGetInt64(value.get(), &number) == kMXPStatus_NoError) {
    *outValue = number != 0;
    return kMXPStatus_NoError;
  }
  return kMXPStatus_WrongSize;
}

// Text is returned as stored; a number is written out in decimal after the 32-bit conversion, so
// 4294967295 reads as "-1". Values that are neither fail with the conversion's status.
MXPStatus BaseStation::GetPropertyString(const char* path, std::string* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  wb::ValuePtr value;
  MXPStatus status = GetPropertyCF(path, &value, which);
  if (status != kMXPStatus_NoError) return status;
  if (const wb::String* text = value ? value->asString() : nullptr) {
    *outValue = text->str();
    return kMXPStatus_NoError;
  }
  int32_t number = 0;
  status = _Int32(value.get(), &number);
  if (status != kMXPStatus_NoError) return status;
  *outValue = std::to_string(static_cast<long>(number));
  return kMXPStatus_NoError;
}

// The number is a temporary that is released when the statement ends, so the store has to hold its
// own reference to keep it.
MXPStatus BaseStation::SetPropertyInt(const char* path, int32_t value, int which) {
  return SetPropertyCF(path, wb::MakeNumber(value).get(), which);
}

MXPStatus BaseStation::SetPropertyInt16(const char* path, int16_t value, int which) {
  return SetPropertyCF(path, wb::MakeNumber(value).get(), which);
}

// Stores a real Boolean, not 0 or 1; GetPropertyBool reads both kinds back.
MXPStatus BaseStation::SetPropertyBool(const char* path, bool value, int which) {
  return SetPropertyCF(path, value ? wb::Boolean::trueValue() : wb::Boolean::falseValue(), which);
}

// A null string is an error here and never reaches the store, so this call can't be used to remove
// a value the way a null value in SetPropertyForCode does.
MXPStatus BaseStation::SetPropertyString(const char* path, const char* utf8, int which) {
  if (!utf8) return kMXPStatus_NoMemory;
  return SetPropertyCF(path, wb::MakeString(utf8).get(), which);
}

// The code's text serves as a path of one part, so the forms by code share the range checks and
// statuses of the forms by path.
MXPStatus BaseStation::GetPropertyIntForCode(MXPPropertyCode code, int32_t* outValue, int which) {
  return GetPropertyInt(BSCodeText(code).c_str(), outValue, which);
}

MXPStatus BaseStation::GetPropertyInt16ForCode(MXPPropertyCode code, int16_t* outValue, int which) {
  return GetPropertyInt16(BSCodeText(code).c_str(), outValue, which);
}

MXPStatus BaseStation::GetPropertyBoolForCode(MXPPropertyCode code, bool* outValue, int which) {
  return GetPropertyBool(BSCodeText(code).c_str(), outValue, which);
}

MXPStatus BaseStation::GetPropertyStringForCode(MXPPropertyCode code, std::string* outValue, int which) {
  return GetPropertyString(BSCodeText(code).c_str(), outValue, which);
}

MXPStatus BaseStation::SetPropertyIntForCode(MXPPropertyCode code, int32_t value, int which) {
  return SetPropertyInt(BSCodeText(code).c_str(), value, which);
}

MXPStatus BaseStation::SetPropertyBoolForCode(MXPPropertyCode code, bool value, int which) {
  return SetPropertyBool(BSCodeText(code).c_str(), value, which);
}

MXPStatus BaseStation::SetPropertyStringForCode(MXPPropertyCode code, const char* utf8, int which) {
  return SetPropertyString(BSCodeText(code).c_str(), utf8, which);
}

// Reports the first radio whose "wdFl" is a number other than 0. The bit comes out as 0 or 2, not
// 0 or 1: flags 3 give 2, and flags 1 give found with a bit of 0. When no radio qualifies the
// status is still success, outFound is false and outFlagBit is left unwritten, so check outFound
// first.
MXPStatus BaseStation::GetWDSRadioState(bool* outFound, uint32_t* outFlagBit, int which) {
  if (!outFound || !outFlagBit) return kMXPStatus_MissingOrWrongType;
  *outFound = false;
  // GetPropertyForCode lends a plain pointer into the model's data, so the lock must be held until
  // the last use of wifi and everything reached through it.
  Locker lock(*this);
  wb::Value* wifi = nullptr;
  MXPStatus status = GetPropertyForCode(MXPCode("WiFi"), &wifi, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::Dictionary* settings = wifi ? wifi->asDictionary() : nullptr;
  const wb::Value* list = settings ? settings->get("radios") : nullptr;
  const wb::Array* radios = list ? list->asArray() : nullptr;
  // A missing or mistyped "radios" list ends the loop at once, and a radio without a readable
  // "wdFl" is passed over.
  for (size_t i = 0; radios && i < radios->count(); ++i) {
    const wb::Dictionary* radio = radios->at(i)->asDictionary();
    int64_t flags = 0;
    if (radio && CFGetInt64(radio->get("wdFl"), &flags) == kMXPStatus_NoError && flags != 0) {
      *outFound = true;
      *outFlagBit = static_cast<uint32_t>(flags & 0x2);
      return kMXPStatus_NoError;
    }
  }
  return kMXPStatus_NoError;
}

// Reads the current value, so a pending change already counts. A missing feature and a failed read
// both answer false.
bool BaseStation::IsGuestNetworkEnabled() {
  Locker lock(*this);
  if (!HasFeature(MXPCode("GstN"))) return false;
  bool enabled = false;
  const std::string path = RadioPathForIndex(-1) + "bsGE";
  return GetPropertyBool(path.c_str(), &enabled, eWhichValue_Current) == kMXPStatus_NoError && enabled;
}

// True as soon as one of exactly two radios has "raCA" off. The radios are read in order and a
// failed read ends the search with false, so an unreadable radio 0 hides a manual channel on radio
// 1, while a manual radio 0 answers without reading radio 1.
bool BaseStation::HasManualChannel(int which) {
  Locker lock(*this);
  if (!HasFeature(MXPCode("sbDB")) || GetRadioCount() != 2) return false;
  for (int radio = 0; radio < 2; ++radio) {
    bool automatic = true;
    const std::string path = RadioPathForIndex(radio) + "raCA";
    if (GetPropertyBool(path.c_str(), &automatic, which) != kMXPStatus_NoError) return false;
    if (!automatic) return true;
  }
  return false;
}

// Needs "bsNM" to be 1. Without the "pSTA" feature that is enough; with it, "bsPE" must also read
// as false. A failed read of either setting answers false.
bool BaseStation::IsWirelessClientMode() {
  Locker lock(*this);
  int32_t mode = 0;
  const std::string prefix = RadioPathForIndex(-1);
  if (GetPropertyInt((prefix + "bsNM").c_str(), &mode, eWhichValue_Current) != kMXPStatus_NoError || mode != 1) {
    return false;
  }
  if (!HasFeature(MXPCode("pSTA"))) return true;
  bool station = true;
  if (GetPropertyBool((prefix + "bsPE").c_str(), &station, eWhichValue_Current) != kMXPStatus_NoError) return false;
  return !station;
}

// Looks up the "syLR" entry whose "region" equals the current "syRe" and returns that entry's
// value for key. Null covers a null key, a failed read and a region that is not listed, so callers
// can't tell these apart.
wb::ValuePtr BaseStation::CopyRegionLimit(const char* key) {
  if (!key) return nullptr;
  // One hold spans both reads and the search, which keeps limits valid and makes region and table
  // belong to the same state.
  Locker lock(*this);
  wb::Value* limits = nullptr;
  int32_t region = 0;
  if (GetPropertyForCode(MXPCode("syLR"), &limits, eWhichValue_Current) != kMXPStatus_NoError || !limits ||
      GetPropertyIntForCode(MXPCode("syRe"), &region, eWhichValue_Current) != kMXPStatus_NoError) {
    return nullptr;
  }
  const wb::Dictionary* settings = limits->asDictionary();
  const wb::Value* list = settings ? settings->get("regions") : nullptr;
  const wb::Array* regions = list ? list->asArray() : nullptr;
  for (size_t i = 0; regions && i < regions->count(); ++i) {
    const wb::Dictionary* entry = regions->at(i)->asDictionary();
    int64_t number = 0;
    if (entry && CFGetInt64(entry->get("region"), &number) == kMXPStatus_NoError && number == region) {
      // The reference is taken while the lock is still held, so the result outlives it. The first
      // matching region ends the search, even if it has no such key.
      return wb::ValuePtr::retain(entry->get(key));
    }
  }
  return nullptr;
}

// Answers true only for a stored Boolean true; an unknown region, a missing key or a number counts
// as not allowed.
bool BaseStation::IsAllowedInRegion(const char* key) {
  wb::ValuePtr value = CopyRegionLimit(key);
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  return flag && flag->value();
}

// Only "SUFq" and "raMu" have an answer of their own. Any other code gives 0 with success, even
// where CopyDefaultValueForPath has something else: "raKT" gives 3600 there and 0 here.
MXPStatus BaseStation::GetDefaultIntForPath(const char* path, int32_t* outValue) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  const MXPPropertyCode code = CodeFromPath(path);
  if (code == 0) return kMXPStatus_MissingOrWrongType;
  if (code == MXPCode("SUFq")) {
    *outValue = 604800;
    return kMXPStatus_NoError;
  }
  if (code != MXPCode("raMu")) {
    *outValue = 0;
    return kMXPStatus_NoError;
  }
  // The default for "raMu" depends on the radio's current "raMd", pending changes included: modes
  // 4, 5 and 10 give 6, the rest give 2. If the mode can't be read, that status is returned and
  // outValue stays unwritten.
  int32_t mode = 0;
  MXPStatus status = GetPropertyInt(ReplaceLastPathCode(path, MXPCode("raMd")).c_str(), &mode, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  *outValue = (mode == 4 || mode == 5 || mode == 10) ? 6 : 2;
  return kMXPStatus_NoError;
}
