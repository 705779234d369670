/*
 * Exercises question contexts from both sides: a worker thread creates one, posts it and blocks,
 * while the test's main thread runs the loop that delivers it to the callback. The answer comes
 * from the callback's return value, from a call made inside the callback, or from the test body
 * later through the remembered handle. The fixture registers the callback and sets the running
 * state before each of its tests, and checks afterwards that no question record is left alive, so
 * each context a test creates has to be released. Several tests keep the shared record itself,
 * which outlives the handle, to look at its slot or semaphore.
 */
#include "engines/assistant/bs_assistant_callback.h"

#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "host/syslog/system_log.h"

namespace {

// The interface side: remembers the last question and answers as told.
struct TestInterface {
  // A value other than 0 is itself the answer. With 0 the question stays pending until somebody
  // answers or cancels it.
  MXPStatus returnStatus = 0;       // what the callback returns
  bool answerInside = false;        // answer with `answerStatus` from inside the callback
  MXPStatus answerStatus = 0;
  // Points at the flag the worker raises once its wait is over; null skips the sampling in the
  // callback.
  std::atomic<bool>* workerAwake = nullptr;
  bool workerAwakeAtReturn = false;
  AssistantCallbackContextRef last;
  int asked = 0;

  static MXPStatus Callback(AssistantCallbackContextRef question, eAssistantCallback, void* refcon) {
    auto* self = static_cast<TestInterface*>(refcon);
    self->last = question;
    ++self->asked;
    // The answer goes first and the flag is sampled second, so the sample tells whether the answer
    // woke the worker while the callback was still running.
    if (self->answerInside) BSAssistant_CallbackWithFinalResult(question, self->answerStatus);
    if (self->workerAwake) self->workerAwakeAtReturn = self->workerAwake->load();
    return self->returnStatus;
  }
};

class QuestionTest : public AssistantContextTest {
 protected:
  void SetUp() override {
    AssistantContextTest::SetUp();
    ASSERT_EQ(BSAssistant_SetAssistantCallback(m_context, TestInterface::Callback, &m_interface), 0);
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context), 0);
  }
  // The count is taken after the base class has torn down, so a question record still held by then
  // shows up as a leak.
  void TearDown() override {
    AssistantContextTest::TearDown();
    EXPECT_EQ(_BSAssistant_LiveCallbackRecordCount(), 0u);
  }

  // One question by the calling protocol on a worker; its wait status and
  // final result.
  struct Asked {
    // Both start at 1, so a 0 seen by a test was stored by the worker. They keep the 1 when
    // creating or posting fails, as neither is read then.
    MXPStatus wait = 1;
    MXPStatus finalResult = 1;
  };
  // Returns the worker, whose result is the status of creating or posting, not the answer. The
  // closure copies the bare pointers, so what they point at must outlive the worker; the tests
  // declare those objects before it.
  std::unique_ptr<Worker> ask(Asked* asked, std::atomic<bool>* awake = nullptr,
                              eAssistantCallback selector = eAssistantCallback_WarnUser) {
    return std::make_unique<Worker>([=, this] {
      AssistantCallbackContextRef question;
      MXPStatus err = BSAssistant_CallbackContextCreate(m_context, &question);
      if (err) return err;
      BSAssistant_CallbackSetParam(question, kBSAssistantCallback_Warn_PromptKey, wb::MakeString("prompt").get());
      err = BSAssistant_CallbackPerform(question, selector);
      if (err == 0) {
        asked->wait = BSAssistant_Wait(question);
        // Raised only after the wait has returned, which is what makes it a sign that the worker
        // woke.
        if (awake) awake->store(true);
        asked->finalResult = BSAssistant_CallbackGetFinalResult(question);
      }
      // Reached after a refused post too, so the slot is given back either way. From here on the
      // handle is dead, while a test may still hold a copy of it.
      BSAssistant_CallbackContextRelease(question);
      return err;
    });
  }

  TestInterface m_interface;
};

