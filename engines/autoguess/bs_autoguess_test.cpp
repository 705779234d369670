/*
 * Runs whole guesses against a scripted assistant and checks the reports, suggestions and state
 * trace that come out. A guess works on its own thread while its reports and trace announcements
 * go through the main loop, so the tests spin or drain that loop before they count anything. Some
 * tests swap the state table or a data source to stop the worker at a known point, then cancel or
 * start again from there. How a guess ends matters for the next one: success and cancel leave the
 * engine ready, an error leaves it busy.
 */
#include "engines/autoguess/bs_autoguess.h"

#include "core/log/log.h"
#include "core/platform/user_contact_names.h"
#include "core/platform/user_contact_names_internal.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "engines/autoguess/autoguess_test_support.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/autoguess/bs_autoguess_trace.h"
#include "engines/autoguess/bs_autoguess_worker.h"
#include "host/notify/notification_center.h"
#include "host/syslog/system_log.h"

#include <QDeadlineTimer>

#include <thread>

namespace {

using namespace autoguess_test;

constexpr char kHomeBSSID[] = "02:20:00:00:00:01";

// Each call gets a null handle and must answer BadArgument instead of using it. The guess is given
// a non-empty input, so that its refusal can come from the handle alone.
TEST(AutoGuessContext, CreateAndReleaseCheckTheirHandles) {
  EXPECT_EQ(BSAutoGuess_Create(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_Release(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_Cancel(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_SetProgressCallback(nullptr, nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_SetAssistantCallback(nullptr, nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAutoGuess_PerformGuess(nullptr, Dict({{"x", wb::MakeNumber(1)}}).get()),
            kMXPStatus_BadArgument);

  AutoGuessContextRef context = nullptr;
  ASSERT_EQ(BSAutoGuess_Create(&context), kMXPStatus_NoError);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->assistant, nullptr);
  // Nothing runs yet: a cancel finds no guess.
  EXPECT_EQ(BSAutoGuess_Cancel(context), kMXPStatus_NotInUse);
  // Releasing a context that never ran a guess must work too.
  EXPECT_EQ(BSAutoGuess_Release(context), kMXPStatus_NoError);
}

// The no-device input: a configured base station and a network that is none.
Ref<Dictionary> NothingToSetUp(bool wifiOff) {
  // Neither record counts as something to set up: the base station has flags of 0 and the network
  // is not marked as unconfigured. Tests add or replace single keys of this input to steer a
  // guess.
  return Dict({{kBSAutoGuessContext_HostBrowsedBaseStations,
                List({BrowseRecord("Office", "02:10:00:00:00:01", 0)})},
               {kBSAutoGuessContext_HostScannedNetworks, List({ScanRecord("Home", kHomeBSSID)})},
               {kBSAutoGuessContext_HostNotUsingWireless, wb::MakeBoolean(wifiOff)}});
}

// A null and an empty input are both refused before the engine is marked as running. The loop is
// drained before the count, so a report still queued there would be seen.
TEST_F(AutoGuessTest, AnEmptyInputStartsNothing) {
  EXPECT_EQ(perform(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(perform(Dictionary::create().get()), kMXPStatus_BadArgument);
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_EQ(m_script.reportCount(), 0u);
  EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_NotInUse);  // still idle
}

// Both cases run on the same context, so the second one also proves that the first left the engine
// idle.
TEST_F(AutoGuessTest, WithNoDeviceToSetUpTheGuessWaitsForABaseStation) {
  struct Case {
    bool wifiOff;
    const char* title801;
  } cases[] = {
      {false, "(801) No unconfigured networks are visible in Wi-Fi scans."},
      {true, "(801) No unconfigured networks are visible because Wi-Fi is disabled."},
  };
  std::vector<Ref<Dictionary>> announced;
  // The handler writes to a local vector through a reference, so the observer has to be removed
  // before this function returns.
  const auto observer = wb::NotificationCenter::Default().addObserver(
      kBSAutoGuess_DebugProgressNotification, nullptr, {},
      [&](const wb::Notification& note) { announced.push_back(note.userInfo); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title801);
    announced.clear();
    // The script keeps its reports over both cases, so this count marks where the current guess
    // begins.
    const size_t before = m_script.reportCount();
    // Starts at a value that is not success, so NoError below must have come from the completion.
    MXPStatus status = 1;
    Ref<Dictionary> completion = guess(NothingToSetUp(c.wifiOff).get(), &status);
    ASSERT_TRUE(completion);
    EXPECT_EQ(status, kMXPStatus_NoError);
    EXPECT_EQ(ErrorResult(completion.get()), 0);

    // 15 first, 16 once and last.
    const auto all = m_script.reports();
    // At least two new reports are needed, the start and the completion, before the first and last
    // can be told apart.
    ASSERT_GT(all.size(), before + 1);
    EXPECT_EQ(all[before].selector, kBSAutoGuessProgress_Started);
    EXPECT_EQ(all.back().selector, kBSAutoGuessProgress_Complete);
    EXPECT_EQ(
        std::count_if(all.begin() + before, all.end(),
                      [](const auto& r) { return r.selector == kBSAutoGuessProgress_Complete; }),
        1);

    const Array* suggestions = Suggestions(completion.get());
    ASSERT_TRUE(suggestions);
    ASSERT_EQ(suggestions->count(), 1u);
    const Dictionary* suggestion = suggestions->at(0)->asDictionary();
    EXPECT_EQ(Text(suggestion, kBSAutoGuess_Recommendation), kBSSetupRecommend_WaitForBaseStation);
    EXPECT_EQ(suggestion->get(kBSAutoGuess_FinalState)->asNumber()->int64Value(), 1201);
    EXPECT_EQ(suggestion->count(), 3u);  // recommendation, final state, trace

    // 1 adds no entry; then 101, 801 and 1201.
    const Array* trace = suggestion->get(kBSAutoGuess_StateTrace)->asArray();
    ASSERT_TRUE(trace);
    ASSERT_EQ(trace->count(), 3u);
    struct Entry {
      const char* title;
      const char* signature;
      int value;  // -1: none
    } expected[] = {
        {"(101) No unconfigured base stations are on the current network.",
         "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ZERO_TRUE", 0},
        {c.title801, "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ZERO_TRUE", 0},
        {"(1201) Cannot find any unconfigured Wavebox base stations and all configured devices "
         "appear to be "
         "functioning normally.",
         "NOTHING_FOUND_TO_CONFIGURE", -1},
    };
    // The trace is checked in the order of the states run. Titles are compared as whole texts
    // because they change with the input, as the Wi-Fi case of state 801 shows.
    for (size_t i = 0; i < 3; ++i) {
      const Dictionary* entry = trace->at(i)->asDictionary();
      EXPECT_EQ(Text(entry, kAutoGuessTraceKey_Title), expected[i].title);
      EXPECT_EQ(Text(entry, kAutoGuessTraceKey_Signature), expected[i].signature);
      EXPECT_TRUE(entry->get(kAutoGuessTraceKey_Valid)->asBoolean()->value());
      const wb::Value* value = entry->get(kAutoGuessTraceKey_Value);
      if (expected[i].value < 0) {
        EXPECT_EQ(value, nullptr);
      } else {
        ASSERT_TRUE(value);
        EXPECT_EQ(value->asNumber()->int64Value(), expected[i].value);
      }
    }
    // Each entry was announced with the trace as it then stood.
    ASSERT_EQ(announced.size(), 3u);
    // Announcement 0 must show one entry, 1 two and 2 three. If the notifications shared the live
    // trace, all three would show three entries by now.
    for (size_t i = 0; i < 3; ++i) {
      const Array* shown = announced[i]->get(kBSAutoGuess_StateTrace)->asArray();
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->count(), i + 1);
      EXPECT_TRUE(wb::ValueEquals(shown->at(i), trace->at(i)));
    }
    // Back to idle: the next guess starts (the second case).
    EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_NotInUse);
  }
  wb::NotificationCenter::Default().removeObserver(observer);
}

// The host says it is on "Hidden", but the scan list holds "Home" alone. The engine has to ask the
// assistant for the missing record before it can go on.
TEST_F(AutoGuessTest, TheCurrentNetworkMissingFromTheScanListIsLookedForByADirectedScan) {
  auto input = NothingToSetUp(false);
  input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation,
             Dict({{"SSID_STR", wb::MakeString("Hidden")}}));
  // Must be scripted before the guess starts, because the worker may ask as soon as it runs.
  m_script.script(
      eAssistantCallback_DirectedScan,
      ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_ScanInfoRecords,
                                         List({ScanRecord("Hidden", "02:30:00:00:00:01")})}})));
  Ref<Dictionary> completion = guess(input.get());
  EXPECT_EQ(ErrorResult(completion.get()), 0);
  const auto questions = m_script.questions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].selector, eAssistantCallback_DirectedScan);
  EXPECT_EQ(Text(questions[0].params.get(), kBSAssistantCallback_String), "Hidden");
  EXPECT_EQ(questions[0].params->get(kBSAssistantCallback_Number)->asNumber()->int64Value(), 3);
  EXPECT_EQ(questions[0].params->get(kBSAssistantCallback_WiFiType)->asNumber()->int64Value(), 3);
  // The working list has it; the input's list is unchanged.
  ASSERT_EQ(m_context->scannedNetworks->count(), 2u);
  EXPECT_EQ(Text(m_context->scannedNetworks->at(1)->asDictionary(), "SSID_STR"), "Hidden");
  EXPECT_EQ(input->get(kBSAutoGuessContext_HostScannedNetworks)->asArray()->count(), 1u);

  // Known networks are not scanned for again.
  input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation,
             Dict({{"SSID_STR", wb::MakeString("Home")}}));
  // The same input now names a network that is in the list. The question count of 1 is left from
  // the first guess, so this one asked nothing.
  EXPECT_EQ(ErrorResult(guess(input.get()).get()), 0);
  EXPECT_EQ(m_script.questionCount(), 1u);
}

