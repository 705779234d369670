/*
 * Checks redaction first on a hand-made dictionary and then through the log of a running assistant
 * context. The second test sends one known password along each route that can carry it: question
 * parameters, question answers and a progress report. A worker thread asks the questions while the
 * main loop runs, and the captured log lines are searched once the report has arrived.
 */
#include "engines/assistant/assistant_redaction.h"

#include "core/log/log.h"
#include "core/values/cf_build_format.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "host/syslog/system_log.h"

namespace {

// Distinctive enough that finding it in a log line can only mean a leak.
constexpr char kSecret[] = "Sesame-4711";

// Covers both ways a key is recognised, by property table ("syPW", and "bsSK" two containers down)
// and by name list, next to plain values that must survive.
TEST(AssistantRedaction, SecretsAreReplacedAtAnyDepth) {
  wb::ValuePtr value;
  // The adjacent literals join into one format string, and the six arguments fill its %s in order.
  ASSERT_EQ(CFCreateWithFormat(&value,
                               "{syPW=%s" "syNm=%s" "WiFi={radios=[{bsSK=%s" "raNm=%s}]}"
                               "kSBSKey_GuestNetwork_Password=%s" "BSAssistantCallback_String=%s}",
                               kSecret, "Office", kSecret, "Home", kSecret, "Home"),
            0);
  wb::ValuePtr shown = AssistantRedaction_CopyForLog(value.get(), kAssistantRedaction_Default);
  const wb::Dictionary* top = shown->asDictionary();
  EXPECT_EQ(top->get("syPW")->asString()->view(), kAssistantRedaction_Mask);
  EXPECT_EQ(top->get("syNm")->asString()->view(), "Office");
  EXPECT_EQ(top->get("kSBSKey_GuestNetwork_Password")->asString()->view(), kAssistantRedaction_Mask);
  EXPECT_EQ(top->get("BSAssistantCallback_String")->asString()->view(), "Home");
  const wb::Dictionary* radio =
      top->get("WiFi")->asDictionary()->get("radios")->asArray()->at(0)->asDictionary();
  EXPECT_EQ(radio->get("bsSK")->asString()->view(), kAssistantRedaction_Mask);
  EXPECT_EQ(radio->get("raNm")->asString()->view(), "Home");
  // Same input, other options: "BSAssistantCallback_String" showed "Home" above and must be masked
  // when it belongs to a password question.
  wb::ValuePtr answer = AssistantRedaction_CopyForLog(
      value.get(), AssistantRedaction_OptionsForQuestion(eAssistantCallback_AskUserForPassword));
  EXPECT_EQ(answer->asDictionary()->get("BSAssistantCallback_String")->asString()->view(), kAssistantRedaction_Mask);
  // The original keeps its secrets.
  EXPECT_EQ(value->asDictionary()->get("syPW")->asString()->view(), kSecret);
}

// Password questions, a PPPoE prompt's answer and a completion report, logged
// at the chattiest level: no line carries the password.
TEST_F(AssistantContextTest, NoPasswordReachesTheLog) {
  // The destructor puts the level back even when an ASSERT leaves the test early, so later tests
  // don't inherit the trace output.
  struct ChattiestLevel {
    ChattiestLevel() { LogUtils_ApplyConfigString("assistant_private:level=0"); }
    ~ChattiestLevel() { LogUtils_ApplyConfigString("assistant_private:level=notice"); }
  } chattiest;
  SystemLogCapture log;
  ReportRecorder recorder;
  // Only these two selectors get a password in their answer; the other two questions carry it in
  // their parameters, set by the worker. Each question is finished with result 0, which ends the
  // worker's wait.
  auto answerAll = [](AssistantCallbackContextRef question, eAssistantCallback selector, void*) -> MXPStatus {
    if (selector == eAssistantCallback_AskUserForPassword) {
      BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, wb::MakeString(kSecret).get());
    } else if (selector == eAssistantCallback_EngineSpecific) {
      wb::ValuePtr results;
      CFCreateWithFormat(&results, "{peUN=%s" "pePW=%s}", "user", kSecret);
      BSAssistant_CallbackSetParam(question, kBSAssistantCallback_Configuration_UIConfigResultsDict, results.get());
    }
    return BSAssistant_CallbackWithFinalResult(question, 0);
  };
  ASSERT_EQ(BSAssistant_SetAssistantCallback(m_context, answerAll, nullptr), 0);
  ASSERT_EQ(BSAssistant_SetProgressCallback(m_context, ReportRecorder::Callback, &recorder), 0);
  ASSERT_EQ(BSAssistant_SetToRunningState(m_context), 0);
  // Declared after the log and the recorder, so on leaving the test its destructor joins the
  // thread before they are destroyed.
  Worker worker([&] {
    const eAssistantCallback selectors[] = {eAssistantCallback_AskUserForPassword,
                                            eAssistantCallback_SetKeychainPassword,
                                            eAssistantCallback_EngineSpecific, eAssistantCallback_JoinNetwork};
    for (eAssistantCallback selector : selectors) {
      AssistantCallbackContextRef question;
      MXPStatus err = BSAssistant_CallbackContextCreate(m_context, &question);
      if (err) return err;
      if (selector == eAssistantCallback_SetKeychainPassword) {
        BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, wb::MakeString(kSecret).get());
      } else if (selector == eAssistantCallback_JoinNetwork) {
        BSAssistant_CallbackSetParam(question, kBSAssistantCallback_ScanInfoPassword, wb::MakeString(kSecret).get());
      }
      err = BSAssistant_CallbackPerform(question, selector);
      if (err == 0) err = BSAssistant_Wait(question);
      // Released before the error is looked at, so a failed question doesn't leak its context.
      BSAssistant_CallbackContextRelease(question);
      if (err) return err;
    }
    // The completion report takes the progress route instead of the question route, with one
    // secret at the top and one nested.
    wb::ValuePtr results;
    CFCreateWithFormat(&results, "{kBSAutoGuessSetupOptionKey_BasePassword=%s" "WiFi={radios=[{bsSK=%s}]}}", kSecret,
                       kSecret);
    BSAssistant_ProgressWithDictionary(m_context, eBSConfigurationProgressSelector_Complete, 0,
                                       results->asDictionary());
    return 0;
  });
  // Waits by running the main loop, since reports are delivered there; a plain join would block
  // it.
  ASSERT_TRUE(worker.waitDone());
  EXPECT_EQ(worker.result(), 0);
  // The report may still be queued when the worker ends, so its arrival is awaited separately.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return recorder.count() == 1; }));
  // Guards against an empty success: without any logged dictionaries the search for the secret
  // would pass too.
  bool sawMask = false;
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
    sawMask = sawMask || line.find(kAssistantRedaction_Mask) != std::string::npos;
  }
  EXPECT_TRUE(sawMask);
}

}  // namespace
