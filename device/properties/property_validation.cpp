/*
 * Runs a property's validator at each place the property exists and gathers the findings as unique
 * pairs of property and problem. PropertyInfo_ValidateAllInstances gives the walk in
 * PropertyInfo_ForEachInstance a callback that passes each key path to PropertyInfo_Validate,
 * which finds the descriptor row and calls its validator. The returned status and the findings are
 * separate: findings go into the caller's list. The Validation_ helpers read neighbouring settings
 * at the same path level, so a check of one radio stays on that radio.
 */
#include "device/properties/property_validation.h"

#include "core/text/ip_address_text.h"
#include "device/basestation/basestation.h"
#include "device/basestation/basestation_internal.h"
#include "device/basestation/basestation_log.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bs_settings.h"

#include <algorithm>
#include <new>

namespace {

// Keep one row per problem, because BSProblemCode_IsReportedUnder answers from the first match.
// Slots not listed are filled with 0.
constexpr BSSpecificProblem kSpecificProblems[] = {
    {MXPCode("pubP"), {MXPCode("syPW")}},
    {MXPCode("rWAB"), {MXPCode("wbAC"), MXPCode("bsWP"), MXPCode("bsWF")}},
    {MXPCode("waSN"), {MXPCode("bsSW")}},
    {MXPCode("waCF"), {MXPCode("bsWC")}},
    {MXPCode("slCI"), {MXPCode("slCl")}},
    {MXPCode("slLI"), {MXPCode("slvl")}},
    {MXPCode("iw4K"), {MXPCode("bsSK"), MXPCode("bsGP")}},
    {MXPCode("iw1K"), {MXPCode("bsSK"), MXPCode("bsGP")}},
    {MXPCode("iWPA"), {MXPCode("bsSK"), MXPCode("bsGP")}},
    {MXPCode("iTSN"), {MXPCode("bsSK"), MXPCode("bsGP")}},
    {MXPCode("opNW"), {MXPCode("bsSM")}},
    {MXPCode("wsMU"), {MXPCode("bsSM")}},
    {MXPCode("mxNS"), {MXPCode("bsRC")}},
    {MXPCode("wdNS"), {MXPCode("raSt")}},
    {MXPCode("smNS"), {MXPCode("raSt")}},
    {MXPCode("ktTS"), {MXPCode("raKT")}},
    {MXPCode("ktTL"), {MXPCode("raKT")}},
    {MXPCode("w1Nd"), {MXPCode("wdLs")}},
    {MXPCode("mxEm"), {MXPCode("mxTa")}},
    {MXPCode("gnRn"), {MXPCode("bsGN")}},
    {MXPCode("wwNS"), {MXPCode("bsSM")}},
    {MXPCode("wdEn"), {MXPCode("bsSM")}},
    {MXPCode("wdFi"), {MXPCode("bs8M")}},
    {MXPCode("DHSt"), {MXPCode("waCV")}},
    {MXPCode("nDNS"), {MXPCode("waD1")}},
    {MXPCode("rsMM"), {MXPCode("waRA")}},
    {MXPCode("dcWW"), {MXPCode("dhBg"), MXPCode("dhEn"), MXPCode("bsGD")}},
    {MXPCode("dhRa"), {MXPCode("dhEn"), MXPCode("bsGD")}},
    {MXPCode("gnDh"), {MXPCode("bsGD")}},
    {MXPCode("rmST"), {MXPCode("bsRM")}},
    {MXPCode("rmBP"), {MXPCode("bsRM")}},
    {MXPCode("WPND"), {MXPCode("peID")}},
};

}  // namespace

bool BSProblemCode_IsGeneric(uint32_t problem) {
  // The eight codes differ just in the last letter, A to H, and form one numeric run; gEr@ and
  // gErI fall outside it. A further generic code has to extend the run and move the upper bound.
  return problem >= kBSProblem_Required && problem <= kBSProblem_TooMany;
}

std::string BSProblemCode_MessageKey(uint32_t problem) {
  return BSProblemCode_IsGeneric(problem) ? BSCodeText(problem) : "vErr." + BSCodeText(problem);
}

std::span<const BSSpecificProblem> BSSpecificProblems() { return kSpecificProblems; }

bool BSProblemCode_IsReportedUnder(uint32_t problem, MXPPropertyCode property) {
  if (BSProblemCode_IsGeneric(problem)) return true;
  for (const BSSpecificProblem& row : kSpecificProblems) {
    if (row.problem != problem) continue;
    for (MXPPropertyCode under : row.reportedUnder) {
      // Unused slots hold 0, so without the first test a property code of 0 would match them.
      if (under && under == property) return true;
    }
    return false;
  }
  return false;
}

