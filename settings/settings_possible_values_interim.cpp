/*
 * Answers two DHCP range keys with one fixed list and turns other keys away; the context is
 * checked for null and not read further.
 */
#include "settings/settings_possible_values_interim.h"

#include <string_view>

MXPStatus SettingsContext_CopyPossibleValues_interim(SettingsContextRef context, const char* key,
                                                     const char* metadataKey, bool includeHidden,
                                                     wb::Ref<wb::Array>* outValues) {
  if (!context || !key || !outValues) return kMXPStatus_BadArgument;
  const std::string_view name = key;
  // This refusal leaves outValues untouched, so the caller's reference keeps what it held.
  if (name != "DHCPRange.selector" && name != "DHCPGuestRange.selector") return kMXPStatus_NotFound;
  wb::Ref<wb::Array> values = wb::Array::create(true, 3);
  for (int64_t choice : {0, 1, 2}) values->append(wb::MakeNumber(choice));
  values->freeze();
  *outValues = std::move(values);
  return kMXPStatus_NoError;
}
