/*
 * Checks timed-access rules in both directions: tables of texts and statuses for formatting and
 * parsing, direct calls of the field and time readers, and a round trip through both. Outputs are
 * preset to markers that no valid result contains, so the failing rows also prove that nothing was
 * written.
 */
#include "core/text/timed_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(TimedAccessFormat, RuleTexts) {
  struct {
    uint32_t mask;
    // Start hour, minute and second, followed by the same three for the end.
    int t[6];
    MXPStatus status;
    const char* expected;
  } cases[] = {
      {127, {8, 0, 0, 17, 30, 0}, kMXPStatus_NoError, "t=8-17:30"},
      {0x1F, {0, 0, 0, 24, 0, 0}, kMXPStatus_NoError, "days=mtwtf--;t=0-24"},
      {0, {0, 0, 0, 0, 0, 0}, kMXPStatus_NoError, "days=-------;t=0-0"},
      {0x60, {7, 5, 9, 7, 5, 9}, kMXPStatus_NoError, "days=-----ss;t=7:05:09-7:05:09"},
      {0x41, {23, 59, 61, 24, 60, 62}, kMXPStatus_NoError, "days=m-----s;t=23:59:61-24:60:62"},
      {128, {0, 0, 0, 1, 0, 0}, kMXPStatus_BadArgument, nullptr},
      {127, {24, 0, 0, 24, 0, 0}, kMXPStatus_OutOfRange, nullptr},
      {127, {0, 60, 0, 1, 0, 0}, kMXPStatus_OutOfRange, nullptr},
      {127, {0, 0, 62, 1, 0, 0}, kMXPStatus_OutOfRange, nullptr},
      {127, {0, 0, 0, 25, 0, 0}, kMXPStatus_OutOfRange, nullptr},
      {127, {-1, 0, 0, 1, 0, 0}, kMXPStatus_OutOfRange, nullptr},
      {127, {9, 0, 0, 8, 59, 0}, kMXPStatus_BadArgument, nullptr},
      {127, {9, 0, 1, 9, 0, 0}, kMXPStatus_BadArgument, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected ? c.expected : "error");
    // Rows that fail must leave this text in place, because the formatter validates before it
    // writes.
    char text[kTimedAccessRuleSize] = "untouched";
    EXPECT_EQ(TimedAccess_FormatRule(c.mask, c.t[0], c.t[1], c.t[2], c.t[3], c.t[4], c.t[5], text), c.status);
    EXPECT_STREQ(text, c.expected ? c.expected : "untouched");
  }
}

