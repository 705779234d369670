// Validators of the Internet (WAN) connection, the DNS servers, the DHCP
// service of the LAN and of the guest network, the default host, the port
// mappings and the router-mode combinations. All but the router mode
// validate device-wide properties. The validated setting's own IPv4 text
// that does not parse is its "gErE" and ends the validator with the
// parser's status (the device would refuse the whole write for it); a
// companion's text that does not parse ends it with no problem, since the
// companion's own validator reports it.
#include "device/basestation/basestation.h"
#include "device/properties/property_validation.h"
#include "device/properties/property_validators.h"

#include <string>

namespace {

using Problems = std::vector<BSPropertyProblem>;

constexpr int32_t kWANInterfaceEthernet = 16;
constexpr int32_t kWANInterfaceModem = 4;
constexpr int32_t kWANConfigManual = 0x400;
// DHCP and PPPoE share bit 0x100, so a plain nonzero test can't tell them apart. Compare the
// masked value with the whole constant: 0x900 & 0x300 is 0x100, which is nonzero but not DHCP.
constexpr int32_t kWANConfigDHCP = 0x300;  // both bits
constexpr int32_t kWANConfigPPPoE = 0x900;  // both bits
constexpr uint32_t kLinkLocalNetwork = 0xA9FE0000u;  // 169.254.0.0/16

// The primary radio's copy of a radio setting.
std::string _PrimaryRadioPath(const char* code) { return BaseStation::RadioPathForIndex(-1) + code; }

// Reads and parses an IPv4 text; an empty text is address 0. With a
// problem list the text is the validated setting's own, and one that does
// not parse is its "gErE".
MXPStatus _ReadAddress(BaseStation* model, const char* keyPath, MXPPropertyCode code, uint32_t* outAddress,
                       Problems* ownProblems = nullptr) {
  // The read status and the parse status are kept apart: a failed read returns before
  // `*outAddress` is written and adds no problem, so callers start their variables at 0 and test
  // the status before using them.
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, code, &text);
  if (status != kMXPStatus_NoError) return status;
  *outAddress = 0;
  // The parser is skipped for an empty text, so an unset address comes back as 0 with a success
  // status. Callers decide what 0 means: no DNS server in `Validate_waD1`, but an error in
  // `Validate_waIP`.
  const MXPStatus parsed = text.empty() ? kMXPStatus_NoError : Validation_ParseIPv4(text, outAddress);
  if (parsed != kMXPStatus_NoError && ownProblems) BSPropertyProblems_Add(code, kBSProblem_Invalid, ownProblems);
  return parsed;
}

bool _SameNetwork24(uint32_t a, uint32_t b) { return (a >> 8) == (b >> 8); }
uint32_t _LastOctet(uint32_t address) { return address & 0xFF; }

// An address a DHCP range may begin or end with.
bool _IsUsableRangeAddress(uint32_t address) {
  const uint32_t first = address >> 24;
  return address != 0 && address != 0xFFFFFFFFu && !(first >= 224 && first <= 239) && _LastOctet(address) != 0 &&
         _LastOctet(address) != 255;
}

// Looser than the range test: the last octet isn't looked at, because a host outside the LAN may
// sit in a larger network and end in 0 or 255.
bool _IsBroadcastOrMulticast(uint32_t address) {
  return address == 0xFFFFFFFFu || Validation_IsMulticastIPv4(address);
}

// The WAN configuration bits; `manual` tells whether bit 0x400 is set.
MXPStatus _ReadManualWAN(BaseStation* model, const char* keyPath, bool* manual) {
  int32_t config = 0;
  // `*manual` is written even if this read fails, so callers must test the status before they
  // trust the flag.
  const MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("waCV"), &config);
  *manual = (config & kWANConfigManual) != 0;
  return status;
}

// A text that is too long gives "gErC".
MXPStatus _ValidateTextLength(BaseStation* model, const char* keyPath, MXPPropertyCode property, size_t longest,
                              Problems* problems) {
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  if (status != kMXPStatus_NoError) return status;
  // The length counts bytes, not characters, and `longest` itself still passes: with a limit of
  // 63, a text of 63 bytes is accepted and one of 64 is reported.
  if (text.size() > longest) BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  return kMXPStatus_NoError;
}

