/*
 * Checks the value codec through tables of cases, each naming a property code whose table row
 * selects the type under test. The first test runs both byte directions on well-formed values; the
 * others cover malformed wire bytes, values the encoder must refuse, and TXT text. Byte
 * conversions are called in big-endian order throughout. The expected types come from the real
 * property table, so changing a code's type there can break cases here.
 */
#include "device/mxp/mxp_value_codec.h"

#include "core/values/cfl_binary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wb::ValuePtr;

// Does at run time what MXPCode does for literals: that one needs a five-character array, while
// the case tables hold plain pointers. The text must have at least four characters.
MXPPropertyCode _Code(const char* text) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
         uint32_t(uint8_t(text[3]));
}

// Taking ints lets character literals and values such as 0xFF share one list; each is cut to its
// low byte.
std::vector<uint8_t> _Bytes(std::initializer_list<int> bytes) {
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// Checks the status without stopping the test and returns what was decoded, which stays null when
// the codec fails. Callers that expect a value must test it before use.
ValuePtr _Decode(const char* code, const std::vector<uint8_t>& bytes, MXPStatus expected = kMXPStatus_NoError) {
  ValuePtr value;
  EXPECT_EQ(MXPPropertyValue_CreateCFFromBytes(_Code(code), bytes.data(), bytes.size(), true, &value), expected)
      << code;
  return value;
}

// One row per type: wire bytes and the value they stand for, both ways.
TEST(MXPPropertyValueCodec, DecodesAndEncodesEveryType) {
  const ValuePtr plist = [] {
    auto d = wb::Dictionary::create();
    d->set("k", wb::MakeNumber(1));
    return ValuePtr(d);
  }();
  ValuePtr encodedPlist;
  // The wire bytes of the "conf" case come from this encoder call, so that case proves the round
  // trip and not a fixed byte layout. The assertion must come before the table, which dereferences
  // the result.
  ASSERT_EQ(CFLBinary_CreateData(*plist, &encodedPlist), kMXPStatus_NoError);
  // Some rows pin more than the type: 12 34 must read as 0x1234, which shows the byte order, and
  // four FF bytes must give 4294967295, which a signed 32-bit result could not hold.
  struct Case {
    const char* code;
    std::vector<uint8_t> wire;
    ValuePtr value;
  } cases[] = {
      {"uuid", _Bytes({0, 0xFF, 7}), wb::MakeData("\0\xff\x07", 3)},                  // 1 data
      {"syNm", _Bytes({'B', 0xC3, 0xA4, 's', 'e'}), wb::MakeString("B\xC3\xA4se")},  // 2 text
      {"raTX", _Bytes({0xFF}), wb::MakeNumber(255)},                                   // 3 u8
      {"raMd", _Bytes({0x12, 0x34}), wb::MakeNumber(0x1234)},                          // 4 u16
      {"syFl", _Bytes({0, 0, 0x20, 0x20}), wb::MakeNumber(8224)},                      // 5 u32
      {"syUT", _Bytes({0xFF, 0xFF, 0xFF, 0xFF}), wb::MakeNumber(4294967295LL)},        // 5 u32, top
      {"diag", _Bytes({1}), wb::MakeBoolean(true)},                                    // 6 Boolean
      {"laIP", _Bytes({10, 0, 1, 1}), wb::MakeString("10.0.1.1")},                     // 7 IPv4
      {"raMA", _Bytes({0, 0x1b, 0x63, 0xab, 0xcd, 0xef}), wb::MakeString("00:1B:63:AB:CD:EF")},  // 8 MAC
      {"pool", _Bytes({9, 9}), wb::MakeData("\x09\x09", 2)},                                      // 9 custom
      {"feat", _Bytes({'a', 'b', 'c', 'd'}), wb::MakeData("abcd", 4)},                            // 11 code list
      {"6Wad", _Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), wb::MakeString("2001:db8::1")},
      {"conf", encodedPlist->asData()->vector(), plist},  // 13 CFB0
      {"zzzz", _Bytes({1, 2}), wb::MakeData("\x01\x02", 2)},  // no row: data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ValuePtr decoded = _Decode(c.code, c.wire);
    // Stops the whole test on a null result, since the next line dereferences it.
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->equals(*c.value));
    std::vector<uint8_t> encoded;
    // Encodes the expected value and not the decoded one, so a decoding error cannot be cancelled
    // out by a matching error in the encoder.
    ASSERT_EQ(MXPPropertyValue_CopyBytesFromCF(_Code(c.code), *c.value, true, &encoded), kMXPStatus_NoError);
    EXPECT_EQ(encoded, c.wire);
  }
}

