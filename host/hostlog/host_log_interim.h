#pragma once
// Failure lines of the host services. host/ sits below the categorized logging
// of core/, so its modules write their one "### " line per failure here; this
// interim writes to standard error until the system-log sink takes the lines.
// Any thread may call it.

// Writes "### " followed by the formatted text and a newline, as one write.
void HostLog_Failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
