#pragma once
// MAC addresses as the user types them: hexadecimal digits regrouped in
// pairs joined by the preferred separator after every keystroke (typing a
// separator after one digit pads it with a 0; deleting a separator also
// deletes the digit before it), at most twelve digits. The formatter
// remembers the last separator typed. Main thread only.
#include "document/formatters/wv_formatter.h"

#include <cstdint>

class MACFormatter : public WVFormatter {
 public:
  static WVFormatterRef sharedMACFormatter();
  static std::unique_ptr<MACFormatter> macFormatter();
  // "abcdefABCDEF", the separator ":" and all decimal digits.
  static WVCharacterSet macAddressSet();
  // The hexadecimal digits of `text` (other characters skipped) as six
  // bytes, most significant first: the last twelve digits, with missing
  // leading digits counted as 0. False only for an absent pointer.
  static bool parseMACAddress(const char* text, uint8_t outBytes[6]);

  // maxLength 17 characters, separators ":" and ":" preferred.
  MACFormatter();

  // Deletes every separator character of the text, in place.
  void removeMACAddressSeparatorsFromString(QString* text) const;

  bool isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                            WVTextRange originalSelection, QString* errorDescription) const override;
  using WVFormatter::isPartialStringValid;

  const WVCharacterSet& possibleSeparators() const { return m_possibleSeparators; }
  const WVCharacterSet& possibleSeparatorsInvertedSet() const { return m_possibleSeparatorsInverted; }
  const QString& userPreferredSeparator() const { return m_userPreferredSeparator; }
  void setUserPreferredSeparator(const QString& separator) { m_userPreferredSeparator = separator; }

 private:
  bool isSeparator(QChar c) const { return m_possibleSeparators.contains(c.unicode()); }

  WVCharacterSet m_possibleSeparators;
  WVCharacterSet m_possibleSeparatorsInverted;
  mutable QString m_userPreferredSeparator;
};
