/*
 * Exercises the step-by-step engine against a scripted interface that replays prepared answers and
 * records every question and report it receives. Some tests call one operation directly on the
 * fixture's context; others start the real queued worker with a small step runner installed in
 * place of the step machine. In the latter the runner, the target and the answers have to be in
 * place before the start, after which the test waits for a held page or for report 13 and reads
 * what was recorded. Calls that ask a question block until it is answered on the main thread, so
 * tests that make them directly run them through a Worker.
 */
#include "engines/stepbystep/sbs_engine_test_support.h"

#include "core/log/log.h"
#include "device/bsref/bsref.h"
#include "host/syslog/system_log.h"

using namespace sbs_test;

namespace {

// A dialogue of two steps in place of the step machine: step 1 asks, keeps
// the choice in its parameters and moves to step 2; step 2 (a configuration
// step) asks and stores a result, or goes back on Back.
MXPStatus TwoSteps(StepByStepContextRef context, int32_t step) {
  // This is the live history entry, not a copy, so what the step writes into it is still there
  // when Back uncovers the entry again.
  Ref<Dictionary> params;
  MXPStatus status = _CopyCurrentStepParams(context, &params);
  if (status != kMXPStatus_NoError) return status;
  Ref<Dictionary> answer;
  status = _CopyAndWaitResultsDictFromStep(context, step, params.get(), &answer);
  // Pushing step 0 pops step 2, which leaves step 1 on top as the next step to run. On step 1
  // there is nothing to go back to, so Back falls through to the next check and ends the run with
  // -6769.
  if (status == kMXPStatus_PromptCancelled && step != 1) return _PushStep(context, 0, nullptr);
  if (status != kMXPStatus_NoError) return status;
  // A page may answer 0 without a dictionary. Here that ends the run with -6727, which the test of
  // a run after an error relies on.
  if (!answer) return kMXPStatus_NotFound;
  if (step == 1) {
    // The choice has to be stored before step 2 is pushed: Choose(300) leaves 300 in step 1's
    // entry, and the page shows it again after Back.
    params->set(kSBSKey_SelectorChoice, ValuePtr::retain(answer->get(kSBSKey_SelectorChoice)));
    return _PushStep(context, 2, nullptr);
  }
  // Nothing is pushed here, so step 2 stays on top of the history and a later resume shows its
  // page again.
  _SBSEngine_SetResultDictionary(context, Dict({{kSBSKey_Result_ConfigurationChoice, wb::MakeNumber(1)}}));
  return kMXPStatus_NoError;
}

// Both strings are distinctive enough that finding one in a log line means the password itself was
// written there.
constexpr char kStoredWiFiPassword[] = "wifi-stored-4q8z";
constexpr char kTypedBasePassword[] = "base-typed-9x2w";

// Step 1 as in TwoSteps, after it a page that shows a stored password and
// whose answer, a typed password, becomes the result.
MXPStatus StepsWithPasswords(StepByStepContextRef context, int32_t step) {
  // Step 1 never returns Back from here, so any other step number can only be the password page
  // that TwoSteps pushed as step 2.
  if (step == 1) return TwoSteps(context, step);
  Ref<Dictionary> params;
  MXPStatus status = _CopyCurrentStepParams(context, &params);
  if (status != kMXPStatus_NoError) return status;
  // Written into the live entry, the password travels to the interface with the question's
  // parameters, so logging those parameters would expose it.
  params->set(kSBSKey_NetworkPassword, wb::MakeString(kStoredWiFiPassword));
  Ref<Dictionary> answer;
  status = _CopyAndWaitResultsDictFromStep(context, step, params.get(), &answer);
  if (status != kMXPStatus_NoError) return status;
  // The whole answer is nested in the result, so the typed password passes through the answer, the
  // result dictionary and report 13, each a place where a dictionary might be logged.
  _SBSEngine_SetResultDictionary(context, Dict({{kSBSKey_Result_ConfigurationOptions, answer}}));
  return kMXPStatus_NoError;
}

// Builds a Continue answer. The choice sits two levels deep: Choose(300) replies with status 0 and
// a dictionary whose options entry is itself a dictionary holding 300 as the selector choice.
ScriptedAssistant::Answer Choose(int32_t choice) {
  return ScriptedAssistant::Reply(
      0, Dict({{kBSAssistantCallbackKey_SBS_SBSOptionsDict, Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(choice)}})}}));
}

