#pragma once
// The keys of a setting dictionary: what the screens receive for one
// setting (its key and value and the decoration beside them), also the
// fields of a list editor's record and of a possible-value row.

inline constexpr char kSettingsSettingKey_SettingKey[] = "kSettingsSettingKey_SettingKey";
inline constexpr char kSettingsSettingKey_Value[] = "kSettingsSettingKey_Value";
inline constexpr char kSettingsSettingKey_UIType[] = "kSettingsSettingKey_UIType";
inline constexpr char kSettingsSettingKey_LabelKey[] = "kSettingsSettingKey_LabelKey";
inline constexpr char kSettingsSettingKey_ValuePlaceholder[] = "kSettingsSettingKey_ValuePlaceholder";
inline constexpr char kSettingsSettingKey_ValuePlaceholderIsLocalized[] =
    "kSettingsSettingKey_ValuePlaceholderIsLocalized";
inline constexpr char kSettingsSettingKey_FormatterDict[] = "kSettingsSettingKey_FormatterDict";
inline constexpr char kSettingsSettingKey_ValueMetaData[] = "kSettingsSettingKey_ValueMetaData";
inline constexpr char kSettingsSettingKey_ContextData[] = "kSettingsSettingKey_ContextData";
inline constexpr char kSettingsSettingKey_ValueFormatKey[] = "kSettingsSettingKey_ValueFormatKey";
inline constexpr char kSettingsSettingKey_FunctionSelector[] = "kSettingsSettingKey_FunctionSelector";
inline constexpr char kSettingsSettingKey_ReadOnly[] = "kSettingsSettingKey_ReadOnly";
inline constexpr char kSettingsSettingKey_DontDisplayValue[] = "kSettingsSettingKey_DontDisplayValue";

inline constexpr char kSettingsSettingKey_MinValue[] = "kSettingsSettingKey_MinValue";
inline constexpr char kSettingsSettingKey_MaxValue[] = "kSettingsSettingKey_MaxValue";
inline constexpr char kSettingsSettingKey_LabelValueDict[] = "kSettingsSettingKey_LabelValueDict";
inline constexpr char kSettingsSettingKey_CanConflict[] = "kSettingsSettingKey_CanConflict";

// Keys of a formatter dictionary.
inline constexpr char kSettingsKey_Formatter_BSFormatter[] = "kSettingsKey_Formatter_BSFormatter";
inline constexpr char kSettingsKey_Formatter_MaxLength[] = "kSettingsKey_Formatter_MaxLength";
