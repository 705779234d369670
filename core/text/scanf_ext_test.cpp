/*
 * Runs the scanner on small texts and checks both the returned count and what was stored. Buffers
 * and values are preset, and some have guard bytes right behind them, so a write that should not
 * happen shows up. The tests go from integers and their sizes through strings, empty fields,
 * pointer results, characters and sets to literals, and end with a whole UUID.
 */
#include "core/text/scanf_ext.h"

#include "core/text/text_compare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// The 26 nines are 10^26 - 1. As 10^26 is a multiple of 2^26, the low 26 bits are all ones, which
// fits the expected 0xE3FFFFFF. Likewise 4294967297 is 2^32 + 1 and leaves 1.
TEST(ScanF, IntegerConversions) {
  struct {
    const char* text;
    const char* format;
    int assigned;
    uint32_t value;
  } cases[] = {
      {"12]", "%i]", 1, 12},          {"  -42", "%d", 1, (uint32_t)-42},  {"+7", "%u", 1, 7},
      {"0x1f", "%x", 1, 31},          {"1F", "%X", 1, 31},                {"0b101", "%b", 1, 5},
      {"101", "%b", 1, 5},            {"17", "%o", 1, 15},                {"0x10", "%i", 1, 16},
      {"0b11", "%i", 1, 3},           {"017", "%i", 1, 15},               {"08", "%i", 1, 8},
      {"0x", "%x", 1, 0},             {"12345", "%3d", 1, 123},           {"-", "%d", 0, 0},
      {"", "%d", 0, 0},               {"x1", "%d", 0, 0},                 {"4294967297", "%u", 1, 1},
      {"99999999999999999999999999", "%u", 1, 0xE3FFFFFF},  // wraps modulo 2^64, then 32 bits
      {"\xef\xbc\x91", "%d", 0, 0},   // a full-width digit is no digit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " on " << c.text);
    // Starts at 0, so rows that assign nothing expect 0 too; the count tells them from a scanned
    // zero such as "0x".
    uint32_t value = 0;
    EXPECT_EQ(SNScanFExt(c.text, kSizeCString, c.format, &value), c.assigned);
    EXPECT_EQ(value, c.value);
  }
}

TEST(ScanF, SizeModifiersStoreOnlyTheirWidth) {
  // The guard sits directly behind the target, so a store wider than one byte would change it.
  struct {
    uint8_t byte;
    uint8_t guard = 0x5A;
  } narrow;
  EXPECT_EQ(SNScanFExt("ff", kSizeCString, "%2hhx", &narrow.byte), 1);
  EXPECT_EQ(narrow.byte, 255);
  EXPECT_EQ(narrow.guard, 0x5A);

  struct {
    uint16_t half;
    uint16_t guard = 0x5A5A;
  } half;
  EXPECT_EQ(SNScanFExt("70000", kSizeCString, "%hu", &half.half), 1);
  // 70000 - 65536 = 4464 is what remains in 16 bits.
  EXPECT_EQ(half.half, (uint16_t)70000);
  EXPECT_EQ(half.guard, 0x5A5A);

  // All three are uint64_t, since the scanner stores 64 bits for ll, p and z alike. The -1
  // therefore fills every bit.
  uint64_t wide = 0, pointer = 0, size = 0;
  EXPECT_EQ(SNScanFExt("-1 0xdeadbeefcafe 7", kSizeCString, "%lld %p %zu", &wide, &pointer, &size), 3);
  EXPECT_EQ(wide, ~UINT64_C(0));
  EXPECT_EQ(pointer, UINT64_C(0xdeadbeefcafe));
  EXPECT_EQ(size, 7u);
}

