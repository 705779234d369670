#pragma once
// Time arithmetic: ticks of the monotonic clock, seconds since 2001-01-01
// 00:00:00 UTC (the device clock's epoch) and the split of a seconds count
// into a Gregorian calendar date. Any thread may call.
#include "host/status.h"

#include <cstdint>
#include <ctime>

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
inline constexpr int64_t kTime_UnixSecondsAt2001 = 978307200;
// Seconds from 0001-01-01 (day 1) to 2001-01-01: add to a 2001-based count
// before Time_SecondsToDateComponents.
inline constexpr int64_t kTime_SecondsFromYear1To2001 = 63113990400;

// Ticks of the monotonic clock per second, computed once from its timebase;
// 1,000,000,000 when the timebase cannot be used.
uint64_t Time_UpTicksPerSecond();

// The monotonic clock's ticks now.
uint64_t Time_UpTicks();

// Seconds since 2001-01-01 00:00:00 UTC of `calendarTime`, whose fields are
// UTC (tm_isdst is ignored), or of now when it is null. Daylight saving time
// never shifts the count. -6705 without `outSeconds`; -6700 when the clock or
// the conversion fails; -6710 for a time before 2001 or past the 32-bit range.
MXPStatus Time_SecondsSince2001(const struct tm* calendarTime, uint32_t* outSeconds);

// Splits `seconds` (86,400 × day number, 0001-01-01 being day 1, plus the
// time of day) into the proleptic Gregorian year, month (1-12), day (1-31),
// hour, minute and second. Every out-parameter may be null.
void Time_SecondsToDateComponents(int64_t seconds, int* outYear, int* outMonth, int* outDay, int* outHour,
                                  int* outMinute, int* outSecond);
