/*
 * Converts between bytes and hexadecimal text. The parsers resolve the length first and check the
 * text before they store a result: addresses and byte strings are scanned twice, first without an
 * output and then with it, while a UUID is gathered in a local array and copied at the end. A
 * failed parse therefore leaves the caller's buffer as it was. The formatters look up each half
 * byte in a digit table and write straight into the caller's buffer.
 */
#include "core/text/hex_text.h"

#include "core/text/text_log_internal.h"

#include <cctype>
#include <cstring>

// One pass over a hardware address; a null `out` only validates. `outUsed`
// (optional) gets the length of text the bytes took.
static MXPStatus _HardwareAddress_Scan(const char* text, size_t length, int count, uint8_t* out,
                                       size_t* outUsed = nullptr) {
  size_t i = 0;
  for (int n = 0; n < count; ++n) {
    while (i < length && (text[i] == ':' || text[i] == '-' || text[i] == ' ')) ++i;
    // Separators are skipped before the end is tested, so "00:1a:2b:3c:4d:" also fails here for
    // want of a sixth byte.
    if (i == length) return TextParse_Fail("hardware address: too short", kMXPStatus_Malformed);
    int high = HexDigit_Value(text[i]);
    if (high < 0) return TextParse_Fail("hardware address: not a hex digit", kMXPStatus_Malformed);
    ++i;
    int value = high;
    // The second digit is taken whenever there is one: "0:1a" gives 0x00 and 0x1A, and so does
    // "001A" without a separator.
    if (i < length && HexDigit_Value(text[i]) >= 0) value = high * 16 + HexDigit_Value(text[i++]);
    if (out) out[n] = (uint8_t)value;
  }
  if (outUsed) *outUsed = i;
  return kMXPStatus_NoError;
}

MXPStatus HardwareAddressFromString(const char* text, size_t length, int count, uint8_t* outBytes) {
  if (count < 1) return kMXPStatus_NoError;
  if (!text) return TextParse_Fail("hardware address: no text", kMXPStatus_Malformed);
  length = TextLength_Resolve(text, length);
  MXPStatus status = _HardwareAddress_Scan(text, length, count, nullptr);
  // The same text has just passed the same scan, so this pass cannot fail and its status is not
  // needed.
  if (status == kMXPStatus_NoError && outBytes) _HardwareAddress_Scan(text, length, count, outBytes);
  return status;
}

bool HardwareAddress_IsWholeText(const char* text, size_t length, int count) {
  if (!text || count < 1) return false;
  length = TextLength_Resolve(text, length);
  size_t used = 0;
  // The scan stops right after the last byte's digits, so even a trailing ':' leaves `used` below
  // `length`.
  return _HardwareAddress_Scan(text, length, count, nullptr, &used) == kMXPStatus_NoError && used == length;
}

char* HardwareAddressToCString(const uint8_t* bytes, size_t count, char* buffer) {
  char* p = buffer;
  for (size_t i = 0; i < count; ++i) {
    // The colon goes before a byte, not after it: six bytes take 12 digits, 5 colons and the NUL,
    // the 18 bytes of 3 × 6.
    if (i > 0) *p++ = ':';
    *p++ = kHexDigitsUpper[bytes[i] >> 4];
    *p++ = kHexDigitsUpper[bytes[i] & 0xF];
  }
  *p = '\0';
  return buffer;
}

uint32_t FourCharCode_FromText(const char* bytes, size_t length) {
  length = TextLength_Resolve(bytes, length);
  uint32_t code = 0;
  for (size_t i = 0; i < 4; ++i) {
    // A zero byte does not end the text: "ab\0d" with length 4 keeps its 'd' and gives 0x61622064.
    uint8_t c = (i < length && bytes[i] != '\0') ? (uint8_t)bytes[i] : (uint8_t)' ';
    code = code << 8 | c;
  }
  return code;
}

