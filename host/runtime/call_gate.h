#pragma once
// CallGate: the promise behind every cancel of this folder (timers, read
// sources, cancellable work): once close() returns, the guarded callback is
// not running and never starts again. One call runs at a time. Internal to
// host/runtime.
#include "host/runtime/clock.h"

#include <mutex>
#include <thread>

class CallGate {
 public:
  // True when the caller may run the callback now; it then calls exit().
  bool enter() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed) return false;
    ++m_running;
    m_runner = std::this_thread::get_id();
    return true;
  }

  void exit() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_running == 0) m_idle.notifyAll();
  }

  // Closes the gate and waits for the call in progress on another thread. A
  // call that closes its own gate returns at once: it is the call in progress.
  // False when the gate was closed already.
  bool close() {
    std::unique_lock<std::mutex> lock(m_mutex);
    bool wasOpen = !m_closed;
    m_closed = true;
    if (m_running > 0 && m_runner == std::this_thread::get_id()) return wasOpen;
    while (m_running > 0) m_idle.wait(lock);
    return wasOpen;
  }

  // Runs `call` through the gate: false, without running it, once closed.
  template <class Call>
  bool run(Call&& call) {
    if (!enter()) return false;
    struct ExitOnReturn {  // also when the call throws
      CallGate* gate;
      ~ExitOnReturn() { gate->exit(); }
    } exitOnReturn{this};
    call();
    return true;
  }

  bool isClosed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closed;
  }

 private:
  std::mutex m_mutex;
  ClockCondition m_idle;
  bool m_closed = false;         // guarded by m_mutex
  int m_running = 0;             // guarded by m_mutex
  std::thread::id m_runner;      // guarded by m_mutex; the last thread that entered
};
