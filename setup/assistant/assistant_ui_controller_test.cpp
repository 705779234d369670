// The assistant's state machine driven by scripted engine fronts, with a
// recording view in the view controller's place and a scripted host Wi-Fi.
#include "setup/assistant/assistant_ui_controller.h"

#include "engines/autoguess/bs_autoguess.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "core/platform/localized_strings.h"
#include "engines/stepbystep/sbs_keys.h"
#include "host/prefs/preferences.h"
#include "testing/assistant_script/scripted_assistant_machine.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>

using wb::Dictionary;
using wb::Ref;

namespace {

// One finished recommendation as the tests want to script it, turned into dictionaries by
// Completion(). The defaults describe a plain success: a create offer with a text, error 0 and no
// flag bits, so a test passing {} lands in the shown state with status 0. A null pointer means the
// key is left out of the dictionary.
struct CompletionFixture {
  const char* recommendation = kBSSetupRecommend_OfferCreate;  // null: none
  const char* text = "Create a network";                       // null: no text
  // Nonzero outranks the offer and the text: with -6722 the machine goes to the failed state and
  // hands that status to the view, though both other parts are present.
  int64_t errorResult = 0;
  // Flag word of the unconfigured base. Bit 10 (1 << 10 = 1024) makes the machine report PPPoE as
  // detected; bit 11 alone (2048) does not.
  int64_t syFl = 0;
};

// Nests the fixture the way the machine reads it: the flags in the base inside the primary
// recommendation, the error in the full results, the text at the top level. Callers pass .get() of
// the returned temporary, which lives until the end of the whole call expression, so the
// dictionary stays valid while the machine handles it.
Ref<Dictionary> Completion(const CompletionFixture& fixture) {
  Ref<Dictionary> primary = Dictionary::create();
  // Without this key the machine still shows a recommendation, but with status -6727.
  if (fixture.recommendation) primary->set(kBSAutoGuess_Recommendation, wb::MakeString(fixture.recommendation));
  Ref<Dictionary> base = Dictionary::create();
  base->set("syFl", wb::MakeNumber(fixture.syFl));
  primary->set(kBSAutoGuess_UnconfiguredBase, base);
  Ref<Dictionary> full = Dictionary::create();
  full->set(kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(fixture.errorResult));
  Ref<Dictionary> completion = Dictionary::create();
  completion->set(kAutoGuessCompletion_PrimaryRecommendation, primary);
  completion->set(kAutoGuessCompletion_FullGuessResults, full);
  // Without this key the machine stays in the recommending state, although the view still receives
  // a result line.
  if (fixture.text) completion->set(kAutoGuessCompletion_RecommendationText, wb::MakeString(fixture.text));
  return completion;
}

class AssistantMachine : public ::testing::Test {
 protected:
  AssistantMachine() {
    auto owned = std::make_unique<ScriptedEngineFronts>();
    // The pointer has to be taken before the move below, which leaves `owned` empty and makes the
    // machine the owner. It is valid only as long as that machine lives; a test that replaces the
    // machine must fetch it again.
    fronts = owned.get();
    // The association must be in place before startAutoGuess, since that is when the machine keeps
    // the network it may later have to rejoin.
    network.association = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:01");
    machine = std::make_unique<AssistantUIController>(std::move(owned), &network);
    machine->setDelegate(&view);
  }

  // Matches a whole recorded line anywhere in the list, so it says nothing about order or
  // repetition. Tests that need the latest event compare view.lines.back().
  bool saw(const std::string& line) const {
    return std::find(view.lines.begin(), view.lines.end(), line) != view.lines.end();
  }

  // Started and shown a recommendation (state 2).
  void recommend(const CompletionFixture& fixture = {}) {
    // A failing ASSERT returns only from this helper, not from the test that called it, and it
    // compiles only in a function returning void. That is why these helpers return nothing and
    // check the state they promise.
    ASSERT_EQ(machine->startAutoGuess(), 0);
    machine->autoguessProgressComplete(Completion(fixture).get());
  }
  // In a setup from the recommendation (state 5).
  void inSetup() {
    recommend();
    // Null stands for no page results, so the setup runs on the options the recommendation itself
    // produced.
    ASSERT_EQ(machine->startSetupFromAutoGuessRecommendation(nullptr), 0);
    ASSERT_EQ(machine->state(), kAssistantUIState_Setup);
  }
  // In the manual path (state 3).
  void inStepByStep() {
    recommend();
    ASSERT_EQ(machine->startStepByStepFromAutoGuessRecommendation(), 0);
    ASSERT_EQ(machine->state(), kAssistantUIState_StepByStep);
  }

