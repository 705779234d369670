#pragma once
// DelegateSlot: a delegate pointer that one thread may change or clear while
// another calls through it. The objects of host/dnssd and their users
// (device naming) call their delegates through one. Any thread may call.
#include "host/runtime/clock.h"

#include <mutex>
#include <thread>

// A delegate pointer and the calls made through it. Once set() or close()
// has returned, no call reaches the delegate it replaced; a call running on
// another thread is waited for (one running on the caller's own thread, the
// delegate changing itself, is not). After close() nothing is called again.
template <class Delegate>
class DelegateSlot {
 public:
  Delegate* get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delegate;
  }

  void set(Delegate* delegate) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed) return;
    m_delegate = delegate;
    waitForCallsElsewhere(lock);
  }

  void close() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_closed = true;
    m_delegate = nullptr;
    waitForCallsElsewhere(lock);
  }

  // Returns once no call runs on another thread: what the caller changed
  // before is seen by every later call.
  void waitForCalls() {
    std::unique_lock<std::mutex> lock(m_mutex);
    waitForCallsElsewhere(lock);
  }

  // Runs `call(delegate)` when there is a delegate and the slot is open.
  template <class Call>
  void call(Call&& call) {
    Delegate* delegate;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_closed || !m_delegate) return;
      delegate = m_delegate;
      ++m_running;
      m_runner = std::this_thread::get_id();
    }
    struct Leave {
      DelegateSlot* slot;
      ~Leave() {
        std::lock_guard<std::mutex> lock(slot->m_mutex);
        if (--slot->m_running == 0) slot->m_idle.notifyAll();
      }
    } leave{this};
    call(*delegate);
  }

 private:
  void waitForCallsElsewhere(std::unique_lock<std::mutex>& lock) {
    if (m_running > 0 && m_runner == std::this_thread::get_id()) return;
    while (m_running > 0) m_idle.wait(lock);
  }

  mutable std::mutex m_mutex;
  ClockCondition m_idle;
  Delegate* m_delegate = nullptr;  // not owned; guarded by m_mutex like every field
  bool m_closed = false;
  int m_running = 0;
  std::thread::id m_runner;  // the last thread that began a call
};
