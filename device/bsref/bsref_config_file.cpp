/*
 * Opens configurations as settings handles, imports settings into an existing handle and exports a
 * handle's settings as bytes. The creating functions share one helper, which makes a handle and
 * lets the model's own import fill it. Importing a change log combines these steps: the newest
 * values are opened on a temporary handle, normalised there, and only then merged into the
 * target's model. Failures travel back as status codes.
 */
#include "device/bsref/bsref_config_file.h"

#include "core/values/property_list_file.h"
#include "device/basestation/config_change_log_values.h"
#include "device/bsref/bsref_internal.h"
#include "host/runtime/main_loop.h"

#include <span>

namespace {

// A settings handle whose model the opening fills; released on failure.
template <class Open>
MXPStatus _CreateSettingsHandle(BSRef* outRef, Open open) {
  *outRef = nullptr;
  // The new handle stays local until the opening succeeds, so a failed opening leaves the caller
  // with null and not a half-filled handle.
  BSRef ref = nullptr;
  MXPStatus status = BSRefCreate(kBSRefFlag_OwnsModel, &ref);
  if (status != kMXPStatus_NoError) return status;
  status = open(ref->model);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### no settings handle from the configuration: %#m\n", status);
    BSRelease(ref);
    return status;
  }
  *outRef = ref;
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus BSCreateWithSettings(BSRef* outRef, const wb::Dictionary* settings, const char* password) {
  if (!outRef || !settings) return kMXPStatus_MissingOrWrongType;
  // A null password counts as an empty one here, unlike in BSCreateFromSecuredConfigFileData,
  // which passes null on to the model.
  const char* utf8 = password ? password : "";
  return _CreateSettingsHandle(
      outRef, [&](BaseStation* model) { return model->ImportConfig(settings, true, utf8); });
}

MXPStatus BSCreateFromConfigFileData(BSRef* outRef, const uint8_t* bytes, size_t length) {
  return BSCreateFromSecuredConfigFileData(outRef, bytes, length, "");
}

MXPStatus BSCreateFromSecuredConfigFileData(BSRef* outRef, const uint8_t* bytes, size_t length,
                                            const char* password) {
  // This check returns before the helper clears *outRef, so with null bytes the caller's handle
  // keeps its former value.
  if (!outRef || !bytes) return kMXPStatus_MissingOrWrongType;
  return _CreateSettingsHandle(outRef, [&](BaseStation* model) {
    return model->ImportConfigData(std::span<const uint8_t>(bytes, length), true, password);
  });
}

MXPStatus BSPrepareConfigFileImport(const uint8_t* bytes, size_t length, wb::Ref<wb::Dictionary>* outFile,
                                    bool* outHasSecureProperties) {
  if (!bytes) return kMXPStatus_BadArgument;
  return BaseStation::ParseConfigExport(std::span<const uint8_t>(bytes, length), outFile, outHasSecureProperties);
}

MXPStatus BSImportFromDictionary(BSRef ref, const wb::Dictionary* reference, const wb::Dictionary* settings,
                                 int choice) {
  // The model takes the settings first and the reference second, the reverse of this function's
  // parameters.
  if (!ref || !ref->model) return kMXPStatus_MissingOrWrongType;
  return ref->model->ImportFromDictionary(settings, reference,
                                          choice != 0 ? BaseStation::eImportChoice_Filtered : 0);
}

MXPStatus BSImportFromConfigFile(BSRef ref, const char* path, int choice) {
  if (!ref || !ref->model || !path) return kMXPStatus_BadArgument;
  if (MainLoop_IsMainThread()) {
    WB_LOG(basestation_api, kLogLevelError, "### import from a change log: called on the main thread\n");
    return kMXPStatus_OnMainThread;
  }
  wb::ValuePtr parsed;
  MXPStatus status = CFPropertyListReadFromFile(path, wb::Mutability::MutableContainers, &parsed);
  // Unreadable formats and property lists whose root is no dictionary get the same status as a log
  // without values. Other read errors, such as ENOENT, pass through unchanged.
  if (status == kMXPStatus_UnsupportedFormat || (status == kMXPStatus_NoError && !parsed->asDictionary())) {
    status = kMXPStatus_NoMemory;
  }
  wb::Ref<wb::Dictionary> current;
  if (status == kMXPStatus_NoError) {
    current = ConfigChangeLog_CopyCurrentValues(*parsed->asDictionary());
    if (!current) status = kMXPStatus_NoMemory;
  }
  // Stays null if an earlier step failed; the single release below serves success and failure
  // alike.
  BSRef settings = nullptr;
  if (status == kMXPStatus_NoError) status = BSCreateWithSettings(&settings, current.get(), nullptr);
  if (status == kMXPStatus_NoError) status = BSNormalizeSettings(settings);
  wb::Ref<wb::Dictionary> opened;
  if (status == kMXPStatus_NoError && !(opened = settings->model->CopyOriginalSettings())) status = kMXPStatus_NoMemory;
  if (status == kMXPStatus_NoError) {
    // The opened model holds a default for every setting the log leaves
    // out, the secure ones among them: only what the log holds is restored.
    // The normalisation's replacements of values the device does not allow
    // are pending changes and stay out; the import skips such values, so
    // the target keeps its own.
    wb::Ref<wb::Dictionary> restored = wb::Dictionary::create();
    // Keys come from the log, values from the opened model. If the log has syNm but no laIP, syNm
    // is restored and laIP is left out, although the opened model has a value for it.
    for (const wb::Dictionary::Entry& entry : *current) {
      wb::Value* value = opened->get(*entry.key);
      if (value && !restored->set(entry.key, wb::ValuePtr::retain(value))) status = kMXPStatus_NoMemory;
    }
    if (status == kMXPStatus_NoError) {
      // The restored settings also serve as the reference for merging the radio arrays.
      status = ref->model->ImportFromDictionary(restored.get(), restored.get(), choice);
    }
  }
  BSRelease(settings);
  if (status != kMXPStatus_NoError) {
    WB_LOG(basestation_api, kLogLevelError, "### import from a change log failed: %#m\n", status);
  }
  return status;
}

// Asking for the secure settings fails when the handle has no device password, since that password
// keys the secure part.
MXPStatus BSCopyConfigFileData(BSRef ref, bool includeSecureProperties, std::vector<uint8_t>* outBytes) {
  if (!ref || !ref->model || !outBytes) return kMXPStatus_MissingOrWrongType;
  return ref->model->ExportXML(outBytes, 0, includeSecureProperties);
}