TEST(ScanF, StringHonoursItsWidthAndNeverOverruns) {
  // Six bytes are exactly the width of 5 plus the NUL; one byte more would land in the guard.
  struct {
    char text[6];
    char guard[4] = {'G', 'G', 'G', 'G'};
  } out;
  EXPECT_EQ(SNScanFExt("  abcdefgh rest", kSizeCString, "%5s", out.text), 1);
  EXPECT_STREQ(out.text, "abcde");
  EXPECT_EQ(std::memcmp(out.guard, "GGGG", 4), 0);

  // The rest of a cut run feeds the next conversion.
  char first[4], second[8];
  EXPECT_EQ(SNScanFExt("abcdefg", kSizeCString, "%3s%7s", first, second), 2);
  EXPECT_STREQ(first, "abc");
  EXPECT_STREQ(second, "defg");

  // A width from the argument list bounds the copy the same way.
  char viaArg[4] = {'x', 'x', 'x', 'x'};
  // The width argument comes before the buffer. Three characters and the NUL just fill the array.
  EXPECT_EQ(SNScanFExt("overlong", kSizeCString, "%.s", 3, viaArg), 1);
  EXPECT_STREQ(viaArg, "ove");
  // A negative width stops the scan before the buffer argument is read.
  EXPECT_EQ(SNScanFExt("x", kSizeCString, "%.s", -1, viaArg), 0);

  // Without a width the size of the buffer is unknown: the scan stops.
  char untouched[4] = {'u', 'u', 'u', 0};
  EXPECT_EQ(SNScanFExt("abcdefgh", kSizeCString, "%s", untouched), 0);
  EXPECT_STREQ(untouched, "uuu");
  // Size modifiers on a string stop the scan too.
  EXPECT_EQ(SNScanFExt("abc", kSizeCString, "%3ls", untouched), 0);

  // Non-ASCII bytes are ordinary characters of the run.
  char utf8[8];
  // The accented letter is two bytes, so the run is 5 bytes long and ends at the space, within the
  // width of 7.
  EXPECT_EQ(SNScanFExt("caf\xc3\xa9 x", kSizeCString, "%7s", utf8), 1);
  EXPECT_STREQ(utf8, "caf\xc3\xa9");
}

