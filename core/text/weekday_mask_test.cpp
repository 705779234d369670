/*
 * Checks both directions against fixed tables, then sends each mask from 0 to 127 through both
 * functions in turn.
 */
#include "core/text/weekday_mask.h"

#include <gtest/gtest.h>

#include <string>

// A rule that names no day and a rule that cannot be read both give 0, so the result alone does
// not tell them apart.
TEST(WeekdayMask, FromRuleTexts) {
  struct {
    const char* rule;
    uint32_t mask;
  } cases[] = {
      {"t=0-0", 127},
      {"days=-------;t=0-0", 0},
      {"days=mtwtf--;t=9-17", 31},
      {"t=8:30-22:15; days=-----ss", 96},
      {"days=m-w-f--", 0x15},
      {"days=mtwtfss", 127},
      // Unreadable rules grant no day.
      {"days=mtwtf-;t=9-17", 0},
      {"days=MTWTF--;t=9-17", 0},
      {"days=mtwtfs?", 0},
      {"garbage;t=0-0", 0},
      {nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule ? c.rule : "(none)");
    EXPECT_EQ(WeekdayMask_FromDaysString(c.rule), c.mask);
  }
}

TEST(WeekdayMask, DayTextOfEveryMaskReadsBackAsTheSameMask) {
  for (uint32_t mask = 0; mask <= 127; ++mask) {
    wb::Ref<wb::String> days = WeekdayMask_CopyDayString(mask);
    ASSERT_TRUE(days) << mask;
    ASSERT_EQ(days->size(), 7u) << mask;
    // The day text is not a rule by itself, so the field name is put in front before it is parsed.
    EXPECT_EQ(WeekdayMask_FromDaysString(("days=" + days->str()).c_str()), mask) << days->str();
  }
  // 128 is the first value that needs an eighth bit.
  EXPECT_FALSE(WeekdayMask_CopyDayString(128));
}

TEST(WeekdayMask, DayTexts) {
  struct {
    uint32_t mask;
    const char* days;
  } cases[] = {
      {0, "-------"}, {1, "m------"}, {8, "---t---"}, {64, "------s"}, {31, "mtwtf--"},
      {96, "-----ss"}, {127, "mtwtfss"}, {0x15, "m-w-f--"}, {0x41, "m-----s"},
  };
  for (const auto& c : cases) EXPECT_EQ(WeekdayMask_CopyDayString(c.mask)->str(), c.days) << c.mask;
}
