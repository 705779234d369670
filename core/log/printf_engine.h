#pragma once
// The printf engine with the program's own conversions (four-character codes,
// property-list values, addresses, UUIDs, versions, hex dumps, durations,
// information elements, TXT records, ...). The engine hands its text piece by
// piece to the sink of a PrintFContext; the front ends place it in a caller's
// buffer or in memory they allocate. Stateless: any thread may format at once.
// Only the program's own constant formats may be passed as a format: "%n"
// writes through a pointer argument.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct PrintFContext;

// Takes one piece; a negative return ends the formatting with that status.
using PrintFSink = int32_t (*)(const char* text, size_t length, PrintFContext* context);

struct PrintFContext {
  PrintFSink sink;
  char* buffer;       // owned by the front end that set up the context
  size_t usedLength;
  size_t capacity;
};

enum : uint8_t {
  kPrintFFlag_LeftJustify = 0x01,
  kPrintFFlag_PlusSign = 0x02,
  kPrintFFlag_ZeroPad = 0x04,
  kPrintFFlag_PrecisionGiven = 0x08,
};

// One conversion, parsed afresh for every '%'.
struct PrintFFormat {
  uint8_t flags;
  uint8_t hCount;
  uint8_t lCount;
  uint8_t hashCount;
  char signChar;       // 0, ' ', '+' or '-'
  uint32_t fieldWidth;
  uint64_t precision;
  uint8_t quoteCount;
  char openQuote;
  char closeQuote;     // 0 when none
};

// Pieces built in one go use a work buffer of this size (at most 299 bytes).
inline constexpr size_t kPrintFWorkBufferSize = 300;

// Formats the whole text through the context's sink. Returns the length of
// the text (not limited by what the sink stores) or a negative status.
int32_t PrintFExtEngine(PrintFContext* context, const char* format, va_list args);
// Runs the engine on the same context (for printers and sub-texts).
int32_t PrintFToContext(PrintFContext* context, const char* format, ...);
// Emits one converted piece with its padding and quotes.
int32_t PrintFWriteText(PrintFContext* context, const PrintFFormat* format, const char* text, size_t length);
// Emits `count` copies of one character, in chunks.
int32_t PrintFWriteRepeated(PrintFContext* context, char c, size_t count);

// Stores into buffer[0, capacity); a piece that does not fit is cut on a
// UTF-8 character boundary, and nothing is stored after a cut. Never fails.
int32_t PrintFSink_FixedBuffer(const char* text, size_t length, PrintFContext* context);
// Appends to a malloc'd buffer that grows as needed; -6728 without memory.
int32_t PrintFSink_GrowBuffer(const char* text, size_t length, PrintFContext* context);

// Fixed-buffer front ends: store at most size - 1 bytes and a NUL (nothing at
// all when size is 0). Return the engine's result.
int32_t SNPrintFExt(char* buffer, size_t size, const char* format, ...);
int32_t VSNPrintFExt(char* buffer, size_t size, const char* format, va_list args);
// Allocating front ends: on success *outText receives a NUL-terminated text
// the caller frees with free(); on failure *outText is left alone.
int32_t ASPrintFExt(char** outText, const char* format, ...);
int32_t VASPrintFExt(char** outText, const char* format, va_list args);
