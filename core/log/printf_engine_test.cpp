/*
 * Checks the printf engine in two ways: against the C library's snprintf for the standard
 * conversions, and against literal texts for the forms that are the engine's own. The comparison
 * tests build formats by crossing flags, widths, precisions and size modifiers, and leave out the
 * combinations where the engine differs from C on purpose. Later tests turn to the front ends: how
 * a fixed buffer is cut, how an allocated text grows, and what a caller sees after a failure. The
 * last test replaces the sink, so that a status can be followed from there back through the
 * engine.
 */
#include "core/log/printf_engine.h"

#include "core/log/printf_test_support.h"
#include "host/status.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs one format with one argument through the engine and glibc and
// compares text and count.
template <class T>
void ExpectSameAsGlibc(const std::string& format, T value) {
  // Both buffers are much larger than the longest text the callers produce, so a mismatch comes
  // from the conversion and not from a cut. The counts are compared as well, because equal text
  // does not prove an equal return value.
  char ours[512];
  char theirs[512];
  int32_t ourCount = SNPrintFExt(ours, sizeof(ours), format.c_str(), value);
  int theirCount = std::snprintf(theirs, sizeof(theirs), format.c_str(), value);
  EXPECT_EQ(std::string(ours), std::string(theirs)) << "format " << format;
  EXPECT_EQ(ourCount, theirCount) << "format " << format;
}

// The pieces stay separate so that DiffersFromC can look at flags and precision without parsing
// the finished format again.
struct IntegerCase {
  std::string flags;
  std::string width;
  std::string precision;
};

// Crosses 11 flag sets, 3 widths and 4 precisions into 132 specs; an empty string leaves that
// piece out of the format.
std::vector<IntegerCase> IntegerSpecs() {
  std::vector<IntegerCase> specs;
  for (const char* flags : {"", "-", "+", " ", "0", "#", "-#", "+0", " 0", "-+", "0#"}) {
    for (const char* width : {"", "1", "8"}) {
      for (const char* precision : {"", ".0", ".3", ".10"}) specs.push_back({flags, width, precision});
    }
  }
  return specs;
}

// '#' with a zero value prints the prefix here ("0x0"), and "%#o" always adds
// its "0": both differ from C on purpose and are covered by their own cases.
bool DiffersFromC(const IntegerCase& conv, char conversion, const char* size, long long value) {
  // The value is narrowed first because the zero test below concerns what gets printed: INT_MIN
  // under "%#hx" has sixteen zero low bits and so counts as zero.
  if (std::strcmp(size, "h") == 0) value = static_cast<uint16_t>(value);
  if (std::strcmp(size, "hh") == 0) value = static_cast<uint8_t>(value);
  if (conv.flags.find('#') == std::string::npos) return false;
  if (conversion == 'd' || conversion == 'i' || conversion == 'u') return false;
  if (value == 0) return true;
  // In C a precision can already supply the leading zero that '#' asks for: "%#.3o" of 7 is "007"
  // there, while the engine adds one more "0". Without a precision both print 8 as "010".
  return conversion == 'o' && !conv.precision.empty();
}

}  // namespace

TEST(PrintFEngineStandard, IntegersMatchGlibc) {
  // INT_MIN and LLONG_MIN are included because their magnitude does not fit the signed type, so a
  // plain negation would overflow.
  const int intValues[] = {0, 1, -1, 7, 42, -42, 255, 4660, 65535, 70000, 1234567, INT_MAX, INT_MIN};
  const long long longValues[] = {0, 1, -1, 42, -42, 4294967296LL, -4294967296LL, LLONG_MAX, LLONG_MIN};
  size_t formats = 0;
  for (const IntegerCase& conv : IntegerSpecs()) {
    for (char conversion : {'d', 'i', 'u', 'x', 'X', 'o', 'b'}) {
      for (const char* size : {"", "h", "hh", "l", "ll", "z", "j", "t"}) {
        const std::string format = "<%" + conv.flags + conv.width + conv.precision + size + conversion + ">";
        ++formats;
        // The argument's real type must match what the modifier makes the engine read. These
        // modifiers read 64 bits here, while "h" and "hh" still receive an int because of the
        // default argument promotions.
        const bool isLong = size[0] == 'l' || size[0] == 'z' || size[0] == 'j' || size[0] == 't';
        if (isLong) {
          for (long long value : longValues) {
            if (!DiffersFromC(conv, conversion, size, value)) ExpectSameAsGlibc(format, value);
          }
        } else {
          for (int value : intValues) {
            if (!DiffersFromC(conv, conversion, size, value)) ExpectSameAsGlibc(format, value);
          }
        }
      }
    }
  }
  // The loops build 132 * 7 * 8 = 7392 formats. The check catches a table that was emptied by
  // mistake, which would otherwise let the test pass without comparing anything.
  EXPECT_GT(formats, 200u);
}

