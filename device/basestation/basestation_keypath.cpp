// Reads and writes by key path: the top-level code, then a path inside its
// value; radio and guest-record placeholders; the type check of written values.
#include "device/basestation/basestation.h"

#include "core/values/cf_typed_value.h"
#include "core/values/cf_value_at_path.h"
#include "core/values/radio_key_path.h"
#include "device/basestation/basestation_converters.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/properties/property_info.h"

#include <algorithm>
#include <cstring>

namespace {

// This list and the next overlap, but neither contains the other: "raLC" is only here and "bsNM"
// only in the settings list. A code that belongs to both groups must be entered twice.
constexpr MXPPropertyCode kRadioCodes[] = {
    MXPCode("6Lfx"), MXPCode("mxEn"), MXPCode("bsRC"), MXPCode("bsRM"), MXPCode("bsSK"), MXPCode("bsSM"),
    MXPCode("bsWM"), MXPCode("bsrT"), MXPCode("dWDS"), MXPCode("dwFl"), MXPCode("rTSN"), MXPCode("raAu"),
    MXPCode("raCA"), MXPCode("raCh"), MXPCode("raCi"), MXPCode("raCl"), MXPCode("raCr"), MXPCode("raDe"),
    MXPCode("raEA"), MXPCode("raF2"), MXPCode("raFl"), MXPCode("raI1"), MXPCode("raI2"), MXPCode("raKT"),
    MXPCode("raLC"), MXPCode("raLF"), MXPCode("raMO"), MXPCode("raMd"), MXPCode("raMu"), MXPCode("raNm"),
    MXPCode("raPo"), MXPCode("raPx"), MXPCode("raRo"), MXPCode("raS2"), MXPCode("raSe"), MXPCode("raSk"),
    MXPCode("raSt"), MXPCode("raTr"), MXPCode("raU2"), MXPCode("raWC"), MXPCode("raWE"), MXPCode("raWM"),
    MXPCode("wdFl"), MXPCode("wdLs"),
};
// Fixes the length of the table, so adding or dropping a code fails to build until the count is
// changed with it.
static_assert(std::size(kRadioCodes) == 44);

constexpr MXPPropertyCode kRadioSettingCodes[] = {
    MXPCode("mxEn"), MXPCode("bs5S"), MXPCode("bs8M"), MXPCode("bsAC"), MXPCode("bsAT"), MXPCode("bsGC"),
    MXPCode("bsGE"), MXPCode("bsGM"), MXPCode("bsGN"), MXPCode("bsGP"), MXPCode("bsGS"), MXPCode("bsMu"),
    MXPCode("bsNM"), MXPCode("bsP1"), MXPCode("bsP2"), MXPCode("bsPE"), MXPCode("bsRC"), MXPCode("bsRN"),
    MXPCode("bsSK"), MXPCode("bsSM"), MXPCode("bsrT"), MXPCode("dWDS"), MXPCode("dwFl"), MXPCode("eaRA"),
    MXPCode("rTSN"), MXPCode("raAc"), MXPCode("raAu"), MXPCode("raC2"), MXPCode("raCA"), MXPCode("raCh"),
    MXPCode("raCi"), MXPCode("raCl"), MXPCode("raCr"), MXPCode("raDe"), MXPCode("raDt"), MXPCode("raEA"),
    MXPCode("raEV"), MXPCode("raF2"), MXPCode("raFl"), MXPCode("raI1"), MXPCode("raI2"), MXPCode("raKT"),
    MXPCode("raMO"), MXPCode("raMd"), MXPCode("raMu"), MXPCode("raNm"), MXPCode("raPo"), MXPCode("raR2"),
    MXPCode("raRe"), MXPCode("raRo"), MXPCode("raS2"), MXPCode("raSe"), MXPCode("raSk"), MXPCode("raSt"),
    MXPCode("raT2"), MXPCode("raTm"), MXPCode("raU2"), MXPCode("raWC"), MXPCode("raWE"), MXPCode("raWM"),
    MXPCode("wdFl"), MXPCode("wdLs"),
};
static_assert(std::size(kRadioSettingCodes) == 62);

// Linear search, so the tables need no particular order.
bool _Contains(std::span<const MXPPropertyCode> codes, MXPPropertyCode code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Separates "there is no value" from a real failure. Readers answer the first with an original, a
// default or an empty text, and pass the second on.
bool _IsNotThere(MXPStatus status) { return status == kMXPStatus_Absent || status == kMXPStatus_NotFound; }

// The top-level code of a path: its first four characters, followed by the
// end or a '.'.
MXPStatus _TopCode(const char* path, MXPPropertyCode* outCode, size_t* outLength) {
  // Each kind of bad path has its own status: null is a missing argument, "sy" is too short, and
  // "syNmX" has something other than a dot after its code.
  if (!path) return kMXPStatus_MissingOrWrongType;
  const size_t length = std::strlen(path);
  if (length < 4) return kMXPStatus_WrongSize;
  if (length > 4 && path[4] != '.') return kMXPStatus_UnsupportedFormat;
  *outCode = BSCodeFromText(std::string_view(path, 4));
  *outLength = length;
  return kMXPStatus_NoError;
}

// The path inside the top-level value, one grammar for reads and writes:
// segments separated by '.', none empty; a segment that begins with '['
// is "[*]" or a plain decimal index "[n]"; '%' and ':' (the typed getter's
// arguments and types) are no part of a model path.
MXPStatus _CheckRest(std::string_view rest) {
  // Walks the segments from left to right. For "radios.[0].raCh" it sees "radios", "[0]" and
  // "raCh", and accepts once the last one has passed.
  size_t start = 0;
  for (;;) {
    const size_t dot = rest.find('.', start);
    // Without a further dot the length is npos, which takes everything up to the end. After a
    // trailing dot, start equals the size, so the segment is empty and is refused below.
    const std::string_view segment = rest.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (segment.empty() || segment.find_first_of("%:") != std::string_view::npos) return kMXPStatus_UnsupportedFormat;
    // A bracket at either end is enough to enter this branch, so "[1" and "1]" cannot pass as
    // plain names. They leave the inside empty, as "[]" does, and are refused for it.
    if (segment.front() == '[' || segment.back() == ']') {
      const std::string_view inside = segment.size() >= 3 && segment.front() == '[' && segment.back() == ']'
                                          ? segment.substr(1, segment.size() - 2)
                                          : std::string_view();
      // Digits only: a sign, a blank or a prefix as in "[0x1]" is refused here, before any number
      // conversion could interpret it in its own way.
      const bool digits = !inside.empty() && inside.find_first_not_of("0123456789") == std::string_view::npos;
      if (inside != "*" && !digits) return kMXPStatus_UnsupportedFormat;
    } else if (segment.find('*') != std::string_view::npos) {
      // A star counts only as the whole content of brackets, so "radios.*" and "ra*h" are both
      // refused.
      return kMXPStatus_UnsupportedFormat;
    }
    if (dot == std::string_view::npos) return kMXPStatus_NoError;
    start = dot + 1;
  }
}

// The top-level code and, for a longer path, the check of the rest.
MXPStatus _ParsePath(const char* path, MXPPropertyCode* outCode, size_t* outLength) {
  // A length of up to 5 means the top-level value itself: "WiFi" and also "WiFi." with nothing
  // after the dot. Callers test for the same limit, and a longer path has its inner part starting
  // at offset 5.
  MXPStatus status = _TopCode(path, outCode, outLength);
  if (status != kMXPStatus_NoError || *outLength <= 5) return status;
  status = _CheckRest(std::string_view(path + 5, *outLength - 5));
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_core, kLogLevelError, "### key path '%s' is malformed\n", path);
  }
  return status;
}