  // Members are destroyed in reverse order, so the machine goes first while the network and the
  // view it points to still exist. Keep the machine declared last.
  ScriptedHostNetwork network;
  // Not owned: the object belongs to the machine.
  ScriptedEngineFronts* fronts = nullptr;
  RecordingAssistantView view;
  std::unique_ptr<AssistantUIController> machine;
};

// Follows one recommendation from start to result. The machine asks the engine to run, keeps the
// host's network and tells the view; the completion then releases the engine front, sends the view
// its parameters and fills the setup options.
TEST_F(AssistantMachine, RecommendationStartsOnceKeepsTheHostNetworkAndShowsTheResult) {
  ASSERT_EQ(machine->startAutoGuess(), 0);
  EXPECT_EQ(machine->state(), kAssistantUIState_Recommending);
  EXPECT_TRUE(saw("recommendationStatus"));
  ASSERT_NE(machine->lastAssociatedInfo(), nullptr);
  // A second start changes nothing.
  EXPECT_EQ(machine->startAutoGuess(), -6709);
  // The refused start must not reach the engine either, so the count stays at one.
  EXPECT_EQ(std::count(fronts->calls.begin(), fronts->calls.end(), "run"), 1);
  EXPECT_EQ(machine->state(), kAssistantUIState_Recommending);

  machine->autoguessProgressComplete(Completion({}).get());
  EXPECT_EQ(machine->state(), kAssistantUIState_RecommendationShown);
  EXPECT_FALSE(fronts->hasRecommendation());
  EXPECT_TRUE(saw("recommendationResult 0"));
  const Dictionary* params = view.lastRecommendationParams.get();
  ASSERT_NE(params, nullptr);
  // A create offer without an error gives 3; a join offer without a source gives 0, as
  // RecommendationOutcomes checks.
  EXPECT_EQ(params->get(kAssistantRecommendationKey_PasswordUIFlags)->asNumber()->int64Value(), 3);
  EXPECT_EQ(params->get(kAssistantRecommendationKey_PromptString)->asString()->str(), "Create a network");
  EXPECT_EQ(params->get(kAssistantRecommendationKey_ActionKey)->asString()->str(), kBSSetupRecommend_OfferCreate);
  // Create proposes the default network name.
  EXPECT_NE(machine->setupOptions()->get(kBSAutoGuessSetupOptionKey_NetworkName), nullptr);
}

// The engine refuses to run, and its status is passed through to the caller. As the state has
// already moved to recommending, the later steps answer -6709: none of them is allowed from there.
TEST_F(AssistantMachine, StartFailuresAnswerTheirStatuses) {
  fronts->runStatus = -6705;
  EXPECT_EQ(machine->startAutoGuess(), -6705);
  EXPECT_EQ(machine->state(), kAssistantUIState_Recommending);  // not rolled back
  EXPECT_FALSE(saw("recommendationStatus"));
  EXPECT_EQ(machine->startSetupFromAutoGuessRecommendation(nullptr), -6709);
  EXPECT_EQ(machine->startStepByStepFromAutoGuessRecommendation(), -6709);
  EXPECT_EQ(machine->doneWithAssistant(false), -6709);
}

// A controller that cannot be made answers -6728 and leaves the state as
// it was; nothing is started or shown.
TEST_F(AssistantMachine, ControllersThatCannotBeMadeAnswer6728) {
  // The test walks one machine through both refusals. Each has to leave the recommendation shown,
  // or the next start would answer -6709 for a wrong state and the refusal under test would not be
  // reached.
  recommend();
  fronts->canCreateSetup = false;
  EXPECT_EQ(machine->startSetupFromAutoGuessRecommendation(nullptr), -6728);
  EXPECT_EQ(machine->state(), kAssistantUIState_RecommendationShown);
  fronts->canCreateStepByStep = false;
  EXPECT_EQ(machine->startStepByStepFromAutoGuessRecommendation(), -6728);
  EXPECT_EQ(machine->state(), kAssistantUIState_RecommendationShown);
  EXPECT_FALSE(saw("stepByStepStart"));

  // The manual path's results, with no setup controller to run them: the
  // path stays finished (state 4) and no setup is shown.
  fronts->canCreateStepByStep = true;
  // Succeeds because the two refusals above left the state alone.
  ASSERT_EQ(machine->startStepByStepFromAutoGuessRecommendation(), 0);
  Ref<Dictionary> target = Dictionary::create();
  target->set("name", wb::MakeString("New"));
  // What the user typed in the manual pages, under the step-by-step keys. The completion carries
  // these over to the setup option keys, so "Cabin" comes out as the network name at the end of
  // the test.
  Ref<Dictionary> page = Dictionary::create();
  page->set(kSBSKey_NetworkName, wb::MakeString("Cabin"));
  page->set(kSBSKey_NetworkPassword, wb::MakeString("cabin-pass"));
  page->set(kSBSKey_BasePassword, wb::MakeString("cabin-admin"));
  Ref<Dictionary> results = Dictionary::create();
  results->set(kSBSKey_Result_ConfigurationChoice, wb::MakeNumber(kSBSConfigChoice_Create));
  results->set(kSBSKey_Result_ConfigurationOptions, page);
  results->set(kSBSKey_Result_TargetBase, target);
  Ref<Dictionary> settings = Dictionary::create();
  settings->set("syNm", wb::MakeString("New"));
  results->set(kSBSKey_Result_TargetBaseSettings, settings);
  machine->stepByStepCompleteWithResultParamDict(0, results.get());
  EXPECT_EQ(machine->state(), kAssistantUIState_StepByStepDone);
  // The fronts record the attempt even when they refuse it. One call comes from the start out of
  // the recommendation, the second from the manual path's completion.
  EXPECT_EQ(std::count(fronts->calls.begin(), fronts->calls.end(), "createSetup"), 2);
  EXPECT_EQ(std::count(fronts->calls.begin(), fronts->calls.end(), "startSetup"), 0);
  EXPECT_FALSE(saw("setupStatus"));

  // With a controller the same results start the setup.
  fronts->canCreateSetup = true;
  // The finished manual path accepts its results again, so a refused setup can be retried without
  // going through the pages a second time.
  machine->stepByStepCompleteWithResultParamDict(0, results.get());
  EXPECT_EQ(machine->state(), kAssistantUIState_Setup);
  EXPECT_TRUE(saw("setupStatus"));
  EXPECT_EQ(fronts->lastSetupOptions->get(kBSAutoGuessSetupOptionKey_NetworkName)->asString()->str(), "Cabin");
}

// The user default "skipConnectionTesting" puts the skip of the Internet
// tests into the setup options of every recommendation shown, and so into
// the options the setup runs with; without it the options have no such key.
TEST_F(AssistantMachine, SkipConnectionTestingReachesTheSetupOptions) {
  // The true pass comes first, so the second pass also checks that a null value takes the default
  // away and that nothing of the first pass is left over.
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    ASSERT_EQ(wb::Preferences::Standard().setValue(kAssistantDefault_SkipConnectionTesting,
                                                   skip ? wb::MakeBoolean(true).get() : nullptr),
              0);
    // Each pass builds its own host, fronts and controller after the default is written, so the
    // controller cannot have read the earlier value. The fixture's machine is not used, and no
    // view is attached.
    ScriptedHostNetwork host;
    auto owned = std::make_unique<ScriptedEngineFronts>();
    ScriptedEngineFronts* scripted = owned.get();
    AssistantUIController assistant(std::move(owned), &host);
    ASSERT_EQ(assistant.startAutoGuess(), 0);
    assistant.autoguessProgressComplete(Completion({}).get());
    ASSERT_EQ(assistant.startSetupFromAutoGuessRecommendation(nullptr), 0);
    const wb::Value* value = scripted->lastSetupOptions->get(kBSAutoGuessSetupOptionKey_SkipInternetTests);
    EXPECT_EQ(value != nullptr, skip);
    if (value) EXPECT_TRUE(value->asBoolean()->value());
    // Back from the setup shows the recommendation again without a reset:
    // the options keep the key.
    assistant.setupCompleteWithResultBaseStationInfoForController(-6769, nullptr, nullptr);
    EXPECT_EQ(assistant.setupOptions()->get(kBSAutoGuessSetupOptionKey_SkipInternetTests) != nullptr, skip);
  }
  // The preferences are shared by the whole process and outlive the fixture, so the key is cleared
  // for the tests that follow.
  wb::Preferences::Standard().setValue(kAssistantDefault_SkipConnectionTesting, nullptr);
}

