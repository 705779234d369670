// What a handle's device can do and what its settings allow: capabilities,
// support and applicability of settings, allowed values, reported and
// ignored problems, the disk task in progress, the system status of devices
// that report none, and the normalisation of imported settings.
#include "device/bsref/bs_settings.h"
#include "device/bsref/bsref_internal.h"
#include "device/bsref/bsref_radios.h"
#include "device/properties/property_info.h"

#include <cstring>
#include <string>

namespace {

// Folds a null handle and a handle without a model into one null, so the functions below need a
// single test for both.
BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }

// Reads one integer of the status synthesis; failures are logged by the caller.
MXPStatus _ReadInt(BaseStation* model, const char* path, int32_t* outValue) {
  return model->GetPropertyInt(path, outValue, eWhichValue_Current);
}

}  // namespace

bool BSHasFeature(BSRef ref, MXPPropertyCode code) {
  BaseStation* model = _Model(ref);
  return model && model->HasFeature(code);
}

// Does nothing without a model. A feature added here also opens the settings that require it: with
// "TxPw" added, BSIsPropertySupported turns true for "raPo".
void BSAddFeature(BSRef ref, MXPPropertyCode code) {
  if (BaseStation* model = _Model(ref)) model->AddFeature(code);
}

wb::Ref<wb::Array> BSCopyFeatureList(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->CopyFeatureList() : nullptr;
}

bool BSIsPropertySupported(BSRef ref, MXPPropertyCode code) {
  BaseStation* model = _Model(ref);
  return model && model->IsFeatureAvailableForCode(code);
}

// Wider than BSIsPropertySupported: a code passes when either the capability check or the feature
// check accepts it.
bool BSIsPropertyAvailable(BSRef ref, MXPPropertyCode code) {
  BaseStation* model = _Model(ref);
  return model && (model->IsCapabilitySupported(code) || model->IsFeatureAvailableForCode(code));
}

bool BSSettingApplies(BSRef ref, const char* path) {
  BaseStation* model = _Model(ref);
  return model && path && model->SettingApplies(path);
}

// Turns the code into its text and asks by path, so both forms share one answer; a code without a
// text counts as not applying.
bool BSSettingAppliesByCode(BSRef ref, MXPPropertyCode code) {
  const wb::Ref<wb::String> text = BSSettings_CreateStringFromCode(code);
  return text && BSSettingApplies(ref, text->str().c_str());
}

// The output is cleared only after the argument checks, so a call rejected by them leaves the
// caller's array as it was.
MXPStatus BSCopyAllowedValues(BSRef ref, const char* path, wb::Ref<wb::Array>* outValues, bool includeAll) {
  BaseStation* model = _Model(ref);
  if (!model || !outValues) return kMXPStatus_MissingOrWrongType;
  if (!path) return kMXPStatus_BadArgument;
  outValues->reset();
  return PropertyInfo_CopyAllowedValues(model, path, outValues, includeAll);
}

// Rejects a key shorter than four characters before the handle is looked at: "SUF" fails here,
// while "SUFq" and longer paths go on to BSCopyAllowedValues, which checks the handle and output.
MXPStatus BSSettings_CopyAllowedValuesForKey(BSRef ref, const char* key, bool includeAll,
                                             wb::Ref<wb::Array>* outValues) {
  if (!key || std::strlen(key) < 4) return kMXPStatus_MissingOrWrongType;
  return BSCopyAllowedValues(ref, key, outValues, includeAll);
}

bool BSHasProblem(BSRef ref, MXPPropertyCode problem, bool* outIgnored) {
  BaseStation* model = _Model(ref);
  // Written before the tests, so the caller reads false even when the handle is missing or the
  // problem code is 0.
  if (outIgnored) *outIgnored = false;
  return model && problem && model->HasProblem(problem, outIgnored, eWhichValue_Current);
}

namespace {

MXPStatus _EditIgnoredProblems(BSRef ref, MXPPropertyCode problem, bool ignore) {
  BaseStation* model = _Model(ref);
  if (!model || !problem) return kMXPStatus_BadArgument;
  const MXPStatus status = ignore ? model->IgnoreProblem(problem) : model->UnignoreProblem(problem);
  // A device without a list of ignored problems has nothing to edit.
  return status == kMXPStatus_Absent ? kMXPStatus_NotFound : status;
}

}  // namespace

