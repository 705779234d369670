/*
 * Decides whether the text proposed for a field may stand and, on a refusal, answers an error
 * code, in most cases a shortened text, and a beep unless the refusal is silent. Both
 * isPartialStringValid overloads hand the text to the virtual check, so a subclass changes the
 * rules by overriding check and calling its parent's version for the rest. The base check tests
 * the UTF-8 byte limit first and the allowed characters second. Character sets are predicates
 * combined by copying, so a set stays usable after the sets it was made from are gone.
 */
#include "document/formatters/wv_formatter.h"

#include "app/uikit/desktop_seams.h"
#include "core/platform/qstring_text.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr char32_t kLineFeed = 0x000A;

// The code point that starts at `index`, and how many UTF-16 units it takes.
char32_t _CodePointAt(QStringView text, qsizetype index, qsizetype* units) {
  const QChar c = text.at(index);
  // A surrogate without its partner falls through and is returned as it stands with one unit, so a
  // scan that adds `units` still moves forward.
  if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text.at(index + 1));
  }
  *units = 1;
  return c.unicode();
}

}  // namespace

// WVCharacterSet

WVCharacterSet WVCharacterSet::fromString(QStringView characters) {
  // Copies of the set share this one list through the pointer. It has to be sorted for the binary
  // search and is not changed after that; duplicates in `characters` do no harm.
  auto points = std::make_shared<QList<uint>>(characters.toUcs4());
  std::sort(points->begin(), points->end());
  return WVCharacterSet([points](char32_t c) { return std::binary_search(points->begin(), points->end(), uint(c)); });
}

// Both ends belong to the set; with `first` above `last` the set is empty.
WVCharacterSet WVCharacterSet::range(char32_t first, char32_t last) {
  return WVCharacterSet([first, last](char32_t c) { return c >= first && c <= last; });
}

WVCharacterSet WVCharacterSet::controlCharacters() {
  return WVCharacterSet([](char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
  });
}

WVCharacterSet WVCharacterSet::decimalDigits() {
  return WVCharacterSet([](char32_t c) { return QChar::category(c) == QChar::Number_DecimalDigit; });
}

WVCharacterSet WVCharacterSet::inverted() const {
  // The lambda holds a copy of the test and not `this`, so the inverse may outlive the set it came
  // from.
  Test test = m_test;
  return WVCharacterSet([test](char32_t c) { return !test(c); });
}

WVCharacterSet WVCharacterSet::united(const WVCharacterSet& other) const {
  Test a = m_test;
  Test b = other.m_test;
  return WVCharacterSet([a, b](char32_t c) { return a(c) || b(c); });
}

// WVFormatter

WVFormatter::WVFormatter(uint64_t maxLength) : m_maxLength(maxLength) {}

// Goes through setCharacterSet so that the inverse is filled in as well.
WVFormatter::WVFormatter(WVCharacterSet characterSet, uint64_t maxLength) : m_maxLength(maxLength) {
  setCharacterSet(std::move(characterSet));
}

WVFormatter::WVFormatter(QStringView validCharacters, uint64_t maxLength)
    : WVFormatter(WVCharacterSet::fromString(validCharacters), maxLength) {}

WVFormatter::~WVFormatter() = default;

void WVFormatter::setCharacterSet(std::optional<WVCharacterSet> set) {
  // The inverse is made while `set` still holds its test; after the move below there would be
  // nothing dependable left to invert.
  m_invertedCharacterSet = set ? std::optional<WVCharacterSet>(set->inverted()) : std::nullopt;
  m_characterSet = std::move(set);
}

void WVFormatter::setInvertedCharacterSet(std::optional<WVCharacterSet> set) {
  m_characterSet = set ? std::optional<WVCharacterSet>(set->inverted()) : std::nullopt;
  m_invertedCharacterSet = std::move(set);
}

QString WVFormatter::stringForObjectValue(const QVariant& value) const {
  return value.isValid() ? value.toString() : QString();
}

// No check is made here: a text that isPartialStringValid would refuse is still handed back as the
// value.
bool WVFormatter::getObjectValue(QVariant* value, const QString* text, QString*) const {
  if (!value || !text) return false;
  *value = QString(*text);
  return true;
}

int64_t WVFormatter::integerValue(QStringView text) {
  qsizetype index = 0;
  while (index < text.size() && text.at(index).isSpace()) ++index;
  bool negative = false;
  if (index < text.size() && (text.at(index) == u'-' || text.at(index) == u'+')) {
    negative = text.at(index) == u'-';
    ++index;
  }
  // Accumulated as a negative number so that the lowest value fits.
  int64_t value = 0;
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  for (; index < text.size(); ++index) {
    qsizetype units = 0;
    const char32_t c = _CodePointAt(text, index, &units);
    if (QChar::category(c) != QChar::Number_DecimalDigit) break;
    // Digits of any script count, so U+0663 reads as 3, in line with the decimalDigits set.
    const int digit = QChar::digitValue(c);
    // Tests whether value * 10 - digit would pass the lowest value, without computing it. At
    // -922337203685477580 a further 8 still fits exactly, while a 9 gives the bound
    // -922337203685477579 and the value is held at the lowest. Once there it stays there, however
    // many digits follow.
    if (value < (kLowest + digit) / 10) {
      value = kLowest;
    } else {
      value = value * 10 - digit;
    }
    // The loop's own ++index covers one unit; this adds the second one of a digit outside the
    // basic plane.
    index += units - 1;
  }
  if (negative) return value;
  // The lowest value has no positive counterpart, so negating it would overflow;
  // 9223372036854775808 and everything above it answer the 64-bit maximum instead.
  return value == kLowest ? std::numeric_limits<int64_t>::max() : -value;
}

