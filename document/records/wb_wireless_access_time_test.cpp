/*
 * Checks that rules read into menu choices and times and write back as expected, and that a rule
 * the menu cannot show survives until a value is edited. Most tests fix the first weekday, so that
 * menu indexes do not depend on the machine's locale. Times are built and read as dates, which
 * also exercises the conversion between dates and seconds of the day.
 */
#include "document/records/wb_wireless_access_time.h"

#include <gtest/gtest.h>

namespace {

// Reads the times back through the date properties and prints them without padding, so nine to
// five is "9:0:0-17:0:0".
QString Times(const WBWirelessAccessTime& time) {
  int h1, m1, s1, h2, m2, s2;
  WBWirelessAccessTime::timeOfDay(time.beginTime(), &h1, &m1, &s1);
  WBWirelessAccessTime::timeOfDay(time.endTime(), &h2, &m2, &s2);
  return QString("%1:%2:%3-%4:%5:%6").arg(h1).arg(m1).arg(s1).arg(h2).arg(m2).arg(s2);
}

TEST(WBWirelessAccessTime, RulesReadIntoTheMenuAndWriteBack) {
  // The written text may differ from the rule read: spaces go away, as the row with leading blanks
  // shows, and every day is written without a days part.
  struct {
    const char* rule;
    uint daySelection;
    int coarse;
    const char* times;
    const char* written;
  } cases[] = {
      {"t=0-0", WBWirelessAccessTime::kEveryDayIndex, 0, "0:0:0-0:0:0", "t=0-0"},
      {"days=-------;t=0-0", WBWirelessAccessTime::kNoAccessIndex, 0, "0:0:0-0:0:0", "days=-------;t=0-0"},
      {"days=mtwtf--;t=9-17", WBWirelessAccessTime::kWeekdaysIndex, 1, "9:0:0-17:0:0", "days=mtwtf--;t=9-17"},
      {"days=-----ss;t=8:30-22:15", WBWirelessAccessTime::kWeekendIndex, 1, "8:30:0-22:15:0",
       "days=-----ss;t=8:30-22:15"},
      {"  days=--w----; t=0:00:05-23:59:59", 3, 1, "0:0:5-23:59:59", "days=--w----;t=0:00:05-23:59:59"},
      // The end of the day stays the end of the day.
      {"days=mtwtf--;t=9-24", WBWirelessAccessTime::kWeekdaysIndex, 1, "9:0:0-24:0:0", "days=mtwtf--;t=9-24"},
  };
  for (const auto& c : cases) {
    // Monday comes first, which makes index 3 Wednesday, "--w----".
    WBWirelessAccessTime time(2);
    time.parseString(c.rule);
    EXPECT_EQ(time.daySelection(), c.daySelection) << c.rule;
    EXPECT_EQ(time.coarseTimeSelection(), c.coarse) << c.rule;
    EXPECT_EQ(Times(time), c.times) << c.rule;
    EXPECT_EQ(time.description(), c.written) << c.rule;
    EXPECT_FALSE(time.keepsStoredRule()) << c.rule;
    // The copy has to compose the same text from its own menu and values.
    EXPECT_EQ(time.copy()->description(), c.written) << c.rule;
  }
}

TEST(WBWirelessAccessTime, AFreshObjectIsEveryDayNineToFiveAndALateStartCannotBeWritten) {
  WBWirelessAccessTime time;
  EXPECT_EQ(time.description(), "t=9-17");
  EXPECT_EQ(time.daySelection(), WBWirelessAccessTime::kEveryDayIndex);
  // The start moves to 17:00 while the end is still 17:00; the next line makes the end earlier
  // than the start, and no rule can be written.
  time.setBeginTime(WBWirelessAccessTime::dateWithDailyHourMinuteSecond(17, 0, 0));
  time.setEndTime(WBWirelessAccessTime::dateWithDailyHourMinuteSecond(9, 0, 0));
  EXPECT_EQ(time.description(), "");
  // Back from all day, the window starts over at nine to five.
  time.setCoarseTimeSelection(0);
  // All day ignores the stored times, so a rule can be written again although the start is still
  // later than the end.
  EXPECT_EQ(time.description(), "t=0-0");
  time.setCoarseTimeSelection(1);
  EXPECT_EQ(time.description(), "t=9-17");
}

TEST(WBWirelessAccessTime, ARuleTheMenuCannotShowIsKeptUntilTheUserChangesIt) {
  struct {
    const char* rule;
    const char* customDays;
    const char* afterEdit;  // once the user picks 10:00 as the start
  } cases[] = {
      {"days=m-w-f--;t=9-17", "m-w-f--", "days=m-w-f--;t=10-17"},
      // An unreadable day set grants no day, also once edited.
      {"days=mtwtfsX;t=9-17", "-------", "days=-------;t=10-17"},
      {"days=mtwtf--;t=9-25", nullptr, "days=mtwtf--;t=10-17"},
  };
  for (const auto& c : cases) {
    WBWirelessAccessTime time(2);
    time.parseString(c.rule);
    EXPECT_TRUE(time.keepsStoredRule()) << c.rule;
    EXPECT_EQ(time.description(), c.rule) << c.rule;
    EXPECT_EQ(time.copy()->description(), c.rule) << c.rule;
    // The last row has no custom days: its day set reads and only the hour 25 fails, so the
    // selection stays on the weekdays entry.
    if (c.customDays) {
      EXPECT_EQ(time.daySelection(), WBWirelessAccessTime::kCustomIndex) << c.rule;
      EXPECT_EQ(time.daySelectionValues().value(int(WBWirelessAccessTime::kCustomIndex)), c.customDays) << c.rule;
    }
    // The start is 9:00 in all three rows, read or left at its default, so 10:00 is a real change.
    // Setting 9:00 again would return early and keep the text.
    time.setBeginTime(WBWirelessAccessTime::dateWithDailyHourMinuteSecond(10, 0, 0));
    EXPECT_FALSE(time.keepsStoredRule()) << c.rule;
    // Composed from the values now: a custom day set is still written, while the end stays at
    // 17:00 even where the times did not read.
    EXPECT_EQ(time.description(), c.afterEdit) << c.rule;
  }
}

TEST(WBWirelessAccessTime, TheSingleDaysFollowTheFirstWeekday) {
  const QStringList mondayFirst = {"-------", "m------", "-t-----", "--w----", "---t---", "----f--",
                                   "-----s-", "------s", "mtwtf--", "-----ss", "mtwtfss"};
  EXPECT_EQ(WBWirelessAccessTime(2).daySelectionValues(), mondayFirst);
  const QStringList sundayFirst = {"-------", "------s", "m------", "-t-----", "--w----", "---t---",
                                   "----f--", "-----s-", "mtwtf--", "-----ss", "mtwtfss"};
  EXPECT_EQ(WBWirelessAccessTime(1).daySelectionValues(), sundayFirst);
  WBWirelessAccessTime sunday(1);
  // With Sunday first, the single day Sunday sits at index 1 and must be found there, not at its
  // Monday-first place, 7.
  sunday.parseString("days=------s;t=0-0");
  EXPECT_EQ(sunday.daySelection(), 1u);
}

TEST(WBWirelessAccessTime, OnlyWeekdaysAndTheWeekendHaveADayPhrase) {
  WBWirelessAccessTime time(2);
  // A fresh object stands on every day, which has no phrase.
  EXPECT_EQ(time.daySelectionDescription(), "");
  time.setDaySelection(WBWirelessAccessTime::kWeekdaysIndex);
  EXPECT_EQ(time.daySelectionDescription(), "Monday to Friday");
  time.setDaySelection(WBWirelessAccessTime::kWeekendIndex);
  EXPECT_EQ(time.daySelectionDescription(), "Saturday and Sunday");
  // Leaving the weekend for a single day, here Wednesday, must clear the phrase.
  time.setDaySelection(3);
  EXPECT_EQ(time.daySelectionDescription(), "");
}

TEST(WBWirelessAccessTime, TimesCompareByHourThenMinute) {
  auto at = WBWirelessAccessTime::dateWithDailyHourMinuteSecond;
  EXPECT_EQ(WBWirelessAccessTime::compareTime(at(9, 0, 0), at(9, 1, 0)), 1);
  EXPECT_EQ(WBWirelessAccessTime::compareTime(at(17, 0, 0), at(9, 0, 0)), -1);
  // 59 seconds stay within the same minute, so the two times count as equal.
  EXPECT_EQ(WBWirelessAccessTime::compareTime(at(9, 0, 0), at(9, 0, 59)), 0);
  // 24:00 counts as minute 1440, after 1439. Read as 0:00 it would come first and the result would
  // be -1.
  EXPECT_EQ(WBWirelessAccessTime::compareTime(at(23, 59, 0), at(24, 0, 0)), 1);
}

}  // namespace
