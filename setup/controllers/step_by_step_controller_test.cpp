// StepByStepController: step questions posted by a worker as the engine
// posts them, the scripted user as its delegate, and its own engine for the
// start and the cancel.
#include "setup/controllers/step_by_step_controller.h"

#include "device/bsref/bs_device_services.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/stepbystep/sbs_keys.h"
#include "setup/controllers/assistant_callback_test_support.h"
#include "testing/assistant_script/scripted_engine_fronts.h"

namespace {

using autoguess_test::BrowseRecord;
using autoguess_test::Dict;
using wb::Dictionary;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;

// The step number goes in twice, beside the parameter dictionary and inside it under kSBSKey_Step,
// so the two agree. Tests that need one of them missing build their Params by hand.
Ref<Dictionary> StepParams(int32_t step) {
  return Params({{kBSAssistantCallbackKey_SBS_SBSStep, MakeNumber(step)},
                 {kBSAssistantCallbackKey_SBS_SBSParamDict, Dict({{kSBSKey_Step, MakeNumber(step)}})}});
}

// The controller answers questions of the test's assistant context.
class StepQuestionTest : public AssistantCallbackTest {
 protected:
  // The base fixture runs first because m_context is used right after it. The callback is set
  // last, once the delegate and the scripted user are wired, so no question can reach a controller
  // that has nobody to show it to.
  void SetUp() override {
    AssistantCallbackTest::SetUp();
    BSAssistant_ForgetCallbacks(m_context);
    m_steps = StepByStepController::create();
    m_steps->setDelegate(&m_pages);
    m_pages.attach(m_steps);
    m_controller = m_steps;
    ASSERT_EQ(BSAssistant_SetAssistantCallback(m_context, m_steps->assistantCallback(), m_steps->assistantCallbackRefcon()),
              kMXPStatus_NoError);
  }
  void TearDown() override {
    // This fixture's reference is dropped before the base tears down, so m_steps no longer keeps
    // the controller alive while the base finishes.
    m_steps.reset();
    AssistantCallbackTest::TearDown();
  }

