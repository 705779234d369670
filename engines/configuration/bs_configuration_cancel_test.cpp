// Cancel and Release of a context whose worker blocks: each kind of wait
// wakes, queued work ends before its device I/O, and a worker that nothing
// wakes keeps the record until it ends.
#include "engines/configuration/bs_configuration.h"

#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/configuration/bs_configuration_test_support.h"
#include "host/runtime/bounded_test_wait.h"
#include "testing/network_world/network_world.h"

#include <atomic>
#include <cctype>
#include <string>
#include <tuple>
#include <thread>

namespace {

using wb::Dictionary;
using wb::Ref;
using wb::testing::BaseStationSim;
using wb::testing::NetworkWorld;
using wb::testing::SimConfig;
using wb::testing::SimFault;

// Picks the call the worker blocks in (_Block) and the evidence startStuckWorker waits for before
// a test goes on. A new kind needs a case in both, a text in Name, and a place in the EveryWait
// values if a cancel can wake it.
enum class Stuck { Question, QuestionWhileIdle, Browse, Sleep, SynchronousPost, DeviceRead, Unwakeable };

const char* Name(Stuck kind) {
  switch (kind) {
    case Stuck::Question: return "question";
    case Stuck::QuestionWhileIdle: return "question of a worker not marked running";
    case Stuck::Browse: return "browse wait";
    case Stuck::Sleep: return "sleep";
    case Stuck::SynchronousPost: return "synchronous post to the main thread";
    case Stuck::DeviceRead: return "device read";
    case Stuck::Unwakeable: return "unwakeable";
  }
  return "";
}

// What the one blocking worker of a test does and how it ended.
struct StuckWorker {
  Stuck kind = Stuck::Sleep;
  // Counted down just before the blocking call, so it shows that the worker has got that far, not
  // that it is already waiting.
  TestLatch entered;
  TestLatch gate;  // Unwakeable: opened by the test
  // Starts at 1, which differs from the cancelled status the tests expect, so a result that was
  // not stored cannot pass for one.
  std::atomic<MXPStatus> result{1};
  std::atomic<bool> done{false};
};
// A worker is a plain function that receives only its request, so it finds the running test's
// record here. SetUp sets it before anything is queued.
StuckWorker* gStuck = nullptr;

// Runs on the context's serial queue and returns the status with which the wait ended. Cancel and
// Release are judged by that status.
MXPStatus _Block(BSConfigurationContextRef context) {
  AssistantContextRef assistant = context->assistant;
  switch (gStuck->kind) {
    case Stuck::Question:
    case Stuck::QuestionWhileIdle: {
      Ref<wb::String> password;
      gStuck->entered.countDown();
      return BSAssistant_CopyAskUserForPassword(assistant, kBSAssistant_KeychainBaseStationType,
                                                wb::MakeString("Box").get(), &password);
    }
    case Stuck::Browse: {
      Ref<Dictionary> found;
      gStuck->entered.countDown();
      return BSAssistant_CopyBrowseInfoForBase(assistant, nullptr,
                                               ConfigurationTest_BrowseRecord("Gone", "02:99:00:00:00:01").get(), false,
                                               120, &found);
    }
    case Stuck::Sleep:
      gStuck->entered.countDown();
      // The sleep counts on the manual clock, which stands still in the tests that use this kind.
      // The 600 seconds therefore do not run out, and only a wake ends the call.
      return BSAssistant_SleepSecs(assistant, 600);
    case Stuck::SynchronousPost: {
      AssistantCallbackContextRef question;
      MXPStatus status = BSAssistant_CallbackContextCreate(assistant, &question);
      // Leaves before `entered` is counted down, so startStuckWorker fails at its bounded wait for
      // the latch instead of taking the worker for blocked.
      if (status != kMXPStatus_NoError) return status;
      BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, 1);
      gStuck->entered.countDown();
      status = BSAssistant_CallbackPerformSync(question, eAssistantCallback_InterfaceOnly);
      BSAssistant_CallbackContextRelease(question);
      return status;
    }
    case Stuck::DeviceRead:
      gStuck->entered.countDown();
      // Uses the handle that targetStalledDevice prepared, which is why that runs before the
      // worker is queued.
      return BSReadConfiguration(_BSConfiguration_GetTargetRef(context), nullptr, false);
    case Stuck::Unwakeable:
      gStuck->entered.countDown();
      // This wait belongs to the test and not to the assistant context, so cancelling the context
      // does not reach it.
      gStuck->gate.waitFor(1);
      // Sent after the context was released. The last test compares report counts to show that it
      // does not arrive.
      BSAssistant_ProgressWithNumber(assistant, eBSConfigurationProgressSelector_BusyStateChanged, 0, 0);
      return kMXPStatus_NoError;
  }
  return kMXPStatus_BadArgument;
}

