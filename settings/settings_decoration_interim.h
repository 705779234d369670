#pragma once
// Interim: the decoration of a setting dictionary as the settings screens
// call it, until settings/settings_decoration.h brings the real one (which
// replaces this file and settings_decoration_interim.cpp). It adds only a
// label key, the setting key itself, and UI type 0.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

inline constexpr char kSettingsSettingKey_SettingKey[] = "kSettingsSettingKey_SettingKey";
inline constexpr char kSettingsSettingKey_Value[] = "kSettingsSettingKey_Value";

MXPStatus SettingsContext_DecorateSettingDict(SettingsContextRef context, const wb::Dictionary* values,
                                              const char* key, wb::Dictionary* setting);
