// Value access, change state, snapshots, copies, original settings, the
// retired-firmware information and the profiles of a handle.
#include "device/basestation/settings_override_service.h"
#include "device/bsref/bs_property_codes.h"
#include "device/bsref/bsref_internal.h"

#include <cstring>
#include <string>

namespace {

// These functions form a thin layer over the BaseStation model behind a handle: each resolves the
// handle, checks its arguments and lets the model do the work. Setters meet in _Set and most
// getters in _Copy or _GetBool, where a selector picks the current, the pending or the original
// value. Variants that take a code turn it into a path first, so they follow the same rules as the
// path variants. Profile changes bracket the model's work with a sync of the per-radio settings
// and, for a switch, a rebuild of "WiFi". What a null handle gives differs by function: an error,
// success, or an empty answer.
BaseStation* _Model(BSRef ref) { return ref ? ref->model : nullptr; }

// A code that yields no text becomes an empty path, which is passed on to the model and not
// rejected here. Callers use c_str() on the returned temporary inside one call expression, which
// keeps the buffer alive until that call returns; storing the pointer would leave it dangling.
std::string _PathOfCode(MXPPropertyCode code) {
  wb::Ref<wb::String> text = BSCreateStringFromPropertyCode(code);
  return text ? text->str() : std::string();
}

// Checks only the handle and the output pointer; the path goes to the model unchecked, and so does
// the model's status to the caller.
MXPStatus _Copy(BSRef ref, const char* path, wb::ValuePtr* outValue, int which) {
  BaseStation* model = _Model(ref);
  if (!model || !outValue) return kMXPStatus_BadArgument;
  return model->GetPropertyCF(path, outValue, which);
}

// A per-radio setting named by its code alone on a device whose radios
// live only in "WiFi": the model would keep no change of it. Of the derived
// settings, those whose accessors write beside their own path (the network
// name, the password and the security mode); the others at the top level
// reach the radios themselves.
bool _IsRadioSettingOutsideItsRadios(BaseStation* model, const char* path) {
  // Only a bare code can be such a setting. A longer path, such as one that leads into a radio of
  // "WiFi", fails the length test and is left to the model. The caller must have checked the model
  // for null already.
  if (!path || std::strlen(path) != 4) return false;
  const MXPPropertyCode code = BSGetPropertyCodeFromString(path);
  if (!BaseStation::IsRadioSettingCode(code) || !model->HasFeature(MXPCode("wiPL"))) return false;
  // For a derived setting the list alone decides, and the capability check below is not reached.
  // With the "wiPL" feature, "raNm" is refused if the model counts it as derived, while a derived
  // radio code missing from the list is let through.
  if (model->IsDerivedCode(code)) {
    for (MXPPropertyCode beside : {MXPCode("raNm"), MXPCode("bsRN"), MXPCode("raCr"), MXPCode("bsSK"), MXPCode("bsSM")}) {
      if (code == beside) return true;
    }
    return false;
  }
  // A radio setting that is not derived is refused only when the device does not list it as a
  // capability of its own.
  return !model->IsCapabilitySupported(code);
}

// The common path of the single-value setters, for current and original values alike.
MXPStatus _Set(BSRef ref, const char* path, wb::Value* value, int which) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_BadArgument;
  // A null value and writes of original values skip the radio check and go straight to the model.
  // The check therefore stops only a real new value that would be lost.
  if (value && which != eWhichValue_Original && _IsRadioSettingOutsideItsRadios(model, path)) {
    WB_LOG(basestation_api, kLogLevelError,
           "### '%s' is kept in each radio of \"WiFi\" on this device: set it at a radio's path\n", path);
    return kMXPStatus_Unsupported;
  }
  return model->SetPropertyCF(path, value, which);
}

MXPStatus _GetBool(BSRef ref, const char* path, bool* outValue, int which) {
  BaseStation* model = _Model(ref);
  if (!model || !outValue) return kMXPStatus_BadArgument;
  return model->GetPropertyBool(path, outValue, which);
}


}  // namespace