// Runs one completion per row on a fresh machine and compares the state with what the view was
// told. The two are separate: without a recommendation the state is still "shown" while the status
// is -6727, and without a text the status is 0 while the state does not move.
TEST_F(AssistantMachine, RecommendationOutcomes) {
  struct Case {
    const char* name;
    CompletionFixture fixture;
    int32_t state;
    MXPStatus status;
    int64_t flags;
    bool pppoe;
    bool prompt;
  };
  // The PPPoE flag follows the base's bits and not the outcome: the "no text" row sets bit 10 and
  // gets true even though nothing is shown, its password flags staying 0. The prompt depends on
  // the text alone, so the error row has one too.
  const Case cases[] = {
      {"no text", {kBSSetupRecommend_OfferCreate, nullptr, 0, 1 << 10}, kAssistantUIState_Recommending, 0, 0, true, false},
      {"error", {kBSSetupRecommend_OfferCreate, "t", -6722, 0}, kAssistantUIState_Failed, -6722, 0, false, true},
      {"no recommendation", {nullptr, "t", 0, 0}, kAssistantUIState_RecommendationShown, -6727, 0, false, true},
      {"pppoe bit 10", {kBSSetupRecommend_OfferCreate, "t", 0, 1 << 10}, kAssistantUIState_RecommendationShown, 0, 3, true, true},
      {"bit 11 alone", {kBSSetupRecommend_OfferCreate, "t", 0, 1 << 11}, kAssistantUIState_RecommendationShown, 0, 3, false, true},
      {"join without source", {kBSSetupRecommend_OfferJoinNetwork, "t", 0, 0}, kAssistantUIState_RecommendationShown, 0, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHostNetwork host;
    RecordingAssistantView shown;
    AssistantUIController assistant(std::make_unique<ScriptedEngineFronts>(), &host);
    assistant.setDelegate(&shown);
    ASSERT_EQ(assistant.startAutoGuess(), 0);
    assistant.autoguessProgressComplete(Completion(c.fixture).get());
    EXPECT_EQ(assistant.state(), c.state);
    // An ASSERT, because the parameters read below belong to this line. If no result was reported
    // there may be no dictionary to read.
    ASSERT_EQ(shown.lines.back(), "recommendationResult " + std::to_string(c.status));
    const Dictionary* params = shown.lastRecommendationParams.get();
    EXPECT_EQ(params->get(kAssistantRecommendationKey_PasswordUIFlags)->asNumber()->int64Value(), c.flags);
    EXPECT_EQ(params->get(kAssistantRecommendationKey_PPPoEDetected)->asBoolean()->value(), c.pppoe);
    // Checks for the key itself: a missing text must leave the prompt out.
    EXPECT_EQ(params->contains(kAssistantRecommendationKey_PromptString), c.prompt);
  }
}

TEST_F(AssistantMachine, SetupFromTheRecommendationCopiesPageResultsAndFollowsProgress) {
  recommend();
  // Page results use the step-by-step keys. The start copies them under the setup option keys, so
  // the base name goes in as kSBSKey_BaseName and is read back below as
  // kBSAutoGuessSetupOptionKey_BaseName.
  Ref<Dictionary> pages = Dictionary::create();
  pages->set(kSBSKey_BaseName, wb::MakeString("Attic"));
  pages->set(kSBSKey_NetworkPassword, wb::MakeString("secret"));
  ASSERT_EQ(machine->startSetupFromAutoGuessRecommendation(pages.get()), 0);
  EXPECT_EQ(machine->state(), kAssistantUIState_Setup);
  // The machine is already in the setup state, so a second start is refused. The options checked
  // below are still those of the first.
  EXPECT_EQ(machine->startSetupFromAutoGuessRecommendation(nullptr), -6709);
  const Dictionary* options = fronts->lastSetupOptions.get();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->get(kBSAutoGuessSetupOptionKey_BaseName)->asString()->str(), "Attic");
  EXPECT_EQ(options->get(kBSAutoGuessSetupOptionKey_NetworkPassword)->asString()->str(), "secret");
  EXPECT_TRUE(options->get(kBSAutoGuessSetupOptionKey_RecommendationIsAutomatic)->asBoolean()->value());
  EXPECT_TRUE(saw("setupStatus"));
  EXPECT_EQ(fronts->calls.back(), "updateSettings");

  // Progress selectors move the state (every row of the progress table).
  const struct {
    // The rows run in order on one machine, so each starts from the state the row before left. 20
    // and 22 enter state 6, 21 and 23 return to 5, and 24 goes to 8. Selector 12 does not change
    // the state: it expects 8 only because 24 came just before. The last row shows that 22 also
    // leads from 8 to 6.
    uint32_t selector;
    int32_t state;
  } steps[] = {{20, 6}, {21, 5}, {22, 6}, {23, 5}, {24, 8}, {12, 8}, {22, 6}};
  for (const auto& step : steps) {
    machine->setupProgressUpdatedStatusParamDictForController(step.selector, 0, nullptr, nullptr);
    EXPECT_EQ(machine->state(), step.state) << step.selector;
  }
}

