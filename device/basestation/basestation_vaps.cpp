// The guest-network record of a radio: the entry of the radio's "vaps"
// array whose "Mode" is 6, found (and made) for key paths with "vaps.[*]".
#include "device/basestation/basestation.h"

#include "core/values/cf_build_format.h"
#include "device/basestation/basestation_internal.h"

namespace {

// GetBSVAPs compares this with an entry's "Mode" to recognise the guest record, and
// _NewGuestRecord stores the same value, so a record made by one call is found by the next.
constexpr int64_t kGuestMode = 6;

wb::ValuePtr _NewGuestRecord() {
  wb::ValuePtr record;
  if (CFCreateWithFormat(&record, "{Enabled=%bMode=%iraNm=;raWM=%iraSk=%b}", 0, static_cast<int>(kGuestMode), 0,
                         0) != kMXPStatus_NoError) {
    return nullptr;
  }
  return record;
}

}  // namespace

// With key "raNm", "WiFi.radios.[1].raCr" becomes "WiFi.radios.[1].vaps.[*].raNm". A path without
// a dot is copied to outPath unchanged, yet the call returns an error.
MXPStatus BaseStation::NormalizeVAPPath(const char* path, const char* key, std::string* outPath) {
  if (!path || !key || !outPath) return kMXPStatus_MissingOrWrongType;
  const std::string text(path);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos) {
    *outPath = text;
    return kMXPStatus_MissingOrWrongType;
  }
  *outPath = text.substr(0, dot + 1) + std::string(kBSVAPsPlaceholder) + "." + key;
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSVAPs(wb::Value* settings, const char* path, bool create, std::string* outPath) {
  if (!path || !outPath) return kMXPStatus_MissingOrWrongType;
  const std::string text(path);
  const size_t marker = text.find(kBSVAPsPlaceholder);
  const size_t firstDot = text.find('.');
  if (marker == std::string::npos || !settings || !settings->asDictionary() || firstDot >= marker) {
    return kMXPStatus_MissingOrWrongType;
  }
  Locker lock(*this);
  // The first component is dropped because settings already stands for it:
  // "WiFi.radios.[1].vaps.[*].raNm" gives "radios.[1]." and, without its last dot, "radios.[1]".
  // If nothing is left, settings itself is the radio.
  std::string radioPath = text.substr(firstDot + 1, marker - firstDot - 1);
  if (!radioPath.empty() && radioPath.back() == '.') radioPath.pop_back();
  wb::Value* found = nullptr;
  MXPStatus status = radioPath.empty() ? (found = settings, kMXPStatus_NoError) : BSGetAtPath(settings, radioPath, &found);
  if (status != kMXPStatus_NoError) return status;
  wb::Dictionary* radio = found ? found->asDictionary() : nullptr;
  if (!radio) return kMXPStatus_WrongKind;

  size_t index = 0;
  wb::Value* list = radio->get("vaps");
  wb::Array* vaps = list ? list->asArray() : nullptr;
  if (!vaps) {
    // Without create, a "vaps" of another type and a missing one give different errors. With
    // create, both are replaced by an array whose one record has index 0.
    if (!create) return list ? kMXPStatus_WrongKind : kMXPStatus_NotFound;
    auto array = wb::Array::create();
    wb::ValuePtr record = _NewGuestRecord();
    if (!record || !array->append(record) || !radio->set("vaps", array)) return kMXPStatus_NoMemory;
  } else {
    bool foundGuest = false;
    for (size_t i = 0; i < vaps->count(); ++i) {
      const wb::Dictionary* entry = vaps->at(i)->asDictionary();
      // Skipped entries still count towards the index, which must be the position in the array.
      if (!entry) continue;
      int64_t mode = 0;
      status = CFGetInt64(entry->get("Mode"), &mode);
      // A dictionary whose "Mode" can't be read ends the search, so no second guest record is
      // appended after it.
      if (status != kMXPStatus_NoError) return status;
      if (mode == kGuestMode) {
        index = i;
        foundGuest = true;
        break;
      }
    }
    if (!foundGuest) {
      if (!create) return kMXPStatus_Absent;
      index = vaps->count();
      wb::ValuePtr record = _NewGuestRecord();
      if (!record || !vaps->append(record)) return kMXPStatus_NoMemory;
    }
  }
  *outPath = text;
  // The "*" is the placeholder's second-last character, so "vaps.[*]" becomes "vaps.[1]" for index
  // 1.
  outPath->replace(marker + kBSVAPsPlaceholder.size() - 2, 1, std::to_string(index));
  return kMXPStatus_NoError;
}