// Compares exact texts, so only these spellings count as zero; a written-out IPv6 zero address
// does not match "::".
bool _IsZeroAddress(uint32_t type, std::string_view text) {
  switch (type) {
    case kMXPPropertyType_IPv4: return text == "0.0.0.0";
    case kMXPPropertyType_HardwareAddress: return text == "00:00:00:00:00:00";
    case kMXPPropertyType_IPv6: return text == "::";
    default: return false;
  }
}

}  // namespace

bool BaseStation::IsRadioCode(MXPPropertyCode code) { return _Contains(kRadioCodes, code); }

bool BaseStation::IsRadioSettingCode(MXPPropertyCode code) { return _Contains(kRadioSettingCodes, code); }

// Under raw access no code counts as derived, which sends reads and writes to the stored value
// instead of the accessor. A code without a descriptor row is not derived either.
bool BaseStation::IsDerivedCode(MXPPropertyCode code) const {
  Locker lock(*this);
  if (m_rawAccess) return false;
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  return row && row->isDerived();
}

bool BaseStation::IsDerivedPath(const char* path) const { return IsDerivedCode(CodeFromPath(path)); }

MXPPropertyCode BaseStation::CodeFromPath(const char* path) { return PropertyInfo_CodeFromPath(path); }

// A null key or one that is not a string gives 0, the value that callers treat as no code.
MXPPropertyCode BaseStation::CodeFromKey(const wb::Value* key) {
  const wb::String* text = key ? key->asString() : nullptr;
  return text ? PropertyInfo_CodeFromPath(text->str().c_str()) : 0;
}

