// Text conversions of the printf engine: "%s" with its '#' forms (C string,
// length-prefixed string, DNS name in wire form, function name out of a
// compiler signature), "%S" (16-bit units), "%c" and "%C".
#include "core/log/printf_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Each conversion here takes one argument from the list, works out a byte range and normally hands
// it to PrintFWriteText for output. The two string conversions call PrintFApplyQuotes first, so
// later cuts use a precision that already allows for the quotes, and a null pointer goes to
// _WriteNull. Forms that need new text build it in a stack buffer, while the others point into the
// caller's string. The character conversions place their quotes themselves.
constexpr char kNullText[] = "<<NULL>>";

// Values outside 0x20 to 0x7E become '^'; a negative int cast to unsigned is very large and ends
// up there too.
char _Printable(unsigned value) { return value >= 0x20 && value <= 0x7E ? static_cast<char>(value) : '^'; }

// The marker for a null text pointer; a given precision of 0 prints nothing.
int32_t _WriteNull(PrintFContext* context, PrintFFormat* format) {
  if ((format->flags & kPrintFFlag_PrecisionGiven) && format->precision == 0) return 0;
  // Without quotes the marker can't be mistaken for a quoted string that holds the same text.
  format->openQuote = format->closeQuote = 0;
  return PrintFWriteText(context, format, kNullText, sizeof(kNullText) - 1);
}

// Labels of a wire-form DNS name, each followed by '.'; the root alone is ".".
size_t _DNSNameToText(const uint8_t* name, char* work, size_t workSize) {
  size_t length = 0;
  if (*name == 0) {
    work[length++] = '.';
    return length;
  }
  while (*name) {
    const unsigned labelLength = *name;
    // A label in wire form has at most 63 bytes. Larger values, which include compression
    // pointers, aren't followed; the marker is appended to the labels read so far.
    if (labelLength >= 64) {
      int n = std::snprintf(work + length, workSize - length, "<<INVALID DNS LABEL LENGTH %u>>", labelLength);
      return length + static_cast<size_t>(n > 0 ? n : 0);
    }
    // Keeps the text, dots included, to 253 characters: after three 63-byte labels (192
    // characters) a label of 60 still fits and one of 61 is refused.
    if (length + labelLength + 1 >= 254) {
      int n = std::snprintf(work + length, workSize - length, "%s", "<<DNS NAME TOO LONG>>");
      return length + static_cast<size_t>(n > 0 ? n : 0);
    }
    std::memcpy(work + length, name + 1, labelLength);
    length += labelLength;
    work[length++] = '.';
    name += 1 + labelLength;
  }
  return length;
}

// The bare function name in a signature such as "void Foo::bar(int)" or
// "static int *make(void)".
void _FunctionName(const char* signature, const char** outStart, size_t* outLength) {
  const size_t length = std::strlen(signature);
  size_t colon = 0;
  size_t wordStart = 0;
  // Looks for the first ':' and remembers where the word around it began, so the return type is
  // left out.
  while (colon < length && signature[colon] != ':') {
    if (signature[colon] == ' ') wordStart = colon + 1;
    ++colon;
  }
  size_t start;
  size_t end;
  // For "void Foo::bar(int)" the word starts at 5, the colons are at 8 and 9, and the scan stops
  // at the '(' at 13, giving "Foo::bar".
  if (colon + 1 < length && signature[colon + 1] == ':') {
    start = wordStart;
    end = colon + 2;
    while (end < length && signature[end] != ' ' && signature[end] != '(') ++end;
  } else {
    // Without "::" the name is the last word before the '('. In "static int *make(void)" that is
    // 11 to 16, "*make", and the star is skipped further down.
    const char* paren = std::strchr(signature, '(');
    end = paren ? static_cast<size_t>(paren - signature) : length;
    start = 0;
    for (size_t i = 0; i < end; ++i) {
      if (signature[i] == ' ') start = i + 1;
    }
  }
  // Keeps the parentheses that belong to a name, as in "Foo::operator()(int)". The bound lets end
  // + 2 reach the terminating NUL at most.
  if (end + 2 < length + 1 && signature[end] == '(' && signature[end + 1] == ')') {
    if (signature[end + 2] == '(') end += 2;
    else if (signature[end + 2] == '\'') end += 3;
  }
  if (start < end && signature[start] == '*') ++start;
  *outStart = signature + start;
  *outLength = end > start ? end - start : 0;
}

}  // namespace

