/*
 * Writes timed-access rules as text and reads them back. Formatting checks all its input before it
 * touches the buffer. Parsing goes through TimedAccess_FindField, which returns a slice of the
 * caller's text; the days and time-range parsers then read that slice and store results only once
 * all of it has passed. A start time has stricter bounds than an end time, and both directions
 * share the same two bounds checks.
 */
#include "core/text/timed_access.h"

#include "core/text/text_log_internal.h"

#include <cstdio>
#include <cstring>

// The index of a letter is its bit in the day mask. 't' and 's' each occur twice, so only the
// position tells which day is meant.
static const char kDayLetters[] = "mtwtfss";

namespace {
struct TimeOfDay {
  int hour = 0, minute = 0, second = 0;
};
}  // namespace

// Equal times are not "after", so a rule may start and end at the same moment.
static bool _TimeIsAfter(const TimeOfDay& a, const TimeOfDay& b) {
  if (a.hour != b.hour) return a.hour > b.hour;
  if (a.minute != b.minute) return a.minute > b.minute;
  return a.second > b.second;
}

static bool _StartInBounds(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 62;
}

// Unlike for a start, the upper limits are inclusive, so that 24 can stand for the end of the day.
// Each part is checked on its own, so 24:60:62 passes.
static bool _EndInBounds(const TimeOfDay& t) {
  return t.hour >= 0 && t.hour <= 24 && t.minute >= 0 && t.minute <= 60 && t.second >= 0 && t.second <= 62;
}

// Drops zero parts from the right only: 8:00:00 becomes "8" and 17:30:00 becomes "17:30", but
// 7:00:09 keeps its minutes, since without them the 9 would read as minutes.
static int _FormatTime(char* out, size_t size, const TimeOfDay& t) {
  if (t.second != 0) return std::snprintf(out, size, "%d:%02d:%02d", t.hour, t.minute, t.second);
  if (t.minute != 0) return std::snprintf(out, size, "%d:%02d", t.hour, t.minute);
  return std::snprintf(out, size, "%d", t.hour);
}

void TimedAccess_FormatDays(uint32_t dayMask, char* outDays) {
  for (int i = 0; i < 7; ++i) outDays[i] = (dayMask & (1u << i)) ? kDayLetters[i] : '-';
  outDays[7] = '\0';
}

MXPStatus TimedAccess_FormatRule(uint32_t dayMask, int startHour, int startMinute, int startSecond, int endHour,
                                 int endMinute, int endSecond, char* outText) {
  TimeOfDay start{startHour, startMinute, startSecond}, end{endHour, endMinute, endSecond};
  if (!outText || dayMask > kTimedAccessEveryDay) return TextParse_Fail("timed access: bad day mask", kMXPStatus_BadArgument);
  if (!_StartInBounds(start) || !_EndInBounds(end)) return TextParse_Fail("timed access: time out of bounds", kMXPStatus_OutOfRange);
  if (_TimeIsAfter(start, end)) return TextParse_Fail("timed access: start after end", kMXPStatus_BadArgument);

  // The snprintf results are added up unchecked because the bounds above cap the text: 15
  // characters for "days=-------;t=", 17 for "23:59:61-24:60:62" and a NUL make 33 of the 64
  // bytes.
  size_t used = 0;
  if (dayMask == kTimedAccessEveryDay) {
    used += (size_t)std::snprintf(outText, kTimedAccessRuleSize, "t=");
  } else {
    char days[8];
    TimedAccess_FormatDays(dayMask, days);
    used += (size_t)std::snprintf(outText, kTimedAccessRuleSize, "days=%s;t=", days);
  }
  used += (size_t)_FormatTime(outText + used, kTimedAccessRuleSize - used, start);
  // Overwrites the NUL that ended the start time; formatting the end time writes a new one.
  outText[used++] = '-';
  _FormatTime(outText + used, kTimedAccessRuleSize - used, end);
  return kMXPStatus_NoError;
}

static inline bool _IsBlank(char c) { return c == ' ' || c == '\t'; }

// Checks fields from left to right and stops at the first match, so a field without '=' is an
// error only when it comes before the wanted one. Blanks are skipped before a name but count as
// part of it before the '='.
MXPStatus TimedAccess_FindField(const char* rule, const char* name, const char** outValue, size_t* outLength,
                                const char** outNext) {
  if (!rule || !name) return TextParse_Fail("timed access: no rule", kMXPStatus_BadArgument);
  size_t nameLength = std::strlen(name);
  const char* p = rule;
  for (;;) {
    while (_IsBlank(*p)) ++p;
    if (*p == '\0') return kMXPStatus_NotFound;
    const char* fieldEnd = std::strchr(p, ';');
    if (!fieldEnd) fieldEnd = p + std::strlen(p);
    // The search stops at the field's end. Otherwise "junk;days=mtwtfss" would borrow the '=' of
    // the second field and pass as well formed.
    const char* equals = static_cast<const char*>(std::memchr(p, '=', (size_t)(fieldEnd - p)));
    if (!equals) return TextParse_Fail("timed access: field without '='", kMXPStatus_Malformed);
    // After the last field this stays on the NUL, so the next round ends with not found instead of
    // reading past the text.
    const char* next = *fieldEnd == ';' ? fieldEnd + 1 : fieldEnd;
    if ((size_t)(equals - p) == nameLength && std::memcmp(p, name, nameLength) == 0) {
      if (outValue) *outValue = equals + 1;
      if (outLength) *outLength = (size_t)(fieldEnd - equals - 1);
      if (outNext) *outNext = next;
      return kMXPStatus_NoError;
    }
    p = next;
  }
}

