#pragma once
// Counting semaphores. A wait blocks on the program's clock, so a time-out
// follows the manual clock of a test. Shared references; any thread may call.
#include "host/runtime/clock.h"
#include "host/status.h"

#include <memory>

struct DispatchSemaphore;
using DispatchSemaphoreRef = std::shared_ptr<DispatchSemaphore>;

// nullptr for a negative count.
DispatchSemaphoreRef DispatchSemaphore_Create(long initialCount);

// Takes one unit, waiting at most `timeout` (kClockForever: no limit).
// 0, -6722 when the time ran out, -6705 without a semaphore.
MXPStatus DispatchSemaphore_Wait(const DispatchSemaphoreRef& semaphore, ClockDuration timeout);

// Takes one unit when one is there, without waiting.
bool DispatchSemaphore_TryWait(const DispatchSemaphoreRef& semaphore);

// Gives one unit back and wakes one waiter. -6705 without a semaphore.
MXPStatus DispatchSemaphore_Signal(const DispatchSemaphoreRef& semaphore);
