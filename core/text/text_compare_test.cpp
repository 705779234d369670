#include "core/text/text_compare.h"

#include <gtest/gtest.h>

static int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextCompare, ByLengthAndCase) {
  struct {
    const char* text;
    size_t length;
    const char* other;
    int noCase, exact;
  } cases[] = {
      {"abc", kSizeCString, "abc", 0, 0},   {"ABC", 3, "abc", 0, -1},  {"abcdef", 3, "abc", 0, 0},
      {"ab", kSizeCString, "abc", -1, -1},  {"abd", 3, "abc", 1, 1},   {"x", 0, "", 0, 0},
      {"x", 0, "a", -1, -1},                {"\xc3\xa9", 2, "\xc3\xa9", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Sign(TextCompareNoCase(c.text, c.length, c.other)), c.noCase);
    EXPECT_EQ(Sign(TextCompare(c.text, c.length, c.other)), c.exact);
  }
}

TEST(TextCompare, PrefixLengthFindAndCopy) {
  EXPECT_EQ(TextHasPrefix("wvconfig://x", kSizeCString, "wvconfig:"), 0);
  EXPECT_NE(TextHasPrefix("wvconf", kSizeCString, "wvconfig:"), 0);
  EXPECT_NE(TextHasPrefix("WVCONFIG:", kSizeCString, "wvconfig:"), 0);
  EXPECT_EQ(TextHasPrefix("abc", 2, "abc") < 0, true);

  EXPECT_EQ(TextLengthN("abcdef", 4), 4u);
  EXPECT_EQ(TextLengthN("ab", 4), 2u);

  const char* hay = "Base Station WAVEbox";
  EXPECT_EQ(TextFindNoCase(hay, "wavebox"), hay + 13);
  EXPECT_EQ(TextFindNoCase(hay, ""), hay);
  EXPECT_EQ(TextFindNoCase(hay, nullptr), hay);
  EXPECT_EQ(TextFindNoCase(hay, "boxes"), nullptr);

  auto copy = StringCopyN("abcdef", 3);
  ASSERT_TRUE(copy);
  EXPECT_STREQ(copy.get(), "abc");
  EXPECT_STREQ(StringCopyN("ab", 10).get(), "ab");
  EXPECT_EQ(StringCopyN(nullptr, 10), nullptr);
}
