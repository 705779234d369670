#pragma once
// Test support for the notification tests: a one-thread serial queue whose
// executor runs work in order, and a bounded wait on a condition.
#include "host/runtime/executor.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace wb::testing_support {

class WorkerQueue {
 public:
  WorkerQueue() : m_thread([this] { run(); }) {}
  ~WorkerQueue() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
  }
  Executor executor() {
    return [this](std::function<void()> work) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.push_back(std::move(work));
      }
      m_wake.notify_all();
    };
  }
  // Waits until everything queued before the call has run; false on time-out.
  bool drain(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    executor()([&] {
      std::lock_guard<std::mutex> lock(doneLock);
      done = true;
      doneSignal.notify_all();
    });
    std::unique_lock<std::mutex> lock(doneLock);
    return doneSignal.wait_for(lock, bound, [&] { return done; });
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
      if (m_work.empty()) return;
      std::function<void()> work = std::move(m_work.front());
      m_work.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_work;  // guarded by m_lock
  bool m_stopping = false;                   // guarded by m_lock
  std::thread m_thread;
};

// A flag one thread raises and another waits for, with a bound.
class Latch {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_open = true;
    m_signal.notify_all();
  }
  bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_signal.wait_for(lock, bound, [this] { return m_open; });
  }
  bool isOpen() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_open;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_signal;
  bool m_open = false;
};

}  // namespace wb::testing_support