void _StuckWorker(__AsyncContextRef request) {
  BSConfigurationContextRef context = request->context;
  // The running mark decides what Cancel returns: with it kMXPStatus_AssistantCancelled, without
  // it kMXPStatus_NoError, although the worker is woken and ends in both cases.
  const bool running = gStuck->kind != Stuck::QuestionWhileIdle;
  if (running) BSAssistant_SetToRunningState(context->assistant);
  gStuck->result = _Block(context);
  if (running) BSAssistant_SetToIdleState(context->assistant);
  // Stored last, so a test that sees `done` set can also rely on `result`.
  gStuck->done = true;
}

// These counters outlive a single test, so a test that reads them must first set them to 0.
std::atomic<int> gCancelledBeforeStart{0};
std::atomic<int> gRanNormally{0};
void _CountingWorker(__AsyncContextRef request) {
  ++(__AsyncContext_WasCancelled(request) ? gCancelledBeforeStart : gRanNormally);
}

class ConfigurationCancelTest : public ::testing::Test {
 public:
 protected:
  void SetUp() override {
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.act(m_script);
    // Neither callback gets an answer from the script, so a worker waiting on one stays blocked
    // until the context is cancelled or released.
    m_script.replace(eAssistantCallback_AskUserForPassword, ScriptedAssistant::Never());
    m_script.replace(eAssistantCallback_InterfaceOnly, ScriptedAssistant::Never());
    ASSERT_EQ(BSConfiguration_Create(&m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_script.attach(BSConfiguration_GetAssistantContext(m_context)), kMXPStatus_NoError);
    gStuck = &m_stuck;
  }
  void TearDown() override {
    // Opened before the release, so that an unwakeable worker left over from a failed test can end
    // and does not hold up the release for its whole bound.
    m_stuck.gate.countDown();
    if (m_context) { EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError); }
    DrainMainLoop();
    m_world.tearDown();
    // Cleared only after the release and the drain, because a worker still running reads it.
    gStuck = nullptr;
  }
  // Aims the target at a simulator that answers nothing after the login.
  void targetStalledDevice() {
    SimConfig config;
    config.faults = SimFault::Stall;
    m_stalled = std::make_unique<BaseStationSim>(config);
    ASSERT_EQ(m_stalled->start(), kMXPStatus_NoError);
    ASSERT_EQ(BSConfiguration_SetTargetBase(m_context, ConfigurationTest_BrowseRecord("Box", "02:10:00:00:00:01").get()),
              kMXPStatus_NoError);
    BSRef target = _BSConfiguration_GetTargetRef(m_context);
    // Setting the target base creates the handle. Its host address is then pointed at the
    // simulator, so the read goes there and not to a device found by browsing.
    target->model->SetHostAddress(m_stalled->address());
    ASSERT_EQ(BSSetPropertyCFByCode(target, MXPCode("bsDP"), wb::MakeString("admin-password").get()), 0);
  }
  // Queues the blocking worker and returns once it blocks.
  void startStuckWorker(Stuck kind) {
    m_stuck.kind = kind;
    if (kind == Stuck::DeviceRead) targetStalledDevice();
    ASSERT_EQ(_BSConfiguration_QueueWorker(m_context, nullptr, _StuckWorker, "test"), kMXPStatus_NoError);
    ASSERT_TRUE(m_stuck.entered.waitFor(1));
    // The latch alone leaves a gap between the count and the wait. Where the wait can be seen from
    // outside, the test also waits for its trace: a question at the script, a waiter on the manual
    // clock, or a request at the simulator.
    switch (kind) {
      case Stuck::Question:
      case Stuck::QuestionWhileIdle:
        ASSERT_TRUE(SpinMainLoopUntil([&] { return m_script.questionCount() > 0; }));
        break;
      case Stuck::Browse:
      case Stuck::Sleep:
        ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000)));
        break;
      case Stuck::DeviceRead:
        ASSERT_TRUE(m_stalled->waitForRequests(1, 10000));
        break;
      case Stuck::SynchronousPost:  // the main thread must not run the post: it stays queued
      case Stuck::Unwakeable:
        break;
    }
    EXPECT_FALSE(m_stuck.done);
  }

  NetworkWorld m_world;  // installs the manual clock
  ScriptedAssistant m_script;
  std::unique_ptr<BaseStationSim> m_stalled;
  BSConfigurationContextRef m_context = nullptr;
  StuckWorker m_stuck;
};

// Cancel, or Release, with the worker blocked in one kind of wait: the
// caller returns once the worker has ended with -6723.
class ConfigurationWakeTest : public ConfigurationCancelTest,
                              public ::testing::WithParamInterface<std::tuple<Stuck, bool>> {};

