#include "core/text/weekday_mask.h"

uint32_t WeekdayMask_FromDaysString(const char*) { return 0; }

wb::Ref<wb::String> WeekdayMask_CopyDayString(uint32_t) { return nullptr; }