TEST_F(AssistantMachine, QuestionsAndPromptsAreShownAndAnsweredOnlyInTheirStates) {
  inSetup();
  // A question answered outside state 6 is not delivered.
  machine->presentUIForConnectionVerificationResultWithOptions(0, nullptr);
  EXPECT_TRUE(fronts->configResults.empty());
  // Moves the machine to state 6, where a question may be shown and its answer delivered.
  machine->setupProgressUpdatedStatusParamDictForController(20, 0, nullptr, nullptr);
  // Here the first argument picks what the view does: 3 asks the user, while 1 below reports a
  // verification.
  machine->setupUIConfigConnectionStatusUpdatedStatusParamDictForController(3, -6722, nullptr, nullptr);
  EXPECT_TRUE(saw("preHook"));
  EXPECT_TRUE(saw("ask 3"));
  machine->setupUIConfigConnectionStatusUpdatedStatusParamDictForController(1, 0, nullptr, nullptr);
  EXPECT_TRUE(saw("verified 1"));
  machine->presentUIForConnectionVerificationResultWithOptions(-6757, nullptr);
  // The list holds only this answer, so the early 0 was dropped and not queued. The view's post
  // hook runs after the answer.
  EXPECT_EQ(fronts->configResults, std::vector<MXPStatus>{-6757});
  EXPECT_EQ(view.lines.back(), "postHook");

  machine->setupUIConfigPromptParamDictForController(8, nullptr, nullptr);
  EXPECT_EQ(machine->state(), kAssistantUIState_ConfigPrompt);
  EXPECT_EQ(view.lines.back(), "prompt 8");
  // Answering leads back to the setup state, not to state 6 where the prompt came up. The second
  // answer then finds no prompt and is dropped.
  machine->showUIConfigPromptResultWithOptions(0, nullptr);
  EXPECT_EQ(machine->state(), kAssistantUIState_Setup);
  machine->showUIConfigPromptResultWithOptions(0, nullptr);  // no prompt shown any more
  // The two are -6757 from the question and the first 0 from the prompt.
  EXPECT_EQ(fronts->configResults.size(), 2u);
}

// Ends a setup in four ways. A success or failure is final; a cancel or a step back returns to
// wherever the setup was started from, either the manual pages or the recommendation.
TEST_F(AssistantMachine, SetupCompletion) {
  struct Case {
    const char* name;
    bool manual;
    MXPStatus result;
    int32_t state;
    MXPStatus shown;
  };
  // In the manual row the engine reports -6723 (cancel) but the view is shown -6769 (back),
  // because the user returns to the pages and the assistant goes on.
  const Case cases[] = {
      {"success", false, 0, kAssistantUIState_Succeeded, 0},
      {"failure", false, -6722, kAssistantUIState_Failed, -6722},
      {"cancel after the manual path", true, -6723, kAssistantUIState_StepByStep, -6769},
      {"back without manual path", false, -6769, kAssistantUIState_RecommendationShown, -6769},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<ScriptedEngineFronts>();
    ScriptedEngineFronts* engine = owned.get();
    ScriptedHostNetwork host;
    host.association = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:01");
    RecordingAssistantView shown;
    AssistantUIController assistant(std::move(owned), &host);
    assistant.setDelegate(&shown);
    ASSERT_EQ(assistant.startAutoGuess(), 0);
    assistant.autoguessProgressComplete(Completion({}).get());
    if (c.manual) {
      ASSERT_EQ(assistant.startStepByStepFromAutoGuessRecommendation(), 0);
      // The manual path's setup, as its completion starts it.
      ASSERT_TRUE(engine->createSetup(false, &assistant, &assistant));
      // Selector 21 puts the machine into the setup state, so the completion below arrives as it
      // would after a manual path that had run to its end.
      assistant.setupProgressUpdatedStatusParamDictForController(21, 0, nullptr, nullptr);
    } else {
      ASSERT_EQ(assistant.startSetupFromAutoGuessRecommendation(nullptr), 0);
    }
    assistant.setupCompleteWithResultBaseStationInfoForController(c.result, nullptr, nullptr);
    EXPECT_EQ(assistant.state(), c.state);
    EXPECT_NE(std::find(shown.lines.begin(), shown.lines.end(), "setupResult " + std::to_string(c.shown)),
              shown.lines.end());
    // The setup front is released in every row, whatever the result. The step-by-step front
    // survives in the manual row, where it is resumed as the last call.
    EXPECT_FALSE(engine->hasSetup());
    EXPECT_EQ(engine->hasStepByStep(), c.manual);
    if (c.manual) EXPECT_EQ(engine->calls.back(), "resume");
    // Success forgets the kept network, so doneWithAssistant has nothing to rejoin. The other
    // results keep it.
    EXPECT_EQ(assistant.lastAssociatedInfo() == nullptr, c.result == 0);
  }
}

TEST_F(AssistantMachine, ManualPathCompletion) {
  const struct {
    MXPStatus status;
    int32_t state;
    bool resultShown;
  } cases[] = {
      {-6769, kAssistantUIState_RecommendationShown, false},
      {-6723, kAssistantUIState_RecommendationShown, true},  // 10, then the recommendation again
      {-6722, kAssistantUIState_RecommendationShown, true},
      {0, kAssistantUIState_StepByStepDone, true},  // without results nothing more
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The view is shared by all rows. Without clearing it, saw() could find a line that an earlier
    // row produced.
    view.lines.clear();
    // Assigning destroys the previous machine together with its fronts, so the fixture's pointer
    // dangles until it is fetched again below. The helper and the checks after it need the new
    // one.
    machine = std::make_unique<AssistantUIController>(std::make_unique<ScriptedEngineFronts>(), &network);
    machine->setDelegate(&view);
    // The cast holds because the machine was built with exactly this type one statement above.
    fronts = static_cast<ScriptedEngineFronts*>(&machine->fronts());
    inStepByStep();
    machine->presentUIForStepByStepNextStepResultWithOptions(0, nullptr);
    EXPECT_EQ(fronts->calls.back(), "stepResult:0");
    machine->stepByStepCompleteWithResultParamDict(c.status, nullptr);
    EXPECT_EQ(machine->state(), c.state);
    // Going back (-6769) is silent, while a cancel, an error and a success are each shown to the
    // view.
    EXPECT_EQ(saw("stepResult " + std::to_string(c.status)), c.resultShown);
    // Only a success keeps the step-by-step front. The setup that follows may still lead back into
    // the manual path, which then resumes it.
    EXPECT_EQ(fronts->hasStepByStep(), c.status == 0);
  }
}

