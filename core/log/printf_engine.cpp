/*
 * Formats text by walking a format string: literal stretches go straight to the context's sink,
 * and each '%' sequence is parsed into a fresh PrintFFormat and dispatched by its conversion
 * character. Numbers, pointers, bit lists and nested formats are written here, while the
 * PrintFConvert functions handle the rest with the same context and argument list. A conversion
 * returns the count it adds to the total, or a negative status that ends the run. Since output
 * leaves only through the sink, the buffer functions at the end differ just in the sink and
 * context they set up. The fixed sink cuts text to fit, and the growing one reallocates.
 */
#include "core/log/printf_engine.h"

#include "core/log/printf_internal.h"
#include "core/text/hex_text.h"
#include "host/status.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kLowerDigits = kHexDigitsLower;
constexpr const char* kUpperDigits = kHexDigitsUpper;
// One less than the work buffer, because snprintf needs the last byte for its terminator.
constexpr size_t kMaxPieceLength = kPrintFWorkBufferSize - 1;

// Counts are summed in 64 bits but returned in 32, so a huge one is reported as INT32_MAX and
// can't turn into a negative status.
int32_t _Clamp(int64_t count) { return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count); }

// Reads an integer argument of the conversion's size; `isSigned` selects
// sign extension of the 'h' and 'hh' forms.
uint64_t _ReadInteger(const PrintFFormat& format, PrintFArgs* args, bool isSigned) {
  // Variadic arguments narrower than int arrive as int, so the full int is fetched and narrowed
  // afterwards: 300 under "%hhd" becomes 44. Any 'l' count reads 64 bits.
  if (isSigned) {
    int64_t value = format.lCount ? va_arg(args->list, long long) : va_arg(args->list, int);
    if (format.hCount == 1) value = static_cast<int16_t>(value);
    if (format.hCount == 2) value = static_cast<int8_t>(value);
    return static_cast<uint64_t>(value);
  }
  uint64_t value = format.lCount ? va_arg(args->list, unsigned long long) : va_arg(args->list, unsigned);
  if (format.hCount == 1) value = static_cast<uint16_t>(value);
  if (format.hCount == 2) value = static_cast<uint8_t>(value);
  return value;
}

// Digits of `value`, least significant first, backwards from `end`; with
// `grouping` a ',' after every third digit when more follow. The divisor is a
// constant in each loop, so no loop pays for a hardware division.
template <unsigned kBase>
char* _WriteDigitsInBase(char* end, uint64_t value, const char* digitChars, bool grouping) {
  // The loop body runs at least once, so a value of 0 gives "0".
  char* cursor = end;
  unsigned digits = 0;
  do {
    // The comma is written just before the fourth, seventh and later digits, so it appears only
    // when a digit follows it: 1234567 becomes 1,234,567 and 123 stays as it is.
    if (grouping && digits && digits % 3 == 0) *--cursor = ',';
    *--cursor = digitChars[value % kBase];
    value /= kBase;
    ++digits;
  } while (value);
  return cursor;
}

// Turns the run-time base into one of the fixed instantiations; anything but 2, 8 and 16 is
// written as decimal.
char* _WriteDigits(char* end, uint64_t value, unsigned base, const char* digitChars, bool grouping) {
  switch (base) {
    case 2: return _WriteDigitsInBase<2>(end, value, digitChars, grouping);
    case 8: return _WriteDigitsInBase<8>(end, value, digitChars, grouping);
    case 16: return _WriteDigitsInBase<16>(end, value, digitChars, grouping);
    default: return _WriteDigitsInBase<10>(end, value, digitChars, grouping);
  }
}

