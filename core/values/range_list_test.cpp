/*
 * Runs the range-list functions on tables of short texts and compares statuses and parsed arrays.
 * The overlap cases go through both the text and the array entry point, which must agree. Further
 * cases cover missing arguments and arrays whose entries lack a number or hold it in another form.
 */
#include "core/values/range_list.h"

#include "core/values/cf_build_format.h"
#include "core/values/values_test_support.h"

#include <gtest/gtest.h>

using wb::testing::Describe;
using wb::ValuePtr;

namespace {

TEST(RangeList, Parses) {
  struct {
    const char* text;
    // The array as text, in the order the items were written: parsing swaps the ends of a reversed
    // range but neither sorts nor merges.
    const char* expected;
  } cases[] = {
      {" 7 , 1-5", "[{begin=7,end=7},{begin=1,end=5}]"},
      {"5-1", "[{begin=1,end=5}]"},
      {"1 - 5\t8,9", "[{begin=1,end=5},{begin=8,end=8},{begin=9,end=9}]"},
      {"", "[]"},
      {"  ", "[]"},
      {"0-4294967295", "[{begin=0,end=4294967295}]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ValuePtr array;
    ASSERT_EQ(RangeList_CreateArrayFromString(c.text, &array), kMXPStatus_NoError);
    EXPECT_EQ(Describe(array.get()), c.expected);
  }
  // Without an output the text is only checked.
  EXPECT_EQ(RangeList_CreateArrayFromString("1-5", nullptr), kMXPStatus_NoError);
}

TEST(RangeList, RefusesMalformedAndOverflowingText) {
  struct {
    const char* text;
    MXPStatus status;
  } cases[] = {
      {"1-", kMXPStatus_Malformed},
      {"a", kMXPStatus_Malformed},
      {"1,,2", kMXPStatus_Malformed},
      {"-3", kMXPStatus_Malformed},
      {"1-x", kMXPStatus_Malformed},
      {"4294967296", kMXPStatus_OutOfRange},
      {"1-99999999999999999999999", kMXPStatus_OutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts as a string, so the check below proves that a refused text did not replace the
    // caller's value.
    ValuePtr array = wb::MakeString("untouched");
    EXPECT_EQ(RangeList_CreateArrayFromString(c.text, &array), c.status);
    EXPECT_TRUE(array->isString());
  }
  EXPECT_EQ(RangeList_CreateArrayFromString(nullptr, nullptr), kMXPStatus_BadArgument);
}

TEST(RangeList, CompareSpans) {
  EXPECT_EQ(RangeList_CompareSpans("1-5", "10-14"), kMXPStatus_NoError);
  // "14-10" is swapped to {10, 14} with span 4, matching 1-5; the 3 has span 0, as has the 7.
  EXPECT_EQ(RangeList_CompareSpans("1-5,7", "14-10 3"), kMXPStatus_NoError);
  // Span 4 against span 5.
  EXPECT_EQ(RangeList_CompareSpans("1-5", "10-15"), kMXPStatus_OutOfRange);
  EXPECT_EQ(RangeList_CompareSpans("1-5", "1-5,7"), kMXPStatus_CountMismatch);
  EXPECT_EQ(RangeList_CompareSpans("1-5", "x"), kMXPStatus_Malformed);
}

TEST(RangeList, Overlap) {
  struct {
    const char* text;
    const char* other;
    MXPStatus status;
  } cases[] = {
      {"100-200", "150-250", kMXPStatus_InUse},
      {"100-200", "201-300", kMXPStatus_NoError},
      {"5", "1-10", kMXPStatus_InUse},
      {"1-3,20", "4-19,21", kMXPStatus_NoError},
      {"1-3,20", "4-19,20", kMXPStatus_InUse},
      {"200-100", "100", kMXPStatus_InUse},
      {"", "1-10", kMXPStatus_NoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.other);
    EXPECT_EQ(RangeList_CheckOverlap(c.text, c.other), c.status);
    // The same second list as an array, which must give the same answer as its text.
    ValuePtr others;
    ASSERT_EQ(RangeList_CreateArrayFromString(c.other, &others), kMXPStatus_NoError);
    EXPECT_EQ(RangeList_CheckOverlapWithArray(c.text, others.get()), c.status);
  }
  EXPECT_EQ(RangeList_CheckOverlap(nullptr, "1"), kMXPStatus_BadArgument);
  EXPECT_EQ(RangeList_CheckOverlap("1", nullptr), kMXPStatus_BadArgument);
}

TEST(RangeList, OverlapWithArrayReadsEachEntry) {
  ValuePtr noEnd, textNumbers, notArray;
  ASSERT_EQ(CFCreateWithFormat(&noEnd, "[{begin=%i}]", 1), kMXPStatus_NoError);
  // Here the numbers are part of the format text instead of %i arguments; 15 lies within 10 to 20,
  // so the overlap is found only if both are read as numbers.
  ASSERT_EQ(CFCreateWithFormat(&textNumbers, "[{begin=10;end=20;}]"), kMXPStatus_NoError);
  ASSERT_EQ(CFCreateWithFormat(&notArray, "{begin=%iend=%i}", 1, 2), kMXPStatus_NoError);
  // "begin" is present, so this status comes from reading the absent "end".
  EXPECT_EQ(RangeList_CheckOverlapWithArray("1", noEnd.get()), kMXPStatus_NotFound);
  EXPECT_EQ(RangeList_CheckOverlapWithArray("15", textNumbers.get()), kMXPStatus_InUse);
  EXPECT_EQ(RangeList_CheckOverlapWithArray("1", notArray.get()), kMXPStatus_WrongKind);
  EXPECT_EQ(RangeList_CheckOverlapWithArray("1", nullptr), kMXPStatus_BadArgument);
}

}  // namespace
