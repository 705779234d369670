/*
 * Walks a format and a bounded text side by side, and stops at the first mismatch. VSNScanFExt
 * matches white space and literals itself and hands each '%' to ScanField, which parses the
 * field's options and picks an integer, string, character or set scanner. They share one
 * ScanState, which holds the input position, the argument list and the count of assigned values.
 * Arguments are taken in format order, so a scanner must read exactly the ones its field calls
 * for. Runs of text reach the caller through StoreRun, while integers are stored directly.
 */
#include "core/text/scanf_ext.h"

#include "core/text/text_compare.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

// Wide stands for 64 bits whichever of l, ll, j, t or z asked for it; None means 32 bits for
// integers and is the only size that text fields accept.
enum class SizeModifier { None, Byte, Short, Wide };

struct FieldSpec {
  bool pointerAndLength = false;  // '&'
  bool allowEmpty = false;        // '#'
  bool suppress = false;          // '*'
  // Kept apart from the width because an explicit 0 is a real bound, while no width at all makes a
  // copying string or set fail.
  bool hasWidth = false;
  size_t width = 0;
  SizeModifier size = SizeModifier::None;
};

// Passed by reference everywhere, so that each va_arg moves the same list. The position stays
// between start and end; the end, not a NUL, bounds the input.
struct ScanState {
  const char* start;
  const char* p;
  const char* end;
  va_list args;
  int assigned = 0;

  size_t left() const { return (size_t)(end - p); }
  void skipSpace() {
    while (p < end && std::isspace((unsigned char)*p)) ++p;
  }
  size_t limit(const FieldSpec& conv) const { return conv.hasWidth && conv.width < left() ? conv.width : left(); }
};

inline bool IsSpace(char c) { return std::isspace((unsigned char)c) != 0; }

// 99 is above any base used here, so the single test "value < base" rejects both non-digits and
// digits too large for the base, such as '8' in octal.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Parses flags, width and size after '%'; false when the scan must stop.
bool ParseFieldSpec(const char*& f, ScanState& s, FieldSpec* conv) {
  for (;; ++f) {
    if (*f == '&') conv->pointerAndLength = true;
    else if (*f == '#') conv->allowEmpty = true;
    else if (*f == '*') conv->suppress = true;
    else break;
  }
  if (*f == '.') {
    ++f;
    // The width is taken before the field's destination, so callers pass it first: "%.s" takes 3,
    // then the buffer.
    int width = va_arg(s.args, int);
    // Must come before the cast, which would turn -1 into a huge width.
    if (width < 0) return false;
    conv->hasWidth = true;
    conv->width = (size_t)width;
  } else if (*f >= '0' && *f <= '9') {
    size_t width = 0;
    while (*f >= '0' && *f <= '9') {
      // Digits past the limit are still stepped over, so the conversion character is found, but
      // they no longer enlarge the width.
      if (width < (size_t)INT_MAX) width = width * 10 + (size_t)(*f - '0');
      ++f;
    }
    conv->hasWidth = true;
    conv->width = width;
  }
  // The doubled letter is tested first; otherwise the second 'h' would be taken for the
  // conversion.
  if (f[0] == 'h' && f[1] == 'h') {
    conv->size = SizeModifier::Byte;
    f += 2;
  } else if (*f == 'h') {
    conv->size = SizeModifier::Short;
    ++f;
  } else if (f[0] == 'l' && f[1] == 'l') {
    conv->size = SizeModifier::Wide;
    f += 2;
  } else if (*f == 'l' || *f == 'j' || *f == 't' || *f == 'z') {
    conv->size = SizeModifier::Wide;
    ++f;
  }
  return true;
}

// Takes an optional "0x" / "0b" style prefix when a digit of `base` follows it.
bool TakePrefix(const char*& q, const char* qend, char letter, int base) {
  // Without a digit after it the prefix stays unread: "0x" under %x gives the value 0 from its
  // first character and leaves the 'x' in the input.
  if (qend - q >= 3 && q[0] == '0' && std::tolower((unsigned char)q[1]) == letter && DigitValue(q[2]) < base) {
    q += 2;
    return true;
  }
  return false;
}