// Takes the text after the last dot, or the whole path if there is none: "WiFi.radios.[1].raCh"
// gives "raCh". With a null path the output string is left as it was.
MXPPropertyCode BaseStation::ParsePathCode(const char* path, std::string* outLastComponent) {
  if (!path) return 0;
  const char* dot = std::strrchr(path, '.');
  const char* last = dot ? dot + 1 : path;
  if (outLastComponent) *outLastComponent = last;
  return BSCodeFromText(last);
}

// Keeps everything up to and including the last dot. A path without a dot is replaced as a whole,
// so "bsTP" with "moPD" becomes "moPD".
std::string BaseStation::ReplaceLastPathComponent(const std::string& path, const std::string& component) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? component : path.substr(0, dot + 1) + component;
}

std::string BaseStation::ReplaceLastPathCode(const std::string& path, MXPPropertyCode code) {
  return ReplaceLastPathComponent(path, BSCodeText(code));
}

std::string BaseStation::RadioPathForIndex(int index) { return RadioKeyPath_Prefix(index); }

char* BaseStation::BuildRadioKeyPath(char* buffer, size_t size, int radioIndex, MXPPropertyCode code) {
  // 21 bytes hold a path with a one-digit index: "WiFi.radios.[1].raCh" has 20 characters plus the
  // terminator. A smaller buffer is returned without being touched.
  if (!buffer || size < 21) return buffer;
  std::memset(buffer, 0, size);
  const std::string path = RadioKeyPath_ForCode(radioIndex, code);
  // The path must be shorter than the buffer, so that a zero byte from the memset remains as
  // terminator. With index 12 the path has 21 characters, and a 21-byte buffer comes back as an
  // empty string.
  if (path.size() < size) std::memcpy(buffer, path.data(), path.size());
  return buffer;
}

// Counts the given list or, for null, the radios in the current "WiFi" value. A missing or oddly
// shaped value counts as 0, which the placeholder writes report as absent.
int BaseStation::GetRadioCount(const wb::Array* radios) {
  if (radios) return static_cast<int>(radios->count());
  // The lock stays held while the list is walked, because the value read below is a plain pointer
  // into the model.
  Locker lock(*this);
  wb::Value* wifi = nullptr;
  if (GetPropertyForCode(MXPCode("WiFi"), &wifi, eWhichValue_Current) != kMXPStatus_NoError || !wifi) return 0;
  const wb::Dictionary* settings = wifi->asDictionary();
  const wb::Value* list = settings ? settings->get("radios") : nullptr;
  return list && list->asArray() ? static_cast<int>(list->asArray()->count()) : 0;
}

