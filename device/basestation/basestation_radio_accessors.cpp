// The derived settings of a radio: its Wi-Fi password and network name, the
// security mode, the channel choice, the multicast rate, the 802.11 mode and
// the names and addresses of a dual-band device's two radios.
#include "device/basestation/basestation.h"

#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"
#include "device/mxp/mxp_value_codec.h"
#include "device/properties/property_info.h"
#include "host/crypto/secure_zero.h"

#include <algorithm>
#include <cstdio>

namespace {

// Special values of the simple channel that do not come from "raCh": 1000 stands for "raCA" being
// on and 3000 for station type 3. 2000 is a request to the setter to repair all radios, and the
// getter has no case that produces it.
constexpr int32_t kChannelAuto = 1000;
constexpr int32_t kChannelRepair = 2000;
constexpr int32_t kChannelStationType3 = 3000;
// An entry of the allowed values that is not a channel; the repair loop must not pick it.
constexpr int64_t kGroupDivider = 8888;
constexpr MXPStatus kMXPStatus_NoRadioMode = -12;  // the 802.11 mode 0

// These kinds keep a pass phrase as text in "raCr". For other kinds SetBSWirelessSecurity leaves
// that text empty.
bool _IsWPAFamily(int32_t securityKind) { return securityKind >= 3 && securityKind <= 8; }

// A null list holds nothing, and elements that are not whole numbers are passed over.
bool _ListContains(const wb::Array* list, int64_t value) {
  for (size_t i = 0; list && i < list->count(); ++i) {
    int64_t element = 0;
    const wb::Number* number = list->at(i)->asNumber();
    if (number && number->exactInt64(&element) && element == value) return true;
  }
  return false;
}

// One row of the security-mode table: what a mode stores.
struct SecurityModeRow {
  // The value for "raWM" when the device has the "AES-" feature; the next field is used when it
  // has not. The two flags go to "raEA" and "rTSN".
  int32_t kindWithAES;
  int32_t kindWithoutAES;
  bool enterprise;
  bool tsn;
};

// Indexed directly by mode, so the unused row 0 has to stay and the order must not change. Several
// modes share a row's contents: with AES, modes 4 and 6 both store kind 3, and GetBSWPAOptions
// reads either back as 6.
constexpr SecurityModeRow kSecurityModes[13] = {
    {0, 0, false, false},  // no mode 0
    {0, 0, false, false}, {1, 1, false, false}, {2, 2, false, false}, {3, 3, false, false},
    {4, 3, false, false}, {3, 3, false, false}, {5, 3, false, false}, {4, 3, false, true},
    {3, 3, true, false},  {4, 3, true, false},  {3, 3, true, false},  {5, 3, true, false},
};

// A multicast level and the rate it stores for each band. Both bands need their own rate, as level
// 2000 is 85 on 2.4 GHz but 18 on 5 GHz.
struct MulticastLevel {
  int32_t level;
  int32_t rate24;
  int32_t rate5;
};

// GetBSRaMu carries the reverse mapping in its own conditions, so a changed rate here has to be
// changed there too.
constexpr MulticastLevel kMulticastLevels[] = {{1000, 2, 6}, {2000, 85, 18}, {3000, 17, 36}};

}  // namespace

// Builds the password text from the radio's other settings, with "raWM" deciding the source. A WEP
// key is shown as upper-case hex from the bytes in "raWE", so the bytes 0A FF give "0AFF"; WPA
// kinds give the pass phrase in "raCr". Any other kind gives the empty text.
MXPStatus BaseStation::GetBSWirelessSecurity(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t kind = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "raWM").c_str(), &kind, which);
  if (status != kMXPStatus_NoError) return status;
  std::string text;
  if (kind == kWirelessKeyKind_WEP40 || kind == kWirelessKeyKind_WEP104) {
    wb::ValuePtr key;
    status = GetPropertyCF(BSSibling(path, "raWE").c_str(), &key, which);
    if (status != kMXPStatus_NoError) return status;
    const wb::Data* bytes = key ? key->asData() : nullptr;
    for (size_t i = 0; bytes && i < bytes->size(); ++i) {
      // Room for two hex digits and the terminating zero.
      char digits[3];
      std::snprintf(digits, sizeof(digits), "%.2X", bytes->bytes()[i]);
      text += digits;
    }
  } else if (_IsWPAFamily(kind)) {
    wb::Value* passphrase = nullptr;
    // A missing pass phrase is no error and reads as the empty text; other failures are passed on.
    status = _GetStoredRaw(BSSibling(path, "raCr"), &passphrase, which);
    if (status == kMXPStatus_NoError && passphrase && passphrase->asString()) {
      text = passphrase->asString()->str();
    } else if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) {
      return status;
    }
  }
  status = _StoreComputedText(path, text, outValue);
  // Wipes the local copy of the password. This has to follow the store call, which would otherwise
  // be given zeros.
  HostSecureZero(text.data(), text.size());
  return status;
}