// The scan itself succeeds but returns an empty list, and that counts as NotFound. The completion
// still carries a suggestions array, which is empty, so a reader of it need not expect null.
TEST_F(AutoGuessTest, ACurrentNetworkNotFoundEndsTheGuessAndTheEngineStaysMarkedRunning) {
  auto input = NothingToSetUp(false);
  input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation,
             Dict({{"SSID_STR", wb::MakeString("Hidden")}}));
  m_script.script(
      eAssistantCallback_DirectedScan,
      ScriptedAssistant::Reply(0, Dict({{kBSAssistantCallback_ScanInfoRecords, List({})}})));
  MXPStatus status = 1;
  Ref<Dictionary> completion = guess(input.get(), &status);
  EXPECT_EQ(status, kMXPStatus_NotFound);
  EXPECT_EQ(ErrorResult(completion.get()), kMXPStatus_NotFound);
  ASSERT_TRUE(Suggestions(completion.get()));
  EXPECT_EQ(Suggestions(completion.get())->count(), 0u);

  // After an error the same context starts nothing.
  const size_t reports = m_script.reportCount();
  // Busy comes straight from the call, and the unchanged report count shows that no second guess
  // was announced. To guess again after an error, use a new context.
  EXPECT_EQ(BSAutoGuess_PerformGuess(m_context, NothingToSetUp(false).get()), kMXPStatus_Busy);
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_EQ(m_script.reportCount(), reports);
}

