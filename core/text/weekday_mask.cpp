/*
 * Converts between a rule's day text and a mask by delegating both directions to the timed-access
 * parser and formatter.
 */
#include "core/text/weekday_mask.h"

#include "core/text/timed_access.h"

uint32_t WeekdayMask_FromDaysString(const char* rule) {
  uint32_t mask = 0;
  // A failed parse gives 0 even if mask was already written.
  if (!rule || TimedAccess_ParseDays(rule, &mask) != kMXPStatus_NoError) return 0;
  return mask;
}

wb::Ref<wb::String> WeekdayMask_CopyDayString(uint32_t mask) {
  if (mask > kTimedAccessEveryDay) return nullptr;
  char days[8];
  TimedAccess_FormatDays(mask, days);
  return wb::MakeString(days);
}