// A wrong size must not lead to a partial read: two bytes 20 20 for the four-byte "syFl" give 0
// and not 0x2020, and 01 01 for a Boolean gives false although its first byte is set. For property
// lists, both empty and undecodable input must give an empty container.
TEST(MXPPropertyValueCodec, WrongSizesDecodeToTheTypesZeroValue) {
  struct Case {
    const char* code;
    std::vector<uint8_t> wire;
    ValuePtr value;
  } cases[] = {
      {"syFl", _Bytes({0x20, 0x20}), wb::MakeNumber(0)},
      {"raTX", {}, wb::MakeNumber(0)},
      {"diag", _Bytes({1, 1}), wb::MakeBoolean(false)},
      {"laIP", _Bytes({10, 0, 1}), wb::MakeString("0.0.0.0")},
      {"raMA", _Bytes({1, 2, 3}), wb::MakeString("00:00:00:00:00:00")},
      {"6Wad", _Bytes({1}), wb::MakeString("::")},
      {"conf", {}, wb::Dictionary::create()},
      {"MaSt", {}, wb::Array::create()},
      {"conf", _Bytes({'j', 'u', 'n', 'k', 0, 0}), wb::Dictionary::create()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ValuePtr decoded = _Decode(c.code, c.wire);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->equals(*c.value));
  }
  // These two are real errors without a fallback value, so only the status is checked. C3 opens a
  // two-byte UTF-8 sequence whose second byte is absent.
  _Decode("mxRB", {}, kMXPStatus_CommandHasNoValue);
  _Decode("syNm", _Bytes({0xC3}), kMXPStatus_Malformed);
}