int32_t PrintFConvert_String(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const char* text = va_arg(args->list, const char*);
  // Must come before the length is worked out, since it changes the precision used below.
  PrintFApplyQuotes(format);
  if (!text) return _WriteNull(context, format);
  const bool precisionGiven = format->flags & kPrintFFlag_PrecisionGiven;
  char work[kPrintFWorkBufferSize + 32];
  size_t length = 0;
  switch (format->hashCount) {
    case 0:
      if (!precisionGiven) return PrintFWriteText(context, format, text, std::strlen(text));
      // strnlen stops at the precision, so the text needs no NUL if that many bytes are readable.
      length = PrintFUTF8DropIncompleteTail(text, strnlen(text, format->precision));
      return PrintFWriteText(context, format, text, length);
    case 1:
      // The unsigned cast keeps lengths from 128 to 255 positive.
      length = static_cast<uint8_t>(text[0]);
      ++text;
      break;
    case 2:
      length = _DNSNameToText(reinterpret_cast<const uint8_t*>(text), work, sizeof(work));
      text = work;
      break;
    case 3:
      _FunctionName(text, &text, &length);
      break;
    default:
      format->openQuote = format->closeQuote = 0;
      return PrintFToContext(context, "<< ERROR: %%s with too many #'s (%d) >>", format->hashCount);
  }
  // The length is known here, so the cut can look at the byte after it and move back to a
  // character start.
  if (precisionGiven) length = PrintFUTF8CutLength(text, length, format->precision);
  return PrintFWriteText(context, format, text, length);
}

int32_t PrintFConvert_String16(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint8_t* units = va_arg(args->list, const uint8_t*);
  PrintFApplyQuotes(format);
  if (!units) return _WriteNull(context, format);
  enum { kHost, kBig, kLittle } order;
  switch (format->hashCount) {
    case 0: order = kHost; break;
    case 1: order = kBig; break;
    case 2: order = kLittle; break;
    default:
      format->openQuote = format->closeQuote = 0;
      return PrintFToContext(context, "<< ERROR: %%S with too many #'s (%d) >>", format->hashCount);
  }
  uint64_t unitsLeft = (format->flags & kPrintFFlag_PrecisionGiven) ? format->precision : UINT64_MAX;
  // A byte order mark overrides the order chosen by '#' and uses up one unit of the precision.
  // Testing unitsLeft first means a precision of 0 reads nothing.
  if (unitsLeft > 0 && units[0] == 0xFF && units[1] == 0xFE) {
    order = kLittle;
    units += 2;
    --unitsLeft;
  } else if (unitsLeft > 0 && units[0] == 0xFE && units[1] == 0xFF) {
    order = kBig;
    units += 2;
    --unitsLeft;
  }
  char work[kPrintFWorkBufferSize];
  size_t length = 0;
  // Ends at the precision, at a zero unit or when work is full, so longer text is cut to the
  // buffer size.
  for (; unitsLeft > 0 && length < sizeof(work); --unitsLeft, units += 2) {
    if (units[0] == 0 && units[1] == 0) break;
    unsigned value;
    if (order == kHost) {
      uint16_t unit;
      // Copying avoids an unaligned 16-bit read, as the pointer is only known to address bytes.
      std::memcpy(&unit, units, 2);
      value = unit;
    } else {
      value = order == kBig ? units[1] : units[0];
    }
    work[length++] = _Printable(value);
  }
  return PrintFWriteText(context, format, work, length);
}

int32_t PrintFConvert_Char(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const int value = va_arg(args->list, int);
  char work[3];
  // Quoted characters are made printable, while the unquoted form emits the byte unchanged,
  // control characters included.
  if (format->quoteCount) {
    work[0] = '\'';
    work[1] = _Printable(static_cast<unsigned>(value));
    work[2] = '\'';
    return PrintFWriteText(context, format, work, 3);
  }
  work[0] = static_cast<char>(value);
  return PrintFWriteText(context, format, work, 1);
}

int32_t PrintFConvert_FourCharCode(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  const uint32_t code = va_arg(args->list, uint32_t);
  char work[6];
  size_t length = 0;
  if (format->quoteCount) work[length++] = '\'';
  // Goes from the high byte down, so 0x41424344 prints as ABCD whatever the host's byte order.
  for (int shift = 24; shift >= 0; shift -= 8) work[length++] = _Printable((code >> shift) & 0xFF);
  if (format->quoteCount) work[length++] = '\'';
  return PrintFWriteText(context, format, work, length);
}