TEST_F(QuestionTest, AThirdQuestionContextIsRefused) {
  AssistantCallbackContextRef first, second, third;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &first), 0);
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &second), 0);
  // A context has two question slots. With both taken, creation fails at once instead of waiting
  // for one, and there is no third context to release.
  EXPECT_EQ(BSAssistant_CallbackContextCreate(m_context, &third), kMXPStatus_Busy);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(first), 0);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(second), 0);
}

TEST_F(QuestionTest, ReleasingTheSecondSlotEmptiesTheSecondSlot) {
  AssistantCallbackContextRef first, second, again;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &first), 0);
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &second), 0);
  auto firstRecord = _BSAssistant_FindCallbackRecord(first);
  ASSERT_EQ(BSAssistant_CallbackContextRelease(second), 0);
  // Slot 0 must still hold the very same record: releasing the second question may clear only the
  // slot stored in its own record.
  EXPECT_EQ(m_context->questionSlots[0], firstRecord);
  EXPECT_FALSE(m_context->questionSlots[1]);
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &again), 0);
  // Slots count from 0, so 1 is the second one, reused while the first question is still held.
  EXPECT_EQ(_BSAssistant_FindCallbackRecord(again)->slot, 1);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(first), 0);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(again), 0);
}

// Works without the fixture, because the fixture would register a callback. The context is
// therefore created and released by hand, the question before its owner.
TEST(QuestionWithoutCallback, PostingFailsAndNothingIsQueued) {
  AssistantContextRef context = nullptr;
  ASSERT_EQ(BSAssistant_ContextCreate(&context), 0);
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(context, &question), 0);
  EXPECT_EQ(BSAssistant_CallbackPerform(question, eAssistantCallback_Scan), kMXPStatus_BadArgument);
  EXPECT_FALSE(BSAssistant_CallbackIsPending(question));
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), 0);
  EXPECT_EQ(BSAssistant_ContextRelease(context), 0);
}

TEST_F(QuestionTest, ANonZeroReturnIsTheAnswer) {
  m_interface.returnStatus = -6757;
  Asked asked;
  auto worker = ask(&asked);
  ASSERT_TRUE(worker->waitDone());
  EXPECT_EQ(worker->result(), 0);
  // The wait status tells how the wait ended, the final result what was answered: here the wait
  // succeeds with 0 while the answer is -6757.
  EXPECT_EQ(asked.wait, 0);
  EXPECT_EQ(asked.finalResult, -6757);
}

TEST_F(QuestionTest, AnAnswerInsideTheCallbackWakesTheWorkerOnePassLater) {
  std::atomic<bool> awake{false};
  // The return status stays 0, so the call inside the callback is the only answer. The callback
  // answers -6769, samples the flag as still false and returns; only then may the worker wake.
  m_interface.answerInside = true;
  m_interface.answerStatus = -6769;
  m_interface.workerAwake = &awake;
  Asked asked;
  auto worker = ask(&asked, &awake);
  ASSERT_TRUE(worker->waitDone());
  EXPECT_FALSE(m_interface.workerAwakeAtReturn);
  EXPECT_EQ(asked.wait, 0);
  EXPECT_EQ(asked.finalResult, -6769);
}

TEST_F(QuestionTest, CancelDuringAWaitEndsItAndRefusesLaterPosts) {
  Asked asked;
  auto worker = ask(&asked);
  // The handle is stored by the callback on this same thread, so the condition can hold only after
  // the loop has delivered the question, and the 0 return leaves it unanswered.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return BSAssistant_CallbackIsPending(m_interface.last); }));
  AssistantCallbackContextRef held = m_interface.last;
  // A cancel reports kMXPStatus_AssistantCancelled as its normal result, not 0.
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  EXPECT_FALSE(BSAssistant_CallbackIsPending(held));
  ASSERT_TRUE(worker->waitDone());
  EXPECT_EQ(asked.wait, kMXPStatus_Cancelled);

  AssistantCallbackContextRef question;
  // Creating a context still works after a cancel; it is the post that is refused.
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  EXPECT_EQ(BSAssistant_CallbackPerform(question, eAssistantCallback_Scan), kMXPStatus_Cancelled);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), 0);
}