// The page parameters a question was shown with.
const Dictionary* PageParams(const ScriptedAssistant::Question& question) {
  // Null when the question had no parameters, lacked the page entry or held something other than a
  // dictionary there. The pointer is borrowed from the question, which must outlive its use.
  const Value* params = question.params ? question.params->get(kBSAssistantCallbackKey_SBS_SBSParamDict) : nullptr;
  return params ? params->asDictionary() : nullptr;
}

// Gives the steps in the order they were asked, held pages included. Other selectors, such as the
// association query, are left out, so the result can be compared directly with the expected path
// through the pages.
std::vector<int32_t> StepsAsked(ScriptedAssistant& script) {
  std::vector<int32_t> steps;
  for (const auto& question : script.questions()) {
    if (question.selector == eAssistantCallback_EngineSpecific && question.step) steps.push_back(*question.step);
  }
  return steps;
}

}  // namespace

TEST_F(SBSEngineTest, EveryOperationRefusesANullContextOrArgument) {
  // An empty array is still a valid argument, so the refusals below come from the null context and
  // not from the records.
  auto records = Array::create();
  // The calls are made in order while the table is being built; the loop afterwards only compares
  // the statuses they returned.
  const struct {
    const char* name;
    MXPStatus status;
  } cases[] = {
      {"Create", SBSEngine_Create(nullptr)},
      {"Release", SBSEngine_Release(nullptr)},
      {"Cancel", SBSEngine_Cancel(nullptr)},
      {"Resume", SBSEngine_Resume(nullptr)},
      {"StepByStepAsync", SBSEngine_StepByStepAsync(nullptr)},
      {"SetProgressCallback", SBSEngine_SetProgressCallback(nullptr, nullptr, nullptr)},
      {"SetAssistantCallback", SBSEngine_SetAssistantCallback(nullptr, nullptr, nullptr)},
      {"SetAutoGuessRecommendation", SBSEngine_SetAutoGuessRecommendation(nullptr, nullptr)},
      {"SetRestoreRecommendation", SBSEngine_SetRestoreRecommendation(nullptr, nullptr)},
      {"SetScanRecords", SBSEngine_SetScanRecords(nullptr, records.get(), kSBSScanRecords_Merged)},
      {"SetScanRecords without records", SBSEngine_SetScanRecords(m_context, nullptr, kSBSScanRecords_Merged)},
      {"SetTargetBaseAndSettings", SBSEngine_SetTargetBaseAndSettings(nullptr, m_target.get(), nullptr)},
      {"SetTargetBaseAndSettings without record", SBSEngine_SetTargetBaseAndSettings(m_context, nullptr, nullptr)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, kMXPStatus_BadArgument) << c.name;
  // With a valid context the result is -6719 even though the callback given is null: the slot
  // being taken decides, not the argument.
  EXPECT_EQ(SBSEngine_SetAssistantCallback(m_context, nullptr, nullptr), kMXPStatus_AlreadyStarted)
      << "the scripted interface registered first";
}

TEST_F(SBSEngineTest, TheTargetIsSetOnceWithTheSettingsAsRead) {
  // The key is a four-character property code; its value should end up in the device model as a
  // value read from the device.
  auto settings = Dict({{"syNm", wb::MakeString("Read Name")}});
  ASSERT_EQ(SBSEngine_SetTargetBaseAndSettings(m_context, m_target.get(), settings.get()), kMXPStatus_NoError);
  BSRef handle = _SBSEngine_GetTargetRef(m_context);
  ASSERT_NE(handle, nullptr);
  ValuePtr name;
  ASSERT_EQ(BSCopyPropertyCFOrig(handle, "syNm", &name), 0);
  EXPECT_EQ(name->asString()->str(), "Read Name");

  // The name and address both differ from the first target, so the refusal cannot be mistaken for
  // the case of an equal record being kept.
  auto other = BrowseRecord("Other Box", "02:30:00:00:00:01");
  EXPECT_EQ(SBSEngine_SetTargetBaseAndSettings(m_context, other.get(), nullptr), kMXPStatus_AlreadyStarted);
  // Comparing pointers shows that the first record object itself is still held and that no new
  // handle was made for the refused one.
  EXPECT_EQ(_SBSEngine_CopyTargetBase(m_context).get(), m_target.get());
  EXPECT_EQ(_SBSEngine_GetTargetRef(m_context), handle);
}

TEST_F(SBSEngineTest, ARefreshedTargetKeepsAnEqualRecordAndRepointsTheHandle) {
  setTarget();
  BSRef handle = _SBSEngine_GetTargetRef(m_context);
  // A separate object with the same content as the current target. The status is 0 whether it is
  // taken or skipped, so only the pointer comparison tells the two apart.
  auto equal = BrowseRecord("New Box", "02:20:00:00:00:01", {{"waMA", "02:20:00:00:00:00"}});
  ASSERT_EQ(_SetTargetBase(m_context, equal.get()), kMXPStatus_NoError);
  EXPECT_EQ(_SBSEngine_CopyTargetBase(m_context).get(), m_target.get()) << "the equal record is not taken";

  // The one added entry makes the record unequal, so it replaces the old one. Because the existing
  // handle is updated instead of remade, a handle borrowed earlier stays usable.
  auto refreshed = BrowseRecord("New Box", "02:20:00:00:00:01", {{"waMA", "02:20:00:00:00:00"}, {"syFl", "512"}});
  ASSERT_EQ(_SetTargetBase(m_context, refreshed.get()), kMXPStatus_NoError);
  EXPECT_EQ(_SBSEngine_CopyTargetBase(m_context).get(), refreshed.get());
  EXPECT_EQ(_SBSEngine_GetTargetRef(m_context), handle) << "the handle is pointed at the new record";
}

TEST_F(SBSEngineTest, ScanRecordsOfAnUnknownKindAreNotStored) {
  auto merged = List({Dict({{"SSID_STR", wb::MakeString("Merged")}})});
  auto unmerged = List({Dict({{"SSID_STR", wb::MakeString("Unmerged")}})});
  // These are the values just outside the accepted kinds 1 and 2.
  for (int32_t kind : {0, 3}) {
    EXPECT_EQ(SBSEngine_SetScanRecords(m_context, merged.get(), kind), kMXPStatus_BadArgument) << kind;
  }
  ValuePtr stored;
  // Both keys are checked, since a wrongly accepted kind could have been filed under either.
  EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_ScanRecordsMerged, &stored), kMXPStatus_NotFound);
  EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_ScanRecordsUnmerged, &stored), kMXPStatus_NotFound);

  ASSERT_EQ(SBSEngine_SetScanRecords(m_context, merged.get(), kSBSScanRecords_Merged), kMXPStatus_NoError);
  ASSERT_EQ(SBSEngine_SetScanRecords(m_context, unmerged.get(), kSBSScanRecords_Unmerged), kMXPStatus_NoError);
  ASSERT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_ScanRecordsMerged, &stored), kMXPStatus_NoError);
  // The same pointer comes back: the cache shares the array and does not copy it, so changing it
  // later would change what the steps see.
  EXPECT_EQ(stored.get(), merged.get());
  ASSERT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_ScanRecordsUnmerged, &stored), kMXPStatus_NoError);
  EXPECT_EQ(stored.get(), unmerged.get());
}

