#pragma once
// Interim main-loop calls until the main loop lands in host/ (MainLoop_Post,
// MainLoop_RunAndWait, MainLoop_IsMainThread): the same three operations over
// the QCoreApplication's event loop. Replace the calls and delete this file
// when it does. Any thread may call.
#include <functional>

// The thread of the QCoreApplication, or false when there is none.
bool MainLoopInterim_IsMainThread();

// Runs `work` on the main thread later; never inline.
void MainLoopInterim_Post(std::function<void()> work);

// Runs `work` on the main thread and returns when it is done; on the main
// thread it runs at once. Without a QCoreApplication `work` does not run and
// the result is false.
bool MainLoopInterim_RunAndWait(std::function<void()> work);
