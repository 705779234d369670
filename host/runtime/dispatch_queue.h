#pragma once
// Dispatch queues: serial queues with a name, each running its work in order,
// one item at a time, on a thread of its own; and the one shared concurrent
// queue, a small pool of threads that grows while its work blocks. A serial
// queue whose last reference is dropped finishes the work it has, then its
// thread ends. Every function here may be called from any thread.
#include "host/runtime/executor.h"
#include "host/status.h"

#include <functional>
#include <memory>

using DispatchFunction = std::function<void()>;

// A new serial queue; its thread carries the name (cut to 15 bytes).
DispatchQueueRef DispatchQueue_CreateSerial(const char* name);
// The shared concurrent queue; it is never freed.
DispatchQueueRef DispatchQueue_GetConcurrent();

const char* DispatchQueue_GetName(const DispatchQueueRef& queue);

// Queues `work` and returns at once. -6705 without a queue or work.
MXPStatus DispatchQueue_Async(const DispatchQueueRef& queue, DispatchFunction work);

// Runs `work` on the queue and returns when it has run. -6705 without a queue
// or work; -6709 when called from the serial queue's own work, which would
// wait on itself. On the concurrent queue the work runs on the caller's thread.
MXPStatus DispatchQueue_Sync(const DispatchQueueRef& queue, DispatchFunction work);

// True inside work of this queue (for the concurrent queue: on one of its threads).
bool DispatchQueue_IsCurrent(const DispatchQueueRef& queue);
