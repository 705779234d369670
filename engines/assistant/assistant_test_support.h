#pragma once
// Fixtures shared by the assistant's tests: a context, a recorder of
// progress reports, and workers whose end the main loop waits for.
#include "engines/assistant/bs_assistant.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "host/values/value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedReport {
  uint32_t selector;
  MXPStatus status;
  wb::Ref<wb::Dictionary> params;
};

// Records every report it receives (main thread) with its refcon's name.
class ReportRecorder {
 public:
  static void Callback(uint32_t selector, MXPStatus status, const wb::Dictionary* params, void* refcon) {
    auto* self = static_cast<ReportRecorder*>(refcon);
    std::lock_guard<std::mutex> lock(self->m_lock);
    self->m_reports.push_back({selector, status, wb::Ref<wb::Dictionary>::retain(const_cast<wb::Dictionary*>(params))});
  }
  std::vector<RecordedReport> reports() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_reports.size();
  }

 private:
  std::mutex m_lock;
  std::vector<RecordedReport> m_reports;
};

// Runs the main loop until everything posted to it so far has run.
inline bool DrainMainLoop() {
  bool ran = false;
  if (MainLoop_Post([&] { ran = true; }) != 0) return false;
  return SpinMainLoopUntil([&] { return ran; });
}

class AssistantContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(BSAssistant_ContextCreate(&m_context), kMXPStatus_NoError); }
  void TearDown() override {
    if (m_context) { EXPECT_EQ(BSAssistant_ContextRelease(m_context), kMXPStatus_NoError); }
  }
  void releaseContext() {
    ASSERT_EQ(BSAssistant_ContextRelease(m_context), kMXPStatus_NoError);
    m_context = nullptr;
  }

  AssistantContextRef m_context = nullptr;
};

// A worker thread whose result the main loop can wait for.
class Worker {
 public:
  template <class Work>
  explicit Worker(Work work) : m_thread([this, work] {
      m_result.store(work(), std::memory_order_release);
      m_done.store(true, std::memory_order_release);
      MainLoop_Post([] {});  // wakes a main loop that waits for events
    }) {}
  ~Worker() { if (m_thread.joinable()) m_thread.join(); }
  bool waitDone() { return SpinMainLoopPollingUntil([&] { return m_done.load(std::memory_order_acquire); }); }
  bool done() const { return m_done.load(std::memory_order_acquire); }
  MXPStatus result() const { return m_result.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> m_done{false};
  std::atomic<MXPStatus> m_result{1};
  std::thread m_thread;
};
