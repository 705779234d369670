/*
 * Looks up the length limits of the setting-based field formatters and makes formatters by class
 * name. A constructor that takes a setting reads the limit as the formatter is built and hands it
 * to its base. The all-zero MAC address is stopped in two places, at the edit and when the field's
 * value is read. A class name is looked up in one static table of makers, and a match gives the
 * caller a new formatter of its own.
 */
#include "document/formatters/field_formatters.h"

#include "app/uikit/desktop_seams.h"
#include "device/properties/property_queries.h"
#include "document/formatters/number_formatters.h"

#include <functional>
#include <unordered_map>

// The MaxLengthOnly tag picks the base constructor that sets a length and no character set, so a
// tab passes here although utf8Formatter refuses control characters.
WBUTF8Formatter::WBUTF8Formatter(MXPPropertyCode setting)
    : WBFieldFormatter(MaxLengthOnly{}, BSGetPropertyMaxLength(setting)) {}

WBASCII7BitFormatter::WBASCII7BitFormatter(MXPPropertyCode setting)
    : WBFieldFormatter(BSGetPropertyMaxLength(setting)) {}

WBNumberOnlyFormatter::WBNumberOnlyFormatter(MXPPropertyCode setting)
    : WBFieldFormatter(WVCharacterSet::decimalDigits(), BSGetPropertyMaxLength(setting)) {}

bool WBNonZeroMACAddressFormatter::isPartialStringValid(QString* partial, WVTextRange* proposedSelection,
                                                        const QString& original, WVTextRange originalSelection,
                                                        QString* errorDescription) const {
  const bool accepted =
      WBMACAddressFormatter::isPartialStringValid(partial, proposedSelection, original, originalSelection, errorDescription);
  // Tested after the base has run, because the base may rewrite the text into its colon form and
  // only the finished text can be compared.
  if (!partial || *partial != QStringLiteral("00:00:00:00:00:00")) return accepted;
  *partial = original;
  // Text and caret both go back, so WVFormatterValidator::validate sees the original text and
  // answers Invalid instead of taking a rewrite.
  if (proposedSelection) *proposedSelection = originalSelection;
  UI_Beep();
  return false;
}

bool WBNonZeroMACAddressFormatter::getObjectValue(QVariant* value, const QString* text, QString* errorDescription) const {
  // Exact text match; an empty field passes on to the shared conversion, which gives the empty
  // string.
  if (text && *text == QStringLiteral("00:00:00:00:00:00")) return false;
  return WBMACAddressFormatter::getObjectValue(value, text, errorDescription);
}

namespace {

using Maker = std::function<std::unique_ptr<WVFormatter>()>;

template <class T>
Maker _Make() {
  return [] { return std::make_unique<T>(); };
}

#define WB_ROW(name) {#name, _Make<name>()}
const std::unordered_map<std::string_view, Maker>& _FormattersByClassName() {
  // The string_view keys point at the literals made by #name, which last as long as the program. A
  // class needs a default constructor to have a row.
  static const std::unordered_map<std::string_view, Maker> table = {
      WB_ROW(WBIPv4AddressFormatter), WB_ROW(WBIPv4PrefixFormatter), WB_ROW(WBIPv6AddressFormatter),
      WB_ROW(WBMultipleIPFormatter), WB_ROW(WBPortFormatter), WB_ROW(WBDomainNameFormatter),
      WB_ROW(WBConfigureOtherAddressFormatter), WB_ROW(WBMACAddressFormatter), WB_ROW(WBNonZeroMACAddressFormatter),
      WB_ROW(WBDHCPClientIDFormatter), WB_ROW(WBSystemNameFormatter), WB_ROW(WBPPPoEUsernameFormatter),
      WB_ROW(WBPPPoEPasswordFormatter), WB_ROW(WBPPPoEServiceNameFormatter), WB_ROW(WBRadioNameFormatter),
      WB_ROW(WBGuestNetNameFormatter), WB_ROW(WBInternalDiskNameFormatter), WB_ROW(WBAudioNetworkNameFormatter),
      WB_ROW(WBAudioNetworkPasswordFormatter), WB_ROW(WBWEPKeyFormatter), WB_ROW(WBSimpleDevicePasswordFormatter),
      WB_ROW(WBGuestNetPasswordFormatter), WB_ROW(WBRadiusSecretFormatter), WB_ROW(WBFileSharingPasswordFormatter),
      WB_ROW(WBTSNFormatter), WB_ROW(WBWPAFormatter), WB_ROW(WBWPAPasswordNotPSKFormatter),
      WB_ROW(WBWPSPINFormatter), WB_ROW(WBDHCPLeaseFormatter), WB_ROW(MACFormatter),
      WB_ROW(UInt16Formatter), WB_ROW(PrivateIPFormatter),
  };
  return table;
}
#undef WB_ROW

}  // namespace

std::unique_ptr<WVFormatter> WVFormatter_MakeForClassName(std::string_view className) {
  const auto& table = _FormattersByClassName();
  const auto row = table.find(className);
  return row == table.end() ? nullptr : row->second();
}
