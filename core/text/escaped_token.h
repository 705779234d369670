#pragma once
// Escaped lists of name '=' value items separated by ',', where a backslash
// makes the next byte literal (the form of base stations' TXT records). Plain
// functions; any thread may call.
#include "host/status.h"

#include <cstddef>

// Copies the token at `position` up to the first `delimiter` not preceded by
// a backslash, unescaping it; stores at most `bufferSize` − 1 bytes and a NUL
// (`buffer` may be null when `bufferSize` is 0). `outStoredLength` gets the
// bytes stored, `outFullLength` the bytes of the whole unescaped token, and
// `outNext` the position after the delimiter. -6750 for a backslash as the
// last byte. Every out-parameter may be null.
MXPStatus EscapedToken_Parse(const char* position, const char* end, char delimiter, char* buffer,
                             size_t bufferSize, size_t* outStoredLength, size_t* outFullLength,
                             const char** outNext);

// The next name '=' value ',' item: -6727 at the end of the input.
MXPStatus NameValuePair_ParseNext(const char* position, const char* end, char* nameBuffer, size_t nameSize,
                                  size_t* outNameStored, size_t* outNameFull, char* valueBuffer,
                                  size_t valueSize, size_t* outValueStored, size_t* outValueFull,
                                  const char** outNext);
