// The guest network's derived settings: the guest record of a radio (on or
// off, name, security, password, "raCl", traffic limit), its address range
// and whether guest clients reach each other.
#include "device/basestation/basestation.h"

#include "core/text/ip_address_text.h"
#include "device/basestation/basestation_internal.h"
#include "device/mxp/mxp_value_codec.h"
#include "host/crypto/secure_zero.h"

#include <cstdio>

namespace {

using Octets = std::array<uint8_t, 4>;

std::string _DottedText(const Octets& octets) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
  return text;
}

}  // namespace

// Keys inside the guest record are reached through this step, so the accessors take the path of
// the derived setting. An empty key leaves the record's path with a trailing point.
MXPStatus BaseStation::_GuestPath(const char* path, const char* key, std::string* outPath) {
  return NormalizeVAPPath(path, key, outPath);
}

// Removes keys from the guest record through the key-path layer: the record
// is rewritten without them as a change of the value choice, so that the
// stored original keeps them until the change is written.
MXPStatus BaseStation::_RemoveGuestKeys(const char* path, std::initializer_list<const char*> keys, int which) {
  std::string recordPath;
  MXPStatus status = _GuestPath(path, "", &recordPath);
  if (status != kMXPStatus_NoError) return status;
  recordPath.pop_back();  // the record itself, without the trailing point
  wb::Value* record = nullptr;
  status = GetPropertyCFInternal(recordPath.c_str(), &record, which);
  // A record that cannot be read, is absent or is no dictionary has no keys to remove, so the call
  // succeeds without a write.
  if (status != kMXPStatus_NoError || !record || !record->asDictionary()) return kMXPStatus_NoError;
  // Editing `record` itself would change the model's own data behind SetPropertyCF, which has to
  // receive the new record as a change.
  wb::ValuePtr copy = wb::ValueDeepCopy(record, wb::Mutability::MutableContainers);
  wb::Dictionary* edited = copy ? copy->asDictionary() : nullptr;
  if (!edited) return kMXPStatus_NoMemory;
  bool changed = false;
  for (const char* key : keys) {
    if (edited->contains(key)) {
      edited->remove(key);
      changed = true;
    }
  }
  // All removals go out in one write; when none of the keys was there, nothing is written and no
  // change becomes pending.
  return changed ? SetPropertyCF(recordPath.c_str(), copy.get(), which) : kMXPStatus_NoError;
}

