// Validators of the device's identity texts and password, the streaming
// speaker, the shared disk, wide-area DNS-SD, the NAT and DHCP service
// warnings and syslog. All validate device-wide properties.
#include "device/basestation/basestation.h"
#include "device/mxp/mxp_header.h"
#include "device/properties/property_validation.h"
#include "device/properties/property_validators.h"

#include <string>

namespace {

using Problems = std::vector<BSPropertyProblem>;


// A speaker text and, when it is not empty, whether the speaker is present ("auPr").
MXPStatus _ReadSpeakerText(BaseStation* model, const char* keyPath, MXPPropertyCode code, std::string* outText,
                           bool* outSpeaker) {
  // `outSpeaker` is written only when the text was read and is not empty. The callers start it at
  // false and return early in the other cases, so they never judge a speaker that was not looked
  // up.
  const MXPStatus status = Validation_ReadText(model, keyPath, code, outText);
  if (status != kMXPStatus_NoError || outText->empty()) return status;
  return Validation_ReadBool(model, keyPath, MXPCode("auPr"), outSpeaker);
}

// An option of "usbF" that needs wide-area DNS-SD.
MXPStatus _ValidateUsbFOption(BaseStation* model, const char* keyPath, MXPPropertyCode property, int32_t bit,
                              Problems* problems) {
  // A device without this capability cannot have the problem, so the settings are not even read.
  if (!model->HasFeature(MXPCode("wHLN"))) return kMXPStatus_NoError;
  int32_t flags = 0;
  bool wideArea = false;
  MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("usbF"), &flags);
  // The reads are chained: the second runs only if the first succeeded, and the first failure is
  // returned without a problem being added.
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("wbEn"), &wideArea);
  if (status != kMXPStatus_NoError) return status;
  // Looks at one bit only. With "usbF" at 0x300 and "wbEn" off, the checks for 0x100 and for 0x200
  // each report under their own property.
  if ((flags & bit) != 0 && !wideArea) BSPropertyProblems_Add(property, MXPCode("rWAB"), problems);
  return kMXPStatus_NoError;
}

// The NAT and DHCP service warnings: both services on, with the device's
// companion setting (`test`) answering no.
template <typename Test>
MXPStatus _ValidateServiceWarning(BaseStation* model, const char* keyPath, MXPPropertyCode property, uint32_t problem,
                                  Test test, Problems* problems) {
  // Both capabilities are needed; lacking either one, the device gets no warning.
  if (!model->HasFeature(MXPCode("SySt")) || !model->HasFeature(MXPCode("SCoW"))) return kMXPStatus_NoError;
  bool nat = false;
  bool dhcp = false;
  bool companionSet = false;
  MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("raNA"), &nat);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("raDS"), &dhcp);
  // `test` runs only after both services were read. It has to fill the flag and return a status,
  // and a failure ends the check without a warning.
  if (status == kMXPStatus_NoError) status = test(&companionSet);
  if (status != kMXPStatus_NoError) return status;
  // A warning rather than an error: it is left out when the user chose to ignore it.
  if (nat && dhcp && !companionSet) Validation_AddUnlessIgnored(model, property, problem, problems);
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus Validate_syNm(BaseStation* model, const char* keyPath, Problems* problems) {
  // 64, one more than the input field allows: a 64-byte name that arrives by import passes.
  return Validation_CheckTextLength(model, keyPath, MXPCode("syNm"), MXPCode("syNm"), 64, true, problems);
}

MXPStatus Validate_syCt(BaseStation* model, const char* keyPath, Problems* problems) {
  return Validation_CheckTextLength(model, keyPath, MXPCode("syCt"), MXPCode("syCt"), 64, false, problems);
}

MXPStatus Validate_syLo(BaseStation* model, const char* keyPath, Problems* problems) {
  return Validation_CheckTextLength(model, keyPath, MXPCode("syLo"), MXPCode("syLo"), 128, false, problems);
}

