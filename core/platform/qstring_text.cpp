/*
 * Converts QString to UTF-8 for byte-based helpers and compares address texts by value, falling
 * back to string order when either does not parse.
 */
#include "core/platform/qstring_text.h"

#include "core/text/ip_address_text.h"
#include "core/text/name_text.h"

#include <cstring>

qsizetype UTF8ByteCount(const QString& text) { return text.toUtf8().size(); }

QString prefixStringWithByteCount(const QString& text, size_t byteCount) {
  QByteArray utf8 = text.toUtf8();
  size_t length = UTF8_TruncatedLength(utf8.constData(), (size_t)utf8.size(), byteCount);
  return QString::fromUtf8(utf8.constData(), (qsizetype)length);
}

// compare and memcmp promise only the sign of their result; this reduces it to -1, 0 or 1.
static int _Sign(int value) { return (value > 0) - (value < 0); }

static int _StringOrder(const QString& a, const QString& b) { return _Sign(QString::compare(a, b)); }

static bool _ParseIPv4(const QString& text, uint32_t* out) {
  QByteArray utf8 = text.toUtf8();
  return StringToIPv4Address(utf8.constData(), 0, out, nullptr, nullptr, nullptr, nullptr) == kMXPStatus_NoError;
}

int IPv4StringCompare(const QString& a, const QString& b) {
  uint32_t first = 0, second = 0;
  if (!_ParseIPv4(a, &first) || !_ParseIPv4(b, &second) || first == 0 || second == 0) return _StringOrder(a, b);
  return first < second ? -1 : first > second ? 1 : 0;
}

static bool _ParseIPv6(const QString& text, uint8_t out[16]) {
  QByteArray utf8 = text.toUtf8();
  return StringToIPv6Address(utf8.constData(), 0, out, nullptr, nullptr, nullptr, nullptr) == kMXPStatus_NoError;
}

int IPv6StringCompare(const QString& a, const QString& b) {
  uint8_t first[16], second[16];
  if (!_ParseIPv6(a, first) || !_ParseIPv6(b, second)) return _StringOrder(a, b);
  // The most significant byte comes first, so byte order is numeric order: fe80::2 and fe80::10
  // differ in the last byte, 0x02 against 0x10, giving -1.
  return _Sign(std::memcmp(first, second, 16));
}

QString stringByCapitalizingFirstLetter(const QString& text) {
  if (text.isEmpty()) return text;
  // The first character may be a surrogate pair.
  qsizetype firstLength = text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate() ? 2 : 1;
  return text.left(firstLength).toUpper() + text.mid(firstLength);
}

bool isValidEmailFormat(const QString& text) {
  qsizetype lastDot = text.lastIndexOf(QLatin1Char('.'));
  qsizetype at = text.indexOf(QLatin1Char('@'));
  // Needed before the arithmetic: for "ab.cd" the missing '@' is -1, and 2 - (-1) = 3 would pass
  // the distance test below.
  if (lastDot < 0 || at < 0) return false;
  return text.size() - lastDot - 1 >= 2 && lastDot - at >= 2;
}
