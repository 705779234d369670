/*
 * Tests addresses and names while they are being typed. The IPv4 checks build on each other: the
 * general test first, then the limits on the parts, then the prefix or octet rules, and the first
 * refusal ends the chain. A refusal may carry a suggested text, an error code or a silent flag for
 * the caller.
 */
#include "document/formatters/address_formatters.h"

#include <QStringList>

namespace {

constexpr int64_t kOctetLimit = 256;

QString _Error(const char* code) { return QString::fromLatin1(code); }

// The position just after the `count`-th "." of the text; -1 when it holds fewer.
qsizetype _PositionAfterDot(const QString& text, uint64_t count) {
  qsizetype position = 0;
  for (uint64_t found = 0; found < count; ++found) {
    const qsizetype dot = text.indexOf(u'.', position);
    if (dot < 0) return -1;
    position = dot + 1;
  }
  return position;
}

// The ASCII letters, all decimal digits and the characters given.
WVCharacterSet _LettersAndDigitsWith(QStringView others) {
  return WVCharacterSet::fromString(others)
      .united(WVCharacterSet::range(U'a', U'z'))
      .united(WVCharacterSet::range(U'A', U'Z'))
      .united(WVCharacterSet::decimalDigits());
}

}  // namespace

// IPv4AddressFormatter

bool IPv4AddressFormatter::check(const QString& partial, Refusal* refusal) const {
  if (!WVFormatter::check(partial, refusal)) return false;
  if (partial.isEmpty()) return true;
  QStringList components = partial.split(u'.');
  if (components.size() > 4) {
    *refusal = {components.mid(0, 4).join(u'.'), _Error(kWVFormatterError_BadCharacter)};
    return false;
  }
  for (QString& component : components) {
    if (integerValue(component) < kOctetLimit) continue;
    // Cuts only as far as needed: 1234 becomes 123, while 2567 becomes 256 and then 25. Only the
    // first offending part is cut, as the loop returns after it.
    if (component.toUtf8().size() >= 4) component.truncate(3);
    if (integerValue(component) >= kOctetLimit) component.truncate(2);
    *refusal = {components.join(u'.'), _Error(kWVFormatterError_BadCharacter)};
    return false;
  }
  return true;
}

// IPv4AddressWithPrefixFormatter

bool IPv4AddressWithPrefixFormatter::check(const QString& partial, Refusal* refusal) const {
  // The address check reads the prefix with the last part's digits, up to its slash.
  if (!IPv4AddressFormatter::check(partial, refusal)) return false;
  if (partial.isEmpty()) return true;
  const qsizetype slash = partial.indexOf(u'/');
  const bool fits = slash >= 0 ? integerValue(QStringView(partial).mid(slash + 1)) < 33 : partial.size() < 16;
  if (fits) return true;
  *refusal = {std::nullopt, _Error(kWVFormatterError_TooLong)};
  return false;
}

// IPv4AddressOctetFormatter

bool IPv4AddressOctetFormatter::isPartialStringValid(QString* partial, WVTextRange* proposedSelection,
                                                     const QString& original, WVTextRange originalSelection,
                                                     QString* errorDescription) const {
  const uint64_t fixed = fixedOctets();
  if (fixed != 0) {
    const qsizetype editable = _PositionAfterDot(original, fixed);
    if (editable < 0 || originalSelection.location < editable) return false;  // silently
  }
  return WVFormatter::isPartialStringValid(partial, proposedSelection, original, originalSelection, errorDescription);
}

bool IPv4AddressOctetFormatter::check(const QString& partial, Refusal* refusal) const {
  if (!IPv4AddressFormatter::check(partial, refusal)) return false;
  const QStringList components = partial.split(u'.');
  // With two fixed octets, 10.0 is refused because its second dot is gone, while 10.0. passes with
  // an empty third part.
  if (uint64_t(components.size()) <= fixedOctets()) {
    *refusal = {std::nullopt, QString(), /*silent=*/true};
    return false;
  }
  // The limits wait for a fourth part, so a refused third octet of 10 still passes in 10.0.10
  // until the next dot is typed.
  if (components.size() < 4) return true;
  const uint64_t x = refusedThirdOctet();
  const uint64_t y = highestFourthOctet();
  const int64_t third = integerValue(components.at(2));
  bool accepted = true;
  // A limit of 0 is switched off. A match on the third octet refuses without looking at the
  // fourth.
  if (x != 0 && third == int64_t(x)) {
    accepted = false;
  } else if (y != 0) {
    accepted = components.at(3).isEmpty() || integerValue(components.at(3)) <= int64_t(y);
  }
  if (!accepted) *refusal = {std::nullopt, QString(), /*silent=*/false};
  return accepted;
}

// HostnameFormatter

std::unique_ptr<HostnameFormatter> HostnameFormatter::hostnameFormatter(uint64_t n) {
  return std::make_unique<HostnameFormatter>(n);
}

WVCharacterSet HostnameFormatter::hostnameSet() { return _LettersAndDigitsWith(u"-"); }

bool HostnameFormatter::check(const QString& partial, Refusal* refusal) const {
  // The dot is not in the host name set, so the suffix comes off before the characters are tested;
  // otherwise a .local name would be refused.
  const qsizetype suffix = partial.lastIndexOf(QStringLiteral(".local"));
  if (WVFormatter::check(suffix < 0 ? partial : partial.left(suffix), refusal)) return true;
  if (refusal->suggested) *refusal->suggested += QStringLiteral(".local");
  return false;
}

// DomainNameFormatter

std::unique_ptr<DomainNameFormatter> DomainNameFormatter::domainNameFormatter(uint64_t n) {
  return std::make_unique<DomainNameFormatter>(n);
}

WVCharacterSet DomainNameFormatter::domainNameSet() { return _LettersAndDigitsWith(u".:-*/"); }