// The value at the guest path of `key` (raw access for "raNm" and "raCr");
// nothing stored gives false, or for a text the empty text.
MXPStatus BaseStation::_GetGuestValue(const char* path, const char* key, bool text, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string guestPath;
  MXPStatus status = _GuestPath(path, key, &guestPath);
  if (status != kMXPStatus_NoError) return status;
  status = text ? _GetStoredRaw(guestPath, outValue, which) : GetPropertyCFInternal(guestPath.c_str(), outValue, which);
  // Only an absent value gets a default. Success and other errors leave here unchanged, so a
  // caller can tell an unreadable setting from one that is off.
  if (status != kMXPStatus_Absent) return status;
  if (text) return _StoreComputedText(path, "", outValue);
  *outValue = BSBooleanValue(false);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSVAPEnabled(const char* path, wb::Value** outValue, int which) {
  return _GetGuestValue(path, "Enabled", false, outValue, which);
}

MXPStatus BaseStation::SetBSVAPEnabled(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  std::string guestPath;
  MXPStatus status = _GuestPath(path, "Enabled", &guestPath);
  if (status != kMXPStatus_NoError) return status;
  // "Enabled" has to be written first: SetBSRaCl looks for it and does nothing while it is absent,
  // so with the calls swapped a newly made guest record would not get its "raCl" from here.
  status = SetPropertyCF(guestPath.c_str(), value, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  // Turning the network on resets "raCl" to false; turning it off leaves "raCl" alone. SetBSRaCl
  // takes the lock again while it is held here, so Locker has to allow nesting.
  if (!flag || flag->value()) SetBSRaCl(path, BSBooleanValue(false), which);
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSVAPNetworkName(const char* path, wb::Value** outValue, int which) {
  return _GetGuestValue(path, "raNm", true, outValue, which);
}

// The name goes into the WPA key, so a rename cannot just replace "raNm": _RenameNetwork also gets
// the paths of the mode, the pass phrase and the derived password setting. The guest paths are
// resolved before anything is written.
MXPStatus BaseStation::SetBSVAPNetworkName(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  std::string enabledPath;
  std::string namePath;
  std::string modePath;
  std::string passphrasePath;
  MXPStatus status = _GuestPath(path, "Enabled", &enabledPath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raNm", &namePath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raWM", &modePath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raCr", &passphrasePath);
  if (status != kMXPStatus_NoError) return status;
  // Without a guest record in the radio's list there is nothing to rename.
  bool enabled = false;
  if (GetPropertyBool(enabledPath.c_str(), &enabled, which) == kMXPStatus_Absent) return kMXPStatus_NoError;
  return _RenameNetwork(namePath, modePath, passphrasePath, ReplaceLastPathCode(path, MXPCode("bsGP")), value, which);
}

MXPStatus BaseStation::GetBSVAPSecurityMode(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string modePath;
  MXPStatus status = _GuestPath(path, "raWM", &modePath);
  if (status != kMXPStatus_NoError) return status;
  int32_t kind = 0;
  status = GetPropertyInt(modePath.c_str(), &kind, which);
  if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
  // Stored "raWM" 4 reads as 5 and 5 reads as 7; every other number, and an absent one, reads as
  // 1. SetBSVAPSecurityMode holds the reverse mapping, so the two must change together.
  const int32_t mode = status != kMXPStatus_NoError ? 1 : kind == 4 ? 5 : kind == 5 ? 7 : 1;
  return _StoreComputedInt(path, mode, outValue);
}

// Modes 5 and 7 turn WPA on; every other number is taken as an open network. Mode 3, for example,
// stores "raWM" 0 and reads back as 1. A value that is no fitting number is refused before a key
// is touched.
MXPStatus BaseStation::SetBSVAPSecurityMode(const char* path, wb::Value* value, int which) {
  int32_t mode = 0;
  MXPStatus status = BSValueInt32(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const bool wpa = mode == 5 || mode == 7;
  if (!wpa) {
    // An open network keeps no WPA settings, pass phrase or derived key, so these go before the
    // mode changes. If the removal fails, "raWM" still holds the old mode.
    status = _RemoveGuestKeys(path, {"raKT", "rTSN", "raEA", "raWE", "raCr"}, which);
    if (status != kMXPStatus_NoError) return status;
  }
  struct Write {
    const char* key;
    wb::ValuePtr value;
  };
  // A null value marks a key to leave out. For an open network this keeps the three keys just
  // removed from being written back, while "raWM" and "raSk" are written in both cases.
  const Write writes[] = {
      {"raKT", wpa ? wb::MakeNumber(3600) : nullptr},
      {"rTSN", wpa ? wb::ValuePtr::retain(BSBooleanValue(false)) : nullptr},
      {"raEA", wpa ? wb::ValuePtr::retain(BSBooleanValue(false)) : nullptr},
      {"raWM", wb::MakeNumber(wpa ? (mode == 5 ? 4 : 5) : 0)},
      {"raSk", wb::ValuePtr::retain(BSBooleanValue(wpa))},
  };
  for (const Write& write : writes) {
    if (!write.value) continue;
    std::string keyPath;
    status = _GuestPath(path, write.key, &keyPath);
    if (status == kMXPStatus_NoError) status = SetPropertyCF(keyPath.c_str(), write.value.get(), which);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSVAPPassword(const char* path, wb::Value** outValue, int which) {
  return _GetGuestValue(path, "raCr", true, outValue, which);
}

MXPStatus BaseStation::SetBSVAPPassword(const char* path, wb::Value* value, int which) {
  std::string text;
  MXPStatus status = BSValueText(value, true, &text);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  std::string modePath;
  std::string passphrasePath;
  std::string namePath;
  std::string keyPath;
  status = _GuestPath(path, "raWM", &modePath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raCr", &passphrasePath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raNm", &namePath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raWE", &keyPath);
  if (status != kMXPStatus_NoError) return status;
  int32_t kind = 0;
  status = GetPropertyInt(modePath.c_str(), &kind, which);
  if (status == kMXPStatus_Absent) return kMXPStatus_NoError;
  if (status != kMXPStatus_NoError) return status;
  if (kind != 4 && kind != 5) return _RemoveGuestKeys(path, {"raWE", "raCr"}, which);

  wb::Value* stored = nullptr;
  status = _GetStoredRaw(passphrasePath, &stored, which);
  // A missing pass phrase is not an error: it compares as the empty text below. A password equal
  // to the stored one then ends the call without a new key or a pending change.
  if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) return status;
  const std::string current = stored && stored->asString() ? stored->asString()->str() : std::string();
  if (current == text) return kMXPStatus_NoError;
  wb::Value* name = nullptr;
  status = _GetStoredRaw(namePath, &name, which);
  // The network name is part of the key, so an absent name ends the call with its status, unlike
  // the absent pass phrase above.
  if (status != kMXPStatus_NoError) return status;
  const std::string networkName = name && name->asString() ? name->asString()->str() : std::string();
  std::vector<uint8_t> key;
  wb::ValuePtr keyValue;
  if (CreateWPAKey(text, networkName, &key, nullptr)) {
    status = MXPPropertyValue_CreateCFFromBytes(MXPCode("raWE"), key.data(), key.size(), true, &keyValue);
    // Cleared before the status check, so the raw key does not stay in this buffer when the
    // conversion fails.
    HostSecureZero(key.data(), key.size());
    if (status != kMXPStatus_NoError) return status;
  } else {
    // The text is overwritten before clear(), which sets its length to 0 and leaves the call at
    // the end no bytes to overwrite. Both settings become empty but stay in the record, unlike the
    // removal for an open network.
    HostSecureZero(text.data(), text.size());
    text.clear();
    keyValue = wb::MakeData("", 0);
  }
  status = SetPropertyCF(keyPath.c_str(), keyValue.get(), which);
  if (status == kMXPStatus_NoError) status = _SetStoredTextRaw(passphrasePath, text, which);
  HostSecureZero(text.data(), text.size());
  return status;
}

namespace {

// Reads one dotted address. With `optional`, an absent or empty setting is no error: `outPresent`
// turns false and `outAddress` keeps what it held. Otherwise absence comes back as a status. A
// text that does not parse fails either way.
MXPStatus _ReadAddress(BaseStation& model, const std::string& path, int which, bool optional, bool* outPresent,
                       Octets* outAddress) {
  std::string text;
  MXPStatus status = model.GetPropertyString(path.c_str(), &text, which);
  if (optional && (status == kMXPStatus_Absent || (status == kMXPStatus_NoError && text.empty()))) {
    *outPresent = false;
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  *outPresent = true;
  return IPv4Address_ParseDotted(text.c_str(), outAddress->data(), nullptr);
}

}  // namespace

MXPStatus BaseStation::GetBSDHCPRange(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool present = false;
  Octets begin{};
  Octets end{};
  Octets mask{};
  MXPStatus status = _ReadAddress(*this, ReplaceLastPathComponent(path, "dhBg"), which, false, &present, &begin);
  if (status == kMXPStatus_NoError) {
    status = _ReadAddress(*this, ReplaceLastPathComponent(path, "dhEn"), which, false, &present, &end);
  }
  if (status == kMXPStatus_NoError) {
    status = _ReadAddress(*this, ReplaceLastPathComponent(path, "gnSN"), which, true, &present, &mask);
  }
  if (status != kMXPStatus_NoError) return status;
  // `present` is shared by the reads and here still speaks of "gnSN", so this test must come
  // before the next read.
  if (!present || mask == Octets{}) mask = {255, 255, 255, 0};
  Octets guestBegin{};
  status = _ReadAddress(*this, ReplaceLastPathComponent(path, "gnBg"), which, true, &present, &guestBegin);
  if (status != kMXPStatus_NoError) return status;
  Octets answer = guestBegin;
  if (!present || guestBegin == Octets{}) {
    const Octets fallback = {172, 16, 42, 2};
    for (int i = 0; i < 3; ++i) answer[i] = fallback[i] & mask[i];
    answer[3] = static_cast<uint8_t>(begin[3] + (2 & mask[3]));
  }
  Octets ignored{};
  // These two addresses do not affect the answer; reading them makes the getter fail when a stored
  // text is no address.
  for (const char* code : {"gnEn", "gnRo"}) {
    status = _ReadAddress(*this, ReplaceLastPathComponent(path, code), which, true, &present, &ignored);
    if (status != kMXPStatus_NoError) return status;
  }
  return _StoreComputedText(path, _DottedText(answer), outValue);
}

// Takes a single address, of which only the network part counts, and derives the whole guest range
// from it. The host octets come from the main range, so "dhBg" and "dhEn" must be readable.
MXPStatus BaseStation::SetBSDHCPRange(const char* path, wb::Value* value, int which) {
  std::string text;
  MXPStatus status = BSValueText(value, false, &text);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  bool present = false;
  Octets begin{};
  Octets end{};
  Octets mask{};
  status = _ReadAddress(*this, ReplaceLastPathComponent(path, "dhBg"), which, false, &present, &begin);
  if (status == kMXPStatus_NoError) {
    status = _ReadAddress(*this, ReplaceLastPathComponent(path, "dhEn"), which, false, &present, &end);
  }
  if (status == kMXPStatus_NoError) {
    status = _ReadAddress(*this, ReplaceLastPathComponent(path, "gnSN"), which, true, &present, &mask);
  }
  if (status != kMXPStatus_NoError) return status;
  if (!present) {
    mask = {255, 255, 255, 0};
    status = SetPropertyString(ReplaceLastPathComponent(path, "gnSN").c_str(), "255.255.255.0", which);
    if (status != kMXPStatus_NoError) return status;
  }
  // A text that is not an address changes nothing.
  Octets address{};
  status = IPv4Address_ParseDotted(text.c_str(), address.data(), nullptr);
  if (status != kMXPStatus_NoError) return status;
  Octets network{};
  for (int i = 0; i < 4; ++i) network[i] = address[i] & mask[i];
  Octets guestBegin = network;
  guestBegin[3] = network[3] | begin[3];
  Octets guestEnd = network;
  guestEnd[3] = network[3] | end[3];
  Octets router = network;
  // Keeps the subnet bits of the last octet and sets the lowest bit: with mask octet 128, network
  // octet 128 and begin octet 2 this is ((2 | 128) & 128) | 1 = 129.
  router[3] = static_cast<uint8_t>(((begin[3] | network[3]) & mask[3]) | 1);
  const std::pair<const char*, Octets> writes[] = {{"gnBg", guestBegin}, {"gnEn", guestEnd}, {"gnRo", router}};
  for (const auto& [code, octets] : writes) {
    status = SetPropertyString(ReplaceLastPathComponent(path, code).c_str(), _DottedText(octets).c_str(), which);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSRaCl(const char* path, wb::Value** outValue, int which) {
  return _GetGuestValue(path, "raCl", false, outValue, which);
}

MXPStatus BaseStation::SetBSRaCl(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  std::string enabledPath;
  std::string guestPath;
  MXPStatus status = _GuestPath(path, "Enabled", &enabledPath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "raCl", &guestPath);
  if (status != kMXPStatus_NoError) return status;
  bool enabled = false;
  // A write to a guest path can create the record, as happens when "Enabled" is first set. This
  // check keeps the setter from making a guest record just to store "raCl".
  if (GetPropertyBool(enabledPath.c_str(), &enabled, which) == kMXPStatus_Absent) return kMXPStatus_NoError;
  return SetPropertyCF(guestPath.c_str(), value, which);
}

MXPStatus BaseStation::GetBSTLNALimit(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string guestPath;
  MXPStatus status = _GuestPath(path, "tlna_limit", &guestPath);
  if (status != kMXPStatus_NoError) return status;
  int32_t limit = 0;
  status = GetPropertyInt(guestPath.c_str(), &limit, which);
  // No stored limit reads as the number 0, which is why this getter does not use _GetGuestValue
  // with its false default.
  if (status == kMXPStatus_Absent) {
    limit = 0;
  } else if (status != kMXPStatus_NoError) {
    return status;
  }
  return _StoreComputedInt(path, limit, outValue);
}

MXPStatus BaseStation::SetBSTLNALimit(const char* path, wb::Value* value, int which) {
  int32_t limit = 0;
  MXPStatus status = BSValueInt32(value, &limit);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  std::string limitPath;
  std::string periodPath;
  status = _GuestPath(path, "tlna_limit", &limitPath);
  if (status == kMXPStatus_NoError) status = _GuestPath(path, "tlna_period", &periodPath);
  if (status == kMXPStatus_NoError) status = SetPropertyInt(limitPath.c_str(), limit, which);
  // Each limit written, 0 included, also sets the period to 1440.
  if (status == kMXPStatus_NoError) status = SetPropertyInt(periodPath.c_str(), 1440, which);
  return status;
}

namespace {
// One setting for the whole device: the path names no radio, so both accessors ignore the path
// they are given.
constexpr const char* kGuestIntraBSSPath = "WiFi.guestnet_intrabss";
}  // namespace

MXPStatus BaseStation::GetBSGuestIntraBSS(const char* path, wb::Value** outValue, int which) {
  (void)path;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  // Without both features the call succeeds but leaves `outValue` as it was, so callers must set
  // it to null beforehand and test it afterwards.
  if (!HasFeature(MXPCode("wiPL")) || !HasFeature(MXPCode("GstN"))) return kMXPStatus_NoError;
  MXPStatus status = GetPropertyCFInternal(kGuestIntraBSSPath, outValue, which);
  // Success with a null value is treated like absence, so with both features a successful call
  // yields a value.
  if (status == kMXPStatus_Absent || (status == kMXPStatus_NoError && !*outValue)) {
    *outValue = BSBooleanValue(false);
    return kMXPStatus_NoError;
  }
  return status;
}

MXPStatus BaseStation::SetBSGuestIntraBSS(const char* path, wb::Value* value, int which) {
  (void)path;
  Locker lock(*this);
  // On a device without the features the write is dropped and still reports success.
  if (!HasFeature(MXPCode("wiPL")) || !HasFeature(MXPCode("GstN"))) return kMXPStatus_NoError;
  return SetPropertyCF(kGuestIntraBSSPath, value, which);
}
