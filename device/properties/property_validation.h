#pragma once
// Validation of the device model's settings: runs the validator of a
// property's descriptor row on every instance of the property (once per
// device, or once per radio for a radio property) and collects the problems
// as pairs of property code and problem code, each pair listed once, in the
// order first found. Validators never change the model; each read takes the
// model's lock for that read only.
#include "device/properties/property_info.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

// The generic problems, "gErA" to "gErH": their message key is the code itself.
inline constexpr uint32_t kBSProblem_Required = MXPCode("gErA");      // a required value is empty or missing
inline constexpr uint32_t kBSProblem_TooShort = MXPCode("gErB");      // shorter or smaller than its minimum
inline constexpr uint32_t kBSProblem_TooLong = MXPCode("gErC");       // a text longer than its maximum
inline constexpr uint32_t kBSProblem_Unsupported = MXPCode("gErD");   // set for a feature the device lacks
inline constexpr uint32_t kBSProblem_Invalid = MXPCode("gErE");       // an invalid value
inline constexpr uint32_t kBSProblem_AboveMaximum = MXPCode("gErF");  // a number above its maximum
inline constexpr uint32_t kBSProblem_BelowMinimum = MXPCode("gErG");  // a number below its minimum
inline constexpr uint32_t kBSProblem_TooMany = MXPCode("gErH");       // a list with too many entries

bool BSProblemCode_IsGeneric(uint32_t problem);
// The key of the problem's message: the generic code itself, else "vErr."
// followed by the code.
std::string BSProblemCode_MessageKey(uint32_t problem);

// A specific problem and the properties it is reported under.
struct BSSpecificProblem {
  uint32_t problem;
  MXPPropertyCode reportedUnder[3];  // unused entries are 0
};
std::span<const BSSpecificProblem> BSSpecificProblems();
// Whether validation reports the problem under the property: any generic
// problem, or a specific one under a property of its row.
bool BSProblemCode_IsReportedUnder(uint32_t problem, MXPPropertyCode property);

// Appends the pair unless an equal pair is listed. A pair that cannot be
// stored is dropped.
void BSPropertyProblems_Add(MXPPropertyCode property, uint32_t problem, std::vector<BSPropertyProblem>* problems);

// Whether the model's current "syIg" lists the problem code.
bool BSIsProblemIgnored(BaseStation* model, uint32_t problem);

// Runs the validator of the key path's row. kMXPStatus_MissingOrWrongType
// without a model, list, map, code or row; 0 for a row without a validator.
MXPStatus PropertyInfo_Validate(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems);

// Validates every instance of the property: the bare code for a device-wide
// property; for "mxTa" and every radio property, the code under each radio
// of "WiFi" in turn, stopping at the first radio that fails ("wdLs" only on
// the 2.4 GHz radio). Codes kept inside each radio that are not radio
// properties ("raLC", "bsWM", "bsRM", ...) are not validated.
MXPStatus PropertyInfo_ValidateAllInstances(BaseStation* model, MXPPropertyCode code,
                                            std::vector<BSPropertyProblem>* problems);
// The walk behind it: calls `visit` with the key path of each instance in
// turn and returns the first nonzero status.
MXPStatus PropertyInfo_ForEachInstance(BaseStation* model, MXPPropertyCode code,
                                       const std::function<MXPStatus(const char* keyPath)>& visit);

// Helpers of the validators.
// The companion's key path at the level of `keyPath`.
std::string Validation_CompanionPath(const char* keyPath, MXPPropertyCode companion);
// The companion's current (edited) value at the level of `keyPath`, through
// the model's typed getters.
MXPStatus Validation_ReadText(BaseStation* model, const char* keyPath, MXPPropertyCode code, std::string* out);
MXPStatus Validation_ReadBool(BaseStation* model, const char* keyPath, MXPPropertyCode code, bool* out);
MXPStatus Validation_ReadInt(BaseStation* model, const char* keyPath, MXPPropertyCode code, int32_t* out);
// Whether the setting `code` at the level of `keyPath` holds a value other
// than its built-in default, as edited or as read from the device. The model
// answers a setting the device never reported with that default, so a
// default alone does not show that the setting is set.
MXPStatus Validation_HasNonDefaultValue(BaseStation* model, const char* keyPath, MXPPropertyCode code, bool* outSet);
// Reads the text `textCode` at the level of `keyPath`: longer than `longest`
// bytes reports "gErC" under `reportAs`, and empty "gErA" when `required`.
MXPStatus Validation_CheckTextLength(BaseStation* model, const char* keyPath, MXPPropertyCode textCode,
                                     MXPPropertyCode reportAs, size_t longest, bool required,
                                     std::vector<BSPropertyProblem>* problems);
// Adds an ignorable problem unless "syIg" lists it.
void Validation_AddUnlessIgnored(BaseStation* model, MXPPropertyCode property, uint32_t problem,
                                 std::vector<BSPropertyProblem>* problems);
// Parses an IPv4 text as validation does: a port or prefix suffix is
// accepted and ignored; the first octet is the most significant byte. Text
// after them does not parse (kMXPStatus_Malformed).
MXPStatus Validation_ParseIPv4(const std::string& text, uint32_t* outAddress);
// The same for an IPv6 text, with its port, prefix and scope suffixes.
MXPStatus Validation_ParseIPv6(const std::string& text, uint8_t outAddress[16]);
// Not 0.0.0.0, not 255.255.255.255 and not in 224.0.0.0/4.
bool Validation_IsUnicastIPv4(uint32_t address);
bool Validation_IsMulticastIPv4(uint32_t address);