  ScriptedStepUser m_pages;
  std::shared_ptr<StepByStepController> m_steps;
};

TEST_F(StepQuestionTest, APageIsAnsweredWithTheUsersAnswer) {
  // The answer is scripted before the question is posted. The lambda stands for what the user
  // picks on the page, and its dictionary becomes the step's options.
  m_pages.page(1, ScriptedStepUser::Continue([](const Dictionary&) {
    return Dict({{kSBSKey_SelectorChoice, MakeNumber(kSBSSelectorChoice_Extend)}});
  }));
  AskedQuestion& asked = ask(eAssistantCallback_EngineSpecific, StepParams(1));
  EXPECT_EQ(answerOf(asked), kMXPStatus_NoError);
  ASSERT_EQ(m_pages.shownSteps(), std::vector<int32_t>{1});
  // The options come back inside the question's own parameters, under a key that StepParams did
  // not put there, so finding it shows that the controller wrote the answer into the question.
  const wb::Value* answer = asked.params()->get(kBSAssistantCallbackKey_SBS_SBSOptionsDict);
  ASSERT_TRUE(answer && answer->asDictionary());
  EXPECT_EQ(answer->asDictionary()->get(kSBSKey_SelectorChoice)->asNumber()->int64Value(), kSBSSelectorChoice_Extend);
  // The answered question must be let go here. A controller that still held it would refuse step 2
  // below with kMXPStatus_InUse, as the next test shows.
  EXPECT_FALSE(m_steps->pendingQuestion());

  m_pages.page(2, ScriptedStepUser::Back());
  EXPECT_EQ(answerOf(ask(eAssistantCallback_EngineSpecific, StepParams(2))), kMXPStatus_PromptCancelled);
}

TEST_F(StepQuestionTest, ASecondStepWhilePendingIsRefusedAndTheFirstStays) {
  // No page is scripted for step 1, so the user holds it and the question stays open until
  // answerHeld.
  AskedQuestion& first = ask(eAssistantCallback_EngineSpecific, StepParams(1));
  ASSERT_TRUE(pending(first));
  // The second question is refused at once and not queued: shownSteps stays {1}, and the pending
  // question is still the first one.
  EXPECT_EQ(answerOf(ask(eAssistantCallback_EngineSpecific, StepParams(2))), kMXPStatus_InUse);
  EXPECT_EQ(m_pages.shownSteps(), std::vector<int32_t>{1});
  EXPECT_EQ(m_steps->pendingQuestion(), first.question());
  // Answering the held page with empty options completes the first question normally, which proves
  // that the refusal did not disturb it.
  EXPECT_TRUE(m_pages.answerHeld(kMXPStatus_NoError, Dict({}).get()));
  EXPECT_EQ(answerOf(first), kMXPStatus_NoError);
}

// The engine answered the page's question itself: the reset command drops
// it, and the page's late Continue reaches nothing.
TEST_F(StepQuestionTest, TheResetCommandForgetsThePendingPage) {
  // With no page pending yet, the reset command is answered with kMXPStatus_Busy.
  EXPECT_EQ(answerOf(ask(eAssistantCallback_EngineSpecific, StepParams(kSBSQuestionStep_ResetContext))), kMXPStatus_Busy);
  AskedQuestion& page = ask(eAssistantCallback_EngineSpecific, StepParams(13));
  ASSERT_TRUE(pending(page));
  // This answer goes straight to the question and bypasses the controller, which therefore still
  // counts the page as pending until the reset command arrives.
  ASSERT_EQ(BSAssistant_CallbackWithFinalResult(page.question(), kMXPStatus_NoError), kMXPStatus_NoError);
  ask(eAssistantCallback_EngineSpecific, StepParams(kSBSQuestionStep_ResetContext));
  // The reset takes effect through the main loop, so the test polls for the dropped question and
  // does not check it straight after posting.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !m_steps->pendingQuestion(); }));
  EXPECT_EQ(answerOf(page), kMXPStatus_NoError);
  // The late answer carries a different status from the engine's on purpose: if it got through,
  // the last check would see kMXPStatus_PromptCancelled in place of kMXPStatus_NoError.
  m_steps->stepByStepNextStepResultWithOptions(kMXPStatus_PromptCancelled, nullptr);
  EXPECT_EQ(page.status(), kMXPStatus_NoError);
}

TEST_F(StepQuestionTest, BadStepQuestionsAreAnsweredWithTheirFailure) {
  // A missing key gives kMXPStatus_NotFound, whether it is the step or the parameter dictionary. A
  // step that is present but out of range, such as 0 or 17, gives kMXPStatus_BadArgument.
  struct Row {
    const char* what;
    Ref<Dictionary> params;
    MXPStatus answer;
  } rows[] = {
      {"no step", Params({{kBSAssistantCallbackKey_SBS_SBSParamDict, Dict({})}}), kMXPStatus_NotFound},
      {"step 17", StepParams(17), kMXPStatus_BadArgument},
      {"step 0", StepParams(0), kMXPStatus_BadArgument},
      {"no parameters", Params({{kBSAssistantCallbackKey_SBS_SBSStep, MakeNumber(2)}}), kMXPStatus_NotFound},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(answerOf(ask(eAssistantCallback_EngineSpecific, row.params)), row.answer);
  }
  // The delegate is removed after the table has run, so the failures above come from the
  // parameters. Step 2 is well formed here, which leaves the missing delegate as the cause of
  // kMXPStatus_NotInitialized.
  m_steps->setDelegate(nullptr);
  EXPECT_EQ(answerOf(ask(eAssistantCallback_EngineSpecific, StepParams(2))), kMXPStatus_NotInitialized);
  EXPECT_FALSE(m_steps->pendingQuestion());
  // None of the refused questions may have been shown to the user on its way to failing.
  EXPECT_TRUE(m_pages.pages().empty());
}

TEST(StepByStepProgress, NamesTheRecordOfAJoinOrWaitAndRelaysTheResult) {
  BSDeviceServices_Register();
  auto controller = StepByStepController::create();
  ScriptedStepUser pages;
  controller->setDelegate(&pages);
  Ref<Dictionary> office = BrowseRecord("Office", "02:80:00:00:00:01", 0);
  Ref<Dictionary> result = Dict({{kSBSKey_Result_ConfigurationChoice, MakeNumber(kSBSConfigChoice_Create)}});
  // The static callback is called directly, with the controller as its context pointer, so no
  // engine has to run to produce these three events.
  StepByStepController::stepByStepProgressCallback(
      7, 0, Dict({{kBSAssistantProgressKey_DictionaryParameter, office}}).get(), controller.get());
  StepByStepController::stepByStepProgressCallback(
      12, 0, Dict({{kBSAssistantProgressKey_StringParameter, MakeString("started")}}).get(), controller.get());
  StepByStepController::stepByStepProgressCallback(
      13, 0, Dict({{kBSAssistantProgressKey_DictionaryParameter, result}}).get(), controller.get());
  // The event that carries the result counts as progress too: three calls give three progress
  // entries but one result.
  ASSERT_EQ(pages.progress().size(), 3u);
  EXPECT_EQ(pages.progress()[0].text, "Office");
  EXPECT_EQ(pages.progress()[1].text, "started");
  ASSERT_EQ(pages.results().size(), 1u);
  EXPECT_EQ(pages.results()[0].status, kMXPStatus_NoError);
  // The comparison is by content, so the test does not depend on whether the result is copied on
  // its way to the delegate.
  EXPECT_TRUE(wb::ValueEquals(pages.results()[0].result.get(), result.get()));
}

// The controller's own engine, without a network.
class StepEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BSDeviceServices_Register();
    m_steps = StepByStepController::create();
    m_steps->setDelegate(&m_pages);
    m_pages.attach(m_steps);
  }
  // Without settings the suggestion lacks exactly one key, so a failure to start can be put down
  // to that key.
  static Ref<Dictionary> Suggestion(bool withSettings) {
    Ref<Dictionary> suggestion =
        Dict({{kBSAutoGuess_Recommendation, MakeString(kBSSetupRecommend_OfferCreate)},
              {kBSAutoGuess_UnconfiguredBase, BrowseRecord("New", "02:81:00:00:00:01", 0x40)}});
    if (withSettings) suggestion->set(kBSAutoGuess_UnconfiguredBaseSettings, Dict({{"syNm", MakeString("New")}}));
    return suggestion;
  }

  ScriptedStepUser m_pages;
  std::shared_ptr<StepByStepController> m_steps;
};

