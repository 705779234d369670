// The source base station of an extend or replace setup.
#include "engines/configuration/bs_configuration_source.h"

#include "engines/configuration/bs_configuration_internal.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;

Ref<Array> _BSConfiguration_CopySourceReadList() {
  Ref<Array> list = Array::create();
  for (const char* code : kBSConfiguration_SourceReadList) list->append(wb::MakeString(code));
  return list;
}

MXPStatus _ReadSettingsForSourceDevice(BSConfigurationContextRef, bool) { return kMXPStatus_Unsupported; }

MXPStatus _BSConfiguration_UpdateSettingsWithSourceSettings(BSConfigurationContextRef, const Dictionary*) {
  return kMXPStatus_Unsupported;
}

MXPStatus _WriteSettingsToSourceDevice(BSConfigurationContextRef, const Dictionary*, bool*) {
  return kMXPStatus_Unsupported;
}

MXPStatus _RestoreDefaultsAndOptionallyWaitForDevice(BSConfigurationContextRef, const Dictionary*, BSRef) {
  return kMXPStatus_Unsupported;
}

MXPStatus _BSConfiguration_SetSourceBaseRecord(BSConfigurationContextRef context, const Dictionary* record) {
  if (!_BSConfiguration_IsGoodContext(context) || !record) return kMXPStatus_BadArgument;
  return BSConfiguration_SetModeSourceBaseAndSettings(context, context->settingsMode.load(std::memory_order_acquire),
                                                      record, nullptr);
}

void _BSConfiguration_ReleaseSourceRef(BSConfigurationContextRef context) {
  if (!_BSConfiguration_IsGoodContext(context)) return;
  BSRef source = nullptr;
  {
    std::lock_guard<std::mutex> lock(context->lock);
    source = std::exchange(context->sourceRef, nullptr);
  }
  if (source) BSRelease(source);
}
