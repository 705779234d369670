#include "host/values/civil_days.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Fields as 4-bit months, 5-bit days and 6-bit minutes and seconds can carry
// them, in range or not, against the C library's own UTC conversion.
TEST(CivilDays, UTCSecondsCarryOutOfRangeFieldsAsTimegmDoes) {
  const int years[] = {1, 1600, 1899, 1900, 1969, 1970, 2000, 2001, 2024, 2100, 9999};
  for (int year : years) {
    for (int month0 = -1; month0 <= 14; ++month0) {
      for (int day : {0, 1, 28, 29, 31}) {
        for (int hms : {0, 23, 31, 59, 63}) {
          struct tm fields = {};
          fields.tm_year = year - 1900;
          fields.tm_mon = month0;
          fields.tm_mday = day;
          fields.tm_hour = hms % 32;
          fields.tm_min = hms;
          fields.tm_sec = hms;
          const time_t expected = timegm(&fields);
          EXPECT_EQ(CivilDays_UTCSeconds(year, month0, day, hms % 32, hms, hms), expected)
              << year << "-" << month0 << "-" << day << " " << hms;
        }
      }
    }
  }
}

TEST(CivilDays, DaysRoundTripAcrossEras) {
  for (int64_t days = -800000; days <= 3000000; days += 997) {
    const CivilDate date = CivilDays_ToDate(days);
    EXPECT_EQ(CivilDays_FromDate(date.year, date.month, date.day), days);
  }
  static_assert(CivilDays_FromDate(1970, 1, 1) == 0);
  static_assert(CivilDays_FromDate(2001, 1, 1) == 11323);
}

}  // namespace