// Runs one guess on a context of its own; its status and the trace as last announced.
MXPStatus GuessOnNewContext(const Dictionary* input, Ref<Array>* outTrace) {
  // Needed for guesses that end with an error, since such a context refuses the next start. The
  // observer holds a reference to the latest announced array, so the trace outlives the
  // notification; it stays null if nothing was announced.
  Ref<Array> trace;
  const auto observer = wb::NotificationCenter::Default().addObserver(
      kBSAutoGuess_DebugProgressNotification, nullptr, {}, [&](const wb::Notification& note) {
        trace = Ref<Array>::retain(note.userInfo->get(kBSAutoGuess_StateTrace)->asArray());
      });
  AutoGuessContextRef context = nullptr;
  MXPStatus status = 1;
  {
    ScriptedAssistant script;
    EXPECT_EQ(BSAutoGuess_Create(&context), kMXPStatus_NoError);
    EXPECT_EQ(script.attach(context->assistant), kMXPStatus_NoError);
    EXPECT_EQ(BSAutoGuess_PerformGuess(context, input), kMXPStatus_NoError);
    // Also stores the status of the completion it finds. If none arrives in time, the caller gets
    // the starting value 1, which matches no status expected here.
    auto done = [&] {
      for (const auto& report : script.reports()) {
        if (report.selector == kBSAutoGuessProgress_Complete) {
          status = report.status;
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(SpinMainLoopPollingUntil(done));
    // The context goes while the script is still alive, so the assistant is not left calling into
    // a script that has been destroyed.
    BSAutoGuess_Release(context);
  }
  // The handler refers to the local trace, so it must be gone before the function returns.
  wb::NotificationCenter::Default().removeObserver(observer);
  *outTrace = trace;
  return status;
}

// Cutting the table after the first states stops each guess right after the choice under test. The
// last trace entry then belongs to the state that made the choice.
TEST(AutoGuessMachine, TheFirstStatesChooseWhatToSetUpAndAStateWithoutCodeEndsTheGuess) {
  auto unconfigured = BrowseRecord("New", "02:40:00:00:00:01", 0x40);
  // Listed second in its case and still expected to be chosen, so picking simply the first
  // unconfigured base would fail the test.
  auto withProfile = BrowseRecord("Restorable", "02:41:00:00:00:01", 0x40 | 0x20000);
  auto network = ScanRecord("Wavebox 4a5b6c", "02:42:00:00:00:01", true);
  auto other = ScanRecord("Wavebox 7d8e9f", "02:43:00:00:00:01", true);
  struct Case {
    const char* key;
    Ref<wb::Value> value;
    const char* title;
    const char* signature;
    int value1;  // -1: none
  } cases[] = {
      {kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord, unconfigured,
       "(1) The user chose a specific base station to set up",
       "SIG_UNCONFIGURED_BASE_IN_IOCONTEXT_DICTIONARY_TRUE", -1},
      {kBSAutoGuessContext_HostBrowsedBaseStations, List({unconfigured}),
       "(101) One unconfigured base station \"New\" is connected and has been chosen.",
       "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_ONE_TRUE", 1},
      {kBSAutoGuessContext_HostBrowsedBaseStations, List({unconfigured, withProfile}),
       "(101) Found 2 unconfigured base stations and automatically chose to configure the base "
       "station named "
       "\"Restorable\".",
       "NUMBER_UNCONFIGURED_BASES_DISCOVERED_IS_GREATER_THAN_ONE_TRUE", 2},
      {kBSAutoGuessContext_HostScannedNetworks, List({network}),
       "(801) One unconfigured network called \"Wavebox 4a5b6c\" is visible in Wi-Fi scans and has "
       "been chosen.",
       "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_ONE_TRUE", 1},
      {kBSAutoGuessContext_HostScannedNetworks, List({network, other}),
       "(801) 2 unconfigured network are visible in Wi-Fi scans",
       "NUMBER_UNCONFIGURED_VANTO_NETWORKS_VISIBLE_IS_GREATER_THAN_ONE_TRUE", 2},
  };
  // Only the engine's own first states: the next one has no code.
  const AutoGuessState first[] = {*_AutoGuessFindState(1), *_AutoGuessFindState(101),
                                  *_AutoGuessFindState(801)};
  _AutoGuessSetStatesForTesting(first, std::size(first));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    auto input = NothingToSetUp(false);
    // Replaces the whole value under that key. In the cases with base stations, the configured
    // "Office" is therefore no longer in the input.
    input->set(c.key, c.value);
    Ref<Array> trace;
    // The next state (10, 102, 807 or 806) is not in the table.
    EXPECT_EQ(GuessOnNewContext(input.get(), &trace), -6732);
    ASSERT_TRUE(trace);
    const Dictionary* last = trace->at(trace->count() - 1)->asDictionary();
    EXPECT_EQ(Text(last, kAutoGuessTraceKey_Title), c.title);
    EXPECT_EQ(Text(last, kAutoGuessTraceKey_Signature), c.signature);
    const wb::Value* value = last->get(kAutoGuessTraceKey_Value);
    // A trace entry without a value is read as -1, which is how the table writes "none".
    EXPECT_EQ(value ? value->asNumber()->int64Value() : -1, c.value1);
  }
  _AutoGuessSetStatesForTesting(nullptr, 0);
}

// Searches the log for the password and also demands one line that has both the address and the
// mask. Without that second check the test would pass if the settings were not logged at all.
TEST_F(AutoGuessTest, TheInputsAreLoggedWithoutTheDevicePasswords) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString("autoguess_misc:level=trace");
  auto input = NothingToSetUp(false);
  // The password sits two levels down, in a dictionary keyed by the address, so masking the top
  // level alone would not hide it.
  input->set(kBSAutoGuessContext_CachedBaseStationSettings,
             Dict({{"02:10:00:00:00:01", Dict({{"raMA", wb::MakeString("02:10:00:00:00:01")},
                                               {"syPW", wb::MakeString("pw-7x2q-kept")}})}}));
  EXPECT_EQ(ErrorResult(guess(input.get()).get()), 0);
  // Puts the log level back before the checks, so a failure there does not leave tracing on for
  // later tests.
  LogUtils_ApplyConfigString("autoguess_misc:level=notice");
  bool masked = false;
  for (const auto& text : log.texts()) {
    EXPECT_EQ(text.find("pw-7x2q-kept"), std::string::npos) << text;
    if (text.find("02:10:00:00:00:01") != std::string::npos &&
        text.find(kAssistantRedaction_Mask) != std::string::npos) {
      masked = true;
    }
  }
  EXPECT_TRUE(masked);
}

// A guess that offers a restore in state 1 and asks a question in state 2.
MXPStatus _OfferThenGoOn(AutoGuessRun& run, int32_t* outNext) {
  *outNext = 2;
  // No base station is given, so the offer reads no settings and succeeds without a device. The
  // guess then moves on to state 2 with one suggestion already in the list.
  return __SetupOfferToDoSomething(1, run.trace.get(), 0, -1, wb::MakeString("Old").get(),
                                   kBSSetupRecommend_OfferRestore, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, run.context);
}
// Blocks the worker for as long as the test holds the question. The next state is set beforehand,
// but a failed scan returns its error and ends the guess with that status instead. The found
// record is not used.
MXPStatus _AskThenEnd(AutoGuessRun& run, int32_t* outNext) {
  Ref<Dictionary> found;
  *outNext = kAutoGuessState_End;
  return BSAssistant_CopyDirectedScanForNetwork(run.context->assistant, wb::MakeString("Old").get(),
                                                nullptr, 1, 3, &found);
}
// A guess begins at state 1, so the replacement table needs a row with that number.
constexpr AutoGuessState kOfferThenAsk[] = {{1, "offer", _OfferThenGoOn}, {2, "ask", _AskThenEnd}};

// Work done before a cancel must not be lost: the offer from state 1 has to be in the completion
// although state 2 never finished.
TEST_F(AutoGuessTest, ACancelDuringAQuestionKeepsTheEarlierSuggestionsAndTheNextGuessStarts) {
  _AutoGuessSetStatesForTesting(kOfferThenAsk, std::size(kOfferThenAsk));
  m_script.script(eAssistantCallback_DirectedScan, ScriptedAssistant::Hold());
  ASSERT_EQ(perform(NothingToSetUp(false).get()), kMXPStatus_NoError);
  // Waits until the question is really held. A cancel sent earlier could stop the guess before
  // state 1 had made its offer.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_script.held().size() == 1; }));
  // The call that cancels and the guess that is cancelled report different codes:
  // AssistantCancelled here, Cancelled in the completion below. With nothing running the call
  // would give NotInUse.
  EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(waitForCompletions(1));
  const auto done = reports(kBSAutoGuessProgress_Complete);
  EXPECT_EQ(done.back().status, kMXPStatus_Cancelled);
  const Dictionary* completion =
      done.back().params->get(kBSAssistantProgressKey_DictionaryParameter)->asDictionary();
  ASSERT_EQ(Suggestions(completion)->count(), 1u);
  EXPECT_EQ(Text(Suggestions(completion)->at(0)->asDictionary(), kBSAutoGuess_Recommendation),
            kBSSetupRecommend_OfferRestore);

  // A cancelled engine starts again.
  _AutoGuessSetStatesForTesting(nullptr, 0);
  // The engine's own table is back by now, so this is a normal guess. It also shows the difference
  // from an error, after which the context stays busy.
  EXPECT_EQ(ErrorResult(guess(NothingToSetUp(false).get()).get()), 0);
}

// The held question keeps the first guess running for certain while the second start is tried.
TEST_F(AutoGuessTest, AStartRefusedWhileAGuessRunsLeavesThatGuessAlone) {
  _AutoGuessSetStatesForTesting(kOfferThenAsk, std::size(kOfferThenAsk));
  m_script.script(eAssistantCallback_DirectedScan, ScriptedAssistant::Hold());
  auto first = NothingToSetUp(false);
  ASSERT_EQ(perform(first.get()), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_script.held().size() == 1; }));
  EXPECT_EQ(BSAutoGuess_PerformGuess(m_context, NothingToSetUp(true).get()), kMXPStatus_Busy);
  // Compares the object itself: a refused start must not replace the input that the worker is
  // still reading.
  EXPECT_EQ(m_context->input.get(), first.get());
  // NotFound ends the first guess with an error, yet its completion still has the offer made in
  // state 1.
  ASSERT_EQ(m_script.answer(m_script.held()[0], kMXPStatus_NotFound), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletions(1));
  const auto done = reports(kBSAutoGuessProgress_Complete);
  const Dictionary* completion =
      done.back().params->get(kBSAssistantProgressKey_DictionaryParameter)->asDictionary();
  EXPECT_EQ(Suggestions(completion)->count(), 1u);  // the running guess's own offer
}

