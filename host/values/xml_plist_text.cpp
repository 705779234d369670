/*
 * Converts the text inside XML property list elements to values and back, for integers, reals,
 * dates and base64 data, and checks strings before they become XML text. The number and date
 * parsers trim XML white space, demand that the whole remaining text is used up, and write their
 * result only on success. The base64 decoder instead fills its output as it reads. The format and
 * encode functions append to the caller's string and leave what it already holds. Dates travel as
 * seconds since 2001 and are converted through day counts. There is no shared mutable state.
 */
#include "host/values/xml_plist_internal.h"

#include "host/values/civil_days.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace wb {
namespace {

constexpr int64_t kSecondsPerDay = 86400;
// 11323 days of 86400 seconds: 31 years of 365 days and the 8 leap days from 1972 to 2000.
constexpr int64_t kUnixSecondsAt2001 = 978307200;

bool _IsXMLSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view _Trim(std::string_view text) {
  while (!text.empty() && _IsXMLSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && _IsXMLSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool _IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table without a check.
unsigned _DaysInMonth(int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && _IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Seconds since 2001 of the first and the last second the format can carry.
const int64_t kFirstDateSecond = CivilDays_FromDate(1, 1, 1) * kSecondsPerDay - kUnixSecondsAt2001;
// One second before the year 10000 starts, because the year field has four digits.
const int64_t kLastDateSecond = CivilDays_FromDate(10000, 1, 1) * kSecondsPerDay - kUnixSecondsAt2001 - 1;

// Reads `count` decimal digits at text[pos].
bool _Digits(std::string_view text, size_t pos, size_t count, unsigned* out) {
  // The caller has to make sure that text reaches pos + count, as no bound is checked here. On
  // failure *out keeps its old value.
  unsigned value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  *out = value;
  return true;
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The markers are negative so that a sign test tells them from the sextets 0 to 63.
constexpr int8_t kBase64Invalid = -1;
constexpr int8_t kBase64Space = -2;
constexpr int8_t kBase64Pad = -3;

// Filled at compile time and indexed by the byte value. The casts to uint8_t matter where char is
// signed: a byte above 0x7F would otherwise give a negative index.
struct _Base64Table {
  int8_t value[256];
  constexpr _Base64Table() : value() {
    for (auto& v : value) v = kBase64Invalid;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    value[static_cast<uint8_t>(' ')] = kBase64Space;
    value[static_cast<uint8_t>('\t')] = kBase64Space;
    value[static_cast<uint8_t>('\n')] = kBase64Space;
    value[static_cast<uint8_t>('\r')] = kBase64Space;
    value[static_cast<uint8_t>('=')] = kBase64Pad;
  }
};
constexpr _Base64Table kBase64Decode;

}  // namespace

// The sign comes off before the hex prefix, so "-0x10" gives -16. The digits are read as an
// unsigned magnitude, which makes the accepted range -2^63 to 2^64 - 1. Blank text is refused as a
// format error.
MXPStatus XMLPlist_ParseInteger(std::string_view text, Ref<Number>* out) {
  text = _Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" fails the size test and stays decimal; the parse then stops at the 'x' and the
  // text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // from_chars takes no sign of its own here, so "--1" and "0x-1" stay refused.
  if (text.empty() || text.front() == '-' || text.front() == '+') return kMXPStatus_UnsupportedFormat;
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (ec == std::errc::result_out_of_range) return kMXPStatus_OutOfRange;
  // from_chars succeeds on a valid prefix, so "12a" is caught only by comparing the end pointer.
  if (ec != std::errc() || end != text.data() + text.size()) return kMXPStatus_UnsupportedFormat;
  if (!negative) {
    *out = Number::createUnsigned(magnitude);
    return kMXPStatus_NoError;
  }
  // 2^63 has no positive int64_t form, so the smallest value is named directly instead of being
  // negated.
  constexpr uint64_t kMinMagnitude = uint64_t{1} << 63;
  if (magnitude > kMinMagnitude) return kMXPStatus_OutOfRange;
  *out = Number::create(magnitude == kMinMagnitude ? std::numeric_limits<int64_t>::min()
                                                   : -static_cast<int64_t>(magnitude));
  return kMXPStatus_NoError;
}

MXPStatus XMLPlist_ParseReal(std::string_view text, double* out) {
  text = _Trim(text);
  // from_chars refuses a leading '+', so one is dropped. With a second sign, as in "+-1", the plus
  // stays and the text is refused.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  if (text.empty()) return kMXPStatus_UnsupportedFormat;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // Well-formed numbers that a double cannot hold, such as "1e999", end here.
  if (ec == std::errc::result_out_of_range) return kMXPStatus_OutOfRange;
  if (ec != std::errc() || end != text.data() + text.size()) return kMXPStatus_UnsupportedFormat;
  *out = value;
  return kMXPStatus_NoError;
}

MXPStatus XMLPlist_ParseDate(std::string_view text, double* secondsSince2001) {
  text = _Trim(text);
  // YYYY-MM-DDTHH:MM:SSZ
  static constexpr std::string_view kShape = "0000-00-00T00:00:00Z";
  if (text.size() != kShape.size()) return kMXPStatus_UnsupportedFormat;
  // A '0' in the shape marks a digit position, left to _Digits; every other character must match
  // exactly. The size test above keeps all the indexes in range.
  for (size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] != '0' && text[i] != kShape[i]) return kMXPStatus_UnsupportedFormat;
  }
  unsigned year, month, day, hour, minute, second;
  if (!_Digits(text, 0, 4, &year) || !_Digits(text, 5, 2, &month) || !_Digits(text, 8, 2, &day) ||
      !_Digits(text, 11, 2, &hour) || !_Digits(text, 14, 2, &minute) || !_Digits(text, 17, 2, &second)) {
    return kMXPStatus_UnsupportedFormat;
  }
  // Year 0 is well formed but lies before kFirstDateSecond, so it gets the range status and not
  // the format one.
  if (year == 0) return kMXPStatus_OutOfRange;
  // The month is tested first, so _DaysInMonth is not reached with a bad index. A leap second,
  // written as 60, is refused.
  if (month < 1 || month > 12 || day < 1 || day > _DaysInMonth(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return kMXPStatus_UnsupportedFormat;
  }
  const int64_t days = CivilDays_FromDate(year, month, day);
  // For 2001-01-01T00:00:00Z the 11323 days give 978307200, and the result is 0.
  const int64_t unixSeconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  *secondsSince2001 = static_cast<double>(unixSeconds - kUnixSecondsAt2001);
  return kMXPStatus_NoError;
}

// Sextets gather in quad until four are in, then up to three bytes come out. "TWE=" holds 19, 22,
// 4 and a pad, which make 0x4D6100 and yield 4D 61. On failure, out keeps the bytes decoded so
// far.
MXPStatus XMLPlist_DecodeBase64(std::string_view text, std::vector<uint8_t>* out) {
  out->clear();
  out->reserve(text.size() / 4 * 3);
  uint32_t quad = 0;
  int filled = 0;   // sextets of the current quad, padding included
  int padding = 0;  // '=' seen in the current quad
  bool ended = false;
  for (char ch : text) {
    const int8_t v = kBase64Decode.value[static_cast<uint8_t>(ch)];
    if (v == kBase64Space) continue;
    // After a padded quad only white space may follow.
    if (ended || v == kBase64Invalid) return kMXPStatus_UnsupportedFormat;
    if (v == kBase64Pad) {
      // One byte needs two sextets, so '=' can only be the third or fourth character.
      if (filled < 2) return kMXPStatus_UnsupportedFormat;
      ++padding;
    } else if (padding > 0) {
      return kMXPStatus_UnsupportedFormat;
    }
    // A pad shifts in six zero bits, which keeps the data bits at the same places as in a full
    // quad.
    quad = (quad << 6) | static_cast<uint32_t>(v < 0 ? 0 : v);
    if (++filled < 4) continue;
    out->push_back(static_cast<uint8_t>(quad >> 16));
    if (padding < 2) out->push_back(static_cast<uint8_t>(quad >> 8));
    if (padding < 1) out->push_back(static_cast<uint8_t>(quad));
    ended = padding > 0;
    quad = 0;
    filled = 0;
  }
  // A quad left unfinished is an error, while empty or all-space text gives zero bytes and
  // success.
  return filled == 0 ? kMXPStatus_NoError : kMXPStatus_UnsupportedFormat;
}

void XMLPlist_FormatInteger(const Number& number, std::string* out) {
  // The longest results, 2^64 - 1 and -2^63, take 20 characters, so to_chars cannot run out of
  // room. It writes no NUL, hence the append by range.
  char text[24];
  auto [end, ec] = number.representation() == Number::Representation::Unsigned
                       ? std::to_chars(text, text + sizeof(text), number.uint64Value())
                       : std::to_chars(text, text + sizeof(text), number.int64Value());
  out->append(text, end);
}

void XMLPlist_FormatReal(double value, std::string* out) {
  if (std::isnan(value)) {
    out->append("nan");
  } else if (std::isinf(value)) {
    out->append(value < 0 ? "-inf" : "inf");
  } else {
    char text[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    auto [end, ec] = std::to_chars(text, text + sizeof(text), value);
    out->append(text, end);
  }
}

MXPStatus XMLPlist_FormatDate(double secondsSince2001, std::string* out) {
  // Rounds down, also before 2001: -0.5 becomes -1 and prints as 2000-12-31T23:59:59Z.
  const double whole = std::floor(secondsSince2001);
  // This has to come before the cast, because converting a double outside the int64_t range is
  // undefined.
  if (!(whole >= static_cast<double>(kFirstDateSecond) && whole <= static_cast<double>(kLastDateSecond))) {
    return kMXPStatus_OutOfRange;  // NaN too
  }
  const int64_t unixSeconds = static_cast<int64_t>(whole) + kUnixSecondsAt2001;
  int64_t days = unixSeconds / kSecondsPerDay;
  int64_t secondOfDay = unixSeconds % kSecondsPerDay;
  // Division truncates toward zero, so times before 1970 need a step back: -1 gives day 0 and
  // remainder -1, corrected to day -1 and second 86399.
  if (secondOfDay < 0) {
    secondOfDay += kSecondsPerDay;
    --days;
  }
  const CivilDate date = CivilDays_ToDate(days);
  char text[48];  // 20 bytes and the NUL; room for what the compiler cannot rule out
  std::snprintf(text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year), date.month,
                date.day, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60));
  out->append(text);
  return kMXPStatus_NoError;
}

void XMLPlist_EncodeBase64(std::span<const uint8_t> bytes, std::string* out) {
  const size_t start = out->size();
  // Four characters for each started group of three bytes: 4 bytes give 6 / 3 * 4 = 8. The pointer
  // below relies on this exact size.
  out->resize(start + (bytes.size() + 2) / 3 * 4);
  char* p = out->data() + start;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t triple = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    *p++ = kBase64Alphabet[triple >> 18];
    *p++ = kBase64Alphabet[(triple >> 12) & 63];
    *p++ = kBase64Alphabet[(triple >> 6) & 63];
    *p++ = kBase64Alphabet[triple & 63];
  }
  // One leftover byte gives two characters and "==", two give three and "=". The byte 4D alone
  // becomes "TQ==".
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const uint32_t triple = (uint32_t{bytes[i]} << 16) | (two ? uint32_t{bytes[i + 1]} << 8 : 0);
    *p++ = kBase64Alphabet[triple >> 18];
    *p++ = kBase64Alphabet[(triple >> 12) & 63];
    *p++ = two ? kBase64Alphabet[(triple >> 6) & 63] : '=';
    *p++ = '=';
  }
}