WVCharacterSet WVFormatter::ipv4AddressSet() { return WVCharacterSet::fromString(u".0123456789"); }
WVCharacterSet WVFormatter::ipv4AddressWithPrefixSet() { return WVCharacterSet::fromString(u"/.0123456789"); }
WVCharacterSet WVFormatter::ipv6AddressSet() {
  return WVCharacterSet::fromString(u":/").united(hexSet()).united(ipv4AddressSet());
}
WVCharacterSet WVFormatter::hexSet() { return WVCharacterSet::fromString(u"0123456789abcdefABCDEF"); }
// Letters are the ASCII ones only, while digits come from the Unicode category: an accented letter
// is refused, an Arabic-Indic digit accepted.
WVCharacterSet WVFormatter::romanSet() {
  return WVCharacterSet::fromString(u"(),-./:=?\"' \u2022")
      .united(WVCharacterSet::range(U'a', U'z'))
      .united(WVCharacterSet::range(U'A', U'Z'))
      .united(WVCharacterSet::decimalDigits());
}
WVCharacterSet WVFormatter::multipleIpAddressesSet() {
  return WVCharacterSet::fromString(u"., ").united(WVCharacterSet::decimalDigits());
}
WVCharacterSet WVFormatter::phoneNumberSet() {
  return WVCharacterSet::fromString(u"()-*#,.").united(WVCharacterSet::decimalDigits());
}
// Wider than its name: besides U+0020 to U+007E it takes U+0080 to U+00FE and the bullet U+2022.
// U+007F and U+00FF stay out.
WVCharacterSet WVFormatter::asciiSet() {
  return WVCharacterSet::range(0x20, 0x7E).united(WVCharacterSet::range(0x80, 0xFE)).united(
      WVCharacterSet::fromString(u"\u2022"));
}
WVCharacterSet WVFormatter::lumoPasswordSet() { return asciiSet(); }
WVCharacterSet WVFormatter::portRangeSet() {
  return WVCharacterSet::fromString(u",-").united(WVCharacterSet::decimalDigits());
}

bool WVFormatter::isPartialStringValid(const QString& partial, QString* newEditingString,
                                       QString* errorDescription) const {
  Refusal refusal;
  if (check(partial, &refusal)) return true;
  // Without a suggestion the caller's string is left as it was.
  if (newEditingString && refusal.suggested) *newEditingString = *refusal.suggested;
  if (errorDescription) *errorDescription = refusal.error;
  if (!refusal.silent) UI_Beep();
  return false;
}

// A null `partial` is checked as the empty text. The suggestion is not written to `*partial`; it
// only places the caret. With a suggestion of 5 units and an `original` of 3, the caret goes to 3.
bool WVFormatter::isPartialStringValid(QString* partial, WVTextRange* proposedSelection, const QString& original,
                                       WVTextRange originalSelection, QString* errorDescription) const {
  Refusal refusal;
  if (check(partial ? *partial : QString(), &refusal)) return true;
  if (errorDescription) *errorDescription = refusal.error;
  if (!refusal.silent) UI_Beep();
  // The field keeps `original`: the caret goes after the part of the
  // suggestion it holds, never past its end.
  if (refusal.suggested && proposedSelection) {
    *proposedSelection = {std::min(refusal.suggested->size(), original.size()), 0};
  }
  return false;
}

bool WVFormatter::check(const QString& partial, Refusal* refusal) const {
  // The limit counts bytes, not characters: "éé" takes 4 and is refused at a limit of 3. As this
  // test comes first, a text that is both too long and holds a bad character is reported as too
  // long.
  if (m_maxLength != 0 && uint64_t(UTF8ByteCount(partial)) > m_maxLength) {
    *refusal = {prefixStringWithByteCount(partial, m_maxLength), QString::fromLatin1(kWVFormatterError_TooLong)};
    return false;
  }
  if (!m_characterSet) return true;
  // Line feeds are skipped before the scan, and trailing ones count as the end.
  qsizetype index = 0;
  qsizetype units = 0;
  while (index < partial.size() && _CodePointAt(partial, index, &units) == kLineFeed) index += units;
  // The run between the line feeds becomes the suggestion. With digits allowed, "\n12\n" passes,
  // "12a3" stops at index 2 and suggests "12", and "1\n2" is refused with "1" because text follows
  // the line feed. An empty text passes.
  const qsizetype runStart = index;
  while (index < partial.size() && m_characterSet->contains(_CodePointAt(partial, index, &units))) index += units;
  const qsizetype runEnd = index;
  while (index < partial.size() && _CodePointAt(partial, index, &units) == kLineFeed) index += units;
  if (index == partial.size()) return true;
  *refusal = {partial.mid(runStart, runEnd - runStart), QString::fromLatin1(kWVFormatterError_BadCharacter)};
  return false;
}