MXPStatus TimedAccess_ParseDays(const char* rule, uint32_t* outDayMask) {
  const char* value;
  size_t length;
  MXPStatus status = TimedAccess_FindField(rule, "days", &value, &length, nullptr);
  if (status == kMXPStatus_NotFound) {
    if (outDayMask) *outDayMask = kTimedAccessEveryDay;
    return kMXPStatus_NoError;
  }
  if (status != kMXPStatus_NoError) return status;
  if (length != 7) return TextParse_Fail("timed access: days not 7 characters", kMXPStatus_Malformed);
  uint32_t mask = 0;
  for (int i = 0; i < 7; ++i) {
    // A letter counts only in its own place: "-t-t-s-" sets bits 1, 3 and 5, giving 0x2A.
    if (value[i] == kDayLetters[i]) mask |= 1u << i;
    else if (value[i] != '-') return TextParse_Fail("timed access: bad day letter", kMXPStatus_Malformed);
  }
  if (outDayMask) *outDayMask = mask;
  return kMXPStatus_NoError;
}

// Digits saturate at 999 so that overlong runs fail the bounds check.
static bool _ReadNumber(const char*& p, const char* end, int* out) {
  // 99999 grows to 9999 and then stops, which avoids overflow and yields 999. The remaining digits
  // are still consumed, so the caller continues after the whole run.
  int value = 0;
  const char* start = p;
  while (p < end && *p >= '0' && *p <= '9') {
    if (value < 1000) value = value * 10 + (*p - '0');
    ++p;
  }
  *out = value > 999 ? 999 : value;
  return p > start;
}

// Checks the syntax only; the range check is left to the caller, since it differs for a start and
// an end. An hour of 99 succeeds here.
MXPStatus TimedAccess_ParseTime(const char* start, const char* end, int* outHour, int* outMinute, int* outSecond,
                                const char** outPosition) {
  TimeOfDay t;
  const char* p = start;
  if (!p || !_ReadNumber(p, end, &t.hour)) return TextParse_Fail("timed access: no hour", kMXPStatus_Malformed);
  if (p < end && *p == ':') {
    ++p;
    if (!_ReadNumber(p, end, &t.minute)) return TextParse_Fail("timed access: ':' without minutes", kMXPStatus_Malformed);
    if (p < end && *p == ':') {
      ++p;
      if (!_ReadNumber(p, end, &t.second)) return TextParse_Fail("timed access: ':' without seconds", kMXPStatus_Malformed);
    }
  }
  if (outHour) *outHour = t.hour;
  if (outMinute) *outMinute = t.minute;
  if (outSecond) *outSecond = t.second;
  if (outPosition) *outPosition = p;
  return kMXPStatus_NoError;
}

MXPStatus TimedAccess_ParseTimeRange(const char* rule, int* outStartHour, int* outStartMinute,
                                     int* outStartSecond, int* outEndHour, int* outEndMinute, int* outEndSecond) {
  const char* value;
  size_t length;
  MXPStatus status = TimedAccess_FindField(rule, "t", &value, &length, nullptr);
  if (status == kMXPStatus_NotFound) return TextParse_Fail("timed access: no 't' field", status);
  if (status != kMXPStatus_NoError) return status;
  const char* end = value + length;
  TimeOfDay start, finish;
  const char* p;
  status = TimedAccess_ParseTime(value, end, &start.hour, &start.minute, &start.second, &p);
  if (status != kMXPStatus_NoError) return status;
  // The end test comes first: at the end of the slice, *p would already be the ';' or NUL that
  // follows the field.
  if (p == end || *p != '-') return TextParse_Fail("timed access: no '-' after the start", kMXPStatus_Malformed);
  if (!_StartInBounds(start)) return TextParse_Fail("timed access: start out of bounds", kMXPStatus_OutOfRange);
  status = TimedAccess_ParseTime(p + 1, end, &finish.hour, &finish.minute, &finish.second, &p);
  if (status != kMXPStatus_NoError) return status;
  if (p != end) return TextParse_Fail("timed access: text after the end time", kMXPStatus_Malformed);
  if (!_EndInBounds(finish)) return TextParse_Fail("timed access: end out of bounds", kMXPStatus_OutOfRange);
  // Reached only when both times have passed, so a failure leaves all six outputs as they were.
  if (outStartHour) *outStartHour = start.hour;
  if (outStartMinute) *outStartMinute = start.minute;
  if (outStartSecond) *outStartSecond = start.second;
  if (outEndHour) *outEndHour = finish.hour;
  if (outEndMinute) *outEndMinute = finish.minute;
  if (outEndSecond) *outEndSecond = finish.second;
  return kMXPStatus_NoError;
}
