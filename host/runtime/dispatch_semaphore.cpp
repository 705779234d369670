#include "host/runtime/dispatch_semaphore.h"

#include "host/hostlog/host_log.h"

#include <mutex>

struct DispatchSemaphore {
  std::mutex mutex;
  ClockCondition available;
  long count = 0;   // guarded by mutex
  int waiters = 0;  // guarded by mutex; threads waiting in DispatchSemaphore_Wait
};

DispatchSemaphoreRef DispatchSemaphore_Create(long initialCount) {
  if (initialCount < 0) {
    HostLog_Failure("semaphore create: negative count %ld", initialCount);
    return nullptr;
  }
  auto semaphore = std::make_shared<DispatchSemaphore>();
  semaphore->count = initialCount;
  return semaphore;
}

MXPStatus DispatchSemaphore_Wait(const DispatchSemaphoreRef& semaphore, ClockDuration timeout) {
  if (!semaphore) {
    HostLog_Failure("semaphore wait: no semaphore");
    return kMXPStatus_BadArgument;
  }
  MonotonicTime deadline = Clock_DeadlineAfter(timeout);
  std::unique_lock<std::mutex> lock(semaphore->mutex);
  ++semaphore->waiters;
  const bool taken = semaphore->available.waitUntil(lock, deadline, [&] { return semaphore->count > 0; });
  --semaphore->waiters;
  if (!taken) return kMXPStatus_TimedOut;  // an expected outcome for the caller to judge: no log line
  --semaphore->count;
  return kMXPStatus_NoError;
}

bool DispatchSemaphore_TryWait(const DispatchSemaphoreRef& semaphore) {
  if (!semaphore) return false;
  std::lock_guard<std::mutex> lock(semaphore->mutex);
  if (semaphore->count == 0) return false;
  --semaphore->count;
  return true;
}

MXPStatus DispatchSemaphore_Signal(const DispatchSemaphoreRef& semaphore) {
  if (!semaphore) {
    HostLog_Failure("semaphore signal: no semaphore");
    return kMXPStatus_BadArgument;
  }
  // A waiter may free what holds the semaphore as soon as it has its unit, so
  // a signal that wakes one keeps a reference of its own until the wake is
  // out. The wake comes after the lock is free: a waiter woken inside the
  // guard would only block again on the lock, two more switches on a busy
  // core. Without waiters there is nothing to wake and nothing to keep.
  DispatchSemaphoreRef keep;
  {
    std::lock_guard<std::mutex> lock(semaphore->mutex);
    ++semaphore->count;
    if (semaphore->waiters > 0) keep = semaphore;
  }
  if (keep) keep->available.notifyOne();
  return kMXPStatus_NoError;
}
