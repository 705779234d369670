/*
 * Splits and unescapes delimited text in one forward pass over the caller's bytes. The pair parser
 * runs the token parser twice, up to '=' and then up to ',', the second call starting where the
 * first stopped. A caller walks a list by passing the position it got back in again until the
 * status is NotFound.
 */
#include "core/text/escaped_token.h"

#include "core/text/text_log_internal.h"

MXPStatus EscapedToken_Parse(const char* position, const char* end, char delimiter, char* buffer,
                             size_t bufferSize, size_t* outStoredLength, size_t* outFullLength,
                             const char** outNext) {
  const char* p = position;
  size_t stored = 0, full = 0;
  while (p < end && *p != delimiter) {
    char c = *p++;
    if (c == '\\') {
      if (p == end) return TextParse_Fail("escaped token: backslash at the end", kMXPStatus_Underrun);
      c = *p++;
    }
    // One byte stays free for the NUL: with a size of 4, "abcdef" stores "abc" while `full` still
    // reaches 6.
    if (buffer && stored + 1 < bufferSize) buffer[stored++] = c;
    ++full;
  }
  if (p < end) ++p;  // the delimiter
  if (buffer && bufferSize > 0) buffer[stored] = '\0';
  if (outStoredLength) *outStoredLength = stored;
  if (outFullLength) *outFullLength = full;
  if (outNext) *outNext = p;
  return kMXPStatus_NoError;
}

MXPStatus NameValuePair_ParseNext(const char* position, const char* end, char* nameBuffer, size_t nameSize,
                                  size_t* outNameStored, size_t* outNameFull, char* valueBuffer,
                                  size_t valueSize, size_t* outValueStored, size_t* outValueFull,
                                  const char** outNext) {
  if (position >= end) return kMXPStatus_NotFound;
  const char* p;
  MXPStatus status = EscapedToken_Parse(position, end, '=', nameBuffer, nameSize, outNameStored, outNameFull, &p);
  if (status != kMXPStatus_NoError) return status;
  // When no '=' is left, the name has taken the rest of the input and the value comes out empty.
  status = EscapedToken_Parse(p, end, ',', valueBuffer, valueSize, outValueStored, outValueFull, &p);
  if (status != kMXPStatus_NoError) return status;
  if (outNext) *outNext = p;
  return kMXPStatus_NoError;
}
