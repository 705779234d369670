/*
 * Reads the monotonic clock's rate and count, turns UTC fields or the current time into a 32-bit
 * count from 2001, and splits a seconds count into a date and time of day. The conversion refuses
 * a time it cannot represent instead of clamping it, and writes its result only on success. The
 * split is pure integer arithmetic with no failure path. No call depends on an earlier one.
 */
#include "core/text/time_calendar.h"

#include "core/log/log.h"
#include "host/runtime/clock.h"

#include <cerrno>

WB_LOG_CATEGORY_DEFINE(time_calendar, "time_calendar", kLogLevelOff, 0);

uint64_t Time_UpTicksPerSecond() {
  // The clock's tick lasts period::num / period::den seconds.
  using Period = MonotonicClock::period;
  static const uint64_t ticksPerSecond =
      (Period::num == 0 || Period::den == 0) ? UINT64_C(1000000000) : (uint64_t)(Period::den / Period::num);
  return ticksPerSecond;
}

uint64_t Time_UpTicks() { return (uint64_t)Clock_MonotonicNow().time_since_epoch().count(); }

MXPStatus Time_SecondsSince2001(const struct tm* calendarTime, uint32_t* outSeconds) {
  if (!outSeconds) {
    WB_LOG(time_calendar, kLogLevelError, "### seconds since 2001: no out-parameter\n");
    return kMXPStatus_BadArgument;
  }
  int64_t unixSeconds;
  if (calendarTime) {
    // A UTC calendar conversion: a local-time one would read the fields in
    // the zone's standard or summer offset and shift the count by an hour.
    struct tm fields = *calendarTime;
    fields.tm_isdst = 0;
    // -1 is also the valid result for 1969-12-31 23:59:59, so only errno, cleared beforehand,
    // tells a failure apart. That valid time then fails the range check below.
    errno = 0;
    time_t converted = timegm(&fields);
    if (converted == (time_t)-1 && errno != 0) {
      WB_LOG(time_calendar, kLogLevelError, "### seconds since 2001: calendar conversion failed\n");
      return kMXPStatus_ConversionFailed;
    }
    unixSeconds = (int64_t)converted;
  } else {
    auto sinceUnix = Clock_WallNow().time_since_epoch();
    unixSeconds = (int64_t)std::chrono::floor<std::chrono::seconds>(sinceUnix).count();
  }
  int64_t since2001 = unixSeconds - kTime_UnixSecondsAt2001;
  if (since2001 < 0 || since2001 > (int64_t)UINT32_MAX) {
    WB_LOG(time_calendar, kLogLevelError, "### seconds since 2001: %lld out of range\n", (long long)since2001);
    return kMXPStatus_OutOfRange;
  }
  *outSeconds = (uint32_t)since2001;
  return kMXPStatus_NoError;
}

// Rounds toward minus infinity, where C++ division rounds toward zero. Second -1 thus falls on day
// -1 at second 86399, not on day 0 at a negative time.
static int64_t _FloorDivide(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void Time_SecondsToDateComponents(int64_t seconds, int* outYear, int* outMonth, int* outDay, int* outHour,
                                  int* outMinute, int* outSecond) {
  int64_t dayNumber = _FloorDivide(seconds, 86400);
  int64_t secondOfDay = seconds - dayNumber * 86400;
  // Days from 0000-03-01, so that the leap day ends each 400-year era's year.
  int64_t z = dayNumber - 1 + 306;
  // Day 1 gives z 306, era 0, year of era 0, day of year 306 and month index 10, which is January
  // 1. January and February belong to the March-based year before, hence the 1 added to give year
  // 1.
  int64_t era = _FloorDivide(z, 146097);
  int64_t dayOfEra = z - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 is March
  int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  if (outYear) *outYear = (int)year;
  if (outMonth) *outMonth = (int)month;
  if (outDay) *outDay = (int)day;
  if (outHour) *outHour = (int)(secondOfDay / 3600);
  if (outMinute) *outMinute = (int)(secondOfDay / 60 % 60);
  if (outSecond) *outSecond = (int)(secondOfDay % 60);
}
