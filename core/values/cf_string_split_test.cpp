/*
 * Compares the split pieces, described as one line of text, with the expected list. The cases
 * cover empty pieces at the start, middle and end, separators of several bytes, overlapping
 * matches, and a missing string or separator.
 */
#include "core/values/cf_string_split.h"

#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

using wb::testing::Describe;

namespace {

TEST(CFStringCreateArraySplitBy, SplitsIntoPieces) {
  struct {
    const char* text;
    const char* separator;
    const char* expected;
  } cases[] = {
      {"a,,b", ",", "[\"a\",\"\",\"b\"]"},
      {",a,", ",", "[\"\",\"a\",\"\"]"},
      {"", ",", "[\"\"]"},
      {"abc", ",", "[\"abc\"]"},
      {"a::b:::c", "::", "[\"a\",\"b\",\":c\"]"},
      {"Küche—Bad", "—", "[\"Küche\",\"Bad\"]"},
      // An empty separator separates nothing: one piece, and the call ends.
      {"abc", "", "[\"abc\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
    // The temporary strings live until this statement ends, which is long enough for the call.
    auto pieces = CFStringCreateArraySplitBy(wb::MakeString(c.text).get(), wb::MakeString(c.separator).get());
    ASSERT_TRUE(pieces);
    EXPECT_EQ(Describe(pieces.get()), c.expected);
  }
  // No string gives no pieces, unlike the empty string above, which gives one empty piece.
  EXPECT_EQ(Describe(CFStringCreateArraySplitBy(nullptr, wb::MakeString(",").get()).get()), "[]");
  EXPECT_EQ(Describe(CFStringCreateArraySplitBy(wb::MakeString("a,b").get(), nullptr).get()), "[\"a,b\"]");
}

}  // namespace
