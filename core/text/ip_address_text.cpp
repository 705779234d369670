/*
 * Parses IPv4 and IPv6 addresses with their optional port, prefix and scope, and formats them
 * again. Parsing moves one cursor through NUL-terminated text: the address comes first, then the
 * suffixes, and the IPv6 parser hands an embedded dotted tail to the IPv4 one. Results gather in
 * locals and are stored once the whole parse has succeeded; a suffix that is absent leaves its
 * output untouched. Text after the last recognised part is no error but is reported through the
 * end pointer.
 */
#include "core/text/ip_address_text.h"

#include "core/text/hex_text.h"
#include "core/text/text_log_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <net/if.h>

static inline bool _IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of decimal digits, saturating above `limit` so that overlong
// runs cannot overflow. Returns the digit count.
static size_t _ReadDecimal(const char*& p, uint64_t limit, uint64_t* outValue) {
  uint64_t value = 0;
  size_t digits = 0;
  while (_IsDigit(*p)) {
    // Growth stops once the value is above the limit: for 255, "99999" becomes 9, 99, 999 and
    // stays there, still too large, while the cursor passes the remaining digits.
    if (value <= limit) value = value * 10 + (uint64_t)(*p - '0');
    ++p;
    ++digits;
  }
  *outValue = value;
  return digits;
}

MXPStatus IPv4Address_ParseDotted(const char* text, uint8_t outBytes[4], const char** outEnd) {
  if (!text) return TextParse_Fail("IPv4 dotted: no text", kMXPStatus_Underrun);
  const char* p = text;
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) {
    uint64_t value;
    if (_ReadDecimal(p, 255, &value) == 0) return TextParse_Fail("IPv4 dotted: too few octets", kMXPStatus_Underrun);
    if (value > 255) return TextParse_Fail("IPv4 dotted: octet above 255", kMXPStatus_OutOfRange);
    bytes[i] = (uint8_t)value;
    if (i < 3) {
      if (*p != '.') return TextParse_Fail("IPv4 dotted: too few octets", kMXPStatus_Underrun);
      ++p;
    }
  }
  // "1.2.3.4.5" and "1.2.3.4." get different errors. Other characters here simply end the address
  // and are left to the caller.
  if (*p == '.') {
    if (_IsDigit(p[1])) return TextParse_Fail("IPv4 dotted: fifth octet", kMXPStatus_TooLarge);
    return TextParse_Fail("IPv4 dotted: '.' after the fourth octet", kMXPStatus_Malformed);
  }
  if (outBytes) std::memcpy(outBytes, bytes, 4);
  if (outEnd) *outEnd = p;
  return kMXPStatus_NoError;
}

MXPStatus StringToIPv4Address(const char* text, uint32_t flags, uint32_t* outAddress, int* outPort,
                              uint32_t* outSubnetMask, uint32_t* outRouter, const char** outEnd) {
  // Tested here as well because the dotted parser would report null text with a different status.
  if (!text) return TextParse_Fail("IPv4: no text", kMXPStatus_BadArgument);
  uint8_t bytes[4];
  const char* p;
  MXPStatus status = IPv4Address_ParseDotted(text, bytes, &p);
  if (status != kMXPStatus_NoError) return status;
  uint32_t address = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];

  bool hasPort = false;
  uint64_t port = 0;
  if (*p == ':') {
    if (flags & kStringToIPFlag_NoPort) return TextParse_Fail("IPv4: port not allowed", kMXPStatus_EmptyOrForbidden);
    ++p;
    // The digit count is not tested, so a ':' without digits reads as port 0.
    _ReadDecimal(p, 65535, &port);
    if (port > 65535) return TextParse_Fail("IPv4: port above 65535", kMXPStatus_OutOfRange);
    hasPort = true;
  }
  bool hasPrefix = false;
  uint64_t prefix = 0;
  if (*p == '/') {
    if (flags & kStringToIPFlag_NoPrefix) return TextParse_Fail("IPv4: prefix not allowed", kMXPStatus_EmptyOrForbidden);
    ++p;
    if (_ReadDecimal(p, 32, &prefix) == 0) return TextParse_Fail("IPv4: '/' without prefix", kMXPStatus_Malformed);
    if (prefix > 32) return TextParse_Fail("IPv4: prefix above 32", kMXPStatus_OutOfRange);
    hasPrefix = true;
  }

  if (outAddress) *outAddress = address;
  if (hasPort && outPort) *outPort = (int)port;
  if (hasPrefix) {
    // Shifting a 32-bit value by 32 is undefined, so prefix 0 has its own case. A prefix of 24
    // shifts by 8 and gives 0xFFFFFF00.
    uint32_t mask = prefix == 0 ? 0 : ~UINT32_C(0) << (32 - prefix);
    if (outSubnetMask) *outSubnetMask = mask;
    if (outRouter) *outRouter = (address & mask) | 1;
  }
  if (outEnd) *outEnd = p;
  return kMXPStatus_NoError;
}


