#pragma once
// Timers on the program's clock: one-shot or repeating, their handler handed
// to an executor (a queue or the main thread) when due. One scheduler thread
// watches every deadline, so a manual clock in a test drives them all.
// Shared references; any thread may call. Dropping the last reference cancels.
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/status.h"

#include <functional>
#include <memory>

struct DispatchTimer;
using DispatchTimerRef = std::shared_ptr<DispatchTimer>;

// Fires first after `delay` (kClockForever: not armed until SetNextFire),
// then every `interval` (zero: once). Calls never overlap: the fires that
// fall due while a call is queued or running make one call after it.
// `where` must not block.
DispatchTimerRef DispatchTimer_Create(Executor where, ClockDuration delay, ClockDuration interval,
                                      std::function<void()> handler);

// Moves the next fire to `delay` from now (kClockForever parks the timer).
// -6724 once cancelled.
MXPStatus DispatchTimer_SetNextFire(const DispatchTimerRef& timer, ClockDuration delay);

// After this returns the handler is not running and never runs again, even
// when a fire was already queued; a handler that cancels its own timer
// returns normally. -6724 when cancelled already. Blocks while the handler
// runs on another thread, so never cancel from a thread the handler waits for.
MXPStatus DispatchTimer_Cancel(const DispatchTimerRef& timer);
