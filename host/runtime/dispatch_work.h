#pragma once
// Cancellable work: a function queued with a cancel token that it checks at
// its own pace. Cancelling never stops the work from outside; it tells the
// work, and wakes its token sleeps, so that the work ends early with
// -6723 kMXPStatus_Cancelled. Shared references; any thread may call.
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/status.h"

#include <functional>
#include <memory>

class CancelToken {
 public:
  CancelToken();

  bool isCancelled() const;
  // Sets the token; idempotent.
  void cancel() const;
  // A sleep on the program's clock that ends early once cancelled:
  // 0 after the full duration, -6723 when cancelled before or during it.
  MXPStatus sleepFor(ClockDuration duration) const;

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

struct DispatchWork;
using DispatchWorkRef = std::shared_ptr<DispatchWork>;

// Queues `work`, which runs once (also after an early cancel: it then finds
// the token set and ends at once).
DispatchWorkRef DispatchWork_Async(const DispatchQueueRef& queue, std::function<void(const CancelToken&)> work);

void DispatchWork_Cancel(const DispatchWorkRef& work);

// Blocks until the work has returned: 0, or -6722 when `timeout` ran out.
MXPStatus DispatchWork_Wait(const DispatchWorkRef& work, ClockDuration timeout);
