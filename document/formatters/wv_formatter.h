#pragma once
// The input formatters of the program's text fields: after each keystroke a
// formatter checks the proposed text (a partial-string check) and refuses an
// edit that breaks the field's rules. `WVFormatter` holds the base check (a
// limit in UTF-8 bytes and an optional set of allowed characters), the
// character sets and the factories by formatter kind; `UTF8Formatter` adds a
// second byte limit and, by default, refuses control characters;
// `WEPKeyFormatter` checks a hexadecimal key after its prefix;
// `ASCII7BitFormatter` allows printable 7-bit ASCII only. The address, MAC
// and number formatters live in address_formatters.h, mac_formatter.h and
// number_formatters.h. The value of every formatter is its text.
// Fields use them through the QValidator adapter of formatter_validator.h.
// A refused edit beeps (through the desktop seam) and answers the text that
// would have fitted and a short error code. Main thread only.
#include "host/values/value.h"

#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Error codes of refused edits.
inline constexpr char kWVFormatterError_TooLong[] = "gErC";
inline constexpr char kWVFormatterError_BadCharacter[] = "gErE";
inline constexpr char kWVFormatterError_AboveMaximum[] = "gErF";
inline constexpr char kWVFormatterError_BelowMinimum[] = "gErG";

// A set of Unicode code points, tested one code point at a time.
class WVCharacterSet {
 public:
  using Test = std::function<bool(char32_t)>;
  explicit WVCharacterSet(Test test) : m_test(std::move(test)) {}
  static WVCharacterSet fromString(QStringView characters);
  static WVCharacterSet range(char32_t first, char32_t last);
  // General categories Cc and Cf.
  static WVCharacterSet controlCharacters();
  // Every character of the general category Nd, not only the ASCII digits.
  static WVCharacterSet decimalDigits();
  WVCharacterSet inverted() const;
  WVCharacterSet united(const WVCharacterSet& other) const;
  bool contains(char32_t c) const { return m_test(c); }

 private:
  Test m_test;
};

// A selection in a text field, in UTF-16 units as Qt counts them.
struct WVTextRange {
  qsizetype location = 0;
  qsizetype length = 0;
  bool operator==(const WVTextRange&) const = default;
};

class WVFormatter;
using WVFormatterRef = std::shared_ptr<WVFormatter>;

class WVFormatter {
 public:
  // initWithMaxLength: no character set; only the byte limit (0: none).
  explicit WVFormatter(uint64_t maxLength = 0);
  // initWithCharacterSet:withMaxLength: sets the set and its inverse.
  WVFormatter(WVCharacterSet characterSet, uint64_t maxLength);
  // initWithStringOfValidCharacters:withMaxLength:
  WVFormatter(QStringView validCharacters, uint64_t maxLength);
  virtual ~WVFormatter();

  // What a refused edit answers: the text that would have been accepted
  // (when the check made one) and the error code.
  struct Refusal {
    std::optional<QString> suggested;
    QString error;
    bool silent = false;  // refused without a beep
  };

