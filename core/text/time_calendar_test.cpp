/*
 * Pins the calendar conversions to fixed dates and the up-ticks to a clock the test moves by hand.
 * The fixture switches the process to a summer-time zone around each of its tests, so a conversion
 * that consulted local time would miss the expected counts. The split and tick tests do without
 * the fixture because they involve no time zone.
 */
#include "core/text/time_calendar.h"

#include "host/runtime/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

// Every test here runs in a zone with summer time, where a local-time
// calendar conversion of UTC fields is an hour off for half the year.
class TimeInBerlin : public testing::Test {
 protected:
  void SetUp() override {
    // The old value is copied into a string before setenv, which may invalidate the pointer getenv
    // returned. tzset then makes the C library reread TZ.
    const char* old = std::getenv("TZ");
    m_hadTZ = old != nullptr;
    if (old) m_oldTZ = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
  void TearDown() override {
    // An unset TZ and an empty one mean different things, so a variable that was absent is removed
    // again instead of being set to an empty text.
    if (m_hadTZ) setenv("TZ", m_oldTZ.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static struct tm Fields(int year, int month, int day, int hour, int minute, int second, int isdst) {
    struct tm t = {};
    // struct tm counts years from 1900 and months from 0, so July 2024 is stored as 124 and 6.
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isdst;
    return t;
  }

 private:
  bool m_hadTZ = false;
  std::string m_oldTZ;
};

TEST_F(TimeInBerlin, SecondsSince2001OfUTCFieldsIgnoreSummerTime) {
  // July 1 at noon is 181 days and 43,200 seconds after the epoch: 181 * 86,400 + 43,200 =
  // 15,681,600. The last row is the moment when the Unix count itself reaches UINT32_MAX.
  struct {
    int year, month, day, hour, minute, second;
    uint32_t expected;
  } cases[] = {
      {2001, 1, 1, 0, 0, 0, 0},
      {2001, 1, 1, 0, 0, 1, 1},
      {2001, 7, 1, 12, 0, 0, 15681600},      // summer
      {2024, 1, 15, 8, 30, 0, 727000200},    // winter
      {2024, 7, 15, 8, 30, 0, 742725000},    // summer
      {2024, 3, 31, 1, 30, 0, 733541400},    // the hour of the spring change
      {2024, 10, 27, 0, 30, 0, 751681800},   // the hour of the autumn change
      {2106, 2, 7, 6, 28, 15, UINT32_MAX - 978307200u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour);
    // The caller's daylight flag must not matter, so unknown, off and on have to give the same
    // count.
    for (int isdst : {-1, 0, 1}) {
      struct tm fields = Fields(c.year, c.month, c.day, c.hour, c.minute, c.second, isdst);
      uint32_t seconds = 0;
      ASSERT_EQ(Time_SecondsSince2001(&fields, &seconds), kMXPStatus_NoError);
      EXPECT_EQ(seconds, c.expected) << "isdst " << isdst;
    }
  }
}

TEST_F(TimeInBerlin, SecondsSince2001Bounds) {
  // The 7 is a marker: it must survive both range failures, which shows that a failed call leaves
  // the output alone.
  uint32_t seconds = 7;
  struct tm before = Fields(2000, 12, 31, 23, 59, 59, 0);
  EXPECT_EQ(Time_SecondsSince2001(&before, &seconds), kMXPStatus_OutOfRange);
  // 32 bits of seconds last about 136 years, so the range ends in 2137 and 2240 is well past it.
  struct tm past32Bits = Fields(2240, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(Time_SecondsSince2001(&past32Bits, &seconds), kMXPStatus_OutOfRange);
  EXPECT_EQ(seconds, 7u);
  EXPECT_EQ(Time_SecondsSince2001(&before, nullptr), kMXPStatus_BadArgument);
}

TEST_F(TimeInBerlin, SecondsSince2001OfNowIsUTCInSummerAndWinter) {
  struct {
    int64_t unixSeconds;
    uint32_t expected;
  } cases[] = {{742725000 + kTime_UnixSecondsAt2001, 742725000},   // 2024-07-15 08:30 UTC
               {727000200 + kTime_UnixSecondsAt2001, 727000200}};  // 2024-01-15 08:30 UTC
  for (const auto& c : cases) {
    ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(c.unixSeconds)));
    clock.advance(std::chrono::milliseconds(999));  // a fraction of a second does not round up
    uint32_t seconds = 0;
    ASSERT_EQ(Time_SecondsSince2001(nullptr, &seconds), kMXPStatus_NoError);
    EXPECT_EQ(seconds, c.expected);
  }
}

TEST(TimeCalendarSplit, Dates) {
  struct {
    int64_t day;  // day number, 0001-01-01 is day 1
    int year, month, day_;
  } cases[] = {
      {1, 1, 1, 1},
      {730486, 2001, 1, 1},
      {730486 + 365 * 3 + 31 + 27, 2004, 2, 28},  // leap year
      {730486 + 365 * 3 + 31 + 28, 2004, 2, 29},
      {730486 + 365 * 3 + 31 + 29, 2004, 3, 1},
      {730486 + 365 * 3 + 31 + 30, 2004, 3, 2},
      {730486 + 365 * 2 + 31 + 27, 2003, 2, 28},  // common year
      {730486 + 365 * 2 + 31 + 28, 2003, 3, 1},
      {730486 - 1, 2000, 12, 31},
      {730486 - 366 + 31 + 28, 2000, 2, 29},      // a leap century
      {693596 + 31 + 28, 1900, 3, 1},             // 1900 is not a leap year
      {0, 0, 12, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
    // 3723 seconds is 1:02:03, which gives hour, minute and second distinct values, so swapped
    // outputs would show.
    Time_SecondsToDateComponents(c.day * 86400 + 3723, &year, &month, &day, &hour, &minute, &second);
    EXPECT_EQ(year, c.year);
    EXPECT_EQ(month, c.month);
    EXPECT_EQ(day, c.day_);
    EXPECT_EQ(hour, 1);
    EXPECT_EQ(minute, 2);
    EXPECT_EQ(second, 3);
  }
}

TEST(TimeCalendarSplit, DeviceClockPlusOffset) {
  int year, month, day, hour, minute, second;
  Time_SecondsToDateComponents(742725000 + kTime_SecondsFromYear1To2001, &year, &month, &day, &hour, &minute,
                               &second);
  EXPECT_EQ(year, 2024);
  EXPECT_EQ(month, 7);
  EXPECT_EQ(day, 15);
  EXPECT_EQ(hour, 8);
  EXPECT_EQ(minute, 30);
  EXPECT_EQ(second, 0);
  // Second -1 lies before day 0, which is 0000-12-31, so it is the last second of 0000-12-30. The
  // null arguments also check that outputs can be skipped one by one.
  Time_SecondsToDateComponents(-1, &year, nullptr, nullptr, &hour, nullptr, &second);
  EXPECT_EQ(year, 0);
  EXPECT_EQ(hour, 23);
  EXPECT_EQ(second, 59);
}

TEST(UpTicks, FollowTheProgramClock) {
  EXPECT_EQ(Time_UpTicksPerSecond(), 1000000000u);
  ManualClock clock;
  // Only the difference of two readings is compared, so the value the manual clock starts from
  // does not matter.
  uint64_t before = Time_UpTicks();
  clock.advance(std::chrono::seconds(90));
  EXPECT_EQ(Time_UpTicks() - before, 90 * Time_UpTicksPerSecond());
}
