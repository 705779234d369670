#pragma once
// Setting decoration: the entries a setting dictionary carries beside its key
// and value so that a screen knows how to draw it (control type, label,
// placeholder, input formatter, list editor, function button, read-only,
// hidden value, value format key). Labels, placeholders and format keys are
// keys into the "WaveboxSettings" strings table. Runs on the builder's
// thread; reads the device through the context's target handle; writes only
// the context's automatic-mode cache, under the context's lock.
//
// kMXPStatus_NotFound from the Copy functions means "no such entry" and is
// not a failure of the decoration.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_setting_keys.h"
#include "settings/settings_table.h"

#include <cstdint>
#include <string_view>
#include <vector>


// The control a screen draws for a setting.
enum eSettingsUIType : uint32_t {
  eSettingsUIType_None = 0,
  eSettingsUIType_Button = 1,
  eSettingsUIType_PopUp = 2,
  eSettingsUIType_Choice = 3,
  eSettingsUIType_NetworkChooser = 4,
  eSettingsUIType_Secret = 5,
  eSettingsUIType_FirmwareVersion = 6,
  eSettingsUIType_ListEditor = 7,
  eSettingsUIType_Text = 9,
  eSettingsUIType_MACAddress = 10,
  eSettingsUIType_IPv4Address = 11,
  eSettingsUIType_WirelessKey = 12,
  eSettingsUIType_CheckBox = 13,
  eSettingsUIType_DeviceField14 = 14,
  eSettingsUIType_FormattedNumber = 15,
  eSettingsUIType_Summary = 16,
  eSettingsUIType_DeviceNotFound = 17,
  eSettingsUIType_DeviceField18 = 18,
  eSettingsUIType_DeviceField21 = 21,
  eSettingsUIType_DeviceField24 = 24,
};

// Adds the decoration entries to `setting`, which already holds the key and
// value; `values` is the values dictionary of the build (may be null), whose
// raw value of the key the rules read; without one they read the setting's.
// kMXPStatus_BadArgument for a missing key or dictionary; else 0 or the
// first failure, with the entries added until then left in place.
MXPStatus SettingsContext_DecorateSettingDict(SettingsContextRef context, const wb::Dictionary* values,
                                              const char* key, wb::Dictionary* setting);

// The UI type of a key (eSettingsUIType); the context decides the rows that
// depend on the device or on editing.
uint32_t SettingsContext_GetUIType(SettingsContextRef context, const char* key, const wb::Value* rawValue);
// The label key; a failed device read is returned.
MXPStatus SettingsContext_CopyLabelKey(SettingsContextRef context, const char* key, const wb::Value* rawValue,
                                       wb::Ref<wb::String>* outLabel);
// kMXPStatus_NotFound when the key has none; kMXPStatus_BadArgument where
// the device is needed and the context has no configuration or target.
MXPStatus SettingsContext_CopyValuePlaceholder(SettingsContextRef context, const char* key,
                                               wb::Ref<wb::String>* outPlaceholder, bool* outLocalized);
// kMXPStatus_NotFound when the key has no input format.
MXPStatus SettingsContext_CopyFormatterDict(SettingsContextRef context, const char* key,
                                            wb::Ref<wb::Dictionary>* outFormatter);
// kMXPStatus_NotFound when the key has none.
MXPStatus SettingsContext_CopyContextData(SettingsContextRef context, const char* key, const wb::Value* rawValue,
                                          wb::ValuePtr* outData);
MXPStatus SettingsContext_CopyValueFormatKey(SettingsContextRef context, const char* key, const wb::Value* rawValue,
                                             wb::Ref<wb::String>* outFormatKey);

// The keys without a property code that have a control of their own, sorted:
// those the protocol answers and those a value delegate answers. Any other
// such key gets eSettingsUIType_None.
std::vector<std::string_view> Settings_CopyVirtualKeys();

// The selector of a key that performs a function; null for none.
const char* Settings_GetFunctionSelector(std::string_view key);
bool SettingsContext_IsReadOnly(SettingsContextRef context, const char* key);
bool Settings_DontDisplayValue(std::string_view key);
// "<key>.0", "<key>.1" or "<key>.2+".
wb::Ref<wb::String> Settings_CreateCountFormatKey(std::string_view key, uint64_t count);
