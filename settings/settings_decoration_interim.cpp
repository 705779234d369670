/*
 * Checks the key and dictionary for null, then stores two fixed entries; a failed second store
 * leaves the UI type behind in the setting.
 */
#include "settings/settings_decoration_interim.h"

using namespace wb;

MXPStatus SettingsContext_DecorateSettingDict(SettingsContextRef, const Dictionary*, const char* key,
                                              Dictionary* setting) {
  if (!key || !setting) return kMXPStatus_BadArgument;
  if (!setting->set("kSettingsSettingKey_UIType", MakeNumber(0)) ||
      !setting->set("kSettingsSettingKey_LabelKey", MakeString(key)))
    return kMXPStatus_NoMemory;
  return kMXPStatus_NoError;
}