int32_t _WriteInteger(PrintFContext* context, const PrintFFormat& format, char conversion, PrintFArgs* args) {
  const bool isSigned = conversion == 'd' || conversion == 'i';
  uint64_t value = _ReadInteger(format, args, isSigned);
  bool negative = false;
  if (isSigned && static_cast<int64_t>(value) < 0) {
    negative = true;
    value = 0 - value;  // the magnitude, also for the most negative value
  }
  unsigned base = 10;
  const char* digitChars = kLowerDigits;
  const char* prefix = "";
  switch (conversion) {
    case 'o': base = 8; prefix = format.hashCount ? "0" : ""; break;
    case 'x': base = 16; prefix = format.hashCount ? "0x" : ""; break;
    case 'X': base = 16; digitChars = kUpperDigits; prefix = format.hashCount ? "0X" : ""; break;
    case 'b': base = 2; prefix = format.hashCount ? "0b" : ""; break;
    default: break;
  }
  char sign = 0;
  // A minus wins over '+', and '+' wins over a space. Unsigned conversions take no sign at all,
  // even with these flags.
  if (isSigned) sign = negative ? '-' : (format.flags & kPrintFFlag_PlusSign) ? '+' : format.signChar;
  const size_t prefixLength = std::strlen(prefix);
  const size_t signLength = sign ? 1 : 0;

  // The number is built backwards from the end of the buffer, so that zeros, prefix and sign can
  // be put in front without moving the digits.
  char work[kPrintFWorkBufferSize];
  char* const end = work + sizeof(work);
  char* cursor = end;
  const bool grouping = format.quoteCount > 0;
  // Zero writes no digits here and gets its "0" from the minimum of one digit below. That is how
  // "%.0d" of 0 prints nothing, as in C. With grouping the digit is always written.
  if (value != 0 || grouping) cursor = _WriteDigits(cursor, value, base, digitChars, grouping);
  size_t minDigits = 1;
  // A given precision overrides zero padding. Otherwise '0' turns the width into a digit count
  // after taking off prefix and sign: "%#08x" of 255 needs 8 - 2 = 6 digits and prints 0x0000ff.
  if (format.flags & kPrintFFlag_PrecisionGiven) {
    minDigits = static_cast<size_t>(std::min<uint64_t>(format.precision, kMaxPieceLength));
  } else if ((format.flags & kPrintFFlag_ZeroPad) && format.fieldWidth > prefixLength + signLength) {
    minDigits = format.fieldWidth - prefixLength - signLength;
  }
  // Keeps room for the prefix and sign, which are written in front of the digits after the zero
  // fill; without this a large precision or width would run past the start of the buffer.
  minDigits = std::min(minDigits, kMaxPieceLength - prefixLength - signLength);
  while (static_cast<size_t>(end - cursor) < minDigits) *--cursor = '0';
  cursor -= prefixLength;
  std::memcpy(cursor, prefix, prefixLength);
  if (sign) *--cursor = sign;
  return PrintFWriteText(context, &format, cursor, static_cast<size_t>(end - cursor));
}

int32_t _WritePointer(PrintFContext* context, const PrintFFormat& format, PrintFArgs* args) {
  // The result is always 18 characters, "0x" and 16 digits with leading zeros. The lowest four
  // bits go to the last position, work[17].
  uint64_t value = reinterpret_cast<uintptr_t>(va_arg(args->list, void*));
  char work[18] = {'0', 'x'};
  for (int i = 0; i < 16; ++i) work[17 - i] = kUpperDigits[(value >> (4 * i)) & 0xF];
  return PrintFWriteText(context, &format, work, sizeof(work));
}

// Lists the numbers of the set bits, from the highest bit down. Two '#' count from the least
// significant bit, so 5 gives "2 0"; more than two count from the most significant, so a 32-bit 5
// gives "29 31".
int32_t _WriteBitList(PrintFContext* context, const PrintFFormat& format, PrintFArgs* args) {
  uint64_t value = _ReadInteger(format, args, false);
  unsigned bits = format.hCount == 2 ? 8 : format.hCount == 1 ? 16 : format.lCount ? 64 : 32;
  // The precision sets how many low bits are looked at, and 0 is taken as 1. The limit of 64 also
  // keeps the shift below within the width of the value.
  if (format.flags & kPrintFFlag_PrecisionGiven) {
    if (format.precision > 64) return PrintFToContext(context, "ERROR: << precision must be 0-%d >>", 64);
    bits = format.precision == 0 ? 1 : static_cast<unsigned>(format.precision);
  }
  // The longest list, with 64 bits set, takes 181 characters: 10 one-digit and 54 two-digit
  // numbers with 63 spaces between them. The buffer must hold that, since the loop doesn't check.
  char work[kPrintFWorkBufferSize];
  size_t length = 0;
  for (unsigned i = bits; i-- > 0;) {
    if (!((value >> i) & 1)) continue;
    unsigned number = format.hashCount == 2 ? i : bits - 1 - i;
    if (length) work[length++] = ' ';
    if (number >= 10) work[length++] = static_cast<char>('0' + number / 10);
    work[length++] = static_cast<char>('0' + number % 10);
  }
  return PrintFWriteText(context, &format, work, length);
}

