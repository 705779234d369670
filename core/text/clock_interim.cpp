/*
 * Both reads go through clock_gettime; the monotonic one folds seconds and nanoseconds into a
 * single count of nanoseconds, hence the timebase of 1/1.
 */
#include "core/text/clock_interim.h"

#include <cerrno>

MXPStatus ClockInterim_WallTime(struct timespec* outNow) {
  if (clock_gettime(CLOCK_REALTIME, outNow) != 0) return errno;
  return kMXPStatus_NoError;
}

uint64_t ClockInterim_UpTicks() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

void ClockInterim_UpTicksTimebase(uint32_t* outNumerator, uint32_t* outDenominator) {
  *outNumerator = 1;
  *outDenominator = 1;
}
