// Validation of a handle's settings: the validators of a list of properties
// (or of every property of the default list), the validation error
// dictionaries the settings document shows, and the first problem of one
// property as the settings layer shows it.
#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_product_table.h"
#include "device/properties/property_validation.h"

#include <new>

namespace {

// Folds a null handle and a handle without a model into one null, so the functions below need a
// single check.
BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }

// The codes of an array of four-character texts (or numbers).
MXPStatus _CodesOfArray(const wb::Array* array, std::vector<MXPPropertyCode>* outCodes) {
  // Reserving for the whole array up front keeps the later push_back calls from allocating, so
  // this one catch covers the loop too.
  try {
    outCodes->reserve(array->count());
  } catch (const std::bad_alloc&) {
    return kMXPStatus_NoMemory;
  }
  for (size_t i = 0; i < array->count(); ++i) {
    uint32_t code = 0;
    // The first entry that is no code ends the conversion with the getter's status. The caller
    // then returns before it validates anything.
    const MXPStatus status = CFDictionaryGetTypedValue(array, &code, "[*]:code", static_cast<int>(i));
    if (status != kMXPStatus_NoError) return status;
    outCodes->push_back(code);
  }
  return kMXPStatus_NoError;
}

// Builds the whole dictionary or returns null, so an entry that could not be stored never leaves a
// partial error behind.
wb::Ref<wb::Dictionary> _CreateValidationError(const BSPropertyProblem& pair) {
  wb::Ref<wb::Dictionary> error = wb::Dictionary::create();
  wb::Ref<wb::String> setting = BSSettings_CreateStringFromCode(pair.property);
  wb::Ref<wb::String> problem = BSSettings_CreateStringFromCode(pair.problem);
  if (!error || !setting || !problem) return nullptr;
  // Generic problems use their own code as the key, such as "gErC"; specific ones get a prefix,
  // such as "vErr.WPND".
  const std::string format = BSProblemCode_MessageKey(pair.problem);
  bool stored = error->set(kValidationErrorKey_BSSetting, setting) &&
                error->set(kValidationErrorKey_ErrFormat, wb::MakeString(format));
  if (stored && MXPProblemCode_IsIgnorable(pair.problem)) {
    stored = error->set(kValidationErrorKey_IgnorableProblemCode, problem);
  }
  return stored ? error : nullptr;
}

}  // namespace

MXPStatus BSValidateProperties(BSRef ref, const MXPPropertyCode* codes, size_t count,
                               std::vector<BSPropertyProblem>* outProblems) {
  // Cleared before the arguments are checked, so a refused call leaves no problems from an earlier
  // one in the list.
  if (outProblems) outProblems->clear();
  BaseStation* model = _Model(ref);
  // A null `codes` selects the default list whatever `count` is, but a list that is given must not
  // be empty.
  if (!model || !outProblems || (codes && count == 0)) return kMXPStatus_BadArgument;
  const std::span<const MXPPropertyCode> list =
      codes ? std::span<const MXPPropertyCode>(codes, count) : PropertyInfo_DefaultPropertyCodes();
  MXPStatus status = kMXPStatus_NoError;
  for (const MXPPropertyCode code : list) {
    // Problems are added to the list across all codes, while `status` is replaced on every turn.
    // With "peID" failing and "syNm" following it, the result is success and the failure shows in
    // the log alone.
    status = PropertyInfo_ValidateAllInstances(model, code, outProblems);
    // A validator that could not read a value may have left problems unfound.
    if (status != kMXPStatus_NoError) {
      WB_LOG(basestation_api, kLogLevelWarning, "### validation of '%C' ended with status %d\n", code, status);
    }
  }
  return status;
}

MXPStatus BSCopyValidationErrors(BSRef ref, const wb::Array* codes, wb::Ref<wb::Array>* outErrors) {
  if (!_Model(ref) || !outErrors) return kMXPStatus_BadArgument;
  outErrors->reset();
  std::vector<MXPPropertyCode> list;
  if (codes) {
    const MXPStatus status = _CodesOfArray(codes, &list);
    if (status != kMXPStatus_NoError) return status;
  }
  std::vector<BSPropertyProblem> problems;
  // An empty list is passed on as null, so a missing array and an empty one both validate the
  // default list.
  BSValidateProperties(ref, list.empty() ? nullptr : list.data(), list.size(), &problems);
  if (problems.empty()) return kMXPStatus_NotFound;  // a clean validation
  // The errors are collected in a local array and handed out at the end; on failure the caller's
  // reference stays null.
  wb::Ref<wb::Array> errors = wb::Array::create(true, problems.size());
  if (!errors) return kMXPStatus_NoMemory;
  for (const BSPropertyProblem& pair : problems) {
    wb::Ref<wb::Dictionary> error = _CreateValidationError(pair);
    if (!error || !errors->append(error)) {
      WB_LOG(basestation_api, kLogLevelError, "### no room for the validation errors\n");
      return kMXPStatus_NoMemory;
    }
  }
  *outErrors = errors;
  return kMXPStatus_NoError;
}

MXPStatus BSCopyAllValidationErrors(BSRef ref, wb::Ref<wb::Array>* outErrors) {
  return BSCopyValidationErrors(ref, nullptr, outErrors);
}

wb::Ref<wb::String> BSSettings_CreateProblemDisplayString(const BSPropertyProblem& pair) {
  // The range covers the generic codes "gErA" to "gErI", which are shortened to their last letter:
  // "syNm" with "gErH" gives "syNm.H". "gErJ" lies outside and stays whole.
  const bool generic = pair.problem >= MXPCode("gErA") && pair.problem <= MXPCode("gErI");
  wb::Ref<wb::String> setting = BSSettings_CreateStringFromCode(pair.property);
  wb::Ref<wb::String> problem = BSSettings_CreateStringFromCode(pair.problem);
  if (!setting || !problem) return nullptr;
  const std::string_view problemText = problem->view();
  return wb::MakeString(setting->str() + "." + std::string(generic ? problemText.substr(3) : problemText));
}

// True means the property has no problem. False with a message means a problem was found; false
// also answers a missing handle or a code of 0, and the message is then null.
bool BSSettings_CopyFirstProblemOfProperty(BSRef ref, MXPPropertyCode code, wb::Ref<wb::String>* outMessage) {
  if (outMessage) outMessage->reset();
  if (!_Model(ref) || code == 0) return false;
  std::vector<BSPropertyProblem> problems;
  BSValidateProperties(ref, &code, 1, &problems);
  if (problems.empty()) return true;
  if (outMessage) {
    const wb::Ref<wb::String> key = BSSettings_CreateProblemDisplayString(problems.front());
    if (key) *outMessage = LocString_ValidationErrorText(key->str().c_str());
  }
  return false;
}
