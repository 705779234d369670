/*
 * Exercises the assistant context's run state, cancellation, busy state, stored settings and
 * handle checks. A table drives the state tests: for each row the loop creates a fresh context,
 * lets the row prepare it, compares the status of one call, lets the row inspect the outcome and
 * releases the context. Rows share no context, though the report recorder and the question handles
 * live outside the loop. After the last row no question record may be left. Two further tests
 * cover null handles and the liveness mark.
 */
#include "engines/assistant/bs_assistant.h"

#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "host/runtime/dispatch_semaphore.h"

#include <functional>

namespace {

// These two stubs differ by address alone, which is what the second-callback row compares to see
// that the first registration was kept.
MXPStatus _NeverAsked(AssistantCallbackContextRef, eAssistantCallback, void*) { return 0; }
MXPStatus _OtherCallback(AssistantCallbackContextRef, eAssistantCallback, void*) { return 0; }

// Units waiting on a question's semaphore, taken away by counting them.
int _DrainSignals(AssistantCallbackContextRef question) {
  // Each successful try consumes a unit, so a second call would return 0. An unknown question also
  // gives 0, which fails the caller's check for 1 instead of dereferencing null.
  auto record = _BSAssistant_FindCallbackRecord(question);
  int count = 0;
  while (record && DispatchSemaphore_TryWait(record->semaphore)) ++count;
  return count;
}

// arrange and verify may be empty; act is called unchecked, so each row must supply it.
struct RunStateCase {
  const char* name;
  std::function<void(AssistantContextRef)> arrange;
  std::function<MXPStatus(AssistantContextRef)> act;
  MXPStatus expected;
  std::function<void(AssistantContextRef)> verify;
};

TEST_F(AssistantContextTest, RunStateAndSettingsTable) {
  ReportRecorder recorder;
  AssistantCallbackContextRef questions[2];
  const RunStateCase cases[] = {
      {"cancel while idle", nullptr, BSAssistant_Cancel, kMXPStatus_NotInUse,
       [](AssistantContextRef c) { EXPECT_FALSE(BSAssistant_IsCancelled(c)); }},
      {"cancel twice signals once",
       [&](AssistantContextRef c) {
         ASSERT_EQ(BSAssistant_SetToRunningState(c), 0);
         ASSERT_EQ(BSAssistant_CallbackContextCreate(c, &questions[0]), 0);
         ASSERT_EQ(BSAssistant_CallbackContextCreate(c, &questions[1]), 0);
         // This first cancel puts one unit on each question; the row's act then cancels again. A
         // drained count of 2 would mean that the repeat signalled too.
         ASSERT_EQ(BSAssistant_Cancel(c), kMXPStatus_AssistantCancelled);
       },
       BSAssistant_Cancel, kMXPStatus_AssistantCancelled,
       [&](AssistantContextRef) {
         for (auto question : questions) {
           EXPECT_EQ(_DrainSignals(question), 1);
           EXPECT_EQ(BSAssistant_CallbackContextRelease(question), 0);
         }
       }},
      {"idle after a cancelled run",
       [](AssistantContextRef c) {
         ASSERT_EQ(BSAssistant_SetToRunningState(c), 0);
         ASSERT_EQ(BSAssistant_Cancel(c), kMXPStatus_AssistantCancelled);
       },
       BSAssistant_SetToIdleState, kMXPStatus_Busy,
       [](AssistantContextRef c) {
         EXPECT_TRUE(BSAssistant_IsCancelled(c));
         // Asking again shows that the refusal itself does not clear the cancel. Starting a new
         // run does, and idle is accepted after that.
         EXPECT_EQ(BSAssistant_SetToIdleState(c), kMXPStatus_Busy);
         EXPECT_EQ(BSAssistant_SetToRunningState(c), 0);
         EXPECT_FALSE(BSAssistant_IsCancelled(c));
         EXPECT_EQ(BSAssistant_SetToIdleState(c), 0);
       }},
      {"running twice", [](AssistantContextRef c) { ASSERT_EQ(BSAssistant_SetToRunningState(c), 0); },
       BSAssistant_SetToRunningState, kMXPStatus_Busy, nullptr},
      {"busy state 3 posts nothing",
       [&](AssistantContextRef c) { BSAssistant_SetProgressCallback(c, ReportRecorder::Callback, &recorder); },
       [](AssistantContextRef c) { return BSAssistant_SetBusyState(c, 3); }, kMXPStatus_OutOfRange,
       [&](AssistantContextRef c) {
         // Starts at a value other than the expected 0, so a getter that succeeds without writing
         // is caught.
         uint32_t state = 9;
         EXPECT_EQ(BSAssistant_GetBusyState(c, &state), 0);
         EXPECT_EQ(state, 0u);
         BSAssistant_ProgressWithNumber(c, 99, 0, 1);  // a marker after which nothing else may arrive
         ASSERT_TRUE(SpinMainLoopUntil([&] { return recorder.count() >= 1; }));
         ASSERT_TRUE(DrainMainLoop());
         // A report posted for the refused state 3 would make this 2.
         ASSERT_EQ(recorder.count(), 1u);
         EXPECT_EQ(recorder.reports()[0].selector, 99u);
       }},
      {"both keychain choices true at creation",
       nullptr,
       [](AssistantContextRef c) {
         bool base = false, wifi = false;
         MXPStatus status = BSAssistant_GetSaveBasePasswordToKeychain(c, &base);
         if (status == 0) status = BSAssistant_GetSaveWiFiPasswordToKeychain(c, &wifi);
         // Folds two getters into the one status a row can compare. If the base getter fails, wifi
         // stays false and the row sees kMXPStatus_ConversionFailed, not the getter's own error.
         return base && wifi ? status : kMXPStatus_ConversionFailed;
       },
       kMXPStatus_NoError, nullptr},
      {"second question callback",
       [](AssistantContextRef c) { ASSERT_EQ(BSAssistant_SetAssistantCallback(c, _NeverAsked, nullptr), 0); },
       [](AssistantContextRef c) { return BSAssistant_SetAssistantCallback(c, _OtherCallback, nullptr); },
       kMXPStatus_AlreadyStarted,
       [](AssistantContextRef c) { EXPECT_EQ(c->questionCallback, &_NeverAsked); }},
  };
  for (const RunStateCase& c : cases) {
    SCOPED_TRACE(c.name);
    AssistantContextRef context = nullptr;
    ASSERT_EQ(BSAssistant_ContextCreate(&context), 0);
    if (c.arrange) c.arrange(context);
    EXPECT_EQ(c.act(context), c.expected);
    if (c.verify) c.verify(context);
    EXPECT_EQ(BSAssistant_ContextRelease(context), 0);
  }
  EXPECT_EQ(_BSAssistant_LiveCallbackRecordCount(), 0u);
}

TEST(AssistantContext, BadContextsAreRefused) {
  bool save = false;
  uint32_t state = 0;
  EXPECT_EQ(BSAssistant_ContextCreate(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_ContextRelease(nullptr), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_Cancel(nullptr), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_SetToRunningState(nullptr), kMXPStatus_NotInitialized);
  // A null context counts as cancelled, so a loop that runs until cancellation ends instead of
  // spinning.
  EXPECT_TRUE(BSAssistant_IsCancelled(nullptr));
  EXPECT_EQ(BSAssistant_GetBusyState(nullptr, &state), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_SetBusyState(nullptr, 1), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_GetSaveBasePasswordToKeychain(nullptr, &save), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_SetProgressCallback(nullptr, nullptr, nullptr), kMXPStatus_NotInitialized);
  EXPECT_FALSE(BSAssistant_RefObjGood(nullptr));
}

TEST_F(AssistantContextTest, TheMarkOutlivesTheContextAndReadsBadAfterRelease) {
  AssistantLivenessMarkRef mark = BSAssistant_CopyLivenessMark(m_context);
  ASSERT_TRUE(mark);
  EXPECT_TRUE(BSAssistant_RefObjGood(mark.get()));
  // The test's own reference keeps the mark readable past this point.
  releaseContext();
  EXPECT_FALSE(BSAssistant_RefObjGood(mark.get()));
}

}  // namespace
