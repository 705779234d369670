// The simple derived settings: bits of a stored integer, booleans over
// integers, and pass-through, unit and text conversions of one stored code.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace {

// Each sense has one case in _ReadsTrue and one in _Written, and the two must be changed together.
// The SnAF senses compare the whole integer when reading, while the others look only at the bits
// of their row.
enum class BitSense {
  Set,        // true when the bit is set; writing true sets it
  Clear,      // true when the bit is clear; writing true clears it
  AnySet,     // true when either bit is set; writing true sets both
  AllSet,     // true when every bit is set; read only
  SnAFPair,   // false when the value without bit 0x1 is 2; true clears 0x2, else sets 0x3
  SnAFFirst,  // false when the value is 1 or 3; true clears 0x1, else sets it
};

// Describes one derived boolean over a stored integer, so that GetBSFlagBits and SetBSFlagBits
// need no code for each setting. A feature of 0 means that the row has no condition. The two SnAF
// senses work with constants of their own, so changing bits in their rows has no effect.
struct FlagBitsRow {
  MXPPropertyCode code;
  const char* stored;  // the stored code beside the derived one, or a top-level key path
  uint32_t bits;
  BitSense sense;
  MXPPropertyCode feature;  // without it reads and writes do nothing and succeed
  bool absentIsZero;        // an absent stored value reads false and writes over 0
};

// Rows may share a stored integer, and each write must leave the neighbours' bits alone. Five rows
// use "usbF" with the separate bits 0x2, 0x4, 0x8, 0x100 and 0x200, and "bsGA" uses 0x30 of the
// same integer. The two "snAF" rows are different: they overlap, so writing one can change what
// the other reads.
constexpr FlagBitsRow kFlagBits[] = {
    {MXPCode("bsAC"), "wdFl", 0x4, BitSense::Set, 0, false},
    {MXPCode("bsRP"), "usbF", 0x2, BitSense::Set, 0, false},
    {MXPCode("bsWP"), "usbF", 0x100, BitSense::Set, 0, false},
    {MXPCode("bsFS"), "usbF", 0x4, BitSense::Clear, 0, false},
    {MXPCode("bsRF"), "usbF", 0x8, BitSense::Set, 0, false},
    {MXPCode("bsWF"), "usbF", 0x200, BitSense::Set, 0, false},
    {MXPCode("bsDA"), "dwFl", 0x2, BitSense::Clear, 0, false},
    {MXPCode("bsIW"), "seFl", 0x10001, BitSense::AllSet, 0, false},
    {MXPCode("bsSN"), "snAF", 0x3, BitSense::SnAFPair, 0, false},
    {MXPCode("bsSW"), "snAF", 0x1, BitSense::SnAFFirst, 0, false},
    {MXPCode("bsUS"), "RUfl", 0x1, BitSense::Set, MXPCode("wiPL"), false},
    {MXPCode("bsWU"), "RUfl", 0x2, BitSense::Set, MXPCode("wiPL"), false},
    {MXPCode("bsBU"), "RUfl", 0x4, BitSense::Set, MXPCode("wiPL"), false},
    {MXPCode("bsEC"), "TPSt", 0x1, BitSense::Clear, 0, false},
    {MXPCode("bsEP"), "TPSt", 0x2, BitSense::Set, 0, false},
    {MXPCode("bsBW"), "trCo.flags", 0x3, BitSense::AnySet, 0, true},
};