TEST_F(SBSEngineTest, TheReservedCacheKeyIsRefused) {
  ValuePtr stored;
  EXPECT_EQ(_SetCacheValue(m_context, kSBSCacheKey_BaseSettings, Dictionary::create().get()), kMXPStatus_BadArgument);
  // The status is -6705 and not the -6727 of an empty slot, so the key itself is refused whether
  // or not something is stored.
  EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_BaseSettings, &stored), kMXPStatus_BadArgument);
  EXPECT_EQ(_SetCacheValue(m_context, nullptr, Dictionary::create().get()), kMXPStatus_BadArgument);
  EXPECT_EQ(_SetCacheValue(m_context, kSBSCacheKey_TargetRemoteBrowseRecords, nullptr), kMXPStatus_BadArgument);
}

TEST_F(SBSEngineTest, AStartWithoutTargetQueuesNothing) {
  EXPECT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_BadArgument);
  // Running the main loop first delivers any report already posted; without it a count of zero
  // would prove little.
  EXPECT_TRUE(DrainMainLoop());
  EXPECT_EQ(m_script.reportCount(), 0u);
  // Step 0 means the history is still empty, so step 1 was not pushed. The active flag must be
  // clear as well, or every later start would be refused with -6709.
  EXPECT_EQ(_GetCurrentStep(m_context), 0);
  EXPECT_FALSE(m_context->workerActive.load());
}

