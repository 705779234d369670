#pragma once
// Executor: where a callback runs. A module that calls back takes an Executor
// and hands it each callback; the executor runs it later, never inline, on the
// main thread or on one dispatch queue. Executors are copyable and may be
// called from any thread.
#include <functional>
#include <memory>

struct DispatchQueue;
using DispatchQueueRef = std::shared_ptr<DispatchQueue>;

using Executor = std::function<void(std::function<void()>)>;

// Posts each function to the main thread's event loop.
Executor MainThreadExecutor();

// Posts each function to `queue` (serial or the shared concurrent queue). The
// executor holds the queue, which lives at least as long as the executor.
Executor QueueExecutor(DispatchQueueRef queue);
