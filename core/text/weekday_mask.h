#pragma once
// Weekday masks of timed-access rules: seven bits, Monday 0x01 ... Sunday
// 0x40 (no day 0, weekdays 31, weekend 96, every day 127), and the day text
// of the rules' "days" field ("mtwtfss", '-' for a day that is not set).
// Plain functions over core/text/timed_access.h; any thread may call.
#include "host/values/value.h"

#include <cstdint>

// The mask of the rule text's "days" field; 127 when the rule has none.
// A rule that cannot be read (no text, a field without '=', a "days" value
// that is not seven day letters or '-') gives 0: an unreadable rule grants
// no day.
uint32_t WeekdayMask_FromDaysString(const char* rule);

// The seven-character day text of a mask, exactly the days it holds
// ("m-w-f--" for Monday, Wednesday and Friday); none for a mask above 127.
wb::Ref<wb::String> WeekdayMask_CopyDayString(uint32_t mask);
