#pragma once
// The main thread runs Qt's event loop (QCoreApplication in tests, QApplication
// in the program); "on the main thread" means posted to that loop. The
// functions here may be called from any thread once the application object
// exists; before that they refuse with -6718.
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_timer.h"
#include "host/status.h"

#include <functional>

bool MainLoop_IsMainThread();

// Queues `work` to run on the main thread in a later pass of its loop, in
// the order posted; never runs it inline. -6705 without work, -6718 without an application object.
MXPStatus MainLoop_Post(std::function<void()> work);

// Runs `work` on the main thread and returns when it has run. -6703 on the
// main thread itself (it would wait on itself), -6705, -6718 as for Post.
// The caller must hold no lock the main thread may wait for.
MXPStatus MainLoop_RunAndWait(std::function<void()> work);

// A timer on the program's clock whose handler runs on the main thread;
// DispatchTimer_SetNextFire and DispatchTimer_Cancel apply.
DispatchTimerRef MainLoop_CreateTimer(ClockDuration delay, ClockDuration interval,
                                      std::function<void()> handler);
