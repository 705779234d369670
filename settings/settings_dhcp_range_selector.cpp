/*
 * Finds which entry of a DHCP range selector's possible values fits the address the target
 * currently holds, and hands that entry's number back. The address property is read once, then
 * each choice's number is turned into a localized address prefix and compared with it; the first
 * match ends the search, and the first choice answers when none matches. The public function wraps
 * this search only to log its failures.
 */
#include "settings/settings_values.h"

#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "device/bsref/bsref.h"
#include "device/discovery/bs_utilities.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_possible_values.h"

#include <cstdio>
#include <optional>
#include <string_view>

using wb::Ref;
using wb::ValuePtr;

namespace {

// The output is written only after the whole search has succeeded, so every early return leaves
// the caller's value untouched.
MXPStatus _CopyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey, ValuePtr* outValue) {
  if (!context || !selectorKey || !outValue) return kMXPStatus_BadArgument;
  BSRef target = SettingsContext_GetTarget(context);
  if (!target) return kMXPStatus_BadArgument;
  const std::string_view key = selectorKey;
  // The selector decides which address property is compared; 0 marks a key that is neither
  // selector and is refused below.
  const MXPPropertyCode range = key == "DHCPRange.selector"        ? MXPCode("dhBg")
                                : key == "DHCPGuestRange.selector" ? MXPCode("gnBg")
                                                                   : 0;
  if (!range) return kMXPStatus_BadArgument;
  Ref<wb::Array> choices;
  MXPStatus status = SettingsContext_CopyPossibleValues(context, selectorKey, nullptr, true, &choices);
  if (status != kMXPStatus_NoError) return status;
  if (!choices) return kMXPStatus_NoMemory;
  ValuePtr begin;
  status = BSCopyPropertyCFByCode(target, range, &begin);
  if (status != kMXPStatus_NoError) return status;
  if (choices->empty()) return kMXPStatus_NotFound;

  // An absent or non-string value becomes an empty address, which is never longer than a prefix,
  // so the first choice is the answer.
  const std::string_view address = begin && begin->asString() ? begin->asString()->view() : std::string_view();
  std::optional<int64_t> answer;
  for (const ValuePtr& choice : choices->items()) {
    int64_t number = 0;
    status = CFGetInt64(choice.get(), &number);
    if (status != kMXPStatus_NoError) return status;
    if (!answer) answer = number;
    char name[32];
    // The fixed part takes 17 characters, so a 14-digit number just fits with the terminator; a
    // longer one is refused, since a cut name would look up another string.
    if (std::snprintf(name, sizeof(name), "DHCPPrivateRange.%lld", static_cast<long long>(number)) >=
        static_cast<int>(sizeof(name))) {
      return kMXPStatus_NotFound;
    }
    Ref<wb::String> prefix = BSUtilities_CopyLocalizedString(name, kStringTable_WaveboxSettings);
    if (!prefix) return kMXPStatus_NotFound;
    // A prefix names whole address parts: "172.16" is not the start of "172.160.0.2".
    if (address.size() > prefix->size() && address.starts_with(prefix->view()) && address[prefix->size()] == '.') {
      answer = number;
      break;
    }
  }
  *outValue = wb::MakeNumber(static_cast<int32_t>(*answer));
  return kMXPStatus_NoError;
}

}  // namespace

MXPStatus SettingsContext_CopyDHCPRangeSelector(SettingsContextRef context, const char* selectorKey,
                                                ValuePtr* outValue) {
  const MXPStatus status = _CopyDHCPRangeSelector(context, selectorKey, outValue);
  // A not-found result is still returned, but is not logged as a warning.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) {
    WB_LOG(settings_protocol, kLogLevelWarning, "### DHCP range selector %s: %d\n", selectorKey ? selectorKey : "(none)",
           status);
  }
  return status;
}