TEST_F(StepEngineTest, StartingWithoutTheBasesSettingsStartsNothing) {
  EXPECT_EQ(m_steps->setupFromAutoguessRecommendationWithOptions(Suggestion(false).get(), nullptr), kMXPStatus_NotFound);
  EXPECT_EQ(m_steps->setupFromAutoguessRecommendationWithOptions(nullptr, nullptr), kMXPStatus_BadArgument);
  // Both starts failed, so there is nothing to cancel. A start that had left something half
  // running would show up here as a different status.
  EXPECT_EQ(m_steps->cancelStepByStep(), kMXPStatus_NotInUse);
  // Work already posted to the main loop gets its chance to run first. Without this, the two
  // emptiness checks could pass just because they came too early.
  DrainMainLoop();
  EXPECT_TRUE(m_pages.pages().empty());
  EXPECT_TRUE(m_pages.results().empty());
}

TEST_F(StepEngineTest, CancellingAShownPageEndsTheDialogue) {
  ASSERT_EQ(m_steps->setupFromAutoguessRecommendationWithOptions(Suggestion(true).get(), nullptr), kMXPStatus_NoError);
  // The page arrives through the main loop, and since none is scripted the user holds it, which
  // gives the cancel an open question to act on.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_pages.holding(); }));
  ASSERT_EQ(m_pages.shownSteps(), std::vector<int32_t>{1});
  // Step 1 shows the recommendation it starts from.
  const wb::Value* shown = m_pages.pages()[0].params->get(kSBSKey_AutoGuessRecommendation);
  EXPECT_EQ(shown && shown->asString() ? shown->asString()->str() : "", kBSSetupRecommend_OfferCreate);
  EXPECT_EQ(m_steps->cancelStepByStep(), kMXPStatus_NoError);
  // The question is gone as soon as the cancel returns, whereas the final result comes later
  // through the main loop and has to be waited for.
  EXPECT_FALSE(m_steps->pendingQuestion());
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !m_pages.results().empty(); }));
  EXPECT_EQ(m_pages.results()[0].status, kMXPStatus_Cancelled);
}

}  // namespace
