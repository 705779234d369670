#pragma once
// Completion: a one-way flag that one thread sets when some work has ended
// and others wait for on the program's clock. Internal to host/runtime.
#include "host/runtime/clock.h"

#include <mutex>

class Completion {
 public:
  void signal() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
    m_changed.notifyAll();
  }

  // True once signalled; false when the deadline passed first.
  bool waitUntil(MonotonicTime deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.waitUntil(lock, deadline, [this] { return m_done; });
  }

 private:
  std::mutex m_mutex;
  ClockCondition m_changed;
  bool m_done = false;  // guarded by m_mutex
};

// Signals when the scope ends, also when the work in it throws.
struct CompletionOnExit {
  Completion& completion;
  ~CompletionOnExit() { completion.signal(); }
};
