#pragma once
// Settings screens: the settings dictionary a screen is drawn from, built
// for the context's current level. It mirrors the level's table entry:
// groups (those shown for the device in its present state), each with its
// sections, each with its decorated settings and their presentation values;
// a setting entry may carry nested more-value sections of the same shape.
// Runs on the caller's thread and keeps nothing in the context; the values
// are read once per build.
//
// kMXPStatus_NotFound means "nothing to show": no key, no value, or a
// visible group of the level without sections (or with a name that is not
// a group's).
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// Keys of a settings dictionary.
inline constexpr char kSettingsKey_GroupsArray[] = "kSettingsKey_GroupsArray";
inline constexpr char kSettingsKey_Level[] = "kSettingsKey_Level";
// Keys of a group dictionary.
inline constexpr char kSettingsGroupKey_Group[] = "kSettingsGroupKey_Group";
inline constexpr char kSettingsGroupKey_SectionsArray[] = "kSettingsGroupKey_SectionsArray";
// Keys of a section dictionary.
inline constexpr char kSettingsSectionKey_SettingsArray[] = "kSettingsSectionKey_SettingsArray";
inline constexpr char kSettingsSectionKey_HeaderKey[] = "kSettingsSectionKey_HeaderKey";
inline constexpr char kSettingsSectionKey_FooterKey[] = "kSettingsSectionKey_FooterKey";
// The nested sections of a setting dictionary.
inline constexpr char kSettingsSettingKey_MoreValue_SectionsArray[] = "kSettingsSettingKey_MoreValue_SectionsArray";

// Every setting key of the current level's visible groups, in table order,
// a setting's nested keys before its own; duplicates stay.
// kMXPStatus_BadArgument for a missing argument; kMXPStatus_NotFound when
// no key is found or a visible group has no sections.
MXPStatus SettingsContext_CopyAllSettingKeys(SettingsContextRef context, wb::Ref<wb::Array>* outKeys);
// The settings dictionary of the current level built from those keys only
// (their order does not matter). kMXPStatus_BadArgument for a missing
// argument; kMXPStatus_NotFound when the array is empty, none of the keys
// has a value, or a visible group has no sections or a name outside the
// group table. The groups array may be empty.
MXPStatus SettingsContext_CopySettingsForKeys(SettingsContextRef context, const wb::Array* keys,
                                              wb::Ref<wb::Dictionary>* outSettings);
// Both of the above, the first failure returned.
MXPStatus SettingsContext_CopyAllSettings(SettingsContextRef context, wb::Ref<wb::Dictionary>* outSettings);

// Whether a setting key exists only to open its more-value sections, so
// that it is left out when none of them shows a setting.
bool Settings_IsContainerSetting(const char* key);