// The number rows sit on the edges of the accepted range. For one byte, 256 is one above the
// maximum and -129 one below the minimum, while -1 passes as FF; for four bytes, -2147483648 is
// the lowest value taken and gives 80 00 00 00.
TEST(MXPPropertyValueCodec, EncodingRefusesWhatDoesNotFit) {
  struct Case {
    const char* code;
    ValuePtr value;
    MXPStatus expected;
    std::vector<uint8_t> wire;
  } cases[] = {
      {"raTX", wb::MakeNumber(256), kMXPStatus_OutOfRange, {}},
      {"raTX", wb::MakeNumber(-1), kMXPStatus_NoError, _Bytes({0xFF})},
      {"raTX", wb::MakeNumber(-129), kMXPStatus_OutOfRange, {}},
      {"raMd", wb::MakeNumber(65536), kMXPStatus_OutOfRange, {}},
      {"syFl", wb::MakeNumber(4294967296LL), kMXPStatus_OutOfRange, {}},
      {"syFl", wb::MakeNumber(-2147483648LL), kMXPStatus_NoError, _Bytes({0x80, 0, 0, 0})},
      {"syFl", wb::MakeReal(1.5), kMXPStatus_OutOfRange, {}},
      {"syFl", wb::MakeString("5"), kMXPStatus_WrongKind, {}},
      {"syNm", wb::MakeNumber(1), kMXPStatus_WrongKind, {}},
      {"laIP", wb::MakeString(""), kMXPStatus_NoError, _Bytes({0, 0, 0, 0})},
      {"6Wad", wb::MakeString(""), kMXPStatus_NoError, std::vector<uint8_t>(16, 0)},
      {"raMA", wb::MakeString("nonsense"), kMXPStatus_Malformed, {}},
      {"uuid", wb::MakeString("x"), kMXPStatus_WrongKind, {}},
      {"mxRB", wb::MakeData("", 0), kMXPStatus_NoError, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // The output starts with a marker byte. A failure must leave it there, and a success must
    // replace it, even when the result is empty as for "mxRB".
    std::vector<uint8_t> encoded = {42};
    EXPECT_EQ(MXPPropertyValue_CopyBytesFromCF(_Code(c.code), *c.value, true, &encoded), c.expected);
    if (c.expected == kMXPStatus_NoError) {
      EXPECT_EQ(encoded, c.wire);
    } else {
      EXPECT_EQ(encoded, _Bytes({42}));  // untouched on failure
    }
  }
  std::vector<uint8_t> encoded;
  // The address has three parts instead of four. The codec passes on the parser's own status, so
  // the test asks only for some failure.
  EXPECT_NE(MXPPropertyValue_CopyBytesFromCF(_Code("laIP"), *wb::MakeString("10.0.1"), true, &encoded),
            kMXPStatus_NoError);
}

// Rows with a null value are those that must fail. Address rows expect the normalized spelling:
// "0:1b:63:ab:cd:ef" comes back with two upper-case digits in each group. "zzzz" must be absent
// and not unsupported, because it has no row at all.
TEST(MXPPropertyValueCodec, DecodesTXTRecordText) {
  struct Case {
    const char* code;
    std::string text;
    MXPStatus expected;
    ValuePtr value;
  } cases[] = {
      {"syNm", "Base", kMXPStatus_NoError, wb::MakeString("Base")},
      {"syFl", "8224", kMXPStatus_NoError, wb::MakeNumber(8224)},
      {"syFl", "0x20", kMXPStatus_NoError, wb::MakeNumber(32)},
      {"syFl", "12a", kMXPStatus_Malformed, nullptr},
      {"syFl", "", kMXPStatus_Malformed, nullptr},
      {"diag", "YES", kMXPStatus_NoError, wb::MakeBoolean(true)},
      {"diag", "", kMXPStatus_NoError, wb::MakeBoolean(true)},
      {"diag", "False", kMXPStatus_NoError, wb::MakeBoolean(false)},
      {"diag", "0", kMXPStatus_NoError, wb::MakeBoolean(false)},
      {"diag", "2", kMXPStatus_Malformed, nullptr},
      {"diag", "yess", kMXPStatus_Malformed, nullptr},
      {"laIP", "10.0.1.1", kMXPStatus_NoError, wb::MakeString("10.0.1.1")},
      {"raMA", "0:1b:63:ab:cd:ef", kMXPStatus_NoError, wb::MakeString("00:1B:63:AB:CD:EF")},
      {"6Wad", "2001:0db8:0:0::1", kMXPStatus_NoError, wb::MakeString("2001:db8::1")},
      {"pool", "x", kMXPStatus_Unsupported, nullptr},
      {"mxRB", "x", kMXPStatus_Unsupported, nullptr},
      {"feat", "x", kMXPStatus_Unsupported, nullptr},
      {"uuid", "x", kMXPStatus_Unsupported, nullptr},
      {"conf", "x", kMXPStatus_Unsupported, nullptr},
      {"zzzz", "x", kMXPStatus_Absent, nullptr},
  };
  for (const auto& c : cases) {
    // Codes repeat in this table, so the trace needs the text as well to identify a row.
    SCOPED_TRACE(c.code + std::string(" ") + c.text);
    ValuePtr value;
    EXPECT_EQ(MXPPropertyValue_CreateCFFromText(_Code(c.code), c.text.data(), c.text.size(), &value), c.expected);
    if (c.value) {
      ASSERT_TRUE(value);
      EXPECT_TRUE(value->equals(*c.value));
    }
  }
  // TXT values are not terminated: the comparison stays within the length.
  const char text[] = {'y', 'e', 's', 'X'};
  ValuePtr value;
  EXPECT_EQ(MXPPropertyValue_CreateCFFromText(_Code("diag"), text, 3, &value), kMXPStatus_NoError);
  // Only two of the three digits are passed, so the result must be 42; reading on to the 9 would
  // give 429. It also replaces the Boolean left in `value` by the call before.
  const char number[] = {'4', '2', '9'};
  EXPECT_EQ(MXPPropertyValue_CreateCFFromText(_Code("syFl"), number, 2, &value), kMXPStatus_NoError);
  EXPECT_TRUE(value->equals(*wb::MakeNumber(42)));
}

}  // namespace
