/*
 * Runs one assistant conversation from start to cancel against scripted answers and checks what
 * each side saw. A worker thread asks seven questions in turn and blocks on each, while the main
 * thread spins its loop, moves a manual clock and answers the held question. The waits on the main
 * thread follow the script's order: a delayed scan, two joins, three engine steps, then a password
 * question that ends with the cancel.
 */
#include "testing/assistant_script/scripted_assistant.h"

#include "core/values/cf_build_format.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_progress.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The returned reference is its own, so it outlives the local value; if the format builds nothing,
// the result is null.
wb::Ref<wb::Dictionary> _Dictionary(const char* format, ...) {
  wb::ValuePtr value;
  va_list args;
  va_start(args, format);
  CFBuildWithFormatV(nullptr, &value, format, args);
  va_end(args);
  return wb::Ref<wb::Dictionary>::retain(value ? value->asDictionary() : nullptr);
}

// One question by the calling protocol: the wait status, else the answer's
// status; `*outParams` gets the parameters after the answer.
MXPStatus _Ask(AssistantContextRef context, eAssistantCallback selector, const wb::Dictionary* params,
               wb::Ref<wb::Dictionary>* outParams = nullptr) {
  AssistantCallbackContextRef question;
  MXPStatus err = BSAssistant_CallbackContextCreate(context, &question);
  // outParams stays untouched on this path, since there is no question to read from.
  if (err) return err;
  if (params) {
    for (const auto& entry : *params) {
      BSAssistant_CallbackSetParam(question, entry.key->asString()->str().c_str(), entry.value.get());
    }
  }
  err = BSAssistant_CallbackPerform(question, selector);
  // Each call runs only if the one before succeeded, so err keeps the first failure.
  if (!err) err = BSAssistant_Wait(question);
  if (!err) err = BSAssistant_CallbackGetFinalResult(question);
  // Copied after a failed wait as well, and before the release below, after which the question
  // must not be used.
  if (outParams) *outParams = BSAssistant_CallbackCopyParams(question);
  BSAssistant_CallbackContextRelease(question);
  return err;
}

