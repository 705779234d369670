#pragma once
// URL handling: percent decoding, splitting a URL into its parts without
// copying, and walking a query string. Plain functions; any thread may call.
// Ranges point into the caller's text and live as long as it does.
#include "core/text/text_compare.h"
#include "host/status.h"

#include <cstddef>

struct URLRange {
  const char* start = nullptr;  // nullptr when the part is absent
  size_t length = 0;
};

struct URLParts {
  URLRange scheme, user, password, host, path, query, fragment;  // host includes any port
};

// Decodes '+' to a blank and "%hh" to its byte; other bytes are copied. A
// null `outBuffer` only counts. -6750 for a '%' with fewer than two
// characters after it, -6742 for a non-hex digit after '%', -6751 when the
// output exceeds `bufferSize`. `outDecodedCount` counts '+' and escapes.
MXPStatus URL_PercentDecode(const char* text, size_t length, char* outBuffer, size_t bufferSize,
                            size_t* outLength, size_t* outDecodedCount);

// Splits [text, end) (end null: up to the NUL) into scheme, user, password,
// host, path, query and fragment. `outEnd` gets where the URL ended. Returns 0.
MXPStatus URL_Split(const char* text, const char* end, URLParts* outParts, const char** outEnd);

// The next name=value pair of a query string, items separated by '&'. -6727
// at the end; -6742 when the item has no '='. `outNext` is after the '&'.
MXPStatus URL_NextQueryPair(const char* position, const char* end, const char** outName, size_t* outNameLength,
                            const char** outValue, size_t* outValueLength, const char** outNext);
