// Interim source of the wall-clock time that "%N" prints, until the host's
// clock (the one clock tests can drive) is available to this library.
#include "core/log/printf_internal.h"

#include <ctime>

void PrintFClock_Now(int64_t* outSeconds, int32_t* outMicroseconds) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  *outSeconds = now.tv_sec;
  *outMicroseconds = static_cast<int32_t>(now.tv_nsec / 1000);
}
