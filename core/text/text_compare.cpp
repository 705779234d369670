#include "core/text/text_compare.h"

#include "core/text/text_log_internal.h"

#include <cstring>

WB_LOG_CATEGORY_DEFINE(text_parse, "text_parse", kLogLevelOff, 0);

MXPStatus TextParse_Fail(const char* what, MXPStatus status) {
  WB_LOG(text_parse, kLogLevelVerbose, "### %s: %d\n", what, (int)status);
  return status;
}

size_t TextLength_Resolve(const char* text, size_t length) {
  if (!text) return 0;
  return length == kSizeCString ? std::strlen(text) : length;
}

static inline unsigned char _LowerASCII(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

static int _TextCompare(const char* text, size_t length, const char* other, bool ignoreCase) {
  length = TextLength_Resolve(text, length);
  if (!other) other = "";
  for (size_t i = 0;; ++i) {
    unsigned char b = (unsigned char)other[i];
    if (i == length) return b == 0 ? 0 : -1;
    unsigned char a = (unsigned char)text[i];
    if (ignoreCase) {
      a = _LowerASCII(a);
      b = _LowerASCII(b);
    }
    if (a != b) return (int)a - (int)b;
    if (b == 0) return 0;  // an embedded NUL in text matched the end of other
  }
}

int TextCompareNoCase(const char* text, size_t length, const char* other) {
  return _TextCompare(text, length, other, true);
}

int TextCompare(const char* text, size_t length, const char* other) {
  return _TextCompare(text, length, other, false);
}

int TextHasPrefix(const char* text, size_t length, const char* prefix) {
  length = TextLength_Resolve(text, length);
  if (!prefix) return 0;
  for (size_t i = 0; prefix[i]; ++i) {
    if (i == length) return -1;
    int diff = (int)(unsigned char)text[i] - (int)(unsigned char)prefix[i];
    if (diff != 0) return diff;
  }
  return 0;
}

size_t TextLengthN(const char* text, size_t maximum) { return text ? strnlen(text, maximum) : 0; }

const char* TextFindNoCase(const char* text, const char* needle) {
  if (!needle || !*needle || !text) return text;
  size_t needleLength = std::strlen(needle);
  for (const char* p = text; *p; ++p) {
    if (_TextCompare(p, needleLength, needle, true) == 0) return p;
  }
  return nullptr;
}

std::unique_ptr<char[]> StringCopyN(const char* text, size_t maximum) {
  if (!text) return nullptr;
  size_t length = strnlen(text, maximum);
  std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text, length);
  copy[length] = '\0';
  return copy;
}
