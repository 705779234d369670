// Interim logging back end: registers categories at their initial level and
// writes lines with the C library's vsnprintf to standard error. It knows
// none of the program's own conversions and no control strings; the logging
// module with its printf engine and system-log sink replaces this file.
#include "core/log/log.h"

#include <cstdarg>
#include <cstdio>

bool LogCategory_Check(LogCategory* category, int32_t level) {
  int32_t expected = -1;
  category->level.compare_exchange_strong(expected, category->initialLevel, std::memory_order_relaxed);
  return category->level.load(std::memory_order_relaxed) <= level;
}

int LogPrintF(LogCategory* category, const char* function, int32_t level, const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  if (n < 0) return n;
  std::fprintf(stderr, "%s: %s", category->name, line);
  return n;
}
