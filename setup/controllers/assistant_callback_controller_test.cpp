/*
 * Puts questions to the callback controller and checks the status each one is answered with, what
 * its parameters then hold, and whether the controller's pending slot is free again. The path runs
 * from ask(), through the controller, to a scripted user or the simulated Wi-Fi radio, and back to
 * the asking worker, where answerOf() picks up the status. Only one question can hold the slot, so
 * tests of late, refused or stray answers first assert pending() to be sure that the slot is
 * taken. Tests that install a local user as delegate must put m_user back, because the local is
 * destroyed before the controller is.
 */
#include "setup/controllers/assistant_callback_controller.h"

#include "core/log/log.h"
#include "core/wifi/wifi_utils.h"
#include "host/notify/notification_center.h"
#include "host/syslog/system_log.h"
#include "setup/controllers/assistant_callback_test_support.h"

#include <algorithm>
#include <functional>
#include <set>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::MakeBoolean;
using wb::MakeNumber;
using wb::MakeString;
using wb::Ref;
using Ask = ScriptedUser::Ask;
using Operation = AssistantCallbackUIDelegate::Operation;

// The secured station is set up with this password, so it decides whether a join succeeds. The
// typed one below is only compared as text and never used to join.
constexpr char kBoxPassword[] = "box-wifi-k3p9z";
constexpr char kTypedPassword[] = "typed-pw-7d2q";

// A null dictionary gives an empty set, so a call without parameters fails the comparison instead
// of being dereferenced. The set also makes the check independent of the order of the entries.
std::set<std::string> Keys(const Dictionary* params) {
  std::set<std::string> keys;
  for (const auto& entry : params ? params->entries() : std::span<const Dictionary::Entry>()) {
    keys.insert(entry.key->asString()->str());
  }
  return keys;
}