bool ScanInteger(ScanState& s, const FieldSpec& conv, char conversion) {
  s.skipSpace();
  const char* q = s.p;
  // The width counts the sign and prefix but not the white space skipped before: %3i on "0x1f"
  // sees "0x1" and stores 1.
  const char* qend = s.p + s.limit(conv);
  bool negative = false;
  if (q < qend && (*q == '+' || *q == '-')) negative = *q++ == '-';
  int base = 10;
  switch (conversion) {
    case 'o': base = 8; break;
    case 'x': case 'X': case 'p': base = 16; TakePrefix(q, qend, 'x', 16); break;
    case 'b': base = 2; TakePrefix(q, qend, 'b', 2); break;
    // A leading 0 means octal only when an octal digit follows, so "017" is 15 while "08" is
    // decimal 8. The 0 itself stays in the digit run and adds nothing.
    case 'i':
      if (TakePrefix(q, qend, 'x', 16)) base = 16;
      else if (TakePrefix(q, qend, 'b', 2)) base = 2;
      else if (qend - q >= 2 && q[0] == '0' && q[1] >= '0' && q[1] <= '7') base = 8;
      break;
    default: break;
  }
  uint64_t value = 0;  // unsigned: overflow wraps instead of being undefined
  const char* digitsStart = q;
  while (q < qend && DigitValue(*q) < base) value = value * (uint64_t)base + (uint64_t)DigitValue(*q++);
  // A sign or nothing at all is no number; the position has not passed the sign.
  if (q == digitsStart) return false;
  s.p = q;
  // Negation is modulo 2^64, so the narrower stores below still get the right low bits: -42
  // becomes 0xFFFFFFD6 in 32 bits.
  if (negative) value = 0 - value;
  // Returns before any va_arg, since a suppressed field has no argument in the list.
  if (conv.suppress) return true;
  if (conversion == 'p' || conv.size == SizeModifier::Wide) *va_arg(s.args, uint64_t*) = value;
  else if (conv.size == SizeModifier::Byte) *va_arg(s.args, uint8_t*) = (uint8_t)value;
  else if (conv.size == SizeModifier::Short) *va_arg(s.args, uint16_t*) = (uint16_t)value;
  else *va_arg(s.args, uint32_t*) = (uint32_t)value;
  ++s.assigned;
  return true;
}

// Hands a run of the input to the caller: a pointer and length with '&', else
// a copy (with a NUL when `terminate`). A copy needs a width, which bounds it.
bool StoreRun(ScanState& s, const FieldSpec& conv, const char* run, size_t length, bool terminate) {
  if (conv.suppress) return true;
  if (conv.pointerAndLength) {
    *va_arg(s.args, const char**) = run;
    *va_arg(s.args, size_t*) = length;
  } else {
    if (!conv.hasWidth) return false;  // an unbounded copy could overrun the caller's buffer
    char* buffer = va_arg(s.args, char*);
    // The length was already cut to the width by the caller, so the copy and its NUL need at most
    // width + 1 bytes.
    std::memcpy(buffer, run, length);
    if (terminate) buffer[length] = '\0';
  }
  ++s.assigned;
  return true;
}

bool ScanString(ScanState& s, const FieldSpec& conv) {
  s.skipSpace();
  // After the skip, a run can be empty only at the end of the input or with a width of 0, so this
  // one test covers the '#' rule.
  if (s.p == s.end && !conv.allowEmpty) return false;
  const char* run = s.p;
  size_t limit = s.limit(conv), length = 0;
  while (length < limit && !IsSpace(run[length])) ++length;
  if (!StoreRun(s, conv, run, length, true)) return false;
  s.p += length;
  return true;
}

bool ScanCharacters(ScanState& s, const FieldSpec& conv) {
  // StoreRun refuses a copy without a width, so the default of 1 has to be set in a copy of the
  // options.
  FieldSpec counted = conv;
  if (!counted.hasWidth) {
    counted.hasWidth = true;
    counted.width = 1;
  }
  size_t length = counted.width;
  // With '&' a short rest is accepted: width 3 on "ab" gives length 2. A copy or a suppressed
  // field needs the full width.
  if (conv.pointerAndLength) {
    length = s.limit(counted);
    if (length == 0 && !conv.allowEmpty) return false;
  } else if (s.left() < length) {
    return false;
  }
  if (!StoreRun(s, counted, s.p, length, false)) return false;
  s.p += length;
  return true;
}

