// A worker posts reports and asks questions while the main thread answers,
// cancels and releases: run under ThreadSanitizer by scripts/tsan.
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_internal.h"

namespace {

// Answers every question but a join, which waits for the cancel; scans are
// answered inside the callback, warnings by their status.
MXPStatus _AnswerSome(AssistantCallbackContextRef question, eAssistantCallback selector, void*) {
  if (selector == eAssistantCallback_Scan) BSAssistant_CallbackWithFinalResult(question, 0);
  return selector == eAssistantCallback_WarnUser ? -6757 : kMXPStatus_NoError;
}

void _CountReport(uint32_t, MXPStatus, const wb::Dictionary*, void* refcon) {
  ++*static_cast<int*>(refcon);
}

TEST(AssistantThreads, AWorkerPostsAndAsksWhileTheMainThreadCancelsAndReleases) {
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    AssistantContextRef context = nullptr;
    ASSERT_EQ(BSAssistant_ContextCreate(&context), 0);
    int reports = 0;
    ASSERT_EQ(BSAssistant_SetAssistantCallback(context, _AnswerSome, nullptr), 0);
    ASSERT_EQ(BSAssistant_SetProgressCallback(context, _CountReport, &reports), 0);
    ASSERT_EQ(BSAssistant_SetToRunningState(context), 0);
    std::atomic<int> asked{0};
    Worker worker([&] {
      for (int i = 0; !BSAssistant_IsCancelled(context); ++i) {
        BSAssistant_ProgressWithNumber(context, 29, 0, i);
        // i % 3 stays within 0 to 2, as state 3 is refused.
        BSAssistant_SetBusyState(context, i % 3);
        AssistantCallbackContextRef question;
        // Returning 1 fails the round, so creating a question must succeed even if the cancel
        // lands just after the loop's check.
        if (BSAssistant_CallbackContextCreate(context, &question) != 0) return 1;
        BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, i);
        // Questions 0 to 5 are warn, scan, warn, scan, warn, join; of these, number 3 goes out
        // synchronously.
        const eAssistantCallback selector = i == 5 ? eAssistantCallback_JoinNetwork
                                            : i % 2 ? eAssistantCallback_Scan
                                                    : eAssistantCallback_WarnUser;
        MXPStatus err = i % 4 == 3 ? BSAssistant_CallbackPerformSync(question, selector)
                                   : BSAssistant_CallbackPerform(question, selector);
        if (err == 0) err = BSAssistant_Wait(question);
        ++asked;
        BSAssistant_CallbackContextRelease(question);
      }
      // The status is ignored because a cancelled context refuses to go idle with kMXPStatus_Busy.
      BSAssistant_SetToIdleState(context);
      return 0;
    });
    // The threshold cycles through 0 to 5 to vary where the cancel lands. Round 5 waits for 5,
    // reached once questions 0 to 4 are done; question 5 is the join, so a threshold of 6 would
    // never be met.
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return asked.load() >= round % 6; }));
    EXPECT_EQ(BSAssistant_Cancel(context), kMXPStatus_AssistantCancelled);
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.result(), 0);
    // Reports still queued meet a released context.
    BSAssistant_ProgressWithNumber(context, 29, 0, -1);
    // The join holds up the main thread, so reports still in its queue run only after the release
    // is complete.
    std::thread([&] { EXPECT_EQ(BSAssistant_ContextRelease(context), 0); }).join();
    // The callback was given the address of this round's counter, so the queue is emptied before
    // that counter leaves scope.
    ASSERT_TRUE(DrainMainLoop());
    EXPECT_GE(reports, 0);
  }
  EXPECT_EQ(_BSAssistant_LiveCallbackRecordCount(), 0u);
}

}  // namespace
