// Validators of the built-in modem (used while the WAN interface "waIn" is
// 4), remote dial-in, the PPPoE connection and the IPv6 configuration. All
// validate device-wide properties.
#include "core/net/socket_address.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/properties/property_validation.h"
#include "device/properties/property_validators.h"
#include "host/byte_order.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace {

using Problems = std::vector<BSPropertyProblem>;

// _ReadWANInterface compares "waIn" with this value. With any other interface the modem validators
// report no problem.
constexpr int32_t kModemInterface = 4;
// The limit is inclusive and counts bytes, not characters: 255 bytes pass and 256 are reported, so
// a text of 128 two-byte UTF-8 characters is already too long.
constexpr size_t kLongestText = 255;  // user names, passwords and service names, in bytes
// The modem, dial-in and PPPoE idle times share this list, so a change here moves all three rules.
// 0 is a member and passes; 45 lies inside the range but is no member and is refused.
constexpr int32_t kIdleDisconnectTimes[] = {0, 30, 60, 120, 300, 600, 900, 1200, 1800};  // seconds
// This is not the idle list with larger values: 3600 is allowed here and refused there, while 1200
// is allowed there and refused here.
constexpr int32_t kDialInCallLimits[] = {0, 900, 1800, 3600, 7200, 14400, 28800};        // seconds

// The array's length is deduced, so an entry can be added to a list without touching this code.
// The search is linear and needs no sorted order.
template <size_t N>
bool _IsOneOf(int32_t value, const int32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// `*outModem` is written even when the read fails, so callers must look at the status before they
// trust the flag.
MXPStatus _ReadWANInterface(BaseStation* model, const char* keyPath, bool* outModem) {
  int32_t wanInterface = 0;
  const MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("waIn"), &wanInterface);
  *outModem = wanInterface == kModemInterface;
  return status;
}

// The dial string check of "moPN" and "moAP": a string that is too long
// gives "gErC", one with another character "gErE"; the check's status is
// the validator's.
MXPStatus _ReportDialString(const std::string& text, MXPPropertyCode property, Problems* problems) {
  // The status is returned as well as the problem being added, so a refused dial string ends its
  // validator with an error. The length and number checks below return kMXPStatus_NoError beside
  // their problem.
  const MXPStatus status = BSCheckDialString(text);
  if (status == kMXPStatus_SizeOutOfRange) BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  if (status == kMXPStatus_BadDeviceText) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  return status;
}

// A modem text read before "waIn": `problem` when the modem is in use and the
// text is longer than 255 bytes.
MXPStatus _ValidateModemText(BaseStation* model, const char* keyPath, MXPPropertyCode property, uint32_t problem,
                             Problems* problems) {
  std::string text;
  bool modem = false;
  // The text is read before the interface, so an unreadable text ends the validator with its
  // status even when the modem is not in use.
  MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  if (status == kMXPStatus_NoError) status = _ReadWANInterface(model, keyPath, &modem);
  if (status != kMXPStatus_NoError) return status;
  // The caller picks the problem code because the two users differ: a modem user name of 256 bytes
  // is "gErC", a modem password of 256 bytes is "gErE".
  if (modem && text.size() > kLongestText) BSPropertyProblems_Add(property, problem, problems);
  return kMXPStatus_NoError;
}

// A modem number read after "waIn": "gErE" when the modem is in use and
// `valid` refuses it.
template <typename Valid>
MXPStatus _ValidateModemNumber(BaseStation* model, const char* keyPath, MXPPropertyCode property, Valid valid,
                               Problems* problems) {
  bool modem = false;
  MXPStatus status = _ReadWANInterface(model, keyPath, &modem);
  // One return serves two outcomes: a failed read gives its status, and a WAN that does not use
  // the modem gives kMXPStatus_NoError. In both the number itself is never read, so an unreadable
  // one does no harm without a modem.
  if (status != kMXPStatus_NoError || !modem) return status;
  int32_t value = 0;
  status = Validation_ReadInt(model, keyPath, property, &value);
  if (status != kMXPStatus_NoError) return status;
  if (!valid(value)) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  return kMXPStatus_NoError;
}

