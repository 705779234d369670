// The wall-clock time that "%N" prints: the program's clock, so that a
// test's manual clock decides it.
#include "core/log/printf_internal.h"
#include "host/runtime/clock.h"

#include <chrono>

void PrintFClock_Now(int64_t* outSeconds, int32_t* outMicroseconds) {
  const auto sinceUnix = std::chrono::duration_cast<std::chrono::microseconds>(Clock_WallNow().time_since_epoch());
  *outSeconds = sinceUnix.count() / 1000000;
  *outMicroseconds = static_cast<int32_t>(sinceUnix.count() % 1000000);
}