// Returns a pointer into the constant table, or null for a code without a row, which both
// accessors turn into kMXPStatus_MissingOrWrongType.
const FlagBitsRow* _FlagBitsRow(const char* path) {
  const MXPPropertyCode code = BaseStation::CodeFromPath(path);
  for (const auto& row : kFlagBits) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

// A bare code is recognised by its length of four characters alone. The null test comes first
// because a string_view must not be built from a null pointer.
bool _IsTopLevelCode(const char* path) { return path && std::string_view(path).size() == 4; }

// The stored code's path: the sibling of the caller's path, or for a key
// path inside a top-level value ("trCo.flags") the caller's bare code
// replaced by it (any other path is used unchanged).
std::string _StoredPath(const char* path, const char* stored) {
  const std::string_view text(stored);
  // With "trCo.flags" as the stored name, the path "bsBW" becomes "trCo.flags", while a longer
  // path comes back as it was. Callers detect that second case by comparing the result with their
  // own path.
  if (text.find('.') != std::string_view::npos) return _IsTopLevelCode(path) ? std::string(text) : std::string(path);
  // A stored name without a dot replaces the last component, so "bsRP" becomes "usbF".
  return BaseStation::ReplaceLastPathComponent(path, std::string(text));
}

// Follows the same rule as _StoredPath for dotted names: only a bare code is translated, and any
// longer path is returned unchanged for the caller to access raw.
std::string _BandwidthPath(const char* path, bool uplink) {
  if (!_IsTopLevelCode(path)) return path;
  return uplink ? "trCo.1stMileUplinkBandwidth" : "trCo.1stMileDownlinkBandwidth";
}

// Takes the stored integer as unsigned, so that the masks work on plain bits whatever the sign of
// the stored number.
bool _ReadsTrue(const FlagBitsRow& row, uint32_t value) {
  switch (row.sense) {
    case BitSense::Set: return (value & row.bits) != 0;
    case BitSense::Clear: return (value & row.bits) == 0;
    case BitSense::AnySet: return (value & row.bits) != 0;
    case BitSense::AllSet: return (value & row.bits) == row.bits;
    // Dropping bit 0x1 makes 2 and 3 equal, so both read false. The rest of the value still
    // counts: 0 and 1 read true, and so does 6, which stays 6.
    case BitSense::SnAFPair: return (value & ~uint32_t{0x1}) != 2;
    // Only the exact values 1 and 3 read false; 0, 2 and 5 read true.
    case BitSense::SnAFFirst: return value != 1 && value != 3;
  }
  return false;
}

// Computes the new integer from the present one, so bits that don't belong to the setting survive.
// Writing false to "bsAC" over 0x5 clears 0x4 and leaves 0x1.
uint32_t _Written(const FlagBitsRow& row, uint32_t value, bool on) {
  switch (row.sense) {
    case BitSense::Set:
    case BitSense::AnySet:
    case BitSense::AllSet: return on ? (value | row.bits) : (value & ~row.bits);
    case BitSense::Clear: return on ? (value & ~row.bits) : (value | row.bits);
    // Writing true turns 2 into 0 and 3 into 1, keeping bit 0x1 as it was. Writing false sets both
    // low bits, so 0 becomes 3.
    case BitSense::SnAFPair: return on ? (value & ~uint32_t{0x2}) : (value | 0x3);
    case BitSense::SnAFFirst: return on ? (value & ~uint32_t{0x1}) : (value | 0x1);
  }
  return value;
}

}  // namespace

