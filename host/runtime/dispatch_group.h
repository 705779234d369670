#pragma once
// Dispatch groups: a count of work in flight. Enter and leave change it;
// notify runs a function once the count falls to zero; wait blocks, bounded,
// on the program's clock. Shared references; any thread may call.
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/status.h"

#include <functional>
#include <memory>

struct DispatchGroup;
using DispatchGroupRef = std::shared_ptr<DispatchGroup>;

DispatchGroupRef DispatchGroup_Create();

MXPStatus DispatchGroup_Enter(const DispatchGroupRef& group);
// -6720 (nothing to leave, a fault of the caller) when the count is already zero.
MXPStatus DispatchGroup_Leave(const DispatchGroupRef& group);

// Enters, queues `work` on `queue` and leaves once it has run.
MXPStatus DispatchGroup_Async(const DispatchGroupRef& group, const DispatchQueueRef& queue,
                              std::function<void()> work);

// Hands `done` to `where` when the count is zero: at once when it is zero
// now, else when the last leave brings it there. Each notify runs once.
MXPStatus DispatchGroup_Notify(const DispatchGroupRef& group, Executor where, std::function<void()> done);

// Blocks until the count is zero: 0, or -6722 when `timeout` ran out first.
MXPStatus DispatchGroup_Wait(const DispatchGroupRef& group, ClockDuration timeout);