int32_t _WriteReal(PrintFContext* context, const PrintFFormat& format, char conversion, PrintFArgs* args) {
  double value = va_arg(args->list, double);
  int width = static_cast<int>(std::min<uint32_t>(format.fieldWidth, kMaxPieceLength));
  if (format.flags & kPrintFFlag_LeftJustify) width = -width;
  // Builds a format for snprintf with width and precision as '*' arguments. A negative width is
  // how snprintf is told to justify left.
  char conv[8] = {'%', '*', '.', '*', conversion, 0};
  char work[kPrintFWorkBufferSize];
  int length;
  if (format.flags & kPrintFFlag_PrecisionGiven) {
    int precision = static_cast<int>(std::min<uint64_t>(format.precision, kMaxPieceLength));
    length = std::snprintf(work, sizeof(work), conv, width, precision, value);
  } else {
    // Shortens "%*.*f" to "%*f", so that snprintf applies its own default precision.
    conv[2] = conversion;
    conv[3] = 0;
    length = std::snprintf(work, sizeof(work), conv, width, value);
  }
  if (length < 0) return kMXPStatus_ConversionFailed;
  // snprintf returns the length the text would have had, which can exceed what it stored, hence
  // the cap. The width is already applied, so the text goes out raw.
  return PrintFWriteRaw(context, work, std::min<size_t>(static_cast<size_t>(length), kMaxPieceLength));
}

void _StoreCount(const PrintFFormat& format, PrintFArgs* args, int64_t count) {
  // The argument is taken before the null check, so that later conversions still read their own
  // arguments. The size modifiers decide how many bytes are written, and the caller's variable
  // must match.
  void* target = va_arg(args->list, void*);
  if (!target) return;
  if (format.hCount == 2) *static_cast<int8_t*>(target) = static_cast<int8_t>(count);
  else if (format.hCount == 1) *static_cast<int16_t*>(target) = static_cast<int16_t>(count);
  else if (format.lCount) *static_cast<int64_t*>(target) = count;
  else *static_cast<int32_t*>(target) = static_cast<int32_t>(count);
}

int32_t _WriteNested(PrintFContext* context, PrintFArgs* args) {
  const char* nestedFormat = va_arg(args->list, const char*);
  va_list* nestedArgs = va_arg(args->list, va_list*);
  // Both arguments have been consumed by now, so a null in either one doesn't shift those that
  // follow. The engine works on a copy of the nested list, which leaves the caller's list where it
  // was.
  if (!nestedFormat || !nestedArgs) return PrintFWriteRaw(context, "<<NULL>>", 8);
  return PrintFExtEngine(context, nestedFormat, *nestedArgs);
}

bool _NameEquals(const char* name, size_t length, const char* expected) {
  // The name isn't terminated where it ends, so the lengths are compared first; this also keeps
  // "dur" from matching a longer name that starts with it.
  return std::strlen(expected) == length && strncasecmp(name, expected, length) == 0;
}

// "%{name}": `cursor` points after '{'. Returns the conversion's result and
// moves `cursor` past the '}' (or to the end of a format that lacks it).
int32_t _WriteExtension(PrintFContext* context, PrintFFormat* format, const char*& cursor, PrintFArgs* args) {
  const char* name = cursor;
  const char* close = std::strchr(name, '}');
  size_t length = close ? static_cast<size_t>(close - name) : std::strlen(name);
  cursor = close ? close + 1 : name + length;
  // A name without its '}' is never looked up: "%{dur" is reported as unknown together with the
  // rest of the format.
  if (close) {
    if (_NameEquals(name, length, "dur")) return PrintFConvert_Duration(context, format, args);
    if (_NameEquals(name, length, "ie")) return PrintFConvert_InfoElements(context, format, args);
    if (_NameEquals(name, length, "txt")) return PrintFConvert_TXTRecord(context, format, args);
  }
  return PrintFToContext(context, "<<UNKNOWN PRINTF EXTENSION '%.*s'>>", static_cast<int>(length), name);
}