// One pass over a hex byte string; stores only when `out` is given.
static MXPStatus _HexString_Scan(const char* text, size_t length, size_t maxBytes, uint8_t* out,
                                 size_t* outCount) {
  size_t i = 0;
  while (i < length && std::isspace((unsigned char)text[i])) ++i;
  size_t count = 0;
  // `i` does not pass `length`, so the subtraction cannot wrap. "0aff1" stops with one character
  // left and a count of 2.
  while (length - i >= 2 && HexDigit_Value(text[i]) >= 0) {
    int low = HexDigit_Value(text[i + 1]);
    if (low < 0) return TextParse_Fail("hex string: odd digit", kMXPStatus_Malformed);
    // Counting goes on past `maxBytes`, which lets the caller see that the text held more than was
    // stored.
    if (out && count < maxBytes) out[count] = (uint8_t)(HexDigit_Value(text[i]) << 4 | low);
    ++count;
    i += 2;
  }
  *outCount = count;
  return kMXPStatus_NoError;
}

MXPStatus HexStringToBytes(const char* text, size_t length, size_t maxBytes, uint8_t* outBuffer,
                           size_t* outCount) {
  length = TextLength_Resolve(text, length);
  size_t count = 0;
  MXPStatus status = _HexString_Scan(text, length, maxBytes, nullptr, &count);
  if (status != kMXPStatus_NoError) return status;
  if (outBuffer) _HexString_Scan(text, length, maxBytes, outBuffer, &count);
  if (outCount) *outCount = count;
  return kMXPStatus_NoError;
}

char* BytesToHexCString(const void* bytes, size_t length, char* buffer, const char* digits) {
  const uint8_t* src = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) {
    buffer[2 * i] = digits[src[i] >> 4];
    buffer[2 * i + 1] = digits[src[i] & 0xF];
  }
  buffer[2 * length] = '\0';
  return buffer;
}

// The byte order of the text's 16 hex pairs: identity, or the first three
// groups reversed for the little-endian form.
static const uint8_t kUUIDBigOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// Formatting reads through this table and parsing writes through it, so a round trip with the same
// flag restores the bytes.
static const uint8_t kUUIDLittleOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

static inline bool _UUID_IsDashAt(size_t position) {
  return position == 8 || position == 13 || position == 18 || position == 23;
}

char* UUIDToCString(const uint8_t uuid[16], bool littleEndian, char* buffer) {
  const uint8_t* order = littleEndian ? kUUIDLittleOrder : kUUIDBigOrder;
  char* p = buffer;
  for (size_t i = 0; i < 16; ++i) {
    // The position is that in the output, dashes included: four bytes bring it to 8, and the dash
    // plus two more bytes to 13.
    if (_UUID_IsDashAt((size_t)(p - buffer))) *p++ = '-';
    uint8_t b = uuid[order[i]];
    *p++ = kHexDigitsLower[b >> 4];
    *p++ = kHexDigitsLower[b & 0xF];
  }
  *p = '\0';
  return buffer;
}

MXPStatus UUIDFromString(const char* text, size_t length, bool littleEndian, uint8_t outUUID[16]) {
  length = TextLength_Resolve(text, length);
  // 16 pairs and 4 dashes make 36, so after this check the loop can index the text without further
  // bounds tests.
  if (length != 36) return TextParse_Fail("UUID: not 36 characters", kMXPStatus_WrongSize);
  const uint8_t* order = littleEndian ? kUUIDLittleOrder : kUUIDBigOrder;
  uint8_t uuid[16];
  size_t position = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (_UUID_IsDashAt(position)) {
      if (text[position] != '-') return TextParse_Fail("UUID: missing '-'", kMXPStatus_Malformed);
      ++position;
    }
    int high = HexDigit_Value(text[position]);
    int low = HexDigit_Value(text[position + 1]);
    if (high < 0 || low < 0) return TextParse_Fail("UUID: not a hex digit", kMXPStatus_Malformed);
    uuid[order[i]] = (uint8_t)(high << 4 | low);
    position += 2;
  }
  if (outUUID) std::memcpy(outUUID, uuid, 16);
  return kMXPStatus_NoError;
}
