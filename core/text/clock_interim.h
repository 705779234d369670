#pragma once
// Interim clock reads until the program's clock (through which every time
// read and sleep goes, so tests can drive it) lands in host/. Every read of
// the wall clock and of the monotonic clock in core/ goes through these two
// functions so that the swap is one file. Any thread may call.
#include "host/status.h"

#include <cstdint>
#include <ctime>

// The current wall-clock time; the system's error number on failure.
MXPStatus ClockInterim_WallTime(struct timespec* outNow);

// Ticks of the monotonic clock since an arbitrary start (nanoseconds here).
uint64_t ClockInterim_UpTicks();

// The clock's timebase: one tick lasts numerator / denominator nanoseconds.
void ClockInterim_UpTicksTimebase(uint32_t* outNumerator, uint32_t* outDenominator);
