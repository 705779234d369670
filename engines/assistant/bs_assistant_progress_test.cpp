/*
 * Tests of how progress reports travel from the thread that posts them to the registered callback:
 * their order, their parameters, which callback gets them and what a release of the context does
 * to reports still queued. Each delivery test registers a callback, posts, and then runs the main
 * loop, because a posted report waits there until the loop delivers it. One test checks instead
 * that posting without a callback allocates nothing, and for it the global operator new and delete
 * are replaced by counting versions over malloc and free.
 */
#include "engines/assistant/bs_assistant_progress.h"

#include "engines/assistant/assistant_test_support.h"
#include "host/notify/notification_center.h"

#include <cstdlib>
#include <new>

// Counts the allocations of the thread that asks for it, to show that a
// report without a callback costs nothing. ThreadSanitizer's runtime brings
// its own operator new, so that build leaves the count out.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WB_ALLOCATION_COUNT_UNAVAILABLE 1
#endif
#endif

namespace {
// Both variables are per thread, so allocations that other threads make while a test counts do not
// show up in its total.
thread_local bool tCountAllocations = false;
thread_local size_t tAllocations = 0;
}  // namespace

#ifndef WB_ALLOCATION_COUNT_UNAVAILABLE
// Every plain form is replaced, so that each allocation and its release
// meet the same pair (AddressSanitizer checks that they match).
static void* _CountedAllocation(size_t size) noexcept {
  if (tCountAllocations) ++tAllocations;
  // malloc(0) may return null, which the callers below would take for a failed allocation, so a
  // request for 0 bytes asks for 1.
  return std::malloc(size ? size : 1);
}
void* operator new(size_t size) {
  if (void* p = _CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  if (void* p = _CountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return _CountedAllocation(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return _CountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#endif

namespace {

using ProgressTest = AssistantContextTest;

// Null when the report came without parameters or lacks the key. The pointer belongs to the
// report's params, so it must not outlive the report.
const wb::Value* _Param(const RecordedReport& report, const char* key) {
  return report.params ? report.params->get(key) : nullptr;
}

TEST_F(ProgressTest, ReportsFromOneWorkerArriveInPostingOrder) {
  ReportRecorder recorder;
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &recorder), 0);
  constexpr int kCount = 200;
  // The worker posts while this thread runs the loop, so posting and delivery overlap. The number
  // in each report is its posting index, which makes a swapped or lost report show up as a
  // mismatch at that index.
  Worker worker([&] {
    for (int i = 0; i < kCount; ++i) BSAssistant_ProgressWithNumber(m_context, 29, 0, i);
    return 0;
  });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return recorder.count() == kCount; }));
  const auto reports = recorder.reports();
  for (int i = 0; i < kCount; ++i) {
    int64_t number = -1;
    ASSERT_TRUE(_Param(reports[i], kBSAssistantProgressKey_NumberParameter)->asNumber()->exactInt64(&number));
    EXPECT_EQ(number, i);
  }
}

TEST_F(ProgressTest, WithoutACallbackNothingIsAllocated) {
#ifdef WB_ALLOCATION_COUNT_UNAVAILABLE
  GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
#endif
  // Made before counting starts, since creating them allocates.
  auto dictionary = wb::Dictionary::create();
  auto string = wb::MakeString("Home");
  tAllocations = 0;
  tCountAllocations = true;
  BSAssistant_ProgressWithDictionary(m_context, 5, 0, dictionary.get());
  BSAssistant_ProgressWithString(m_context, 16, 0, string.get());
  BSAssistant_ProgressWithNumber(m_context, 11, 0, 2);
  BSAssistant_ProgressWithNumberAndDictionary(m_context, 26, 7, 0, dictionary.get());
  // Counting stops before the expectation, so that nothing the test framework allocates can reach
  // the total.
  tCountAllocations = false;
  EXPECT_EQ(tAllocations, 0u);
}

