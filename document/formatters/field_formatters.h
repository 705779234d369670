#pragma once
// The field formatters of the panes and of the setup assistant's pages: each
// fixes a base formatter's character set and limit, most of them by naming
// the device setting whose descriptor carries the limit (the descriptor's
// maximum length, counted in UTF-8 bytes; a code the table lacks gives no
// limit). Each is made without arguments and belongs to one field; forms
// name them by class (WVFormatter_MakeForClassName). An empty field's value
// is the empty string, and an absent value edits as the empty text.
#include "device/mxp/mxp_types.h"
#include "document/formatters/address_formatters.h"
#include "document/formatters/mac_formatter.h"
#include "document/formatters/wv_formatter.h"

#include <string_view>

// The value conversion all field formatters share, over any base.
template <class Base>
class WBFieldFormatter : public Base {
 public:
  using Base::Base;
  bool getObjectValue(QVariant* value, const QString* text, QString* errorDescription) const override {
    if (value && (!text || text->isEmpty())) {
      *value = QString();
      return true;
    }
    return Base::getObjectValue(value, text, errorDescription);
  }
  QString editingStringForObjectValue(const QVariant& value) const override {
    return value.isValid() ? Base::editingStringForObjectValue(value) : QString();
  }
};

class WBIPv4AddressFormatter : public WBFieldFormatter<IPv4AddressFormatter> {
 public:
  WBIPv4AddressFormatter() : WBFieldFormatter(ipv4AddressSet(), 15) {}
};
class WBIPv4PrefixFormatter : public WBFieldFormatter<IPv4AddressWithPrefixFormatter> {
 public:
  WBIPv4PrefixFormatter() : WBFieldFormatter(ipv4AddressWithPrefixSet(), 18) {}
};
class WBIPv6AddressFormatter : public WBFieldFormatter<IPv6AddressFormatter> {
 public:
  WBIPv6AddressFormatter() : WBFieldFormatter(ipv6AddressSet(), 81) {}
};
class WBMultipleIPFormatter : public WBFieldFormatter<WVFormatter> {
 public:
  static WVCharacterSet multipleIpAddressesSet() { return WVFormatter::multipleIpAddressesSet(); }
  WBMultipleIPFormatter() : WBFieldFormatter(multipleIpAddressesSet(), 49) {}
};
class WBPortFormatter : public WBFieldFormatter<WVFormatter> {
 public:
  WBPortFormatter() : WBFieldFormatter(u"1234567890,- ", 64) {}
};
class WBDomainNameFormatter : public WBFieldFormatter<DomainNameFormatter> {
 public:
  WBDomainNameFormatter() : WBFieldFormatter(31) {}
  // initWithMaxLength: (0: no limit, as for the wide-area host name).
  explicit WBDomainNameFormatter(uint64_t maxLength) : WBFieldFormatter(maxLength) {}
};
// The address of a base station opened by address: a host name of any length.
class WBConfigureOtherAddressFormatter : public WBDomainNameFormatter {
 public:
  WBConfigureOtherAddressFormatter() : WBDomainNameFormatter(0) {}
};
class WBMACAddressFormatter : public WBFieldFormatter<MACFormatter> {};
// A MAC address other than 00:00:00:00:00:00: the edit that would make it is
// refused and the field keeps its text.
class WBNonZeroMACAddressFormatter : public WBMACAddressFormatter {
 public:
  bool isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                            WVTextRange originalSelection, QString* errorDescription) const override;
  using WVFormatter::isPartialStringValid;
  // The all-zero address that reached the field some other way (set or
  // restored) is no value either.
  bool getObjectValue(QVariant* value, const QString* text, QString* errorDescription) const override;
};
class WBDHCPClientIDFormatter : public WBFieldFormatter<WVFormatter> {
 public:
  WBDHCPClientIDFormatter() : WBFieldFormatter(63) {}
};

// Any character; the setting's maximum in UTF-8 bytes (no second byte count).
class WBUTF8Formatter : public WBFieldFormatter<UTF8Formatter> {
 public:
  // initWithBSSetting:
  explicit WBUTF8Formatter(MXPPropertyCode setting);

 protected:
  WBUTF8Formatter(uint64_t maxByteCount, uint64_t maxLength) : WBFieldFormatter(maxByteCount, maxLength) {}
};