// Parses flags, width, precision and size modifiers after a '%'. Returns
// false for a bad combination of size modifiers.
bool _ParseConversion(const char*& cursor, PrintFFormat* format, PrintFArgs* args) {
  // Flags may come in any order and may repeat. Inside the switch, continue moves the outer loop
  // on to the next character, while the default case leaves the switch and reaches the break that
  // ends the loop.
  for (;; ++cursor) {
    switch (*cursor) {
      case '-': format->flags |= kPrintFFlag_LeftJustify; continue;
      case '+': format->flags |= kPrintFFlag_PlusSign; continue;
      case ' ': format->signChar = ' '; continue;
      case '0': format->flags |= kPrintFFlag_ZeroPad; continue;
      case '#': if (format->hashCount < UINT8_MAX) ++format->hashCount; continue;
      case '\'': if (format->quoteCount < UINT8_MAX) ++format->quoteCount; continue;
      default: break;
    }
    break;
  }
  if (*cursor == '*') {
    ++cursor;
    int width = va_arg(args->list, int);
    if (width < 0) format->flags |= kPrintFFlag_LeftJustify;
    // Widened before the sign is changed, because the most negative int has no positive
    // counterpart in 32 bits.
    format->fieldWidth = width < 0 ? static_cast<uint32_t>(-static_cast<int64_t>(width)) : static_cast<uint32_t>(width);
  } else {
    uint64_t width = 0;
    // Limiting the value at each digit keeps a very long run of digits from overflowing.
    for (; *cursor >= '0' && *cursor <= '9'; ++cursor) width = std::min<uint64_t>(width * 10 + (*cursor - '0'), INT32_MAX);
    format->fieldWidth = static_cast<uint32_t>(width);
  }
  if (*cursor == '.') {
    ++cursor;
    format->flags |= kPrintFFlag_PrecisionGiven;
    if (*cursor == '*') {
      ++cursor;
      int precision = va_arg(args->list, int);
      // A negative precision argument means none, as in C.
      if (precision < 0) format->flags &= ~kPrintFFlag_PrecisionGiven;
      format->precision = precision < 0 ? 0 : static_cast<uint64_t>(precision);
    } else {
      // A '.' without digits leaves 0 here with the precision flag set, so "%.s" means the same as
      // "%.0s".
      uint64_t precision = 0;
      for (; *cursor >= '0' && *cursor <= '9'; ++cursor) precision = std::min<uint64_t>(precision * 10 + (*cursor - '0'), UINT32_MAX);
      format->precision = precision;
    }
  }
  // Quote flags are also taken after the precision ("%.2's").
  for (; *cursor == '\''; ++cursor) {
    if (format->quoteCount < UINT8_MAX) ++format->quoteCount;
  }
  // Left justification cancels zero padding. This has to wait until the width is read, since a
  // negative '*' width also sets the left flag.
  if (format->flags & kPrintFFlag_LeftJustify) format->flags &= ~kPrintFFlag_ZeroPad;
  // Accepts up to two 'h' or two 'l' but no mixture of them. 'j', 'z' and 't' must stand alone and
  // select the 64-bit form, as 'l' does.
  for (;; ++cursor) {
    char c = *cursor;
    if (c == 'h') {
      if (format->lCount || format->hCount == 2) return false;
      ++format->hCount;
    } else if (c == 'l') {
      if (format->hCount || format->lCount == 2) return false;
      ++format->lCount;
    } else if (c == 'j' || c == 'z' || c == 't') {
      if (format->hCount || format->lCount) return false;
      format->lCount = 1;
      ++cursor;
      return true;
    } else {
      return true;
    }
  }
}