// The start succeeds because the forced failure comes later, when the result is put together. The
// completion must then arrive with NoMemory and null parameters, so a receiver has to check them
// before reading.
TEST_F(AutoGuessTest, ACompletionThatCannotBeBuiltIsStillReported) {
  _BSAutoGuess_SetCompletionFailsForTesting(true);
  EXPECT_EQ(perform(NothingToSetUp(false).get()), kMXPStatus_NoError);
  ASSERT_TRUE(waitForCompletions(1));
  _BSAutoGuess_SetCompletionFailsForTesting(false);
  // Gives a second completion the chance to arrive, so that the count of one below means
  // something.
  ASSERT_TRUE(DrainMainLoop());
  const auto done = reports(kBSAutoGuessProgress_Complete);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].status, kMXPStatus_NoMemory);
  EXPECT_EQ(done[0].params, nullptr);
}

// The contact card's names: a load the test holds open until it lets go.
class ContactCardTest : public AutoGuessTest {
 protected:
  // Names loaded earlier are released so that the next load has to ask the test's source. That
  // source signals its entry before it waits, so a test can know that a load is in progress, and
  // it returns an empty card once it is let go.
  void SetUp() override {
    AutoGuessTest::SetUp();
    UserContactNames_Release();
    _UserContactNames_SetSourceForTesting([this] {
      m_entered.countDown();
      m_letGo.waitFor(1);
      return UserContactCard{};
    });
  }
  void TearDown() override {
    // Comes first because a loader still waiting in the source would make the join hang. The join
    // and the base teardown follow before the source is replaced, since its function uses this
    // fixture's latches.
    m_letGo.countDown();
    // A thread exists only in the test that starts one itself.
    if (m_loader.joinable()) m_loader.join();
    AutoGuessTest::TearDown();
    _UserContactNames_SetSourceForTesting(nullptr);
    UserContactNames_Release();
  }
  TestLatch m_entered, m_letGo;
  std::thread m_loader;
};

