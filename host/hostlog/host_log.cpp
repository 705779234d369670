/*
 * Formats a failure line on the stack, cutting text past 1,019 bytes, and passes it to the system
 * log as an error.
 */
#include "host/hostlog/host_log.h"

#include "host/syslog/system_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void HostLog_Failure(const char* format, ...) {
  char line[1024] = "### ";
  const size_t prefix = std::strlen(line);
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line + prefix, sizeof(line) - prefix, format, args);
  va_end(args);
  if (n < 0) return;
  SystemLog_Write(SystemLogType::Error, line);
}