int32_t _WriteConversion(PrintFContext* context, PrintFFormat* format, char conversion, const char*& cursor,
                         PrintFArgs* args, int64_t countSoFar) {
  switch (conversion) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
      return _WriteInteger(context, *format, conversion, args);
    // With no '#' or one, the value is written as a binary number; two or more switch to the list
    // of set bits.
    case 'b':
      return format->hashCount >= 2 ? _WriteBitList(context, *format, args) : _WriteInteger(context, *format, 'b', args);
    case 'p': return _WritePointer(context, *format, args);
    case 's': return PrintFConvert_String(context, format, args);
    case 'S': return PrintFConvert_String16(context, format, args);
    case 'c': return PrintFConvert_Char(context, format, args);
    case 'C': return PrintFConvert_FourCharCode(context, format, args);
    case '@': return PrintFConvert_Object(context, format, args);
    case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
      return _WriteReal(context, *format, conversion, args);
    case 'n': _StoreCount(*format, args, countSoFar); return 0;
    case '%': return PrintFWriteRaw(context, "%", 1);
    case 'm': return PrintFConvert_Status(context, format, args);
    case 'U': return PrintFConvert_UUID(context, format, args);
    case 'v': return PrintFConvert_NumVersion(context, format, args);
    case 'V': return _WriteNested(context, args);
    case 'N': return PrintFConvert_Now(context, format);
    case 'a': return PrintFConvert_Address(context, format, args);
    case 'H': return PrintFConvert_Hex(context, format, args);
    case '{': return _WriteExtension(context, format, cursor, args);
    default:
      return PrintFToContext(context, "<<UNKNOWN FORMAT CONVERSION CODE %%%c>>", conversion);
  }
}

int32_t _RunEngine(PrintFContext* context, const char* format, PrintFArgs* args) {
  if (!format) return kMXPStatus_BadArgument;
  int64_t total = 0;
  const char* cursor = format;
  for (;;) {
    const char* literal = cursor;
    // strchrnul returns the terminator when no '%' is left, so the text after the last conversion
    // goes through the same branch as the text before it.
    cursor = strchrnul(cursor, '%');
    if (cursor != literal) {
      size_t length = static_cast<size_t>(cursor - literal);
      int32_t status = context->sink(literal, length, context);
      if (status < 0) return status;
      // Adds the length of the literal and not the sink's return value, so a sink that cuts the
      // text doesn't lower the total.
      total += static_cast<int64_t>(length);
    }
    if (*cursor == '\0') break;
    ++cursor;
    PrintFFormat conv = {};
    // A bad mix of size modifiers leaves the argument's type unknown, so the run stops here. Text
    // already given to the sink stays there.
    if (!_ParseConversion(cursor, &conv, args)) return -1;
    // A format that ends inside a conversion prints nothing for it.
    char conversion = *cursor;
    if (conversion == '\0') break;
    ++cursor;
    // The total is passed on for "%n", which stores the count reached before it.
    int32_t count = _WriteConversion(context, &conv, conversion, cursor, args, total);
    if (count < 0) return count;
    total += count;
  }
  return _Clamp(total);
}

}  // namespace

int32_t PrintFExtEngine(PrintFContext* context, const char* format, va_list args) {
  // The copy leaves the caller's va_list unmoved. Wrapped in a struct, it can be passed by
  // pointer, so that the helpers all advance the same list.
  PrintFArgs copy;
  va_copy(copy.list, args);
  int32_t result = _RunEngine(context, format, &copy);
  va_end(copy.list);
  return result;
}

// Lets a conversion write formatted text, such as its error messages, into the output it is
// already producing. The nested run has its own arguments and returns its own count.
int32_t PrintFToContext(PrintFContext* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = PrintFExtEngine(context, format, args);
  va_end(args);
  return result;
}

// Sends the characters in chunks of at most 64, so a count of 150 takes three sink calls of 64, 64
// and 22. The row of spaces must be at least as long as the chunk, because its size sets n for
// both sources.
int32_t PrintFWriteRepeated(PrintFContext* context, char c, size_t count) {
  static constexpr char kSpaces[] = "                                                                ";
  char chunk[64];
  const char* source = kSpaces;
  if (c != ' ') {
    std::memset(chunk, c, sizeof(chunk));
    source = chunk;
  }
  size_t left = count;
  while (left) {
    size_t n = std::min(left, sizeof(chunk));
    int32_t status = context->sink(source, n, context);
    if (status < 0) return status;
    left -= n;
  }
  return _Clamp(static_cast<int64_t>(count));
}