// A second thread occupies the loader, so the guess cannot load the names. The names are an extra:
// the guess still ends with 0, keeps its suggestion and leaves the engine idle.
TEST_F(ContactCardTest, AFailedLoadDoesNotUndoTheRecommendation) {
  m_loader = std::thread([] { UserContactNames_Load(); });
  ASSERT_TRUE(m_entered.waitFor(1));  // so the guess's own load answers -6709
  Ref<Dictionary> completion = guess(NothingToSetUp(false).get());
  EXPECT_EQ(ErrorResult(completion.get()), 0);
  EXPECT_EQ(Suggestions(completion.get())->count(), 1u);
  EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_NotInUse);  // idle
}

// Here the guess's own worker is the one waiting in the source, since the test starts no thread.
// By then the suggestion has been made, so the cancel comes too late to lose it.
TEST_F(ContactCardTest, ACancelDuringTheLoadGivesBusyWithTheRecommendation) {
  ASSERT_EQ(perform(NothingToSetUp(false).get()), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_entered.count() == 1; }));
  EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_AssistantCancelled);
  // Let go after the cancel and not before, or the load could finish first and the guess would end
  // normally.
  m_letGo.countDown();
  ASSERT_TRUE(waitForCompletions(1));
  const auto done = reports(kBSAutoGuessProgress_Complete);
  // Busy and not Cancelled, unlike a cancel that arrives during a question. Callers must be ready
  // for either status after a cancel.
  EXPECT_EQ(done.back().status, kMXPStatus_Busy);
  const Dictionary* completion =
      done.back().params->get(kBSAssistantProgressKey_DictionaryParameter)->asDictionary();
  EXPECT_EQ(Suggestions(completion)->count(), 1u);
}