// BSHasInternalModem also answers no for a null model, and it must stay first: the feature lookup
// dereferences the model.
bool _IsDialInAvailable(BaseStation* model, const char* keyPath) {
  return BSHasInternalModem(model, keyPath) && model->HasFeature(MXPCode("ReDI"));
}

// A dial-in text: set without dial-in is "gErD", longer than 255 bytes "gErC".
MXPStatus _ValidateDialInText(BaseStation* model, const char* keyPath, MXPPropertyCode property, Problems* problems) {
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  // An empty text passes before dial-in is looked at, so a device without dial-in may hold an
  // empty user name or password.
  if (status != kMXPStatus_NoError || text.empty()) return status;
  // Availability comes before length, so 256 bytes on a device without dial-in give "gErD" alone,
  // not "gErC" as well.
  if (!_IsDialInAvailable(model, keyPath)) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (text.size() > kLongestText) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  }
  return kMXPStatus_NoError;
}

// A dial-in number, checked only while dial-in is available.
template <typename Valid>
MXPStatus _ValidateDialInNumber(BaseStation* model, const char* keyPath, MXPPropertyCode property, Valid valid,
                                Problems* problems) {
  // Unlike a text, a number on a device without dial-in is skipped silently: 8 rings there are no
  // problem.
  if (!_IsDialInAvailable(model, keyPath)) return kMXPStatus_NoError;
  int32_t value = 0;
  const MXPStatus status = Validation_ReadInt(model, keyPath, property, &value);
  if (status != kMXPStatus_NoError) return status;
  if (!valid(value)) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  return kMXPStatus_NoError;
}

// This checks the length whatever the connection type. A validator that applies to PPPoE alone has
// to test for that before calling it.
MXPStatus _ValidateLongText(BaseStation* model, const char* keyPath, MXPPropertyCode property, Problems* problems) {
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  if (status != kMXPStatus_NoError) return status;
  if (text.size() > kLongestText) BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  return kMXPStatus_NoError;
}

// The common start of the IPv6 rules. `*outCheck` is false when the rule
// passes: no IPv6 on the device, or addresses assigned automatically.
MXPStatus _ReadIPv6Rule(BaseStation* model, const char* keyPath, MXPPropertyCode textCode, int32_t* outMode,
                        std::string* outText, bool* outCheck) {
  *outCheck = false;
  // On this path `*outMode` and `*outText` keep what the caller put in them, so they are
  // meaningful only while `*outCheck` is true.
  if (!model->HasFeature(MXPCode("ip6N"))) return kMXPStatus_NoError;
  bool automatic = false;
  // All three values are read before the automatic flag takes effect, so an unreadable address
  // text ends the rule with its status even when addresses are assigned automatically.
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("6cfg"), outMode);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("6aut"), &automatic);
  if (status == kMXPStatus_NoError) status = Validation_ReadText(model, keyPath, textCode, outText);
  *outCheck = status == kMXPStatus_NoError && !automatic;
  return status;
}