// A DHCP server message: "gErD" without its capability, else "gErC" above 255 bytes.
MXPStatus _ValidateDHCPMessage(BaseStation* model, const char* keyPath, MXPPropertyCode property,
                               MXPPropertyCode capability, Problems* problems) {
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &text);
  // An empty message passes before the capability is looked at, so a device without the capability
  // shows no problem as long as the message is unset.
  if (status != kMXPStatus_NoError || text.empty()) return status;
  // The capability goes first and the length is its alternative, so an overlong message on a
  // device without the capability gets one problem, not two.
  if (!model->HasFeature(capability)) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (text.size() > 255) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  }
  return kMXPStatus_NoError;
}

// A lease time in seconds below 600 gives "gErB"; `zeroPasses` for the guest network.
MXPStatus _ValidateLeaseTime(BaseStation* model, const char* keyPath, MXPPropertyCode property, bool zeroPasses,
                             Problems* problems) {
  int32_t lease = 0;
  const MXPStatus status = Validation_ReadInt(model, keyPath, property, &lease);
  if (status != kMXPStatus_NoError) return status;
  // The comparison is unsigned, so a stored value with its top bit set counts as a very long lease
  // rather than a negative one.
  const uint32_t seconds = static_cast<uint32_t>(lease);
  // 599 is reported and 600 passes. A lease of 0 passes only where the caller sets `zeroPasses`,
  // as `Validate_gnLe` does and `Validate_dhLe` does not.
  if (seconds < 600 && !(zeroPasses && seconds == 0)) BSPropertyProblems_Add(property, kBSProblem_TooShort, problems);
  return kMXPStatus_NoError;
}

// Whether the guest-network rules apply: the guest network on, with NAT.
MXPStatus _ReadGuestRulesApply(BaseStation* model, const char* keyPath, bool* outApply) {
  bool nat = false;
  const MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("raNA"), &nat);
  *outApply = status == kMXPStatus_NoError && nat && model->IsGuestNetworkEnabled();
  return status;
}

// The LAN's DHCP range as the two range validators read it.
struct LANRange {
  // Both ends and the WAN address are plain integers with the last octet in the low byte, which
  // the shifts and masks of the range rules rely on. A `wanAddress` of 0 means that its text is
  // empty or reads as 0.0.0.0.
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t wanAddress = 0;
};

// Steps shared by the begin and the end of the LAN range. `*outCheck` is
// false when the range passes before its own rules: the DHCP service off,
// an end the other row's validator reports, a problem already added.
MXPStatus _ReadLANRange(BaseStation* model, const char* keyPath, bool validatingBegin, LANRange* range,
                        bool* outCheck, Problems* problems) {
  *outCheck = false;
  // With the DHCP service off the range isn't in use, so neither end is parsed and leftover texts
  // raise no problem.
  bool dhcp = false;
  MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("raDS"), &dhcp);
  if (status != kMXPStatus_NoError || !dhcp) return status;
  const MXPPropertyCode own = validatingBegin ? MXPCode("dhBg") : MXPCode("dhEn");
  // Both ends are read in the same order whichever one is validated, because the later rules need
  // the pair. If the begin does not parse while the end is validated, the run stops there and
  // leaves the problem to the begin's own run.
  for (const MXPPropertyCode code : {MXPCode("dhBg"), MXPCode("dhEn")}) {
    std::string text;
    status = Validation_ReadText(model, keyPath, code, &text);
    if (status != kMXPStatus_NoError) return status;
    // The text goes straight to the parser, without the rule of `_ReadAddress` that an empty text
    // is address 0.
    status = Validation_ParseIPv4(text, code == MXPCode("dhBg") ? &range->begin : &range->end);
    if (status != kMXPStatus_NoError) {
      if (code == own) BSPropertyProblems_Add(own, kBSProblem_Invalid, problems);
      return status;
    }
  }
  // No problem list is passed, so a WAN address that does not parse ends the run without blaming
  // the range for it.
  status = _ReadAddress(model, keyPath, MXPCode("waIP"), &range->wanAddress);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t ownAddress = validatingBegin ? range->begin : range->end;
  const uint32_t otherAddress = validatingBegin ? range->end : range->begin;
  // The validated end is judged before the other one, so its own problem is added even when both
  // are unusable. The status is a success either way, which is why the caller must also look at
  // `*outCheck`.
  if (!_IsUsableRangeAddress(ownAddress)) {
    BSPropertyProblems_Add(own, kBSProblem_Invalid, problems);
    return kMXPStatus_NoError;
  }
  *outCheck = _IsUsableRangeAddress(otherAddress);
  return kMXPStatus_NoError;
}

