#pragma once
// The text form of a timed-access rule as base stations store it: fields
// name=value separated by ';', "days" (seven characters "mtwtfss", Monday
// first, '-' for an excluded day; absent means every day) and "t" (start and
// end time joined by '-', each hours[:minutes[:seconds]]). Plain functions;
// any thread may call.
#include "host/status.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kTimedAccessRuleSize = 64;

// Day mask: Monday 0x01 ... Sunday 0x40.
inline constexpr uint32_t kTimedAccessEveryDay = 0x7F;

// The seven day letters of a mask of at most 127 ('-' for a day not set),
// NUL-terminated, into `outDays` (8 bytes).
void TimedAccess_FormatDays(uint32_t dayMask, char* outDays);

// Writes the rule text into `outText` (kTimedAccessRuleSize bytes): "t=..."
// for every day, else "days=...;t=...". -6705 for a mask above 127 or a start
// after the end; -6710 for a time out of bounds (start below 24:60:62, end up
// to 24:60:62).
MXPStatus TimedAccess_FormatRule(uint32_t dayMask, int startHour, int startMinute, int startSecond, int endHour,
                                 int endMinute, int endSecond, char* outText);

// Finds the field `name` of the NUL-terminated `rule`: its value and length,
// and the position after its ';'. -6727 when no field has the name, -6742 for
// a field without '='.
MXPStatus TimedAccess_FindField(const char* rule, const char* name, const char** outValue, size_t* outLength,
                                const char** outNext);

// The day mask of the "days" field, or 127 without one; -6742 for a bad value.
MXPStatus TimedAccess_ParseDays(const char* rule, uint32_t* outDayMask);

// The times of the "t" field (its search status when it is missing); -6742
// when malformed, -6710 out of bounds.
MXPStatus TimedAccess_ParseTimeRange(const char* rule, int* outStartHour, int* outStartMinute,
                                     int* outStartSecond, int* outEndHour, int* outEndMinute, int* outEndSecond);

// One time hours[:minutes[:seconds]] from [start, end); missing parts are 0.
// -6742 when there is no hour or a ':' has no digits. `outPosition` gets the
// first character after the time.
MXPStatus TimedAccess_ParseTime(const char* start, const char* end, int* outHour, int* outMinute, int* outSecond,
                                const char** outPosition);
