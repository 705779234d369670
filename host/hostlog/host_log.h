#pragma once
// Failure lines of the host services. host/ sits below the categorized logging
// of core/, so its modules write their one "### " line per failure straight to
// the system-log sink, as errors. Any thread may call.

// Writes "### " followed by the formatted text (at most about 1,000 bytes).
void HostLog_Failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