// The LAN range against the WAN network, checked only while nothing about
// the network mode changed since the device was read.
MXPStatus _ValidateLANRangeAgainstWAN(BaseStation* model, const char* keyPath, const LANRange& range,
                                      MXPPropertyCode property, Problems* problems) {
  int32_t editedConfig = 0;
  int32_t deviceConfig = 0;
  int32_t editedMode = 0;
  int32_t deviceMode = 0;
  // The network mode is read from the primary radio and not through `keyPath`, which leads to the
  // device-wide settings.
  const std::string modePath = _PrimaryRadioPath("bsNM");
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("waCV"), &editedConfig);
  if (status == kMXPStatus_NoError) {
    // Same setting as the line above but with its original value, so the two can be compared to
    // see what the user has edited.
    status = model->GetPropertyInt(Validation_CompanionPath(keyPath, MXPCode("waCV")).c_str(), &deviceConfig,
                                   eWhichValue_Original);
  }
  if (status == kMXPStatus_NoError) status = model->GetPropertyInt(modePath.c_str(), &editedMode, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyInt(modePath.c_str(), &deviceMode, eWhichValue_Original);
  }
  if (status != kMXPStatus_NoError) return status;
  const bool modeUnchanged = editedMode == deviceMode;
  // If the device had a manual configuration, the check is also dropped once the edited one has
  // bit 0x100, which DHCP and PPPoE share: 0x400 edited to 0x300 skips it. If the device was not
  // manual, only a changed network mode skips it.
  const bool check = (deviceConfig & kWANConfigManual) ? modeUnchanged && !(editedConfig & 0x100) : modeUnchanged;
  if (!check) return kMXPStatus_NoError;

  bool nat = false;
  status = Validation_ReadBool(model, keyPath, MXPCode("raNA"), &nat);
  if (status != kMXPStatus_NoError) return status;
  const uint32_t wanOctet = _LastOctet(range.wanAddress);
  // With NAT the range must lie outside the WAN's /24; testing `range.end` is enough since the
  // caller has made sure both ends share one. Without NAT only last octets are compared: a WAN
  // address ending in .50 collides with a range from .2 to .200. An unset WAN address has last
  // octet 0, below any usable begin.
  const bool collides = nat ? _SameNetwork24(range.end, range.wanAddress)
                            : wanOctet >= _LastOctet(range.begin) && wanOctet <= _LastOctet(range.end);
  if (collides) BSPropertyProblems_Add(property, MXPCode("dcWW"), problems);
  return kMXPStatus_NoError;
}

// The begin or the end of the LAN range: one /24 network that does not end
// at .1 and is not reversed (else "dhRa" under the end), then against the
// WAN network.
MXPStatus _ValidateLANRange(BaseStation* model, const char* keyPath, bool validatingBegin, Problems* problems) {
  // Runs once for each end, with the same pair of addresses but a different `own`. A success
  // status with `check` false means the range rules must not run, for instance because the DHCP
  // service is off.
  LANRange range;
  bool check = false;
  const MXPStatus status = _ReadLANRange(model, keyPath, validatingBegin, &range, &check, problems);
  if (status != kMXPStatus_NoError || !check) return status;
  const uint32_t own = validatingBegin ? range.begin : range.end;
  if (!_SameNetwork24(range.begin, range.end) || _LastOctet(own) == 1 ||
      _LastOctet(range.begin) > _LastOctet(range.end)) {
    if (!validatingBegin) BSPropertyProblems_Add(MXPCode("dhEn"), MXPCode("dhRa"), problems);
    return kMXPStatus_NoError;
  }
  return _ValidateLANRangeAgainstWAN(model, keyPath, range, validatingBegin ? MXPCode("dhBg") : MXPCode("dhEn"),
                                     problems);
}

