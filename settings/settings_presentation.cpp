#include "settings/settings_presentation.h"

MXPStatus SettingsContext_CopyPresentationValue(SettingsContextRef, const char*, const wb::Value*, wb::ValuePtr*) {
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_CopyProblemRecords(SettingsContextRef, const wb::Value*, uint32_t, uint32_t*, uint32_t*,
                                             wb::Ref<wb::Array>*) {
  return kMXPStatus_Unsupported;
}

const wb::String* SettingsContext_GetDefaultGuestWiFiName(SettingsContextRef) { return nullptr; }

MXPStatus Settings_CreateTimeDescription(const char*, wb::Ref<wb::Dictionary>*) { return kMXPStatus_Unsupported; }
