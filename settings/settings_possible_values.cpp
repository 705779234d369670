#include "settings/settings_possible_values.h"

MXPStatus SettingsContext_CopyPossibleValues(SettingsContextRef, const char*, const char*, bool, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_CopyIntegerChoices(const wb::Array*, wb::Ref<wb::Array>*) { return kMXPStatus_Unsupported; }

MXPStatus SettingsContext_CopyScannedNetworks(SettingsContextRef, uint32_t, wb::Ref<wb::Array>*, wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_CopyPossibleSubpropertyValues(SettingsContextRef, const wb::Dictionary*, bool,
                                                        wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}