int32_t PrintFWriteIndent(PrintFContext* context, size_t level) { return PrintFWriteRepeated(context, ' ', level * 4); }

int32_t PrintFWriteText(PrintFContext* context, const PrintFFormat* format, const char* text, size_t length) {
  // A quote character of 0 means no quote. Quotes count towards the width, so 'ab' with a width of
  // 6 gets two spaces. The precision isn't applied here; callers pass text that is already cut.
  const size_t quotes = (format->openQuote ? 1 : 0) + (format->closeQuote ? 1 : 0);
  const size_t pieceLength = length + quotes;
  const size_t padding = format->fieldWidth > pieceLength ? format->fieldWidth - pieceLength : 0;
  if (padding == 0 && quotes == 0) {
    int32_t status = context->sink(text, length, context);
    return status < 0 ? status : _Clamp(static_cast<int64_t>(length));
  }
  const bool left = format->flags & kPrintFFlag_LeftJustify;
  const size_t total = pieceLength + padding;
  if (total <= kPrintFWorkBufferSize) {
    // One piece to the sink: sinks pay per call.
    char work[kPrintFWorkBufferSize];
    char* cursor = work;
    // memset returns the start of the area it filled, so adding the padding puts the cursor just
    // behind the spaces.
    if (!left) cursor = static_cast<char*>(std::memset(cursor, ' ', padding)) + padding;
    if (format->openQuote) *cursor++ = format->openQuote;
    std::memcpy(cursor, text, length);
    cursor += length;
    if (format->closeQuote) *cursor++ = format->closeQuote;
    if (left) std::memset(cursor, ' ', padding);
    int32_t status = context->sink(work, total, context);
    return status < 0 ? status : static_cast<int32_t>(total);
  }
  // Pieces too large for the work buffer go out in parts, in the same order as above: left
  // padding, quote, text, quote, right padding. The first failing sink call ends the sequence.
  int32_t status = 0;
  if (padding && !left && (status = PrintFWriteRepeated(context, ' ', padding)) < 0) return status;
  if (format->openQuote && (status = context->sink(&format->openQuote, 1, context)) < 0) return status;
  if ((status = context->sink(text, length, context)) < 0) return status;
  if (format->closeQuote && (status = context->sink(&format->closeQuote, 1, context)) < 0) return status;
  if (padding && left && (status = PrintFWriteRepeated(context, ' ', padding)) < 0) return status;
  return _Clamp(static_cast<int64_t>(pieceLength + padding));
}

// Must run at most once for a format, since it takes the two quotes off the precision: 4 becomes
// 2. When the precision is below 2 the pair doesn't fit, so both quotes are dropped and the text
// is cut to nothing.
void PrintFApplyQuotes(PrintFFormat* format) {
  if (format->quoteCount == 0) return;
  const char quote = format->quoteCount == 1 ? '\'' : '"';
  format->openQuote = format->closeQuote = quote;
  if (!(format->flags & kPrintFFlag_PrecisionGiven)) return;
  if (format->precision < 2) {
    format->precision = 0;
    format->openQuote = format->closeQuote = 0;
  } else {
    format->precision -= 2;
  }
}

size_t PrintFUTF8CutLength(const char* text, size_t length, size_t maxLength) {
  if (length <= maxLength) return length;
  // The byte at keep is the first one dropped, and it is readable because maxLength is below
  // length here. While it is a continuation byte the cut would split a character, so the cut moves
  // back: C3 A9 cut to one byte keeps none.
  size_t keep = maxLength;
  while (keep > 0 && (static_cast<uint8_t>(text[keep]) & 0xC0) == 0x80) --keep;
  return keep;
}