TEST_F(AssistantMachine, CancelByState) {
  // Recommendation with nothing running any more: state 10, status 0.
  ASSERT_EQ(machine->startAutoGuess(), 0);
  // The engine's answer when there is nothing left to cancel. The machine does not pass it on: it
  // ends at once with 0.
  fronts->cancelRecommendationStatus = -6720;
  EXPECT_EQ(machine->cancelCurrentAssistantState(false), 0);
  EXPECT_EQ(machine->state(), kAssistantUIState_Failed);
  EXPECT_FALSE(fronts->hasRecommendation());
  EXPECT_EQ(network.calls.back(), "cancelAsync");
}

TEST_F(AssistantMachine, CancelInAPromptAnswersItAndHolds) {
  inSetup();
  machine->setupUIConfigPromptParamDictForController(7, nullptr, nullptr);
  // -6771 means that the cancel is held. It answers the open prompt with -6723 and goes back to
  // the setup state, but the setup itself is still running, so a second call is needed to stop it.
  EXPECT_EQ(machine->cancelCurrentAssistantState(false), -6771);
  EXPECT_EQ(fronts->configResults, std::vector<MXPStatus>{-6723});
  EXPECT_EQ(machine->state(), kAssistantUIState_Setup);
  // A running setup: its cancel status is taken.
  fronts->cancelSetupStatus = 0;
  EXPECT_EQ(machine->cancelCurrentAssistantState(false), 0);
  EXPECT_EQ(fronts->calls.back(), "cancelSetup");
}

TEST_F(AssistantMachine, ForcedCancelAlwaysEndsInTenDetached) {
  inSetup();
  // The engine refuses the cancel, yet the forced call still answers 0 and ends in the failed
  // state.
  fronts->cancelSetupStatus = -6705;
  EXPECT_EQ(machine->cancelCurrentAssistantState(true), 0);
  EXPECT_EQ(machine->state(), kAssistantUIState_Failed);
  EXPECT_TRUE(fronts->setupDetached);
  // Detached as well, although the recommendation had finished before the setup began.
  EXPECT_TRUE(fronts->recommendationDetached);
}

TEST_F(AssistantMachine, DoneRejoinsThePreviousNetworkAndHoldsUntilTheJoinCompletes) {
  ASSERT_EQ(machine->startAutoGuess(), 0);
  fronts->cancelRecommendationStatus = -6720;
  // Cancelling first gives doneWithAssistant a state it accepts; straight after the start it would
  // answer -6709.
  ASSERT_EQ(machine->cancelCurrentAssistantState(false), 0);
  // The host has since moved to another network than the kept "Home", which is what makes a rejoin
  // necessary.
  network.association = ScriptedHostNetwork::Network("Device", "02:00:00:00:00:09");
  network.recordsByBSSID["02:00:00:00:00:01"] = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:01");
  // -6771 means not done yet: the join is under way, and the view hears "done" only after
  // restoreNetworkDone.
  EXPECT_EQ(machine->doneWithAssistant(false), -6771);
  EXPECT_EQ(machine->state(), kAssistantUIState_Finishing);
  EXPECT_EQ(network.calls.back(), "joinScan:Home/02:00:00:00:00:01");
  machine->restoreNetworkDone(0);
  // The 0 passed in is the status of the join. The view is told -6723, since this run had been
  // cancelled.
  EXPECT_EQ(view.lines.back(), "done -6723");
  EXPECT_FALSE(machine->awaitingRestore());
}

// Checks which way back to the kept network is chosen. A scan record with the same BSSID comes
// first, then one with the same name, then a join by name alone. No join happens if the host is
// still on that network, if the network is secured and no password is known, or on a forced quit.
TEST_F(AssistantMachine, RestoreCases) {
  struct Case {
    const char* name;
    bool sameNetwork, byBSSID, byName, secureWithoutPassword, forceQuit;
    MXPStatus done;
    std::string lastCall;
  };
  // The name record has a BSSID ending in :02 and the BSSID record one ending in :01, so the last
  // call tells which was used. The "by BSSID" row offers both and expects :01. Where "cancelAsync"
  // is expected, it is left over from the cancel above, which proves that doneWithAssistant made
  // no further call.
  const Case cases[] = {
      {"same network", true, false, false, false, false, 0, "cancelAsync"},
      {"by BSSID", false, true, true, false, false, -6771, "joinScan:Home/02:00:00:00:00:01"},
      {"by name", false, false, true, false, false, -6771, "joinScan:Home/02:00:00:00:00:02"},
      {"name only", false, false, false, false, false, -6771, "joinName:Home"},
      {"secure without password", false, true, false, true, false, 0, "cancelAsync"},
      {"force quit", false, true, false, false, true, 0, "disassociate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHostNetwork host;
    host.association = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:01");
    auto owned = std::make_unique<ScriptedEngineFronts>();
    // Set before the fronts are moved into the controller, as `owned` is empty afterwards.
    owned->cancelRecommendationStatus = -6720;
    AssistantUIController assistant(std::move(owned), &host);
    ASSERT_EQ(assistant.startAutoGuess(), 0);
    ASSERT_EQ(assistant.cancelCurrentAssistantState(false), 0);
    // Has to come after the start, which keeps "Home". Changed earlier, "Device" would be the kept
    // network and the two would match.
    if (!c.sameNetwork) host.association = ScriptedHostNetwork::Network("Device", "02:00:00:00:00:09");
    if (c.byBSSID) host.recordsByBSSID["02:00:00:00:00:01"] = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:01");
    if (c.byName) host.recordsByName["Home"] = ScriptedHostNetwork::Network("Home", "02:00:00:00:00:02");
    if (c.secureWithoutPassword) host.passwords["Home"] = "";
    EXPECT_EQ(assistant.doneWithAssistant(c.forceQuit), c.done);
    EXPECT_EQ(host.calls.back(), c.lastCall);
  }
}

TEST_F(AssistantMachine, SuccessNeverRejoins) {
  inSetup();
  // The host is on another network than the kept one, the situation that leads to a rejoin after a
  // cancel. Only the success makes the difference here.
  network.association = ScriptedHostNetwork::Network("Device", "02:00:00:00:00:09");
  machine->setupCompleteWithResultBaseStationInfoForController(0, nullptr, nullptr);
  EXPECT_EQ(machine->doneWithAssistant(false), 0);
  // rfind with position 0 matches only at the beginning, so this covers both "joinScan:" and
  // "joinName:" calls.
  EXPECT_TRUE(std::none_of(network.calls.begin(), network.calls.end(),
                           [](const std::string& call) { return call.rfind("join", 0) == 0; }));
}

}  // namespace