TEST_F(AssistantContextTest, ScriptedAnswersHoldsAndRecordsInOrder) {
  ManualClock clock;
  ScriptedAssistant ui;
  auto scanAnswer = _Dictionary("{BSAssistantCallback_ScanInfoRecords=[{SSID_STR=Home;}]}");
  ui.script(eAssistantCallback_Scan, ScriptedAssistant::Reply(0, scanAnswer, 5s));
  // Two answers for one selector are used in order: the first join gets -16, the second 0.
  ui.script(eAssistantCallback_JoinNetwork, ScriptedAssistant::Reply(-16));
  ui.script(eAssistantCallback_JoinNetwork, ScriptedAssistant::Reply(0));
  ui.scriptStep(eAssistantCallback_EngineSpecific, 3,
                ScriptedAssistant::Reply(0, _Dictionary("{kBSAssistantCallback_Configuration_UIConfigResultsDict="
                                                        "{peUN=user;}}")));
  ui.scriptStep(eAssistantCallback_EngineSpecific, 7, ScriptedAssistant::Hold());
  ui.script(eAssistantCallback_AskUserForPassword, ScriptedAssistant::Never());
  ASSERT_EQ(ui.attach(m_context), 0);
  ASSERT_EQ(BSAssistant_SetToRunningState(m_context), 0);

  struct Seen {
    // 1 is none of the numeric results expected below, so a question that was never asked cannot
    // pass for a 0.
    MXPStatus scan = 1, join1 = 1, join2 = 1, step3 = 1, step7 = 1, step8 = 1, password = 1;
    wb::Ref<wb::Dictionary> scanParams, step3Params;
  } seen;
  // Asking blocks in BSAssistant_Wait, so it happens off the main thread, which has to keep
  // spinning its loop below.
  Worker worker([&] {
    BSAssistant_ProgressWithDictionary(m_context, eBSConfigurationProgressSelector_ScanStart, 0, nullptr);
    seen.scan = _Ask(m_context, eAssistantCallback_Scan, nullptr, &seen.scanParams);
    BSAssistant_ProgressWithDictionary(m_context, eBSConfigurationProgressSelector_ScanComplete, 0, nullptr);
    seen.join1 = _Ask(m_context, eAssistantCallback_JoinNetwork, nullptr);
    seen.join2 = _Ask(m_context, eAssistantCallback_JoinNetwork, nullptr);
    auto step = [&](int number, wb::Ref<wb::Dictionary>* out) {
      return _Ask(m_context, eAssistantCallback_EngineSpecific,
                  _Dictionary("{kBSAssistantCallback_Configuration_UIConfigSelector=%i}", number).get(), out);
    };
    seen.step3 = step(3, &seen.step3Params);
    seen.step7 = step(7, nullptr);
    seen.step8 = step(8, nullptr);  // unscripted: the default answer
    seen.password = _Ask(m_context, eAssistantCallback_AskUserForPassword, nullptr);
    return 0;
  });

  ASSERT_TRUE(SpinMainLoopUntil([&] { return ui.questionCount() == 1; }));
  EXPECT_TRUE(BSAssistant_CallbackIsPending(ui.questions()[0].handle));  // the answer waits for the test clock
  clock.advance(5s);
  // The clock step releases the scan; the two joins and step 3 are then answered without delay,
  // and the worker stops at step 7, the one held.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return ui.held().size() == 1; }));
  EXPECT_EQ(ui.answer(ui.held()[0], -6769), 0);
  // Seven is one scan, two joins, steps 3, 7 and 8, and the password.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return ui.questionCount() == 7; }));
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_FALSE(worker.done());  // the password question is never answered
  // Cancel returns its own status here, while the blocked question ends with kMXPStatus_Cancelled,
  // checked below.
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  // The worker writes to seen by reference, so it must be finished before the fields are read.
  ASSERT_TRUE(worker.waitDone());

  EXPECT_EQ(seen.scan, 0);
  ASSERT_TRUE(seen.scanParams);
  EXPECT_EQ(seen.scanParams->get(kBSAssistantCallback_ScanInfoRecords)->asArray()->count(), 1u);
  EXPECT_EQ(seen.join1, -16);
  EXPECT_EQ(seen.join2, 0);
  EXPECT_EQ(seen.step3, 0);
  EXPECT_TRUE(seen.step3Params->contains(kBSAssistantCallback_Configuration_UIConfigResultsDict));
  EXPECT_EQ(seen.step7, -6769);
  EXPECT_EQ(seen.step8, -6757);
  EXPECT_EQ(seen.password, kMXPStatus_Cancelled);

  const auto questions = ui.questions();
  const eAssistantCallback selectors[] = {eAssistantCallback_Scan, eAssistantCallback_JoinNetwork,
                                          eAssistantCallback_JoinNetwork, eAssistantCallback_EngineSpecific,
                                          eAssistantCallback_EngineSpecific, eAssistantCallback_EngineSpecific,
                                          eAssistantCallback_AskUserForPassword};
  // Must hold before the loop, which indexes selectors by the question's position.
  ASSERT_EQ(questions.size(), std::size(selectors));
  for (size_t i = 0; i < questions.size(); ++i) EXPECT_EQ(questions[i].selector, selectors[i]) << i;
  EXPECT_EQ(questions[3].step, 3);
  EXPECT_EQ(questions[4].step, 7);
  EXPECT_FALSE(questions[0].step);
  // The record keeps the parameters as asked, before the answer.
  EXPECT_FALSE(questions[0].params->contains(kBSAssistantCallback_ScanInfoRecords));

  const auto events = ui.events();
  // Reports and questions share one ordered list: scan start, scan question, scan complete.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0].kind, ScriptedAssistant::Event::Kind::Report);
  EXPECT_EQ(events[1].kind, ScriptedAssistant::Event::Kind::Question);
  EXPECT_EQ(events[2].kind, ScriptedAssistant::Event::Kind::Report);
  EXPECT_EQ(ui.reports()[1].selector, eBSConfigurationProgressSelector_ScanComplete);
}

}  // namespace
