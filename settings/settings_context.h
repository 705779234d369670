#pragma once
// A settings context: the settings protocol's state for one device shown in
// settings screens: its device kind and current level of the settings
// table, whether the user is editing, the delegates that answer for values
// and functions the device model does not hold, and the configuration
// context whose target device handle every read and write goes through.
//
// Threads: the screens use a context on the main thread while a settings
// copy may read it on another thread; every field either may read is
// guarded by the context's lock, and no lock is held while a delegate or the
// device model is called. Create and release on one thread.
#include "engines/configuration/bs_configuration.h"
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

#include <cstdint>

// The delegate callback. Selector 1 asks for a value ({"kSettingsCallbackParamKey_SettingKey"
// = key}; a new value goes to `outValue`, which the caller owns); selector 2
// performs a settings function (the function's parameters; `outValue` is null).
using settings_callback_t = MXPStatus (*)(void* refcon, uint32_t selector, const wb::Dictionary* params,
                                          wb::ValuePtr* outValue);
enum : uint32_t {
  kSettingsCallback_Value = 1,
  kSettingsCallback_Function = 2,
};
inline constexpr char kSettingsCallbackParamKey_SettingKey[] = "kSettingsCallbackParamKey_SettingKey";
inline constexpr char kSettingsCallbackParamKey_FunctionSelector[] = "kSettingsCallbackParamKey_FunctionSelector";

// A context at level 1 of the kind, not editing, without delegates or
// configuration context. kMXPStatus_BadArgument for no out or kind 0,
// kMXPStatus_NotInitialized while the settings table is not loaded,
// kMXPStatus_NotFound for a kind without level 1.
MXPStatus SettingsContext_Create(SettingsContextRef* outContext, uint32_t deviceKind);
// kMXPStatus_BadArgument for none.
MXPStatus SettingsContext_Release(SettingsContextRef context);

// Not retained: its owner keeps it alive longer than the settings context.
MXPStatus SettingsContext_SetConfiguration(SettingsContextRef context, BSConfigurationContextRef configuration);
// A null callback removes the delegate.
MXPStatus SettingsContext_SetValueDelegate(SettingsContextRef context, settings_callback_t callback, void* refcon);
MXPStatus SettingsContext_SetFunctionDelegate(SettingsContextRef context, settings_callback_t callback, void* refcon);

// kMXPStatus_NotFound, and the level unchanged, for a level the kind lacks.
MXPStatus SettingsContext_SetLevel(SettingsContextRef context, uint32_t level);
uint32_t SettingsContext_GetLevel(SettingsContextRef context);  // 0 for none
// The kind has the level, the target counts as read, no device task runs
// and the device's product is 104 or later.
bool SettingsContext_HasLevel(SettingsContextRef context, uint32_t level);
// The current level has "hasEditMode", and either there is no target or
// the target counts as read and no device task runs.
bool SettingsContext_HasEditMode(SettingsContextRef context);
bool SettingsContext_IsEditing(SettingsContextRef context);
// Turning editing on without edit mode is kMXPStatus_EditModeUnavailable and
// leaves the flag; turning it off always succeeds.
MXPStatus SettingsContext_SetEditing(SettingsContextRef context, bool editing);
// Editing a base station whose device model holds pending changes.
bool SettingsContext_HasChanges(SettingsContextRef context);
// A target exists and its device model has completed a read of the device.
bool SettingsContext_TargetHasReadSettings(SettingsContextRef context);

// The newest firmware version known for the device (none clears it).
MXPStatus SettingsContext_SetNewestFirmwareVersion(SettingsContextRef context, const wb::String* version);
// A copy of it. kMXPStatus_NotInitialized for no context,
// kMXPStatus_BadArgument for no out, kMXPStatus_NotFound when none is stored.
MXPStatus SettingsContext_CopyNewestFirmwareVersion(SettingsContextRef context, wb::Ref<wb::String>* outVersion);

// The automatic wireless mode state beside the device model's snapshots:
// push saves it, pop with `restore` brings the saved state back; pop then
// pops the target's snapshot with the same flag and returns its status (0
// without a target).
MXPStatus SettingsContext_SnapshotResetAll(SettingsContextRef context);
MXPStatus SettingsContext_SnapshotPush(SettingsContextRef context);
MXPStatus SettingsContext_SnapshotPop(SettingsContextRef context, bool restore);
