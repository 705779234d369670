// "%H" and the multi-line hex dump: 16 bytes a line in groups of four, the
// printable characters beside them, runs of equal lines folded.
#include "core/log/printf_printers.h"

#include "core/log/printf_internal.h"
#include "core/text/hex_text.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kHexDigits = kHexDigitsLower;
constexpr size_t kHexPartWidth = 35;  // "xxxxxxxx xxxxxxxx xxxxxxxx xxxxxxxx"

// Bytes outside printable ASCII become '^', so a real '^' in the data looks the same; the hex part
// tells them apart.
char _Printable(uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '^'; }

// Fills the hex part (35 characters) and the character part (16) of one line.
void _FormatLine(const uint8_t* bytes, size_t count, char* hex, char* chars) {
  // Blanks go in first, so the gaps between groups need no code and a short line keeps its columns
  // aligned.
  std::memset(hex, ' ', kHexPartWidth);
  std::memset(chars, ' ', 16);
  for (size_t i = 0; i < count; ++i) {
    // Two digits a byte plus one gap for each full group before it: byte 5 starts at 10 + 1 = 11,
    // and byte 15 at 30 + 3 = 33, filling the last two of the 35 places.
    char* pair = hex + 2 * i + i / 4;
    pair[0] = kHexDigits[bytes[i] >> 4];
    pair[1] = kHexDigits[bytes[i] & 0xF];
    chars[i] = _Printable(bytes[i]);
  }
  // The terminators need one place more, so the caller's arrays must hold 36 and 17 characters.
  hex[kHexPartWidth] = '\0';
  chars[16] = '\0';
}

// Adds a step's result to the running count; false once a step failed.
bool _Add(int32_t* count, int32_t step) {
  // A failed step replaces the count with its negative status. Callers can therefore return the
  // count unchanged in either case.
  if (step < 0) {
    *count = step;
    return false;
  }
  *count += step;
  return true;
}

// folded counts the repeated lines after the one already printed, while the text counts that one
// too: four equal lines leave folded at 3 and report 4 lines and 3 * 16 + 16 = 64 bytes. Resetting
// it readies the next run.
bool _WriteDuplicates(PrintFContext* context, size_t level, int* folded, int32_t* count) {
  if (*folded == 0) return true;
  bool ok = _Add(count, PrintFWriteIndent(context, level)) &&
            _Add(count, PrintFToContext(context, "* (%d duplicate lines, %zu duplicate bytes)\n", *folded + 1,
                                        static_cast<size_t>(*folded) * 16 + 16));
  *folded = 0;
  return ok;
}

// Hex pairs of the bytes, optionally separated by spaces, streamed in chunks.
int32_t _WriteHexPairs(PrintFContext* context, const uint8_t* bytes, size_t count, bool spaced) {
  char chunk[96];
  size_t used = 0;
  int32_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    // A byte adds at most three characters, so the chunk is flushed while there is still room for
    // a whole step. The space depends on the byte's index and not on the chunk, so the separator
    // survives a flush.
    if (used + 3 > sizeof(chunk)) {
      if (!_Add(&total, PrintFWriteRaw(context, chunk, used))) return total;
      used = 0;
    }
    if (spaced && i) chunk[used++] = ' ';
    chunk[used++] = kHexDigits[bytes[i] >> 4];
    chunk[used++] = kHexDigits[bytes[i] & 0xF];
  }
  // Sends what the loop left in the chunk; a failure here ends up in total as well.
  _Add(&total, PrintFWriteRaw(context, chunk, used));
  return total;
}

int32_t _WriteCharacters(PrintFContext* context, const uint8_t* bytes, size_t count) {
  char chunk[64];
  int32_t total = 0;
  for (size_t done = 0; done < count;) {
    size_t n = std::min(count - done, sizeof(chunk));
    for (size_t i = 0; i < n; ++i) chunk[i] = _Printable(bytes[done + i]);
    if (!_Add(&total, PrintFWriteRaw(context, chunk, n))) return total;
    done += n;
  }
  return total;
}

}  // namespace

