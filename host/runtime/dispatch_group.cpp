/*
 * Counts work in flight under one mutex and releases waits and stored functions when the count
 * returns to zero. Async enters on the caller's thread, and the queued closure leaves when the
 * work ends. The leave that reaches zero wakes the blocked waits and takes the stored notifies,
 * then hands them to their executors with the mutex free. The group can then be entered again.
 */
#include "host/runtime/dispatch_group.h"

#include "host/runtime/dispatch_queue.h"
#include "host/hostlog/host_log.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

struct GroupNotify {
  Executor where;
  std::function<void()> done;
};

}  // namespace

// Entries stay in notifies only while count is above zero: Notify adds them only then, and the
// last leave empties the list under the same lock.
struct DispatchGroup {
  std::mutex mutex;
  ClockCondition empty;
  long count = 0;                    // guarded by mutex
  std::vector<GroupNotify> notifies;  // guarded by mutex
};

// Callers test the returned status as a condition, which relies on kMXPStatus_NoError being zero.
static MXPStatus _DispatchGroup_Check(const DispatchGroupRef& group, const char* what) {
  if (group) return kMXPStatus_NoError;
  HostLog_Failure("group %s: no group", what);
  return kMXPStatus_BadArgument;
}

DispatchGroupRef DispatchGroup_Create() { return std::make_shared<DispatchGroup>(); }

MXPStatus DispatchGroup_Enter(const DispatchGroupRef& group) {
  if (MXPStatus status = _DispatchGroup_Check(group, "enter")) return status;
  std::lock_guard<std::mutex> lock(group->mutex);
  ++group->count;
  return kMXPStatus_NoError;
}

MXPStatus DispatchGroup_Leave(const DispatchGroupRef& group) {
  if (MXPStatus status = _DispatchGroup_Check(group, "leave")) return status;
  std::vector<GroupNotify> ready;
  {
    std::lock_guard<std::mutex> lock(group->mutex);
    // Tested before the decrement: at -1 the next enter would give 0 and let waits through while
    // work runs.
    if (group->count == 0) {
      HostLog_Failure("group leave: more leaves than enters");
      return kMXPStatus_NotInUse;
    }
    if (--group->count > 0) return kMXPStatus_NoError;
    group->empty.notifyAll();
    ready.swap(group->notifies);
  }
  // Runs without the mutex, because an executor may call the function right here and the function
  // may use this group again.
  for (GroupNotify& notify : ready) notify.where(std::move(notify.done));
  return kMXPStatus_NoError;
}

MXPStatus DispatchGroup_Async(const DispatchGroupRef& group, const DispatchQueueRef& queue,
                              std::function<void()> work) {
  if (MXPStatus status = _DispatchGroup_Check(group, "async")) return status;
  // Refused before the enter, since a refusal by the queue afterwards would leave the count one
  // too high.
  if (!queue || !work) {
    HostLog_Failure("group async: no queue or no work");
    return kMXPStatus_BadArgument;
  }
  // Entering before the post makes a Wait or Notify that follows count work that has not started
  // yet.
  DispatchGroup_Enter(group);
  return DispatchQueue_Async(queue, [group, work = std::move(work)] {
    struct LeaveOnExit {  // also when the work throws
      const DispatchGroupRef& group;
      ~LeaveOnExit() { DispatchGroup_Leave(group); }
    } leave{group};
    work();
  });
}

MXPStatus DispatchGroup_Notify(const DispatchGroupRef& group, Executor where, std::function<void()> done) {
  if (MXPStatus status = _DispatchGroup_Check(group, "notify")) return status;
  if (!where || !done) {
    HostLog_Failure("group notify: no executor or no function");
    return kMXPStatus_BadArgument;
  }
  {
    std::lock_guard<std::mutex> lock(group->mutex);
    // Test and store share one lock, so the last leave cannot slip between them and miss this
    // entry.
    if (group->count > 0) {
      group->notifies.push_back({std::move(where), std::move(done)});
      return kMXPStatus_NoError;
    }
  }
  where(std::move(done));
  return kMXPStatus_NoError;
}

MXPStatus DispatchGroup_Wait(const DispatchGroupRef& group, ClockDuration timeout) {
  if (MXPStatus status = _DispatchGroup_Check(group, "wait")) return status;
  // Fixed before locking, so time spent on the mutex counts towards the timeout.
  MonotonicTime deadline = Clock_DeadlineAfter(timeout);
  std::unique_lock<std::mutex> lock(group->mutex);
  if (!group->empty.waitUntil(lock, deadline, [&] { return group->count == 0; })) {
    return kMXPStatus_TimedOut;
  }
  return kMXPStatus_NoError;
}