// Printable 7-bit ASCII; the setting's maximum, or the length given.
class WBASCII7BitFormatter : public WBFieldFormatter<ASCII7BitFormatter> {
 public:
  // initWithBSSetting:
  explicit WBASCII7BitFormatter(MXPPropertyCode setting);
  struct Length {
    uint64_t value;
  };
  // initWithMaxLength:
  explicit WBASCII7BitFormatter(Length length) : WBFieldFormatter(length.value) {}
};

// Decimal digits; the setting's maximum, or the length given.
class WBNumberOnlyFormatter : public WBFieldFormatter<WVFormatter> {
 public:
  // initWithBSSetting:
  explicit WBNumberOnlyFormatter(MXPPropertyCode setting);
  struct Length {
    uint64_t value;
  };
  explicit WBNumberOnlyFormatter(Length length) : WBFieldFormatter(WVCharacterSet::decimalDigits(), length.value) {}
};

// One class per setting whose descriptor gives the limit.
#define WB_SETTING_FIELD_FORMATTER(name, base, code) \
  class name : public base {                         \
   public:                                           \
    name() : base(MXPCode(code)) {}                  \
  };
WB_SETTING_FIELD_FORMATTER(WBSystemNameFormatter, WBUTF8Formatter, "syNm")
WB_SETTING_FIELD_FORMATTER(WBPPPoEUsernameFormatter, WBUTF8Formatter, "peUN")
WB_SETTING_FIELD_FORMATTER(WBPPPoEPasswordFormatter, WBUTF8Formatter, "pePW")
WB_SETTING_FIELD_FORMATTER(WBPPPoEServiceNameFormatter, WBUTF8Formatter, "peSN")
WB_SETTING_FIELD_FORMATTER(WBRadioNameFormatter, WBUTF8Formatter, "raNm")
WB_SETTING_FIELD_FORMATTER(WBGuestNetNameFormatter, WBUTF8Formatter, "bsGN")
WB_SETTING_FIELD_FORMATTER(WBInternalDiskNameFormatter, WBUTF8Formatter, "IDNm")
WB_SETTING_FIELD_FORMATTER(WBAudioNetworkNameFormatter, WBUTF8Formatter, "auNN")
WB_SETTING_FIELD_FORMATTER(WBAudioNetworkPasswordFormatter, WBUTF8Formatter, "auNP")
WB_SETTING_FIELD_FORMATTER(WBSimpleDevicePasswordFormatter, WBASCII7BitFormatter, "syPW")
WB_SETTING_FIELD_FORMATTER(WBGuestNetPasswordFormatter, WBASCII7BitFormatter, "bsGP")
WB_SETTING_FIELD_FORMATTER(WBRadiusSecretFormatter, WBASCII7BitFormatter, "raSe")
WB_SETTING_FIELD_FORMATTER(WBFileSharingPasswordFormatter, WBASCII7BitFormatter, "fssp")
WB_SETTING_FIELD_FORMATTER(WBDHCPLeaseFormatter, WBNumberOnlyFormatter, "dhLe")
#undef WB_SETTING_FIELD_FORMATTER

// A WEP key in the Wireless pane: no control characters, 64 bytes.
class WBWEPKeyFormatter : public WBUTF8Formatter {
 public:
  WBWEPKeyFormatter() : WBUTF8Formatter(64, 64) {}
};

// One class per fixed length.
#define WB_LENGTH_FIELD_FORMATTER(name, base, length) \
  class name : public base {                          \
   public:                                            \
    static constexpr uint64_t kMaxLength = length;    \
    name() : base(Length{kMaxLength}) {}              \
  };
// TSN keys.
WB_LENGTH_FIELD_FORMATTER(WBTSNFormatter, WBASCII7BitFormatter, 13)
// WPA keys: 64 characters, so that a 64-digit hexadecimal key fits.
WB_LENGTH_FIELD_FORMATTER(WBWPAFormatter, WBASCII7BitFormatter, 64)
// Wi-Fi passphrases: 63 characters, the longest passphrase.
WB_LENGTH_FIELD_FORMATTER(WBWPAPasswordNotPSKFormatter, WBASCII7BitFormatter, 63)
WB_LENGTH_FIELD_FORMATTER(WBWPSPINFormatter, WBNumberOnlyFormatter, 8)
#undef WB_LENGTH_FIELD_FORMATTER

// A new formatter of the class the form names (the field formatters above
// and MACFormatter, UInt16Formatter, PrivateIPFormatter); null for any other
// name.
std::unique_ptr<WVFormatter> WVFormatter_MakeForClassName(std::string_view className);