// Guards against a deadlock: the worker waits for the main thread to show an announcement while
// the main thread waits for the worker to end. The cancel has to free the worker without the main
// loop running.
TEST_F(AutoGuessTest, AMainThreadThatCancelsAndThenWaitsIsNotWaitedOn) {
  SystemLogCapture log;
  // The main thread does not run its loop: the worker's first announcement
  // waits for it.
  ASSERT_EQ(perform(NothingToSetUp(false).get()), kMXPStatus_NoError);
  // The worker changes this count from its own thread, so it is read under the lock of the gate.
  auto posted = [&] {
    std::lock_guard<std::mutex> lock(m_context->traceGate->lock);
    return m_context->traceGate->posted;
  };
  QDeadlineTimer bound(kTestBound.count());
  while (posted() == 0 && !bound.hasExpired()) std::this_thread::yield();
  // One and not three: the worker is held at its first announcement and has not reached the later
  // states.
  ASSERT_EQ(posted(), 1u);
  EXPECT_EQ(BSAutoGuess_Cancel(m_context), kMXPStatus_AssistantCancelled);
  // Waits for the worker's end without running the main loop.
  auto ended = [&] {
    for (const auto& text : log.texts()) {
      if (text.find("Auto Guess END") != std::string::npos) return true;
    }
    return false;
  };
  // Asks for one line more than the log has, then raises the number each round, so each wait ends
  // when something new is logged. The end is tested before each wait, so a line that came in
  // meanwhile is not missed. A wait that times out leaves the loop, and the assertion below then
  // fails.
  for (size_t n = log.lines().size() + 1; !ended(); ++n) {
    if (!log.waitForLines(n, kTestBound)) break;
  }
  ASSERT_TRUE(ended());
  // The main loop runs again from here, and the completion that was queued for it can be
  // delivered.
  ASSERT_TRUE(waitForCompletions(1));
  EXPECT_EQ(reports(kBSAutoGuessProgress_Complete).back().status, kMXPStatus_Cancelled);
}

}  // namespace