MXPStatus BSIgnoreProblem(BSRef ref, MXPPropertyCode problem) { return _EditIgnoredProblems(ref, problem, true); }

MXPStatus BSUnignoreProblem(BSRef ref, MXPPropertyCode problem) { return _EditIgnoredProblems(ref, problem, false); }

MXPPropertyCode BSGetDiskTaskInProgress(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->GetDiskTaskProblem() : 0;
}

MXPStatus BSSynthesizeSystemStatus(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_BadArgument;
  // Held from the first read to the final write, so the status describes one state of the model.
  BaseStation::Locker lock(*model);
  int32_t link = 0, detection = 0, wanMode = 0, wirelessMode = 0, networkMode = 0, flags = 0;
  bool rejected = false;
  const std::string radio = BaseStation::RadioPathForIndex(-1);
  // Each read runs only while the earlier ones succeeded, so status keeps the first failure and
  // nothing is stored after one.
  MXPStatus status = _ReadInt(model, "WLnk", &link);
  const bool detects = model->HasFeature(MXPCode("DisE"));
  if (status == kMXPStatus_NoError && detects) status = _ReadInt(model, "waSD", &detection);
  if (status == kMXPStatus_NoError) status = _ReadInt(model, "waIn", &wanMode);
  if (status == kMXPStatus_NoError) status = _ReadInt(model, (radio + "bsWM").c_str(), &wirelessMode);
  if (status == kMXPStatus_NoError) status = _ReadInt(model, (radio + "bsNM").c_str(), &networkMode);
  if (status == kMXPStatus_NoError) status = model->GetPropertyBool("waRO", &rejected, eWhichValue_Current);
  if (status == kMXPStatus_NoError) status = _ReadInt(model, "syFl", &flags);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### system status not synthesised: a read failed: %d\n", status);
    return status;
  }
  wb::Ref<wb::Array> problems = wb::Array::create();
  auto add = [&problems](const char* code) {
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("code", wb::String::create(code));
    problems->append(entry);
  };
  // Without "DisE" the detection value was not read and the check stays on. With it, four set low
  // bits turn the check off: 0x1F & 0xF is 0xF, so no "waNL" is added, while 0x07 leaves it on.
  const bool wanCheck = !detects || (detection & 0xF) != 0xF;
  if (wanCheck && wanMode == 16 && wirelessMode != 2 && wirelessMode != 3 && networkMode != 1 && link == 0) {
    add("waNL");
  }
  if (rejected) add("waRj");
  // The bits are tested independently: flags of 0x2040 hold both 0x40 and 0x2000 and add "ctim",
  // then "soft".
  if (flags & 0x40) add("ctim");
  if (flags & 0x2000) add("soft");
  wb::Ref<wb::Dictionary> systemStatus = wb::Dictionary::create();
  systemStatus->set("problems", problems);
  // Stored as an original value, so it does not stand as a pending edit; with no problems found,
  // an empty list is stored. The property "sySt" and the feature "SySt" differ only in case.
  return model->SetPropertyForCode(MXPCode("sySt"), systemStatus.get(), eWhichValue_Original);
}

MXPStatus BSNormalizeSettings(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_MissingOrWrongType;
  // BSSynthesizeSystemStatus locks the same model again while this lock is held, so Locker has to
  // allow nesting on one thread.
  BaseStation::Locker lock(*model);
  const MXPStatus status = model->Prepare(true);
  if (status != kMXPStatus_NoError) return status;
  // A synthesis failure is logged and leaves the status out; the settings
  // are still conformed.
  if (!model->HasFeature(MXPCode("SySt"))) BSSynthesizeSystemStatus(ref);
  // A setting whose required feature is missing keeps its value, and the loop goes on whatever
  // conforming a single setting comes to.
  for (MXPPropertyCode code : PropertyInfo_DefaultPropertyCodes()) {
    if (model->IsFeatureAvailableForCode(code)) BSConformPropertyToAllowedValues(ref, code);
  }
  return kMXPStatus_NoError;
}