size_t PrintFUTF8DropIncompleteTail(const char* text, size_t length) {
  if (length == 0) return 0;
  // Looks back over at most four bytes, the longest UTF-8 sequence, for the byte that starts the
  // last character.
  size_t lead = length - 1;
  while (lead > 0 && length - lead < 4 && (static_cast<uint8_t>(text[lead]) & 0xC0) == 0x80) --lead;
  const uint8_t byte = static_cast<uint8_t>(text[lead]);
  // The lead byte tells how long its sequence should be. For E2 82 it asks for three bytes where
  // only two are present, so the result is 0 and both are dropped. A complete last character is
  // kept.
  size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  if ((byte & 0xC0) == 0x80) return length;  // a stray continuation byte, not a sequence
  return lead + needed > length ? lead : length;
}

int32_t PrintFSink_FixedBuffer(const char* text, size_t length, PrintFContext* context) {
  // The capacity leaves out the terminator, and usedLength never exceeds it, so this subtraction
  // can't wrap.
  const size_t room = context->capacity - context->usedLength;
  size_t keep = length;
  if (length > room) {
    keep = PrintFUTF8CutLength(text, length, room);
    // Once a piece is cut the buffer is full: a later, shorter piece would
    // otherwise leave a gap in the text.
    context->capacity = context->usedLength + keep;
  }
  // With a size of 0 the caller's buffer may be null, and then nothing may be copied.
  if (keep) std::memcpy(context->buffer + context->usedLength, text, keep);
  context->usedLength += keep;
  return _Clamp(static_cast<int64_t>(keep));
}

int32_t PrintFSink_GrowBuffer(const char* text, size_t length, PrintFContext* context) {
  if (length == 0) return 0;
  // The extra 1024 covers the rounding below as well, so neither the sum nor the rounded capacity
  // can overflow.
  if (length > SIZE_MAX - context->usedLength - 1024) return kMXPStatus_NoMemory;
  const size_t needed = context->usedLength + length;
  if (needed > context->capacity) {
    // The first small allocation is 256 bytes; larger needs are rounded up to whole multiples of
    // 1024, so 300 gives 1024 and 1025 gives 2048.
    size_t capacity = needed < 256 ? 256 : (needed + 1023) / 1024 * 1024;
    // The result is held apart because a failed realloc leaves the old block valid. The context
    // still owns that block, and VASPrintFExt frees it.
    char* grown = static_cast<char*>(std::realloc(context->buffer, capacity));
    if (!grown) return kMXPStatus_NoMemory;
    context->buffer = grown;
    context->capacity = capacity;
  }
  if (length) std::memcpy(context->buffer + context->usedLength, text, length);  // the buffer may not exist yet
  context->usedLength = needed;
  return _Clamp(static_cast<int64_t>(length));
}

int32_t VSNPrintFExt(char* buffer, size_t size, const char* format, va_list args) {
  // One byte is held back for the terminator. With a size of 0 nothing is written, not even the
  // terminator, and the call serves to measure the text.
  PrintFContext context = {PrintFSink_FixedBuffer, buffer, 0, size ? size - 1 : 0};
  int32_t result = PrintFExtEngine(&context, format, args);
  // The terminator is written after a failure too, so the buffer then holds the text produced up
  // to that point.
  if (size) buffer[context.usedLength] = '\0';
  return result;
}

int32_t SNPrintFExt(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = VSNPrintFExt(buffer, size, format, args);
  va_end(args);
  return result;
}

int32_t VASPrintFExt(char** outText, const char* format, va_list args) {
  PrintFContext context = {PrintFSink_GrowBuffer, nullptr, 0, 0};
  int32_t result = PrintFExtEngine(&context, format, args);
  if (result >= 0) {
    // Adds the terminator through the sink, which also allocates a buffer when the text is empty.
    // It isn't part of the returned count.
    int32_t status = PrintFSink_GrowBuffer("", 1, &context);
    if (status < 0) result = status;
  }
  // On failure the partial text is freed and *outText is left untouched, so callers must check the
  // result before using it. On success the caller owns the buffer and releases it with free.
  if (result < 0) {
    std::free(context.buffer);
    return result;
  }
  *outText = context.buffer;
  return result;
}

// Follows the same ownership rule as VASPrintFExt: the text belongs to the caller only when the
// result isn't negative.
int32_t ASPrintFExt(char** outText, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int32_t result = VASPrintFExt(outText, format, args);
  va_end(args);
  return result;
}