// Turns the path into a table row, the row into a stored path, and the stored integer into a
// boolean. The lock is held from the feature test to the end of the read.
MXPStatus BaseStation::GetBSFlagBits(const char* path, wb::Value** outValue, int which) {
  const FlagBitsRow* row = _FlagBitsRow(path);
  if (!row) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  // This success leaves *outValue untouched, so a caller must set its pointer beforehand to tell
  // it from a real answer. The test also comes before the null check on outValue.
  if (row->feature && !HasFeature(row->feature)) return kMXPStatus_NoError;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  const std::string storedPath = _StoredPath(path, row->stored);
  std::optional<RawAccess> raw;  // a key path kept as it is names the stored value itself
  // When the path is unchanged, its last component is still the derived code, and a normal read
  // would be routed back to this getter. The raw flag prevents that.
  if (storedPath == path) raw.emplace(*this);
  int32_t stored = 0;
  MXPStatus status = GetPropertyInt(storedPath.c_str(), &stored, which);
  // Of the rows in the table only "bsBW" takes this branch. For the others an absent integer is
  // reported to the caller as absent.
  if (status == kMXPStatus_Absent && row->absentIsZero) {
    *outValue = BSBooleanValue(false);
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  *outValue = BSBooleanValue(_ReadsTrue(*row, static_cast<uint32_t>(stored)));
  return kMXPStatus_NoError;
}

// Reads the stored integer, changes the bits of the row and writes the integer back. The lock
// covers all of it, so no other holder of the lock can change a neighbouring bit between the read
// and the write.
MXPStatus BaseStation::SetBSFlagBits(const char* path, wb::Value* value, int which) {
  const FlagBitsRow* row = _FlagBitsRow(path);
  if (!row) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  if (row->feature && !HasFeature(row->feature)) return kMXPStatus_NoError;
  const std::string stored = _StoredPath(path, row->stored);
  // Only a true value switches the setting on. A number such as 7 counts as off and is not
  // refused.
  const bool on = BSIsTrue(value);
  MXPStatus status;
  {
    // The raw flag is limited to this block, so the read of "wbEn" and the nested call below
    // follow the normal routing again.
    std::optional<RawAccess> raw;
    if (stored == path) raw.emplace(*this);
    int32_t current = 0;
    status = GetPropertyInt(stored.c_str(), &current, which);
    // Only a row with absentIsZero may create the integer by writing over 0. For the other rows a
    // failed read ends the call before anything is written.
    if (status == kMXPStatus_Absent && row->absentIsZero) {
      current = 0;
    } else if (status != kMXPStatus_NoError) {
      return status;
    }
    status = SetPropertyInt(stored.c_str(), static_cast<int32_t>(_Written(*row, static_cast<uint32_t>(current), on)),
                            which);
  }
  // Only a successful write of "bsRF" goes on. The nested call below carries the code "bsWF", so
  // it returns here and the recursion is one level deep.
  if (status != kMXPStatus_NoError || row->code != MXPCode("bsRF")) return status;
  // Sharing disks over the Internet needs remote access as well.
  bool remoteAccess = false;
  // Remote access is taken from the current value whatever choice the caller made. If this read
  // fails, its status is returned although the bit of "bsRF" is already written.
  status = GetPropertyBoolForCode(MXPCode("wbEn"), &remoteAccess, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // With "usbF" at 0x200, "wbEn" false and true written to "bsRF", the first write gives 0x208 and
  // this one clears 0x200, leaving 0x8. With "wbEn" true the result is 0x208.
  return SetBSFlagBits(ReplaceLastPathCode(path, MXPCode("bsWF")).c_str(), BSBooleanValue(remoteAccess && on), which);
}

// "bsUA" ("moMF") and "bsDI" ("pdFl"): true when the integer is not 0.
MXPStatus BaseStation::GetBSMoMF(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  // Every code other than "bsDI" falls to "moMF", so a further code routed here would need a case
  // of its own, both here and in SetBSMoMF.
  const char* stored = CodeFromPath(path) == MXPCode("bsDI") ? "pdFl" : "moMF";
  int32_t number = 0;
  MXPStatus status = GetPropertyInt(ReplaceLastPathComponent(path, stored).c_str(), &number, which);
  if (status != kMXPStatus_NoError) return status;
  *outValue = BSBooleanValue(number != 0);
  return kMXPStatus_NoError;
}

// Stores exactly 1 or 0. A stored 5 reads true, but writing true over it leaves 1, so the earlier
// number is not kept.
MXPStatus BaseStation::SetBSMoMF(const char* path, wb::Value* value, int which) {
  const char* stored = CodeFromPath(path) == MXPCode("bsDI") ? "pdFl" : "moMF";
  return SetPropertyInt(ReplaceLastPathComponent(path, stored).c_str(), BSIsTrue(value) ? 1 : 0, which);
}

// "bsWC": the inverse of "waNM"; Internet remote access follows it.
MXPStatus BaseStation::GetBSWaNM(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  bool stored = false;
  MXPStatus status = GetPropertyBool(ReplaceLastPathCode(path, MXPCode("waNM")).c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  *outValue = BSBooleanValue(!stored);
  return kMXPStatus_NoError;
}

// Writes the inverted switch first and then brings "wbAC" into line with it, both under one lock.
// A failure of the first write stops the call before "wbAC" is touched.
MXPStatus BaseStation::SetBSWaNM(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const bool on = BSIsTrue(value);
  MXPStatus status = SetPropertyBool(ReplaceLastPathCode(path, MXPCode("waNM")).c_str(), !on, which);
  if (status != kMXPStatus_NoError) return status;
  bool remoteAccess = false;
  status = GetPropertyBoolForCode(MXPCode("wbEn"), &remoteAccess, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // "wbAC" becomes true only if the switch is on and "wbEn" is true. Both codes are accessed with
  // the current choice, even when "waNM" was written with another one.
  return SetPropertyBoolForCode(MXPCode("wbAC"), on && remoteAccess, eWhichValue_Current);
}

// "bsrT": "raCi" as the number 1 or 0.
MXPStatus BaseStation::GetBSRaCi(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool stored = false;
  MXPStatus status = GetPropertyBool(ReplaceLastPathCode(path, MXPCode("raCi")).c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  return _StoreComputedInt(path, stored ? 1 : 0, outValue);
}

// Expects a number although the stored value is a boolean. Any number other than 0 stores true, so
// writing 7 reads back as 1.
MXPStatus BaseStation::SetBSRaCi(const char* path, wb::Value* value, int which) {
  int32_t number = 0;
  MXPStatus status = BSValueInt32(value, &number);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyBool(ReplaceLastPathCode(path, MXPCode("raCi")).c_str(), number != 0, which);
}

// "bsTP": "moPD" as 2 (true) or 1 (false).
MXPStatus BaseStation::GetBSMoPD(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool stored = false;
  MXPStatus status = GetPropertyBool(ReplaceLastPathCode(path, MXPCode("moPD")).c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  return _StoreComputedInt(path, stored ? 2 : 1, outValue);
}

// Only 2 stores true. Any other number stores false, so 0 and 5 both read back as 1.
MXPStatus BaseStation::SetBSMoPD(const char* path, wb::Value* value, int which) {
  int32_t number = 0;
  MXPStatus status = BSValueInt32(value, &number);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyBool(ReplaceLastPathCode(path, MXPCode("moPD")).c_str(), number == 2, which);
}

// "bsNP": "ntSV" as text.
MXPStatus BaseStation::GetBSNTPServer(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string server;
  MXPStatus status = GetPropertyString(ReplaceLastPathCode(path, MXPCode("ntSV")).c_str(), &server, which);
  if (status != kMXPStatus_NoError) return status;
  return _StoreComputedText(path, server, outValue);
}

MXPStatus BaseStation::SetBSNTPServer(const char* path, wb::Value* value, int which) {
  std::string server;
  // The value has to convert to text before anything is stored; a number is refused here.
  MXPStatus status = BSValueText(value, false, &server);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyString(ReplaceLastPathCode(path, MXPCode("ntSV")).c_str(), server.c_str(), which);
}

// "bsP1" ("raAu") and "bsP2" ("raU2"): the port as unsigned decimal text.
MXPStatus BaseStation::GetBSRaAu(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  const char* stored = CodeFromPath(path) == MXPCode("bsP2") ? "raU2" : "raAu";
  int32_t port = 0;
  MXPStatus status = GetPropertyInt(ReplaceLastPathComponent(path, stored).c_str(), &port, which);
  if (status != kMXPStatus_NoError) return status;
  // The cast makes a stored negative integer print as its unsigned counterpart, so -1 gives
  // "4294967295". SetBSRaAu makes the opposite conversion when it stores.
  return _StoreComputedText(path, std::to_string(static_cast<uint32_t>(port)), outValue);
}

MXPStatus BaseStation::SetBSRaAu(const char* path, wb::Value* value, int which) {
  const std::string stored = ReplaceLastPathComponent(path, CodeFromPath(path) == MXPCode("bsP2") ? "raU2" : "raAu");
  std::string text;
  MXPStatus status = BSValueText(value, true, &text);
  if (status != kMXPStatus_NoError) return status;
  // An empty text clears the port to 0 instead of being refused as a bad number.
  if (text.empty()) return SetPropertyInt(stored.c_str(), 0, which);
  // Only plain unsigned decimal text is a port number.
  if (text.find_first_not_of("0123456789") != std::string::npos) return kMXPStatus_WrongSize;
  // strtoull reports overflow through errno but does not reset it on success, so an old error
  // would otherwise be taken for a failure of this conversion. The digit check before it is needed
  // because strtoull accepts leading spaces and a sign, and would read "12x" as 12.
  errno = 0;
  const unsigned long long number = std::strtoull(text.c_str(), nullptr, 10);
  // The stored integer has 32 bits, so "4294967295" is the largest text accepted and "4294967296"
  // gives kMXPStatus_WrongSize.
  if (errno != 0 || number > UINT32_MAX) return kMXPStatus_WrongSize;
  return SetPropertyInt(stored.c_str(), static_cast<int32_t>(static_cast<uint32_t>(number)), which);
}

// "bsGK": the group key timeout "raKT" in whole minutes.
MXPStatus BaseStation::GetBSRaKT(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t seconds = 0;
  MXPStatus status = GetPropertyInt(ReplaceLastPathCode(path, MXPCode("raKT")).c_str(), &seconds, which);
  if (status != kMXPStatus_NoError) return status;
  // Integer division drops the remaining seconds: 899 reads as 14. Writing that 14 back would
  // store 840 and not 899.
  return _StoreComputedInt(path, seconds / 60, outValue);
}

MXPStatus BaseStation::SetBSRaKT(const char* path, wb::Value* value, int which) {
  int32_t minutes = 0;
  MXPStatus status = BSValueInt32(value, &minutes);
  if (status != kMXPStatus_NoError) return status;
  // Multiplies as unsigned because overflow of a signed integer is undefined in C++. A very large
  // number of minutes wraps instead; 15 minutes give 900 seconds.
  return SetPropertyInt(ReplaceLastPathCode(path, MXPCode("raKT")).c_str(),
                        static_cast<int32_t>(static_cast<uint32_t>(minutes) * 60u), which);
}

// "bsGA": disk access for guests: 0 with bit 0x10, else 1 with bit 0x20, else 2.
MXPStatus BaseStation::GetBSUsbFBits4to5(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t flags = 0;
  MXPStatus status = GetPropertyInt(ReplaceLastPathCode(path, MXPCode("usbF")).c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  // Bit 0x10 is tested first, so 0x30 reads 0 just as 0x10 does. Bit 0x20 alone gives 1, and
  // neither bit gives 2.
  return _StoreComputedInt(path, (flags & 0x10) ? 0 : (flags & 0x20) ? 1 : 2, outValue);
}

MXPStatus BaseStation::SetBSUsbFBits4to5(const char* path, wb::Value* value, int which) {
  // The lock is taken before the read because "usbF" is also changed through the flag rows, and
  // their bits must not be lost between this read and the write.
  Locker lock(*this);
  const std::string stored = ReplaceLastPathCode(path, MXPCode("usbF"));
  int32_t flags = 0;
  MXPStatus status = GetPropertyInt(stored.c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t choice = 0;
  status = BSValueInt32(value, &choice);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t cleared = static_cast<uint32_t>(flags) & ~uint32_t{0x30};
  // Choice 1 leaves 0x20, choice 2 leaves neither bit, and 0 or any other number sets both.
  // Writing 9 over 0x1 therefore stores 0x31 and reads back as 0.
  const uint32_t written = choice == 1 ? (cleared | 0x20) : choice == 2 ? cleared : (cleared | 0x30);
  return SetPropertyInt(stored.c_str(), static_cast<int32_t>(written), which);
}

// "bsPE": "pSTA" itself, on devices with "wiPL" only.
MXPStatus BaseStation::GetBSPSTA(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  // Succeeds without setting *outValue, like the feature rows of GetBSFlagBits.
  if (!HasFeature(MXPCode("wiPL"))) return kMXPStatus_NoError;
  return GetPropertyCFInternal(ReplaceLastPathCode(path, MXPCode("pSTA")).c_str(), outValue, which);
}

MXPStatus BaseStation::SetBSPSTA(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  if (!HasFeature(MXPCode("wiPL"))) return kMXPStatus_NoError;
  // The value is passed on as it came, without a conversion to a boolean.
  return SetPropertyCF(ReplaceLastPathCode(path, MXPCode("pSTA")).c_str(), value, which);
}

// "bsUP": "enabled" in "suPR"; absent reads false.
MXPStatus BaseStation::GetBSSuPR(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  const std::string stored = ReplaceLastPathCode(path, MXPCode("suPR")) + ".enabled";
  MXPStatus status = GetPropertyCFInternal(stored.c_str(), outValue, which);
  // A read that succeeds but yields no value is treated like an absent one, so a success from this
  // getter always comes with a value. Other errors are passed on below.
  if (status == kMXPStatus_Absent || (status == kMXPStatus_NoError && !*outValue)) {
    *outValue = BSBooleanValue(false);
    return kMXPStatus_NoError;
  }
  return status;
}

MXPStatus BaseStation::SetBSSuPR(const char* path, wb::Value* value, int which) {
  return SetPropertyCF((ReplaceLastPathCode(path, MXPCode("suPR")) + ".enabled").c_str(), value, which);
}

// "bsUB" and "bsDB": the first-mile bandwidths in "trCo", 128 and 768 when absent.
MXPStatus BaseStation::GetBSTrCo(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  const bool uplink = CodeFromPath(path) == MXPCode("bsUB");
  const std::string stored = _BandwidthPath(path, uplink);
  Locker lock(*this);
  int32_t bandwidth = 0;
  MXPStatus status;
  {
    std::optional<RawAccess> raw;
    // Needed for a longer path that _BandwidthPath left unchanged, which would otherwise lead back
    // to this getter. The block ends the raw access before the result is stored under the derived
    // path.
    if (stored == path) raw.emplace(*this);
    status = GetPropertyInt(stored.c_str(), &bandwidth, which);
  }
  // The default applies only when the value is absent. A stored 0 is reported as 0, and other
  // errors are returned.
  if (status == kMXPStatus_Absent) {
    bandwidth = uplink ? 128 : 768;
  } else if (status != kMXPStatus_NoError) {
    return status;
  }
  return _StoreComputedInt(path, bandwidth, outValue);
}

MXPStatus BaseStation::SetBSTrCo(const char* path, wb::Value* value, int which) {
  const std::string stored = _BandwidthPath(path, CodeFromPath(path) == MXPCode("bsUB"));
  int32_t bandwidth = 0;
  // The conversion comes before the write, so a value that is not a number leaves the stored
  // bandwidth as it was.
  MXPStatus status = BSValueInt32(value, &bandwidth);
  if (status != kMXPStatus_NoError) return status;
  std::optional<RawAccess> raw;
  // The guard is declared outside the condition so that it lives until the write below has
  // finished.
  if (stored == path) raw.emplace(*this);
  return SetPropertyInt(stored.c_str(), bandwidth, which);
}