namespace {

// The status lines and completion texts over the shipped "SetupRecommendations".
class AssistantMachineTexts : public AssistantMachine {
 protected:
  void SetUp() override { LocString_SetCurrentTable("SetupRecommendations"); }
  // The current table is global, so it is cleared to keep these texts out of other tests.
  void TearDown() override { LocString_ClearCurrentTable(); }
  std::string lastProgress() const {
    const std::string& line = view.lines.back();
    // "progress " is 9 characters long, so the search starts at the state and finds the space
    // behind it: "progress 5 Starting…" has it at 10, and the text begins at 11. An empty text
    // needs that space too. Without it find returns npos, npos + 1 wraps to 0, and the whole line
    // comes back.
    return line.substr(line.find(' ', 9) + 1);  // "progress <state> <text>"
  }
};

// Feeds the selectors of the three engines to a machine that was never started: the status lines
// do not depend on its having run. Each engine has its own meaning for a selector, so 13 is
// "Starting…" for the recommendation and has no text for the setup.
TEST_F(AssistantMachineTexts, ProgressLines) {
  Ref<wb::String> name = wb::MakeString("Attic");
  const struct {
    int32_t selector;
    bool withName;
    const char* text;
  } recommendation[] = {
      {3, false, "Looking for base stations on the network…"}, {5, true, "Joining the network “Attic”…"},
      {5, false, ""},  // formatted without a parameter
      {7, true, "Waiting for “Attic”…"},          {9, true, "Looking for the network “Attic”…"},
      {13, false, "Starting…"},                   {14, false, "Checking earlier configurations…"},
      {15, false, "Checking the other base stations…"}, {16, false, "Checking the new device…"},
      {17, false, "Cancelling…"},                 {12, true, ""},
  };
  for (const auto& row : recommendation) {
    machine->autoguessProgressUpdatedParamString(row.selector, row.withName ? name.get() : nullptr);
    // A selector without a text must still send the view a line. Otherwise the line of the row
    // before would be compared here.
    EXPECT_EQ(lastProgress(), row.text) << row.selector;
  }
  const struct {
    uint32_t selector;
    bool withName;
    const char* text;
  } setup[] = {
      {5, true, "Joining the network “Attic”…"}, {7, true, "Waiting for “Attic”…"},
      {9, true, "Looking for the network “Attic”…"}, {12, false, "Starting the setup…"}, {13, true, ""},
      {16, true, "Reading the settings of “Attic”…"}, {18, true, "Writing the settings to “Attic”…"},
      {19, true, "“Attic” is ready."}, {20, true, "Checking the connection…"}, {20, false, ""},
      {22, true, "Waiting for a network cable to be connected…"}, {22, false, ""}, {21, true, ""}, {24, true, ""},
      {30, true, ""},
  };
  // In the setup rows 20 and 22 the text does not contain the name, yet without a name it is
  // empty. The parameter decides there whether anything is shown.
  for (const auto& row : setup) {
    Ref<Dictionary> params = Dictionary::create();
    // The setup passes the name inside a dictionary, where the other two engines pass a plain
    // string. Without a name the key is left out.
    if (row.withName) params->set("BSAssistantProgressKey_StringParameter", name);
    machine->setupProgressUpdatedStatusParamDictForController(row.selector, 0, params.get(), nullptr);
    EXPECT_EQ(lastProgress(), row.text) << row.selector;
  }
  const struct {
    uint32_t selector;
    const char* text;
  } steps[] = {{1, "Looking for Wi-Fi networks…"}, {3, "Looking for base stations on the network…"},
               {5, "Joining the network “Attic”…"}, {7, "Waiting for “Attic”…"},
               {9, "Looking for the network “Attic”…"}, {2, ""}};
  for (const auto& row : steps) {
    // The name goes with every row, including 1 and 3, whose texts have no place for it and ignore
    // it.
    machine->stepByStepProgressUpdatedStatusParamString(row.selector, 0, name.get());
    EXPECT_EQ(lastProgress(), row.text) << row.selector;
  }
}

TEST_F(AssistantMachineTexts, CompletionTexts) {
  // Builds the base station info of a finished setup. A null source or radio leaves out the whole
  // nested dictionary; a null device leaves out just the name, and the general info is still there
  // but empty.
  const auto info = [](const char* recommendation, const char* source, const char* device, const char* radio) {
    Ref<Dictionary> result = Dictionary::create();
    Ref<Dictionary> rec = Dictionary::create();
    rec->set(kBSAutoGuess_Recommendation, wb::MakeString(recommendation));
    if (source) {
      Ref<Dictionary> base = Dictionary::create();
      base->set("name", wb::MakeString(source));
      rec->set(kBSAutoGuess_SourceBase, base);
    }
    result->set("kSetupBaseStationInfoKey_RecommendationInfo", rec);
    Ref<Dictionary> general = Dictionary::create();
    if (device) general->set("syNm", wb::MakeString(device));
    result->set("kSetupBaseStationInfoKey_GeneralInfo", general);
    if (radio) {
      Ref<Dictionary> radioInfo = Dictionary::create();
      radioInfo->set("raNm", wb::MakeString(radio));
      result->set("kSetupBaseStationInfoKey_RadioInfo", radioInfo);
    }
    return result;
  };
  recommend();  // the create offer names the network in the options
  // Read from the options, as the proposed name is made by the machine and is not fixed in the
  // test. The local hides the fixture's member of the same name.
  const std::string network = machine->setupOptions()->get(kBSAutoGuessSetupOptionKey_NetworkName)->asString()->str();
  // A nonzero result gives the failure text even with full info, and missing info gives the same
  // text even with result 0. The extend rows show a fallback: the source's name "Office" is used
  // when there is a source, else the device's own name "Attic".
  const struct {
    const char* name;
    Ref<Dictionary> info;
    MXPStatus result;
    std::string text;
  } rows[] = {
      {"failure", info(kBSSetupRecommend_OfferCreate, nullptr, nullptr, nullptr), -6722,
       "The setup couldn’t be completed. Try again."},
      {"no info", nullptr, 0, "The setup couldn’t be completed. Try again."},
      {"create", info(kBSSetupRecommend_OfferCreate, nullptr, "Attic", nullptr), 0,
       "Your new network “" + network + "” is ready."},
      {"join", info(kBSSetupRecommend_OfferJoinNetwork, nullptr, "Attic", "Home"), 0,
       "The base station has joined “Home”."},
      {"join without radio name", info(kBSSetupRecommend_OfferJoinNetwork, nullptr, "Attic", nullptr), 0,
       "The base station has joined “%@”."},
      {"restore", info(kBSSetupRecommend_OfferRestore, nullptr, "Attic", nullptr), 0,
       "The configuration of “Attic” is restored."},
      {"extend names the source", info("BSSetupRecommend_OfferExtendWirelessly", "Office", "Attic", nullptr), 0,
       "The base station now extends the network of “Office”."},
      {"extend without source", info("BSSetupRecommend_OfferExtendWirelessly", nullptr, "Attic", nullptr), 0,
       "The base station now extends the network of “Attic”."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(machine->setupPromptStringForBaseInfoAndResult(row.info.get(), row.result), row.text) << row.name;
  }
}

}  // namespace

namespace {

// A device list as one line: "type productID/kind name|secondaryName>medium"
// per device, absent keys as "-".
std::string DeviceListLine(const wb::Array* devices) {
  std::string line;
  for (const wb::ValuePtr& item : devices->items()) {
    const Dictionary* device = item->asDictionary();
    const auto text = [&](const char* key) {
      const wb::Value* value = device->get(key);
      // "-" also stands for a value of another type, so a number stored under a text key shows up
      // in the comparison as if it were absent.
      return value && value->asString() ? value->asString()->str() : std::string("-");
    };
    const auto number = [&](const char* key) {
      const wb::Value* value = device->get(key);
      return value && value->asNumber() ? std::to_string(value->asNumber()->int64Value()) : std::string("-");
    };
    if (!line.empty()) line += " ; ";
    line += text("type") + " " + number("productID") + "/" + number("deviceKind") + " " + text("name") + "|" +
            text("secondaryName") + ">" + text("medium");
  }
  return line;
}

// The devices of the assistant's topology picture, as the view controller
// asks for them: the target alone under its product name (the shipped
// name of product 120), or a source and the target with their link.
TEST(AssistantMachineTopology, DeviceListsOfThePicture) {
  Ref<wb::String> productName = ProductName_CopyShort(120, 1);
  // Stops the test here if there is no name, as the rows below rely on this product's shipped
  // name.
  ASSERT_TRUE(productName);
  Ref<wb::String> home = wb::MakeString("Home"), office = wb::MakeString("Office"), attic = wb::MakeString("Attic");
  Ref<wb::String> wifi = wb::MakeString("WiFi"), replace = wb::MakeString("ReplaceArrow");
  // The device holds plain pointers, so the strings above have to outlive it. The third field
  // comes out as the secondary name and the fourth as the name: namedTarget, with "Attic" and then
  // "Home", gives "Home|Attic". The target without either gets the product name as its secondary
  // name.
  const AssistantTopoDevice target{120, 1, productName.get(), nullptr};
  const AssistantTopoDevice namedTarget{120, 1, attic.get(), home.get()};
  const AssistantTopoDevice source{104, 1, office.get(), home.get()};
  const AssistantTopoDevice genericSource{0, 1, nullptr, nullptr};
  // The source comes first in the list and the target last. The medium is put on the target, since
  // it describes the link leading to it; a target alone has no link, so a given medium is ignored.
  const struct {
    const char* name;
    const AssistantTopoDevice* source;
    const AssistantTopoDevice* target;
    const wb::String* medium;
    const char* line;
  } rows[] = {
      {"target alone", nullptr, &target, nullptr, "wavebox 120/1 -|Wavebox Hub>-"},
      {"target alone ignores a medium", nullptr, &target, wifi.get(), "wavebox 120/1 -|Wavebox Hub>-"},
      {"joined over Wi-Fi", &source, &namedTarget, wifi.get(),
       "wavebox 104/1 Home|Office>- ; wavebox 120/1 Home|Attic>WiFi"},
      {"replacing", &source, &target, replace.get(), "wavebox 104/1 Home|Office>- ; wavebox 120/1 -|Wavebox Hub>ReplaceArrow"},
      {"no link given", &source, &target, nullptr, "wavebox 104/1 Home|Office>- ; wavebox 120/1 -|Wavebox Hub>-"},
      {"a source of product 0 without names", &genericSource, &target, wifi.get(),
       "wavebox 0/1 -|->- ; wavebox 120/1 -|Wavebox Hub>WiFi"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DeviceListLine(
                  AssistantUIController::topoDevicesForTargetSourceConnectionType(*row.target, row.source, row.medium)
                      .get()),
              row.line);
  }
}

}  // namespace

namespace {

// A picture that records what the machine asks of it.
class RecordingLayout : public NetTopoMiniStaticLayout {
 public:
  // Static because the services table takes a plain function, which has no object to count in. The
  // value carries over between tests, so a test resets it before counting.
  static inline int made = 0;
  // Starts at -1, so that the expected 4 can only come from a call to New.
  static inline int32_t madeWithOptions = -1;