// The groups of an IPv6 address, from `p` (after any '[') into `out`.
static MXPStatus _IPv6_ParseGroups(const char*& p, uint32_t flags, uint8_t out[16]) {
  uint8_t bytes[16] = {};
  size_t filled = 0;
  int gap = -1;  // byte offset of "::", or -1
  if (*p == ':') {
    if (p[1] != ':') return TextParse_Fail("IPv6: lone leading ':'", kMXPStatus_Malformed);
    // A leading "::" puts the gap before the first group; "::" alone then skips the loop and
    // yields 16 zero bytes.
    gap = 0;
    p += 2;
    if (*p == ':') return TextParse_Fail("IPv6: ':::'", kMXPStatus_Malformed);
  }
  while (HexDigit_Value(*p) >= 0) {
    // Kept because a dotted tail shows itself only at its first '.', after its digits have been
    // read as hex; it is then read again from here as decimal.
    const char* groupStart = p;
    uint32_t value = 0;
    while (HexDigit_Value(*p) >= 0) {
      value = value * 16 + (uint32_t)HexDigit_Value(*p++);
      // Testing after each digit keeps the value from overflowing and still lets a group have
      // extra leading zeros.
      if (value > 0xFFFF) return TextParse_Fail("IPv6: group above ffff", kMXPStatus_OutOfRange);
    }
    // At most 12 bytes may be filled, since the dotted form writes four more. It ends the address,
    // so the loop is left afterwards.
    if (*p == '.' && !(flags & kStringToIPFlag_NoEmbeddedIPv4) && filled <= 12) {
      MXPStatus status = IPv4Address_ParseDotted(groupStart, bytes + filled, &p);
      if (status != kMXPStatus_NoError) return status;
      filled += 4;
      break;
    }
    if (filled + 2 > 16) return TextParse_Fail("IPv6: more than 16 bytes", kMXPStatus_TooLarge);
    bytes[filled++] = (uint8_t)(value >> 8);
    bytes[filled++] = (uint8_t)value;
    if (*p != ':') break;
    if (p[1] == ':') {
      if (gap >= 0) return TextParse_Fail("IPv6: second '::'", kMXPStatus_Malformed);
      gap = (int)filled;
      p += 2;
      if (*p == ':') return TextParse_Fail("IPv6: ':::'", kMXPStatus_Malformed);
      // No group has to follow "::", so "fe80::" is complete; the loop condition decides whether
      // another one starts.
      continue;
    }
    // After a hex group a single ':' promises another group: in "1::2:80" the 80 is a group, not a
    // port. A port can follow once a ']', a scope, a prefix or a dotted tail has ended the groups.
    ++p;
    if (*p == '\0') return TextParse_Fail("IPv6: ':' at the end", kMXPStatus_Underrun);
    if (HexDigit_Value(*p) < 0) return TextParse_Fail("IPv6: ':' without group", kMXPStatus_Malformed);
  }
  if (gap < 0) {
    if (filled != 16) return TextParse_Fail("IPv6: too few groups", kMXPStatus_Underrun);
  } else {
    // The gap must stand for at least one group, so no more than seven may be written out.
    if (filled > 14) return TextParse_Fail("IPv6: '::' in a full address", kMXPStatus_TooLarge);
    // The groups after the gap move to the end and the hole is cleared. For "fe80::1", `filled` is
    // 4 and `gap` 2, so two bytes move to offset 14 and 12 bytes from offset 2 become zero. The
    // ranges can overlap, hence memmove, and clearing must come second or it would wipe the tail.
    size_t tail = filled - (size_t)gap;
    std::memmove(bytes + 16 - tail, bytes + gap, tail);
    std::memset(bytes + gap, 0, 16 - tail - (size_t)gap);
  }
  std::memcpy(out, bytes, 16);
  return kMXPStatus_NoError;
}