TEST(PrintFEngineStandard, TextCharactersAndRealsMatchGlibc) {
  for (const char* flags : {"", "-"}) {
    for (const char* width : {"", "1", "3", "12"}) {
      for (const char* precision : {"", ".0", ".2", ".5", ".20"}) {
        const std::string conv = std::string("[%") + flags + width + precision;
        for (const char* text : {"", "a", "hello", "hello world"}) ExpectSameAsGlibc(conv + "s]", text);
        for (double value : {0.0, 1.5, -2.25, 3.14159265, 1e10, -0.0001, 123456.789}) {
          for (char conversion : {'f', 'e', 'g'}) ExpectSameAsGlibc(conv + conversion + "]", value);
        }
      }
      const std::string charSpec = std::string("[%") + flags + width + "c]";
      for (int c : {'x', ' ', '~'}) ExpectSameAsGlibc(charSpec, c);
    }
  }
  ExpectSameAsGlibc("100%% of %d", 5);
  // C evaluates and ignores surplus arguments, so the 0 only satisfies the helper's signature.
  ExpectSameAsGlibc("no conversions at all", 0);
}

// A star takes its number from an int argument placed before the value. A negative width means
// left-justify, so -6 with 42 gives "[42    ]".
TEST(PrintFEngineStandard, StarWidthAndPrecisionMatchGlibc) {
  struct {
    const char* format;
    int width;
    int precision;
    int value;
  } cases[] = {{"[%*d]", 6, 0, 42},     {"[%*d]", -6, 0, 42},     {"[%.*d]", 5, 0, 42},
               {"[%*.*d]", 8, 4, -42},  {"[%-*.*x]", 8, 3, 255},  {"[%0*d]", 7, 0, -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    char ours[64];
    char theirs[64];
    // "*.*" has to be tested first, since such a format also contains ".*" and would then be
    // called with one int too few.
    if (std::strstr(c.format, "*.*")) {
      SNPrintFExt(ours, sizeof(ours), c.format, c.width, c.precision, c.value);
      std::snprintf(theirs, sizeof(theirs), c.format, c.width, c.precision, c.value);
    } else if (std::strstr(c.format, ".*")) {
      // With a single star the width member carries the precision: 5 and 42 give "[00042]". The
      // precision member is not passed.
      SNPrintFExt(ours, sizeof(ours), c.format, c.width, c.value);
      std::snprintf(theirs, sizeof(theirs), c.format, c.width, c.value);
    } else {
      SNPrintFExt(ours, sizeof(ours), c.format, c.width, c.value);
      std::snprintf(theirs, sizeof(theirs), c.format, c.width, c.value);
    }
    EXPECT_STREQ(ours, theirs);
  }
  EXPECT_EQ(Ext("[%.*d]", -1, 7), "[7]");  // a negative precision is none
}

// Some results follow from arithmetic: 70000 - 65536 = 4464 for "%hu", and "%p" has 16 digits
// after "0x", 18 characters in all, so a width of 20 adds two spaces. The apostrophe groups hex
// digits by three as well. The last case asks for 400 digits and gets 299, one less than the work
// buffer size.
TEST(PrintFEngineOwnForms, IntegerEdgeCases) {
  struct {
    std::string got;
    const char* expected;
  } cases[] = {
      {Ext("%5d", 42), "   42"},
      {Ext("%-5d|", 42), "42   |"},
      {Ext("%05d", -42), "-0042"},
      {Ext("%+d", 0), "+0"},
      {Ext("[%.0d]", 0), "[]"},
      {Ext("%'d", 1234567), "1,234,567"},
      {Ext("%'d", 0), "0"},
      {Ext("%'x", 0x123456), "123,456"},
      {Ext("%#x", 0), "0x0"},
      {Ext("%#o", 0), "00"},
      {Ext("%#o", 8), "010"},
      {Ext("%#b", 5), "0b101"},
      {Ext("%#X", 0xab), "0XAB"},
      {Ext("%p", (void*)4660), "0x0000000000001234"},
      {Ext("%20p|", (void*)1), "  0x0000000000000001|"},
      {Ext("%hhd", 255), "-1"},
      {Ext("%hu", 70000), "4464"},
      {Ext("%hhx", 0x1ff), "ff"},
      {Ext("%.400d", 1).size() == 299 ? "capped" : "not capped", "capped"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Two '#' number the set bits from the low end, highest first: 5 gives "2 0". Three '#' number
// them from the high end of the operand, so the same bits become 31 - 2 = 29 and 31 - 0 = 31, or 0
// and 7 for an 8-bit 0x81. A precision limits the list to low bits, and one above 64 prints an
// error text in place of the list.
TEST(PrintFEngineOwnForms, BitLists) {
  EXPECT_EQ(Ext("%##b", 5), "2 0");
  EXPECT_EQ(Ext("%###b", 5), "29 31");
  EXPECT_EQ(Ext("%##hhb", 0x81), "7 0");
  EXPECT_EQ(Ext("%###hhb", 0x81), "0 7");
  EXPECT_EQ(Ext("%##lb", 1ULL << 63), "63");
  EXPECT_EQ(Ext("%##.4b", 0xFF), "3 2 1 0");
  EXPECT_EQ(Ext("%##.0b", 3), "0");
  EXPECT_EQ(Ext("[%##b]", 0), "[]");
  EXPECT_EQ(Ext("%##.70b", 5), "ERROR: << precision must be 0-64 >>");
}

TEST(PrintFEngineOwnForms, BadSizeModifiersEndWithMinusOne) {
  for (const char* format : {"ab%hhlld", "%hhhd", "%llld", "%hld", "%lhd", "%lzd", "%hjd"}) {
    SCOPED_TRACE(format);
    char buffer[16];
    EXPECT_EQ(SNPrintFExt(buffer, sizeof(buffer), format, 1), -1);
  }
  char buffer[16];
  SNPrintFExt(buffer, sizeof(buffer), "ab%hhlld", 1);
  EXPECT_STREQ(buffer, "ab");  // the text so far stays
  EXPECT_EQ(Ext("%zd|%jd|%td", (size_t)1, (intmax_t)-2, (ptrdiff_t)3), "1|-2|3");
}

TEST(PrintFEngineOwnForms, FormatsEndingEarlyAreNotReadPastTheirEnd) {
  // Each format is copied to a buffer of exactly its size so that a read past
  // the terminating NUL shows under AddressSanitizer.
  struct {
    const char* format;
    const char* expected;
  } cases[] = {{"abc%", "abc"},    {"abc%-08.3l", "abc"},  {"x%{dur", "x<<UNKNOWN PRINTF EXTENSION 'dur'>>"},
               {"x%{", "x<<UNKNOWN PRINTF EXTENSION ''>>"}, {"%{DUR}", "0s"}, {"%{nope}y", "<<UNKNOWN PRINTF EXTENSION 'nope'>>y"},
               {"%k", "<<UNKNOWN FORMAT CONVERSION CODE %k>>"}, {"%%", "%"}, {"%", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    // The extra 1 copies the terminating NUL, which is then the last byte of the allocation.
    std::vector<char> exact(c.format, c.format + std::strlen(c.format) + 1);
    // The 0 serves the case that does read an argument, "%{DUR}", which also shows that extension
    // names match in either case. A known name without its closing brace is still reported as
    // unknown.
    EXPECT_EQ(Ext(exact.data(), 0), c.expected);
  }
}

// The four stores follow one another without text between them, so each sees 3. Starting from -1
// makes a missing store visible, and each target has exactly the width its modifier names.
TEST(PrintFEngineOwnForms, CountStoresByModifier) {
  int32_t count32 = -1;
  int64_t count64 = -1;
  signed char count8 = -1;
  short count16 = -1;
  EXPECT_EQ(Ext("abc%n%lln%hhn%hnde", &count32, &count64, &count8, &count16), "abcde");
  EXPECT_EQ(count32, 3);
  EXPECT_EQ(count64, 3);
  EXPECT_EQ(count8, 3);
  EXPECT_EQ(count16, 3);
  EXPECT_EQ(Ext("ab%ncd", (int*)nullptr), "abcd");  // a null target is skipped
}

TEST(PrintFFixedBuffer, CountsTheWholeTextAndStoresAPrefixOnACharacterBoundary) {
  char buffer[4];
  // Three bytes could be stored before the NUL, but the euro sign needs three and "ab" has used
  // two, so the whole character is dropped. The result still counts all 5 bytes.
  EXPECT_EQ(SNPrintFExt(buffer, sizeof(buffer), "ab\xE2\x82\xAC"), 5);
  EXPECT_STREQ(buffer, "ab");
  // Nothing is stored after a cut piece, even when a later piece would fit.
  EXPECT_EQ(SNPrintFExt(buffer, sizeof(buffer), "ab%sc", "\xE2\x82\xAC"), 6);
  EXPECT_STREQ(buffer, "ab");
  char untouched[2] = {'x', 'y'};
  // With size 0 not even a NUL is written; size 1 leaves room for the NUL alone.
  EXPECT_EQ(SNPrintFExt(untouched, 0, "hello"), 5);
  EXPECT_EQ(untouched[0], 'x');
  char one[1];
  EXPECT_EQ(SNPrintFExt(one, 1, "hello"), 5);
  EXPECT_EQ(one[0], '\0');
}

// The full text is "key=  -17|ab  |z", 16 bytes, so the sizes run from no room through the exact
// fit at 17 to spare room. It is plain ASCII, which makes a cut on a character boundary the same
// as the C library's cut on a byte.
TEST(PrintFFixedBuffer, StoredPrefixMatchesGlibcForEverySize) {
  const char* format = "%s=%5d|%-4x|%c";
  for (size_t size = 0; size <= 24; ++size) {
    SCOPED_TRACE(size);
    char ours[32];
    char theirs[32];
    std::memset(ours, '#', sizeof(ours));
    std::memset(theirs, '#', sizeof(theirs));
    int32_t ourCount = SNPrintFExt(ours, size, format, "key", -17, 0xab, 'z');
    int theirCount = std::snprintf(theirs, size, format, "key", -17, 0xab, 'z');
    EXPECT_EQ(ourCount, theirCount);
    EXPECT_EQ(std::memcmp(ours, theirs, sizeof(ours)), 0);  // nothing written past the buffer
  }
}

// An empty format must still yield an allocated, terminated text and not a null pointer.
TEST(PrintFGrowBuffer, LongTextsGrowAndReportTheirLength) {
  std::string expected(5000, 'x');
  Formatted formatted = FormatExt("%s%s", expected.c_str(), "!");
  EXPECT_EQ(formatted.result, 5001);
  EXPECT_EQ(formatted.text, expected + "!");
  Formatted empty = FormatExt("");
  EXPECT_EQ(empty.result, 0);
  EXPECT_EQ(empty.text, "");
}

// The marker address is only compared, not dereferenced, and there is nothing to free after a
// failure.
TEST(PrintFGrowBuffer, FailureLeavesTheOutParameterAlone) {
  char* text = reinterpret_cast<char*>(0x1);
  EXPECT_EQ(ASPrintFExt(&text, "%hhld", 1), -1);
  EXPECT_EQ(text, reinterpret_cast<char*>(0x1));
}

namespace {
int32_t FailingSink(const char*, size_t, PrintFContext*) { return kMXPStatus_NoMemory; }
}  // namespace

TEST(PrintFEngine, SinkFailureEndsFormatting) {
  // The null buffer and zero capacity are fine because this sink touches neither.
  PrintFContext context = {FailingSink, nullptr, 0, 0};
  EXPECT_EQ(PrintFToContext(&context, "abc %d", 1), kMXPStatus_NoMemory);
  // The second format goes through a printer that calls the engine and the raw writers itself, so
  // the status has to survive the nested calls too.
  EXPECT_EQ(PrintFToContext(&context, "%H", "abcd", 4, 4), kMXPStatus_NoMemory);
}