// The questions a delegate shows: each row sets the user up, asks, and names
// the answer's status and what the question then holds.
TEST_F(AssistantCallbackTest, QuestionsTheUserAnswers) {
  // A null user leaves the fresh ScriptedUser with its defaults, and a null check means that only
  // the status and the freed slot are tested.
  struct Row {
    const char* name;
    eAssistantCallback selector;
    Ref<Dictionary> params;
    std::function<void(ScriptedUser&)> user;
    MXPStatus status;
    std::function<void(const Dictionary* holds, const ScriptedUser& user)> check;
  };
  // Each call builds a new dictionary, so no two rows share parameters that an answer could have
  // changed.
  const auto warn = [] {
    return Params({{kBSAssistantCallback_Warn_PromptKey, MakeString("kWarnPrompt")},
                   {kBSAssistantCallback_Warn_MessageKey, MakeString("kWarnMessage")}});
  };
  // The choices are the dictionary's keys; the value 1 is only a filler. The keys Home and Lab
  // reach the user as the strings "Home" and "Lab".
  const auto choices = [](std::initializer_list<const char*> names) {
    auto list = Dictionary::create();
    for (const char* name : names) list->set(name, MakeNumber(1));
    return Params({{kBSAssistantCallback_AskUserDictionary, list}});
  };
  // The service type decides which kind of password the user is asked for, and the device name is
  // shown to the user as it stands.
  const auto password = [](const char* type) {
    return Params({{kBSAssistantCallback_KeychainServiceType, MakeString(type)},
                   {kBSAssistantCallback_KeychainDeviceName, MakeString("Office Box")}});
  };
  // Returns a copy of the call, which keeps its params alive until the end of the expression that
  // uses it. It needs at least one recorded call, so use it only in rows where the user was really
  // asked.
  const auto lastCall = [](const ScriptedUser& user) { return user.calls().back(); };
  // Rows with a null user still have a delegate installed, so their failures come from the
  // question itself: a selector out of range or a missing key. Where the delegate lacks the
  // operation, the outcome depends on the question: a warning counts as accepted, a list with one
  // entry answers with that entry, an empty list is not found, and a password is unsupported.
  const Row rows[] = {
      {"number above 15", static_cast<eAssistantCallback>(16), nullptr, nullptr, kMXPStatus_BadArgument, nullptr},
      {"number below 1", static_cast<eAssistantCallback>(-1), nullptr, nullptr, kMXPStatus_BadArgument, nullptr},
      {"question 1 in the base class", eAssistantCallback_EngineSpecific, nullptr, nullptr, kMXPStatus_Unsupported,
       nullptr},
      {"warning with only its two keys", eAssistantCallback_WarnUser, warn(),
       [](ScriptedUser& user) { user.script(Ask::Question, ScriptedUser::Reply(0)); }, kMXPStatus_NoError,
       [&](const Dictionary*, const ScriptedUser& user) {
         EXPECT_EQ(lastCall(user).kind, kAssistantCallbackQuestion_Warning);
         // Comparing the whole set also catches an extra key, such as one for a button that the
         // question did not supply.
         EXPECT_EQ(Keys(lastCall(user).params.get()),
                   (std::set<std::string>{kAssistantCallbackAskUserParamKey_Warning_PromptKey,
                                          kAssistantCallbackAskUserParamKey_Warning_MessageKey}));
       }},
      {"warning the user refuses", eAssistantCallback_WarnUser, warn(),
       [](ScriptedUser& user) { user.script(Ask::Question, ScriptedUser::Reply(kMXPStatus_PromptCancelled)); },
       kMXPStatus_PromptCancelled, nullptr},
      {"warning the window cannot show", eAssistantCallback_WarnUser, warn(),
       [](ScriptedUser& user) { user.script(Ask::Question, ScriptedUser::Refuse(kMXPStatus_InUse)); },
       kMXPStatus_InUse, nullptr},
      {"warning without its message key", eAssistantCallback_WarnUser,
       Params({{kBSAssistantCallback_Warn_PromptKey, MakeString("kWarnPrompt")}}), nullptr, kMXPStatus_NotFound,
       nullptr},
      {"warning with nobody to show it", eAssistantCallback_WarnUser, warn(),
       [](ScriptedUser& user) { user.setImplements(Operation::AskUserAQuestion, false); }, kMXPStatus_NoError,
       [](const Dictionary*, const ScriptedUser& user) { EXPECT_TRUE(user.calls().empty()); }},
      {"PPPoE credentials failed", eAssistantCallback_InterfaceOnly,
       Params({{kBSAssistantCallback_MessageKey, MakeString("kPPPoE")},
               {kBSAssistantCallback_OkKey, MakeString("kSkip")},
               {kBSAssistantCallback_CancelKey, MakeString("kBack")}}),
       [](ScriptedUser& user) { user.script(Ask::Question, ScriptedUser::Reply(kMXPStatus_NotHandled)); },
       kMXPStatus_NotHandled,
       [&](const Dictionary*, const ScriptedUser& user) {
         // NotHandled is the user's own reply in this row, passed through unchanged. It does not
         // mean that the question went undelivered.
         EXPECT_EQ(lastCall(user).kind, kAssistantCallbackQuestion_PPPoECredentialsFailed);
         EXPECT_EQ(Keys(lastCall(user).params.get()).size(), 3u);
       }},
      {"PPPoE without its keys", eAssistantCallback_InterfaceOnly,
       Params({{kBSAssistantCallback_MessageKey, MakeString("kPPPoE")}}), nullptr, kMXPStatus_NotFound, nullptr},
      {"one entry, no chooser", eAssistantCallback_ChooseFromList, choices({"Home"}),
       [](ScriptedUser& user) { user.setImplements(Operation::AskUserToChooseFromStringList, false); },
       kMXPStatus_NoError,
       [](const Dictionary* holds, const ScriptedUser&) { EXPECT_EQ(TextOf(holds, kBSAssistantCallback_String), "Home"); }},
      {"no entries, no chooser", eAssistantCallback_ChooseFromList, choices({}),
       [](ScriptedUser& user) { user.setImplements(Operation::AskUserToChooseFromStringList, false); },
       kMXPStatus_NotFound, nullptr},
      {"the user chooses from the other list", eAssistantCallback_ChooseFromOtherList, choices({"Home", "Lab"}),
       [](ScriptedUser& user) { user.script(Ask::Choose, ScriptedUser::Reply(0, "Lab")); }, kMXPStatus_NoError,
       [&](const Dictionary* holds, const ScriptedUser& user) {
         // The scripted choice is the second entry, so an answer that simply took the first, as
         // happens without a chooser, would give "Home" and fail.
         EXPECT_EQ(TextOf(holds, kBSAssistantCallback_String), "Lab");
         EXPECT_EQ(lastCall(user).kind, 1);
         EXPECT_EQ(lastCall(user).strings, (std::vector<std::string>{"Home", "Lab"}));
       }},
      {"a list without its dictionary", eAssistantCallback_ChooseFromList, nullptr, nullptr, kMXPStatus_NotFound,
       nullptr},
      {"password with nobody to ask", eAssistantCallback_AskUserForPassword, password(kBSAssistant_KeychainNetworkType),
       [](ScriptedUser& user) { user.setImplements(Operation::AskUserForPassword, false); }, kMXPStatus_Unsupported,
       nullptr},
      {"base-station password, remembered", eAssistantCallback_AskUserForPassword,
       password(kBSAssistant_KeychainBaseStationType),
       [](ScriptedUser& user) {
         user.script(Ask::Password, ScriptedUser::Reply(0, kTypedPassword, kAssistantCallbackRemember_Yes));
       },
       kMXPStatus_NoError,
       [&](const Dictionary* holds, const ScriptedUser& user) {
         EXPECT_EQ(lastCall(user).kind, kAssistantCallbackPassword_BaseStation);
         EXPECT_EQ(lastCall(user).name, "Office Box");
         EXPECT_EQ(TextOf(holds, kBSAssistantCallback_String), kTypedPassword);
         // The assertion guards the dereference below. On failure it leaves only this lambda, so
         // the loop still checks the slot and goes on to the next row.
         ASSERT_TRUE(holds->get(kBSAssistantCallback_Boolean));
         EXPECT_TRUE(holds->get(kBSAssistantCallback_Boolean)->asBoolean()->value());
       }},
      {"network password, no choice offered", eAssistantCallback_AskUserForPassword,
       password(kBSAssistant_KeychainNetworkType),
       [](ScriptedUser& user) {
         user.script(Ask::Password, ScriptedUser::Reply(0, kTypedPassword, kAssistantCallbackRemember_NotOffered));
       },
       kMXPStatus_NoError,
       [&](const Dictionary* holds, const ScriptedUser& user) {
         EXPECT_EQ(lastCall(user).kind, kAssistantCallbackPassword_Network);
         EXPECT_EQ(TextOf(holds, kBSAssistantCallback_String), kTypedPassword);
         // When no choice was offered, the Boolean is left out altogether. That differs from a
         // user who declines, for whom it is present and false.
         EXPECT_FALSE(holds->get(kBSAssistantCallback_Boolean));
       }},
      {"a password result without a password", eAssistantCallback_AskUserForPassword,
       password(kBSAssistant_KeychainNetworkType),
       [](ScriptedUser& user) { user.script(Ask::Password, ScriptedUser::Reply(0, "", kAssistantCallbackRemember_Yes)); },
       kMXPStatus_BadArgument,
       [](const Dictionary* holds, const ScriptedUser&) { EXPECT_FALSE(holds->get(kBSAssistantCallback_String)); }},
      {"the password window cannot show", eAssistantCallback_AskUserForPassword,
       password(kBSAssistant_KeychainNetworkType),
       [](ScriptedUser& user) { user.script(Ask::Password, ScriptedUser::Refuse(kMXPStatus_InUse)); }, kMXPStatus_InUse,
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new user for each row keeps recorded calls and scripted replies from leaking into the next
    // one.
    ScriptedUser user;
    if (row.user) row.user(user);
    m_controller->setUiDelegate(&user);
    AskedQuestion& asked = ask(row.selector, row.params);
    // This has to come before the row's check, because the results are in the parameters only once
    // the question has been answered.
    EXPECT_EQ(answerOf(asked), row.status);
    if (row.check) row.check(asked.params().get(), user);
    // The slot must be free after every outcome, including questions refused before the user saw
    // them. Otherwise the next row would be turned away with InUse.
    EXPECT_FALSE(m_controller->pendingQuestion());
  }
  // The last row's user no longer exists, so the controller must not be left pointing at it.
  m_controller->setUiDelegate(&m_user);
}

// The user answers after a delay: the slot stays with the question until then.
TEST_F(AssistantCallbackTest, ADelayedAnswerKeepsTheSlotUntilItComes) {
  m_user.script(Ask::Password, ScriptedUser::Reply(0, kTypedPassword, kAssistantCallbackRemember_No,
                                                   std::chrono::seconds(5)));
  AskedQuestion& asked = ask(eAssistantCallback_AskUserForPassword,
                             Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                     {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(asked));
  // Four of the five scripted seconds have passed, so the worker must still be waiting. The last
  // second goes by inside answerOf(), since nothing else here moves the clock.
  m_world.advance(std::chrono::seconds(4));
  EXPECT_FALSE(asked.worker->done());
  EXPECT_EQ(answerOf(asked), kMXPStatus_NoError);
  // Declining to remember is stored as an explicit false, so the key is present and can be read
  // directly.
  EXPECT_FALSE(asked.params()->get(kBSAssistantCallback_Boolean)->asBoolean()->value());
}

// A second question that needs the slot is refused at once; the first is
// answered when the user responds.
TEST_F(AssistantCallbackTest, AScanWhileAPasswordIsAskedIsRefused) {
  // Nothing is scripted for m_user, so it holds the question until answerHeld() is called.
  AskedQuestion& password = ask(eAssistantCallback_AskUserForPassword,
                                Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                        {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(password));
  AskedQuestion& scan = ask(eAssistantCallback_Scan, Params({{kBSAssistantCallback_Boolean, MakeBoolean(true)}}));
  EXPECT_EQ(answerOf(scan), kMXPStatus_InUse);
  // The refusal must leave the slot as it was; if the scan had overwritten or cleared it, the
  // answer given below would not reach the password question.
  EXPECT_EQ(m_controller->pendingQuestion(), password.question());
  ASSERT_TRUE(m_user.answerHeld(0, kTypedPassword, kAssistantCallbackRemember_Yes));
  EXPECT_EQ(answerOf(password), kMXPStatus_NoError);
  EXPECT_EQ(TextOf(password.params().get(), kBSAssistantCallback_String), kTypedPassword);
}

// The result operations with nothing pending do nothing, and the next
// question is handled as ever.
TEST_F(AssistantCallbackTest, ResultsWithNothingPendingDoNothing) {
  // These operations are called directly, as a delegate would call them, but without a question
  // having been asked.
  m_controller->callbackAskUserForPasswordResultPasswordRemember(0, MakeString(kTypedPassword).get(), 1);
  m_controller->callbackAskUserToChooseFromStringListResultSelectedString(0, MakeString("Home").get());
  for (int32_t kind : {2, 3, 4, 9}) m_controller->callbackAskUserAQuestionResultResult(kind, 0);
  EXPECT_FALSE(m_controller->pendingQuestion());
  // The status differs from the 0 passed in above on purpose. If one of those results had been
  // kept for the next question, the warning would be answered NoError instead of PromptCancelled.
  m_user.script(Ask::Question, ScriptedUser::Reply(kMXPStatus_PromptCancelled));
  AskedQuestion& warning = ask(eAssistantCallback_WarnUser,
                               Params({{kBSAssistantCallback_Warn_PromptKey, MakeString("kWarnPrompt")},
                                       {kBSAssistantCallback_Warn_MessageKey, MakeString("kWarnMessage")}}));
  EXPECT_EQ(answerOf(warning), kMXPStatus_PromptCancelled);
}

// A question the engine withdrew (it was cancelled) is neither answered nor
// kept: the user's late answer goes nowhere, and the next question takes the slot.
TEST_F(AssistantCallbackTest, AWithdrawnQuestionIsDroppedNotAnswered) {
  // The capture starts before the question so that it sees each line logged about it. The levels
  // set next let the controller's notices through, and both modules are put to notice before the
  // lines are counted.
  SystemLogCapture log;
  LogUtils_ApplyConfigString("assistant_private:level=error,assistant_callback:level=notice");
  AskedQuestion& password = ask(eAssistantCallback_AskUserForPassword,
                                Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                        {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(password));
  // Two different statuses are involved: the cancel call itself returns AssistantCancelled, while
  // the waiting worker gets Cancelled for its question.
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(password.worker->waitDone());
  EXPECT_EQ(password.worker->result(), kMXPStatus_Cancelled);
  // Cancelling the engine does not take the question away from the user, so the late answer is
  // still delivered. It is the controller that has to drop it and free the slot.
  ASSERT_TRUE(m_user.answerHeld(0, kTypedPassword, kAssistantCallbackRemember_Yes));
  EXPECT_FALSE(m_controller->pendingQuestion());

  // The engine is still cancelled at this point and has to be set running again before another
  // question can be asked.
  ASSERT_EQ(BSAssistant_SetToRunningState(m_context), kMXPStatus_NoError);
  AskedQuestion& next = ask(eAssistantCallback_AskUserForPassword,
                            Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                    {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(next));
  ASSERT_TRUE(m_user.answerHeld(0, kTypedPassword, kAssistantCallbackRemember_No));
  EXPECT_EQ(answerOf(next), kMXPStatus_NoError);
  LogUtils_ApplyConfigString("assistant_private:level=notice,assistant_callback:level=notice");

  const std::vector<std::string> lines = log.texts();
  // Counts the lines that contain the text, not the occurrences within a line.
  const auto count = [&](const char* text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // One such line shows that the late answer was noticed and dropped once. The two zero counts
  // below show that it was not handed on to the engine, which would have logged a refusal of its
  // own.
  EXPECT_EQ(count("withdrawn"), 1);
  EXPECT_EQ(count("### answer to released question"), 0);  // the engine core's refusal of a late answer
  EXPECT_EQ(count("### second answer"), 0);
}

// Released with a question pending, the controller withdraws it from the
// user and answers nothing; the engine's cancel wakes its worker.
TEST_F(AssistantCallbackTest, AReleaseWithAQuestionPendingWithdrawsItAndAnswersNothing) {
  AskedQuestion& password = ask(eAssistantCallback_AskUserForPassword,
                                Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                        {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(password));
  // The engine's callbacks go first, since otherwise it could still call into a controller that
  // has been destroyed.
  BSAssistant_ForgetCallbacks(m_context);
  m_controller.reset();
  ASSERT_EQ(m_user.calls().back().ask, Ask::Cancel);
  // The engine still counts the question as open, which shows that the controller withdrew it from
  // the user without making up an answer.
  EXPECT_TRUE(BSAssistant_CallbackIsPending(password.question()));
  EXPECT_FALSE(m_user.answerHeld(0, kTypedPassword));  // cancelled: nothing is held any more
  // Runs whatever the release may have queued, so that an answer posted to the main loop would
  // show up in the next check.
  DrainMainLoop();
  EXPECT_FALSE(password.worker->done());
  BSAssistant_Cancel(m_context);
  ASSERT_TRUE(password.worker->waitDone());
  EXPECT_EQ(password.worker->result(), kMXPStatus_Cancelled);
}

// --- Wi-Fi questions ---

class WiFiQuestionTest : public AssistantCallbackTest {
 protected:
  // The base class must be set up first, because the networks are added to its world. "Box
  // Network" is secured, while "Cafe" has an empty password and is open, so the tests can join
  // with and without one.
  void SetUp() override {
    AssistantCallbackTest::SetUp();
    addSecuredStation(kBoxPassword);
    m_world.addNetwork("Cafe", "02:30:00:00:00:01", "", "10.30.0.5");
  }
  // A null password or an empty ask leaves its key out instead of storing an empty or false value.
  // The difference matters: without the Boolean the join goes ahead unasked, and without the
  // password a stored one may be used.
  Ref<Dictionary> joinParams(const char* network, const char* password, std::optional<bool> ask) {
    auto params = Params({{kBSAssistantCallback_ScanInfo, m_world.scanRecord(network)},
                          {kBSAssistantCallback_JoinRememberChoice, MakeNumber(1)}});
    if (password) params->set(kBSAssistantCallback_ScanInfoPassword, MakeString(password));
    if (ask) params->set(kBSAssistantCallback_Boolean, MakeBoolean(*ask));
    return params;
  }
  // The count keeps growing over the whole test, so callers compare the values before and after a
  // question.
  int joinStarts() { return m_world.wifi().radio->associateCount(); }
};

TEST_F(WiFiQuestionTest, JoiningANetwork) {
  struct Row {
    const char* name;
    const char* network;
    const char* password;       // in the question; null: none
    const char* stored;         // the host's stored password; null: none
    std::optional<bool> ask;    // "BSAssistantCallback_Boolean"
    ScriptedUser::Answer user;  // the answer to switching networks
    MXPStatus status;
    // A wrong password still counts as one attempt, because the radio has to refuse it. A secured
    // network with no password at all is turned down before the radio is used, so that row expects
    // 0.
    int joins;                  // join attempts made
    int questions;              // switch questions shown
  } rows[] = {
      {"no Boolean: joins without asking", "Box Network", kBoxPassword, nullptr, std::nullopt, ScriptedUser::Hold(),
       kMXPStatus_NoError, 1, 0},
      {"the user agrees to switch", "Box Network", kBoxPassword, nullptr, true, ScriptedUser::Reply(0),
       kMXPStatus_NoError, 1, 1},
      {"the user refuses to switch", "Box Network", kBoxPassword, nullptr, true,
       ScriptedUser::Reply(kMXPStatus_PromptCancelled), kMXPStatus_PromptCancelled, 0, 1},
      {"the switch question cannot show", "Box Network", kBoxPassword, nullptr, true,
       ScriptedUser::Refuse(kMXPStatus_BadArgument), kMXPStatus_BadArgument, 0, 1},
      {"WPA, no password, none stored", "Box Network", nullptr, nullptr, false, ScriptedUser::Hold(),
       kMXPStatus_AuthRequired, 0, 0},
      {"WPA, the stored password joins", "Box Network", nullptr, kBoxPassword, false, ScriptedUser::Hold(),
       kMXPStatus_NoError, 1, 0},
      {"a finished join answers its status", "Box Network", "wrong-pw-1x", nullptr, std::nullopt, ScriptedUser::Hold(),
       kMXPStatus_AuthRequired, 1, 0},
      {"an open network joins without a password", "Cafe", nullptr, nullptr, std::nullopt, ScriptedUser::Hold(),
       kMXPStatus_NoError, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with the host off the network and no stored password. Without this, the
    // password stored for one row could let a later row join, and the network check could pass
    // because of an earlier join.
    m_world.wifi().radio->defaultInterface()->disassociate();
    const std::string name = "Box Network";
    // The span only views the characters of name, so the string has to outlive it.
    std::span<const uint8_t> ssid(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    // Deleting comes before setting, so that a row with a stored password ends up with exactly
    // that one and the other rows with none.
    m_world.wifi().radio->deletePassword(ssid, 1);
    if (row.stored) m_world.wifi().radio->setPassword(ssid, 1, row.stored);
    ScriptedUser user;
    // Rows that expect no question script Hold. If the controller asked anyway, nobody would
    // answer and the count of questions would be 1 instead of 0.
    user.script(Ask::Question, row.user);
    m_controller->setUiDelegate(&user);
    const int before = joinStarts();
    AskedQuestion& asked = ask(eAssistantCallback_JoinNetwork, joinParams(row.network, row.password, row.ask));
    EXPECT_EQ(answerOf(asked), row.status);
    EXPECT_EQ(joinStarts() - before, row.joins);
    EXPECT_EQ(user.count(Ask::Question), static_cast<size_t>(row.questions));
    if (row.questions) {
      EXPECT_EQ(user.calls().back().kind, kAssistantCallbackQuestion_SwitchNetwork);
      EXPECT_EQ(TextOf(user.calls().back().params.get(), kAssistantCallbackAskUserParamKey_SwitchNetwork_SSID),
                row.network);
    }
    // NoError alone is not enough: the host must really be on the requested network by the time
    // the question is answered.
    if (row.status == kMXPStatus_NoError) { EXPECT_EQ(m_world.hostNetwork(), row.network); }
    EXPECT_FALSE(m_controller->pendingQuestion());
  }
  m_controller->setUiDelegate(&m_user);
  // Asked without any parameters, there is no scan record to say which network to join.
  AskedQuestion& noRecord = ask(eAssistantCallback_JoinNetwork);
  EXPECT_EQ(answerOf(noRecord), kMXPStatus_NotFound);
}

// A join the Wi-Fi service refuses to start answers at once and leaves no
// observer: a later join completion answers nothing.
TEST_F(WiFiQuestionTest, AFailedJoinStartLeavesNoObserverBehind) {
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  Ref<Dictionary> params = joinParams("Cafe", nullptr, std::nullopt);
  m_world.wifi().radio->setPower(false);  // the Wi-Fi service refuses to join
  AskedQuestion& join = ask(eAssistantCallback_JoinNetwork, params);
  EXPECT_EQ(answerOf(join), kMXPStatus_Unsupported);
  m_world.wifi().radio->setPower(true);

  // This question fills the slot so that an observer left over from the failed join would have
  // something to answer by mistake.
  AskedQuestion& password = ask(eAssistantCallback_AskUserForPassword,
                                Params({{kBSAssistantCallback_KeychainServiceType, MakeString(kBSAssistant_KeychainNetworkType)},
                                        {kBSAssistantCallback_KeychainDeviceName, MakeString("Home")}}));
  ASSERT_TRUE(pending(password));
  auto info = Dictionary::create();
  // Status 0 means success, so a leftover observer would answer the password question with
  // NoError. The notification names the shared instance as its sender, so an observer that filters
  // by sender would match too.
  info->set(kWiFiUtils_OSStatusKey, MakeNumber(0));
  wb::NotificationCenter::Default().post(kWiFiUtils_JoinCompleteNotification, wifi, info);
  DrainMainLoop();
  EXPECT_EQ(m_controller->pendingQuestion(), password.question());
  EXPECT_FALSE(password.worker->done());
  // The user's status differs from the posted 0, which makes it clear whose answer the worker
  // received.
  ASSERT_TRUE(m_user.answerHeld(kMXPStatus_PromptCancelled));
  EXPECT_EQ(answerOf(password), kMXPStatus_PromptCancelled);
}

// The directed scan's completion decides by its status and its records.
TEST_F(WiFiQuestionTest, DirectedScanCompletions) {
  // The first question goes the whole way through a real scan. The table further down calls the
  // completion handler directly, to reach combinations of status and records that a real scan
  // would not readily give.
  AskedQuestion& real = ask(eAssistantCallback_DirectedScan,
                            Params({{kBSAssistantCallback_String, MakeString("Box Network")},
                                    {kBSAssistantCallback_Number, MakeNumber(1)},
                                    {kBSAssistantCallback_WiFiType, MakeNumber(kWiFiType_Both)}}));
  EXPECT_EQ(answerOf(real), kMXPStatus_NoError);
  const wb::Value* found = real.params()->get(kBSAssistantCallback_ScanInfoRecords);
  ASSERT_TRUE(found && found->asArray());
  EXPECT_EQ(TextOf(found->asArray()->items()[0]->asDictionary(), "SSID_STR"), "Box Network");
  // Without a network name there is nothing to search for, so the question fails even though a
  // Wi-Fi type is given.
  AskedQuestion& noName = ask(eAssistantCallback_DirectedScan, Params({{kBSAssistantCallback_WiFiType, MakeNumber(3)}}));
  EXPECT_EQ(answerOf(noName), kMXPStatus_NotFound);

  auto records = Array::create();
  // The record is for "Cafe" although the rows search for "Nowhere". The answer depends on the
  // status and on records being present, not on a match of names.
  records->append(m_world.scanRecord("Cafe"));
  // Success needs both records and a status that allows them. A timeout with records counts as
  // success, since something was found, while NotFound wins even when records come with it.
  struct Row {
    const char* name;
    std::optional<MXPStatus> status;  // none: no status in the user info
    bool withRecords;
    MXPStatus answer;
  } rows[] = {{"nothing found", kMXPStatus_NotFound, true, kMXPStatus_NotFound},
              {"timed out with records", kMXPStatus_TimedOut, true, kMXPStatus_NoError},
              {"done without records", kMXPStatus_NoError, false, kMXPStatus_NotFound},
              {"no status", std::nullopt, true, kMXPStatus_BadArgument}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A scan that finds nothing goes on trying while the clock stands still.
    AskedQuestion& asked = ask(eAssistantCallback_DirectedScan,
                               Params({{kBSAssistantCallback_String, MakeString("Nowhere")},
                                       {kBSAssistantCallback_Number, MakeNumber(1)},
                                       {kBSAssistantCallback_WiFiType, MakeNumber(kWiFiType_Both)}}));
    // The handler needs a question in the slot, so the real scan must still be running when the
    // made-up completion arrives.
    ASSERT_TRUE(pending(asked));
    auto info = Dictionary::create();
    if (row.status) info->set(kWiFiUtils_OSStatusKey, MakeNumber(*row.status));
    if (row.withRecords) info->set(kWiFiUtils_ScanInfoKey, records);
    m_controller->directedScanDone(wb::Notification{kWiFiUtils_DirectedScanCompleteNotification, nullptr, info});
    EXPECT_EQ(answerOf(asked), row.answer);
    const wb::Value* handed = asked.params()->get(kBSAssistantCallback_ScanInfoRecords);
    // Records are handed over only with NoError. In the rows "nothing found" and "no status" the
    // notification carries them, yet the question must not receive them.
    EXPECT_EQ(handed != nullptr, row.answer == kMXPStatus_NoError);
    // The real scan ends; its completion finds no observer.
    m_world.advance(std::chrono::seconds(30));
    // The next row must not start while this scan is in progress, or the old scan's completion
    // could arrive during the new question.
    ASSERT_TRUE(SpinMainLoopPollingUntil([] { return !WiFiUtils::sharedInstance()->isScanInProgress(); }));
  }
}

// Question 8 switches periodic scanning on for one scan and back to what it
// was; the Boolean picks the merged or the unmerged list.
TEST_F(WiFiQuestionTest, ScanRestoresPeriodicScanningAndPicksItsList) {
  m_world.addNetwork("Cafe", "02:30:00:00:00:02", "", "10.30.0.6");  // a second access point of one name
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  // Both starting states are needed: from off, the scan must not leave scanning on, and from on,
  // it must not switch it off.
  for (bool wasActive : {false, true}) {
    wifi->activateScanning(wasActive);
    // Lets any work that the switch put on the main loop finish before the question is asked.
    DrainMainLoop();
    for (bool merged : {true, false}) {
      SCOPED_TRACE(testing::Message() << "active " << wasActive << " merged " << merged);
      AskedQuestion& scan = ask(eAssistantCallback_Scan, Params({{kBSAssistantCallback_Boolean, MakeBoolean(merged)}}));
      EXPECT_EQ(answerOf(scan), kMXPStatus_NoError);
      EXPECT_EQ(wifi->isScanningActive(), wasActive);
      const wb::Value* records = scan.params()->get(kBSAssistantCallback_ScanInfoRecords);
      ASSERT_TRUE(records && records->asArray());
      const Ref<Array> expected = merged ? wifi->mergedScanInfoArray() : wifi->unmergedScanInfoArray();
      EXPECT_EQ(records->asArray()->count(), expected->count());
      size_t cafes = 0;
      for (const wb::ValuePtr& record : records->asArray()->items()) cafes += TextOf(record->asDictionary(), "SSID_STR") == "Cafe";
      // Both access points are called "Cafe" but have different hardware addresses. The merged
      // list folds them into one entry, and the unmerged list keeps two.
      EXPECT_EQ(cafes, merged ? 1u : 2u);
    }
  }
  // The last round leaves scanning on, and the instance is shared, so it is switched off again
  // here.
  wifi->activateScanning(false);
}

// Takes the host from joined, to disassociated, to radio off, and asks again at each stage, since
// the same question has a different answer in each.
TEST_F(WiFiQuestionTest, AssociationDisassociationAndScanCacheFollowThePower) {
  // The host joins directly, not through a question, so that the association check does not depend
  // on the controller's own join.
  ASSERT_EQ(m_world.joinHost("Cafe", ""), 0);
  AskedQuestion& on = ask(eAssistantCallback_CurrentAssociation);
  EXPECT_EQ(answerOf(on), kMXPStatus_NoError);
  const wb::Value* info = on.params()->get(kBSAssistantCallback_AssociationInfo);
  ASSERT_TRUE(info && info->asDictionary());
  EXPECT_EQ(TextOf(info->asDictionary(), "SSID_STR"), "Cafe");
  AskedQuestion& leave = ask(eAssistantCallback_Disassociate);
  EXPECT_EQ(answerOf(leave), kMXPStatus_NoError);
  // The answer may come before the host has left the network, so this waits until it has. Asking
  // sooner could still report "Cafe".
  SpinMainLoopPollingUntil([&] { return m_world.hostNetwork().empty(); });
  AskedQuestion& none = ask(eAssistantCallback_CurrentAssociation);
  EXPECT_EQ(answerOf(none), kMXPStatus_NotFound);

  m_world.wifi().radio->setPower(false);
  // With the radio off, leaving a network and clearing the cache still succeed, as there is
  // nothing left to undo, but questions that have to return something find nothing.
  struct Row {
    eAssistantCallback selector;
    MXPStatus status;
  } rows[] = {{eAssistantCallback_CurrentAssociation, kMXPStatus_NotFound},
              {eAssistantCallback_Disassociate, kMXPStatus_NoError},
              {eAssistantCallback_ClearScanCache, kMXPStatus_NoError},
              {eAssistantCallback_Scan, kMXPStatus_NotFound}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selector);
    // One set of parameters serves all the rows; the Boolean is there for the scan, which uses it
    // to pick its list.
    AskedQuestion& asked = ask(row.selector, Params({{kBSAssistantCallback_Boolean, MakeBoolean(true)}}));
    EXPECT_EQ(answerOf(asked), row.status);
  }
  m_world.wifi().radio->setPower(true);
}

}  // namespace