TEST(ScanF, EmptyFieldsNeedTheHashFlag) {
  char text[4] = "zz";
  EXPECT_EQ(SNScanFExt("   ", kSizeCString, "%3s", text), 0);
  // The skipped spaces leave nothing to read; '#' turns that into an assigned empty string, NUL
  // included.
  EXPECT_EQ(SNScanFExt("   ", kSizeCString, "%#3s", text), 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(SNScanFExt("9", kSizeCString, "%[a-z]", text), 0);
  // The '9' is outside the set, so the run is empty and the digit stays unread.
  EXPECT_EQ(SNScanFExt("9", kSizeCString, "%#3[a-z]", text), 1);
  EXPECT_STREQ(text, "");
}

TEST(ScanF, PointerAndLengthResults) {
  const char* input = "  token rest";
  const char* run = nullptr;
  size_t length = 0;
  EXPECT_EQ(SNScanFExt(input, kSizeCString, "%&s", &run, &length), 1);
  // The result points into the input itself, past the two spaces. It has no NUL of its own, so the
  // length must be used with it.
  EXPECT_EQ(run, input + 2);
  EXPECT_EQ(length, 5u);

  EXPECT_EQ(SNScanFExt("abcdef", kSizeCString, "%&3c", &run, &length), 1);
  EXPECT_EQ(length, 3u);
  // With '&' the width is only an upper bound; the copying form fails on short input, as "%2c" on
  // "a" does in the next test.
  EXPECT_EQ(SNScanFExt("ab", kSizeCString, "%&3c", &run, &length), 1);
  EXPECT_EQ(length, 2u);

  const char* key = "radios[12].name";
  // The set ends at the first ']', and the last '[' is a literal. The count would be 1 even if
  // that literal did not match.
  EXPECT_EQ(SNScanFExt(key, kSizeCString, "%&[a-z][", &run, &length), 1);
  EXPECT_EQ(std::string(run, length), "radios");
}

TEST(ScanF, CharactersAndScanSets) {
  char chars[4] = {'-', '-', '-', '-'};
  EXPECT_EQ(SNScanFExt("abc", kSizeCString, "%2c", chars), 1);
  EXPECT_EQ(std::memcmp(chars, "ab--", 4), 0);  // no NUL
  // One byte is left where two are needed, so the field fails as a whole instead of storing a
  // part.
  EXPECT_EQ(SNScanFExt("a", kSizeCString, "%2c", chars), 0);
  // Unlike %s and the integers, %c does not skip white space, so the blank is the character
  // stored.
  EXPECT_EQ(SNScanFExt(" x", kSizeCString, "%c", chars), 1);
  EXPECT_EQ(chars[0], ' ');

  struct {
    const char* text;
    const char* format;
    int assigned;
    const char* expected;
  } sets[] = {
      {"abc123", "%15[a-z]", 1, "abc"},   {"abc123", "%15[^0-9]", 1, "abc"},
      {"]]x", "%15[]]", 1, "]]"},         {"a-b", "%15[-ab]", 1, "a-b"},
      {"x]y", "%15[^]]", 1, "x"},         {"abcdef", "%2[a-z]", 1, "ab"},
      {"abc", "%15[a-z", 0, ""},          {"abc", "%15l[a-z]", 0, ""},
  };
  for (const auto& c : sets) {
    SCOPED_TRACE(c.format);
    // Holds the width of 15 plus a NUL. It starts empty, so the two rows that fail, an unclosed
    // set and a size before a set, expect "".
    char out[16] = "";
    EXPECT_EQ(SNScanFExt(c.text, kSizeCString, c.format, out), c.assigned);
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(ScanF, LiteralsWhiteSpaceCountsAndSuppression) {
  uint32_t a = 0, b = 0;
  int consumed = -1;
  // Three arguments but a count of 2, because %n is not counted. It reports 5, the bytes of "7 ,
  // 9" without the tail.
  EXPECT_EQ(SNScanFExt("7 , 9 tail", kSizeCString, "%u , %u%n", &a, &b, &consumed), 2);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 9u);
  EXPECT_EQ(consumed, 5);

  // The suppressed field takes no argument, so the only pointer belongs to the second number.
  EXPECT_EQ(SNScanFExt("7,9", kSizeCString, "%*u,%u", &b), 1);
  EXPECT_EQ(b, 9u);
  // The count is 1 whether or not the percent sign matches; a literal never adds to it.
  EXPECT_EQ(SNScanFExt("100%", kSizeCString, "%u%%", &a), 1);
  EXPECT_EQ(SNScanFExt("7;9", kSizeCString, "%u,%u", &a, &b), 1);  // the literal fails: one item
  EXPECT_EQ(SNScanFExt("7", kSizeCString, "%u%q", &a), 1);           // unknown conversion stops
  // %n with a width is refused, so only the number before it counts.
  EXPECT_EQ(SNScanFExt("7", kSizeCString, "%u%2n", &a, &consumed), 1);
  EXPECT_EQ(SNScanFExt("7", kSizeCString, "%", &a), 0);
  // The explicit length ends the input even without a NUL.
  EXPECT_EQ(SNScanFExt("12345", 2, "%u", &a), 1);
  // The scan stops after two digits although more follow in memory.
  EXPECT_EQ(a, 12u);
}

// The dashes are literals between the fields, and each width matches its group. The last group has
// 12 hex digits, or 48 bits, and so needs the 64-bit size.
TEST(ScanF, ReadsAUUIDShapedText) {
  uint32_t time = 0;
  uint16_t mid = 0, high = 0, seq = 0;
  uint64_t node = 0;
  EXPECT_EQ(SNScanFExt("00112233-4455-6677-8899-aabbccddeeff", kSizeCString, "%8x-%4hx-%4hx-%4hx-%12llx", &time,
                       &mid, &high, &seq, &node),
            5);
  EXPECT_EQ(time, 0x00112233u);
  EXPECT_EQ(seq, 0x8899);
  EXPECT_EQ(node, UINT64_C(0xaabbccddeeff));
}