  QObject* containerLayer() const override { return m_container; }
  void setContainerLayer(QObject* layer) override { m_container = layer; }
  QObject* owningView() const override { return m_view; }
  void setOwningView(QObject* view) override { m_view = view; }
  int32_t layoutOptions() const override { return m_options; }
  void setLayoutOptions(int32_t options) override { m_options = options; }
  const wb::Array* topoDevicesDescriptor() const override { return m_devices.get(); }
  void setTopoDevicesDescriptor(const wb::Array* devices) override {
    // Keeps a reference of its own, as the caller passes a bare pointer and may release the list
    // afterwards. The cast is needed because retain takes a non-const pointer. Null drops the held
    // list.
    m_devices = devices ? Ref<wb::Array>::retain(const_cast<wb::Array*>(devices)) : nullptr;
  }
  // Only records the list, so the test can read the devices back whether the machine creates the
  // layout or sets the descriptor.
  void createLayoutForDevices(const wb::Array* devices) override { setTopoDevicesDescriptor(devices); }
  void performLayout() override {}
  void destroyDeviceLayers() override {}
  std::vector<QObject*> topoDeviceLayers() const override { return {}; }

  // The factory put into the services table. It notes that it was called and with which options,
  // then hands ownership to the caller.
  static std::unique_ptr<NetTopoMiniStaticLayout> New(QObject* container, int32_t options) {
    ++made;
    madeWithOptions = options;
    auto layout = std::make_unique<RecordingLayout>();
    layout->m_container = container;
    layout->m_options = options;
    return layout;
  }

