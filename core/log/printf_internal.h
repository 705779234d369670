#pragma once
// Shared only by the printf engine's own files and their tests: the
// conversions that live outside printf_engine.cpp. Each takes the parsed
// conversion and the argument list, consumes its arguments and returns
// the count it emitted or a negative status.
#include "core/log/printf_engine.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// A va_list that can be handed on by pointer (va_list may be an array type).
struct PrintFArgs {
  va_list list;
};

// Text conversions: %s (all '#' forms), %S, %c, %C.
int32_t PrintFConvert_String(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_String16(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_Char(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_FourCharCode(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);

// Small fixed forms: %U, %v, %N, %m, %{dur}.
int32_t PrintFConvert_UUID(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_NumVersion(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_Now(PrintFContext* context, PrintFFormat* format);
int32_t PrintFConvert_Status(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_Duration(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);

// %a, %#a, %##a.
int32_t PrintFConvert_Address(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
// %H.
int32_t PrintFConvert_Hex(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
// %@.
int32_t PrintFConvert_Object(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
// %{ie}, %{txt}.
int32_t PrintFConvert_InfoElements(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);
int32_t PrintFConvert_TXTRecord(PrintFContext* context, PrintFFormat* format, PrintFArgs* args);

// Applies the quote flags to a text conversion: sets the quote characters and
// takes them out of a given precision (below 2 drops the quotes).
void PrintFApplyQuotes(PrintFFormat* format);
// The length of a prefix of text[0, length) that does not end inside a UTF-8
// sequence: the cut moves back over continuation bytes.
size_t PrintFUTF8CutLength(const char* text, size_t length, size_t maxLength);
// Drops a last UTF-8 sequence whose lead byte announces more bytes than the
// text holds.
size_t PrintFUTF8DropIncompleteTail(const char* text, size_t length);
// Emits the indentation of a level (four spaces each).
int32_t PrintFWriteIndent(PrintFContext* context, size_t level);
// Emits text as is.
inline int32_t PrintFWriteRaw(PrintFContext* context, const char* text, size_t length) {
  int32_t status = context->sink(text, length, context);
  return status < 0 ? status : static_cast<int32_t>(length);
}