// Turns a password into a key for the present kind of security, then stores the key bytes in
// "raWE" and the pass phrase in "raCr". The key goes first, so a failed key write leaves the old
// pass phrase in place.
MXPStatus BaseStation::SetBSWirelessSecurity(const char* path, wb::Value* value, int which) {
  std::string text;
  MXPStatus status = BSValueText(value, true, &text);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string passphrasePath = BSSibling(path, "raCr");
  wb::Value* stored = nullptr;
  status = _GetStoredRaw(passphrasePath, &stored, which);
  if (status != kMXPStatus_NoError) return status;
  // An unchanged pass phrase ends here without deriving the key again. _RenameNetwork has to empty
  // the stored text first to get past this check.
  if (stored && stored->asString() && stored->asString()->str() == text) return kMXPStatus_NoError;
  int32_t kind = 0;
  status = GetPropertyInt(BSSibling(path, "raWM").c_str(), &kind, which);
  if (status != kMXPStatus_NoError) return status;
  const std::string keyPath = BSSibling(path, "raWE");
  // The empty text removes the password: the key becomes zero bytes long and the pass phrase
  // empty.
  if (text.empty()) {
    status = SetPropertyCF(keyPath.c_str(), wb::MakeData("", 0).get(), which);
    if (status != kMXPStatus_NoError) return status;
    return _SetStoredTextRaw(passphrasePath, "", which);
  }
  std::vector<uint8_t> key;
  // A text that makes no key is not reported as an error by itself; the caller gets the status of
  // emptying the pass phrase.
  if (!CreateWirelessKey(path, text, kind, &key)) {
    HostSecureZero(text.data(), text.size());
    return _SetStoredTextRaw(passphrasePath, "", which);
  }
  wb::ValuePtr keyValue;
  status = MXPPropertyValue_CreateCFFromBytes(MXPCode("raWE"), key.data(), key.size(), true, &keyValue);
  // Wiped as soon as the value has been made from it, whether or not that worked, so no return
  // below leaves key bytes in this buffer.
  HostSecureZero(key.data(), key.size());
  if (status == kMXPStatus_NoError) status = SetPropertyCF(keyPath.c_str(), keyValue.get(), which);
  if (status == kMXPStatus_NoError) {
    // A WEP key is kept only as its bytes.
    if (!_IsWPAFamily(kind)) {
      // Wiped before clear(), because clear() alone leaves the characters in the string's buffer.
      HostSecureZero(text.data(), text.size());
      text.clear();
    }
    status = _SetStoredTextRaw(passphrasePath, text, which);
  }
  HostSecureZero(text.data(), text.size());
  return status;
}

MXPStatus BaseStation::GetBSNetworkName(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  return _GetStoredRaw(BSSibling(path, "raNm"), outValue, which);
}