MXPStatus BSSetPropertyCF(BSRef ref, const char* path, wb::Value* value) {
  return _Set(ref, path, value, eWhichValue_Current);
}
// Stores the value as the original one, so the refusal of radio settings in _Set does not apply.
MXPStatus BSSetPropertyCFOrig(BSRef ref, const char* path, wb::Value* value) {
  return _Set(ref, path, value, eWhichValue_Original);
}
// The temporary reference owns the number until _Set returns, so the raw pointer stays valid for
// the whole call.
MXPStatus BSSetPropertyInt(BSRef ref, const char* path, int32_t value) {
  return _Set(ref, path, wb::Number::create(value).get(), eWhichValue_Current);
}
MXPStatus BSSetPropertyBool(BSRef ref, const char* path, bool value) {
  return _Set(ref, path, wb::Boolean::get(value).get(), eWhichValue_Current);
}
// A four-character code gives a four-character path, so the radio check in _Set applies here just
// as it does to a bare path.
MXPStatus BSSetPropertyCFByCode(BSRef ref, MXPPropertyCode code, wb::Value* value) {
  return BSSetPropertyCF(ref, _PathOfCode(code).c_str(), value);
}
MXPStatus BSSetPropertyIntByCode(BSRef ref, MXPPropertyCode code, int32_t value) {
  return BSSetPropertyInt(ref, _PathOfCode(code).c_str(), value);
}
MXPStatus BSSetPropertyBoolByCode(BSRef ref, MXPPropertyCode code, bool value) {
  return BSSetPropertyBool(ref, _PathOfCode(code).c_str(), value);
}

MXPStatus BSCopyPropertyCF(BSRef ref, const char* path, wb::ValuePtr* outValue) {
  return _Copy(ref, path, outValue, eWhichValue_Current);
}
// Asks for the pending value, the same selector the write code uses to find out whether a setting
// has a change.
MXPStatus BSCopyPropertyCFNew(BSRef ref, const char* path, wb::ValuePtr* outValue) {
  return _Copy(ref, path, outValue, eWhichValue_New);
}
MXPStatus BSCopyPropertyCFOrig(BSRef ref, const char* path, wb::ValuePtr* outValue) {
  return _Copy(ref, path, outValue, eWhichValue_Original);
}
MXPStatus BSCopyPropertyCFByCode(BSRef ref, MXPPropertyCode code, wb::ValuePtr* outValue) {
  return BSCopyPropertyCF(ref, _PathOfCode(code).c_str(), outValue);
}
MXPStatus BSCopyPropertyCFOrigByCode(BSRef ref, MXPPropertyCode code, wb::ValuePtr* outValue) {
  return BSCopyPropertyCFOrig(ref, _PathOfCode(code).c_str(), outValue);
}

MXPStatus BSGetPropertyInt(BSRef ref, const char* path, int32_t* outValue) {
  BaseStation* model = _Model(ref);
  if (!model || !outValue) return kMXPStatus_BadArgument;
  return model->GetPropertyInt(path, outValue, eWhichValue_Current);
}
MXPStatus BSGetPropertyIntByCode(BSRef ref, MXPPropertyCode code, int32_t* outValue) {
  return BSGetPropertyInt(ref, _PathOfCode(code).c_str(), outValue);
}
MXPStatus BSGetPropertyBool(BSRef ref, const char* path, bool* outValue) {
  return _GetBool(ref, path, outValue, eWhichValue_Current);
}
MXPStatus BSGetPropertyBoolByCode(BSRef ref, MXPPropertyCode code, bool* outValue) {
  return _GetBool(ref, _PathOfCode(code).c_str(), outValue, eWhichValue_Current);
}
MXPStatus BSGetPropertyBoolOrigByCode(BSRef ref, MXPPropertyCode code, bool* outValue) {
  return _GetBool(ref, _PathOfCode(code).c_str(), outValue, eWhichValue_Original);
}

// A null handle or output gives kMXPStatus_MissingOrWrongType here and in the other change-state
// queries, whereas the value getters answer kMXPStatus_BadArgument.
MXPStatus BSIsDirty(BSRef ref, bool* outDirty) {
  BaseStation* model = _Model(ref);
  if (!model || !outDirty) return kMXPStatus_MissingOrWrongType;
  *outDirty = model->HasChanges();
  return kMXPStatus_NoError;
}