TEST_F(SBSEngineTest, TheHistoryPushesAndPopsSteps) {
  EXPECT_EQ(_PushStep(m_context, 2, nullptr), kMXPStatus_BadArgument) << "no target yet";
  setTarget();
  EXPECT_EQ(_PushStep(m_context, 0, nullptr), kMXPStatus_OutOfRange) << "back from an empty history";
  EXPECT_EQ(_GetCurrentStep(m_context), 0);
  Ref<Dictionary> params;
  EXPECT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_OutOfRange);

  ASSERT_EQ(_PushStep(m_context, 1, nullptr), kMXPStatus_NoError);
  // The mode overrides the default of 1 that a push writes, while the selector choice is an
  // addition; the push copies the given entries last.
  auto given = Dict({{kSBSKey_Mode, wb::MakeNumber(2)}, {kSBSKey_SelectorChoice, wb::MakeNumber(101)}});
  ASSERT_EQ(_PushStep(m_context, 15, given.get()), kMXPStatus_NoError);
  EXPECT_EQ(_GetCurrentStep(m_context), 15);
  ASSERT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_NoError);
  EXPECT_EQ(IntAt(params.get(), kSBSKey_Step), 15);
  EXPECT_EQ(IntAt(params.get(), kSBSKey_Mode), 2) << "a given mode overrides the default";
  EXPECT_EQ(IntAt(params.get(), kSBSKey_SelectorChoice), 101);
  EXPECT_EQ(params->get(kSBSKey_TargetBase), m_target.get());

  // The entry is the live one: what a step writes into it stays.
  params->set(kSBSKey_SourceBase, m_target);
  Ref<Dictionary> again;
  ASSERT_EQ(_CopyCurrentStepParams(m_context, &again), kMXPStatus_NoError);
  EXPECT_EQ(again.get(), params.get());

  // Popping drops the entry of step 15 with everything written into it. Step 1 then shows mode 1,
  // so the override of 2 affected only its own entry.
  ASSERT_EQ(_PushStep(m_context, 0, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(_GetCurrentStep(m_context), 1);
  ASSERT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_NoError);
  EXPECT_EQ(IntAt(params.get(), kSBSKey_Mode), 1);
}

TEST_F(SBSEngineTest, BrowseRecordsAreCachedPerNetwork) {
  auto onA = List({BrowseRecord("A Box", "02:40:00:00:00:01")});
  auto onNone = List({BrowseRecord("Wired Box", "02:41:00:00:00:01")});
  // Each store or lookup of browse records asks for the current network once, so the five answers
  // match the five cache calls below in order: store on A, look up on A, look up on B, store on
  // none, look up on none.
  m_script.script(eAssistantCallback_CurrentAssociation, OnNetwork("Network A"));
  m_script.script(eAssistantCallback_CurrentAssociation, OnNetwork("Network A"));
  m_script.script(eAssistantCallback_CurrentAssociation, OnNetwork("Network B"));
  m_script.script(eAssistantCallback_CurrentAssociation, OnNoNetwork());
  m_script.script(eAssistantCallback_CurrentAssociation, OnNoNetwork());
  // The association query is a question to the interface on the main thread, so these cache calls
  // have to run elsewhere while the main thread answers.
  Worker worker([&] {
    ValuePtr found;
    EXPECT_EQ(_SetCacheValue(m_context, kSBSCacheKey_BrowseRecords, onA.get()), kMXPStatus_NoError);
    EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_BrowseRecords, &found), kMXPStatus_NoError);
    EXPECT_EQ(found.get(), onA.get());
    EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_BrowseRecords, &found), kMXPStatus_NotFound)
        << "gathered on another network";
    EXPECT_EQ(_SetCacheValue(m_context, kSBSCacheKey_BrowseRecords, onNone.get()), kMXPStatus_NoError);
    EXPECT_EQ(_CopyCacheValue(m_context, kSBSCacheKey_BrowseRecords, &found), kMXPStatus_NoError);
    EXPECT_EQ(found.get(), onNone.get());
    return kMXPStatus_NoError;
  });
  ASSERT_TRUE(worker.waitDone());

  // Off any network the cache key itself is the inner key.
  std::lock_guard<std::mutex> lock(m_context->lock);
  // The cache holds one dictionary under the browse key, and that holds one list per network.
  // Storing off any network added a second entry and left the list of Network A in place.
  const Value* inner = m_context->cache->get(kSBSCacheKey_BrowseRecords);
  ASSERT_TRUE(inner && inner->asDictionary());
  EXPECT_EQ(inner->asDictionary()->get(kSBSCacheKey_BrowseRecords), onNone.get());
  EXPECT_EQ(inner->asDictionary()->get("Network A"), onA.get());
}

