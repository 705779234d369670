/*
 * Checks the three number parsers with tables that pair an input text with its exact result. The
 * packed-version parser reports a status beside its output, so its table also checks what a
 * failure leaves behind. The other two return only a number, so 0 stands both for a real zero and
 * for rejected or empty input. Each test passes kSizeCString for whole strings, and two further
 * calls pass a short length.
 */
#include "core/text/number_text.h"

#include <gtest/gtest.h>

TEST(NumVersion, ParseCases) {
  struct {
    const char* text;
    MXPStatus status;
    NumVersion expected;
  } cases[] = {
      {"7.7.9", kMXPStatus_NoError, NumVersion_Make(7, 7, 9, kNumVersionStage_Final, 0)},
      {"7.6b3", kMXPStatus_NoError, NumVersion_Make(7, 6, 0, kNumVersionStage_Beta, 3)},
      {"1.2d5", kMXPStatus_NoError, NumVersion_Make(1, 2, 0, kNumVersionStage_Development, 5)},
      {"1.2A7", kMXPStatus_NoError, NumVersion_Make(1, 2, 0, kNumVersionStage_Alpha, 7)},
      {"7.6b", kMXPStatus_NoError, NumVersion_Make(7, 6, 0, kNumVersionStage_Final, 0)},
      {"7", kMXPStatus_NoError, NumVersion_Make(7, 0, 0, kNumVersionStage_Final, 0)},
      {"  7.9", kMXPStatus_NoError, NumVersion_Make(7, 9, 0, kNumVersionStage_Final, 0)},
      {"7.6.1b2", kMXPStatus_NoError, NumVersion_Make(7, 6, 1, kNumVersionStage_Beta, 2)},
      {"7.6b256", kMXPStatus_NoError, NumVersion_Make(7, 6, 0, kNumVersionStage_Final, 0)},
      {"7.6b99999999999999999999", kMXPStatus_NoError, NumVersion_Make(7, 6, 0, kNumVersionStage_Final, 0)},
      {"255.15.15f255", kMXPStatus_NoError, NumVersion_Make(255, 15, 15, kNumVersionStage_Final, 255)},
      {"256.1", kMXPStatus_OutOfRange, 0},
      {"99999999999999999999999.1", kMXPStatus_OutOfRange, 0},
      {"7.16", kMXPStatus_OutOfRange, 0},
      {"7.1.16", kMXPStatus_OutOfRange, 0},
      {"", kMXPStatus_Malformed, 0},
      {"v7.1", kMXPStatus_Malformed, 0},
      {"\xe2\x91\xa6.1", kMXPStatus_Malformed, 0},  // a circled digit seven
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The preset value shows that a failed parse writes nothing: rows with an error status must
    // still hold 0xDEADBEEF, and their own 0 is never compared.
    NumVersion version = 0xDEADBEEF;
    ASSERT_EQ(NumVersion_FromString(c.text, kSizeCString, &version), c.status);
    EXPECT_EQ(version, c.status == kMXPStatus_NoError ? c.expected : 0xDEADBEEF);
  }
  NumVersion version = 0;
  ASSERT_EQ(NumVersion_FromString("7.6b3", 3, &version), kMXPStatus_NoError);  // the length cuts it to 7.6
  EXPECT_EQ(version, NumVersion_Make(7, 6, 0, kNumVersionStage_Final, 0));
}

// The largest accepted text, 214747.99.99, packs to 2,147,479,999, which is still below 2^31. One
// more in the major part gives 0.
TEST(SourceVersion, ParseCases) {
  struct {
    const char* text;
    uint32_t expected;
  } cases[] = {
      {"1.2.3", 10203},       {" 300", 3000000},    {"214747.99.99", 2147479999u},
      {"214748", 0},          {"1.100", 0},         {"1.2.100", 0},
      {"12.34.56xyz", 123456}, {"", 0},             {"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SourceVersion_FromString(c.text, kSizeCString), c.expected);
  }
}

// Only a comma with a digit after it is skipped, so "1,,2" stops at 1. The 23 nines are 10^23 - 1;
// its low 32 bits are 0xF67FFFFF, which shows that wrapping keeps the low bits.
TEST(StringToInt32, ParseCases) {
  struct {
    const char* text;
    int base;
    int32_t expected;
  } cases[] = {
      {" -1,000", 10, -1000}, {"0x1F", 10, 31},    {"0X1f", 0, 31},       {"017", 0, 15},
      {"09", 0, 9},           {"0b101", 10, 5},    {"101", 2, 5},         {"777", 8, 511},
      {"ff", 16, 255},        {"+42", 0, 42},      {"12abc", 10, 12},     {"1,,2", 10, 1},
      {",1", 10, 0},          {"1,", 10, 1},       {"-5", 16, 0},         {"42", 7, 0},
      {"", 10, 0},            {"0x", 10, 0},       {"2147483647", 10, 2147483647},
      {"-2147483648", 10, INT32_MIN},              {"4294967296", 10, 0},  // wraps, no overflow trap
      {"99999999999999999999999", 10, (int32_t)0xF67FFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringToInt32(c.text, kSizeCString, c.base), c.expected);
  }
  // The length must stop the scan inside a run of digits, where no NUL or other character would
  // end it.
  EXPECT_EQ(StringToInt32("12345", 2, 10), 12);
}
