#pragma once
// Setting functions: the actions a settings screen triggers by a setting's
// function selector. The settings context ignores or unignores a reported
// problem itself and hands every other function to its function delegate.
// Runs on the caller's thread (the screens' main thread); the device
// model's lock is taken by the device-model call.
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_table.h"

// The parameters of a function request.
inline constexpr char kSettingsCallbackParamKey_MetaDataRecord[] = "kSettingsCallbackParamKey_MetaDataRecord";
inline constexpr char kSettingsCallbackParamKey_WPS[] = "kSettingsCallbackParamKey_WPS";
inline constexpr char kSettingsCallbackParamKey_WPS_Start[] = "kSettingsCallbackParamKey_WPS_Start";
inline constexpr char kSettingsCallbackParamKey_WPS_Start_UsePIN[] = "kSettingsCallbackParamKey_WPS_Start_UsePIN";
inline constexpr char kSettingsCallbackParamKey_WPS_Start_DayPass[] = "kSettingsCallbackParamKey_WPS_Start_DayPass";
inline constexpr char kSettingsCallbackParamKey_WPS_Start_Timeout[] = "kSettingsCallbackParamKey_WPS_Start_Timeout";
inline constexpr char kSettingsCallbackParamKey_WPS_AllowClient[] = "kSettingsCallbackParamKey_WPS_AllowClient";
inline constexpr char kSettingsCallbackParamKey_WPS_AllowClient_PIN[] = "kSettingsCallbackParamKey_WPS_AllowClient_PIN";
inline constexpr char kSettingsCallbackParamKey_WPS_Stop[] = "kSettingsCallbackParamKey_WPS_Stop";

// The function the settings context performs itself: the problem record
// under kSettingsCallbackParamKey_MetaDataRecord names the problem
// ("kMetaDataKey_ProblemDesc") and the state the user chose
// ("kMetaDataKey_ProblemIgnored").
inline constexpr char kSettingsFunction_ProblemCodes[] = "problemCodes";

// Performs the function named by kSettingsCallbackParamKey_FunctionSelector.
// "problemCodes" adds the problem to, or removes it from, the target's
// ignored problems and answers kMXPStatus_SettingsMustBeWritten (-7791) on
// success, also when nothing changed; a failed read of the record or
// failure of the device model is returned and changes nothing. Any other
// selector gives the function delegate's answer (kSettingsCallback_Function
// with the same parameters), 0 without a delegate.
// kMXPStatus_BadArgument for a missing argument; kMXPStatus_NoMemory when
// the parameters hold no selector; a selector that is not a string is the
// read's status.
MXPStatus SettingsContext_PerformFunction(SettingsContextRef context, const wb::Dictionary* params);