// Malformed UTF-8 gives NotUTF8; valid characters that XML 1.0 forbids give Unsupported. A
// carriage return passes but is reported, since an XML parser turns a raw one into a newline.
// After a failure *hasCR covers only the part already scanned.
MXPStatus XMLPlist_CheckText(std::string_view utf8, bool* hasCR) {
  *hasCR = false;
  const auto* p = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      if (lead < 0x20 && lead != '\t' && lead != '\n') {
        if (lead != '\r') return kMXPStatus_Unsupported;
        *hasCR = true;
      }
      ++p;
      continue;
    }
    size_t length;
    uint32_t cp;
    // C0 and C1 could only start overlong forms, so they fall through to the refusal, as do stray
    // continuation bytes and leads above F4.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, cp = lead & 0x07;
    } else {
      return kMXPStatus_NotUTF8;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is not read
    // past it.
    if (static_cast<size_t>(end - p) < length) return kMXPStatus_NotUTF8;
    for (size_t i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return kMXPStatus_NotUTF8;
      // Each continuation byte adds six bits: E2 82 AC goes 2, 0x82, 0x20AC.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return kMXPStatus_NotUTF8;
    }
    if (cp == 0xFFFE || cp == 0xFFFF) return kMXPStatus_Unsupported;
    p += length;
  }
  return kMXPStatus_NoError;
}

}  // namespace wb
