/*
 * Fetches one preference value and reduces it to a bool; the shorter overload forwards to the
 * longer one.
 */
#include "core/values/preferences_boolean.h"

bool Preferences_GetBoolean(wb::Preferences& preferences, std::string_view key, const char* application,
                            bool* outIsBoolean) {
  const wb::ValuePtr value = application ? preferences.copyDomainValue(application, key) : preferences.copyValue(key);
  const wb::Boolean* flag = value ? value->asBoolean() : nullptr;
  // Separates a stored false (set to true) from a missing or differently typed value.
  if (outIsBoolean) *outIsBoolean = flag != nullptr;
  return flag && flag->value();
}

bool Preferences_GetBoolean(std::string_view key, const char* application, bool* outIsBoolean) {
  return Preferences_GetBoolean(wb::Preferences::Standard(), key, application, outIsBoolean);
}
