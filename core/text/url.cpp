/*
 * Splits a URL into parts, steps through the pairs of its query and decodes percent escapes.
 * Splitting copies nothing: the ranges point into the caller's text, which must outlive them. The
 * parts come out still encoded, so decoding belongs last, on each name or value; done earlier, a
 * decoded "%26" would look like a separator between pairs.
 */
#include "core/text/url.h"

#include "core/text/hex_text.h"
#include "core/text/text_log_internal.h"

#include <cstring>

// With a null buffer it only validates and counts, which gives the size for a second call. The
// output gets no NUL. "a+b%20" yields 4 characters, 2 of them decoded.
MXPStatus URL_PercentDecode(const char* text, size_t length, char* outBuffer, size_t bufferSize,
                            size_t* outLength, size_t* outDecodedCount) {
  length = TextLength_Resolve(text, length);
  size_t used = 0, decoded = 0;
  for (size_t i = 0; i < length;) {
    char c = text[i];
    if (c == '+') {
      c = ' ';
      ++decoded;
      ++i;
    } else if (c == '%') {
      // An escape needs three characters, so the two reads below stay inside the text.
      if (length - i < 3) return TextParse_Fail("percent decode: truncated escape", kMXPStatus_Underrun);
      int high = HexDigit_Value(text[i + 1]), low = HexDigit_Value(text[i + 2]);
      if (high < 0 || low < 0) return TextParse_Fail("percent decode: bad escape", kMXPStatus_Malformed);
      // "%2F" has the digits 2 and 15, which combine to 0x2F, a slash.
      c = (char)(high << 4 | low);
      ++decoded;
      i += 3;
    } else {
      ++i;
    }
    if (outBuffer) {
      if (used >= bufferSize) return TextParse_Fail("percent decode: buffer full", kMXPStatus_TooLarge);
      outBuffer[used] = c;
    }
    ++used;
  }
  if (outLength) *outLength = used;
  if (outDecodedCount) *outDecodedCount = decoded;
  return kMXPStatus_NoError;
}

// The first of `stops` in [p, end), or end.
static const char* _FindAny(const char* p, const char* end, const char* stops) {
  while (p < end && (*p == '\0' || !std::strchr(stops, *p))) ++p;
  // A NUL inside the text is passed over: strchr would match it against the terminator of `stops`
  // and end the scan there.
  return p;
}

static URLRange _Range(const char* start, const char* end) { return URLRange{start, (size_t)(end - start)}; }

MXPStatus URL_Split(const char* text, const char* end, URLParts* outParts, const char** outEnd) {
  URLParts parts;
  if (!text) text = "";
  if (!end) end = text + std::strlen(text);
  const char* p = text;

  // A ':' ends a scheme only when no '/', '?' or '#' comes before it, so "/a:b" is all path.
  const char* schemeEnd = _FindAny(p, end, ":/?#");
  if (schemeEnd < end && *schemeEnd == ':') {
    parts.scheme = _Range(p, schemeEnd);
    p = schemeEnd + 1;
  }
  if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
    const char* authority = p + 2;
    const char* authorityEnd = _FindAny(authority, end, "/?#");
    const char* at = static_cast<const char*>(std::memchr(authority, '@', (size_t)(authorityEnd - authority)));
    if (at) {
      // Only the part before the '@' is searched, so a port's colon is not taken for the
      // password's. "u:p@h:80" gives user "u", password "p" and host "h:80", with the port left in
      // the host.
      const char* colon = static_cast<const char*>(std::memchr(authority, ':', (size_t)(at - authority)));
      parts.user = _Range(authority, colon ? colon : at);
      if (colon) parts.password = _Range(colon + 1, at);
      parts.host = _Range(at + 1, authorityEnd);
    } else {
      parts.host = _Range(authority, authorityEnd);
    }
    p = authorityEnd;
  }
  const char* pathEnd = _FindAny(p, end, "?#");
  if (pathEnd > p) parts.path = _Range(p, pathEnd);
  p = pathEnd;
  if (p < end && *p == '?') {
    const char* queryEnd = _FindAny(p + 1, end, "#");
    parts.query = _Range(p + 1, queryEnd);
    p = queryEnd;
  }
  if (p < end && *p == '#') {
    parts.fragment = _Range(p + 1, end);
    p = end;
  }
  if (outParts) *outParts = parts;
  if (outEnd) *outEnd = p;
  return kMXPStatus_NoError;
}

MXPStatus URL_NextQueryPair(const char* position, const char* end, const char** outName, size_t* outNameLength,
                            const char** outValue, size_t* outValueLength, const char** outNext) {
  // Running out of items is the normal end of the loop, so it is not logged as a failure.
  if (!position || position >= end) return kMXPStatus_NotFound;
  const char* itemEnd = _FindAny(position, end, "&");
  // The '=' must lie within this item: a name never runs over an '&'.
  const char* equals = static_cast<const char*>(std::memchr(position, '=', (size_t)(itemEnd - position)));
  if (!equals) return TextParse_Fail("query: item without '='", kMXPStatus_Malformed);
  if (outName) *outName = position;
  if (outNameLength) *outNameLength = (size_t)(equals - position);
  if (outValue) *outValue = equals + 1;
  if (outValueLength) *outValueLength = (size_t)(itemEnd - equals - 1);
  // For "a=1&b=2" this is the 'b'; after the last item it is `end`, which makes the next call
  // return not found.
  if (outNext) *outNext = itemEnd < end ? itemEnd + 1 : end;
  return kMXPStatus_NoError;
}
