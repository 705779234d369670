/*
 * Rebuilds a MAC address after each edit: isPartialStringValid sorts separator edits from other
 * changes, refuses what does not fit, then strips and reinserts the separators while carrying the
 * caret along. A false result means either a restored original or a rewritten text, so callers
 * must read text and selection back. The last separator typed stays in the formatter between
 * calls, also in the shared instance.
 */
#include "document/formatters/mac_formatter.h"

#include "app/uikit/desktop_seams.h"

#include <QChar>

namespace {

constexpr char16_t kSeparators[] = u":";
// Six pairs of digits and five separators: 12 + 5 = 17.
constexpr uint64_t kMACTextLength = 17;
constexpr qsizetype kMACDigits = 12;

}  // namespace

WVFormatterRef MACFormatter::sharedMACFormatter() {
  static const WVFormatterRef shared = std::make_shared<MACFormatter>();
  return shared;
}

std::unique_ptr<MACFormatter> MACFormatter::macFormatter() { return std::make_unique<MACFormatter>(); }

WVCharacterSet MACFormatter::macAddressSet() {
  return WVCharacterSet::fromString(u"abcdefABCDEF")
      .united(WVCharacterSet::fromString(kSeparators))
      .united(WVCharacterSet::decimalDigits());
}

bool MACFormatter::parseMACAddress(const char* text, uint8_t outBytes[6]) {
  if (!text || !outBytes) return false;
  // The last twelve digits: each digit shifts the 48-bit value one place.
  uint64_t value = 0;
  for (const char* c = text; *c; ++c) {
    int digit = -1;
    if (*c >= '0' && *c <= '9') digit = *c - '0';
    if (*c >= 'a' && *c <= 'f') digit = *c - 'a' + 10;
    if (*c >= 'A' && *c <= 'F') digit = *c - 'A' + 10;
    if (digit < 0) continue;
    // The mask drops the oldest digit once a thirteenth arrives, keeping the value within 48 bits.
    value = ((value << 4) | uint64_t(digit)) & 0xFFFFFFFFFFFFull;
  }
  for (int i = 5; i >= 0; --i, value >>= 8) outBytes[i] = uint8_t(value & 0xFF);
  return true;
}

MACFormatter::MACFormatter()
    : WVFormatter(macAddressSet(), kMACTextLength),
      m_possibleSeparators(WVCharacterSet::fromString(kSeparators)),
      m_possibleSeparatorsInverted(m_possibleSeparators.inverted()),
      m_userPreferredSeparator(QStringLiteral(":")) {}

void MACFormatter::removeMACAddressSeparatorsFromString(QString* text) const {
  if (!text) return;
  text->removeIf([this](QChar c) { return isSeparator(c); });
}

bool MACFormatter::isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                                        WVTextRange originalSelection, QString*) const {
  if (!partial || !proposedSelection) return false;
  const QString proposed = *partial;
  const qsizetype p = proposedSelection->location;
  const qsizetype o = originalSelection.location;
  const qsizetype ol = originalSelection.length;
  const qsizetype limit = qsizetype(maxLength());

  // What the edit did: removed or inserted one separator, or anything else.
  const bool removal = ol > proposedSelection->length;
  // A negative length would make mid return the whole rest of the text, so it is held at 0.
  const QString changed = removal ? original.mid(o, ol - proposedSelection->length) : proposed.mid(o, std::max<qsizetype>(p - o, 0));
  const bool separatorEdit = changed.size() == 1 && isSeparator(changed.at(0));
  const bool typedSeparator = !removal && separatorEdit;
  if (typedSeparator) m_userPreferredSeparator = changed;

  const auto keepOriginal = [&](bool beep) {
    *partial = original;
    *proposedSelection = originalSelection;
    if (beep) UI_Beep();
    return false;
  };
  const qsizetype digits = std::count_if(proposed.begin(), proposed.end(), [this](QChar c) { return !isSeparator(c); });
  // A text over 17 characters may go on while it has at most twelve digits, because regrouping can
  // shorten it.
  if ((separatorEdit && p >= limit) || (proposed.size() > limit && digits > kMACDigits)) return keepOriginal(true);
  for (QChar c : proposed) {
    if (!characterSet()->contains(c.unicode())) return keepOriginal(true);
  }

  if (typedSeparator) {
    // p already counts the separator just typed: "12:" gives 3 and remainder 0, "1:" gives
    // remainder 2.
    switch (p % 3) {
      case 0: return true;                    // after a complete pair
      case 1: return keepOriginal(false);     // after another separator, or first
      default: {                              // after a single digit: pad it
        *partial = proposed;
        // p - 2 is the index of the lone digit: "1:" becomes "01:" and the caret moves from 2 to
        // 3.
        partial->insert(p - 2, u'0');
        *proposedSelection = {p + 1, 0};
        return false;
      }
    }
  }

  // Regroup: a separator deleted takes the digit before it along; then the
  // separators go, and come back after every complete pair but the sixth.
  QString rewritten = proposed;
  qsizetype caret = p;
  // Separators sit at offsets 2, 5, 8 and so on, hence the remainder 2. Deleting the one at 5 in
  // "12:34:" also removes the 4 at index 4.
  if (ol <= 1 && original.size() > proposed.size() && o % 3 == 2 && o - 1 < rewritten.size()) {
    rewritten.remove(o - 1, 1);
    caret = std::max<qsizetype>(caret - 1, 0);
  }
  // Walking backwards keeps the indexes still to be visited valid after a removal.
  for (qsizetype i = rewritten.size() - 1; i >= 0; --i) {
    if (!isSeparator(rewritten.at(i))) continue;
    if (i < caret) --caret;
    rewritten.remove(i, 1);
  }
  if (rewritten.size() >= 2) {
    for (qsizetype i = 2; i < limit; i += 3) {
      rewritten.insert(i, m_userPreferredSeparator);
      if (i <= caret) ++caret;
      // The next separator goes in at i + 3 and needs that many characters before it, so "12:3"
      // stops here.
      if (i + 3 > rewritten.size()) break;
    }
  }
  caret = std::min(caret, rewritten.size());
  if (rewritten == proposed && caret == p) return true;
  *partial = rewritten;
  *proposedSelection = {caret, 0};
  return false;
}
