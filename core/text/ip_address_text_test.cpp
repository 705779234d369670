/*
 * Runs the IPv4 and IPv6 parsers and formatters, mostly over tables of literal inputs whose rows
 * give the expected status and outputs. Outputs start at marker values, so a check can tell a
 * written value from one left alone. Parsed IPv4 values are compared as text through the
 * formatter, while parsed IPv6 addresses are compared byte by byte with what libc makes of the
 * row's expected form. The last test joins both directions by formatting addresses and parsing
 * them back.
 */
#include "core/text/ip_address_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <string>

// The rows check the status and the stop position, not the octet values. The 23-digit octet
// exceeds even 64 bits, so it must be rejected as out of range and not wrap into a valid value.
// "1.2.-3.4" stops at the '-' after two octets, hence Underrun.
TEST(IPv4Address, ParseDottedCases) {
  struct {
    const char* text;
    MXPStatus status;
    // Text expected at `end`; nullptr in the failing rows, where the end is not compared.
    const char* rest;
  } cases[] = {
      {"10.0.1.1", kMXPStatus_NoError, ""},
      {"255.255.255.255x", kMXPStatus_NoError, "x"},
      {"010.000.001.001", kMXPStatus_NoError, ""},
      {"10.0.1", kMXPStatus_Underrun, nullptr},
      {"10.0.1.", kMXPStatus_Underrun, nullptr},
      {"", kMXPStatus_Underrun, nullptr},
      {"10.0.1.256", kMXPStatus_OutOfRange, nullptr},
      {"10.0.1.99999999999999999999999", kMXPStatus_OutOfRange, nullptr},
      {"1.2.3.4.5", kMXPStatus_TooLarge, nullptr},
      {"1.2.3.4.", kMXPStatus_Malformed, nullptr},
      {"1.2.-3.4", kMXPStatus_Underrun, nullptr},
      {"\xef\xbc\x91.2.3.4", kMXPStatus_Underrun, nullptr},  // a full-width digit is not a digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t bytes[4] = {};
    const char* end = nullptr;
    EXPECT_EQ(IPv4Address_ParseDotted(c.text, bytes, &end), c.status);
    if (c.rest) { EXPECT_STREQ(end, c.rest); }
  }
  EXPECT_EQ(IPv4Address_ParseDotted(nullptr, nullptr, nullptr), kMXPStatus_Underrun);
}