void BSPropertyProblems_Add(MXPPropertyCode property, uint32_t problem, std::vector<BSPropertyProblem>* problems) {
  if (!problems) return;
  const BSPropertyProblem pair{property, problem};
  // The pair is compared as a whole: raNm can be listed with both gErA and gErC, but just once
  // with each.
  if (std::find(problems->begin(), problems->end(), pair) != problems->end()) return;
  try {
    // When memory runs out, push_back leaves the list as it was, so pairs found earlier survive
    // and the caller carries on.
    problems->push_back(pair);
  } catch (const std::bad_alloc&) {
    WB_LOG(basestation_core, kLogLevelError, "### validation: no room for problem %C of %C\n", problem, property);
  }
}

bool BSIsProblemIgnored(BaseStation* model, uint32_t problem) {
  if (!model) return false;
  // The lock covers both the read and the search below, since `ignored` is a plain pointer that
  // this function does not retain.
  BaseStation::Locker lock(*model);
  wb::Value* ignored = nullptr;
  if (model->GetPropertyForCode(MXPCode("syIg"), &ignored, eWhichValue_Current) != kMXPStatus_NoError || !ignored) {
    return false;
  }
  const wb::Dictionary* dictionary = ignored->asDictionary();
  const wb::Value* list = dictionary ? dictionary->get("problems") : nullptr;
  return BSProblems_IndexOf(list ? list->asArray() : nullptr, problem) >= 0;
}

MXPStatus PropertyInfo_Validate(BaseStation* model, const char* keyPath, std::vector<BSPropertyProblem>* problems) {
  if (!model || !problems || !keyPath) return kMXPStatus_MissingOrWrongType;
  const MXPPropertyCode code = PropertyInfo_CodeFromPath(keyPath);
  if (!code) return kMXPStatus_MissingOrWrongType;
  const PropertyInfo* row = PropertyInfoMap_Get().find(code);
  if (!row) return kMXPStatus_MissingOrWrongType;
  const PropertyValidateProc validate = PropertyInfo_GetValidator(row);
  if (!validate) return kMXPStatus_NoError;
  try {
    // A finding is not a failure: an empty syNm adds gErA and still returns 0.
    return validate(model, keyPath, problems);
  } catch (...) {
    // An exception from a validator ends here and becomes a status. Pairs it added before throwing
    // stay in the list.
    WB_LOG(basestation_core, kLogLevelError, "PropertyInfo_Validate(%s): exception thrown\n", keyPath);
    return kMXPStatus_DeviceNoMemory;
  }
}

MXPStatus PropertyInfo_ForEachInstance(BaseStation* model, MXPPropertyCode code,
                                       const std::function<MXPStatus(const char* keyPath)>& visit) {
  if (!model || !visit) return kMXPStatus_MissingOrWrongType;
  if (code != MXPCode("mxTa") && !BSIsRadioPropertyCode(code)) {
    // Without this test a code such as raLC would be visited under its bare code, as if it
    // belonged to the whole device.
    if (BaseStation::IsRadioCode(code)) return kMXPStatus_NoError;
    // The path text is a temporary that lasts until `visit` returns, so a visitor that keeps it
    // must copy it. The same holds for the radio paths below.
    return visit(BSCodeText(code).c_str());
  }
  const int radioCount = model->GetRadioCount();
  // -1 means no restriction. When the 2.4 GHz radio is radio 1, `only` is 1 for wdLs and radio 0
  // is skipped.
  const int only = code == MXPCode("wdLs") ? model->Get24GHzRadioIndex() : -1;
  for (int radio = 0; radio < radioCount; ++radio) {
    if (only >= 0 && radio != only) continue;
    const std::string path = BaseStation::RadioPathForIndex(radio) + BSCodeText(code);
    const MXPStatus status = visit(path.c_str());
    if (status != kMXPStatus_NoError) return status;
  }
  return kMXPStatus_NoError;
}

MXPStatus PropertyInfo_ValidateAllInstances(BaseStation* model, MXPPropertyCode code,
                                            std::vector<BSPropertyProblem>* problems) {
  if (!problems) return kMXPStatus_MissingOrWrongType;
  return PropertyInfo_ForEachInstance(
      model, code, [&](const char* keyPath) { return PropertyInfo_Validate(model, keyPath, problems); });
}

std::string Validation_CompanionPath(const char* keyPath, MXPPropertyCode companion) {
  // For "WiFi.radios.[1].raNm" and the companion raSt this gives "WiFi.radios.[1].raSt"; a bare
  // code becomes the bare companion.
  return BaseStation::ReplaceLastPathCode(keyPath ? keyPath : "", companion);
}

