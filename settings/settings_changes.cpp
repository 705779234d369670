#include "settings/settings_changes.h"

MXPStatus SettingsContext_SetValueForSettingKey(SettingsContextRef, const char*, const wb::Value*) {
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_CopyDeviceValue(SettingsContextRef, const char*, const wb::Value*, wb::ValuePtr*) {
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_ApplyDHCPRangeSelector(SettingsContextRef, const char*, const wb::Value*) {
  return kMXPStatus_Unsupported;
}