// Passes two different codes, "ntSV" and "bsNP", where the other text checks pass the same code
// twice, so their order matters here.
MXPStatus Validate_bsNP(BaseStation* model, const char* keyPath, Problems* problems) {
  return Validation_CheckTextLength(model, keyPath, MXPCode("ntSV"), MXPCode("bsNP"), 255, false, problems);
}

// The tests form one chain, so a password gets at most one problem. 32 bytes pass and 33 are too
// long.
MXPStatus Validate_syPW(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("syPW");
  std::string password;
  const MXPStatus status = Validation_ReadText(model, keyPath, property, &password);
  if (status != kMXPStatus_NoError) return status;
  if (password.size() > 32) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  } else if (password.empty()) {
    // A configuration imported from a file may lack the password without being reported.
    if (!model->IsImportedFromFile()) BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  } else if (model->HasFeature(MXPCode("SySt")) && password == MXPDefaultDevicePassword()) {
    // Unlike the two problems above, this one can be ignored by the user. It is raised only on
    // devices with "SySt".
    Validation_AddUnlessIgnored(model, property, MXPCode("pubP"), problems);
  }
  return kMXPStatus_NoError;
}

// An empty name is accepted with or without a speaker. Otherwise a missing speaker comes first and
// hides the length check: 51 bytes without a speaker give only "unsupported".
MXPStatus Validate_auNN(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("auNN");
  std::string name;
  bool speaker = false;
  const MXPStatus status = _ReadSpeakerText(model, keyPath, property, &name, &speaker);
  if (status != kMXPStatus_NoError || name.empty()) return status;
  if (!speaker) {
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (name.size() > 50) {
    BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_auNP(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("auNP");
  std::string password;
  bool speaker = false;
  const MXPStatus status = _ReadSpeakerText(model, keyPath, property, &password, &speaker);
  if (status != kMXPStatus_NoError || password.empty()) return status;
  // Two separate tests, in contrast to Validate_auNN: a password of 33 bytes on a device without a
  // speaker is reported twice, as unsupported and as too long.
  if (!speaker) BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  if (password.size() > 32) BSPropertyProblems_Add(property, kBSProblem_TooLong, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_fssp(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("fssp");
  if (!model->IsFeatureAvailableForCode(property)) return kMXPStatus_NoError;
  std::string password;
  MXPStatus status = Validation_ReadText(model, keyPath, property, &password);
  if (status != kMXPStatus_NoError) return status;
  // The mode has an availability of its own. Where it is missing there is nothing to require a
  // password, and the mode must not be read.
  if (!model->IsFeatureAvailableForCode(MXPCode("bsFM"))) return kMXPStatus_NoError;
  int32_t mode = 0;
  // Read by code from the model, not through the key path, as the mode is a device-wide setting.
  status = model->GetPropertyIntForCode(MXPCode("bsFM"), &mode, eWhichValue_Current);
  if (status != kMXPStatus_NoError) return status;
  // Only mode 1 makes the password mandatory; in other modes an empty one passes.
  if (mode == 1 && password.empty()) BSPropertyProblems_Add(property, kBSProblem_Required, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_wbHN(BaseStation* model, const char* keyPath, Problems* problems) {
  if (!model->HasFeature(MXPCode("wHLN"))) return kMXPStatus_NoError;
  std::string host;
  bool wideArea = false;
  MXPStatus status = Validation_ReadText(model, keyPath, MXPCode("wbHN"), &host);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("wbEn"), &wideArea);
  if (status != kMXPStatus_NoError) return status;
  // An empty host name matters only while "wbEn" is on, and it is reported as too short rather
  // than as required.
  if (wideArea && host.empty()) BSPropertyProblems_Add(MXPCode("wbHN"), kBSProblem_TooShort, problems);
  return kMXPStatus_NoError;
}

MXPStatus Validate_wbAC(BaseStation* model, const char* keyPath, Problems* problems) {
  bool option = false;
  bool wideArea = false;
  MXPStatus status = Validation_ReadBool(model, keyPath, MXPCode("wbAC"), &option);
  if (status == kMXPStatus_NoError) status = Validation_ReadBool(model, keyPath, MXPCode("wbEn"), &wideArea);
  if (status != kMXPStatus_NoError) return status;
  // The capability is tested after the reads, so a failing read returns its status even on a
  // device without "wHLN". Validate_wbHN returns before reading in that case.
  if (model->HasFeature(MXPCode("wHLN")) && option && !wideArea) {
    BSPropertyProblems_Add(MXPCode("wbAC"), MXPCode("rWAB"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_bsWP(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateUsbFOption(model, keyPath, MXPCode("bsWP"), 0x100, problems);
}

MXPStatus Validate_bsWF(BaseStation* model, const char* keyPath, Problems* problems) {
  return _ValidateUsbFOption(model, keyPath, MXPCode("bsWF"), 0x200, problems);
}

MXPStatus Validate_bsSW(BaseStation* model, const char* keyPath, Problems* problems) {
  // The companion setting is bit 0 of "snAF". On a failed read `flags` may still be 0, but the
  // caller checks the status before it uses the answer.
  auto announced = [&](bool* out) {
    int32_t flags = 0;
    const MXPStatus status = Validation_ReadInt(model, keyPath, MXPCode("snAF"), &flags);
    *out = (flags & 1) != 0;
    return status;
  };
  return _ValidateServiceWarning(model, keyPath, MXPCode("bsSW"), MXPCode("waSN"), announced, problems);
}

MXPStatus Validate_bsWC(BaseStation* model, const char* keyPath, Problems* problems) {
  // The companion here is the boolean "waNM", so its reader can be passed on directly.
  auto natMode = [&](bool* out) { return Validation_ReadBool(model, keyPath, MXPCode("waNM"), out); };
  return _ValidateServiceWarning(model, keyPath, MXPCode("bsWC"), MXPCode("waCF"), natMode, problems);
}

MXPStatus Validate_slCl(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("slCl");
  std::string destination;
  MXPStatus status = Validation_ReadText(model, keyPath, property, &destination);
  // No destination is valid on each device, including those without "SysL".
  if (status != kMXPStatus_NoError || destination.empty()) return status;
  uint32_t address = 0;
  if (Validation_ParseIPv4(destination, &address) != kMXPStatus_NoError) {
    // A destination that is no address would leave the device logging nowhere.
    BSPropertyProblems_Add(property, kBSProblem_Invalid, problems);
    // The failed parse has become a problem in the list, so the parser's status is not returned.
    // This differs from the RADIUS server checks, which hand it on.
    return kMXPStatus_NoError;
  }
  if (!model->HasFeature(MXPCode("SysL"))) {
    // Reached only with a destination that parses; a malformed one is reported as invalid whether
    // or not the device has "SysL".
    BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (address == 0xFFFFFFFFu || Validation_IsMulticastIPv4(address)) {
    BSPropertyProblems_Add(property, MXPCode("slCI"), problems);
  }
  return kMXPStatus_NoError;
}

MXPStatus Validate_slvl(BaseStation* model, const char* keyPath, Problems* problems) {
  const MXPPropertyCode property = MXPCode("slvl");
  int32_t level = 0;
  MXPStatus status = Validation_ReadInt(model, keyPath, property, &level);
  // Level 0 is accepted on any device, before the capability is looked at.
  if (status != kMXPStatus_NoError || level == 0) return status;
  if (!model->HasFeature(MXPCode("SysL"))) {
    // The built-in level is not 0: only a level read or edited is set.
    bool set = false;
    status = Validation_HasNonDefaultValue(model, keyPath, property, &set);
    if (status != kMXPStatus_NoError) return status;
    if (set) BSPropertyProblems_Add(property, kBSProblem_Unsupported, problems);
  } else if (static_cast<uint32_t>(level) >= 8) {
    // Levels 1 to 7 pass. The cast to unsigned covers negative levels with the same comparison: -1
    // becomes 4294967295, which is not below 8.
    BSPropertyProblems_Add(property, MXPCode("slLI"), problems);
  }
  return kMXPStatus_NoError;
}