MXPStatus BSIsPropertyChanged(BSRef ref, const char* path, bool* outChanged) {
  BaseStation* model = _Model(ref);
  if (!model || !outChanged) return kMXPStatus_MissingOrWrongType;
  return model->IsPathChanged(path, outChanged);
}

MXPStatus BSIsPropertyChangedByCode(BSRef ref, MXPPropertyCode code, bool* outChanged) {
  return BSIsPropertyChanged(ref, _PathOfCode(code).c_str(), outChanged);
}

MXPStatus BSHasReadSettings(BSRef ref, bool* outRead) {
  BaseStation* model = _Model(ref);
  if (!model || !outRead) return kMXPStatus_MissingOrWrongType;
  *outRead = model->HasReadSettings();
  return kMXPStatus_NoError;
}

MXPStatus BSRevertChanges(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->ClearChanges() : kMXPStatus_MissingOrWrongType;
}

// Writing to the device leaves changes pending, so this belongs after a write that succeeded.
// Committing after a failed one would make the model take unsent changes as written.
MXPStatus BSCommitChanges(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->CommitChanges() : kMXPStatus_MissingOrWrongType;
}

// Without a model there is nothing to save, and push and pop both report success, so their status
// does not prove that a snapshot exists.
MXPStatus BSSnapshotPush(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->PushSnapshot() : kMXPStatus_NoError;
}

MXPStatus BSSnapshotPop(BSRef ref, bool restore) {
  BaseStation* model = _Model(ref);
  return model ? model->PopSnapshot(restore) : kMXPStatus_NoError;
}

void BSSnapshotResetAll(BSRef ref) {
  if (BaseStation* model = _Model(ref)) model->ClearSnapshots();
}

// A null handle counts as unchanged.
bool BSSnapshotIsDirty(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model && model->IsChangedSinceSnapshot();
}

MXPStatus BSSnapshotCopyChangedKeys(BSRef ref, wb::Ref<wb::Array>* outKeys) {
  BaseStation* model = _Model(ref);
  if (!model || !outKeys) return kMXPStatus_BadArgument;
  return model->CopySnapshotChangedKeys(outKeys);
}

MXPStatus BSCopySettingsDictionary(BSRef ref, wb::Ref<wb::Dictionary>* outSettings) {
  BaseStation* model = _Model(ref);
  if (!model || !outSettings) return kMXPStatus_BadArgument;
  return model->CopySettings(outSettings);
}

MXPStatus BSCopySupportedSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings) {
  BaseStation* model = _Model(ref);
  if (!model || !outSettings) return kMXPStatus_BadArgument;
  return model->CopySupportedSettings(outSettings);
}

MXPStatus BSCopySupportedOriginalSettings(BSRef ref, wb::Ref<wb::Dictionary>* outSettings) {
  BaseStation* model = _Model(ref);
  if (!model || !outSettings) return kMXPStatus_BadArgument;
  return model->CopySupportedOriginalSettings(outSettings);
}

// Stores each entry as an original value directly in the model, without going through _Set. The
// first entry the model refuses ends the loop: entries before it stay stored and normalization
// does not run.
MXPStatus BSSetOriginalSettingsFromDictionary(BSRef ref, const wb::Dictionary* settings) {
  BaseStation* model = _Model(ref);
  if (!model || !settings) return kMXPStatus_BadArgument;
  for (const wb::Dictionary::Entry& entry : *settings) {
    const wb::String* key = entry.key->asString();
    // A key that is not a string gets code 0, the same as text that is no code, so both are
    // skipped with a warning and do not fail the call.
    const MXPPropertyCode code = key ? BSGetPropertyCodeFromString(key->str().c_str()) : 0;
    if (code == 0) {
      WB_LOG(basestation_api, kLogLevelWarning, "### settings key skipped: not a four-character code\n");
      continue;
    }
    const MXPStatus status = model->SetPropertyForCode(code, entry.value.get(), eWhichValue_Original);
    if (status != kMXPStatus_NoError) return status;
  }
  // Normalization waits until every entry is in place, because it works on the settings as a
  // whole.
  return BSNormalizeSettings(ref);
}