TEST_F(SBSEngineTest, AResumeWithAnEmptyHistoryEndsWith6709) {
  setTarget();
  // The start itself succeeds because the history exists, though it is empty. The worker finds
  // that there is no step to run, so the error arrives only as the status of report 13.
  EXPECT_EQ(SBSEngine_Resume(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletion());
  const auto reports = m_script.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].selector, eBSConfigurationProgressSelector_Start);
  EXPECT_EQ(reports[1].selector, eBSConfigurationProgressSelector_Complete);
  EXPECT_EQ(reports[1].status, kMXPStatus_Busy);
  EXPECT_EQ(m_script.questionCount(), 0u);
}

TEST_F(SBSEngineTest, AWorkerWithoutTargetEndsWith6705) {
  // Unlike a fresh start, a resume does not check for a target, so the worker reports its absence.
  // The history is empty here too, yet the status is -6705 and not -6709: the missing target takes
  // precedence.
  EXPECT_EQ(SBSEngine_Resume(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletion());
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_BadArgument);
}

TEST_F(SBSEngineTest, AResumeAfterACompletedRunShowsTheLastPageWithItsAnswers) {
  _SBSEngine_SetStepRunnerForTesting(TwoSteps);
  setTarget();
  // The first run answers both pages; after the resume step 2 is left with
  // Back and step 1 is held.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, Choose(300));
  // Answers for one step are used in the order they were scripted, so this one serves the second
  // showing of step 1. Holding it keeps the worker blocked while the test looks at the page.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, ScriptedAssistant::Hold());
  // The number does not matter, as the runner ignores the choice on step 2; it only needs an
  // answer dictionary to be present.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 2, Choose(0));
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 2, ScriptedAssistant::Reply(kMXPStatus_PromptCancelled));
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletion());
  auto completion = reports(eBSConfigurationProgressSelector_Complete).back();
  EXPECT_EQ(completion.status, kMXPStatus_NoError);
  // The result is borrowed from the completion's parameters, which is why the report is copied
  // into a local first.
  const Value* result = completion.params ? completion.params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  ASSERT_TRUE(result && result->asDictionary());
  EXPECT_EQ(IntAt(result->asDictionary(), kSBSKey_Result_ConfigurationChoice), 1);

  // The page of step 2 comes back; Back from it shows step 1 with its choice.
  ASSERT_EQ(SBSEngine_Resume(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForHeldStep(1));
  // The first 1 and 2 are the completed run, the second 2 is the page brought back by the resume,
  // and the final 1 is reached by Back.
  EXPECT_EQ(StepsAsked(m_script), (std::vector<int32_t>{1, 2, 2, 1}));
  const auto questions = m_script.questions();
  EXPECT_EQ(IntAt(PageParams(questions.back()), kSBSKey_SelectorChoice), 300);
  // Cancelling successfully returns -6771, not 0, while the run itself ends with -6723.
  EXPECT_EQ(SBSEngine_Cancel(m_context), kMXPStatus_AssistantCancelled);
  // Completions are counted over the life of the test, so the second run has to be awaited as
  // number 2.
  ASSERT_TRUE(waitForCompletion(2));
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_Cancelled);
}