// An IPv6 address rule: the text of `textCode` must parse (an empty text is
// the all-zero address); in the modes `checked` says yes to, a special-purpose
// address without the exemptions `exemptFor` gives for the mode is "gErE".
template <typename Checked, typename Exempt>
MXPStatus _ValidateIPv6Address(BaseStation* model, const char* keyPath, MXPPropertyCode textCode,
                               MXPPropertyCode reportAs, Checked checked, Exempt exemptFor, Problems* problems) {
  int32_t mode = 0;
  std::string text;
  bool check = false;
  MXPStatus status = _ReadIPv6Rule(model, keyPath, textCode, &mode, &text, &check);
  // `check` is false both for a rule that passes and for a failed read; the status tells the two
  // apart, so returning it is right for both.
  if (!check) return status;
  // The zeros stand for an empty text, which skips the parser. In a checked mode the
  // special-purpose test then refuses it unless the unspecified address is exempt.
  uint8_t address[16] = {};
  if (!text.empty()) {
    // Parsing happens before the mode is looked at, so malformed text is reported in every mode:
    // "x" in mode 1 is "gErE" and ends the validator with the parser's status.
    status = Validation_ParseIPv6(text, address);
    if (status != kMXPStatus_NoError) {
      BSPropertyProblems_Add(reportAs, kBSProblem_Invalid, problems);
      return status;
    }
  }
  // For example, fe80::1 as a gateway is refused in mode 3, where nothing is exempt, and accepted
  // in mode 1, where link-local addresses are.
  if (checked(mode) && IPv6Address_IsSpecialPurpose(address, exemptFor(mode))) {
    BSPropertyProblems_Add(reportAs, kBSProblem_Invalid, problems);
  }
  return kMXPStatus_NoError;
}

// The code an address validator reports under: `own` when the key path names
// it, else the derived code that shares its rule.
MXPPropertyCode _ReportedCode(const char* keyPath, MXPPropertyCode own, MXPPropertyCode derived) {
  // Only the first four characters are compared, so whatever follows the code in the key path is
  // ignored. With `own` "6Wad", the path "bs6A" gives the derived code, and so does a null path.
  return keyPath && std::strncmp(keyPath, BSCodeText(own).c_str(), 4) == 0 ? own : derived;
}

bool _IsMode3Or5(int32_t mode) { return mode == 3 || mode == 5; }
// With no flag set, the unspecified address counts as special-purpose too, which makes an empty
// address a problem in modes 3 and 5.
uint32_t _NoExemption(int32_t) { return 0; }

}  // namespace

// A null model or a failing read counts as no modem, and the status is lost. Only bit 0 decides: a
// "hw01" of 2 means a modem, 1 means none.
bool BSHasInternalModem(BaseStation* model, const char* keyPath) {
  int32_t hardware = 0;
  return model && Validation_ReadInt(model, keyPath, MXPCode("hw01"), &hardware) == kMXPStatus_NoError &&
         (hardware & 1) == 0;
}

MXPStatus BSCheckDialString(std::string_view text) {
  // Characters are checked before the length, so a string that breaks both rules gives
  // kMXPStatus_BadDeviceText, and _ReportDialString turns that into "gErE" rather than "gErC".
  for (const char c : text) {
    if ((c >= '0' && c <= '9') || std::strchr("()*,-.", c) != nullptr) continue;
    return kMXPStatus_BadDeviceText;
  }
  return text.size() >= 256 ? kMXPStatus_SizeOutOfRange : kMXPStatus_NoError;
}

// The interface is read first, so without the modem an empty or unreadable number is no problem.
MXPStatus Validate_moPN(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("moPN");
  bool modem = false;
  MXPStatus status = _ReadWANInterface(model, keyPath, &modem);
  if (status != kMXPStatus_NoError || !modem) return status;
  std::string number;
  status = Validation_ReadText(model, keyPath, property, &number);
  if (status != kMXPStatus_NoError) return status;
  // BSCheckDialString accepts an empty text, so the required number needs its own test. The result
  // is "gErA" with kMXPStatus_NoError.
  if (number.empty()) {
    BSPropertyProblems_Add(property, kBSProblem_Required, problems);
    return kMXPStatus_NoError;
  }
  return _ReportDialString(number, property, problems);
}

// The order is the reverse of Validate_moPN: an unreadable prefix ends the validator even without
// the modem. An empty prefix passes, since it is optional.
MXPStatus Validate_moAP(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("moAP");
  std::string prefix;
  bool modem = false;
  MXPStatus status = Validation_ReadText(model, keyPath, property, &prefix);
  if (status == kMXPStatus_NoError) status = _ReadWANInterface(model, keyPath, &modem);
  if (status != kMXPStatus_NoError || !modem) return status;
  return _ReportDialString(prefix, property, problems);
}

