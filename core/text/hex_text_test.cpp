/*
 * Checks the hexadecimal parsers and formatters against tables of inputs and by round trips.
 * Outputs are filled with a marker before a parse that may fail, so that a write on failure would
 * show. Most parses pass kSizeCString to have the length measured; explicit lengths are used where
 * the text must be cut short or contains a zero byte.
 */
#include "core/text/hex_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The accepted forms in the table spell the same six bytes, so one expected array serves them;
// among them are mixed separators, a one-digit byte and ignored trailing text.
TEST(HardwareAddress, ParseCases) {
  static const uint8_t kMAC[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  struct {
    const char* text;
    MXPStatus status;
  } cases[] = {
      {"00:1a:2b:3c:4d:5e", kMXPStatus_NoError},  {"00-1A-2B-3C-4D-5E", kMXPStatus_NoError},
      {"001A2B3C4D5E", kMXPStatus_NoError},       {"0:1a:2b:3c:4d:5e", kMXPStatus_NoError},
      {"  00 1a 2b 3c 4d 5e", kMXPStatus_NoError}, {"00:1a:2b:3c:4d:5e:ff:trailing", kMXPStatus_NoError},
      {"00:1a:2b:3c:4d", kMXPStatus_Malformed},   {"00:1a:2b:3c:4d:", kMXPStatus_Malformed},
      {"00:1a:2b:3c:4d:zz", kMXPStatus_Malformed}, {"", kMXPStatus_Malformed},
      {"00.1a.2b.3c.4d.5e", kMXPStatus_Malformed}, {"00:1a:2b:3c:4d:\xc3\xa9", kMXPStatus_Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[6];
    // 0xEE is not the first byte of the expected address, so it tells an untouched buffer from a
    // written one.
    std::memset(out, 0xEE, sizeof(out));
    EXPECT_EQ(HardwareAddressFromString(c.text, kSizeCString, 6, out), c.status);
    if (c.status == kMXPStatus_NoError) EXPECT_EQ(std::memcmp(out, kMAC, 6), 0);
    else EXPECT_EQ(out[0], 0xEE);  // nothing written on failure
  }
  // Single digits at the edges; an explicit length cuts the text.
  uint8_t out[6];
  ASSERT_EQ(HardwareAddressFromString("1:2:3:4:5:6", kSizeCString, 6, out), kMXPStatus_NoError);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[5], 6);
  EXPECT_EQ(HardwareAddressFromString("001A2B3C4D5E", 11, 6, out), kMXPStatus_NoError);
  EXPECT_EQ(out[5], 0x05);  // the last byte has one digit
  // Ten characters give five pairs, and nothing is left for the sixth byte.
  EXPECT_EQ(HardwareAddressFromString("001A2B3C4D5E", 10, 6, out), kMXPStatus_Malformed);
  // A count below 1 returns before the text is looked at, so even text that is not hex succeeds.
  EXPECT_EQ(HardwareAddressFromString("garbage", kSizeCString, 0, out), kMXPStatus_NoError);
  EXPECT_EQ(HardwareAddressFromString("garbage", kSizeCString, -3, out), kMXPStatus_NoError);
}

TEST(HardwareAddress, WholeText) {
  EXPECT_TRUE(HardwareAddress_IsWholeText("00:1a:2b:3c:4d:5e", kSizeCString, 6));
  EXPECT_TRUE(HardwareAddress_IsWholeText("1:2:3:4:5:6", kSizeCString, 6));
  EXPECT_FALSE(HardwareAddress_IsWholeText("00:1a:2b:3c:4d:5x", kSizeCString, 6));
  // Separators are skipped before a byte and not after the last one, so this ':' is left over.
  EXPECT_FALSE(HardwareAddress_IsWholeText("00:1a:2b:3c:4d:5e:", kSizeCString, 6));
  EXPECT_FALSE(HardwareAddress_IsWholeText("00:1a:2b:3c:4d", kSizeCString, 6));
  EXPECT_TRUE(HardwareAddress_IsWholeText("00:1a:2b:3c:4d:5e:ff", 17, 6));  // the length cuts it
  // Null text and a zero count are refused before the scan; a scan for zero bytes would otherwise
  // succeed.
  EXPECT_FALSE(HardwareAddress_IsWholeText(nullptr, 0, 6));
  EXPECT_FALSE(HardwareAddress_IsWholeText("00", kSizeCString, 0));
}

TEST(HardwareAddress, Formats) {
  const uint8_t mac[6] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
  char text[3 * 8];
  EXPECT_STREQ(HardwareAddressToCString(mac, 6, text), "00:1A:2B:3C:4D:5E");
  EXPECT_STREQ(HardwareAddressToCString(mac, 1, text), "00");
  // With no bytes the formatter still writes the NUL, so the buffer needs one byte even then.
  EXPECT_STREQ(HardwareAddressToCString(mac, 0, text), "");
}

TEST(FourCharCode, PadsMissingAndZeroBytesWithSpaces) {
  EXPECT_EQ(FourCharCode_FromText("raNm", kSizeCString), 0x72614E6Du);
  EXPECT_EQ(FourCharCode_FromText("raNmXX", kSizeCString), 0x72614E6Du);
  EXPECT_EQ(FourCharCode_FromText("ab", kSizeCString), 0x61622020u);
  // The explicit length is needed here: measured as a C string, the text would end at its zero
  // byte and lose the 'd'.
  EXPECT_EQ(FourCharCode_FromText("ab\0d", 4), 0x61622064u);
  EXPECT_EQ(FourCharCode_FromText("abcd", 0), 0x20202020u);
}

TEST(HexString, ParseCases) {
  struct {
    const char* text;
    size_t maxBytes;
    MXPStatus status;
    const char* stored;  // as lower-case hex
    size_t count;
  } cases[] = {
      {"  0aFF10", 8, kMXPStatus_NoError, "0aff10", 3},
      {"0aff10", 2, kMXPStatus_NoError, "0aff", 3},   // counted past the maximum
      {"0aff1", 8, kMXPStatus_NoError, "0aff", 2},    // a lone last digit ends the run
      {"0aff x", 8, kMXPStatus_NoError, "0aff", 2},
      {"0afg", 8, kMXPStatus_Malformed, nullptr, 0},
      {"", 8, kMXPStatus_NoError, "", 0},
      {"zz", 8, kMXPStatus_NoError, "", 0},
      {"\xc3\xa9", 8, kMXPStatus_NoError, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[8];
    // 99 is not a count in the table, so finding it after a failure shows that the output was left
    // alone.
    size_t count = 99;
    ASSERT_EQ(HexStringToBytes(c.text, kSizeCString, c.maxBytes, out, &count), c.status);
    if (c.status != kMXPStatus_NoError) {
      EXPECT_EQ(count, 99u);
      continue;
    }
    EXPECT_EQ(count, c.count);
    // Eight bytes at most, two digits for each, and the NUL.
    char hex[17];
    // `count` may exceed what was stored: with a maximum of 2, "0aff10" counts 3 bytes but fills
    // two, and the third must not be read.
    size_t stored = count < c.maxBytes ? count : c.maxBytes;
    // The bytes are compared as formatted text, which is lower case whatever the case of the
    // input.
    EXPECT_STREQ(BytesToHexCString(out, stored, hex), c.stored);
  }
}

TEST(HexString, FormatsWithEitherTable) {
  const uint8_t bytes[3] = {0x00, 0xab, 0xf1};
  char hex[7];
  EXPECT_STREQ(BytesToHexCString(bytes, 3, hex), "00abf1");
  EXPECT_STREQ(BytesToHexCString(bytes, 3, hex, kHexDigitsUpper), "00ABF1");
  EXPECT_STREQ(BytesToHexCString(bytes, 0, hex), "");
}

TEST(UUID, FlagReversesOnlyTheFirstThreeGroups) {
  // The 16 bytes all differ, so a byte put in the wrong place changes the text.
  const uint8_t uuid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                            0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
  char text[kUUIDTextSize];
  EXPECT_STREQ(UUIDToCString(uuid, false, text), "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_STREQ(UUIDToCString(uuid, true, text), "33221100-5544-7766-8899-aabbccddeeff");
  // Swapping the bytes on the way out and again on the way in must cancel, so both flags give back
  // the original.
  for (bool little : {false, true}) {
    uint8_t back[16];
    UUIDToCString(uuid, little, text);
    ASSERT_EQ(UUIDFromString(text, kSizeCString, little, back), kMXPStatus_NoError);
    EXPECT_EQ(std::memcmp(back, uuid, 16), 0);
  }
}

TEST(UUID, ParseCases) {
  struct {
    std::string text;
    MXPStatus status;
  } cases[] = {
      {"00112233-4455-6677-8899-AABBCCDDEEFF", kMXPStatus_NoError},
      {"00112233-4455-6677-8899-aabbccddeef", kMXPStatus_WrongSize},     // 35 characters
      {"00112233-4455-6677-8899-aabbccddeeff0", kMXPStatus_WrongSize},   // 37
      {"", kMXPStatus_WrongSize},
      {"001122334-455-6677-8899-aabbccddeeff", kMXPStatus_Malformed},  // 36, a dash misplaced
      {"00112233-4455-6677-8899-aabbccddeegg", kMXPStatus_Malformed},
      {"00112233-4455-6677-8899_aabbccddeeff", kMXPStatus_Malformed},
      {"0011223\xc3\xa9-4455-6677-8899-aabbccddeef", kMXPStatus_Malformed},
      {"+0112233-4455-6677-8899-aabbccddeeff", kMXPStatus_Malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint8_t out[16];
    std::memset(out, 0xEE, 16);
    // The same text is parsed twice, once measured as a C string with an output and once with its
    // explicit length, the other byte order and no output. The status must not depend on these.
    EXPECT_EQ(UUIDFromString(c.text.c_str(), kSizeCString, false, out), c.status);
    // The marker holds even when the bad digit is in the last pair, because the bytes are copied
    // out after the whole text has passed.
    if (c.status != kMXPStatus_NoError) { EXPECT_EQ(out[0], 0xEE); }
    EXPECT_EQ(UUIDFromString(c.text.data(), c.text.size(), true, nullptr), c.status);
  }
}