// A scope after '%': an interface name, else a decimal index of 1 to 10 digits.
static MXPStatus _IPv6_ParseScope(const char*& p, uint32_t* outScope) {
  const char* start = p;
  while (*p && *p != '/' && *p != ':' && *p != ']') ++p;
  size_t length = (size_t)(p - start);
  // 63 characters and the NUL just fit the local name buffer.
  if (length == 0 || length > 63) return TextParse_Fail("IPv6: bad scope length", kMXPStatus_Malformed);
  char name[64];
  std::memcpy(name, start, length);
  name[length] = '\0';
  // The name is tried before the number, so an interface whose name is all digits wins over the
  // index of the same value.
  unsigned index = if_nametoindex(name);
  if (index != 0) {
    *outScope = index;
    return kMXPStatus_NoError;
  }
  // The largest 32-bit index has ten digits, and ten digits cannot overflow the 64-bit sum below.
  if (length > 10) return TextParse_Fail("IPv6: unknown scope", kMXPStatus_Malformed);
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!_IsDigit(name[i])) return TextParse_Fail("IPv6: unknown scope", kMXPStatus_Malformed);
    value = value * 10 + (uint64_t)(name[i] - '0');
  }
  if (value > UINT32_MAX) return TextParse_Fail("IPv6: scope index too large", kMXPStatus_OutOfRange);
  *outScope = (uint32_t)value;
  return kMXPStatus_NoError;
}

MXPStatus StringToIPv6Address(const char* text, uint32_t flags, uint8_t outAddress[16],
                              uint32_t* outScope, int* outPort, int* outPrefix, const char** outEnd) {
  if (!text) return TextParse_Fail("IPv6: no text", kMXPStatus_BadArgument);
  const char* p = text;
  if (*p == '[') ++p;
  uint8_t address[16] = {};
  MXPStatus status = _IPv6_ParseGroups(p, flags, address);
  if (status != kMXPStatus_NoError) return status;

  bool seenBracket = false, seenPort = false, seenPrefix = false, seenScope = false;
  uint64_t port = 0, prefix = 0;
  uint32_t scope = 0;
  // The suffixes may come in varying order but not twice, as in "[fe80::1%en0]:80/64". The first
  // character that starts none of them ends the parse.
  for (;;) {
    if (*p == ']') {
      if (seenBracket) return TextParse_Fail("IPv6: second ']'", kMXPStatus_Malformed);
      seenBracket = true;
      ++p;
    } else if (*p == ':') {
      if (flags & kStringToIPFlag_NoPort) return TextParse_Fail("IPv6: port not allowed", kMXPStatus_EmptyOrForbidden);
      if (seenPort) return TextParse_Fail("IPv6: second port", kMXPStatus_Malformed);
      seenPort = true;
      ++p;
      _ReadDecimal(p, 65535, &port);
      if (port > 65535) return TextParse_Fail("IPv6: port above 65535", kMXPStatus_OutOfRange);
    } else if (*p == '/') {
      if (flags & kStringToIPFlag_NoPrefix) return TextParse_Fail("IPv6: prefix not allowed", kMXPStatus_EmptyOrForbidden);
      if (seenPrefix) return TextParse_Fail("IPv6: second prefix", kMXPStatus_Malformed);
      seenPrefix = true;
      ++p;
      if (_ReadDecimal(p, 128, &prefix) == 0) return TextParse_Fail("IPv6: '/' without prefix", kMXPStatus_Malformed);
      if (prefix > 128) return TextParse_Fail("IPv6: prefix above 128", kMXPStatus_OutOfRange);
    } else if (*p == '%') {
      if (flags & kStringToIPFlag_NoScope) return TextParse_Fail("IPv6: scope not allowed", kMXPStatus_EmptyOrForbidden);
      if (seenScope) return TextParse_Fail("IPv6: second scope", kMXPStatus_Malformed);
      seenScope = true;
      ++p;
      // The scope ends before '/', ':' or ']', so the loop can go on with the suffix that follows.
      status = _IPv6_ParseScope(p, &scope);
      if (status != kMXPStatus_NoError) return status;
    } else {
      break;
    }
  }

  if (outAddress) std::memcpy(outAddress, address, 16);
  if (seenScope && outScope) *outScope = scope;
  if (seenPort && outPort) *outPort = (int)port;
  if (seenPrefix && outPrefix) *outPrefix = (int)prefix;
  if (outEnd) *outEnd = p;
  return kMXPStatus_NoError;
}

