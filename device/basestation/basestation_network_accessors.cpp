// How a base station takes part in the network: a radio's network mode
// (station type with its WDS settings), the WDS flags, the router mode, the
// WAN connection kind, the PPPoE choice, access control and the modem's
// country.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_converters.h"
#include "device/basestation/basestation_internal.h"

#include <iterator>

namespace {

// Modes 10 and 20 exist only in the computed value; SetBSWDS turns them back into station types 0
// and 1 before raSt is written.
constexpr int32_t kNetworkModeWDS = 10;          // station type 0 with WDS flags
constexpr int32_t kNetworkModeDynamicWDS = 20;   // station type 1 with "dWDS"
// Upper bound for the country number in SetBSMoCI. ModemCountryTable must hold at least this many
// rows, as the number is used to index it.
constexpr int32_t kModemCountryCount = 37;

// Router modes: DHCP service, NAT and "raWB" of each.
struct RouterModeRow {
  bool dhcp;
  bool nat;
  // Only written, by SetBSRaNA. GetBSRaNA finds the row from the other two fields, so a raWB that
  // disagrees with them doesn't change the mode that is read.
  bool bridge;
};
// The index is the router mode. The four rows hold each pairing of dhcp and nat exactly once,
// which is what lets the search in GetBSRaNA end without a bounds check. Keep that true when
// changing a row.
constexpr RouterModeRow kRouterModes[] = {{true, true, false}, {true, false, true}, {false, true, false},
                                          {false, false, true}};

// What the common steps of a network-mode write do beside the station type.
struct NetworkModeSteps {
  bool guestOff;
  bool resetStation;
};

}  // namespace

// Starts from raSt and lets the WDS settings refine it: type 0 with a low bit of wdFl gives 10,
// type 1 with dWDS gives 20, and other combinations pass the type through. Type 2 with flags 0x3
// therefore stays 2.
MXPStatus BaseStation::GetBSWDS(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t flags = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "wdFl").c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t type = 0;
  status = GetPropertyInt(BSSibling(path, "raSt").c_str(), &type, which);
  if (status != kMXPStatus_NoError) return status;
  // Only the type is borrowed from the other radio; the flags and dWDS still come from the radio
  // in path. If both radios are at 3, the mode stays 3.
  if (type == 3 && GetRadioCount() == 2) {
    // Station type 3 on one radio shows the other radio's mode.
    std::string other;
    _OtherRadioPath(path, &other);
    int32_t otherType = 0;
    status = GetPropertyInt((other + "raSt").c_str(), &otherType, which);
    if (status != kMXPStatus_NoError) return status;
    if (otherType != 3) type = otherType;
  }
  bool dynamicWDS = false;
  // A failed read of dWDS counts as off, whereas a failed read of wdFl or raSt ends the getter
  // with its error.
  if (HasFeature(MXPCode("DWDS")) &&
      GetPropertyBool(BSSibling(path, "dWDS").c_str(), &dynamicWDS, which) != kMXPStatus_NoError) {
    dynamicWDS = false;
  }
  int32_t mode = type;
  // Bits above the low two don't count: flags 0x4 leave type 0 as mode 0, while 0x1, 0x2 or 0x3
  // make it 10.
  if (type == 0 && (flags & 0x3)) mode = kNetworkModeWDS;
  if (type == 1 && dynamicWDS) mode = kNetworkModeDynamicWDS;
  return _StoreComputedInt(path, mode, outValue);
}

// Last steps shared by the modes of SetBSWDS, which holds the lock. Each switch is touched only
// when asked for and when the device has its feature. raSt is written last, so an error before it
// leaves the station type as it was, though earlier writes aren't undone.
MXPStatus BaseStation::_WriteStationType(const char* path, int32_t type, bool guestOff, bool resetStation,
                                         int which) {
  MXPStatus status;
  if (resetStation && HasFeature(MXPCode("pSTA"))) {
    status = SetPropertyBool(BSSibling(path, "pSTA").c_str(), false, which);
    if (status != kMXPStatus_NoError) return status;
  }
  if (guestOff && HasFeature(MXPCode("GstN"))) {
    status = SetPropertyBool(BSSibling(path, "bsGE").c_str(), false, which);
    if (status != kMXPStatus_NoError) return status;
  }
  return SetPropertyInt(BSSibling(path, "raSt").c_str(), type, which);
}