TEST(TimedAccessParse, Days) {
  // The row ending in \xc3\xa9 has exactly seven bytes, so it gets past the length check and must
  // be caught by the letter check. "smtwtfs" has valid letters but starts the week on Sunday, so
  // its first letter is already out of place.
  struct {
    const char* rule;
    MXPStatus status;
    uint32_t mask;
  } cases[] = {
      {"days=mtwtf--;t=0-24", kMXPStatus_NoError, 0x1F},
      {"t=8-17", kMXPStatus_NoError, 127},
      {"", kMXPStatus_NoError, 127},
      {"  t=1-2; days=-------", kMXPStatus_NoError, 0},
      {"days=-t-t-s-", kMXPStatus_NoError, 0x2A},
      {"days=Mtwtfss", kMXPStatus_Malformed, 0},
      {"days=mtwtfs", kMXPStatus_Malformed, 0},
      {"days=mtwtfsss", kMXPStatus_Malformed, 0},
      {"days=smtwtfs", kMXPStatus_Malformed, 0},
      {"days=mtwtf\xc3\xa9", kMXPStatus_Malformed, 0},
      {"Days=-------", kMXPStatus_NoError, 127},  // names compare exactly
      {"junk;days=mtwtfss", kMXPStatus_Malformed, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // 999 is above the largest mask, 127, so it cannot be mistaken for a parsed value.
    uint32_t mask = 999;
    EXPECT_EQ(TimedAccess_ParseDays(c.rule, &mask), c.status);
    EXPECT_EQ(mask, c.status == kMXPStatus_NoError ? c.mask : 999u);
  }
}

TEST(TimedAccessParse, TimeRanges) {
  // The 20-digit hour must come out as out of range rather than wrap around to a small number.
  // "t=8:5-9" shows that minutes may have one digit, although the formatter writes two.
  struct {
    const char* rule;
    MXPStatus status;
    int t[6];
  } cases[] = {
      {"t=8:5-9", kMXPStatus_NoError, {8, 5, 0, 9, 0, 0}},
      {"days=mtwtfss;t=23-24", kMXPStatus_NoError, {23, 0, 0, 24, 0, 0}},
      {"t=0-0", kMXPStatus_NoError, {0, 0, 0, 0, 0, 0}},
      {"t=1:02:03-4:05:06;x=y", kMXPStatus_NoError, {1, 2, 3, 4, 5, 6}},
      {"t=24-24", kMXPStatus_OutOfRange, {}},
      {"t=8-25", kMXPStatus_OutOfRange, {}},
      {"t=8-24:61", kMXPStatus_OutOfRange, {}},
      {"t=99999999999999999999-1", kMXPStatus_OutOfRange, {}},
      {"t=8-", kMXPStatus_Malformed, {}},
      {"t=8", kMXPStatus_Malformed, {}},
      {"t=-9", kMXPStatus_Malformed, {}},
      {"t=8:-9", kMXPStatus_Malformed, {}},
      {"t=8-9:", kMXPStatus_Malformed, {}},
      {"t=8-9x", kMXPStatus_Malformed, {}},
      {"t=", kMXPStatus_Malformed, {}},
      {"days=mtwtfss", kMXPStatus_NotFound, {}},
      {"t", kMXPStatus_Malformed, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // A valid time has no negative part, so a -1 still in place after an error shows that the
    // start hour was not stored.
    int t[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(TimedAccess_ParseTimeRange(c.rule, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]), c.status);
    if (c.status == kMXPStatus_NoError) {
      EXPECT_EQ(std::memcmp(t, c.t, sizeof(t)), 0);
    } else {
      EXPECT_EQ(t[0], -1);
    }
  }
}

TEST(TimedAccessParse, FieldsAndTimes) {
  // Covers leading blanks, a blank after a ';' and a last field with an empty value and no closing
  // ';'.
  const char* rule = "  a=1; b=two;c=";
  const char* value = nullptr;
  size_t length = 0;
  const char* next = nullptr;
  ASSERT_EQ(TimedAccess_FindField(rule, "b", &value, &length, &next), kMXPStatus_NoError);
  // The value is not NUL-terminated, since it points into the rule, so the length has to go with
  // it.
  EXPECT_EQ(std::string(value, length), "two");
  EXPECT_STREQ(next, "c=");
  ASSERT_EQ(TimedAccess_FindField(rule, "c", &value, &length, &next), kMXPStatus_NoError);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(TimedAccess_FindField(rule, "d", &value, &length, nullptr), kMXPStatus_NotFound);
  EXPECT_EQ(TimedAccess_FindField(rule, "", &value, &length, nullptr), kMXPStatus_NotFound);
  EXPECT_EQ(TimedAccess_FindField(nullptr, "a", &value, &length, nullptr), kMXPStatus_BadArgument);

  const char* text = "12:34:56 rest";
  int h = 0, m = 0, s = 0;
  const char* after = nullptr;
  ASSERT_EQ(TimedAccess_ParseTime(text, text + std::strlen(text), &h, &m, &s, &after), kMXPStatus_NoError);
  // Packs the three parts into one decimal number, so 12:34:56 compares as 123456.
  EXPECT_EQ(h * 10000 + m * 100 + s, 123456);
  EXPECT_STREQ(after, " rest");
  // The end bounds the parse even inside digits.
  ASSERT_EQ(TimedAccess_ParseTime(text, text + 4, &h, &m, &s, &after), kMXPStatus_NoError);
  // The first four characters are "12:3", so the minutes are 3 and the packed value is 120300.
  EXPECT_EQ(h * 10000 + m * 100 + s, 120300);
  EXPECT_EQ(TimedAccess_ParseTime(text, text, &h, &m, &s, &after), kMXPStatus_Malformed);
  // "12:" ends right after the colon, which must fail instead of counting as zero minutes.
  EXPECT_EQ(TimedAccess_ParseTime(text, text + 3, &h, &m, &s, &after), kMXPStatus_Malformed);
}

TEST(TimedAccess, FormattedRulesParseBack) {
  // No day, Monday alone, every other day from Monday, and all days. The last is written without a
  // "days" field, so it also tests that a missing field reads back as 127.
  for (uint32_t mask : {0u, 1u, 0x55u, 0x7Fu}) {
    char text[kTimedAccessRuleSize];
    ASSERT_EQ(TimedAccess_FormatRule(mask, 6, 30, 15, 22, 0, 0, text), kMXPStatus_NoError);
    uint32_t parsedMask = 0;
    int t[6];
    ASSERT_EQ(TimedAccess_ParseDays(text, &parsedMask), kMXPStatus_NoError);
    ASSERT_EQ(TimedAccess_ParseTimeRange(text, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]), kMXPStatus_NoError);
    EXPECT_EQ(parsedMask, mask);
    EXPECT_EQ(t[0] * 10000 + t[1] * 100 + t[2], 63015);
    // 22:00:00 is written as just "22", so this also covers an end time in its short form.
    EXPECT_EQ(t[3], 22);
  }
}
