#include "settings/settings_validation.h"

MXPStatus SettingsContext_IsValidValue(SettingsContextRef, const char*, const wb::Value*, const char*,
                                       const wb::Dictionary*, bool* outValid) {
  if (outValid) *outValid = false;
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_IsValidMetaDataRecord(SettingsContextRef, const wb::Dictionary*, int, const char*,
                                                bool* outValid) {
  if (outValid) *outValid = false;
  return kMXPStatus_Unsupported;
}

MXPStatus SettingsContext_IsConflictingValue(SettingsContextRef, const char*, const wb::Value*, const char*, int,
                                             bool* outConflict, const char** outMessageKey) {
  if (outConflict) *outConflict = false;
  if (outMessageKey) *outMessageKey = nullptr;
  return kMXPStatus_Unsupported;
}