// The interface holds a question the worker abandons, or answers twice:
// each late answer is refused with one log line and changes nothing.
TEST_F(QuestionTest, LateAndSecondAnswersAreRefused) {
  SystemLogCapture log;
  Asked asked;
  auto worker = ask(&asked);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return BSAssistant_CallbackIsPending(m_interface.last); }));
  AssistantCallbackContextRef held = m_interface.last;
  // Holding the record keeps its semaphore usable after the worker has released the context.
  auto record = _BSAssistant_FindCallbackRecord(held);
  EXPECT_EQ(BSAssistant_CallbackWithFinalResult(held, -6757), 0);
  EXPECT_FALSE(BSAssistant_CallbackIsPending(held));
  // Drops earlier lines, so that the count below covers the second answer alone.
  log.clear();
  EXPECT_EQ(BSAssistant_CallbackWithFinalResult(held, 0), kMXPStatus_NotInUse);
  EXPECT_EQ(log.texts().size(), 1u);
  ASSERT_TRUE(worker->waitDone());
  EXPECT_EQ(asked.finalResult, -6757);
  // Lets anything still queued run first, so a stray second wake would be seen by the check that
  // follows.
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_FALSE(DispatchSemaphore_TryWait(record->semaphore));  // signalled once, taken by the worker

  log.clear();
  EXPECT_EQ(BSAssistant_CallbackWithFinalResult(held, 0), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_CallbackSetParam(held, kBSAssistantCallback_String, wb::MakeString("x").get()),
            kMXPStatus_NotInitialized);
  EXPECT_FALSE(BSAssistant_CallbackIsPending(held));
  // One line from the answer and one from the parameter write; asking whether the question is
  // pending logs nothing.
  EXPECT_EQ(log.texts().size(), 2u);
}

TEST_F(QuestionTest, AnAnswerAfterACancelIsRefused) {
  Asked asked;
  auto worker = ask(&asked);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return BSAssistant_CallbackIsPending(m_interface.last); }));
  AssistantCallbackContextRef held = m_interface.last;
  auto record = _BSAssistant_FindCallbackRecord(held);
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  // Refused as answered, or as released when the woken worker was quicker.
  const MXPStatus late = BSAssistant_CallbackWithFinalResult(held, 0);
  EXPECT_TRUE(late == kMXPStatus_NotInUse || late == kMXPStatus_NotInitialized) << late;
  ASSERT_TRUE(worker->waitDone());
  EXPECT_EQ(asked.wait, kMXPStatus_Cancelled);
  ASSERT_TRUE(DrainMainLoop());
  // The cancel's one unit is left when the worker saw the cancellation
  // before it blocked; the refused answer added none.
  int left = 0;
  while (DispatchSemaphore_TryWait(record->semaphore)) ++left;
  EXPECT_LE(left, 1);
}

// A main thread that cancels and then waits for the worker, without running
// its loop, must not wait on a synchronous question in turn.
TEST_F(QuestionTest, ASynchronousQuestionEndsWhenCancelled) {
  std::atomic<bool> posted{false};
  Worker worker([&] {
    AssistantCallbackContextRef question;
    MXPStatus err = BSAssistant_CallbackContextCreate(m_context, &question);
    if (err) return err;
    // Set before the post, so it proves only that the slot is filled. Whether the question is
    // queued is checked separately below.
    posted = true;
    err = BSAssistant_CallbackPerformSync(question, eAssistantCallback_EngineSpecific);
    BSAssistant_CallbackContextRelease(question);
    return err;
  });
  while (!posted) std::this_thread::yield();
  auto record = m_context->questionSlots[0];
  ASSERT_TRUE(record);
  for (;;) {  // until the question is queued; the main loop does not run it
    // Taken anew on each turn, so the worker can get in to raise the count. The count starts at 0,
    // so 1 means the first post was made.
    std::lock_guard<std::mutex> lock(record->stateLock);
    if (record->posting == 1) break;
  }
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  TestLatch ended;
  // The watcher polls the worker so that the main thread can block with a time limit and without
  // running its loop, which is the situation under test.
  std::thread watcher([&] {
    while (!worker.done()) std::this_thread::yield();
    ended.countDown();
  });
  EXPECT_TRUE(ended.waitFor(1));
  watcher.join();
  EXPECT_EQ(worker.result(), kMXPStatus_Cancelled);
  // The cancelled post may still sit in the queue; running it now must not reach the callback.
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_EQ(m_interface.asked, 0);
}

