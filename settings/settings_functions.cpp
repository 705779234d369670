/*
 * Dispatches a screen's function request by its selector. Problem requests are carried out on the
 * context's target, and every other selector goes to the delegate with the parameters unchanged.
 * Argument and selector checks come first, so neither route starts without a readable selector.
 */
#include "settings/settings_functions.h"

#include "core/values/cf_typed_value.h"
#include "device/bsref/bsref.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_presentation.h"

namespace {

// Both fields are read before the target is touched, so a half-readable record changes nothing.
MXPStatus _PerformProblemFunction(SettingsContextRef context, const wb::Dictionary* params) {
  MXPPropertyCode problem = 0;
  bool ignored = false;
  MXPStatus status = CFDictionaryGetTypedValue(params, &problem, "%ks.%ks:code", kSettingsCallbackParamKey_MetaDataRecord,
                                               kMetaDataKey_ProblemDesc);
  if (status == kMXPStatus_NoError) {
    status = CFDictionaryGetTypedValue(params, &ignored, "%ks.%ks:bool", kSettingsCallbackParamKey_MetaDataRecord,
                                       kMetaDataKey_ProblemIgnored);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelError, "### problem function: unreadable problem record: %d\n", status);
    return status;
  }
  BSRef target = SettingsContext_GetTarget(context);
  // The flag is the wanted state, not a toggle: true ignores the problem, false takes it off
  // again.
  status = ignored ? BSIgnoreProblem(target, problem) : BSUnignoreProblem(target, problem);
  if (status != kMXPStatus_NoError) {
    WB_LOG(settings_protocol, kLogLevelError, "### problem function: %s failed: %d\n", ignored ? "ignore" : "unignore",
           status);
    return status;
  }
  // This nonzero status is the success answer; a caller that treats every nonzero status as
  // failure would miss the needed write.
  return kMXPStatus_SettingsMustBeWritten;
}

}  // namespace

MXPStatus SettingsContext_PerformFunction(SettingsContextRef context, const wb::Dictionary* params) {
  if (!context || !params) return kMXPStatus_BadArgument;
  if (!params->contains(kSettingsCallbackParamKey_FunctionSelector)) return kMXPStatus_NoMemory;
  wb::String* selector = nullptr;
  const MXPStatus status = CFDictionaryGetTypedValue(params, &selector, "%ks:CFString", kSettingsCallbackParamKey_FunctionSelector);
  if (status != kMXPStatus_NoError) return status;
  // Compared before the delegate is fetched, so a delegate does not receive this selector and
  // cannot override it.
  if (selector->str() == kSettingsFunction_ProblemCodes) return _PerformProblemFunction(context, params);
  const SettingsDelegate delegate = SettingsContext_GetFunctionDelegate(context);
  if (!delegate.callback) return kMXPStatus_NoError;
  return delegate.callback(delegate.refcon, kSettingsCallback_Function, params, nullptr);
}
