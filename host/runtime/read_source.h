#pragma once
// Read sources: a function called each time a file descriptor is readable
// (data, end of file or an error to collect) or, made so, writable, on the main thread or on a
// dispatch queue, one call at a time, until cancelled. A handler that leaves
// data unread is called again. The descriptor stays the caller's: keep it
// open until ReadSource_Cancel has returned. Any thread may call.
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"

#include <functional>
#include <memory>

struct ReadSource;
using ReadSourceRef = std::shared_ptr<ReadSource>;

// Watched by the main loop (created there at once, or posted to it).
ReadSourceRef ReadSource_CreateOnMainThread(int fd, std::function<void()> handler);
// Watched by a reader thread of its own; the handler runs on `queue`.
ReadSourceRef ReadSource_CreateOnQueue(int fd, DispatchQueueRef queue, std::function<void()> handler);
// The same for writability: called while the descriptor is writable or in
// error (a non-blocking connect that ended either way).
ReadSourceRef ReadSource_CreateWritableOnQueue(int fd, DispatchQueueRef queue, std::function<void()> handler);

// After this returns the handler is not running and is never called again.
// -6724 when cancelled already. From a thread other than the main one, a
// main-thread source waits for the main loop to let the descriptor go.
// Dropping the last reference cancels.
MXPStatus ReadSource_Cancel(const ReadSourceRef& source);