TEST_F(QuestionTest, WaitsAndSynchronousPostsAreRefusedOnTheMainThread) {
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  // Blocking here would stop the very thread that has to deliver the question.
  EXPECT_EQ(BSAssistant_Wait(question), kMXPStatus_OnMainThread);
  EXPECT_EQ(BSAssistant_CallbackPerformSync(question, eAssistantCallback_Scan), kMXPStatus_OnMainThread);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), 0);
}

TEST_F(QuestionTest, ParametersAreReadAndWrittenByKey) {
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  int32_t number = 0;
  wb::Value* value = nullptr;
  EXPECT_EQ(BSAssistant_CallbackGetParam(question, kBSAssistantCallback_Number, &value), kMXPStatus_NotFound);
  EXPECT_EQ(BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, 60), 0);
  EXPECT_EQ(BSAssistant_CallbackGetParamInt(question, kBSAssistantCallback_Number, &number), 0);
  EXPECT_EQ(number, 60);
  EXPECT_TRUE(BSAssistant_CallbackHasParam(question, kBSAssistantCallback_Number));
  EXPECT_EQ(BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_CallbackGetParam(question, nullptr, &value), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), 0);
  // A second release of the same handle is reported as an error, as other calls on a dead handle
  // are.
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), kMXPStatus_NotInitialized);
}

}  // namespace

namespace {

// A timer's handler works with the device slot under the context's lock:
// the step's take of the lock waits for (or refuses while) it runs, and a
// released context lets no work run.
TEST_F(QuestionTest, TheDeviceSlotIsWorkedWithUnderTheLock) {
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  int runs = 0;
  // With no device set the work is not run, so the counter stays 0.
  EXPECT_EQ(BSAssistant_CallbackWithDeviceLocked(question, [&](BSRef) { ++runs; }), kMXPStatus_NoMemory);
  BSRef device = reinterpret_cast<BSRef>(&runs);  // only compared, never used
  ASSERT_EQ(BSAssistant_CallbackSetDevice(question, device), 0);

  // The first latch proves the handler is inside the lock, the second keeps it there until the
  // main thread has tried the lock.
  TestLatch inside, leave;
  std::thread handler([&] {
    BSAssistant_CallbackWithDeviceLocked(question, [&](BSRef given) {
      EXPECT_EQ(given, device);
      ++runs;
      inside.countDown();
      leave.waitFor(1);
    });
  });
  ASSERT_TRUE(inside.waitFor(1));
  // False means do not wait, so the held lock gives busy. True, below, waits until the handler has
  // left.
  EXPECT_EQ(BSAssistant_CallbackTakeLock(question, false), kMXPStatus_Busy);
  leave.countDown();
  EXPECT_EQ(BSAssistant_CallbackTakeLock(question, true), kMXPStatus_NoError);
  // The counter is a plain int written by the handler, so it is read only after the join.
  handler.join();
  EXPECT_EQ(runs, 1);

  ASSERT_EQ(BSAssistant_CallbackContextRelease(question), 0);
  EXPECT_EQ(BSAssistant_CallbackWithDeviceLocked(question, [&](BSRef) { ++runs; }), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_CallbackTakeLock(question, false), kMXPStatus_NotInitialized);
  EXPECT_EQ(BSAssistant_CallbackSetDevice(question, device), kMXPStatus_NotInitialized);
  EXPECT_EQ(runs, 1);
}

}  // namespace
