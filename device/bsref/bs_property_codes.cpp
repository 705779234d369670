/*
 * Passes both conversions on to the four-character code helpers, and itself answers code 0 with
 * null.
 */
#include "device/bsref/bs_property_codes.h"

#include "core/platform/localized_strings.h"

MXPPropertyCode BSGetPropertyCodeFromString(const char* text) { return FourCCFromNSString(text); }

wb::Ref<wb::String> BSCreateStringFromPropertyCode(MXPPropertyCode code) {
  if (code == 0) return nullptr;
  return FourCCToNSString(code);
}
