/*
 * Returns the raw value itself with one added reference; the context is not looked at, so a null
 * one passes.
 */
#include "settings/settings_presentation_interim.h"

MXPStatus SettingsContext_CopyPresentationValue_interim(SettingsContextRef context, const char* key,
                                                        const wb::Value* rawValue, wb::ValuePtr* outValue) {
  if (!key || !rawValue || !outValue) return kMXPStatus_BadArgument;
  *outValue = wb::ValuePtr::retain(const_cast<wb::Value*>(rawValue));
  return kMXPStatus_NoError;
}
