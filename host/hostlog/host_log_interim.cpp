#include "host/hostlog/host_log_interim.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <unistd.h>

void HostLog_Failure(const char* format, ...) {
  char line[1024] = "### ";
  const size_t prefix = std::strlen(line);
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line + prefix, sizeof(line) - prefix - 1, format, args);
  va_end(args);
  if (n < 0) return;
  size_t length = std::strlen(line);
  line[length++] = '\n';
  // One write(2) so that lines of several threads do not interleave.
  ssize_t written = ::write(STDERR_FILENO, line, length);
  (void)written;
}