// This reader and the two after it use `model` unchecked. PropertyInfo_Validate refuses a null
// model before it calls a validator.
MXPStatus Validation_ReadText(BaseStation* model, const char* keyPath, MXPPropertyCode code, std::string* out) {
  return model->GetPropertyString(Validation_CompanionPath(keyPath, code).c_str(), out, eWhichValue_Current);
}

MXPStatus Validation_ReadBool(BaseStation* model, const char* keyPath, MXPPropertyCode code, bool* out) {
  return model->GetPropertyBool(Validation_CompanionPath(keyPath, code).c_str(), out, eWhichValue_Current);
}

MXPStatus Validation_ReadInt(BaseStation* model, const char* keyPath, MXPPropertyCode code, int32_t* out) {
  return model->GetPropertyInt(Validation_CompanionPath(keyPath, code).c_str(), out, eWhichValue_Current);
}

MXPStatus Validation_HasNonDefaultValue(BaseStation* model, const char* keyPath, MXPPropertyCode code, bool* outSet) {
  if (!model || !outSet) return kMXPStatus_MissingOrWrongType;
  *outSet = false;
  const std::string path = Validation_CompanionPath(keyPath, code);
  // Held across all the reads, so the default, the edited value and the original belong to the
  // same state of the model.
  BaseStation::Locker lock(*model);
  wb::ValuePtr builtIn;
  MXPStatus status = model->CopyDefaultValueForPath(path.c_str(), &builtIn);
  if (status != kMXPStatus_NoError) return status;
  // A pending change differs from the original value, so an edit shows in
  // the current value unless it brought back the original.
  for (const int which : {eWhichValue_Current, eWhichValue_Original}) {
    wb::ValuePtr value;
    status = model->GetPropertyCF(path.c_str(), &value, which);
    if (status != kMXPStatus_NoError) return status;
    // Without a built-in default, any value present counts as set. With default 1, a device value
    // of 5 and an edit to 1, the current value matches the default but the original does not, so
    // the answer is true.
    if (value && (!builtIn || !value->equals(*builtIn))) {
      *outSet = true;
      break;
    }
  }
  return kMXPStatus_NoError;
}

MXPStatus Validation_CheckTextLength(BaseStation* model, const char* keyPath, MXPPropertyCode textCode,
                                     MXPPropertyCode reportAs, size_t longest, bool required,
                                     std::vector<BSPropertyProblem>* problems) {
  std::string text;
  const MXPStatus status = Validation_ReadText(model, keyPath, textCode, &text);
  if (status != kMXPStatus_NoError) return status;
  // The limit itself is allowed: with `longest` 63, a text of 63 bytes passes and one of 64
  // reports gErC. An empty text cannot be too long, so one call adds at most one of the two
  // problems.
  if (text.size() > longest) BSPropertyProblems_Add(reportAs, kBSProblem_TooLong, problems);
  if (required && text.empty()) BSPropertyProblems_Add(reportAs, kBSProblem_Required, problems);
  return kMXPStatus_NoError;
}

void Validation_AddUnlessIgnored(BaseStation* model, MXPPropertyCode property, uint32_t problem,
                                 std::vector<BSPropertyProblem>* problems) {
  // Nothing here checks that the problem may be ignored; that is up to the caller. A pair already
  // in the list is not removed.
  if (!BSIsProblemIgnored(model, problem)) BSPropertyProblems_Add(property, problem, problems);
}

MXPStatus Validation_ParseIPv4(const std::string& text, uint32_t* outAddress) {
  const char* end = nullptr;
  const MXPStatus status = StringToIPv4Address(text.c_str(), 0, outAddress, nullptr, nullptr, nullptr, &end);
  // Text after the address and its suffixes would make the write refuse the value.
  if (status == kMXPStatus_NoError && end && *end != '\0') return kMXPStatus_Malformed;
  return status;
}

MXPStatus Validation_ParseIPv6(const std::string& text, uint8_t outAddress[16]) {
  const char* end = nullptr;
  const MXPStatus status = StringToIPv6Address(text.c_str(), 0, outAddress, nullptr, nullptr, nullptr, &end);
  if (status == kMXPStatus_NoError && end && *end != '\0') return kMXPStatus_Malformed;
  return status;
}

// The mask keeps the top four bits, which are 1110 for first octets 224 (0xE0) to 239 (0xEF).
bool Validation_IsMulticastIPv4(uint32_t address) { return (address & 0xF0000000u) == 0xE0000000u; }

bool Validation_IsUnicastIPv4(uint32_t address) {
  return address != 0 && address != 0xFFFFFFFFu && !Validation_IsMulticastIPv4(address);
}