namespace {

// Returns the first radio whose "phymodes" shares at least one bit with the mask. The result 0 is
// also the fallback for no list, a single radio or no match, so it does not prove that radio 0
// supports the modes.
int _FirstRadioWithModes(const wb::Array* radios, int64_t mask) {
  if (!radios || radios->count() < 2) return 0;
  for (size_t i = 0; i < radios->count(); ++i) {
    const wb::Dictionary* radio = radios->at(i)->asDictionary();
    int64_t modes = 0;
    if (radio && CFGetInt64(radio->get("phymodes"), &modes) == kMXPStatus_NoError && (modes & mask) != 0) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

}  // namespace

int BaseStation::_RadioIndexWithModes(const wb::Array* radios, int64_t mask) {
  if (radios) return _FirstRadioWithModes(radios, mask);
  Locker lock(*this);
  // The feature is asked for only when the model's own list is used; a list handed in by the
  // caller is searched regardless.
  if (!HasFeature(MXPCode("sbDB"))) return 0;
  wb::Value* wifi = nullptr;
  if (GetPropertyForCode(MXPCode("WiFi"), &wifi, eWhichValue_Current) != kMXPStatus_NoError || !wifi) return 0;
  const wb::Dictionary* settings = wifi->asDictionary();
  const wb::Value* list = settings ? settings->get("radios") : nullptr;
  return _FirstRadioWithModes(list ? list->asArray() : nullptr, mask);
}

// The two masks share no bit: 0x0E covers bits 1 to 3 and 0x70 bits 4 to 6. A radio with phymodes
// 0x08 matches only the first, one with 0x10 only the second, and one with 0x18 both.
int BaseStation::Get24GHzRadioIndex(const wb::Array* radios) { return _RadioIndexWithModes(radios, 0x0E); }

int BaseStation::Get5GHzRadioIndex(const wb::Array* radios) { return _RadioIndexWithModes(radios, 0x70); }

// Returns a plain pointer without a reference for the caller. Code that needs the value beyond the
// lock goes through GetPropertyCF.
MXPStatus BaseStation::GetPropertyCFInternal(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  *outValue = nullptr;
  MXPPropertyCode code = 0;
  size_t length = 0;
  MXPStatus status = _ParsePath(path, &code, &length);
  if (status != kMXPStatus_NoError) return status;
  // Callers such as GetPropertyCF already hold this lock, so it has to be one that the same thread
  // can take again.
  Locker lock(*this);
  wb::Value* top = nullptr;
  status = GetPropertyForCode(code, &top, which);
  if (status == kMXPStatus_Absent) {
    WB_LOG(basestation_core, kLogLevelError, "Need default value for %s\n", path);
    return status;
  }
  // For current and pending reads a failed status is tolerated as long as a value came with it;
  // for the original, any failure ends the read.
  if (status != kMXPStatus_NoError && (which == eWhichValue_Original || !top)) return status;
  if (length <= 5) {
    *outValue = top;
    return kMXPStatus_NoError;
  }
  // Only containers have an inside. "syNm.x" stops here, since the value of "syNm" is a text.
  if (!top || !(top->isDictionary() || top->isArray())) return kMXPStatus_WrongKind;
  // A derived value is computed for one radio, so the placeholder is first replaced by the 2.4 GHz
  // index. If that index is 1, "WiFi.radios.[*].raNm" is asked as "WiFi.radios.[1].raNm".
  if (IsDerivedPath(path)) {
    const std::string resolved =
        BSStartsWithRadioPlaceholder(path) ? BSResolveRadioStar(path, Get24GHzRadioIndex()) : std::string(path);
    return GetDerivedProperty(resolved.c_str(), outValue, which);
  }
  return _ReadRest(path, top, which, outValue);
}

// The stored value at a path whose top-level value is a container.
MXPStatus BaseStation::_ReadRest(const char* path, wb::Value* top, int which, wb::Value** outValue) {
  MXPStatus status;
  std::string resolved = BSStartsWithRadioPlaceholder(path) ? BSResolveRadioStar(path, Get24GHzRadioIndex()) : path;
  // The list is stored under the key "legacywds", so the code at the end of the path is swapped
  // for that name before the lookup.
  if (CodeFromPath(resolved.c_str()) == MXPCode("wdLs")) resolved = ReplaceLastPathComponent(resolved, "legacywds");
  if (resolved.find(kBSVAPsPlaceholder) != std::string::npos) {
    std::string withRecord;
    // The false argument keeps a read from creating a guest record. If none is found the read ends
    // here, with neither the original nor a default tried.
    status = GetBSVAPs(top, resolved.c_str(), false, &withRecord);
    if (status != kMXPStatus_NoError) return status;
    resolved = std::move(withRecord);
  }
  wb::Value* leaf = nullptr;
  // Drops the code and its dot, because the lookup starts inside the top-level value.
  status = BSGetAtPath(top, resolved.substr(5), &leaf);
  if (status == kMXPStatus_NoError && leaf) {
    *outValue = leaf;
    return kMXPStatus_NoError;
  }
  // Only a missing leaf may fall through to the original and the default; any other failure is
  // reported as it is.
  if (status != kMXPStatus_NoError && !_IsNotThere(status)) return status;
  // Starts again with the path as given, so placeholders are resolved against the original value
  // and not the current one. This recurses once at most, since the second pass already asks for
  // the original.
  if (which != eWhichValue_Original) return GetPropertyCFInternal(path, outValue, eWhichValue_Original);
  wb::ValuePtr computed;
  status = CopyDefaultValueForPath(path, &computed);
  if (status != kMXPStatus_NoError) return status;
  // The default is handed over to the model, which lets the plain pointer in outValue stay usable
  // after this function returns.
  return _StoreDefault(path, std::move(computed), outValue);
}

MXPStatus BaseStation::GetPropertyCF(const char* path, wb::ValuePtr* outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  // The reference must be taken under the same lock as the read, or another thread could replace
  // the value in between.
  Locker lock(*this);
  wb::Value* value = nullptr;
  MXPStatus status = GetPropertyCFInternal(path, &value, which);
  *outValue = wb::ValuePtr::retain(value);
  return status;
}

// For callers that want something to show for every code: a missing value becomes an empty string
// with success. Other failures keep their status. An index of -1 yields the "[*]" path.
MXPStatus BaseStation::CopyRadioPropertyForCode(const char* codeText, int radioIndex, wb::ValuePtr* outValue,
                                                int which) {
  if (!outValue || !codeText) return kMXPStatus_MissingOrWrongType;
  const std::string path = RadioPathForIndex(radioIndex) + codeText;
  MXPStatus status = GetPropertyCF(path.c_str(), outValue, which);
  if (_IsNotThere(status) || (status == kMXPStatus_NoError && !*outValue)) {
    *outValue = wb::MakeString("");
    return kMXPStatus_NoError;
  }
  return status;
}

MXPStatus BaseStation::SetPropertyCF(const char* path, wb::Value* value, int which) {
  MXPPropertyCode code = 0;
  size_t length = 0;
  MXPStatus status = _ParsePath(path, &code, &length);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  // A whole top-level value is replaced directly; the container handling in _SetNested is needed
  // only for a path that goes inside.
  if (length <= 5) return SetPropertyForCode(code, value, which);
  if (IsDerivedPath(path)) {
    if (!BSStartsWithRadioPlaceholder(path)) return SetDerivedProperty(path, value, which);
    const int count = GetRadioCount();
    if (count == 0) return kMXPStatus_Absent;
    // A read through the placeholder uses one radio, but a write goes to each. The resolved path
    // has no radio placeholder left, so the recursive call reaches the accessor directly, and the
    // first failure ends the loop.
    for (int n = 0; n < count; ++n) {
      status = SetPropertyCF(BSResolveRadioStar(path, n).c_str(), value, which);
      if (status != kMXPStatus_NoError) return status;
    }
    return kMXPStatus_NoError;
  }
  return _SetNested(code, path, value, which);
}

// The top-level value a nested write changes: the original (which 2) or the
// pending change, else a copy of the original or default marked as new.
MXPStatus BaseStation::_ReadContainer(MXPPropertyCode code, int which, wb::ValuePtr* outContainer, bool* outIsNew) {
  *outIsNew = false;
  wb::Value* found = nullptr;
  MXPStatus status;
  if (which >= eWhichValue_Original) {
    // Looks into the stored originals directly, because GetPropertyForCode may answer with a
    // computed default that is not part of them.
    found = m_original->get(BSCodeText(code));
    if (found) {
      *outContainer = wb::ValuePtr::retain(found);
      return kMXPStatus_NoError;
    }
    // An original that exists only as a computed default is copied and then
    // stored as the original, so that the write is not lost in the cache.
    status = GetPropertyForCode(code, &found, eWhichValue_Original);
    if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
  } else {
    status = GetPropertyForCode(code, &found, eWhichValue_New);
    if (status == kMXPStatus_NoError && found) {
      *outContainer = wb::ValuePtr::retain(found);
      return kMXPStatus_NoError;
    }
    if (status != kMXPStatus_Absent && status != kMXPStatus_NoError) return status;
    found = nullptr;
    // Nothing is pending yet, so the write starts from the original. That way the siblings of the
    // changed value are carried into the pending container.
    status = GetPropertyForCode(code, &found, eWhichValue_Original);
    if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
  }
  *outIsNew = true;
  if (found) {
    *outContainer = wb::ValueDeepCopy(found, wb::Mutability::MutableContainers);
    return *outContainer ? kMXPStatus_NoError : kMXPStatus_DeviceNoMemory;
  }
  // Neither stored nor computed: a first write such as "cfpf.level" starts from a fresh container.
  return CreateDefaultContainer(code, outContainer);
}

MXPStatus BaseStation::_SetNested(MXPPropertyCode code, const char* path, wb::Value* value, int which) {
  // Removing means going back to the original, so there is nothing to go back to when the original
  // itself is the target.
  if (!value && which >= eWhichValue_Original) return kMXPStatus_BadArgument;
  if (code == MXPCode("Prof")) _DropSettingsBlob();  // the profile value is changed in place
  wb::ValuePtr container;
  bool isNew = false;
  MXPStatus status = _ReadContainer(code, which, &container, &isNew);
  if (status != kMXPStatus_NoError) return status;
  if (!container->isDictionary() && !container->isArray()) return kMXPStatus_WrongKind;
  wb::ValuePtr conformed;
  // The value is checked before the container is touched, so a value of the wrong type changes
  // nothing. A null value, which asks for removal, skips the check.
  if (value) {
    status = ConformValueType(path, value, &conformed);
    // A container put inside "WiFi" is held to the types of what it holds.
    if (status == kMXPStatus_NoError && code == MXPCode("WiFi") && which < eWhichValue_Original &&
        (conformed->isDictionary() || conformed->isArray())) {
      wb::Value* held = nullptr;
      // The status is not needed: if nothing is held, the pointer stays null and everything inside
      // the new container is checked as changed.
      GetPropertyCFInternal(path, &held, eWhichValue_Current);
      status = CheckContainedValueTypes(conformed.get(), held);
    }
    if (status != kMXPStatus_NoError) return status;
  }

  std::vector<std::string> paths;
  if (BSStartsWithRadioPlaceholder(path)) {
    const int count = GetRadioCount();
    if (count == 0) return kMXPStatus_Absent;
    // Expands the placeholder up front: with two radios, "WiFi.radios.[*].raCh" becomes the paths
    // for [0] and [1], and both are written into the same container.
    for (int n = 0; n < count; ++n) paths.push_back(BSResolveRadioStar(path, n));
  } else {
    paths.emplace_back(path);
  }
  for (std::string& full : paths) {
    if (CodeFromPath(full.c_str()) == MXPCode("wdLs")) full = ReplaceLastPathComponent(full, "legacywds");
  }

  // Runs twice at most. The second round starts over with the first path, because the copy was
  // taken from the container and has to receive every target.
  for (int attempt = 0;; ++attempt) {
    status = kMXPStatus_NoError;
    for (const std::string& target : paths) {
      std::string resolved = target;
      if (resolved.find(kBSVAPsPlaceholder) != std::string::npos) {
        std::string withRecord;
        // The true argument lets a missing guest record be created. This belongs inside the retry
        // loop, since the record must be made in the container that is finally stored.
        status = GetBSVAPs(container.get(), resolved.c_str(), true, &withRecord);
        if (status != kMXPStatus_NoError) break;
        resolved = std::move(withRecord);
      }
      wb::ValuePtr leaf = conformed;
      if (!value) {
        // Removing a pending value puts the original one back.
        wb::Value* originalTop = m_original->get(BSCodeText(code));
        wb::Value* originalLeaf = nullptr;
        if (originalTop && BSGetAtPath(originalTop, resolved.substr(5), &originalLeaf) == kMXPStatus_NoError &&
            originalLeaf) {
          // A copy, so that later changes to the pending value cannot alter the original through a
          // shared container. Without an original leaf, leaf stays null and the pending entry is
          // removed.
          leaf = wb::ValueDeepCopy(originalLeaf, wb::Mutability::MutableContainers);
        } else {
          WB_LOG(basestation_core, kLogLevelInfo,
                 "%s: This path (%s) does not exist in original settings for removal", __func__, path);
        }
      }
      status = CFSetValueAtPath(container.get(), resolved.substr(5).c_str(), leaf.get());
      if (status == kMXPStatus_NotFound && !leaf) status = kMXPStatus_NoError;  // nothing to remove
      if (status != kMXPStatus_NoError) break;
    }
    // A new container is already mutable, so a wrong kind there is a real mismatch along the path
    // and copying again would not help.
    if (status != kMXPStatus_WrongKind || isNew || attempt > 0) break;
    // A stored container with immutable parts: change a mutable copy instead.
    container = wb::ValueDeepCopy(container.get(), wb::Mutability::MutableContainers);
    if (!container) return kMXPStatus_DeviceNoMemory;
    // Makes the code below store the copy; otherwise the change would be lost with the local
    // pointer.
    isNew = true;
  }
  if (status != kMXPStatus_NoError) return status;
  // An existing container was changed in place and is already the stored one, so it needs no
  // second store.
  if (!isNew) return kMXPStatus_NoError;
  // A write to the current value is stored as pending; only a write to the original keeps its own
  // target.
  return SetPropertyForCode(code, container.get(), which >= eWhichValue_Original ? which : eWhichValue_New);
}

MXPStatus BaseStation::GetPropertyTypeInfo(const char* path, uint32_t* outType, uint32_t* outUIType) {
  if (!outType || !outUIType) return kMXPStatus_MissingOrWrongType;
  return PropertyInfo_GetTypeInfo(path, outType, outUIType);
}

// Finds the type by path and either keeps the value, converts it to the stored form or refuses it.
// A null value succeeds with a null result, and on failure the output stays null.
MXPStatus BaseStation::ConformValueType(const char* path, wb::Value* value, wb::ValuePtr* outValue) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  outValue->reset();
  if (!value) return kMXPStatus_NoError;
  uint32_t type = 0;
  uint32_t uiType = 0;
  MXPStatus status = GetPropertyTypeInfo(path, &type, &uiType);
  if (status != kMXPStatus_NoError) return status;
  bool fits = false;
  switch (type) {
    case kMXPPropertyType_Data:
    case kMXPPropertyType_CodeList: fits = value->isData(); break;
    case kMXPPropertyType_UTF8: fits = value->isString(); break;
    case kMXPPropertyType_UInt8: fits = value->isNumber(); break;
    case kMXPPropertyType_Boolean: fits = value->isBoolean(); break;
    case kMXPPropertyType_Custom: fits = true; break;
    case kMXPPropertyType_PropertyList: fits = value->isDictionary() || value->isArray(); break;
    case kMXPPropertyType_UInt16:
      // A 16-bit property stores a boolean as 1 or 0, so true for "raLC" becomes the number 1.
      if (const wb::Boolean* flag = value->asBoolean()) {
        *outValue = wb::MakeNumber(flag->value() ? 1 : 0);
        return kMXPStatus_NoError;
      }
      fits = value->isNumber();
      break;
    case kMXPPropertyType_UInt32:
      // For 32-bit properties the boolean is converted only if the row has this UI type.
      if (uiType == 8 && value->isBoolean()) {
        return CoerceCFValueToType(nullptr, value, wb::ValueKind::Number, outValue);
      }
      fits = value->isNumber();
      break;
    case kMXPPropertyType_IPv4:
    case kMXPPropertyType_HardwareAddress:
    case kMXPPropertyType_IPv6:
      if (const wb::String* text = value->asString()) {
        *outValue = _IsZeroAddress(type, text->view()) ? wb::ValuePtr(wb::MakeString("")) : wb::ValuePtr::retain(value);
        return kMXPStatus_NoError;
      }
      break;
    default: return kMXPStatus_UnknownPropertyType;
  }
  if (!fits) return kMXPStatus_MissingOrWrongType;
  *outValue = wb::ValuePtr::retain(value);
  return kMXPStatus_NoError;
}

// Accepts either the model's form or the form the device delivers, because containers can hold
// both. Only the statuses count; the converted values are dropped.
bool BaseStation::_FitsPropertyType(MXPPropertyCode code, const wb::Value* value) {
  wb::ValuePtr conformed;
  const std::string key = BSCodeText(code);
  if (ConformValueType(key.c_str(), const_cast<wb::Value*>(value), &conformed) == kMXPStatus_NoError) return true;
  // The device's own forms: a pass phrase as data, a radio's hardware address as its six bytes.
  if (HasDeviceForm(code)) {
    return ConvertFromDevice(code, const_cast<wb::Value*>(value), &conformed) == kMXPStatus_NoError;
  }
  uint32_t type = 0;
  uint32_t uiType = 0;
  return value->isData() && value->asData()->size() == 6 &&
         GetPropertyTypeInfo(key.c_str(), &type, &uiType) == kMXPStatus_NoError &&
         type == kMXPPropertyType_HardwareAddress;
}

// Walks the new value and the held one side by side and checks only what differs. List entries are
// paired by position, so inserting one at the front makes the later entries compare with their
// neighbours and be checked again.
MXPStatus BaseStation::CheckContainedValueTypes(const wb::Value* value, const wb::Value* held) {
  if (const wb::Array* list = value ? value->asArray() : nullptr) {
    const wb::Array* heldList = held ? held->asArray() : nullptr;
    for (size_t i = 0; i < list->count(); ++i) {
      const MXPStatus status =
          CheckContainedValueTypes(list->at(i), heldList && i < heldList->count() ? heldList->at(i) : nullptr);
      if (status != kMXPStatus_NoError) return status;
    }
    return kMXPStatus_NoError;
  }
  const wb::Dictionary* values = value ? value->asDictionary() : nullptr;
  if (!values) return kMXPStatus_NoError;
  const wb::Dictionary* heldValues = held ? held->asDictionary() : nullptr;
  for (const auto& entry : *values) {
    const wb::Value* heldValue = heldValues ? heldValues->get(*entry.key) : nullptr;
    const wb::String* key = entry.key->asString();
    // Only a four-character text key can be a code. Names such as "radios" get 0 and skip the type
    // check, but what they hold is still walked.
    const MXPPropertyCode code = key && key->size() == 4 ? BSCodeFromText(key->view()) : 0;
    // What the model holds already stays as it is, in whatever form it came.
    const bool changed = !heldValue || !heldValue->equals(*entry.value);
    // A code without a descriptor row has no known type to be held to, so it passes.
    if (changed && code && PropertyInfoMap_Get().find(code) && !_FitsPropertyType(code, entry.value.get())) {
      WB_LOG(basestation_core, kLogLevelError, "### '%C' inside a container is of the wrong type\n", code);
      return kMXPStatus_MissingOrWrongType;
    }
    // Equal values are equal in all their parts, so nothing below needs a visit.
    if (!changed) continue;
    const MXPStatus status = CheckContainedValueTypes(entry.value.get(), heldValue);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// The bare code serves as a path of one component, which gives a top-level value the same rules as
// a nested one.
MXPStatus BaseStation::NormalizeValueForCode(MXPPropertyCode code, wb::Value* value, wb::ValuePtr* outValue) {
  return ConformValueType(BSCodeText(code).c_str(), value, outValue);
}