char* IPv4AddressToCString(uint32_t address, int port, char* buffer) {
  int n = std::snprintf(buffer, kIPv4AddressTextSize, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                        (address >> 8) & 0xFF, address & 0xFF);
  // The port is added behind the `n` characters already written, within the space left. A port of
  // 0 or below is omitted.
  if (port > 0) std::snprintf(buffer + n, kIPv4AddressTextSize - (size_t)n, ":%d", port);
  return buffer;
}

// Appends to a bounded text; output beyond the buffer is dropped.
struct _TextSink {
  char* buffer;
  size_t size;
  size_t used = 0;
  void append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Once there is room for the NUL alone, further output is dropped.
    if (used + 1 >= size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so after a cut `used` is held at
    // the last byte, where the NUL stands.
    if (n > 0) used = used + (size_t)n < size ? used + (size_t)n : size - 1;
  }
};

static void _IPv6_AppendAddress(_TextSink& sink, const uint8_t a[16]) {
  static const uint8_t kZero[12] = {};
  bool zero10 = std::memcmp(a, kZero, 10) == 0;
  // IPv4-mapped addresses show their last four bytes in dotted form, which the parser reads back
  // to the same bytes.
  if (zero10 && a[10] == 0xFF && a[11] == 0xFF) {
    sink.append("::ffff:%u.%u.%u.%u", a[12], a[13], a[14], a[15]);
    return;
  }
  // Compatible form, except :: and ::1, which read better as groups.
  if (zero10 && a[10] == 0 && a[11] == 0 && !(a[12] == 0 && a[13] == 0 && a[14] == 0 && a[15] <= 1)) {
    sink.append("::%u.%u.%u.%u", a[12], a[13], a[14], a[15]);
    return;
  }
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = (uint16_t)(a[2 * i] << 8 | a[2 * i + 1]);
  int bestStart = -1, bestLength = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int start = i;
    while (i < 8 && groups[i] == 0) ++i;
    // The strict comparison keeps the first of equally long zero runs: 2001:db8:0:0:1:0:0:1
    // becomes 2001:db8::1:0:0:1.
    if (i - start > bestLength) {
      bestStart = start;
      bestLength = i - start;
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      sink.append("::");
      // The loop's own increment takes the last step past the run.
      i += bestLength - 1;
      continue;
    }
    // "::" already separates the group behind it, so that group gets no colon of its own; neither
    // does group 0.
    bool afterGap = bestStart >= 0 && i == bestStart + bestLength;
    sink.append((i == 0 || afterGap) ? "%x" : ":%x", groups[i]);
  }
}

char* IPv6AddressToCString(const uint8_t address[16], uint32_t scope, int port, int prefix,
                           char* buffer) {
  _TextSink sink{buffer, kIPv6AddressTextSize};
  buffer[0] = '\0';
  // A port of -2 asks for brackets without a port, as in "[::1]".
  bool brackets = port > 0 || port == -2;
  if (brackets) sink.append("[");
  _IPv6_AppendAddress(sink, address);
  // An index that has no interface name is written as a number, a form the scope parser also
  // takes.
  if (scope != 0) {
    char name[IF_NAMESIZE];
    if (if_indextoname(scope, name)) sink.append("%%%s", name);
    else sink.append("%%%u", scope);
  }
  // The bracket closes after the scope and before the port and prefix, an order that the parser
  // accepts.
  if (port > 0) sink.append("]:%d", port);
  else if (brackets) sink.append("]");
  // A negative prefix means none, because 0 is a real prefix and prints as "/0".
  if (prefix >= 0) sink.append("/%d", prefix);
  return buffer;
}