TEST_F(SBSEngineTest, ACancelEndsTheRunWhileAPageIsShown) {
  _SBSEngine_SetStepRunnerForTesting(TwoSteps);
  EXPECT_EQ(SBSEngine_Cancel(m_context), kMXPStatus_NotInUse) << "nothing runs";
  setTarget();
  m_script.script(eAssistantCallback_EngineSpecific, ScriptedAssistant::Hold());
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  AssistantCallbackContextRef page = waitForHeldStep(1);
  ASSERT_TRUE(page);
  EXPECT_EQ(SBSEngine_Cancel(m_context), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(waitForCompletion());
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_Cancelled);
  // The engine has released the question by now, so the handle no longer names a live one and a
  // late answer from the page has nothing to reach.
  EXPECT_FALSE(BSAssistant_CallbackIsPending(page));
  EXPECT_EQ(_GetCurrentStep(m_context), 1) << "nothing is rolled back";
}

TEST_F(SBSEngineTest, StartAndResumeAreRefusedWhileAWorkerIsActive) {
  _SBSEngine_SetStepRunnerForTesting(TwoSteps);
  setTarget();
  // Answering step 1 and holding step 2 puts two entries in the history. A start that wrongly got
  // through would empty it and push step 1, leaving step 1 and a count of 1.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, Choose(200));
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 2, ScriptedAssistant::Hold());
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForHeldStep(2));
  EXPECT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_Busy);
  EXPECT_EQ(SBSEngine_Resume(m_context), kMXPStatus_Busy);
  EXPECT_EQ(_GetCurrentStep(m_context), 2) << "the history is untouched";
  EXPECT_EQ(m_context->history->count(), 2u);
  EXPECT_TRUE(DrainMainLoop());
  EXPECT_EQ(StepsAsked(m_script), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Start).size(), 1u);
  EXPECT_EQ(SBSEngine_Cancel(m_context), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(waitForCompletion());
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).size(), 1u);
}

TEST_F(SBSEngineTest, ARunAfterAnErrorIsQueuedThoughStillMarkedRunning) {
  _SBSEngine_SetStepRunnerForTesting(TwoSteps);
  setTarget();
  // Step 1 answered without an answer dictionary ends the run with -6727.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, ScriptedAssistant::Reply(0));
  // The failed run leaves step 1 on top of the history, so the resume asks it again and takes this
  // second answer, then goes on to step 2.
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, Choose(100));
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 2, Choose(0));
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletion());
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_NotFound);

  // Here -6709 does not mean refused: no worker is active, so the run is queued and completes. The
  // same status while a worker is active queues nothing, so a caller cannot tell the two apart by
  // the status alone.
  EXPECT_EQ(SBSEngine_Resume(m_context), kMXPStatus_Busy) << "still marked running";
  ASSERT_TRUE(waitForCompletion(2));
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_NoError);
  EXPECT_EQ(StepsAsked(m_script), (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Start).size(), 1u) << "no start report while running";
}

TEST_F(SBSEngineTest, AReleaseWhileAPageIsShownEndsTheWorker) {
  _SBSEngine_SetStepRunnerForTesting(TwoSteps);
  setTarget();
  m_script.script(eAssistantCallback_EngineSpecific, ScriptedAssistant::Hold());
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  AssistantCallbackContextRef page = waitForHeldStep(1);
  ASSERT_TRUE(page);
  // The release cancels the run, which wakes the worker from its held page, and then waits for it.
  // The context must not be used afterwards, so the fixture's pointer is cleared.
  EXPECT_EQ(SBSEngine_Release(m_context), kMXPStatus_NoError);
  m_context = nullptr;
  EXPECT_FALSE(BSAssistant_CallbackIsPending(page));
  // Anything still posted to the main loop gets its turn now, after the context has been released.
  EXPECT_TRUE(DrainMainLoop());
}