// Writes the network name at `namePath`; after a change of name, a WPA pass
// phrase is written again through the password setter at
// `passwordSetterPath`, which derives the key from the new name.
MXPStatus BaseStation::_RenameNetwork(const std::string& namePath, const std::string& securityModePath,
                                      const std::string& passphrasePath, const std::string& passwordSetterPath,
                                      wb::Value* value, int which) {
  wb::Value* stored = nullptr;
  MXPStatus status = _GetStoredRaw(namePath, &stored, which);
  if (status != kMXPStatus_NoError) return status;
  // Without a stored name there is nothing to compare with, so no name is written.
  if (!stored) return kMXPStatus_Absent;
  // Kept alive by a reference of its own, because the next call replaces the stored value while
  // the old name is still needed for the comparison below.
  const wb::ValuePtr oldName = wb::ValuePtr::retain(stored);
  status = _SetStoredRaw(namePath, value, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t kind = 0;
  status = GetPropertyInt(securityModePath.c_str(), &kind, which);
  // The key has to be derived again only if the name really changed and the kind is WPA, where the
  // name goes into the key. In the other cases the status returned is the success of the read
  // above.
  if (status != kMXPStatus_NoError || !value || value->equals(*oldName) || !_IsWPAFamily(kind)) return status;
  status = _GetStoredRaw(passphrasePath, &stored, which);
  if (status != kMXPStatus_NoError) return status;
  const wb::String* passphrase = stored ? stored->asString() : nullptr;
  if (!passphrase || passphrase->empty()) return kMXPStatus_NoError;
  // Copied into a new value, since the pass phrase in the store is emptied before this one is
  // written back.
  wb::ValuePtr kept = wb::MakeString(passphrase->str());
  // Emptied first so that the password setter does not skip it as unchanged.
  status = _SetStoredTextRaw(passphrasePath, "", which);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyCF(passwordSetterPath.c_str(), kept.get(), which);
}

// All four paths belong to the same radio as the given path. "bsSK" is the password setting
// through which the key is renewed.
MXPStatus BaseStation::SetBSNetworkName(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  return _RenameNetwork(BSSibling(path, "raNm"), BSSibling(path, "raWM"), BSSibling(path, "raCr"), BSSibling(path, "bsSK"),
                        value, which);
}

// Derives one mode from 1 to 12 out of "raWM", "raEA" and the device's features. Kind 3 without
// enterprise, for example, is mode 6 on a device with "AES-" and mode 4 on one without.
MXPStatus BaseStation::GetBSWPAOptions(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool enterprise = false;
  MXPStatus status = GetPropertyBool(BSSibling(path, "raEA").c_str(), &enterprise, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t kind = 0;
  status = GetPropertyInt(BSSibling(path, "raWM").c_str(), &kind, which);
  if (status != kMXPStatus_NoError) return status;
  const bool aes = HasFeature(MXPCode("AES-"));
  int32_t mode = 0;
  switch (kind) {
    case 0: mode = 1; break;
    case 1: mode = 2; break;
    case 2: mode = 3; break;
    case 3: mode = enterprise ? (aes ? 11 : 9) : (aes ? 6 : 4); break;
    case 4: {
      bool tsn = false;
      // "rTSN" is read only on devices with the feature; elsewhere kind 4 is mode 5, or 10 with
      // enterprise. Enterprise wins over the flag.
      if (HasFeature(MXPCode("TSN-"))) {
        status = GetPropertyBool(BSSibling(path, "rTSN").c_str(), &tsn, which);
        if (status != kMXPStatus_NoError) return status;
      }
      mode = enterprise ? 10 : (tsn ? 8 : 5);
      break;
    }
    case 5: mode = enterprise ? 12 : 7; break;
    // Kinds above 5 have no mode. _IsWPAFamily accepts 6 to 8, but here they read as 0, a value
    // the setter refuses.
    default: mode = 0; break;
  }
  return _StoreComputedInt(path, mode, outValue);
}

// Splits a mode into the settings it stands for, by way of kSecurityModes. The writes run one
// after another, and the first failure ends the call with the earlier writes kept.
MXPStatus BaseStation::SetBSWPAOptions(const char* path, wb::Value* value, int which) {
  int32_t mode = 0;
  MXPStatus status = BSValueInt32(value, &mode);
  if (status != kMXPStatus_NoError) return status;
  // Also guards the table index below, so it has to come before the row is taken.
  if (mode < 1 || mode > 12) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  const SecurityModeRow& row = kSecurityModes[mode];
  const bool aes = HasFeature(MXPCode("AES-"));
  // Without AES several modes fall back to kind 3: mode 7 stores 5 with the feature but 3 without
  // it, and then reads back as mode 4.
  status = SetPropertyInt(BSSibling(path, "raWM").c_str(), aes ? row.kindWithAES : row.kindWithoutAES, which);
  if (status != kMXPStatus_NoError) return status;
  status = SetPropertyBool(BSSibling(path, "raEA").c_str(), row.enterprise, which);
  if (status != kMXPStatus_NoError) return status;
  // These three settings are written by code, without a radio path, so choosing an enterprise mode
  // on one radio reaches beyond that radio.
  if (row.enterprise) {
    // RADIUS authentication replaces MAC access control and the RADIUS flags.
    if ((status = SetPropertyBoolForCode(MXPCode("mxEn"), false, which)) != kMXPStatus_NoError) return status;
    if ((status = SetPropertyIntForCode(MXPCode("raFl"), 0, which)) != kMXPStatus_NoError) return status;
    if ((status = SetPropertyIntForCode(MXPCode("raF2"), 0, which)) != kMXPStatus_NoError) return status;
  }
  if (HasFeature(MXPCode("TSN-"))) {
    // Written for each mode, not just for 8, so that leaving mode 8 clears the flag.
    status = SetPropertyBool(BSSibling(path, "rTSN").c_str(), row.tsn, which);
    if (status != kMXPStatus_NoError) return status;
  }
  const std::string timeoutPath = BSSibling(path, "raKT");
  int32_t timeout = 0;
  status = GetPropertyInt(timeoutPath.c_str(), &timeout, which);
  if (status != kMXPStatus_NoError) return status;
  // Modes 4 to 12 need a nonzero "raKT". A value already there is kept, and modes 1 to 3 leave 0
  // alone.
  if (mode >= 4 && timeout == 0) return SetPropertyInt(timeoutPath.c_str(), 3600, which);
  return kMXPStatus_NoError;
}

// The other radio of a two-radio device: the 2.4 GHz radio, or the 5 GHz
// radio when the path is the 2.4 GHz radio's own.
MXPStatus BaseStation::_OtherRadioPath(const char* path, std::string* outPath) {
  const int radio24 = Get24GHzRadioIndex();
  const int other = BSRadioIndexOfPath(path) == radio24 ? Get5GHzRadioIndex() : radio24;
  *outPath = RadioPathForIndex(other);
  // Success is the only result, so SetBSSimpleChannel can drop the status.
  return kMXPStatus_NoError;
}

// Folds three settings into one number, in a fixed order. Station type 3 wins and gives 3000
// without reading the rest, then "raCA" gives 1000, and only then does the number in "raCh" count.
// With "raCA" off and "raCh" at 36, the result is 36.
MXPStatus BaseStation::GetBSSimpleChannel(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t stationType = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "raSt").c_str(), &stationType, which);
  if (status != kMXPStatus_NoError) return status;
  int32_t channel = kChannelStationType3;
  if (stationType != 3) {
    bool automatic = false;
    status = GetPropertyBool(BSSibling(path, "raCA").c_str(), &automatic, which);
    if (status != kMXPStatus_NoError) return status;
    channel = kChannelAuto;
    if (!automatic) {
      status = GetPropertyInt(BSSibling(path, "raCh").c_str(), &channel, which);
      if (status != kMXPStatus_NoError) return status;
    }
  }
  return _StoreComputedInt(path, channel, outValue);
}

