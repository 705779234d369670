// The factories of WVFormatter: by the formatter kind of a property
// descriptor, and the plain and shared formatters the panes use.
#include "document/formatters/address_formatters.h"
#include "document/formatters/mac_formatter.h"
#include "document/formatters/wv_formatter.h"

#include "core/values/cf_typed_value.h"
#include "settings/settings_setting_keys.h"

namespace {

// Four groups of three digits and three dots: 4 * 3 + 3 = 15.
constexpr uint64_t kIPv4TextLength = 15;
// Eight groups of four hexadecimal digits and seven colons: 8 * 4 + 7 = 39.
constexpr uint64_t kIPv6TextLength = 39;
// The longest address and the longest prefix, "/32": 15 + 3 = 18.
constexpr uint64_t kIPv4PrefixTextLength = 18;
constexpr uint64_t kMultipleIPTextLength = 49;

}  // namespace

// Both entries must be present and readable as integers; if either lookup fails the answer is
// null, even for a kind that ignores its length.
WVFormatterRef WVFormatter::formatterForSettingsFormatter(const wb::Dictionary* formatter) {
  if (!formatter) return nullptr;
  int64_t kind = 0;
  int64_t length = 0;
  if (CFDictionaryGetTypedValue(formatter, &kind, "%ks:int64", kSettingsKey_Formatter_BSFormatter) != kMXPStatus_NoError ||
      CFDictionaryGetTypedValue(formatter, &length, "%ks:int64", kSettingsKey_Formatter_MaxLength) != kMXPStatus_NoError) {
    return nullptr;
  }
  // A negative length becomes 0. Cast directly, -1 would turn into 18446744073709551615.
  return formatterForBSFormatterWithMaxLen(kind, uint64_t(std::max<int64_t>(length, 0)));
}

// The kind decides what n means. Kinds 1 to 4, 12 and 13 take it as the length limit, kind 7 as a
// packed value, and kinds 5, 6, 8, 9, 10 and 11 ignore it. An unknown kind gives null, so callers
// must check.
WVFormatterRef WVFormatter::formatterForBSFormatterWithMaxLen(int64_t kind, uint64_t n) {
  switch (kind) {
    case 1: return UTF8Formatter::utf8Formatter(n);
    case 2: return hexFormatter(n);
    case 3: return ASCII7BitFormatter::ascii7BitFormatter(n);
    case 4: return numberOnlyFormatter(n);
    case 5: return sharedIPFormatter();
    case 6: return sharedIPv6Formatter();
    case 7: return ipOctetFormatter(n);
    case 8: return sharedIPv4PrefixFormatter();
    case 9: return MACFormatter::macFormatter();
    case 10: return sharedPhoneNumberFormatter();
    case 11: return DomainNameFormatter::domainNameFormatter(0);  // the length is not used
    case 12: return HostnameFormatter::hostnameFormatter(n);
    case 13: return portRangeFormatter(n);
    default: return nullptr;
  }
}

WVFormatterRef WVFormatter::romanFormatter(uint64_t n) { return std::make_shared<WVFormatter>(romanSet(), n); }

WVFormatterRef WVFormatter::sharedIPFormatter() {
  // Built on the first call and handed to each later caller, so they all hold the same object;
  // ipFormatter makes a separate one with its own limit.
  static const WVFormatterRef shared = std::make_shared<IPv4AddressFormatter>(ipv4AddressSet(), kIPv4TextLength);
  return shared;
}

WVFormatterRef WVFormatter::sharedIPv6Formatter() {
  // A plain WVFormatter over the IPv6 characters, unlike WBIPv6AddressFormatter, which builds on
  // IPv6AddressFormatter and allows 81.
  static const WVFormatterRef shared = std::make_shared<WVFormatter>(ipv6AddressSet(), kIPv6TextLength);
  return shared;
}

WVFormatterRef WVFormatter::sharedIPv4PrefixFormatter() {
  static const WVFormatterRef shared =
      std::make_shared<IPv4AddressWithPrefixFormatter>(ipv4AddressWithPrefixSet(), kIPv4PrefixTextLength);
  return shared;
}

WVFormatterRef WVFormatter::ipFormatter(uint64_t n) { return std::make_shared<IPv4AddressFormatter>(ipv4AddressSet(), n); }

// The argument is passed on whole as a packed value; it is not a text length like the n of the
// neighbouring factories.
WVFormatterRef WVFormatter::ipOctetFormatter(uint64_t packed) { return std::make_shared<IPv4AddressOctetFormatter>(packed); }

WVFormatterRef WVFormatter::sharedMultipleIPFormatter() {
  static const WVFormatterRef shared = multipleIPFormatter(kMultipleIPTextLength);
  return shared;
}

WVFormatterRef WVFormatter::multipleIPFormatter(uint64_t n) {
  return std::make_shared<WVFormatter>(multipleIpAddressesSet(), n);
}

// No character set, so only the UTF-8 bytes are counted: with n = 2, "é" fits and "éa" (3 bytes)
// does not.
WVFormatterRef WVFormatter::maxLengthFormatter(uint64_t n) { return std::make_shared<WVFormatter>(n); }

WVFormatterRef WVFormatter::numberOnlyFormatter(uint64_t n) {
  return std::make_shared<WVFormatter>(WVCharacterSet::decimalDigits(), n);
}

// The set leaves out 0 in every position, so "10" is refused as well as "0".
WVFormatterRef WVFormatter::nonZeroNumberOnly(uint64_t n) { return std::make_shared<WVFormatter>(u"123456789", n); }

WVFormatterRef WVFormatter::portRangeFormatter(uint64_t n) { return std::make_shared<WVFormatter>(portRangeSet(), n); }

WVFormatterRef WVFormatter::sharedPhoneNumberFormatter() {
  // 0 means no length limit; only the characters are checked.
  static const WVFormatterRef shared = phoneNumberFormatter(0);
  return shared;
}

WVFormatterRef WVFormatter::phoneNumberFormatter(uint64_t n) { return std::make_shared<WVFormatter>(phoneNumberSet(), n); }

WVFormatterRef WVFormatter::asciiFormatter(uint64_t n) { return std::make_shared<WVFormatter>(asciiSet(), n); }

// n counts the typed characters, not the bytes they encode: 64 digits spell 32 bytes.
WVFormatterRef WVFormatter::hexFormatter(uint64_t n) { return std::make_shared<WVFormatter>(hexSet(), n); }
