/*
 * Runs a function on a queue together with a cancel flag it can poll or sleep on, and a completion
 * others can wait for. The queued closure and the caller's reference both own the item, so either
 * may go first.
 */
#include "host/runtime/dispatch_work.h"

#include "host/runtime/completion.h"
#include "host/runtime/dispatch_queue.h"
#include "host/hostlog/host_log.h"

#include <mutex>

// Shared by the copies of a token, which is why cancel() can be const and reaches them all.
struct CancelToken::State {
  std::mutex mutex;
  ClockCondition changed;
  bool cancelled = false;  // guarded by mutex
};

CancelToken::CancelToken() : m_state(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->cancelled;
}

void CancelToken::cancel() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->cancelled = true;
  m_state->changed.notifyAll();
}

MXPStatus CancelToken::sleepFor(ClockDuration duration) const {
  MonotonicTime deadline = Clock_DeadlineAfter(duration);
  std::unique_lock<std::mutex> lock(m_state->mutex);
  // The condition is tested under the mutex, so a cancel made before the sleep ends it at once.
  m_state->changed.waitUntil(lock, deadline, [&] { return m_state->cancelled; });
  // The flag decides, not the elapsed time: a cancel that coincides with the deadline still
  // reports Cancelled.
  return m_state->cancelled ? kMXPStatus_Cancelled : kMXPStatus_NoError;
}

struct DispatchWork {
  CancelToken token;
  Completion finished;
};

DispatchWorkRef DispatchWork_Async(const DispatchQueueRef& queue, std::function<void(const CancelToken&)> work) {
  if (!queue || !work) {
    HostLog_Failure("work async: no queue or no work");
    return nullptr;
  }
  auto item = std::make_shared<DispatchWork>();
  DispatchQueue_Async(queue, [item, work = std::move(work)] {
    // Declared ahead of the call so that it is destroyed, and signals, after the work has
    // returned.
    CompletionOnExit signalOnExit{item->finished};
    work(item->token);
  });
  return item;
}

void DispatchWork_Cancel(const DispatchWorkRef& work) {
  if (!work) {
    HostLog_Failure("work cancel: no work");
    return;
  }
  work->token.cancel();
}

MXPStatus DispatchWork_Wait(const DispatchWorkRef& work, ClockDuration timeout) {
  if (!work) {
    HostLog_Failure("work wait: no work");
    return kMXPStatus_BadArgument;
  }
  return work->finished.waitUntil(Clock_DeadlineAfter(timeout)) ? kMXPStatus_NoError : kMXPStatus_TimedOut;
}
