#include "host/runtime/dispatch_queue.h"

#include "host/runtime/clock.h"
#include "host/runtime/completion.h"
#include "host/hostlog/host_log.h"
#include "host/runtime/work_item.h"

#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

namespace {

// A pool that blocks in every thread keeps growing to this; work then waits.
constexpr int kConcurrentMaxThreads = 64;

struct QueueCore {
  std::string name;
  bool concurrent = false;
  std::mutex mutex;
  ClockCondition workReady;
  std::deque<DispatchFunction> work;  // guarded by mutex
  bool released = false;              // guarded by mutex; serial queues only
  int threads = 0;                    // guarded by mutex; concurrent queue only
  int idle = 0;                       // guarded by mutex; concurrent queue only
  // Guarded by mutex; serial queues only: its thread waits for work and no
  // post has woken it yet.
  bool waiting = false;
};

thread_local QueueCore* tCurrentQueue = nullptr;

void _DispatchQueue_Run(QueueCore* core, DispatchFunction& work) {
  WorkItem_Run(core->name.c_str(), work);
}

void __DispatchQueue_SerialThread(std::shared_ptr<QueueCore> core) {
  pthread_setname_np(pthread_self(), core->name.substr(0, 15).c_str());
  tCurrentQueue = core.get();
  std::unique_lock<std::mutex> lock(core->mutex);
  for (;;) {
    core->waiting = true;
    core->workReady.waitUntil(lock, kClockDistantFuture,
                              [&] { return !core->work.empty() || core->released; });
    core->waiting = false;
    if (core->work.empty()) return;  // released and drained
    DispatchFunction work = std::move(core->work.front());
    core->work.pop_front();
    lock.unlock();
    _DispatchQueue_Run(core.get(), work);
    work = nullptr;  // captured state dies on the queue, before the next item
    lock.lock();
  }
}

void __DispatchQueue_PoolThread(QueueCore* core) {
  pthread_setname_np(pthread_self(), "concurrent");
  tCurrentQueue = core;
  std::unique_lock<std::mutex> lock(core->mutex);
  for (;;) {
    ++core->idle;
    core->workReady.waitUntil(lock, kClockDistantFuture, [&] { return !core->work.empty(); });
    --core->idle;
    DispatchFunction work = std::move(core->work.front());
    core->work.pop_front();
    lock.unlock();
    _DispatchQueue_Run(core, work);
    work = nullptr;
    lock.lock();
  }
}

}  // namespace

struct DispatchQueue {
  std::shared_ptr<QueueCore> core;

  ~DispatchQueue() {
    if (core->concurrent) return;
    std::lock_guard<std::mutex> lock(core->mutex);
    core->released = true;
    core->workReady.notifyAll();
  }
};

DispatchQueueRef DispatchQueue_CreateSerial(const char* name) {
  auto core = std::make_shared<QueueCore>();
  core->name = name ? name : "";
  std::thread(__DispatchQueue_SerialThread, core).detach();
  auto queue = std::make_shared<DispatchQueue>();
  queue->core = std::move(core);
  return queue;
}

DispatchQueueRef DispatchQueue_GetConcurrent() {
  static DispatchQueueRef* shared = [] {
    auto queue = std::make_shared<DispatchQueue>();
    queue->core = std::make_shared<QueueCore>();
    queue->core->name = "concurrent";
    queue->core->concurrent = true;
    return new DispatchQueueRef(std::move(queue));  // never freed: its threads outlive main()
  }();
  return *shared;
}

const char* DispatchQueue_GetName(const DispatchQueueRef& queue) {
  return queue ? queue->core->name.c_str() : "";
}

MXPStatus DispatchQueue_Async(const DispatchQueueRef& queue, DispatchFunction work) {
  if (!queue || !work) {
    HostLog_Failure("dispatch async: no queue or no work");
    return kMXPStatus_BadArgument;
  }
  // The work may drop the last reference to the queue as soon as the lock is
  // free, and the queue's thread then ends, so a post that wakes a thread
  // keeps the queue's core until the wake is out. The wake comes after the
  // lock is free: a thread woken inside the guard would only block again on
  // the lock. A thread at work, or one already woken, takes the new item
  // without a wake.
  std::shared_ptr<QueueCore> wake;
  {
    QueueCore* core = queue->core.get();
    std::lock_guard<std::mutex> lock(core->mutex);
    core->work.push_back(std::move(work));
    if (core->concurrent && static_cast<int>(core->work.size()) > core->idle &&
        core->threads < kConcurrentMaxThreads) {
      ++core->threads;
      std::thread(__DispatchQueue_PoolThread, core).detach();
    }
    if (core->concurrent ? core->idle > 0 : core->waiting) {
      core->waiting = false;
      wake = queue->core;
    }
  }
  if (wake) wake->workReady.notifyOne();
  return kMXPStatus_NoError;
}

MXPStatus DispatchQueue_Sync(const DispatchQueueRef& queue, DispatchFunction work) {
  if (!queue || !work) {
    HostLog_Failure("dispatch sync: no queue or no work");
    return kMXPStatus_BadArgument;
  }
  QueueCore* core = queue->core.get();
  if (core->concurrent) {
    QueueCore* outer = tCurrentQueue;
    tCurrentQueue = core;
    _DispatchQueue_Run(core, work);
    tCurrentQueue = outer;
    return kMXPStatus_NoError;
  }
  if (tCurrentQueue == core) {
    HostLog_Failure("dispatch sync: called on queue %s itself", core->name.c_str());
    return kMXPStatus_Busy;
  }
  Completion completion;
  DispatchQueue_Async(queue, [&] {
    CompletionOnExit signalOnExit{completion};
    _DispatchQueue_Run(core, work);
  });
  completion.waitUntil(kClockDistantFuture);
  return kMXPStatus_NoError;
}

bool DispatchQueue_IsCurrent(const DispatchQueueRef& queue) {
  return queue && tCurrentQueue == queue->core.get();
}

Executor QueueExecutor(DispatchQueueRef queue) {
  return [queue = std::move(queue)](std::function<void()> work) {
    DispatchQueue_Async(queue, std::move(work));
  };
}