TEST_F(SBSEngineTest, AStepQuestionCarriesTheStepAndReturnsThePageAnswer) {
  setTarget();
  ASSERT_EQ(_PushStep(m_context, 7, nullptr), kMXPStatus_NoError);
  Ref<Dictionary> params;
  ASSERT_EQ(_CopyCurrentStepParams(m_context, &params), kMXPStatus_NoError);
  // The choice of 211 is what has to come back, unwrapped from the options entry of the reply.
  auto options = Dict({{kSBSKey_SelectorChoice, wb::MakeNumber(211)}});
  const struct {
    const char* name;
    ScriptedAssistant::Answer answer;
    MXPStatus status;
    bool answered;
  } cases[] = {
      {"Continue with an answer",
       ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallbackKey_SBS_SBSOptionsDict, options}})), 0, true},
      {"Continue without one", ScriptedAssistant::Reply(0), 0, false},
      {"Back", ScriptedAssistant::Reply(kMXPStatus_PromptCancelled), kMXPStatus_PromptCancelled, false},
      {"a status of the interface", ScriptedAssistant::Reply(kMXPStatus_NotHandled), kMXPStatus_NotHandled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_script.replace(eAssistantCallback_EngineSpecific, c.answer);
    // A fresh reference for each case, so that an answer left from an earlier case cannot pass for
    // one.
    Ref<Dictionary> answer;
    Worker worker([&] { return _CopyAndWaitResultsDictFromStep(m_context, 7, params.get(), &answer); });
    ASSERT_TRUE(worker.waitDone());
    EXPECT_EQ(worker.result(), c.status);
    // Status 0 alone does not promise an answer: the second case continues with none, so callers
    // have to check for null.
    EXPECT_EQ(answer.get() != nullptr, c.answered);
    if (c.answered) { EXPECT_EQ(IntAt(answer.get(), kSBSKey_SelectorChoice), 211); }
    const auto asked = m_script.questions().back();
    // The step number travels twice, once with the question and once inside the page parameters,
    // and the two have to agree.
    EXPECT_EQ(asked.step, 7);
    EXPECT_EQ(IntAt(PageParams(asked), kSBSKey_Step), 7);
  }
  // Both slots taken: no question.
  AssistantCallbackContextRef first, second;
  // An assistant context has two question slots. With both taken the call returns -6709 at once,
  // and the unchanged question count shows that the interface was not reached.
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context->assistant, &first), 0);
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context->assistant, &second), 0);
  const size_t asked = m_script.questionCount();
  Worker worker([&] { return _CopyAndWaitResultsDictFromStep(m_context, 7, params.get(), nullptr); });
  ASSERT_TRUE(worker.waitDone());
  EXPECT_EQ(worker.result(), kMXPStatus_Busy);
  EXPECT_EQ(m_script.questionCount(), asked);
  BSAssistant_CallbackContextRelease(first);
  BSAssistant_CallbackContextRelease(second);
}

TEST_F(SBSEngineTest, TheResetCommandIsStep117PostedSynchronously) {
  m_script.scriptStep(eAssistantCallback_EngineSpecific, kSBSQuestionStep_ResetContext, ScriptedAssistant::Reply(0));
  // A synchronous post waits for the main thread, so the command is sent from a worker while the
  // test keeps the main thread free.
  Worker worker([&] { return _SendResetContextCommand(m_context); });
  ASSERT_TRUE(worker.waitDone());
  EXPECT_EQ(worker.result(), kMXPStatus_NoError);
  ASSERT_EQ(m_script.questionCount(), 1u);
  EXPECT_EQ(m_script.questions()[0].step, kSBSQuestionStep_ResetContext);
}

TEST_F(SBSEngineTest, NoPasswordOfAPageOrItsAnswerIsLogged) {
  _SBSEngine_SetStepRunnerForTesting(StepsWithPasswords);
  setTarget();
  SystemLogCapture log;
  // The pattern matches every log category, so detailed messages that are normally suppressed are
  // captured too.
  LogUtils_ApplyConfigString(".*:level=chatty");
  m_script.scriptStep(eAssistantCallback_EngineSpecific, 1, Choose(100));
  m_script.scriptStep(
      eAssistantCallback_EngineSpecific, 2,
      ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallbackKey_SBS_SBSOptionsDict,
                                         Dict({{kSBSKey_BasePassword, wb::MakeString(kTypedBasePassword)}})}})));
  ASSERT_EQ(SBSEngine_StepByStepAsync(m_context), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletion());
  LogUtils_ApplyConfigString(".*:level=notice");
  EXPECT_EQ(reports(eBSConfigurationProgressSelector_Complete).back().status, kMXPStatus_NoError);
  // Without any captured line the loop below would pass without having checked anything.
  ASSERT_FALSE(log.texts().empty());
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find(kStoredWiFiPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kTypedBasePassword), std::string::npos) << line;
  }
}