void BSSetRetiredFirmwareInfo(BSRef ref, const wb::Dictionary* info) {
  if (BaseStation* model = _Model(ref)) model->SetRetiredFirmwareInfo(info);
}

wb::Ref<wb::Dictionary> BSCopyRetiredFirmwareInfo(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->CopyRetiredFirmwareInfo() : nullptr;
}

// Returns null when there is no model, no retired-firmware information or no original settings to
// compare with. Otherwise the service receives the information, the originals and the pending
// changes, in that order.
wb::Ref<wb::Dictionary> BSCopyRetiredFirmwareOverrides(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return nullptr;
  wb::Ref<wb::Dictionary> info = model->CopyRetiredFirmwareInfo();
  if (!info) return nullptr;
  wb::Ref<wb::Dictionary> original;
  if (model->CopySupportedOriginalSettings(&original) != kMXPStatus_NoError || !original) return nullptr;
  wb::Ref<wb::Dictionary> pending = model->CopyChangedSettings();
  return SettingsOverrideService_CopyChangedValues(info.get(), original.get(), pending.get());
}

int32_t BSGetProfileCount(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->GetProfileCount() : 0;
}

int32_t BSGetCurrentProfileIndex(BSRef ref) {
  BaseStation* model = _Model(ref);
  return model ? model->GetCurrentProfileIndex() : 0;
}

// Takes no handle: the name is set on the class and not on one device.
void BSSetDefaultProfileName(const char* name) { BaseStation::SetDefaultProfileName(name); }

// The sync runs first so that the model adds the profile from per-radio settings that match
// "WiFi". With a null handle the call succeeds but leaves outIndex untouched.
MXPStatus BSAddProfile(BSRef ref, const char* name, int32_t* outIndex) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_NoError;
  MXPStatus status = BSSyncLegacyPropertiesFromWiFi(ref);
  if (status != kMXPStatus_NoError) return status;
  return model->AddProfile(name, outIndex);
}

MXPStatus BSDeleteProfile(BSRef ref, int32_t index) {
  BaseStation* model = _Model(ref);
  return model ? model->DeleteProfile(index) : kMXPStatus_BadArgument;
}

MXPStatus BSRenameProfile(BSRef ref, int32_t index, const char* name) {
  BaseStation* model = _Model(ref);
  return model ? model->RenameProfile(index, name) : kMXPStatus_BadArgument;
}

// The name is read into a local string first, so outName keeps its old content when the model
// reports a failure.
MXPStatus BSCopyProfileName(BSRef ref, int32_t index, wb::Ref<wb::String>* outName) {
  BaseStation* model = _Model(ref);
  if (!model || !outName) return kMXPStatus_BadArgument;
  std::string name;
  const MXPStatus status = model->GetProfileName(index, &name);
  if (status != kMXPStatus_NoError) return status;
  *outName = wb::String::create(name);
  return kMXPStatus_NoError;
}

// The order matters: edits held in "WiFi" are brought into the per-radio settings before the model
// switches, and "WiFi" is rebuilt from the result afterwards. A failure skips the remaining steps
// and its status is returned, without undoing the steps already done.
MXPStatus BSSwitchToProfile(BSRef ref, int32_t index, bool apply) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_NoError;
  MXPStatus status = BSSyncLegacyPropertiesFromWiFi(ref);
  if (status == kMXPStatus_NoError) status = model->SwitchToProfile(index, apply);
  if (status == kMXPStatus_NoError) status = BSRebuildWiFiAfterProfileSwitch(ref);
  return status;
}

MXPStatus BSSwitchToRestoreProfile(BSRef ref) {
  BaseStation* model = _Model(ref);
  if (!model) return kMXPStatus_NoError;
  MXPStatus status = BSSyncLegacyPropertiesFromWiFi(ref);
  // Profiles are loaded before the restore profile is applied, and a failed load means nothing is
  // applied and "WiFi" is not rebuilt.
  if (status == kMXPStatus_NoError) status = model->LoadProfiles();
  if (status == kMXPStatus_NoError) status = model->ApplyRestoreProfile();
  if (status == kMXPStatus_NoError) status = BSRebuildWiFiAfterProfileSwitch(ref);
  return status;
}
