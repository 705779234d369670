#pragma once
// The field formatters of the panes and of the setup assistant's pages: each
// fixes a base formatter's character set and limit, most of them by naming
// the device setting whose descriptor carries the limit (the descriptor's
// maximum length, counted in UTF-8 bytes; a code the table lacks gives no
// limit). Each is made without arguments and belongs to one field.
#include "device/mxp/mxp_types.h"
#include "document/formatters/wv_formatter.h"

// Any character; the setting's maximum in UTF-8 bytes (no second byte count).
class WBUTF8Formatter : public UTF8Formatter {
 public:
  explicit WBUTF8Formatter(MXPPropertyCode setting);
};

// Printable 7-bit ASCII; the setting's maximum, or the length given.
class WBASCII7BitFormatter : public ASCII7BitFormatter {
 public:
  explicit WBASCII7BitFormatter(MXPPropertyCode setting);
  struct Length {
    uint64_t value;
  };
  explicit WBASCII7BitFormatter(Length length) : ASCII7BitFormatter(length.value) {}
};

// Base station names, "syNm".
class WBSystemNameFormatter : public WBUTF8Formatter {
 public:
  WBSystemNameFormatter() : WBUTF8Formatter(MXPCode("syNm")) {}
};
// Wi-Fi network names, "raNm".
class WBRadioNameFormatter : public WBUTF8Formatter {
 public:
  WBRadioNameFormatter() : WBUTF8Formatter(MXPCode("raNm")) {}
};
// Speaker names, "auNN".
class WBAudioNetworkNameFormatter : public WBUTF8Formatter {
 public:
  WBAudioNetworkNameFormatter() : WBUTF8Formatter(MXPCode("auNN")) {}
};
// PPPoE account name, password and service name.
class WBPPPoEUsernameFormatter : public WBUTF8Formatter {
 public:
  WBPPPoEUsernameFormatter() : WBUTF8Formatter(MXPCode("peUN")) {}
};
class WBPPPoEPasswordFormatter : public WBUTF8Formatter {
 public:
  WBPPPoEPasswordFormatter() : WBUTF8Formatter(MXPCode("pePW")) {}
};
class WBPPPoEServiceNameFormatter : public WBUTF8Formatter {
 public:
  WBPPPoEServiceNameFormatter() : WBUTF8Formatter(MXPCode("peSN")) {}
};
// Base station passwords, "syPW".
class WBSimpleDevicePasswordFormatter : public WBASCII7BitFormatter {
 public:
  WBSimpleDevicePasswordFormatter() : WBASCII7BitFormatter(MXPCode("syPW")) {}
};
// Wi-Fi passphrases: 63 characters, the longest passphrase.
class WBWPAPasswordNotPSKFormatter : public WBASCII7BitFormatter {
 public:
  static constexpr uint64_t kMaxLength = 63;
  WBWPAPasswordNotPSKFormatter() : WBASCII7BitFormatter(Length{kMaxLength}) {}
};