  // The three-argument check of the proposed text. On a refusal the slots
  // given receive the suggested text and the error code, and it beeps.
  bool isPartialStringValid(const QString& partial, QString* newEditingString, QString* errorDescription) const;
  // The five-argument check the text field calls: the three-argument one on
  // the proposed text; a refusal with a suggested text puts the proposed
  // caret after the part of it the field keeps (the field keeps `original`).
  virtual bool isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                                    WVTextRange originalSelection, QString* errorDescription) const;

  // The value's text ("%@"); an absent value gives the empty text.
  virtual QString stringForObjectValue(const QVariant& value) const;
  // The text an editing field shows for the value.
  virtual QString editingStringForObjectValue(const QVariant& value) const { return stringForObjectValue(value); }
  // A copy of the text as the value; false without `value` or `text`.
  virtual bool getObjectValue(QVariant* value, const QString* text, QString* errorDescription) const;

  // The text's integer value as a plain parse reads it: leading white space
  // and a sign, then decimal digits up to the first other character
  // (0 without any), held at the 64-bit limits.
  static int64_t integerValue(QStringView text);

  // Character sets (each call makes a new set).
  static WVCharacterSet ipv4AddressSet();
  static WVCharacterSet ipv4AddressWithPrefixSet();
  static WVCharacterSet ipv6AddressSet();
  static WVCharacterSet hexSet();
  static WVCharacterSet romanSet();
  static WVCharacterSet multipleIpAddressesSet();
  static WVCharacterSet phoneNumberSet();
  static WVCharacterSet asciiSet();
  static WVCharacterSet lumoPasswordSet();
  static WVCharacterSet portRangeSet();

  // Formatter kinds of the property descriptors, as a setting's formatter
  // dictionary names them (kind and length); null for a missing dictionary,
  // an unreadable key or an unknown kind.
  static WVFormatterRef formatterForSettingsFormatter(const wb::Dictionary* formatter);
  static WVFormatterRef formatterForBSFormatterWithMaxLen(int64_t kind, uint64_t n);

  // Factories: "shared" ones are made on first use and kept for the life
  // of the process; all others are new.
  static WVFormatterRef romanFormatter(uint64_t n);
  static WVFormatterRef sharedIPFormatter();
  static WVFormatterRef sharedIPv6Formatter();
  static WVFormatterRef sharedIPv4PrefixFormatter();
  static WVFormatterRef ipFormatter(uint64_t n);
  // `packed`: the fixed leading octets in bits 16 to 31, the third octet's
  // refused value in bits 8 to 15, the fourth octet's maximum in bits 0 to 7.
  static WVFormatterRef ipOctetFormatter(uint64_t packed);
  static WVFormatterRef sharedMultipleIPFormatter();
  static WVFormatterRef multipleIPFormatter(uint64_t n);
  static WVFormatterRef maxLengthFormatter(uint64_t n);
  static WVFormatterRef numberOnlyFormatter(uint64_t n);
  static WVFormatterRef nonZeroNumberOnly(uint64_t n);
  static WVFormatterRef portRangeFormatter(uint64_t n);
  static WVFormatterRef sharedPhoneNumberFormatter();
  static WVFormatterRef phoneNumberFormatter(uint64_t n);
  static WVFormatterRef asciiFormatter(uint64_t n);
  static WVFormatterRef hexFormatter(uint64_t n);

  const std::optional<WVCharacterSet>& characterSet() const { return m_characterSet; }
  const std::optional<WVCharacterSet>& invertedCharacterSet() const { return m_invertedCharacterSet; }
  // Setting either set sets the other to its inverse; none clears both.
  void setCharacterSet(std::optional<WVCharacterSet> set);
  void setInvertedCharacterSet(std::optional<WVCharacterSet> set);
  uint64_t maxLength() const { return m_maxLength; }
  void setMaxLength(uint64_t maxLength) { m_maxLength = maxLength; }

 protected:
  // The check itself, which subclasses refine: true to accept, else false
  // with `refusal` filled.
  virtual bool check(const QString& partial, Refusal* refusal) const;

 private:
  std::optional<WVCharacterSet> m_characterSet;
  std::optional<WVCharacterSet> m_invertedCharacterSet;
  uint64_t m_maxLength = 0;
};

// Text limited in UTF-8 bytes twice over: `maxLength` by the base check and
// `maxByteCount` after it.
class UTF8Formatter : public WVFormatter {
 public:
  // utf8Formatter: no limits, control characters refused.
  static std::unique_ptr<UTF8Formatter> utf8Formatter();
  // utf8Formatter: with both limits `n`.
  static std::unique_ptr<UTF8Formatter> utf8Formatter(uint64_t n);
  static std::unique_ptr<UTF8Formatter> utf8FormatterWithMaxByteCountMaxLength(uint64_t maxByteCount,
                                                                              uint64_t maxLength);
  // vfpFormatter: both limits `n`, the characters of vfpSet.
  static std::unique_ptr<UTF8Formatter> vfpFormatter(uint64_t n);
  // Every character that is not a control character, except ':' and '/'.
  static WVCharacterSet vfpSet();

  // initWithMaxByteCount:maxLength:
  UTF8Formatter(uint64_t maxByteCount, uint64_t maxLength);

  uint64_t maxByteCount() const { return m_maxByteCount; }
  void setMaxByteCount(uint64_t count) { m_maxByteCount = count; }

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
  // The base initWithMaxLength: alone: no character set and no byte count.
  struct MaxLengthOnly {};
  UTF8Formatter(MaxLengthOnly, uint64_t maxLength) : WVFormatter(maxLength) {}

 private:
  uint64_t m_maxByteCount = 0;
};

// Printable 7-bit ASCII (U+0020 to U+007E), limited to `n` bytes.
// A WEP key: after a "$", "0x" or "0X" prefix only hexadecimal digits;
// then the checks of UTF8Formatter.
class WEPKeyFormatter : public UTF8Formatter {
 public:
  // Byte count 64 and length 64.
  static WVFormatterRef sharedWEPKeyFormatter();
  static std::unique_ptr<WEPKeyFormatter> wepKeyFormatter(uint64_t n);
  WEPKeyFormatter(uint64_t maxByteCount, uint64_t maxLength) : UTF8Formatter(maxByteCount, maxLength) {}

 protected:
  bool check(const QString& partial, Refusal* refusal) const override;
};

class ASCII7BitFormatter : public WVFormatter {
 public:
  static std::unique_ptr<ASCII7BitFormatter> ascii7BitFormatter(uint64_t n);
  static WVCharacterSet ascii7BitSet();
  // initWithMaxLength:
  explicit ASCII7BitFormatter(uint64_t maxLength);
};
