#pragma once
// Days since 1970-01-01 of proleptic Gregorian dates, and back: calendar
// arithmetic without the C library's time-zone machinery.
#include <cstdint>

struct CivilDate {
  int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

constexpr int64_t CivilDays_FromDate(int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

constexpr CivilDate CivilDays_ToDate(int64_t days) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned mp = (5 * dayOfYear + 2) / 153;
  const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Seconds since 1970 UTC of calendar fields counted as timegm counts them:
// months, days, hours, minutes and seconds outside their ranges carry into
// the next larger field. `month0` counts from 0, `day` from 1.
constexpr int64_t CivilDays_UTCSeconds(int64_t year, int64_t month0, int64_t day, int64_t hour,
                                       int64_t minute, int64_t second) {
  year += (month0 >= 0 ? month0 : month0 - 11) / 12;
  month0 -= ((month0 >= 0 ? month0 : month0 - 11) / 12) * 12;
  const int64_t days = CivilDays_FromDate(year, static_cast<unsigned>(month0) + 1, 1) + day - 1;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}