MXPStatus Validate_moUN(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateModemText(model, keyPath, MXPCode("moUN"), kBSProblem_TooLong, problems);
}

MXPStatus Validate_moPW(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateModemText(model, keyPath, MXPCode("moPW"), kBSProblem_Invalid, problems);
}

MXPStatus Validate_moID(BaseStation* model, const char* keyPath, Problems* problems) {
  auto valid = [](int32_t seconds) { return _IsOneOf(seconds, kIdleDisconnectTimes); };
  return _ValidateModemNumber(model, keyPath, MXPCode("moID"), valid, problems);
}

MXPStatus Validate_moMP(BaseStation* model, const char* keyPath, Problems* problems) {
  auto valid = [](int32_t mode) { return mode == 1 || mode == 2; };
  return _ValidateModemNumber(model, keyPath, MXPCode("moMP"), valid, problems);
}

// The country is kept in two values, "moCC" and "moCI", but a problem with either is reported
// once, under "bsCC".
MXPStatus Validate_bsCC(BaseStation* model, const char* keyPath, Problems* problems) {
  bool modem = false;
  MXPStatus status = _ReadWANInterface(model, keyPath, &modem);
  if (status != kMXPStatus_NoError || !modem) return status;
  int32_t country = 0;
  int32_t countryIndex = 0;
  status = Validation_ReadInt(model, keyPath, MXPCode("moCC"), &country);
  // Both values are read before either is judged. If "moCI" cannot be read, a "moCC" of 99 is not
  // reported.
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("moCI"), &countryIndex);
  if (status != kMXPStatus_NoError) return status;
  // The casts turn a negative value into a very large one, -1 into 4294967295, so one comparison
  // refuses both ends. Valid are 0 to 98 and 0 to 37.
  if (static_cast<uint32_t>(country) > 98 || static_cast<uint32_t>(countryIndex) > 37) {
    BSPropertyProblems_Add(MXPCode("bsCC"), kBSProblem_Invalid, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_pdUN(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateDialInText(model, keyPath, MXPCode("pdUN"), problems);
}

MXPStatus Validate_pdPW(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateDialInText(model, keyPath, MXPCode("pdPW"), problems);
}

// Both ends are valid: 1 and 7 pass, 0 and 8 are "gErE".
MXPStatus Validate_pdAR(BaseStation* model, const char* keyPath, Problems* problems) {
  auto valid = [](int32_t rings) { return rings >= 1 && rings <= 7; };
  return _ValidateDialInNumber(model, keyPath, MXPCode("pdAR"), valid, problems);
}

MXPStatus Validate_pdID(BaseStation* model, const char* keyPath, Problems* problems) {
  auto valid = [](int32_t seconds) { return _IsOneOf(seconds, kIdleDisconnectTimes); };
  return _ValidateDialInNumber(model, keyPath, MXPCode("pdID"), valid, problems);
}

MXPStatus Validate_pdMC(BaseStation* model, const char* keyPath, Problems* problems) {
  auto valid = [](int32_t seconds) { return _IsOneOf(seconds, kDialInCallLimits); };
  return _ValidateDialInNumber(model, keyPath, MXPCode("pdMC"), valid, problems);
}

// The service name is checked on every kind of connection, whereas the PPPoE user name and
// password are checked only while PPPoE is in use.
MXPStatus Validate_peSN(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateLongText(model, keyPath, MXPCode("peSN"), problems);
}

// BSIsWANPPPoE answers no when one of its reads fails, so this validator then passes with
// kMXPStatus_NoError instead of returning the failure.
MXPStatus Validate_peUN(BaseStation* model, const char* keyPath, Problems* problems) {
  if (!BSIsWANPPPoE(model)) return kMXPStatus_NoError;
  return _ValidateLongText(model, keyPath, MXPCode("peUN"), problems);
}

MXPStatus Validate_pePW(BaseStation* model, const char* keyPath, Problems* problems) {
  if (!BSIsWANPPPoE(model)) return kMXPStatus_NoError;
  return _ValidateLongText(model, keyPath, MXPCode("pePW"), problems);
}

MXPStatus Validate_peID(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("peID");
  if (!BSIsWANPPPoE(model)) return kMXPStatus_NoError;
  int32_t seconds = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, property, &seconds);
  // 0 never disconnects, so it is done here and "wbEn" is not read.
  if (status != kMXPStatus_NoError || seconds == 0) return status;
  // A value outside the list returns at once, so the same value never gets both "gErE" and "WPND".
  if (!_IsOneOf(seconds, kIdleDisconnectTimes)) {
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
    return kMXPStatus_NoError;
  }
  // An idle disconnect leaves the device unreachable from the wide area.
  bool wideArea = false;
  status = Validation_ReadBool(model, keyPath, MXPCode("wbEn"), &wideArea);
  if (status != kMXPStatus_NoError) return status;
  // The value itself is valid here; the conflict is with wide-area access. 300 seconds give "WPND"
  // with "wbEn" on and nothing with it off.
  if (wideArea) BSPropertyProblems_Add(property, MXPCode("WPND"), problems);
  return kMXPStatus_NoError;
}

// The text is read from "6Wad" even when the key path names "bs6A"; only the code of the report
// changes.
MXPStatus Validate_6Wad(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateIPv6Address(model, keyPath, MXPCode("6Wad"), _ReportedCode(keyPath, MXPCode("6Wad"), MXPCode("bs6A")),
                              _IsMode3Or5, _NoExemption, problems);
}

MXPStatus Validate_6Lad(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateIPv6Address(model, keyPath, MXPCode("6Lad"), MXPCode("6Lad"), _IsMode3Or5, _NoExemption,
                              problems);
}

MXPStatus Validate_6PDa(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateIPv6Address(model, keyPath, MXPCode("6PDa"), _ReportedCode(keyPath, MXPCode("6PDa"), MXPCode("bs6P")),
                              _IsMode3Or5, _NoExemption, problems);
}

// The gateway is also checked in mode 1, where the WAN, LAN and prefix rules only require a text
// that parses.
MXPStatus Validate_6Wgw(BaseStation* model, const char* keyPath, Problems* problems) {
  auto checked = [](int32_t mode) { return mode == 1 || _IsMode3Or5(mode); };
  // Modes 1 and 5 take the unspecified address and a link-local gateway.
  auto exemptFor = [](int32_t mode) -> uint32_t {
    // This is asked only for modes 1, 3 and 5, so "not 3" means 1 or 5. An empty gateway therefore
    // passes in those two and is refused in mode 3, while ::1 is refused in all three.
    return mode == 3 ? 0 : kIPv6SpecialFlag_AllowUnspecified | kIPv6SpecialFlag_AllowLinkLocal;
  };
  return _ValidateIPv6Address(model, keyPath, MXPCode("6Wgw"), MXPCode("6Wgw"), checked, exemptFor, problems);
}

// The rule starts like the IPv6 ones, with the same feature, mode and automatic flag, but the text
// is an IPv4 address.
MXPStatus Validate_6Wte(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("6Wte");
  int32_t mode = 0;
  std::string text;
  bool check = false;
  MXPStatus status = _ReadIPv6Rule(model, keyPath, property, &mode, &text, &check);
  if (!check) return status;
  uint32_t address = 0;
  if (!text.empty()) {
    status = Validation_ParseIPv4(text, &address);
    if (status != kMXPStatus_NoError) {
      BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
      return status;
    }
  }
  uint8_t networkOrder[4];
  ByteOrder_WriteBig32(networkOrder, address);
  uint32_t special = 0;
  std::memcpy(&special, networkOrder, sizeof special);
  if (mode == 3 && IPv4Address_IsSpecialPurpose(special)) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  return kMXPStatus_NoError;
}
