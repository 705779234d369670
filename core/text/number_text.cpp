/*
 * Reads version numbers and integers from text through a Cursor that knows where the text ends.
 * Each parser builds a cursor, skips leading white space and consumes characters from left to
 * right. Numbers above their limit give an error status from NumVersion_FromString and 0 from
 * SourceVersion_FromString, except that a bad build number only drops the stage. StringToInt32
 * wraps on overflow and stops at the first character it cannot use.
 */
#include "core/text/number_text.h"

#include "core/text/text_log_internal.h"

#include <cctype>

namespace {
// A bounded cursor over a text with an explicit end.
struct Cursor {
  const char* p;
  const char* end;
  bool atEnd() const { return p >= end; }
  char peek(size_t ahead = 0) const { return (size_t)(end - p) > ahead ? p[ahead] : '\0'; }
  void skipSpace() {
    while (!atEnd() && std::isspace((unsigned char)*p)) ++p;
  }
  // A run of decimal digits, saturating just above `limit`; false for no digit.
  bool readDecimal(uint32_t limit, uint32_t* out) {
    uint64_t value = 0;
    bool any = false;
    while (!atEnd() && *p >= '0' && *p <= '9') {
      // Growth stops once the value exceeds `limit`, so 64 bits cannot overflow, yet the remaining
      // digits are still consumed.
      if (value <= limit) value = value * 10 + (uint64_t)(*p - '0');
      ++p;
      any = true;
    }
    *out = value > limit ? limit + 1 : (uint32_t)value;
    return any;
  }
};

Cursor MakeCursor(const char* text, size_t length) {
  length = TextLength_Resolve(text, length);
  return Cursor{text, text + length};
}
}  // namespace

MXPStatus NumVersion_FromString(const char* text, size_t length, NumVersion* outVersion) {
  Cursor c = MakeCursor(text, length);
  c.skipSpace();
  uint32_t major = 0, minor = 0, bugFix = 0, build = 0;
  uint32_t stage = kNumVersionStage_Final;
  if (!c.readDecimal(255, &major)) return TextParse_Fail("version: no major number", kMXPStatus_Malformed);
  if (major > 255) return TextParse_Fail("version: major above 255", kMXPStatus_OutOfRange);
  // Any one character after the major number serves as the separator, not only '.'.
  if (!c.atEnd()) ++c.p;
  bool hasMinor = c.readDecimal(15, &minor);
  if (minor > 15) return TextParse_Fail("version: minor above 15", kMXPStatus_OutOfRange);
  if (hasMinor && !c.atEnd()) {
    bool hasStage = true;
    if (*c.p == '.') {
      ++c.p;
      c.readDecimal(15, &bugFix);
      if (bugFix > 15) return TextParse_Fail("version: bug-fix above 15", kMXPStatus_OutOfRange);
      // The text may end after the second '.' or the bug-fix number; without this check the stage
      // letter would be read past the end.
      hasStage = !c.atEnd();
    }
    if (hasStage) {
      char letter = (char)std::tolower((unsigned char)*c.p++);
      stage = letter == 'd'   ? kNumVersionStage_Development
              : letter == 'a' ? kNumVersionStage_Alpha
              : letter == 'b' ? kNumVersionStage_Beta
                              : kNumVersionStage_Final;
      // A stage counts only with a build of 0 to 255: "1.2b3" is beta build 3, but "1.2b" falls
      // back to final with build 0.
      if (!c.readDecimal(255, &build) || build > 255) {
        stage = kNumVersionStage_Final;
        build = 0;
      }
    }
  }
  if (outVersion) *outVersion = NumVersion_Make(major, minor, bugFix, stage, build);
  return kMXPStatus_NoError;
}

uint32_t SourceVersion_FromString(const char* text, size_t length) {
  Cursor c = MakeCursor(text, length);
  c.skipSpace();
  uint32_t major = 0, minor = 0, patch = 0;
  c.readDecimal(214747, &major);
  if (c.peek() == '.') {
    ++c.p;
    c.readDecimal(99, &minor);
    if (c.peek() == '.') {
      ++c.p;
      c.readDecimal(99, &patch);
    }
  }
  // These limits keep the result at or below 2147479999, within a signed 32-bit integer, and give
  // minor and patch two digits each: "10.4.11" becomes 100411.
  if (major > 214747 || minor > 99 || patch > 99) return 0;
  return major * 10000 + minor * 100 + patch;
}

static int _DigitValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'Z') return ch - 'A' + 10;
  return 99;
}

int32_t StringToInt32(const char* text, size_t length, int defaultBase) {
  Cursor c = MakeCursor(text, length);
  c.skipSpace();
  int base = defaultBase;
  char c0 = c.peek(), c1 = c.peek(1);
  if (c0 == '0' && (c1 == 'x' || c1 == 'X') && c.end - c.p >= 2) {
    base = 16;
    c.p += 2;
  } else if (c0 == '0' && (c1 == 'b' || c1 == 'B') && c.end - c.p >= 2) {
    base = 2;
    c.p += 2;
  } else if (defaultBase == 0) {
    // A leading 0 means octal only before a digit 0 to 7, so "08" and a lone "0" stay decimal.
    if (c0 == '0' && c1 >= '0' && c1 <= '7') {
      base = 8;
      ++c.p;
    } else {
      base = 10;
    }
  }
  if (base != 2 && base != 8 && base != 10 && base != 16) return 0;

  bool negative = false;
  // The sign is read after the prefix check, so "-0x10" with defaultBase 0 is decimal and stops at
  // the 'x', giving 0.
  if (base == 10 && (c.peek() == '+' || c.peek() == '-')) negative = *c.p++ == '-';
  uint32_t value = 0;  // unsigned so that overflow wraps instead of being undefined
  bool lastWasDigit = false;
  while (!c.atEnd()) {
    char ch = *c.p;
    // A ',' is skipped only between digits: "1,234" gives 1234, but "1,,2" gives 1.
    if (base == 10 && ch == ',' && lastWasDigit && c.peek(1) >= '0' && c.peek(1) <= '9') {
      ++c.p;
      continue;
    }
    int digit = _DigitValue(ch);
    if (digit >= base) break;
    value = value * (uint32_t)base + (uint32_t)digit;
    lastWasDigit = true;
    ++c.p;
  }
  if (negative) value = 0u - value;
  return (int32_t)value;
}