// Reads a guest range end; a failed read or an empty text stands for `fallback`.
MXPStatus _ReadGuestRangeAddress(BaseStation* model, const char* keyPath, MXPPropertyCode code, const char* fallback,
                                 uint32_t* outAddress) {
  std::string text;
  // The read status is dropped on purpose of the fallback, so a status other than success from
  // this function always comes from parsing.
  if (Validation_ReadText(model, keyPath, code, &text) != kMXPStatus_NoError || text.empty()) text = fallback;
  return Validation_ParseIPv4(text, outAddress);
}

}  // namespace

// Answers false for a null model and when either setting cannot be read, so a caller that must
// tell a failed read from another link type has to read the settings itself.
bool BSIsWANPPPoE(BaseStation* model) {
  if (!model) return false;
  int32_t interface = 0;
  int32_t config = 0;
  return model->GetPropertyIntForCode(MXPCode("waIn"), &interface, eWhichValue_Current) == kMXPStatus_NoError &&
         model->GetPropertyIntForCode(MXPCode("waCV"), &config, eWhichValue_Current) == kMXPStatus_NoError &&
         interface == kWANInterfaceEthernet && (config & kWANConfigPPPoE) == kWANConfigPPPoE;
}

MXPStatus Validate_waCV(BaseStation* model, const char* keyPath, Problems* problems) {
  int32_t config = 0;
  int32_t interface = 0;
  // The reads are chained: each one runs only while those before it succeeded, and the first
  // failure is returned without a problem being added.
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("waCV"), &config);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("waIn"), &interface);
  if (status != kMXPStatus_NoError) return status;
  // Bit 0x800 is one of the two PPPoE bits; such a configuration and any link other than Ethernet
  // pass without further rules.
  if (interface != kWANInterfaceEthernet || (config & 0x800)) return kMXPStatus_NoError;
  bool nat = false;
  bool dhcp = false;
  int32_t ipv6Mode = 0;
  bool ipv6Automatic = false;
  status = Validation_ReadBool(model, keyPath, MXPCode("raNA"), &nat);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("raDS"), &dhcp);
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("6cfg"), &ipv6Mode);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("6aut"), &ipv6Automatic);
  if (status != kMXPStatus_NoError) return status;
  // The conflict needs all three: the WAN address obtained by DHCP, NAT off and the device's own
  // DHCP service on. With 0x300 in "waCV", turning NAT on or the service off clears it.
  if ((config & kWANConfigDHCP) == kWANConfigDHCP && !nat && dhcp) {
    BSPropertyProblems_Add(MXPCode("waCV"), MXPCode("DHSt"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_waD1(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("waD1");
  uint32_t first = 0;
  MXPStatus status = _ReadAddress(model, keyPath, property, &first, problems);
  if (status != kMXPStatus_NoError) return status;
  // A first server that is set is judged by itself, and the second one is not read at all. The
  // rest of the validator deals only with a missing first server.
  if (first != 0) {
    if (_IsBroadcastOrMulticast(first)) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
    return kMXPStatus_NoError;
  }
  if (!model->HasFeature(MXPCode("SySt"))) return kMXPStatus_NoError;
  uint32_t second = 0;
  bool manual = false;
  status = _ReadAddress(model, keyPath, MXPCode("waD2"), &second);
  if (status == kMXPStatus_NoError) status = _ReadManualWAN(model, keyPath, &manual);
  if (status != kMXPStatus_NoError) return status;
  // "nDNS" needs both servers empty and a manual configuration, and the user can silence it. One
  // filled server is enough, and a configuration without bit 0x400 may leave both empty.
  if (second == 0 && manual && !BSIsProblemIgnored(model, MXPCode("nDNS"))) {
    BSPropertyProblems_Add(property, MXPCode("nDNS"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_waD2(BaseStation* model, const char* keyPath, Problems* problems) {
  uint32_t second = 0;
  const MXPStatus status = _ReadAddress(model, keyPath, MXPCode("waD2"), &second, problems);
  if (status != kMXPStatus_NoError) return status;
  // An empty second server is address 0 and passes; that both are missing is reported by
  // `Validate_waD1`, under the first.
  if (second != 0 && _IsBroadcastOrMulticast(second)) {
    BSPropertyProblems_Add(MXPCode("waD2"), kBSProblem_Invalid, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_waIP(BaseStation* model, const char* keyPath, Problems* problems) {
  // Without a manual configuration the address is not entered by the user, so its text is not even
  // read and a leftover value cannot raise a problem.
  bool manual = false;
  MXPStatus status = _ReadManualWAN(model, keyPath, &manual);
  if (status != kMXPStatus_NoError || !manual) return status;
  // An empty address is 0.0.0.0 (the device is sent zero), which a manual
  // configuration cannot use.
  uint32_t address = 0;
  status = _ReadAddress(model, keyPath, MXPCode("waIP"), &address, problems);
  if (status != kMXPStatus_NoError) return status;
  // Reached only with a text that parsed or was empty; one that did not parse already has its
  // problem from `_ReadAddress`, so it isn't reported twice.
  if (!Validation_IsUnicastIPv4(address)) BSPropertyProblems_Add(MXPCode("waIP"), kBSProblem_Invalid, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_waSM(BaseStation* model, const char* keyPath, Problems* problems) {
  bool manual = false;
  MXPStatus status = _ReadManualWAN(model, keyPath, &manual);
  if (status != kMXPStatus_NoError || !manual) return status;
  // The text is read here and not through `_ReadAddress`, which would turn an empty mask into 0
  // and let it pass.
  std::string text;
  status = Validation_ReadText(model, keyPath, MXPCode("waSM"), &text);
  if (status != kMXPStatus_NoError) return status;
  uint32_t mask = 0;
  const MXPStatus parsed = text.empty() ? kMXPStatus_NoError : Validation_ParseIPv4(text, &mask);
  // An empty mask and one that does not parse get the same problem but differ in status: the empty
  // one returns success, the other the parser's status.
  if (text.empty() || parsed != kMXPStatus_NoError) {
    BSPropertyProblems_Add(MXPCode("waSM"), kBSProblem_Invalid, problems);
  }
  return parsed;
}

MXPStatus Validate_waRA(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("waRA");
  bool manual = false;
  MXPStatus status = _ReadManualWAN(model, keyPath, &manual);
  if (status != kMXPStatus_NoError || !manual) return status;
  uint32_t mask = 0;
  uint32_t router = 0;
  uint32_t address = 0;
  // The router first, so that its own text is judged whatever the mask's.
  status = _ReadAddress(model, keyPath, property, &router, problems);
  // An empty mask becomes 0, which makes both sides of the comparison below 0, so the router
  // raises no mismatch because of it; `Validate_waSM` reports the mask.
  if (status == kMXPStatus_NoError) status = _ReadAddress(model, keyPath, MXPCode("waSM"), &mask);
  if (status == kMXPStatus_NoError) status = _ReadAddress(model, keyPath, MXPCode("waIP"), &address);
  if (status != kMXPStatus_NoError) return status;
  if (!Validation_IsUnicastIPv4(router)) {
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  } else if ((router & mask) != (address & mask) && (address & 0xFFFF0000u) != kLinkLocalNetwork) {
    // A self-assigned (link-local) WAN address is exempt, whatever the mask.
    BSPropertyProblems_Add(property, MXPCode("rsMM"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_waDC(BaseStation* model, const char* keyPath, Problems* problems) {
  // Checked whatever the WAN configuration is, unlike the manual address settings.
  return _ValidateTextLength(model, keyPath, MXPCode("waDC"), 63, problems);
}

MXPStatus Validate_waDN(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateTextLength(model, keyPath, MXPCode("waDN"), 256, problems);
}

MXPStatus Validate_dhBg(BaseStation* model, const char* keyPath, Problems* problems) {
  // `true` selects the begin as the validated end; `Validate_dhEn` passes false and is the one
  // that reports "dhRa".
  return _ValidateLANRange(model, keyPath, true, problems);
}

MXPStatus Validate_dhEn(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateLANRange(model, keyPath, false, problems);
}

MXPStatus Validate_dhLe(BaseStation* model, const char* keyPath, Problems* problems) {
  bool dhcp = false;
  const MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("raDS"), &dhcp);
  if (status != kMXPStatus_NoError || !dhcp) return status;
  // A lease of 0 counts as too short here, unlike in the guest network.
  return _ValidateLeaseTime(model, keyPath, MXPCode("dhLe"), false, problems);
}

MXPStatus Validate_dhMg(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateDHCPMessage(model, keyPath, MXPCode("dhMg"), MXPCode("DMes"), problems);
}

MXPStatus Validate_dh95(BaseStation* model, const char* keyPath, Problems* problems) {
  // The same code names both the setting and the capability that allows it.
  return _ValidateDHCPMessage(model, keyPath, MXPCode("dh95"), MXPCode("dh95"), problems);
}

MXPStatus Validate_bsGD(BaseStation* model, const char* keyPath, Problems* problems) {
  // The guest range is read from "gnBg" and "gnEn", but its problems are all put under this one
  // property.
  const MXPPropertyCode property = MXPCode("bsGD");
  bool apply = false;
  MXPStatus status = _ReadGuestRulesApply(model, keyPath, &apply);
  if (status != kMXPStatus_NoError || !apply) return status;
  // A guest range end that does not parse is reported and ends the validator.
  auto readGuest = [&](MXPPropertyCode code, const char* fallback, uint32_t* outAddress) {
    const MXPStatus parsed = _ReadGuestRangeAddress(model, keyPath, code, fallback, outAddress);
    if (parsed != kMXPStatus_NoError) BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
    return parsed;
  };
  uint32_t guestBegin = 0;
  uint32_t guestEnd = 0;
  // The begin comes first and a failure skips the end, so two texts that do not parse still give
  // one problem.
  status = readGuest(MXPCode("gnBg"), "172.16.42.2", &guestBegin);
  if (status == kMXPStatus_NoError) status = readGuest(MXPCode("gnEn"), "172.16.42.200", &guestEnd);
  if (status != kMXPStatus_NoError) return status;
  std::string lanText;
  status = Validation_ReadText(model, keyPath, MXPCode("dhBg"), &lanText);
  if (status != kMXPStatus_NoError) return status;
  uint32_t lanBegin = 0;
  uint32_t wanAddress = 0;
  // An empty LAN begin is compared as 10.0.1.2. One that does not parse ends the validator with no
  // problem here, as it is not the guest network's fault.
  status = Validation_ParseIPv4(lanText.empty() ? "10.0.1.2" : lanText, &lanBegin);
  if (status == kMXPStatus_NoError) status = _ReadAddress(model, keyPath, MXPCode("waIP"), &wanAddress);
  if (status != kMXPStatus_NoError) return status;

  if (!_IsUsableRangeAddress(guestEnd)) {
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
    return kMXPStatus_NoError;
  }
  if (!_IsUsableRangeAddress(guestBegin)) return kMXPStatus_NoError;
  if (!_SameNetwork24(guestBegin, guestEnd) || _LastOctet(guestEnd) == 1 ||
      _LastOctet(guestEnd) < _LastOctet(guestBegin)) {
    BSPropertyProblems_Add(property, MXPCode("dhRa"), problems);
  }
  // Only the end stands for the guest range in this and the WAN comparison, even when the test
  // above found the two ends in different networks.
  if (_SameNetwork24(guestEnd, lanBegin)) BSPropertyProblems_Add(property, MXPCode("gnDh"), problems);
  if (_SameNetwork24(guestEnd, wanAddress)) BSPropertyProblems_Add(property, MXPCode("dcWW"), problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_gnLe(BaseStation* model, const char* keyPath, Problems* problems) {
  bool apply = false;
  const MXPStatus status = _ReadGuestRulesApply(model, keyPath, &apply);
  if (status != kMXPStatus_NoError || !apply) return status;
  return _ValidateLeaseTime(model, keyPath, MXPCode("gnLe"), true, problems);
}

MXPStatus Validate_gnMg(BaseStation* model, const char* keyPath, Problems* problems) {
  bool apply = false;
  const MXPStatus status = _ReadGuestRulesApply(model, keyPath, &apply);
  if (status != kMXPStatus_NoError || !apply) return status;
  // Only the length is judged: unlike `Validate_dhMg`, no capability is asked for.
  return _ValidateTextLength(model, keyPath, MXPCode("gnMg"), 255, problems);
}

MXPStatus Validate_gn95(BaseStation* model, const char* keyPath, Problems* problems) {
  bool apply = false;
  const MXPStatus status = _ReadGuestRulesApply(model, keyPath, &apply);
  if (status != kMXPStatus_NoError || !apply) return status;
  return _ValidateTextLength(model, keyPath, MXPCode("gn95"), 255, problems);
}

MXPStatus Validate_nDMZ(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("nDMZ");
  std::string hostText;
  MXPStatus status = Validation_ReadText(model, keyPath, property, &hostText);
  // An empty text means that no default host is set, which passes on a device without the
  // capability too.
  if (status != kMXPStatus_NoError || hostText.empty()) return status;
  uint32_t host = 0;
  // The outcome is kept and not returned, so that a missing capability is reported in preference
  // to a malformed address.
  const bool parsed = Validation_ParseIPv4(hostText, &host) == kMXPStatus_NoError;
  uint32_t mask = 0;
  uint32_t lanBegin = 0;
  std::string text;
  // The mask and the LAN begin define the network the host must be in. If either cannot be read or
  // parsed, the validator ends with that status and adds no problem to the host.
  status = Validation_ReadText(model, keyPath, MXPCode("dhSN"), &text);
  if (status == kMXPStatus_NoError) status = Validation_ParseIPv4(text, &mask);
  if (status == kMXPStatus_NoError) status = Validation_ReadText(model, keyPath, MXPCode("dhBg"), &text);
  if (status == kMXPStatus_NoError) status = Validation_ParseIPv4(text, &lanBegin);
  if (status != kMXPStatus_NoError) return status;
  if (!model->HasFeature(MXPCode("NDeH"))) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (!parsed || !Validation_IsUnicastIPv4(host) || (host & mask) != (lanBegin & mask)) {
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_pmTa(BaseStation* model, const char* keyPath, Problems* problems) {
  wb::ValuePtr mappings;
  const MXPStatus status =
      model->GetPropertyCF(Validation_CompanionPath(keyPath, MXPCode("pmTa")).c_str(), &mappings, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // A missing value or one that is not an array counts as no mappings and passes. A list of 20 is
  // accepted, one of 21 is reported.
  const wb::Array* list = mappings ? mappings->asArray() : nullptr;
  if (list && list->count() > 20) BSPropertyProblems_Add(MXPCode("pmTa"), kBSProblem_TooMany, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_bsRM(BaseStation* model, const char* keyPath, Problems* problems) {
  bool dhcp = false;
  bool nat = false;
  int32_t interface = 0;
  int32_t stationType = 0;
  // The router mode is not a device-wide property, so these device-wide settings are fetched by
  // code and not as companions of `keyPath`; only "raSt" is read next to the mode.
  MXPStatus status = model->GetPropertyBoolForCode(MXPCode("raDS"), &dhcp, eWhichValue_Current);
  if (status == kMXPStatus_NoError) status = model->GetPropertyBoolForCode(MXPCode("raNA"), &nat, eWhichValue_Current);
  if (status == kMXPStatus_NoError) {
    status = model->GetPropertyIntForCode(MXPCode("waIn"), &interface, eWhichValue_Current);
  }
  if (status == kMXPStatus_NoError) status = Validation_ReadInt(model, keyPath, MXPCode("raSt"), &stationType);
  if (status != kMXPStatus_NoError) return status;
  // The link is tested before the station type, so type 1 on PPPoE with NAT and DHCP both on has
  // no problem, though the same pair on another link gives "rmST". On PPPoE or a modem, one of the
  // two being off is enough for "rmBP".
  if (BSIsWANPPPoE(model) || interface == kWANInterfaceModem) {
    // The PPPoE and modem links need the device's own NAT and DHCP service.
    if (!(dhcp && nat)) BSPropertyProblems_Add(MXPCode("bsRM"), MXPCode("rmBP"), problems);
  } else if (stationType == 1 && (dhcp || nat)) {
    BSPropertyProblems_Add(MXPCode("bsRM"), MXPCode("rmST"), problems);
  }
  return kMXPStatus_NoError;
}