TEST(IPv4Address, PortPrefixMaskAndRouter) {
  struct {
    const char* text;
    uint32_t flags;
    MXPStatus status;
    const char* address;
    int port;                    // -1: not written
    const char* mask;            // nullptr: not written
    const char* router;
  } cases[] = {
      {"10.0.1.1/24", 0, kMXPStatus_NoError, "10.0.1.1", -1, "255.255.255.0", "10.0.1.1"},
      {"192.168.7.200/16", 0, kMXPStatus_NoError, "192.168.7.200", -1, "255.255.0.0", "192.168.0.1"},
      {"10.0.0.9/0", 0, kMXPStatus_NoError, "10.0.0.9", -1, "0.0.0.0", "0.0.0.1"},
      {"10.0.0.9/32", 0, kMXPStatus_NoError, "10.0.0.9", -1, "255.255.255.255", "10.0.0.9"},
      {"10.0.1.1:5009", 0, kMXPStatus_NoError, "10.0.1.1", 5009, nullptr, nullptr},
      {"10.0.1.1:", 0, kMXPStatus_NoError, "10.0.1.1", 0, nullptr, nullptr},
      {"10.0.1.1:80/8", 0, kMXPStatus_NoError, "10.0.1.1", 80, "255.0.0.0", "10.0.0.1"},
      {"10.0.1.1:5009", kStringToIPFlag_NoPort, kMXPStatus_EmptyOrForbidden, nullptr, -1, nullptr, nullptr},
      {"10.0.1.1/24", kStringToIPFlag_NoPrefix, kMXPStatus_EmptyOrForbidden, nullptr, -1, nullptr, nullptr},
      {"10.0.1.1:65536", 0, kMXPStatus_OutOfRange, nullptr, -1, nullptr, nullptr},
      {"10.0.1.1:999999999999999999999", 0, kMXPStatus_OutOfRange, nullptr, -1, nullptr, nullptr},
      {"10.0.1.1/33", 0, kMXPStatus_OutOfRange, nullptr, -1, nullptr, nullptr},
      {"10.0.1.1/", 0, kMXPStatus_Malformed, nullptr, -1, nullptr, nullptr},
      {"10.0.1", 0, kMXPStatus_Underrun, nullptr, -1, nullptr, nullptr},
      {"10.0.1.256", 0, kMXPStatus_OutOfRange, nullptr, -1, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t address = 0xDEADBEEF, mask = 0xDEADBEEF, router = 0xDEADBEEF;
    int port = -1;
    // ASSERT_EQ leaves the whole test on a wrong status, so the remaining rows do not run.
    ASSERT_EQ(StringToIPv4Address(c.text, c.flags, &address, &port, &mask, &router, nullptr), c.status);
    char text[kIPv4AddressTextSize];
    if (c.status != kMXPStatus_NoError) {
      EXPECT_EQ(address, 0xDEADBEEFu);
      continue;
    }
    EXPECT_STREQ(IPv4AddressToCString(address, 0, text), c.address);
    EXPECT_EQ(port, c.port);
    if (c.mask) {
      EXPECT_STREQ(IPv4AddressToCString(mask, 0, text), c.mask);
      EXPECT_STREQ(IPv4AddressToCString(router, 0, text), c.router);
    } else {
      EXPECT_EQ(mask, 0xDEADBEEFu);
    }
  }
  // Null text is BadArgument here, unlike the Underrun that IPv4Address_ParseDotted gives.
  EXPECT_EQ(StringToIPv4Address(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr), kMXPStatus_BadArgument);
}

TEST(IPv4Address, Formats) {
  char text[kIPv4AddressTextSize];
  EXPECT_STREQ(IPv4AddressToCString(0x0A000101, 0, text), "10.0.1.1");
  EXPECT_STREQ(IPv4AddressToCString(0xFFFFFFFF, 65535, text), "255.255.255.255:65535");
  EXPECT_STREQ(IPv4AddressToCString(0x7F000001, -1, text), "127.0.0.1");
}

// Returning std::string copies the characters before the local buffer goes out of scope. The
// defaults give the bare address: port 0 adds no brackets and prefix -1 no suffix.
static std::string IPv6Text(const uint8_t a[16], uint32_t scope = 0, int port = 0, int prefix = -1) {
  char text[kIPv6AddressTextSize];
  return IPv6AddressToCString(a, scope, port, prefix, text);
}

// inet_pton returns 1 only for a valid address, 0 for bad text and -1 for an unsupported family.
// It supplies the expected bytes independently of the parser under test.
static bool ParseWithLibc(const char* text, uint8_t out[16]) { return inet_pton(AF_INET6, text, out) == 1; }

TEST(IPv6Address, ParseCases) {
  struct {
    const char* text;
    uint32_t flags;
    MXPStatus status;
    const char* address;  // libc form of the expected address
    uint32_t scope;
    int port, prefix;     // -1: not written
    const char* rest;
  } cases[] = {
      {"[fe80::1%4]:80", 0, kMXPStatus_NoError, "fe80::1", 4, 80, -1, ""},
      {"::ffff:10.0.0.1", 0, kMXPStatus_NoError, "::ffff:10.0.0.1", 0, -1, -1, ""},
      {"::", 0, kMXPStatus_NoError, "::", 0, -1, -1, ""},
      {"::1", 0, kMXPStatus_NoError, "::1", 0, -1, -1, ""},
      {"1::", 0, kMXPStatus_NoError, "1::", 0, -1, -1, ""},
      {"2001:DB8::1/64", 0, kMXPStatus_NoError, "2001:db8::1", 0, -1, 64, ""},
      {"1:2:3:4:5:6:7:8", 0, kMXPStatus_NoError, "1:2:3:4:5:6:7:8", 0, -1, -1, ""},
      {"1:2:3:4:5:6:1.2.3.4", 0, kMXPStatus_NoError, "1:2:3:4:5:6:102:304", 0, -1, -1, ""},
      {"fe80::1/64%7:443", 0, kMXPStatus_NoError, "fe80::1", 7, 443, 64, ""},
      {"fe80::1 tail", 0, kMXPStatus_NoError, "fe80::1", 0, -1, -1, " tail"},
      {"1::2::3", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"1:2:3:4:5:6:7", 0, kMXPStatus_Underrun, nullptr, 0, -1, -1, nullptr},
      {"1:2:3:4:5:6:7:8:9", 0, kMXPStatus_TooLarge, nullptr, 0, -1, -1, nullptr},
      {"1:2:3:4:5:6:7:8::", 0, kMXPStatus_TooLarge, nullptr, 0, -1, -1, nullptr},
      {"1:2:", 0, kMXPStatus_Underrun, nullptr, 0, -1, -1, nullptr},
      {":1::", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {":::", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"12345::", 0, kMXPStatus_OutOfRange, nullptr, 0, -1, -1, nullptr},
      {"", 0, kMXPStatus_Underrun, nullptr, 0, -1, -1, nullptr},
      {"::ffff:10.0.0.1", kStringToIPFlag_NoEmbeddedIPv4, kMXPStatus_NoError, "::ffff:10", 0, -1, -1, ".0.0.1"},
      {"[::1]:80", kStringToIPFlag_NoPort, kMXPStatus_EmptyOrForbidden, nullptr, 0, -1, -1, nullptr},
      {"::1/64", kStringToIPFlag_NoPrefix, kMXPStatus_EmptyOrForbidden, nullptr, 0, -1, -1, nullptr},
      {"::1%1", kStringToIPFlag_NoScope, kMXPStatus_EmptyOrForbidden, nullptr, 0, -1, -1, nullptr},
      {"[::1]:65536", 0, kMXPStatus_OutOfRange, nullptr, 0, -1, -1, nullptr},
      {"::1/129", 0, kMXPStatus_OutOfRange, nullptr, 0, -1, -1, nullptr},
      {"[::1]]", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"::1/64/64", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"::1%nosuchinterface0", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"::1%12345678901", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"::1%9999999999", 0, kMXPStatus_OutOfRange, nullptr, 0, -1, -1, nullptr},
      {"::1%", 0, kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      {"::1%aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0,
       kMXPStatus_Malformed, nullptr, 0, -1, -1, nullptr},
      // Past 12 bytes a dotted tail is not read: the group ends at the '.'.
      {"1:2:3:4:5:6:7:1.2.3.4", 0, kMXPStatus_NoError, "1:2:3:4:5:6:7:1", 0, -1, -1, ".2.3.4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t address[16];
    std::memset(address, 0xAA, 16);
    // A missing scope and a scope of 0 look alike here, while -1 lies outside the valid ports and
    // prefixes and so marks those as not written.
    uint32_t scope = 0;
    int port = -1, prefix = -1;
    const char* end = nullptr;
    ASSERT_EQ(StringToIPv6Address(c.text, c.flags, address, &scope, &port, &prefix, &end), c.status);
    if (c.status != kMXPStatus_NoError) {
      EXPECT_EQ(address[0], 0xAA);
      continue;
    }
    uint8_t expected[16];
    ASSERT_TRUE(ParseWithLibc(c.address, expected));
    EXPECT_EQ(std::memcmp(address, expected, 16), 0) << IPv6Text(address);
    EXPECT_EQ(scope, c.scope);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_STREQ(end, c.rest);
  }
}

TEST(IPv6Address, ScopeByInterfaceName) {
  // Interface indexes differ between machines, so the index is looked up at run time. Systems that
  // name their loopback otherwise, such as macOS with lo0, skip the test.
  unsigned loopback = if_nametoindex("lo");
  if (loopback == 0) GTEST_SKIP() << "no loopback interface";
  uint8_t address[16];
  uint32_t scope = 0;
  ASSERT_EQ(StringToIPv6Address("fe80::1%lo", 0, address, &scope, nullptr, nullptr, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(scope, loopback);
  EXPECT_EQ(IPv6Text(address, loopback, 80), "[fe80::1%lo]:80");
}

TEST(IPv6Address, FormatsCompressedMappedAndCompatibleForms) {
  struct {
    const char* address;
    uint32_t scope;
    int port, prefix;
    const char* expected;
  } cases[] = {
      {"2001:db8:0:0:1:0:0:1", 0, 0, -1, "2001:db8::1:0:0:1"},
      {"1:0:2:3:4:5:6:7", 0, 0, -1, "1::2:3:4:5:6:7"},
      {"::1", 0, 0, -1, "::1"},
      {"::", 0, 0, -1, "::"},
      {"1::", 0, 0, -1, "1::"},
      {"1:2:3:4:5:6:7:8", 0, 0, -1, "1:2:3:4:5:6:7:8"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 0, 0, -1, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:10.0.0.1", 0, 0, -1, "::ffff:10.0.0.1"},
      {"::10.0.0.1", 0, 0, -1, "::10.0.0.1"},
      {"::2", 0, 0, -1, "::0.0.0.2"},
      {"fe80::1", 4000000000u, 80, -1, "[fe80::1%4000000000]:80"},
      {"fe80::1", 0, -2, -1, "[fe80::1]"},
      {"2001:db8::", 0, 0, 32, "2001:db8::/32"},
      {"2001:db8::", 0, -1, 0, "2001:db8::/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    uint8_t address[16];
    ASSERT_TRUE(ParseWithLibc(c.address, address));
    EXPECT_EQ(IPv6Text(address, c.scope, c.port, c.prefix), c.expected);
  }
}

// The longest text (all groups, a 10-digit scope, port and prefix) fits.
TEST(IPv6Address, LongestTextFitsTheBuffer) {
  uint8_t address[16];
  std::memset(address, 0xFF, 16);
  // The eight extra bytes hold a marker, so a short overrun lands inside this array and shows up
  // in the last check.
  char text[kIPv6AddressTextSize + 8];
  std::memset(text, 0x5A, sizeof(text));
  IPv6AddressToCString(address, 4000000000u, 65535, 128, text);
  // 62 characters: 1 for '[', 39 for the groups, 11 for the scope, 1 for ']', 6 for the port and 4
  // for the prefix. With the NUL that is 63 of the 64 bytes.
  EXPECT_STREQ(text, "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff%4000000000]:65535/128");
  EXPECT_EQ(text[kIPv6AddressTextSize], 0x5A);
}

// With all parts, fe80::1 becomes "[fe80::1%9]:5009/64", or carries an interface name in place of
// 9 where index 9 exists. Either form must parse back to the same values.
TEST(IPv6Address, FormattedTextParsesBack) {
  const char* texts[] = {"fe80::1", "::ffff:192.168.1.1", "2001:db8::1:0:0:1", "::", "1:2:3:4:5:6:7:8"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    uint8_t address[16], again[16];
    ASSERT_TRUE(ParseWithLibc(t, address));
    std::string formatted = IPv6Text(address, 9, 5009, 64);
    uint32_t scope = 0;
    int port = 0, prefix = 0;
    ASSERT_EQ(StringToIPv6Address(formatted.c_str(), 0, again, &scope, &port, &prefix, nullptr), kMXPStatus_NoError)
        << formatted;
    EXPECT_EQ(std::memcmp(address, again, 16), 0);
    EXPECT_EQ(scope, 9u);
    EXPECT_EQ(port, 5009);
    EXPECT_EQ(prefix, 64);
  }
}