int32_t PrintFWriteHexDump(PrintFContext* context, size_t level, const void* data, size_t size, size_t maximum) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Only this many bytes are read from data; the full size serves for the text and for choosing
  // the layout.
  const size_t shown = std::min(size, maximum);
  char hex[kHexPartWidth + 1];
  char chars[17];
  int32_t count = 0;
  // The choice rests on the full size: 20 bytes with a maximum of 8 still use the offset layout,
  // show 8 bytes and then report 12 more.
  if (size <= 16) {
    _FormatLine(bytes, shown, hex, chars);
    if (!_Add(&count, PrintFWriteIndent(context, level)) ||
        !_Add(&count, PrintFToContext(context, "%s |%s| (%zu bytes)\n", hex, chars, size))) {
      return count;
    }
  } else {
    int folded = 0;
    for (size_t offset = 0; offset < shown; offset += 16) {
      const size_t lineLength = std::min<size_t>(16, shown - offset);
      // Testing offset first keeps the comparison from reaching before the data. A short last line
      // is not folded, so the end of the data stays visible.
      if (offset && lineLength == 16 && std::memcmp(bytes + offset, bytes + offset - 16, 16) == 0) {
        ++folded;
        continue;
      }
      // A pending run must be reported before the next different line, or the output would be out
      // of order.
      if (!_WriteDuplicates(context, level, &folded, &count)) return count;
      _FormatLine(bytes + offset, lineLength, hex, chars);
      if (!_Add(&count, PrintFWriteIndent(context, level))) return count;
      int32_t step = offset == 0
                         ? PrintFToContext(context, "+%04X: %s |%s| (%zu bytes)\n", 0u, hex, chars, size)
                         : PrintFToContext(context, "+%04X: %s |%s|\n", static_cast<unsigned>(offset), hex, chars);
      if (!_Add(&count, step)) return count;
    }
    // Data that ends in a run leaves the loop with the run still unreported.
    if (!_WriteDuplicates(context, level, &folded, &count)) return count;
  }
  if (size > maximum) {
    if (!_Add(&count, PrintFWriteIndent(context, level))) return count;
    _Add(&count, PrintFToContext(context, "... %zu more bytes ...\n", size - maximum));
  }
  return count;
}

int32_t PrintFConvert_Hex(PrintFContext* context, PrintFFormat* format, PrintFArgs* args) {
  // The caller passes the pointer, an int size and an int maximum, in this order. All three are
  // read before any return, which keeps the argument list in step for the conversions that follow.
  const uint8_t* bytes = va_arg(args->list, const uint8_t*);
  int size = va_arg(args->list, int);
  int maximum = va_arg(args->list, int);
  // A size of -1 means NUL-terminated text whose length is measured here; other negative sizes
  // count as 0 bytes, and so does a null pointer with -1.
  if (size == -1) size = bytes ? static_cast<int>(strnlen(reinterpret_cast<const char*>(bytes), INT32_MAX)) : 0;
  const size_t byteCount = size > 0 ? static_cast<size_t>(size) : 0;
  const size_t maxCount = maximum > 0 ? static_cast<size_t>(maximum) : 0;
  // A null pointer with no bytes is not an error and goes on as empty data.
  if (!bytes && byteCount) return PrintFToContext(context, "<<NULL %zu/%zu>>", byteCount, maxCount);
  const size_t shown = std::min(byteCount, maxCount);
  // The precision selects a layout and not a digit count; leaving it out is the same as ".0".
  const uint64_t precision = (format->flags & kPrintFFlag_PrecisionGiven) ? format->precision : 0;
  int32_t count = 0;
  switch (precision) {
    case 0:
      // For "abc", no '#' gives "61 62 63", one gives "61 62 63 |abc|" and two or more give
      // "|abc|". The blank before the bar is needed only when hex pairs stand in front of it.
      if (format->hashCount < 2 && !_Add(&count, _WriteHexPairs(context, bytes, shown, true))) return count;
      if (format->hashCount) {
        const char* open = format->hashCount == 1 && shown ? " |" : "|";
        if (!_Add(&count, PrintFWriteRaw(context, open, std::strlen(open))) ||
            !_Add(&count, _WriteCharacters(context, bytes, shown)) || !_Add(&count, PrintFWriteRaw(context, "|", 1))) {
          return count;
        }
      }
      return count;
    case 1:
      return PrintFWriteHexDump(context, format->fieldWidth, bytes, byteCount, maxCount);
    case 2:
      // This layout suits text that follows a label: up to 16 bytes stay on the label's line
      // without indent, while longer data starts a new line and uses the field width as its indent
      // level.
      if (byteCount == 0) return PrintFWriteRaw(context, "(0 bytes)\n", 10);
      if (byteCount <= 16) return PrintFWriteHexDump(context, 0, bytes, byteCount, maxCount);
      if (!_Add(&count, PrintFWriteRaw(context, "\n", 1))) return count;
      _Add(&count, PrintFWriteHexDump(context, format->fieldWidth, bytes, byteCount, maxCount));
      return count;
    case 3:
      return _WriteHexPairs(context, bytes, shown, false);
    default:
      return PrintFToContext(context, "<< BAD %%H PRECISION >>");
  }
}