TEST_P(ConfigurationWakeTest, TheCallerWakesTheWorkerAndWaitsForIt) {
  const auto [kind, release] = GetParam();
  startStuckWorker(kind);
  if (release) {
    EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError);
    // Keeps TearDown from releasing the context a second time.
    m_context = nullptr;
  } else {
    // A worker marked running was cancelled; one that was not counts as idle.
    EXPECT_EQ(BSConfiguration_Cancel(m_context, false),
              kind == Stuck::QuestionWhileIdle ? kMXPStatus_NoError : kMXPStatus_AssistantCancelled);
  }
  // Checked at once, without waiting, so it holds only if the call itself waited for the worker to
  // end.
  EXPECT_TRUE(m_stuck.done);
  EXPECT_EQ(m_stuck.result.load(), kMXPStatus_Cancelled);
}

// Six kinds, each with Cancel and Release, give twelve tests. Unwakeable is left out because its
// worker does not end as cancelled.
INSTANTIATE_TEST_SUITE_P(EveryWait, ConfigurationWakeTest,
                         ::testing::Combine(::testing::Values(Stuck::Question, Stuck::QuestionWhileIdle, Stuck::Browse,
                                                              Stuck::Sleep, Stuck::SynchronousPost, Stuck::DeviceRead),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           std::string name = Name(std::get<0>(info.param));
                           std::string id;
                           // Test names may not contain spaces, so only letters and digits are
                           // kept: "browse wait" with Cancel becomes "browsewaitCancel".
                           for (char c : name) if (std::isalnum(static_cast<unsigned char>(c))) id += c;
                           return id + (std::get<1>(info.param) ? "Release" : "Cancel");
                         });

TEST_F(ConfigurationCancelTest, WorkQueuedBeforeTheCancelReturnedEndsAndLaterWorkRuns) {
  gCancelledBeforeStart = 0;
  gRanNormally = 0;
  startStuckWorker(Stuck::Sleep);
  // The queue is serial and the sleeper occupies it, so this request cannot start before the
  // cancel. It was queued with `cancelsEnded` at 0; the cancel raises `cancelsBegun` to 1, and 1
  // exceeds 0, so it counts as cancelled.
  ASSERT_EQ(_BSConfiguration_QueueWorker(m_context, nullptr, _CountingWorker, "test"), kMXPStatus_NoError);
  EXPECT_EQ(BSConfiguration_Cancel(m_context, true), kMXPStatus_AssistantCancelled);
  EXPECT_EQ(gCancelledBeforeStart.load(), 1);
  EXPECT_EQ(gRanNormally.load(), 0);

  // By now one cancel has begun and one has returned. The request records 1, which `cancelsBegun`
  // does not exceed, so it runs normally.
  ASSERT_EQ(_BSConfiguration_QueueWorker(m_context, nullptr, _CountingWorker, "test"), kMXPStatus_NoError);
  ASSERT_EQ(DispatchGroup_Wait(m_context->group, std::chrono::seconds(1)), kMXPStatus_NoError);
  EXPECT_EQ(gCancelledBeforeStart.load(), 1);
  EXPECT_EQ(gRanNormally.load(), 1);
}

// Nothing wakes the worker: the release waits out its bound and leaves the
// record to the worker, which frees it (with its assistant context) when it
// ends; what it reports meanwhile reaches nobody.
TEST_F(ConfigurationCancelTest, ReleaseLeavesTheRecordToAWorkerThatOutlastsTheBound) {
  // Taken before the release, since the context may not be used afterwards. The mark can still be
  // asked whether the assistant context exists.
  const AssistantLivenessMarkRef mark = BSAssistant_CopyLivenessMark(BSConfiguration_GetAssistantContext(m_context));
  startStuckWorker(Stuck::Unwakeable);
  // Delivers reports that are already under way, so that the count below covers them and a later
  // rise could only come from the worker.
  DrainMainLoop();
  const size_t reportsBefore = m_script.reportCount();

  std::atomic<bool> released{false};
  // The main thread is held inside Release, so another thread has to move the clock. Steps of 5
  // seconds use up the 30-second bound after six steps made during the wait.
  std::thread clock([&] {
    while (!released) {
      ManualClock::waitForWaiters(1, std::chrono::milliseconds(50));
      m_world.clock().advance(std::chrono::seconds(5));
    }
  });
  EXPECT_EQ(BSConfiguration_Release(m_context), kMXPStatus_NoError);
  m_context = nullptr;
  released = true;
  clock.join();
  EXPECT_FALSE(m_stuck.done);
  EXPECT_TRUE(BSAssistant_RefObjGood(mark.get()));

  m_stuck.gate.countDown();
  // The worker's thread frees the record at a moment the test cannot observe directly, so the mark
  // is polled while the main loop keeps turning.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !BSAssistant_RefObjGood(mark.get()); }));
  EXPECT_TRUE(m_stuck.done);
  DrainMainLoop();
  EXPECT_EQ(m_script.reportCount(), reportsBefore);
}

}  // namespace