TEST_F(ProgressTest, ParametersByPostingOperation) {
  ReportRecorder recorder;
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &recorder), 0);
  auto record = wb::Dictionary::create();
  record->set("SSID_STR", wb::MakeString("Home"));
  // A null dictionary or string still gives a report, but one without params, as the first two
  // checks below expect.
  BSAssistant_ProgressWithDictionary(m_context, 5, 0, nullptr);
  BSAssistant_ProgressWithString(m_context, 16, 0, nullptr);
  BSAssistant_ProgressWithDictionary(m_context, 6, -16, record.get());
  // The temporary string's only holder here is gone at the end of this statement, while delivery
  // waits for the loop below. The report therefore has to keep the string alive itself.
  BSAssistant_ProgressWithString(m_context, 17, 0, wb::MakeString("Office").get());
  BSAssistant_ProgressWithNumberAndDictionary(m_context, 26, 4, -6722, record.get());
  ASSERT_TRUE(SpinMainLoopUntil([&] { return recorder.count() == 5; }));
  const auto reports = recorder.reports();
  EXPECT_FALSE(reports[0].params);
  EXPECT_FALSE(reports[1].params);
  EXPECT_EQ(reports[2].status, -16);
  EXPECT_TRUE(wb::ValueEquals(_Param(reports[2], kBSAssistantProgressKey_DictionaryParameter), record.get()));
  // The record sits as a whole under the dictionary key. Its own SSID_STR entry is not merged into
  // params, which would change the key or the count.
  EXPECT_EQ(reports[2].params->count(), 1u);
  EXPECT_EQ(_Param(reports[3], kBSAssistantProgressKey_StringParameter)->asString()->view(), "Office");
  EXPECT_EQ(reports[4].status, kMXPStatus_TimedOut);
  EXPECT_TRUE(wb::ValueEquals(_Param(reports[4], kBSAssistantProgressKey_NumberParameter), wb::MakeNumber(4).get()));
  EXPECT_TRUE(wb::ValueEquals(_Param(reports[4], kBSAssistantProgressKey_DictionaryParameter), record.get()));
}

TEST_F(ProgressTest, BusyStateReachesTheCallbackThenTheNotification) {
  // Static, because the callback is a lambda without captures, as a plain function pointer needs,
  // and can still reach a static local. The clear keeps a repeated run in the same process from
  // seeing old events.
  static std::vector<std::string> events;
  events.clear();
  auto callback = [](uint32_t selector, MXPStatus, const wb::Dictionary*, void*) {
    events.push_back("callback " + std::to_string(selector));
  };
  wb::Ref<wb::Dictionary> userInfo;
  auto token = wb::NotificationCenter::Default().addObserver(
      kBSAssistant_BusyStateChangeNotification, nullptr, Executor(), [&](const wb::Notification& note) {
        events.push_back("notification");
        userInfo = note.userInfo;
      });
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, callback, nullptr), 0);
  Worker worker([&] { return BSAssistant_SetBusyState(m_context, 2); });
  ASSERT_TRUE(SpinMainLoopUntil([&] { return events.size() == 2; }));
  wb::NotificationCenter::Default().removeObserver(token);
  ASSERT_TRUE(worker.waitDone());  // the report can arrive before the worker's call returns
  EXPECT_EQ(worker.result(), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"callback 11", "notification"}));
  ASSERT_TRUE(userInfo);
  EXPECT_TRUE(wb::ValueEquals(userInfo->get(kBSAssistantProgressKey_NumberParameter), wb::MakeNumber(2).get()));
  EXPECT_TRUE(wb::ValueEquals(userInfo->get(kProgressParam_OSStatus), wb::MakeNumber(0).get()));
}

TEST_F(ProgressTest, TheCallbackIsReadAtDelivery) {
  ReportRecorder first, second;
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &first), 0);
  BSAssistant_ProgressWithNumber(m_context, 29, 0, 1);
  // The report is already posted but the loop has not run yet. A report that took its callback
  // along when posted would reach the first recorder and fail the test.
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &second), 0);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return second.count() == 1; }));
  EXPECT_EQ(first.count(), 0u);
}

TEST_F(ProgressTest, ReportsQueuedBeforeAReleaseAreDropped) {
  ReportRecorder recorder;
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &recorder), 0);
  BSAssistant_ProgressWithNumber(m_context, 11, 0, 1);
  BSAssistant_ProgressWithString(m_context, 18, 0, wb::MakeString("Office").get());
  // Both reports are still queued here, as the loop has not run since they were posted.
  releaseContext();
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_EQ(recorder.count(), 0u);
}

// The context is released on another thread while its report is in the
// callback; the delivery touches nothing of it afterwards (AddressSanitizer
// shows any late read).
TEST_F(ProgressTest, AReleaseDuringDeliveryTouchesNothingFreed) {
  static AssistantContextRef context;
  static std::atomic<int> delivered;
  context = m_context;
  delivered = 0;
  auto callback = [](uint32_t, MXPStatus, const wb::Dictionary*, void*) {
    // The join makes the release finish before the callback returns, so the rest of the delivery
    // runs with the context already released. The counter limits this to the first delivery, since
    // a second release would hit a context that is gone.
    if (delivered++ == 0) std::thread([] { BSAssistant_ContextRelease(context); }).join();
  };
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, callback, nullptr), 0);
  ASSERT_EQ(BSAssistant_SetBusyState(m_context, 1), 0);  // report 11 also posts its notification afterwards
  BSAssistant_ProgressWithNumber(m_context, 29, 0, 2);
  // The callback gives up this reference, so the fixture must no longer hold it.
  m_context = nullptr;
  ASSERT_TRUE(DrainMainLoop());
  ASSERT_TRUE(DrainMainLoop());
  // Reports 11 and 29 were posted. Report 11 releases the context, and 29, still queued at that
  // moment, must be dropped.
  EXPECT_EQ(delivered.load(), 1);
}

}  // namespace