// Reads the set after '[' up to its ']'; false for an unterminated set.
bool ParseScanSet(const char*& f, bool set[256]) {
  bool negate = false;
  if (*f == '^') {
    negate = true;
    ++f;
  }
  std::memset(set, 0, 256 * sizeof(bool));
  // Also applies after '^', so "[^]]" means everything but ']'.
  if (*f == ']') set[(unsigned char)*f++] = true;
  while (*f && *f != ']') {
    // A '-' first or last in the set is an ordinary member, because a range needs a character on
    // both sides.
    if (f[1] == '-' && f[2] && f[2] != ']') {
      // The counter is an int so that a range ending at 255 terminates; a reversed range such as
      // "z-a" adds nothing.
      for (int c = (unsigned char)f[0]; c <= (unsigned char)f[2]; ++c) set[c] = true;
      f += 3;
    } else {
      set[(unsigned char)*f++] = true;
    }
  }
  if (*f != ']') return false;
  ++f;
  if (negate) {
    for (int c = 0; c < 256; ++c) set[c] = !set[c];
  }
  return true;
}

// The format position is passed by reference because the set's text follows the conversion
// character. White space is not skipped first.
bool ScanSet(ScanState& s, const FieldSpec& conv, const char*& f) {
  bool set[256];
  if (!ParseScanSet(f, set)) return false;
  size_t limit = s.limit(conv), length = 0;
  while (length < limit && set[(unsigned char)s.p[length]]) ++length;
  if (length == 0 && !conv.allowEmpty) return false;
  if (!StoreRun(s, conv, s.p, length, true)) return false;
  s.p += length;
  return true;
}

// One conversion after '%'; false when the scan stops.
bool ScanField(ScanState& s, const char*& f) {
  if (*f == '%') {
    ++f;
    if (s.p < s.end && *s.p == '%') {
      ++s.p;
      return true;
    }
    return false;
  }
  FieldSpec conv;
  const char* specStart = f;
  if (!ParseFieldSpec(f, s, &conv)) return false;
  char conversion = *f;
  // Leaves before the increment, which would step past the format's NUL.
  if (conversion == '\0') return false;
  ++f;
  switch (conversion) {
    case 'd': case 'u': case 'o': case 'x': case 'X': case 'p': case 'b': case 'i':
      return ScanInteger(s, conv, conversion);
    case 's':
      return conv.size == SizeModifier::None && ScanString(s, conv);
    case 'c':
      return conv.size == SizeModifier::None && ScanCharacters(s, conv);
    case '[':
      return conv.size == SizeModifier::None && ScanSet(s, conv, f);
    case 'n':
      if (f - specStart != 1) return false;  // no flags, width or size
      *va_arg(s.args, int*) = (int)(s.p - s.start);
      return true;
    default:
      return false;
  }
}

}  // namespace

int VSNScanFExt(const char* text, size_t length, const char* format, va_list args) {
  if (!format) return 0;
  if (!text) text = "";
  length = TextLength_Resolve(text, length);
  ScanState s;
  s.start = s.p = text;
  s.end = text + length;
  // Works on a copy because a va_list cannot portably be assigned. Every way out of the loop below
  // is a break, so that va_end runs.
  va_copy(s.args, args);
  const char* f = format;
  while (*f) {
    // White space in the format matches any amount in the input, including none.
    if (IsSpace(*f)) {
      while (IsSpace(*f)) ++f;
      s.skipSpace();
      continue;
    }
    if (*f != '%') {
      if (s.p == s.end || *s.p != *f) break;
      ++s.p;
      ++f;
      continue;
    }
    ++f;
    if (!ScanField(s, f)) break;
  }
  va_end(s.args);
  return s.assigned;
}

int SNScanFExt(const char* text, size_t length, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int assigned = VSNScanFExt(text, length, format, args);
  va_end(args);
  return assigned;
}