 private:
  QObject* m_container = nullptr;
  QObject* m_view = nullptr;
  int32_t m_options = 0;
  Ref<wb::Array> m_devices;
};

// The picture of the assistant: made over the given layer with the
// assistant's options when there is none yet, else the same one moved to
// the new layer; none with neither, or with no picture registered.
TEST_F(AssistantMachine, TopologyPictureIsMadeOrMovedAndGivenItsDevices) {
  // Static, so that the table outlives any use of the registered pointer.
  static const NetTopoMiniStaticServices kServices{RecordingLayout::New, nullptr};
  // The objects serve only as identities to compare; nothing is drawn in them.
  QObject first, second, view;
  Ref<wb::String> home = wb::MakeString("Home"), attic = wb::MakeString("Attic"), wifi = wb::MakeString("WiFi");
  // Fixes everything except the layer, the existing picture and the source's product ID. An empty
  // ID means that there is no source, even though its Wi-Fi name and the medium are still passed.
  const auto modify = [&](QObject* layer, std::unique_ptr<NetTopoMiniStaticLayout> layout,
                          std::optional<uint32_t> source) {
    return machine
        ->modifyTopoUIInLayerWithLayoutAndOwningViewTargetProductIDTargetDeviceKindTargetNameTargetWiFiNameSourceProductIDSourceDeviceKindSourceNameSourceWiFiNameConnectionType(
            layer, std::move(layout), &view, 120, 1, attic.get(), nullptr, source, 1, nullptr, home.get(), wifi.get());
  };
  NetTopoMiniStatic_Register(nullptr);
  EXPECT_EQ(modify(&first, nullptr, std::nullopt), nullptr);  // nothing registered
  NetTopoMiniStatic_Register(&kServices);
  // Reset so that the counts below belong to this test alone.
  RecordingLayout::made = 0;
  EXPECT_EQ(modify(nullptr, nullptr, std::nullopt), nullptr);
  EXPECT_EQ(RecordingLayout::made, 0);

  std::unique_ptr<NetTopoMiniStaticLayout> layout = modify(&first, nullptr, std::nullopt);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(RecordingLayout::made, 1);
  EXPECT_EQ(RecordingLayout::madeWithOptions, 4);
  EXPECT_EQ(layout->containerLayer(), &first);
  EXPECT_EQ(layout->owningView(), &view);
  // The medium was passed but is missing here, because without a source there is no link to label.
  EXPECT_EQ(DeviceListLine(layout->topoDevicesDescriptor()), "wavebox 120/1 -|Attic>-");

  // Remembers the address before ownership moves through the call, to prove that the same picture
  // comes back and not a new one.
  NetTopoMiniStaticLayout* same = layout.get();
  // A value other than the assistant's 4, so that finding 4 afterwards proves the machine sets the
  // options on an existing picture too.
  layout->setLayoutOptions(1);
  layout = modify(&second, std::move(layout), 104);
  ASSERT_EQ(layout.get(), same);
  EXPECT_EQ(RecordingLayout::made, 1);
  EXPECT_EQ(layout->containerLayer(), &second);
  EXPECT_EQ(layout->layoutOptions(), 4);
  // The source was given a Wi-Fi name but no device name, hence "Home|-". With a source present,
  // the medium now appears on the target.
  EXPECT_EQ(DeviceListLine(layout->topoDevicesDescriptor()), "wavebox 104/1 Home|->- ; wavebox 120/1 -|Attic>WiFi");

  layout = modify(nullptr, std::move(layout), std::nullopt);  // no new layer: the container stays
  ASSERT_EQ(layout.get(), same);
  EXPECT_EQ(layout->containerLayer(), &second);
  // The registration is global. Taken back, it leaves no test picture for the tests that follow.
  NetTopoMiniStatic_Register(nullptr);
}

}  // namespace
