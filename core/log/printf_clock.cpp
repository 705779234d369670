// The wall-clock time that "%N" prints, read through the program's one clock.
#include "core/log/printf_internal.h"

#include "host/runtime/clock.h"

#include <cmath>

void PrintFClock_Now(int64_t* outSeconds, int32_t* outMicroseconds) {
  const double now = Clock_WallSecondsSinceUnix();
  const double whole = std::floor(now);
  *outSeconds = static_cast<int64_t>(whole);
  *outMicroseconds = static_cast<int32_t>((now - whole) * 1e6);
}
