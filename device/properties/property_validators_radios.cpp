// Validators of each radio's network name, wireless key, security mode,
// channel, transmit power, station type, group key timeout, WDS peers and
// combinations, RADIUS servers and the access-control list, and of the guest
// network's name and password. Each validates one radio: the key path is the
// radio prefix followed by the row's code, and companions are read in the
// same radio unless a rule reads a device-wide value by code.
#include "device/basestation/basestation.h"
#include "device/bsref/bs_radios.h"
#include "device/properties/property_validation.h"
#include "device/properties/property_validators.h"
#include "host/crypto/secure_zero.h"

#include <string>

namespace {

using Problems = std::vector<BSPropertyProblem>;



// An unsigned 16-bit value ("raLC", "raPo") at a key path; the signed
// 16-bit getter would refuse values with the top bit set.
MXPStatus _ReadUInt16(BaseStation* model, const std::string& path, uint16_t* out) {
  // Goes through the 32-bit getter and checks the range afterwards: 0x8000 arrives as 32768 and is
  // accepted, 0x10000 gives kMXPStatus_WrongSize. On failure `out` is left untouched.
  int32_t value = 0;
  const MXPStatus status = model->GetPropertyInt(path.c_str(), &value, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  if (value < 0 || value > 0xFFFF) return kMXPStatus_WrongSize;
  *out = static_cast<uint16_t>(value);
  return kMXPStatus_NoError;
}

// The security modes the group-key and RADIUS rules treat as WPA.
bool _IsWPAFamily(int32_t mode) { return mode >= 3 && mode <= 8; }

// Texts that hold secrets are cleared when the validator is done with them.
struct SecretText {
  // Clearing in the destructor covers each way out of a validator, early returns included. It
  // reaches just the buffer this string holds at that moment, so pass on sizes taken from the
  // text, not copies of it.
  std::string text;
  ~SecretText() { HostSecureZero(text.data(), text.size()); }
};

// The number of bytes of a key value; anything but data holds none.
size_t _KeySize(const wb::Value* key) {
  // A missing value and one of another kind both count as 0 bytes, which fails the length rules in
  // _CheckKey instead of ending in an error.
  const wb::Data* data = key ? key->asData() : nullptr;
  return data ? data->size() : 0;
}

// The WEP and WPA key rules shared by the radio's and the guest network's key.
struct KeySettings {
  int32_t mode = 0;           // "raWM"
  size_t keySize = 0;         // bytes of "raWE"
  size_t passphraseSize = 0;  // bytes of "raCr"
  bool enterprise = false;    // "raEA"
  bool tsn = false;           // "rTSN"
};
// Adds at most one problem per call. The property is a parameter so that the same rules can report
// under "bsSK" for the radio and "bsGP" for the guest network. Modes other than 1 to 5 pass
// unchecked, among them 6 to 8, which _IsWPAFamily does include.
void _CheckKey(BaseStation* model, const KeySettings& key, MXPPropertyCode property, Problems* problems) {
  switch (key.mode) {
    // WEP keys have fixed lengths: 5 bytes for a 40-bit key, 13 bytes for a 104-bit one.
    case 1:
      if (key.keySize != 5) BSPropertyProblems_Add(property, MXPCode("iw4K"), problems);
      break;
    case 2:
      if (key.keySize != 13) BSPropertyProblems_Add(property, MXPCode("iw1K"), problems);
      break;
    case 3:
    case 4:
    case 5:
      // Needs both the capability and the radio's flag; if either is lacking, the ordinary WPA
      // rule below decides. On this branch the length of the pass phrase is all that counts, and
      // neither the 32-byte key nor the enterprise setting is looked at.
      if (model->HasFeature(MXPCode("TSN-")) && key.tsn) {
        if (key.passphraseSize != 13) BSPropertyProblems_Add(property, MXPCode("iTSN"), problems);
      } else if (!key.enterprise && (key.keySize != 32 || key.passphraseSize == 0)) {
        // An empty pass phrase is what the key setter leaves for one it could
        // not turn into a key (shorter than 8 characters, for instance).
        BSPropertyProblems_Add(property, MXPCode("iWPA"), problems);
      }
      break;
    default: break;
  }
}

// The RADIUS shared secrets' limit.
size_t _SharedSecretLimit(BaseStation* model) { return model->HasFeature(MXPCode("64RS")) ? 64 : 32; }

// Whether the guest rules apply: the guest network is on and the device's
// NAT ("raNA", a device-wide setting) is on.
MXPStatus _GuestRulesApply(BaseStation* model, bool* outApply) {
  // `outApply` is written only when "raNA" could be read, so callers start it at false and look at
  // the status first.
  bool nat = false;
  const MXPStatus status = model->GetPropertyBoolForCode(MXPCode("raNA"), &nat, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  *outApply = nat && model->IsGuestNetworkEnabled();
  return kMXPStatus_NoError;
}

// The path of `key` in the guest record of the key path's radio (which
// _HasGuestRecord has found).
std::string _GuestPath(BaseStation* model, const char* keyPath, const char* key) {
  // The status is dropped here, so a caller has to have had true from _HasGuestRecord for the same
  // key path before it uses the result.
  std::string path;
  model->NormalizeVAPPath(keyPath, key, &path);
  return path;
}

// Whether the radio of the key path keeps a guest record; a radio without
// one (or a key path without a radio) has no guest network to check.
bool _HasGuestRecord(BaseStation* model, const char* keyPath) {
  // Two things have to succeed: the key path resolves to a guest record, and a "Mode" value can be
  // read there. Failure of either means there is nothing to check, not an error, and the guest
  // validators then return no problem.
  std::string path;
  wb::ValuePtr mode;
  return model->NormalizeVAPPath(keyPath, "Mode", &path) == kMXPStatus_NoError &&
         model->GetPropertyCF(path.c_str(), &mode, eWhichValue_Current) == kMXPStatus_NoError;
}

}  // namespace

// Two independent settings bring RADIUS into use: enterprise together with a mode from 3 to 8, or
// bit 0 of "raFl". Mode 2 with enterprise on and flags 0 gives false; flags 1 gives true in
// whatever mode. The validators of the primary server call this to decide whether an empty value
// is a problem.
bool BSIsRADIUSInUse(BaseStation* model, const char* keyPath) {
  if (!model || !keyPath) return false;
  int32_t mode = 0;
  bool enterprise = false;
  int32_t flags = 0;
  // A value that cannot be read makes the answer false, the same as not in use, so callers cannot
  // tell the two apart. All three are read before anything is decided: a failure on "raFl" gives
  // false even where the other two would have sufficed.
  if (Validation_ReadInt(model, keyPath, MXPCode("raWM"), &mode) != kMXPStatus_NoError ||
      Validation_ReadBool(model, keyPath, MXPCode("raEA"), &enterprise) != kMXPStatus_NoError ||
      Validation_ReadInt(model, keyPath, MXPCode("raFl"), &flags) != kMXPStatus_NoError) {
    return false;
  }
  if (enterprise && _IsWPAFamily(mode)) return true;
  return (flags & 1) != 0;
}

// 32 is the longest network name that 802.11 allows.
MXPStatus Validate_raNm(BaseStation* model, const char* keyPath, Problems* problems) {
  return Validation_CheckTextLength(model, keyPath, MXPCode("raNm"), MXPCode("raNm"), 32, true, problems);
}

// Never reads "bsSK" itself: the verdict comes from the key, pass phrase, mode and flags of the
// same radio, gathered into KeySettings for _CheckKey.
MXPStatus Validate_bsSK(BaseStation* model, const char* keyPath, Problems* problems) {
  int32_t stationType = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("raSt"), &stationType);
  // One exit for two outcomes: a failed read returns its error, station type 3 returns no error
  // and is not checked.
  if (status != kMXPStatus_NoError || stationType == 3) return status;
  wb::ValuePtr key;
  SecretText passphrase;
  KeySettings settings;
  // The reads form a chain in which the first failure skips the rest and becomes the result, with
  // no problem added. An unreadable "raWE" is therefore an error here, whereas Validate_bsGP
  // counts it as an empty key.
  status = model->GetPropertyCF(Validation_CompanionPath(keyPath, MXPCode("raWE")).c_str(), &key, eWhichValue_Current);
  if (status == kMXPStatus_NoError) status = Validation_ReadText(model, keyPath, MXPCode("raCr"), &passphrase.text);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raWM"), &settings.mode);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("raEA"), &settings.enterprise);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("rTSN"), &settings.tsn);
  if (status != kMXPStatus_NoError) return status;
  settings.keySize = _KeySize(key.get());
  settings.passphraseSize = passphrase.text.size();
  _CheckKey(model, settings, MXPCode("bsSK"), problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_bsSM(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("bsSM");
  int32_t stationType = 0;
  int32_t mode = 0;
  bool enterprise = false;
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("raSt"), &stationType);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raWM"), &mode);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("raEA"), &enterprise);
  // The mode is judged for station type 0 alone, but the reads come first, so an unreadable mode
  // fails for other station types too.
  if (status != kMXPStatus_NoError || stationType != 0) return status;
  // With "SySt" an open network takes this branch whether or not the user ignores "opNW", so
  // enterprise on mode 0 is not examined as well. Without "SySt" mode 0 goes on to the tests
  // below.
  if (model->HasFeature(MXPCode("SySt")) && mode == 0) {
    Validation_AddUnlessIgnored(model, property, MXPCode("opNW"), problems);
  } else if (((mode == 4 || mode == 5) && !model->HasFeature(MXPCode("AES-"))) ||
             (mode == 3 && !model->HasFeature(MXPCode("WPA-")))) {
    BSPropertyProblems_Add(property, MXPCode("wsMU"), problems);
  } else if (enterprise && mode >= 0 && mode <= 2) {
    // Enterprise does not fit modes 0 to 2, since _IsWPAFamily begins at 3.
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  }
  return kMXPStatus_NoError;
}

// The order of the tests matters: automatic choice first, then the cases that pass without a look
// at the channel mask, and the mask last. A channel that none of them accepts is invalid.
MXPStatus Validate_bsRC(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("bsRC");
  bool automatic = false;
  MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("raCA"), &automatic);
  if (status != kMXPStatus_NoError) return status;
  if (automatic) {
    // With automatic choice the stored channel number is not looked at; the one question is
    // whether the device can choose for itself.
    if (!model->HasFeature(MXPCode("AChS"))) BSPropertyProblems_Add(property, MXPCode("mxNS"), problems);
    return kMXPStatus_NoError;
  }
  int32_t phyMode = 0;
  status = Validation_ReadInt(model, keyPath, MXPCode("raMd"), &phyMode);
  if (status != kMXPStatus_NoError || phyMode == 9) return status;
  uint16_t legal = 0;
  int32_t channel = 0;
  // "raLC" is read by its bare code, so one mask serves the whole device, while the channel is
  // read from the key path's radio.
  status = _ReadUInt16(model, "raLC", &legal);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raCh"), &channel);
  if (status != kMXPStatus_NoError) return status;
  // Without "sbDB" the value 3000 goes on to the tests below, fits neither range and ends as
  // invalid.
  if (channel == 3000 && model->HasFeature(MXPCode("sbDB"))) return kMXPStatus_NoError;
  // Only the bounds are tested here. Under a 5 GHz mode a number outside 34 to 165 is not refused
  // yet: channel 6 still has its chance with the mask.
  if (BSPhyModeIncludes5GHz(static_cast<uint32_t>(phyMode)) && channel >= 34 && channel <= 165) {
    return kMXPStatus_NoError;
  }
  // Bit n-1 of the 16-bit mask is channel n: channel 0 and those above 16 are never legal.
  const bool legal24 = channel >= 1 && channel <= 16 && ((legal >> (channel - 1)) & 1) != 0;
  // With a mask of 0x07FF, channel 11 shifts by 10 and finds a set bit, while channel 12 shifts by
  // 11, finds 0 and is reported.
  if (!legal24) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_raPo(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raPo");
  uint16_t power = 0;
  const MXPStatus status = _ReadUInt16(model, Validation_CompanionPath(keyPath, property), &power);
  if (status != kMXPStatus_NoError) return status;
  // Accepted before the capability is asked for, so a device without "TxPw" is reported just when
  // its power differs from 100. With the capability, 4 to 100 passes; 3 is too low and 101 too
  // high.
  if (power == 100) return kMXPStatus_NoError;
  if (!model->HasFeature(MXPCode("TxPw"))) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (power > 100) {
    BSPropertyProblems_Add(property, kBSProblem_AboveMaximum, problems);
  } else if (power <= 3) {
    BSPropertyProblems_Add(property, kBSProblem_BelowMinimum, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_raSt(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raSt");
  int32_t stationType = 0;
  const MXPStatus status = Validation_ReadInt(model, keyPath, property, &stationType);
  if (status != kMXPStatus_NoError) return status;
  bool dynamicWDS = false;
  // The value is read only on a device with "DWDS"; without it a station of type 1 has to rely on
  // "BSTA" below.
  if (model->HasFeature(MXPCode("DWDS")) &&
      Validation_ReadBool(model, keyPath, MXPCode("dWDS"), &dynamicWDS) != kMXPStatus_NoError) {
    dynamicWDS = false;  // not reported: a radio without the value is not a dynamic WDS station
  }
  if (stationType == 3 && !model->HasFeature(MXPCode("DisW"))) {
    BSPropertyProblems_Add(property, MXPCode("wdNS"), problems);
  } else if (stationType == 1 && !dynamicWDS && !model->HasFeature(MXPCode("BSTA"))) {
    BSPropertyProblems_Add(property, MXPCode("smNS"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_raKT(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raKT");
  int32_t timeout = 0;
  int32_t mode = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, property, &timeout);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raWM"), &mode);
  // The timeout matters for modes 3 to 8 only. It is read before this test, so one that cannot be
  // read is an error in the other modes too.
  if (status != kMXPStatus_NoError || !_IsWPAFamily(mode)) return status;
  // Compared without a sign, so -1 becomes 4294967295 and is reported as too long, not too short.
  // The accepted range is 600 to 599999940, the latter being 9999999 minutes.
  const uint32_t seconds = static_cast<uint32_t>(timeout);
  if (seconds < 600) {
    BSPropertyProblems_Add(property, MXPCode("ktTS"), problems);
  } else if (seconds >= 599999941u) {
    BSPropertyProblems_Add(property, MXPCode("ktTL"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_wdLs(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("wdLs");
  int32_t flags = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("wdFl"), &flags);
  if (status != kMXPStatus_NoError) return status;
  wb::ValuePtr peers;
  // The peers are in "legacywds" beside the validated path, so the list is found by exchanging the
  // last component and not by a property code.
  status = model->GetPropertyCF(BaseStation::ReplaceLastPathComponent(keyPath, "legacywds").c_str(), &peers,
                                eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  const wb::Array* list = peers ? peers->asArray() : nullptr;
  if (!list) return kMXPStatus_WrongKind;
  // Five peers are the most that pass. An empty list is a problem only if one of the two low flag
  // bits is set: flags 0x1 give "w1Nd", flags 0x4 give nothing.
  if (list->count() >= 6) {
    BSPropertyProblems_Add(property, kBSProblem_TooMany, problems);
  } else if ((flags & 0x3) != 0 && list->count() == 0) {
    BSPropertyProblems_Add(property, MXPCode("w1Nd"), problems);
  }
  return kMXPStatus_NoError;
}

// Reports under the property at fault, which can be "bsSM" or "bs8M" as well as "bsWM". After the
// check of the flags' range, the WDS rules stop at the first one broken, so they add at most one
// problem.
MXPStatus Validate_bsWM(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("bsWM");
  int32_t flags = 0;
  int32_t mode = 0;
  int32_t phyMode = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("wdFl"), &flags);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raWM"), &mode);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("bs8M"), &phyMode);
  if (status != kMXPStatus_NoError) return status;
  // Does not end the validator: flags 0x9 are reported here and, as bit 0 is set, go through the
  // WDS rules too. A negative value also counts as 8 or more once the sign is dropped.
  if (static_cast<uint32_t>(flags) >= 8) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  if ((flags & 0x3) == 0) return kMXPStatus_NoError;
  bool enterprise = false;
  status = Validation_ReadBool(model, keyPath, MXPCode("raEA"), &enterprise);
  if (status != kMXPStatus_NoError) return status;
  if (!model->HasFeature(MXPCode("WDS-"))) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
    return kMXPStatus_NoError;
  }
  if (_IsWPAFamily(mode)) {
    // Lack of "WPAW" is reported ahead of enterprise, because on such a device leaving enterprise
    // would not make the mode usable with WDS.
    if (!model->HasFeature(MXPCode("WPAW"))) {
      BSPropertyProblems_Add(MXPCode("bsSM"), MXPCode("wwNS"), problems);
      return kMXPStatus_NoError;
    }
    if (enterprise) {
      BSPropertyProblems_Add(MXPCode("bsSM"), MXPCode("wdEn"), problems);
      return kMXPStatus_NoError;
    }
  }
  if (phyMode == 4 || phyMode == 5 || phyMode == 8 || phyMode == 10) {
    BSPropertyProblems_Add(MXPCode("bs8M"), MXPCode("wdFi"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_raI1(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raI1");
  std::string text;
  MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  // A radio without the value is treated like one with an empty text, so it can still be reported
  // as lacking a required server. Other read errors end the validator.
  if (status == kMXPStatus_Absent) {
    text.clear();
  } else if (status != kMXPStatus_NoError) {
    return status;
  }
  uint32_t address = 0;
  const MXPStatus parsed = text.empty() ? kMXPStatus_NoError : Validation_ParseIPv4(text, &address);
  // Keeps a partly parsed address from being judged below. An empty text also leaves 0, but with a
  // status of no error.
  if (parsed != kMXPStatus_NoError) address = 0;
  // The problem depends on use. With RADIUS in use, an address that is not unicast is reported as
  // required, a malformed text included. Otherwise 0 passes, and malformed, broadcast and
  // multicast addresses are invalid.
  if (BSIsRADIUSInUse(model, keyPath)) {
    if (!Validation_IsUnicastIPv4(address)) BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  } else if (parsed != kMXPStatus_NoError ||
             (address != 0 && (address == 0xFFFFFFFFu || Validation_IsMulticastIPv4(address)))) {
    // A text that is no address is as invalid as a broadcast one.
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  }
  // The parse error is returned even though a problem has been added, so a caller gets both.
  return parsed;
}

MXPStatus Validate_raI2(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raI2");
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  // The second server is optional: an empty text passes whether or not RADIUS is in use. An absent
  // value is returned as its status here, unlike in Validate_raI1.
  if (status != kMXPStatus_NoError || text.empty()) return status;
  uint32_t address = 0;
  const MXPStatus parsed = Validation_ParseIPv4(text, &address);
  if (parsed != kMXPStatus_NoError || !Validation_IsUnicastIPv4(address)) {
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  }
  return parsed;
}

MXPStatus Validate_bsP1(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("bsP1");
  if (!model->SettingApplies(keyPath)) return kMXPStatus_NoError;
  int32_t port = 0;
  // A port that cannot be read is not judged; the validator ends with 0 either way.
  if (Validation_ReadInt(model, keyPath, MXPCode("raAu"), &port) != kMXPStatus_NoError) return kMXPStatus_NoError;
  // Port 0 with RADIUS not in use falls to the next test and passes. A negative port turns into a
  // large unsigned number there and is reported as above the maximum.
  if (port == 0 && BSIsRADIUSInUse(model, keyPath)) {
    BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  } else if (static_cast<uint32_t>(port) >= 65536) {
    BSPropertyProblems_Add(property, kBSProblem_AboveMaximum, problems);
  }
  return kMXPStatus_NoError;
}

// Differs from Validate_bsP1 in two ways: a port that cannot be read is returned as an error, and
// port 0 is accepted even with RADIUS in use.
MXPStatus Validate_bsP2(BaseStation* model, const char* keyPath, Problems* problems) {
  if (!model->SettingApplies(keyPath)) return kMXPStatus_NoError;
  int32_t port = 0;
  const MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("raU2"), &port);
  if (status != kMXPStatus_NoError) return status;
  if (static_cast<uint32_t>(port) >= 65536) BSPropertyProblems_Add(MXPCode("bsP2"), kBSProblem_AboveMaximum, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_raSe(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raSe");
  SecretText secret;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &secret.text);
  if (status != kMXPStatus_NoError) return status;
  // The limit is 64 bytes with "64RS" and 32 without, so a secret of 33 bytes depends on the
  // capability. An empty one passes when RADIUS is not in use.
  if (secret.text.empty() && BSIsRADIUSInUse(model, keyPath)) {
    BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  } else if (secret.text.size() > _SharedSecretLimit(model)) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_raS2(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("raS2");
  SecretText secret;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &secret.text);
  if (status != kMXPStatus_NoError) return status;
  // An empty second secret passes, in keeping with the optional second server.
  if (secret.text.size() > _SharedSecretLimit(model)) BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  return kMXPStatus_NoError;
}

// The list and its limit "maAl" are read by code for the whole device; "mxEn" comes from the radio
// of the key path. The same list can thus pass on one radio and be reported as empty on another.
MXPStatus Validate_mxTa(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("mxTa");
  wb::ValuePtr list;
  int32_t allowed = 0;
  bool enabled = false;
  MXPStatus status = model->GetPropertyForCodeLocked(property, &list, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyIntForCode(MXPCode("maAl"), &allowed, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("mxEn"), &enabled);
  if (status != kMXPStatus_NoError) return status;
  const wb::Array* entries = list ? list->asArray() : nullptr;
  if (!entries) return kMXPStatus_WrongKind;
  // A list exactly as long as the limit passes. The cast makes a negative limit a very large one.
  if (entries->count() > static_cast<uint32_t>(allowed)) {
    BSPropertyProblems_Add(property, kBSProblem_TooMany, problems);
  } else if (entries->count() == 0 && enabled && !model->HasFeature(MXPCode("tACL"))) {
    BSPropertyProblems_Add(property, MXPCode("mxEm"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_bsGN(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("bsGN");
  std::string mainName;
  bool apply = false;
  // The main name comes from this fixed path, not from the radio of the key path, so guest names
  // of different radios are compared with the same name.
  MXPStatus status = model->GetPropertyString("WiFi.radios.[*].raNm", &mainName, eWhichValue_Current);
  if (status == kMXPStatus_NoError) status = _GuestRulesApply(model, &apply);
  if (status != kMXPStatus_NoError || !apply || !_HasGuestRecord(model, keyPath)) return status;
  std::string guestName;
  status = model->GetPropertyString(_GuestPath(model, keyPath, "raNm").c_str(), &guestName, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // The limit comes from the property's own table row; if there is no row, the length is not
  // checked.
  const PropertyInfo* row = PropertyInfoMap_Get().find(property);
  if (guestName.empty()) {
    BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  } else if (row && guestName.size() > row->maximum) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  } else if (guestName == mainName) {
    // An exact comparison of bytes: names that differ only in case are accepted.
    BSPropertyProblems_Add(property, MXPCode("gnRn"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_bsGP(BaseStation* model, const char* keyPath, Problems* problems) {
  bool apply = false;
  MXPStatus status = _GuestRulesApply(model, &apply);
  if (status != kMXPStatus_NoError || !apply || !_HasGuestRecord(model, keyPath)) return status;
  KeySettings settings;
  status = model->GetPropertyInt(_GuestPath(model, keyPath, "raWM").c_str(), &settings.mode, eWhichValue_Current);
  // Mode 0 has no key to check, so the validator ends before it reads one.
  if (status != kMXPStatus_NoError || settings.mode == 0) return status;
  wb::ValuePtr key;
  if (model->GetPropertyCF(_GuestPath(model, keyPath, "raWE").c_str(), &key, eWhichValue_Current) ==
      kMXPStatus_NoError) {
    settings.keySize = _KeySize(key.get());
  }
  // _CheckKey uses the pass phrase and the two flags for modes 3 to 5 only, so a secret is not
  // read into memory for the other modes.
  if (settings.mode >= 3 && settings.mode <= 5) {
    SecretText passphrase;
    if (model->GetPropertyBool(_GuestPath(model, keyPath, "raEA").c_str(), &settings.enterprise, eWhichValue_Current) !=
        kMXPStatus_NoError) {
      // Without a readable value the stricter personal rule applies: a 32-byte key and a pass
      // phrase are then expected, unless the TSN rule takes over. An unreadable "rTSN" below is an
      // error instead.
      settings.enterprise = false;
    }
    if (model->GetPropertyString(_GuestPath(model, keyPath, "raCr").c_str(), &passphrase.text, eWhichValue_Current) !=
        kMXPStatus_NoError) {
      passphrase.text.clear();
    }
    status = model->GetPropertyBool(_GuestPath(model, keyPath, "rTSN").c_str(), &settings.tsn, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    // The size has to be taken inside this block, because the pass phrase is cleared where the
    // block ends.
    settings.passphraseSize = passphrase.text.size();
  }
  _CheckKey(model, settings, MXPCode("bsGP"), problems);
  return kMXPStatus_NoError;
}
