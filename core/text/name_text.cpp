/*
 * Cuts and rewrites user text so that it fits byte limits without splitting a character.
 * UTF8_TruncatedLength works backwards from the limit, and VolumeName_MakeValid uses it twice, for
 * the name limit and for the caller's buffer. DNSLabel_FromName works forwards without it, since
 * its output is ASCII.
 */
#include "core/text/name_text.h"

#include <cctype>
#include <cstring>

static inline bool _IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

static size_t _UTF8_SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;  // a continuation byte or an invalid lead
}

size_t UTF8_TruncatedLength(const char* text, size_t length, size_t maximum) {
  length = TextLength_Resolve(text, length);
  size_t n = length < maximum ? length : maximum;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  while (n > 0) {
    // Back up over at most three continuation bytes to a possible lead byte. For 'a' followed by
    // E2 82, n is 3 and start becomes 1; that lead needs 3 bytes but has 2, so n drops to 1 and
    // 'a' is accepted.
    size_t start = n - 1;
    while (start > 0 && n - start < 4 && _IsContinuation(t[start])) --start;
    size_t need = _UTF8_SequenceLength(t[start]);
    if (need != 0 && need < n - start) {
      n = start + need;  // stray continuation bytes after a character
      continue;
    }
    // ED followed by A0 or above encodes U+D800 to U+DFFF.
    bool surrogate = t[start] == 0xED && need == 3 && n - start >= 2 && t[start + 1] >= 0xA0;
    if (need != 0 && need == n - start && !surrogate) return n;
    n = start;
  }
  return 0;
}

static constexpr size_t kVolumeNameTakeMax = 31;
static constexpr size_t kVolumeNameMax = 27;

bool VolumeName_MakeValid(const char* name, size_t length, char* buffer, size_t bufferSize) {
  length = TextLength_Resolve(name, length);
  char result[kVolumeNameTakeMax + 1];
  size_t used = 0;
  size_t i = 0;
  while (i < length && name[i] == '.') ++i;
  for (; i < length && used < kVolumeNameTakeMax; ++i) {
    char c = name[i];
    if (std::isspace((unsigned char)c)) c = ' ';
    else if (c == '/' || c == ':') c = '_';
    result[used++] = c;
  }
  used = UTF8_TruncatedLength(result, used, kVolumeNameMax);
  if (used == 0) {
    std::memcpy(result, "Untitled", 8);
    used = 8;
  }
  // The length test comes first so that memcmp never reads past the end of `name`.
  bool changed = used != length || std::memcmp(result, name, used) != 0;
  if (buffer && bufferSize > 0) {
    size_t copy = UTF8_TruncatedLength(result, used, bufferSize - 1);
    std::memcpy(buffer, result, copy);
    buffer[copy] = '\0';
  }
  return changed;
}

static constexpr size_t kDNSLabelMax = 63;

char* DNSLabel_FromName(const char* name, char* buffer) {
  size_t used = 0;
  bool pendingDash = false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name ? name : "");
  while (*p && used < kDNSLabelMax) {
    if (*p == '\'') {
      ++p;
      continue;
    }
    if (p[0] == 0xE2 && p[1] == 0x80 && p[2] == 0x99) {  // U+2019 RIGHT SINGLE QUOTATION MARK
      p += 3;
      continue;
    }
    if (std::isalnum(*p) && *p < 0x80) {
      // The '-' waits for the next kept character, so none leads the label. At 62 characters it
      // takes the last place, the letter is dropped, and the final loop removes the '-' again.
      if (pendingDash && used > 0) buffer[used++] = '-';
      pendingDash = false;
      if (used < kDNSLabelMax) buffer[used++] = (char)*p;
    } else {
      pendingDash = true;
    }
    ++p;
  }
  while (used > 0 && buffer[used - 1] == '-') --used;
  buffer[used] = '\0';
  return buffer;
}