// Takes either a real channel or one of the special values and spreads it over "raSt", "raCA" and
// "raCh". On a device with two radios it may also change the other radio's station type, and the
// repair value works on all radios.
MXPStatus BaseStation::SetBSSimpleChannel(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  if (!value) {
    // Null means dropping a pending edit, so it matters only for the new values; for the others it
    // is accepted and does nothing.
    if (which != eWhichValue_New) return kMXPStatus_NoError;
    MXPStatus status = SetPropertyCF(BSSibling(path, "raCh").c_str(), nullptr, eWhichValue_New);
    (void)status;
    // Cleared even if clearing "raCh" failed, because the two settings together make up one edit.
    return SetPropertyCF(BSSibling(path, "raCA").c_str(), nullptr, eWhichValue_New);
  }
  int32_t channel = 0;
  MXPStatus status = BSValueInt32(value, &channel);
  if (status != kMXPStatus_NoError) return status;
  const std::string stationPath = BSSibling(path, "raSt");
  int32_t stationType = 0;
  status = GetPropertyInt(stationPath.c_str(), &stationType, which);
  if (status != kMXPStatus_NoError) return status;
  const bool twoRadios = GetRadioCount() == 2;
  std::string otherPrefix;
  if (twoRadios) _OtherRadioPath(path, &otherPrefix);
  // With any other number of radios the prefix is empty. The path is then not used, as both places
  // that read it require two radios.
  const std::string otherStationPath = otherPrefix + "raSt";

  if (twoRadios && stationType == 3 && channel != kChannelStationType3 && channel != 0) {
    // Leaving station type 3: take the other radio's type.
    int32_t otherType = 0;
    status = GetPropertyInt(otherStationPath.c_str(), &otherType, which);
    if (status != kMXPStatus_NoError) return status;
    // If the other radio is of type 3 as well, there is no type to take over and this radio keeps
    // its own.
    if (otherType != 3) status = SetPropertyInt(stationPath.c_str(), otherType, which);
  }
  switch (channel) {
    // Channel 0 changes nothing; the test above leaves it out too, so the station type stays.
    case 0: return status;
    case kChannelAuto: return SetPropertyBool(BSSibling(path, "raCA").c_str(), true, which);
    case kChannelStationType3: {
      if (!twoRadios) return status;
      int32_t otherType = 0;
      status = GetPropertyInt(otherStationPath.c_str(), &otherType, which);
      if (status != kMXPStatus_NoError) return status;
      // The two radios trade types: with this one at 0 and the other at 3, the other becomes 0 and
      // this one 3. The other is written first, so a failure there leaves this radio unchanged.
      if (otherType == 3) {
        status = SetPropertyInt(otherStationPath.c_str(), stationType, which);
        if (status != kMXPStatus_NoError) return status;
      }
      return SetPropertyInt(stationPath.c_str(), 3, which);
    }
    case kChannelRepair: break;
    default:
      // The number is stored before the automatic choice is switched off, so if this write fails,
      // "raCA" is left as it was.
      status = SetPropertyInt(BSSibling(path, "raCh").c_str(), channel, which);
      if (status != kMXPStatus_NoError) return status;
      return SetPropertyBool(BSSibling(path, "raCA").c_str(), false, which);
  }

  // Repair: every radio gets a channel its allowed values hold.
  const bool manual = HasManualChannel(which);
  // The answer was taken before this write, which would itself change it. It also decides the
  // fallback below: automatic if some radio had a manual channel, otherwise the first real channel
  // allowed.
  if (!manual) {
    status = SetPropertyBool((RadioPathForIndex(-1) + "raCA").c_str(), false, which);
    if (status != kMXPStatus_NoError) return status;
  }
  const int count = GetRadioCount();
  for (int i = 0; i < count; ++i) {
    const std::string radioPath = RadioPathForIndex(i) + "bsRC";
    int32_t current = 0;
    status = GetPropertyInt(radioPath.c_str(), &current, eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
    wb::Ref<wb::Array> allowed;
    const MXPStatus listed = PropertyInfo_CopyAllowedValues(this, radioPath.c_str(), &allowed, true);
    // A channel on the list is left alone. If the list could not be read, the code goes on, since
    // the automatic fallback does not need it.
    if (listed == kMXPStatus_NoError && _ListContains(allowed.get(), current)) continue;
    int64_t repaired = kChannelAuto;
    // Only this branch picks from the list, so only here does a failed or missing list end the
    // repair.
    if (!manual) {
      if (listed != kMXPStatus_NoError) return listed;
      if (!allowed) return kMXPStatus_DeviceNoMemory;
      for (size_t n = 0; n < allowed->count(); ++n) {
        int64_t candidate = 0;
        const wb::Number* number = allowed->at(n)->asNumber();
        // Skips the automatic entry and the divider. A list of 1000, 8888, 36, 40 gives 36; if
        // nothing but skipped entries is found, the value stays 1000.
        if (number && number->exactInt64(&candidate) && candidate != kChannelAuto && candidate != kGroupDivider) {
          repaired = candidate;
          break;
        }
      }
    }
    if (repaired == kChannelAuto) {
      WB_LOG(basestation_core, kLogLevelError, "%s: Fixing radio channel value for index: %ld @ %s to be BSChannelAuto.\n",
             __func__, static_cast<long>(i), radioPath.c_str());
    } else {
      WB_LOG(basestation_core, kLogLevelError, "%s: Fixing radio channel value for index: %ld @ %s to be %d.\n",
             __func__, static_cast<long>(i), radioPath.c_str(), static_cast<int>(repaired));
    }
    status = SetPropertyInt(radioPath.c_str(), static_cast<int32_t>(repaired), eWhichValue_Current);
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

// On devices with "sbDB" the stored rate is reported as a level: 17 and 36 give 3000, 18 and 85
// give 2000, and each other rate gives 1000. Without the feature the rate is returned as stored.
MXPStatus BaseStation::GetBSRaMu(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t rate = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "raMu").c_str(), &rate, which);
  if (status != kMXPStatus_NoError) return status;
  if (HasFeature(MXPCode("sbDB"))) {
    rate = (rate == 17 || rate == 36) ? 3000 : (rate == 18 || rate == 85) ? 2000 : 1000;
  }
  return _StoreComputedInt(path, rate, outValue);
}

// Stores a level as the rate for the radio's band, so "raMd" has to be read first. A level of 3000
// becomes 36 on a 5 GHz radio and 17 on a 2.4 GHz one.
MXPStatus BaseStation::SetBSRaMu(const char* path, wb::Value* value, int which) {
  Locker lock(*this);
  int32_t radioMode = 0;
  MXPStatus status = GetPropertyInt(BSSibling(path, "raMd").c_str(), &radioMode, which);
  if (status != kMXPStatus_NoError) return status;
  // Modes 3 and 7 are counted as 5 GHz here, whatever the helper says about them.
  const bool band5 = BSPhyModeIncludes5GHz(static_cast<uint32_t>(radioMode)) || radioMode == 3 || radioMode == 7;
  int32_t rate = 0;
  if (BSValueInt32(value, &rate) != kMXPStatus_NoError) return kMXPStatus_DeviceNoMemory;
  // 1, 2 and 85 are taken as rates and stored unchanged. Any other number except 2000 and 3000
  // counts as level 1000.
  if (HasFeature(MXPCode("sbDB")) && rate != 1 && rate != 2 && rate != 85) {
    const int32_t level = (rate == 2000 || rate == 3000) ? rate : 1000;
    for (const auto& row : kMulticastLevels) {
      // The level was fixed before the loop, so overwriting the rate here cannot make a later row
      // match.
      if (row.level == level) rate = band5 ? row.rate5 : row.rate24;
    }
  }
  return SetPropertyInt(BSSibling(path, "raMu").c_str(), rate, which);
}

// Gives the 802.11 mode as one number. On an "sbDB" device the 5 GHz mode fills the upper 16 bits
// and the 2.4 GHz mode the lower 16, so 5 and 6 give 5 * 65536 + 6 = 327686. Other devices return
// the single mode of the radio in the path.
MXPStatus BaseStation::GetBSRadioMode(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  int32_t combined = 0;
  if (HasFeature(MXPCode("sbDB"))) {
    if (GetRadioCount() != 2) return kMXPStatus_MissingOrWrongType;
    uint32_t upper = 0;
    uint32_t lower = 0;
    for (int i = 0; i < 2; ++i) {
      int16_t mode = 0;
      MXPStatus status = GetPropertyInt16((RadioPathForIndex(i) + "raMd").c_str(), &mode, which);
      if (status != kMXPStatus_NoError) return status;
      // The step through uint16_t keeps a negative mode from spreading its sign bits into the
      // upper half.
      const auto bits = static_cast<uint32_t>(static_cast<uint16_t>(mode));
      const bool has5 = BSPhyModeIncludes5GHz(bits);
      const bool has24 = BSPhyModeIncludes24GHz(bits);
      if (has5) upper = bits;
      if (has24) lower = bits;
      // A mode that belongs to neither band, such as one not set yet, puts defaults into both
      // halves. Radio 1 is read second and can still replace the half of its own band.
      if (!has5 && !has24) {
        upper = HasFeature(MXPCode("11ac")) ? 10 : 5;
        lower = 6;
      }
    }
    combined = static_cast<int32_t>((upper << 16) | lower);
  } else {
    int16_t mode = 0;
    MXPStatus status = GetPropertyInt16(BSSibling(path, "raMd").c_str(), &mode, which);
    if (status != kMXPStatus_NoError) return status;
    combined = mode;
  }
  return _StoreComputedInt(path, combined, outValue);
}

// Stores the mode, then brings the settings that depend on it into line: "raWC", "raRo" and the
// multicast rate. The mode has to be written first, because the allowed rates and the default rate
// are looked up afterwards.
MXPStatus BaseStation::SetBSRadioMode(const char* path, wb::Value* value, int which) {
  int32_t packed = 0;
  if (BSValueInt32(value, &packed) != kMXPStatus_NoError) return kMXPStatus_DeviceNoMemory;
  // 0 is refused before anything is written.
  if (packed == 0) return kMXPStatus_NoRadioMode;
  Locker lock(*this);
  const std::string modePath = BSSibling(path, "raMd");
  const auto bits = static_cast<uint32_t>(packed);
  uint32_t newMode = 0;
  MXPStatus status;
  if (HasFeature(MXPCode("sbDB"))) {
    int16_t old = 0;
    // The old mode tells which band this radio works in, and so which half of the value is meant
    // for it.
    status = GetPropertyInt16(modePath.c_str(), &old, which);
    if (status != kMXPStatus_NoError) return status;
    // Each radio takes its own band's half of the packed value.
    newMode = static_cast<uint16_t>(old);
    const bool band5 = BSPhyModeIncludes5GHz(newMode);
    // A radio whose old mode is in neither band is not given a new one.
    if (band5 || BSPhyModeIncludes24GHz(newMode)) {
      // For 327686 a 5 GHz radio takes 5 and a 2.4 GHz radio takes 6.
      newMode = band5 ? bits >> 16 : (bits & 0xFFFF);
      status = SetPropertyInt(modePath.c_str(), static_cast<int32_t>(newMode), which);
      if (status != kMXPStatus_NoError) return status;
    }
  } else {
    status = SetPropertyInt(modePath.c_str(), static_cast<int32_t>(bits < 0x10000 ? bits : bits >> 16), which);
    if (status != kMXPStatus_NoError) return status;
    newMode = bits & 0xFFFF;
  }
  if (BSPhyModeIncludes5GHz(newMode)) {
    // A region without a record of this limit counts as not allowing it, so "raWC" is then set to
    // false.
    status = SetPropertyBool(BSSibling(path, "raWC").c_str(), IsAllowedInRegion("ht40_5GHz"), which);
    if (status == kMXPStatus_NoError && !HasFeature(MXPCode("RRFG"))) {
      status = SetPropertyBool(BSSibling(path, "raRo").c_str(), false, which);
    }
  } else {
    status = SetPropertyBool(BSSibling(path, "raWC").c_str(), false, which);
  }
  if (status != kMXPStatus_NoError) return status;
  // The multicast rate must be one the new mode offers.
  const std::string ratePath = BSSibling(path, "raMu");
  int32_t rate = 0;
  status = GetPropertyInt(ratePath.c_str(), &rate, which);
  if (status != kMXPStatus_NoError) return status;
  wb::Ref<wb::Array> allowed;
  // When no list can be had, the rate is left as it is and the call still succeeds.
  if (PropertyInfo_CopyAllowedValues(this, ratePath.c_str(), &allowed, true) != kMXPStatus_NoError || !allowed ||
      _ListContains(allowed.get(), rate)) {
    return kMXPStatus_NoError;
  }
  int32_t fallback = 0;
  // The default depends on the mode written above: mode 5 gives 6 and mode 6 gives 2.
  status = GetDefaultIntForPath(ratePath.c_str(), &fallback);
  if (status != kMXPStatus_NoError) return status;
  return SetPropertyInt(ratePath.c_str(), fallback, which);
}

// Answers with a boolean, not a name: true when radios 0 and 1 have different names. Devices
// without "sbDB" or with fewer than two radios give false.
MXPStatus BaseStation::GetBSRadioNetworkName(const char* path, wb::Value** outValue, int which) {
  (void)path;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  bool differ = false;
  if (HasFeature(MXPCode("sbDB")) && GetRadioCount() >= 2) {
    wb::Value* first = nullptr;
    wb::Value* second = nullptr;
    MXPStatus status = _GetStoredRaw(RadioPathForIndex(0) + "raNm", &first, which);
    if (status != kMXPStatus_NoError) return status;
    // Holds the first name by reference while the second read runs, as the raw pointer alone does
    // not keep the value alive.
    const wb::ValuePtr kept = wb::ValuePtr::retain(first);
    status = _GetStoredRaw(RadioPathForIndex(1) + "raNm", &second, which);
    if (status != kMXPStatus_NoError) return status;
    // A name missing on either radio counts as different, even when both are missing.
    differ = !kept || !second || !kept->equals(*second);
  }
  *outValue = BSBooleanValue(differ);
  return kMXPStatus_NoError;
}

// Reads the 5 GHz radio's name itself, where GetBSRadioNetworkName only tells whether the names
// differ.
MXPStatus BaseStation::GetBSRadioNetworkNameOnly(const char* path, wb::Value** outValue, int which) {
  (void)path;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  return _GetStoredRaw(RadioPathForIndex(Get5GHzRadioIndex()) + "raNm", outValue, which);
}

// Names the 5 GHz radio whichever path was given. The value must be text, and this is checked
// before anything is read or written.
MXPStatus BaseStation::SetBSRadioNetworkName(const char* path, wb::Value* value, int which) {
  (void)path;
  if (!value) return kMXPStatus_BadArgument;
  std::string name;
  MXPStatus status = BSValueText(value, false, &name);
  if (status != kMXPStatus_NoError) return status;
  Locker lock(*this);
  const std::string prefix5 = RadioPathForIndex(Get5GHzRadioIndex());
  wb::Value* stored = nullptr;
  // The 2.4 GHz name is needed for the empty text. If none is stored, the empty value is passed on
  // as it came.
  status = _GetStoredRaw(RadioPathForIndex(Get24GHzRadioIndex()) + "raNm", &stored, which);
  if (status != kMXPStatus_NoError) return status;
  // The empty text means the 2.4 GHz radio's name.
  wb::ValuePtr newName = name.empty() && stored ? wb::ValuePtr::retain(stored) : wb::ValuePtr::retain(value);
  // Goes through the shared rename step, so that a WPA key of the 5 GHz radio is derived again for
  // its new name.
  return _RenameNetwork(prefix5 + "raNm", prefix5 + "raWM", prefix5 + "raCr", prefix5 + "bsSK", newName.get(), which);
}

namespace {

// Null and values that are not strings give the empty text.
std::string _MACText(const wb::Value* value) {
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? text->str() : std::string();
}

}  // namespace

// Gives the 5 GHz radio's address. An address that is absent or null becomes the empty text with a
// success status, so callers see an error only for other failures.
MXPStatus BaseStation::GetBSRadioMAC1(const char* path, wb::Value** outValue, int which) {
  (void)path;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  MXPStatus status = GetPropertyCFInternal((RadioPathForIndex(Get5GHzRadioIndex()) + "raMA").c_str(), outValue, which);
  if (status == kMXPStatus_Absent || (status == kMXPStatus_NoError && !*outValue)) {
    return _StoreComputedText(path, "", outValue);
  }
  return status;
}

// Gives the 2.4 GHz radio's address and falls back to the device-wide "raMA" when the radio has
// none to offer.
MXPStatus BaseStation::GetBSRadioMAC2(const char* path, wb::Value** outValue, int which) {
  (void)path;
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  wb::Value* radioAddress = nullptr;
  // A failed read is not passed on; it leads to the fallback like a missing address does.
  if (GetPropertyCFInternal((RadioPathForIndex(Get24GHzRadioIndex()) + "raMA").c_str(), &radioAddress, which) ==
      kMXPStatus_NoError) {
    const std::string text = _MACText(radioAddress);
    // An address of all zeros counts as not set.
    if (!text.empty() && text != "00:00:00:00:00:00") {
      *outValue = radioAddress;
      return kMXPStatus_NoError;
    }
  }
  return GetPropertyForCode(MXPCode("raMA"), outValue, which);
}

// Joins both addresses as text, 5 GHz first, with " / " between them. An absent address leaves its
// side empty, but the separator stays.
MXPStatus BaseStation::GetBSRadioMACs(const char* path, wb::Value** outValue, int which) {
  if (!outValue) return kMXPStatus_MissingOrWrongType;
  Locker lock(*this);
  std::string halves[2];
  const int radios[2] = {Get5GHzRadioIndex(), Get24GHzRadioIndex()};
  for (int i = 0; i < 2; ++i) {
    wb::Value* address = nullptr;
    const MXPStatus status = GetPropertyCFInternal((RadioPathForIndex(radios[i]) + "raMA").c_str(), &address, which);
    if (status != kMXPStatus_NoError && status != kMXPStatus_Absent) {
      // The output gets the empty text even though the call fails, so it does not keep an earlier
      // value; the status returned is that of the failed read.
      _StoreComputedText(path, "", outValue);
      return status;
    }
    halves[i] = _MACText(address);
  }
  return _StoreComputedText(path, halves[0] + " / " + halves[1], outValue);
}