// Splits a network mode into wdFl, dWDS and the station type. Modes 10, 20 and those without a
// case of their own return from inside the switch; 0, 1 and 3 go on to the shared steps after it.
// An error part way leaves the writes made so far in place.
MXPStatus BaseStation::SetBSWDS(const char* path, wb::Value* value, int which) {
  int32_t mode = 0;
  MXPStatus status = BSValueInt32(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string flagsPath = BSSibling(path, "wdFl");
  int32_t flags = 0;
  // Read up front for each mode although only mode 10 uses the value, so a radio whose wdFl can't
  // be read refuses the write before anything changes.
  status = GetPropertyInt(flagsPath.c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;

  NetworkModeSteps steps{};
  // Mode 0 resets pSTA and keeps the guest network, mode 1 does the opposite, and mode 3 turns
  // both off.
  switch (mode) {
    case 0: steps = {false, true}; break;
    case 1: steps = {true, false}; break;
    case 3: steps = {true, true}; break;
    case kNetworkModeWDS:
      // Only the 2.4 GHz radio takes the WDS flag.
      if (!(flags & 0x3) && BSRadioIndexOfPath(path) == Get24GHzRadioIndex()) {
        // Bit 0 is added only when neither WDS bit is set, so an existing 0x2 or 0x3 is kept, and
        // raCA goes off only together with this change. On another radio without a flag, mode 10
        // ends as plain type 0 and reads back as 0.
        status = SetPropertyInt(flagsPath.c_str(), flags | 0x1, which);
        if (status == kMXPStatus_NoError) status = SetPropertyBool(BSSibling(path, "raCA").c_str(), false, which);
        if (status != kMXPStatus_NoError) return status;
      }
      return _WriteStationType(path, 0, false, true, which);
    case kNetworkModeDynamicWDS:
      status = SetPropertyInt(flagsPath.c_str(), 0, which);
      if (status == kMXPStatus_NoError) status = SetPropertyBool(BSSibling(path, "dWDS").c_str(), true, which);
      if (status != kMXPStatus_NoError) return status;
      // With GNEx the guest network may stay on beside dynamic WDS; without it bsGE is turned off.
      return _WriteStationType(path, 1, !HasFeature(MXPCode("GNEx")), true, which);
    // Mode 2, for example, goes straight into raSt. wdFl and dWDS keep their values and only pSTA
    // is cleared.
    default: return _WriteStationType(path, mode, false, true, which);
  }

  // Clears the whole word, not just the two bits that GetBSWDS looks at: 0x5 becomes 0, not 0x4.
  status = SetPropertyInt(flagsPath.c_str(), 0, which);
  if (status != kMXPStatus_NoError) return status;
  if (HasFeature(MXPCode("DWDS"))) {
    // On for mode 0, off for 1 and 3. A dWDS left on in mode 1 would make GetBSWDS report 20
    // instead of 1.
    status = SetPropertyBool(BSSibling(path, "dWDS").c_str(), mode == 0, which);
    if (status != kMXPStatus_NoError) return status;
  }
  if (mode == 3) {
    int32_t family = 0;
    // The family is read as the current value whatever which is, but the router mode that follows
    // from it goes to the caller's which.
    status = GetPropertyIntForCode(MXPCode("bsPF"), &family, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    if (family == 4) {
      // Router mode 3 is the last row of kRouterModes: DHCP and NAT off, raWB on.
      status = SetPropertyIntForCode(MXPCode("bsRM"), 3, which);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  return _WriteStationType(path, mode, steps.guestOff, steps.resetStation, which);
}

MXPStatus BaseStation::GetBSWDSRadioFlags(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t flags = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "wdFl").c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  // Indexed by the low two bits of wdFl. Modes 2 and 3 are swapped against the bits: 0x2 reads as
  // 3 and 0x3 as 2. kBitsByMode in the setter is the inverse, so the two tables have to change
  // together.
  static constexpr int32_t kByBits[4] = {0, 1, 3, 2};
  return _StoreComputedInt(path, kByBits[flags & 0x3], outValue);
}

MXPStatus BaseStation::SetBSWDSRadioFlags(const char* path, wb::Value* value, int which) {
  int32_t mode = 0;
  MXPStatus status = BSValueInt32(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string flagsPath = BSSibling(path, "wdFl");
  int32_t flags = 0;
  status = GetPropertyInt(flagsPath.c_str(), &flags, which);
  if (status != kMXPStatus_NoError) return status;
  static constexpr int32_t kBitsByMode[4] = {0, 0x1, 0x3, 0x2};
  // Only the low two bits are replaced: 0x7 with mode 0 gives 0x4, and 0x5 with mode 3 gives 0x6.
  // A mode outside 0 to 3 raises no error; the flags are then written back as they were read.
  if (mode >= 0 && mode <= 3) flags = (flags & ~0x3) | kBitsByMode[mode];
  return SetPropertyInt(flagsPath.c_str(), flags, which);
}

MXPStatus BaseStation::GetBSRaNA(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool dhcp = false;
  bool nat = false;
  MXPStatus status = GetPropertyBool(BSSibling(path, "raDS").c_str(), &dhcp, which);
  if (status == kMXPStatus_NoError) status = GetPropertyBool(BSSibling(path, "raNA").c_str(), &nat, which);
  if (status != kMXPStatus_NoError) return status;
  // The search needs no end check because some row matches each pair of flags: DHCP off with NAT
  // on stops at 2, both off at 3.
  int32_t mode = 0;
  while (kRouterModes[mode].dhcp != dhcp || kRouterModes[mode].nat != nat) ++mode;
  return _StoreComputedInt(path, mode, outValue);
}

MXPStatus BaseStation::SetBSRaNA(const char* path, wb::Value* value, int which) {
  int32_t mode = 0;
  MXPStatus status = BSValueInt32(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  // An unknown mode is ignored and reported as success, before the lock is taken or anything is
  // written.
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kRouterModes))) return kMXPStatus_NoError;
  Locker lock(*this);
  const RouterModeRow& row = kRouterModes[mode];
  status = SetPropertyBool(BSSibling(path, "raNA").c_str(), row.nat, which);
  if (status == kMXPStatus_NoError) status = SetPropertyBool(BSSibling(path, "raDS").c_str(), row.dhcp, which);
  if (status == kMXPStatus_NoError) status = SetPropertyBool(BSSibling(path, "raWB").c_str(), row.bridge, which);
  if (status != kMXPStatus_NoError) return status;
  // These are the two modes without NAT. They also set waSD to 0 where the device has SDuW; modes
  // 0 and 2 leave it as it is.
  if ((mode == 1 || mode == 3) && HasFeature(MXPCode("SDuW"))) {
    return SetPropertyInt(BSSibling(path, "waSD").c_str(), 0, which);
  }
  return kMXPStatus_NoError;
}

MXPStatus BaseStation::GetBSWANConfig(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t interface = 0;
  int32_t config = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "waIn").c_str(), &interface, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(BSSibling(path, "waCV").c_str(), &config, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t kind = 0;
  // Kind 0 stands for any interface but 16. The test for 0x900 needs both bits and has to come
  // first, because 0x900 shares 0x100 with the 0x300 mask and would otherwise read as 6. So 0x0910
  // gives 2, 0x0210 gives 6 and 0x0410 gives 7.
  if (interface == 16) kind = (config & 0x900) == 0x900 ? 2 : (config & 0x300) ? 6 : 7;
  return _StoreComputedInt(path, kind, outValue);
}

// Kinds 6 and 7 touch only waIn and waCV. Kind 2 also fills in a missing address, sets the router
// mode and may turn 6cfg off. Kinds without a branch here, 0 among them, write nothing and
// succeed.
MXPStatus BaseStation::SetBSWANConfig(const char* path, wb::Value* value, int which) {
  int32_t kind = 0;
  MXPStatus status = BSValueInt32(value, &kind);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string configPath = BSSibling(path, "waCV");
  int32_t config = 0;
  status = GetPropertyInt(configPath.c_str(), &config, which);
  if (status != kMXPStatus_NoError) return status;
  // Drops the four bits 0x100 to 0x800, which decide the kind, and keeps the rest: 0x0F12 becomes
  // 0x0012.
  const int32_t cleared = config & ~0xF00;
  if (kind == 6 || kind == 7) {
    status = SetPropertyInt(BSSibling(path, "waIn").c_str(), 16, which);
    if (status != kMXPStatus_NoError) return status;
    // Adding works like setting bits here because they were cleared above. Kind 6 adds 0x300 and
    // kind 7 adds 0x400, so 0x0012 becomes 0x0312 or 0x0412, which GetBSWANConfig reads back as 6
    // and 7.
    return SetPropertyInt(configPath.c_str(), cleared + 0x300 + (kind == 7 ? 0x100 : 0), which);
  }
  if (kind != 2) return kMXPStatus_NoError;
  status = SetPropertyInt(BSSibling(path, "waIn").c_str(), 16, which);
  if (status == kMXPStatus_NoError) status = SetPropertyInt(configPath.c_str(), cleared | 0x900, which);
  if (status != kMXPStatus_NoError) return status;
  const std::string addressPath = BSSibling(path, "waIP");
  std::string address;
  status = GetPropertyString(addressPath.c_str(), &address, which);
  if (status != kMXPStatus_NoError) return status;
  if (address.empty()) {
    // A link-local address until the user gives one.
    status = SetPropertyString(addressPath.c_str(), "169.254.255.1", which);
    // The mask belongs to the address just filled in. When an address was already set, its mask
    // isn't touched.
    if (status == kMXPStatus_NoError) status = SetPropertyString(BSSibling(path, "waSM").c_str(), "255.255.255.0", which);
    if (status != kMXPStatus_NoError) return status;
  }
  // Router mode 0 turns both DHCP and NAT on and raWB off.
  status = SetPropertyInt16(BSSibling(path, "bsRM").c_str(), 0, which);
  if (status != kMXPStatus_NoError) return status;
  const std::string ipv6Path = BSSibling(path, "6cfg");
  int32_t ipv6 = 0;
  status = GetPropertyInt(ipv6Path.c_str(), &ipv6, which);
  if (status != kMXPStatus_NoError) return status;
  // With PPE6 the IPv6 setting may stay. Without it a nonzero 6cfg is set to 0, and one that is
  // already 0 isn't written again.
  if (HasFeature(MXPCode("PPE6")) || ipv6 == 0) return kMXPStatus_NoError;
  return SetPropertyInt(ipv6Path.c_str(), 0, which);
}

MXPStatus BaseStation::GetBSPPPoE(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool onDemand = false;
  bool serviceChosen = false;
  MXPStatus status = GetPropertyBool(BSSibling(path, "peAC").c_str(), &onDemand, which);
  if (status == kMXPStatus_NoError) status = GetPropertyBool(BSSibling(path, "peSC").c_str(), &serviceChosen, which);
  if (status != kMXPStatus_NoError) return status;
  // peAC decides first: when it is off the choice is 2 whatever peSC holds. When it is on, peSC
  // picks between 0 and 1.
  return _StoreComputedInt(path, !onDemand ? 2 : serviceChosen ? 0 : 1, outValue);
}

MXPStatus BaseStation::SetBSPPPoE(const char* path, wb::Value* value, int which) {
  int32_t choice = 0;
  MXPStatus status = BSValueInt32(value, &choice);
  if (status != kMXPStatus_NoError) return status;
  if (choice < 0 || choice >= 3) return kMXPStatus_NoError;
  Locker lock(*this);
  // Choices 0 and 1 turn peAC on and only 0 turns peSC on. Choice 2 turns both off, so a peSC that
  // was on beside a peAC that was off is not kept, although that pair also reads as 2.
  status = SetPropertyBool(BSSibling(path, "peAC").c_str(), choice <= 1, which);
  if (status == kMXPStatus_NoError) status = SetPropertyBool(BSSibling(path, "peSC").c_str(), choice == 0, which);
  // Choices 1 and 2 are done here; only 0 goes on to peID.
  if (status != kMXPStatus_NoError || choice != 0) return status;
  // The session identifier is always sent again as a pending change.
  return SetPropertyInt(BSSibling(path, "peID").c_str(), 0, eWhichValue_Current);
}

MXPStatus BaseStation::GetBSAccessControl(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool macControl = false;
  int32_t radiusFlags = 0;
  int32_t radiusFlags2 = 0;
  MXPStatus status = GetPropertyBool(BSSibling(path, "mxEn").c_str(), &macControl, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(BSSibling(path, "raFl").c_str(), &radiusFlags, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(BSSibling(path, "raF2").c_str(), &radiusFlags2, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t choice = 0;
  // mxEn is looked at first, so it hides a RADIUS bit that is also set. Choices 1 and 3 have the
  // same stored settings, and the tACL feature alone tells them apart.
  if (macControl) {
    choice = HasFeature(MXPCode("tACL")) ? 3 : 1;
  } else if ((radiusFlags | radiusFlags2) & 0x1) {
    // Bit 0 in either word is enough for 2, although the setter writes it to both.
    choice = 2;
  }
  return _StoreComputedInt(path, choice, outValue);
}

MXPStatus BaseStation::SetBSAccessControl(const char* path, wb::Value* value, int which) {
  int32_t choice = 0;
  MXPStatus status = BSValueInt32(value, &choice);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string flagsPath = BSSibling(path, "raFl");
  const std::string flags2Path = BSSibling(path, "raF2");
  int32_t radiusFlags = 0;
  int32_t radiusFlags2 = 0;
  status = GetPropertyInt(flagsPath.c_str(), &radiusFlags, which);
  if (status == kMXPStatus_NoError) status = GetPropertyInt(flags2Path.c_str(), &radiusFlags2, which);
  if (status != kMXPStatus_NoError) return status;
  // An unknown choice succeeds without a write, but only after both flag words could be read.
  if (choice < 0 || choice >= 4) return kMXPStatus_NoError;
  const bool radius = choice == 2;
  // 1 and 3 store the same settings, so a 1 written on a device with tACL reads back as 3.
  status = SetPropertyBool(BSSibling(path, "mxEn").c_str(), choice == 1 || choice == 3, which);
  if (status == kMXPStatus_NoError) {
    // Only bit 0 changes: 0x6 becomes 0x7 for choice 2 and returns to 0x6 for the others.
    status = SetPropertyInt(flagsPath.c_str(), radius ? (radiusFlags | 0x1) : (radiusFlags & ~0x1), which);
  }
  if (status == kMXPStatus_NoError) {
    status = SetPropertyInt(flags2Path.c_str(), radius ? (radiusFlags2 | 0x1) : (radiusFlags2 & ~0x1), which);
  }
  return status;
}

MXPStatus BaseStation::GetBSMoCI(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t stored = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "moCI").c_str(), &stored, which);
  if (status != kMXPStatus_NoError) return status;
  // A stored -1 means that no country is set, which is reported as absent instead of being mapped
  // to a number.
  if (stored == -1) return kMXPStatus_Absent;
  // The mapping depends on the modem, since one index can belong to two countries: 33 is country
  // 30 at modem version 7 and 31 at version 1.
  return _StoreComputedInt(path, MapModemCountryIndex(stored), outValue);
}

MXPStatus BaseStation::SetBSMoCI(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  const std::string codePath = BSSibling(path, "moCC");
  const std::string indexPath = BSSibling(path, "moCI");
  MXPStatus status;
  // A null value is passed on to both settings, which takes their pending changes back. They
  // describe one country together, so clearing only one would leave a mismatched pair.
  if (!value) {
    status = SetPropertyCF(codePath.c_str(), nullptr, which);
    if (status != kMXPStatus_NoError) return status;
    return SetPropertyCF(indexPath.c_str(), nullptr, which);
  }
  int32_t country = 0;
  status = BSValueInt32(value, &country);
  if (status != kMXPStatus_NoError) return status;
  // Countries are numbered from 1; 0 has no row.
  if (country < 1 || country > kModemCountryCount) return kMXPStatus_OutOfRange;
  // The number counts from 1 and the table from 0, so country 30 uses row 29.
  const ModemCountryRow& row = ModemCountryTable()[static_cast<size_t>(country - 1)];
  const int32_t version = GetModemVersionNumber();
  // Versions 1 and 4 share one pair of columns; any other version, including the default of 7 set
  // by _Prepare, uses the other pair.
  const bool firstPair = version == 1 || version == 4;
  const int32_t moCC = firstPair ? row.moCC14 : row.moCCOther;
  const int32_t moCI = firstPair ? row.moCI14 : row.moCIOther;
  // A negative entry marks a country that this modem version doesn't offer, such as 30 at version
  // 4. Testing both entries before the first write keeps moCC and moCI from being half changed.
  if (moCC < 0 || moCI < 0) return kMXPStatus_Unsupported;
  status = SetPropertyInt(codePath.c_str(), moCC, which);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyInt(indexPath.c_str(), moCI, which);
}
