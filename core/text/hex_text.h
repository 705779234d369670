#pragma once
// Hexadecimal text forms: hardware (MAC) addresses, byte strings, UUIDs and
// four-character codes. Parsers write their outputs only on success. Plain
// functions without shared state; any thread may call.
#include "core/text/text_compare.h"
#include "host/status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kUUIDTextSize = 37;
inline constexpr const char kHexDigitsLower[] = "0123456789abcdef";
inline constexpr const char kHexDigitsUpper[] = "0123456789ABCDEF";

// The value of a hexadecimal digit of either case, or -1.
inline int HexDigit_Value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `count` bytes of one or two hex digits each; ':', '-' and ' ' may stand
// before a byte's first digit. -6742 for any other character or a text that
// ends early; text after the last byte is ignored. A count below 1 returns 0.
MXPStatus HardwareAddressFromString(const char* text, size_t length, int count, uint8_t* outBytes);
// True when the whole text is such an address of `count` bytes (at least 1):
// nothing follows its last byte.
bool HardwareAddress_IsWholeText(const char* text, size_t length, int count);

// Upper-case hex pairs joined by ':' ("" for no bytes). `buffer` holds
// 3 × count bytes (at least 1). Returns `buffer`.
char* HardwareAddressToCString(const uint8_t* bytes, size_t count, char* buffer);

// The first four bytes as a big-endian code; a missing or zero byte is a space.
uint32_t FourCharCode_FromText(const char* bytes, size_t length);

// Pairs of hex digits after leading white space, until a non-digit or fewer
// than two characters remain; -6742 when a pair's second character is not a
// digit. Bytes past `maxBytes` are counted in `outCount` but not stored.
MXPStatus HexStringToBytes(const char* text, size_t length, size_t maxBytes, uint8_t* outBuffer,
                           size_t* outCount);

// Two digits per byte from the 16-character `digits` table, NUL-terminated;
// `buffer` holds 2 × length + 1 bytes. Returns `buffer`.
char* BytesToHexCString(const void* bytes, size_t length, char* buffer, const char* digits = kHexDigitsLower);

// Lower-case 8-4-4-4-12 text into a kUUIDTextSize buffer. With `littleEndian`
// the first three groups take their bytes reversed (3,2,1,0 / 5,4 / 7,6).
char* UUIDToCString(const uint8_t uuid[16], bool littleEndian, char* buffer);

// The reverse: exactly 36 characters (else -6743) of the grouped form in hex
// of either case (else -6742). A null `outUUID` only validates.
MXPStatus UUIDFromString(const char* text, size_t length, bool littleEndian, uint8_t outUUID[16]);