// UTF8Formatter

std::unique_ptr<UTF8Formatter> UTF8Formatter::utf8Formatter() { return utf8FormatterWithMaxByteCountMaxLength(0, 0); }

std::unique_ptr<UTF8Formatter> UTF8Formatter::utf8Formatter(uint64_t n) {
  return utf8FormatterWithMaxByteCountMaxLength(n, n);
}

std::unique_ptr<UTF8Formatter> UTF8Formatter::utf8FormatterWithMaxByteCountMaxLength(uint64_t maxByteCount,
                                                                                    uint64_t maxLength) {
  return std::make_unique<UTF8Formatter>(maxByteCount, maxLength);
}

std::unique_ptr<UTF8Formatter> UTF8Formatter::vfpFormatter(uint64_t n) {
  // The protected constructor is out of reach of make_unique, hence the plain new. It leaves the
  // byte count and the set empty, and the next two calls fill them.
  auto formatter = std::unique_ptr<UTF8Formatter>(new UTF8Formatter(MaxLengthOnly{}, n));
  formatter->setMaxByteCount(n);
  formatter->setCharacterSet(vfpSet());
  return formatter;
}

WVCharacterSet UTF8Formatter::vfpSet() {
  // The united set lists what is refused, and one inversion turns it into what is allowed. Format
  // characters count as control characters here, so U+200B is refused too.
  return WVCharacterSet::controlCharacters().united(WVCharacterSet::fromString(u":/")).inverted();
}

UTF8Formatter::UTF8Formatter(uint64_t maxByteCount, uint64_t maxLength) : WVFormatter(maxLength) {
  m_maxByteCount = maxByteCount;
  // Line feed is a control character, yet the base check still lets it through at the start and
  // end of the text.
  setInvertedCharacterSet(WVCharacterSet::controlCharacters());
}

bool UTF8Formatter::check(const QString& partial, Refusal* refusal) const {
  // Both limits count UTF-8 bytes, so the smaller one that is not 0 decides what is accepted; the
  // base check also has the first say on characters.
  if (!WVFormatter::check(partial, refusal)) return false;
  if (partial.isEmpty()) return true;
  if (m_maxByteCount != 0 && uint64_t(UTF8ByteCount(partial)) > m_maxByteCount) {
    *refusal = {prefixStringWithByteCount(partial, m_maxByteCount), QString::fromLatin1(kWVFormatterError_TooLong)};
    return false;
  }
  return true;
}

// WEPKeyFormatter

WVFormatterRef WEPKeyFormatter::sharedWEPKeyFormatter() {
  // One object for all callers: a limit or set changed on it through a setter changes for everyone
  // who holds it.
  static const WVFormatterRef shared = std::make_shared<WEPKeyFormatter>(64, 64);
  return shared;
}

std::unique_ptr<WEPKeyFormatter> WEPKeyFormatter::wepKeyFormatter(uint64_t n) {
  return std::make_unique<WEPKeyFormatter>(n, n);
}

bool WEPKeyFormatter::check(const QString& partial, Refusal* refusal) const {
  qsizetype prefix = 0;
  if (partial.startsWith(u'$')) {
    prefix = 1;
  } else if (partial.startsWith(u"0x") || partial.startsWith(u"0X")) {
    prefix = 2;
  }
  if (prefix != 0) {
    const WVCharacterSet hex = hexSet();
    // The scan starts behind the prefix, so "0x" alone passes and the user can type on, while
    // "0x1G2" is refused with "0x1" as the suggestion. Text without a prefix skips this step
    // altogether.
    qsizetype index = prefix;
    while (index < partial.size() && hex.contains(partial.at(index).unicode())) ++index;
    if (index != partial.size()) {
      *refusal = {partial.left(index), QString::fromLatin1(kWVFormatterError_BadCharacter)};
      return false;
    }
  }
  return UTF8Formatter::check(partial, refusal);
}

// ASCII7BitFormatter

std::unique_ptr<ASCII7BitFormatter> ASCII7BitFormatter::ascii7BitFormatter(uint64_t n) {
  return std::make_unique<ASCII7BitFormatter>(n);
}

WVCharacterSet ASCII7BitFormatter::ascii7BitSet() { return WVCharacterSet::range(0x20, 0x7E); }

// The accepted characters, line feeds at the ends included, take one UTF-8 byte each, so here the
// byte limit is also a limit in characters.
ASCII7BitFormatter::ASCII7BitFormatter(uint64_t maxLength) : WVFormatter(maxLength) {
  setCharacterSet(ascii7BitSet());
}
