#pragma once
// List-editor metadata records: what the generic list editor of the
// settings screens needs to edit a list setting (UI type 7): its number of
// levels, how many entries it may hold, the fields of an entry with their
// controls, labels, formatters and dependencies, what a new entry starts
// with, and its add and delete buttons. Each list setting has a fixed
// template; the few values that depend on the device ("dhBg", "maPr", the
// first unreserved DHCP address, capabilities, applicability) are read
// through the context's target. Records are rebuilt at every call.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// Keys of a metadata record and of its field, dependency, button and default
// records; the entries shared with setting records use their
// "kSettingsSettingKey_..." names.
inline constexpr char kSettingsKey_MetaData_LevelCount[] = "kSettingsKey_MetaData_LevelCount";
inline constexpr char kSettingsKey_MetaData_SupportsSelection[] =
    "kSettingsKey_MetaData_SupportsSelection";
inline constexpr char kSettingsKey_MetaData_Array[] = "kSettingsKey_MetaData_Array";
inline constexpr char kSettingsKey_MetaData_NewValuePresetsArray[] =
    "kSettingsKey_MetaData_NewValuePresetsArray";
inline constexpr char kSettingsKey_MetaData_AddButtonDict[] = "kSettingsKey_MetaData_AddButtonDict";
inline constexpr char kSettingsKey_MetaData_DeleteButtonDict[] =
    "kSettingsKey_MetaData_DeleteButtonDict";
inline constexpr char kSettingsKey_MetaData_DefaultValueDict[] =
    "kSettingsKey_MetaData_DefaultValueDict";
inline constexpr char kSettingsKey_MetaData_DictionaryKey[] = "kSettingsKey_MetaData_DictionaryKey";
inline constexpr char kSettingsKey_MetaData_LabelSelector[] = "kSettingsKey_MetaData_LabelSelector";
inline constexpr char kSettingsKey_MetaData_DefaultValue[] = "kSettingsKey_MetaData_DefaultValue";
inline constexpr char kSettingsKey_MetaData_OverrideReadOnlyForNew[] =
    "kSettingsKey_MetaData_OverrideReadOnlyForNew";
inline constexpr char kSettingsKey_MetaData_ShowOnlyForNew[] =
    "kSettingsKey_MetaData_ShowOnlyForNew";
inline constexpr char kSettingsKey_MetaData_ChangesAllKeysWithPresets[] =
    "kSettingsKey_MetaData_ChangesAllKeysWithPresets";
inline constexpr char kSettingsKey_MetaData_ShowIfDependency[] =
    "kSettingsKey_MetaData_ShowIfDependency";
inline constexpr char kSettingsKey_MetaData_ShowIconIfDependency[] =
    "kSettingsKey_MetaData_ShowIconIfDependency";
inline constexpr char kSettingsKey_MetaData_NegateDependency[] =
    "kSettingsKey_MetaData_NegateDependency";
inline constexpr char kSettingsKey_MetaData_DefaultValueOveridesMetadata[] =
    "kSettingsKey_MetaData_DefaultValueOveridesMetadata";
inline constexpr char kSettingsKey_MetaData_DeletableEntryDependency[] =
    "kSettingsKey_MetaData_DeletableEntryDependency";
inline constexpr char kSettingsKey_MetaData_DefaultValueType[] =
    "kSettingsKey_MetaData_DefaultValueType";

// What "kSettingsKey_MetaData_DefaultValueType" says a default is.
enum : uint32_t {
  kSettingsDefaultValueType_StringKey = 0,    // a key of the strings table
  kSettingsDefaultValueType_Literal = 1,      // the value itself
  kSettingsDefaultValueType_ProfileName = 2,  // the profile name default
};

// A new metadata record for a list setting: 0 and the record for a key with
// a template (chosen by the key's property code, else by the key);
// kMXPStatus_NotFound for any other key; kMXPStatus_BadArgument for no
// context, key or out. A device read the template needs fails the record
// with its status (a context without a target reads from no device).
MXPStatus SettingsContext_CopyListMetaData(SettingsContextRef context, const char* key,
                                           wb::Ref<wb::Dictionary>* outRecord);
