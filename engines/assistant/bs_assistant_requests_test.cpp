/*
 * Runs the assistant's blocking requests on worker threads while the test thread steps a manual
 * clock and runs the main loop until the worker has its answer. The questions a request posts go
 * to a scripted assistant, whose handlers either act on a simulated network world or are replaced
 * by a fixed reply. A test then compares the returned status and values with traces left behind:
 * questions asked, joins tried, browses requested, passwords stored. Those traces accumulate over
 * a whole test, so loops over cases either subtract the previous count or check the total at the
 * end. The readers of radio settings and code lists are called directly with hand-built values,
 * without a context or a worker.
 */
#include "engines/assistant/bs_assistant_requests.h"

#include "core/log/log.h"
#include "core/platform/config_change_logs.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_shim.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/network_world/network_world.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace {

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

// Throw-away passwords of the world; no log line may show one.
constexpr char kBoxWiFiPassword[] = "box-wifi-q7h2x";
// No network or device in these tests accepts this one, so a join that uses it is refused.
constexpr char kStalePassword[] = "stale-pw-9x1k";
constexpr char kHomePassword[] = "home-pw-4m8v";

// Wraps one value under one key, the dictionary form in which a scripted reply hands its value to
// the waiting request.
Ref<Dictionary> Answer(const char* key, wb::ValuePtr value) {
  auto answer = Dictionary::create();
  answer->set(key, std::move(value));
  return answer;
}

// Covers all questions asked since the test began, so a test with several cases must subtract the
// count it had before.
size_t Count(const std::vector<ScriptedAssistant::Question>& questions, eAssistantCallback selector) {
  return static_cast<size_t>(std::count_if(questions.begin(), questions.end(),
                                           [&](const auto& question) { return question.selector == selector; }));
}

// A running context answered by a script whose acting handlers carry the
// questions out in the simulated network world.
class RequestTest : public AssistantContextTest {
 protected:
  // The order matters: the world must be up before a network is added, and the script must be
  // attached and given its acting handlers before the context runs. A later replace() in a test
  // overrides the handler of that one question.
  void SetUp() override {
    AssistantContextTest::SetUp();
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.addNetwork("HomeAway", "02:20:00:00:00:01", kHomePassword, "10.20.0.5");
    ASSERT_EQ(m_script.attach(m_context), kMXPStatus_NoError);
    m_world.act(m_script);
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context), kMXPStatus_NoError);
  }
  // A failed assertion can leave a request blocked on a clock that nobody moves any more.
  // Cancelling ends its wait, and the worker is then gone before the world and the context it uses
  // are torn down. Callback records are counted last, once the context is down, when none may be
  // left.
  void TearDown() override {
    if (m_worker) {
      if (!m_worker->done()) BSAssistant_Cancel(m_context);
      m_worker->waitDone();
    }
    m_worker.reset();
    m_world.tearDown();
    AssistantContextTest::TearDown();
    EXPECT_EQ(_BSAssistant_LiveCallbackRecordCount(), 0u);
  }

  // Replaces the previous worker, which should have finished by then. The returned pointer belongs
  // to the fixture and dies with the next run(), including the one inside browsed(), so a result
  // must be read before that.
  Worker* run(std::function<MXPStatus()> request) {
    m_worker = std::make_unique<Worker>(std::move(request));
    return m_worker.get();
  }
  // Moves the clock in steps while the request runs; false when it does not end.
  bool finish(ClockDuration step = std::chrono::seconds(1), ClockDuration limit = std::chrono::minutes(10)) {
    // Time moves only once the worker is done or waits on the clock; a step taken earlier could
    // pass before the wait it was meant for had begun. The default is at most 600 steps of one
    // second.
    for (ClockDuration passed{0}; passed < limit; passed += step) {
      if (SpinMainLoopUntilDoneOrClockWait([&] { return m_worker->done(); })) return true;
      m_world.advance(step);
    }
    // The last step may have been the one that lets the request end, so it still gets a chance to
    // finish here.
    return m_worker->waitDone();
  }
  // The station's record as a browse by its radio MAC address finds it; null when none is found.
  Ref<Dictionary> browsed(const NetworkWorld::Station& station) {
    // Uses run(), so worker pointers obtained earlier are invalid afterwards. A failed search is
    // recorded as an expectation and yields null, which callers assert on before reading the
    // record.
    Ref<Dictionary> found;
    Worker* search = run([&] {
      return BSAssistant_CopyBrowsedDeviceWithMACAddress(m_context, wb::MakeString(station.config.radioMAC).get(), 30,
                                                         &found);
    });
    EXPECT_TRUE(finish());
    EXPECT_EQ(search->result(), kMXPStatus_NoError);
    return found;
  }
  // Differs from the default station only in its Wi-Fi password. The default one's "Box Network"
  // is joined with an empty password, as the restart tests do.
  NetworkWorld::Station& wpaStation() {
    StationConfig config;
    config.wifiPassword = kBoxWiFiPassword;
    return m_world.addStation(config);
  }
  // The radio's store is keyed by the raw SSID bytes, hence the span without a terminator. A
  // failed lookup gives an empty string, so "not stored" and "stored empty" look the same to the
  // caller.
  std::string storedPassword(const std::string& name) {
    std::string password;
    std::span<const uint8_t> ssid(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    return m_world.wifi().radio->findPassword(ssid, 1, &password) == 0 ? password : std::string();
  }

  NetworkWorld m_world;  // installs the manual clock
  // Declared after the world its handlers act on. Members are destroyed in reverse order, so the
  // worker and the script go before the world.
  ScriptedAssistant m_script;
  std::unique_ptr<Worker> m_worker;
};

// The first worker must finish although the clock is never moved, which shows that a sleep of 0
// does not wait at all.
TEST_F(RequestTest, SleepOfZeroReturnsAtOnceAndACancelEndsALongSleepWithinASecond) {
  Worker* zero = run([this] { return BSAssistant_SleepSecs(m_context, 0); });
  ASSERT_TRUE(zero->waitDone());
  EXPECT_EQ(zero->result(), kMXPStatus_NoError);

  Worker* sleep = run([this] { return BSAssistant_SleepSecs(m_context, 40); });
  for (int i = 0; i < 10; ++i) {
    // Waits until the worker is blocked on the clock again before each step; otherwise two steps
    // could fall into one wait and the time slept would be uncertain.
    ASSERT_TRUE(ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000)));
    m_world.advance(std::chrono::seconds(1));
  }
  EXPECT_FALSE(sleep->done());
  // Cancelling returns its own status, AssistantCancelled, while the sleeping request ends with
  // Cancelled. Only 11 of the 40 seconds have passed when it does.
  EXPECT_EQ(BSAssistant_Cancel(m_context), kMXPStatus_AssistantCancelled);
  m_world.advance(std::chrono::seconds(1));
  ASSERT_TRUE(sleep->waitDone());
  EXPECT_EQ(sleep->result(), kMXPStatus_Cancelled);
}

// Leaving the network ends once the link goes; a host that lost its
// network first (its base station restarted) sees no link change and is
// done at once.
TEST_F(RequestTest, DisassociatingEndsWhenTheHostIsOnNoNetwork) {
  // The second case relies on the first, which leaves the host on no network.
  for (bool joined : {true, false}) {
    SCOPED_TRACE(joined);
    if (joined) { ASSERT_EQ(m_world.joinHost("HomeAway", kHomePassword), 0); }
    const ClockDuration start = m_world.elapsed();
    Worker* leave = run([&] { return _DisassociateNetwork(m_context); });
    ASSERT_TRUE(finish());
    EXPECT_EQ(leave->result(), kMXPStatus_NoError);
    EXPECT_EQ(m_world.hostNetwork(), "");
    // The wait for the link change gives up after 60 seconds, so a shorter time shows that the
    // request ended because the host was off the network.
    EXPECT_LT(m_world.elapsed() - start, std::chrono::seconds(60));
  }
}

TEST_F(RequestTest, AnEmptyScanIsNotFound) {
  // The reply has status 0 and an empty list, so NotFound can only come from the request's own
  // look at the records.
  m_script.replace(eAssistantCallback_Scan,
                   ScriptedAssistant::Reply(0, Answer(kBSAssistantCallback_ScanInfoRecords, Array::create())));
  Ref<Array> records;
  Worker* scan = run([&] { return BSAssistant_CopyScanForNetworks(m_context, false, &records); });
  ASSERT_TRUE(scan->waitDone());
  EXPECT_EQ(scan->result(), kMXPStatus_NotFound);
  EXPECT_FALSE(records);
}

TEST_F(RequestTest, ARefusedJoinWithoutThePromptReportsItsEnd) {
  wpaStation();
  Ref<Dictionary> record = m_world.scanRecord("Box Network");
  ASSERT_TRUE(record);
  Worker* join = run([&] {
    return BSAssistant_JoinNetworkWithPasswordPrompt(m_context, record.get(), wb::MakeString(kStalePassword).get(),
                                                     false, false);
  });
  ASSERT_TRUE(finish());
  EXPECT_EQ(join->result(), kMXPStatus_AuthRequired);
  // Reports are handled on the main loop, so what is still queued must run before the list is
  // read.
  ASSERT_TRUE(DrainMainLoop());
  std::vector<ScriptedAssistant::Report> reports = m_script.reports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().selector, eBSConfigurationProgressSelector_JoinStart);
  EXPECT_EQ(reports.back().selector, eBSConfigurationProgressSelector_JoinComplete);
  // The closing report carries NoError although the request returned AuthRequired: it says that
  // the join phase is over, and the outcome is found only in the request's result.
  EXPECT_EQ(reports.back().status, kMXPStatus_NoError);
  EXPECT_EQ(Count(m_script.questions(), eAssistantCallback_AskUserForPassword), 0u);
}

// With the prompt the typed password joins; it is stored only when the save
// choice is on and it is not the caller's.
TEST_F(RequestTest, APromptedJoinUsesTheTypedPasswordAndStoresItByChoice) {
  wpaStation();
  Ref<Dictionary> record = m_world.scanRecord("Box Network");
  ASSERT_TRUE(record);
  struct Case {
    bool save;
    bool stored;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save);
    // Each case must start with no stored password and off the network, or the second would see
    // what the first left behind. 11 is the length of "Box Network" without its terminator.
    m_world.wifi().radio->deletePassword(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("Box Network"), 11), 1);
    m_world.wifi().radio->defaultInterface()->disassociate();
    BSAssistant_SetSaveWiFiPasswordToKeychain(m_context, c.save);
    m_script.replace(eAssistantCallback_AskUserForPassword,
                     ScriptedAssistant::Reply(0, Answer(kBSAssistantCallback_String, wb::MakeString(kBoxWiFiPassword))));
    Worker* join = run([&] {
      return BSAssistant_JoinNetworkWithPasswordPrompt(m_context, record.get(), wb::MakeString(kStalePassword).get(),
                                                       false, true);
    });
    ASSERT_TRUE(finish());
    EXPECT_EQ(join->result(), kMXPStatus_NoError);
    EXPECT_EQ(m_world.hostNetwork(), "Box Network");
    // With the save choice off the typed password still joins the network; it just does not reach
    // the store.
    EXPECT_EQ(storedPassword("Box Network"), c.stored ? kBoxWiFiPassword : "");
  }
  EXPECT_EQ(Count(m_script.questions(), eAssistantCallback_AskUserForPassword), 2u);
}

TEST_F(RequestTest, ACancelledPromptEndsTheJoinWithItsStatus) {
  wpaStation();
  Ref<Dictionary> record = m_world.scanRecord("Box Network");
  m_script.replace(eAssistantCallback_AskUserForPassword, ScriptedAssistant::Reply(kMXPStatus_PromptCancelled));
  Worker* join = run([&] { return BSAssistant_JoinNetworkWithPasswordPrompt(m_context, record.get(), nullptr, false, true); });
  ASSERT_TRUE(finish());
  EXPECT_EQ(join->result(), kMXPStatus_PromptCancelled);
  // The one join is the attempt without a password, whose refusal led to the prompt. Once the user
  // cancels, no second join may follow.
  EXPECT_EQ(m_world.joinCount(), 1);
}

TEST_F(RequestTest, AJoinByNameWaitingForTheNetworkScansTwentyOneTimesSixSecondsApart) {
  const MonotonicTime start = Clock_MonotonicNow();
  Worker* join = run([&] {
    return BSAssistant_JoinNetworkNameWithPasswordPrompt(m_context, wb::MakeString("Nowhere").get(), nullptr, true, false);
  });
  // Steps as long as the pause between scans bring the request to its next attempt with each step.
  ASSERT_TRUE(finish(std::chrono::seconds(6)));
  EXPECT_EQ(join->result(), kMXPStatus_NotFound);
  EXPECT_EQ(Count(m_script.questions(), eAssistantCallback_DirectedScan), 21u);
  // Twenty-one attempts have twenty pauses between them, and 20 times 6 s is 120 s. The scans may
  // add to it, hence the lower bound.
  EXPECT_GE(Clock_MonotonicNow() - start, std::chrono::seconds(120));
}

// -3905 of the Wi-Fi service leads to another attempt: three in all without
// waiting for the network, twenty-one with it.
TEST_F(RequestTest, AJoinByNameRetriesTheServicesJoinFailure) {
  m_world.addNetwork("Flaky", "02:30:00:00:00:01", "", "10.30.0.5");
  // With three attempts, five failures use them all up and the service's own error comes back,
  // while two failures let the third join succeed. When waiting for the network, four failures are
  // followed by a fifth join that succeeds, well within the twenty-one attempts.
  struct Case {
    bool waitForNetwork;
    int failures;
    MXPStatus result;
    int joins;
  } cases[] = {{false, 5, wb::kWiFiServiceError_JoinFailed, 3}, {false, 2, kMXPStatus_NoError, 3},
               {true, 4, kMXPStatus_NoError, 5}};
  int joinsBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    m_world.wifi().radio->defaultInterface()->disassociate();
    // The first case uses only three of its five failures, so the expected counts hold only if
    // this call replaces the remainder instead of adding to it.
    m_world.failNextJoins("Flaky", c.failures);
    Worker* join = run([&] {
      return BSAssistant_JoinNetworkNameWithPasswordPrompt(m_context, wb::MakeString("Flaky").get(), nullptr,
                                                           c.waitForNetwork, false);
    });
    ASSERT_TRUE(finish(std::chrono::seconds(6)));
    EXPECT_EQ(join->result(), c.result);
    // The world counts refused joins too and never restarts the count within the test, hence the
    // difference.
    EXPECT_EQ(m_world.joinCount() - joinsBefore, c.joins);
    joinsBefore = m_world.joinCount();
  }
}

// Rounds of limit / 3 seconds with 5-s pauses: two fit into 30 s.
TEST_F(RequestTest, BrowseRoundsForAStopMACLastAThirdOfTheLimit) {
  Ref<Array> records;
  // No station has this address, so the search runs to its deadline. The rounds last 10 s each: 0
  // to 10 s, then 15 to 25 s after the pause, and the next could only start at 30 s, when the
  // limit is reached.
  Worker* browse = run([&] {
    return _CopyBrowsedDevicesWithTimeout(m_context, wb::MakeString("02:99:00:00:00:01").get(), nullptr, false, 30,
                                          &records);
  });
  ASSERT_TRUE(finish());
  EXPECT_EQ(browse->result(), kMXPStatus_TimedOut);
  size_t browses = 0;
  // rfind with position 0 matches only at the start of a line, so other lines that mention a
  // browse are not counted.
  for (const std::string& line : m_world.dnssd().history()) browses += line.rfind("request browse", 0) == 0;
  EXPECT_EQ(browses, 2u);
}

TEST_F(RequestTest, AfterFiveDuplicateRoundsTheSeedIsNoLongerRequired) {
  StationConfig config;
  // The host joins no network in this test, so the station must be reachable by wire for its
  // record to be seen.
  config.reach = StationConfig::Reach::Wired;
  config.seed = 7;
  NetworkWorld::Station& station = m_world.addStation(config);
  Ref<Array> records;
  Worker* browse = run([&] {
    // The station advertises the very seed that is to be avoided, so each early round meets a
    // duplicate. Rounds may last 90 / 3 = 30 s, and five full ones would not fit into the limit,
    // so a round has to end at its duplicate.
    return _CopyBrowsedDevicesWithTimeout(m_context, wb::MakeString(station.config.radioMAC).get(),
                                          wb::MakeNumber(7).get(), false, 90, &records);
  });
  ASSERT_TRUE(finish());
  EXPECT_EQ(browse->result(), kMXPStatus_NoError);
  ASSERT_TRUE(records);
  // One reconfirmation for each of the five duplicate rounds; the round after them accepts the
  // record with the old seed.
  EXPECT_EQ(m_world.dnssd().reconfirmations().size(), 5u);
}

TEST_F(RequestTest, ScanningUntilTheNetworkIsGone) {
  NetworkWorld::Station& station = m_world.addStation(StationConfig());
  Ref<Dictionary> browseRecord = m_world.browseRecord(station);
  // Scans run at about 0, 6, 12 and 18 s. A network that goes at 15 s is therefore missed first by
  // the fourth scan, while one that stays is scanned for all 21 rounds.
  struct Case {
    bool goes;
    size_t scans;
  } cases[] = {{true, 4}, {false, 21}};
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goes);
    if (c.goes) m_world.at(m_world.elapsed() + std::chrono::seconds(15), [&] {
      m_world.wifi().radio->setNetworkVisible(station.config.radioMAC, false);
    });
    // The first case hid the network, so it has to be shown again before this one.
    if (!c.goes) m_world.wifi().radio->setNetworkVisible(station.config.radioMAC, true);
    Worker* scan = run([&] {
      return BSAssistant_ScanForNetworkUntilBaseNOTFound(m_context, wb::MakeString("Box Network").get(),
                                                         browseRecord.get());
    });
    ASSERT_TRUE(finish(std::chrono::seconds(6)));
    // Both ends give NoError, so a caller cannot tell from the status whether the network is gone;
    // only the number of scans differs here.
    EXPECT_EQ(scan->result(), kMXPStatus_NoError);
    const size_t scans = Count(m_script.questions(), eAssistantCallback_DirectedScan);
    EXPECT_EQ(scans - before, c.scans);
    before = scans;
  }
}

// The host is on another network and wants the base station's WPA network,
// whose stored password is stale: the user types the right one, the host
// joins, the base station's record appears and is handed out. No log line
// shows a password.
TEST_F(RequestTest, EndToEndJoinsWithATypedPasswordAndFindsTheBaseStation) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  ASSERT_EQ(m_world.joinHost("HomeAway", kHomePassword), 0);
  NetworkWorld::Station& station = wpaStation();
  // Keeps the host's new IPv6 address tentative for a while, so that the join's last wait has
  // something to wait for.
  m_world.setTentativeTime(std::chrono::seconds(3));
  // The request finds this password in the keychain and tries it first; its refusal is what brings
  // up the prompt.
  ASSERT_EQ(WiFiShim_KeychainPasswordSet(wb::MakeString("Box Network").get(), wb::MakeString(kStalePassword).get()), 0);
  m_script.replace(eAssistantCallback_AskUserForPassword,
                   ScriptedAssistant::Reply(0, Answer(kBSAssistantCallback_String, wb::MakeString(kBoxWiFiPassword))));
  Ref<Dictionary> remembered = m_world.browseRecord(station);
  Ref<String> current;
  Ref<Dictionary> found;
  Worker* find = run([&] {
    return BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(m_context, remembered.get(), false, false, true,
                                                                        &current, &found);
  });
  ASSERT_TRUE(finish());
  // Set back before the first assertion after the run, because a failing ASSERT leaves the test at
  // once and would keep full logging on for the tests that follow.
  LogUtils_ApplyConfigString(".*:level=notice");
  EXPECT_EQ(find->result(), kMXPStatus_NoError);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get("raMA")->asString()->str(), station.config.radioMAC);
  ASSERT_TRUE(current);
  EXPECT_EQ(current->str(), "Box Network");
  EXPECT_EQ(m_world.hostNetwork(), "Box Network");
  // The typed password differs from the stored one, so it takes the stale one's place in the
  // store.
  EXPECT_EQ(storedPassword("Box Network"), kBoxWiFiPassword);
  EXPECT_EQ(Count(m_script.questions(), eAssistantCallback_AskUserForPassword), 1u);

  const std::vector<std::string> lines = log.texts();
  // Without this check an empty log would let the search for passwords below pass without proving
  // anything.
  EXPECT_GT(lines.size(), 50u);  // the trace was on
  for (const std::string& line : lines) {
    for (const char* secret : {kBoxWiFiPassword, kStalePassword, kHomePassword, station.config.adminPassword.c_str()}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// A restart takes the record and the network away for its window; a search
// that requires a changed seed finds the station once it advertises its new
// one, and a "syFl" change shows in the record.
TEST_F(RequestTest, AfterARestartTheStationIsFoundWithItsNewSeed) {
  StationConfig config;
  config.seed = 41;
  NetworkWorld::Station& station = m_world.addStation(config);
  ASSERT_EQ(m_world.joinHost("Box Network", ""), 0);
  // Taken before the restart, so this template holds seed 41, the one the search must not accept.
  Ref<Dictionary> before = m_world.browseRecord(station);
  m_world.restartStation(station, std::chrono::seconds(25), 42);
  // The flags change 5 s after the station's return at 25 s, so the search may end before that.
  // The 10 s added later bring the clock past the change, and a fresh browse then reads the new
  // flags.
  m_world.at(m_world.elapsed() + std::chrono::seconds(30), [&] { m_world.setSystemFlags(station, 0x200); });
  EXPECT_TRUE(m_world.hostNetwork().empty());  // its network went with it
  // Confirms that the network is really out of reach when the search starts.
  ASSERT_TRUE(m_world.joinHost("Box Network", "") != 0);
  Ref<Dictionary> found;
  Worker* search = run([&] {
    // The seed must have changed, the long limit of 120 s leaves room for the 25 s restart, and no
    // prompt is needed because the network is open.
    return BSAssistant_CopyBrowseInfoForBaseAfterJoiningNetworkIfNeeded(m_context, before.get(), true, true, false,
                                                                        nullptr, &found);
  });
  ASSERT_TRUE(finish());
  EXPECT_EQ(search->result(), kMXPStatus_NoError);
  ASSERT_TRUE(found);
  int32_t seed = 0;
  // The path reads "hlSd" inside the record's "txt" dictionary and asks for it as an integer.
  ASSERT_EQ(CFDictionaryGetTypedValue(found.get(), &seed, "txt.hlSd:int"), kMXPStatus_NoError);
  EXPECT_EQ(seed, 42);
  EXPECT_GT(Count(m_script.questions(), eAssistantCallback_DirectedScan), 1u);  // it waited for the network

  // The TXT record follows the device's flags.
  m_world.advance(std::chrono::seconds(10));
  Ref<Dictionary> flagged = browsed(station);
  ASSERT_TRUE(flagged);
  int32_t flags = 0;
  ASSERT_EQ(CFDictionaryGetTypedValue(flagged.get(), &flags, "syFl:int"), kMXPStatus_NoError);
  EXPECT_EQ(flags, 0x200);
}

// A write that is not minimal restarts the device: the world takes the
// station's record and network away for the restart window, and the
// station then advertises its written name with the next seed.
TEST_F(RequestTest, AWriteThatRestartsTheDeviceTakesTheStationAwayUntilItAdvertisesItsNewSettings) {
  StationConfig config;
  config.fixture = "basestation_legacy";  // no minimal restart: the write ends with a restart command
  config.seed = 41;
  NetworkWorld::Station& station = m_world.addStation(config);
  ASSERT_EQ(m_world.joinHost("Box Network", ""), 0);
  BSRef device = nullptr;
  ASSERT_EQ(wb::testing::SimDevice_CreateHandle(station.sim->address(), station.config.adminPassword, 3, &device),
            kMXPStatus_NoError);
  // Releases the handle however the test ends, including through a failed ASSERT.
  std::unique_ptr<BSRefRecord, void (*)(BSRef)> release(device, BSRelease);
  ASSERT_EQ(BSReadConfiguration(device, nullptr, false), kMXPStatus_NoError);
  ASSERT_EQ(BSSetPropertyCF(device, "syNm", wb::MakeString("Loft").get()), kMXPStatus_NoError);
  // Starts as true so that the false expected below must have been written by the call.
  bool minimal = true;
  ASSERT_EQ(BSWriteWithMinimalRestart(device, &minimal, nullptr), kMXPStatus_NoError);
  EXPECT_FALSE(minimal);
  // The device must have taken the restart command before the clock moves, or the checks that
  // follow could still find the station up.
  ASSERT_TRUE(station.sim->waitForRestart(1, 10000));

  m_world.advance(std::chrono::seconds(1));
  EXPECT_FALSE(station.up);
  EXPECT_EQ(station.serviceID, -1);
  EXPECT_TRUE(m_world.hostNetwork().empty());  // its network went with it
  m_world.setRestartWindow(std::chrono::seconds(5));  // the window of the restart under way stays
  m_world.advance(std::chrono::seconds(20));
  ASSERT_TRUE(station.up);
  EXPECT_EQ(station.sim->restartCount(), 1);

  // The host lost its network along with the station and does not return to it by itself, so it
  // joins again before browsing.
  ASSERT_EQ(m_world.joinHost("Box Network", ""), 0);
  Ref<Dictionary> found = browsed(station);
  ASSERT_TRUE(found);
  const wb::Value* name = found->get("syNm");
  EXPECT_EQ(name && name->asString() ? name->asString()->str() : "<none>", "Loft");
  int32_t seed = 0;
  ASSERT_EQ(CFDictionaryGetTypedValue(found.get(), &seed, "txt.hlSd:int"), kMXPStatus_NoError);
  EXPECT_EQ(seed, 42);
}

// Keychain questions against the fake keychain: a base station's password
// is stored under its MAC address and found through its browse record; no
// log line shows it.
TEST_F(RequestTest, ABaseStationPasswordIsStoredAndFoundWithoutBeingLogged) {
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  NetworkWorld::Station& station = m_world.addStation(StationConfig());
  Ref<Dictionary> record = m_world.browseRecord(station);
  const std::string secret = station.config.adminPassword;
  Ref<String> found;
  // Both requests block, so they run one after the other on the same worker. The password is
  // stored under the radio MAC address and looked up through the browse record, so the two must
  // lead to the same keychain item. The lookup is skipped when storing fails.
  Worker* roundTrip = run([&] {
    MXPStatus status = BSAssistant_SetKeychainPassword(m_context, kBSAssistant_KeychainBaseStationType,
                                                       wb::MakeString(station.config.radioMAC).get(),
                                                       wb::MakeString("Box").get(), wb::MakeString(secret).get());
    if (status == kMXPStatus_NoError)
      status = BSAssistant_CopyGetKeychainPassword(m_context, kBSAssistant_KeychainBaseStationType, record.get(), &found);
    return status;
  });
  ASSERT_TRUE(roundTrip->waitDone());
  LogUtils_ApplyConfigString(".*:level=notice");
  ASSERT_EQ(roundTrip->result(), kMXPStatus_NoError);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->str(), secret);
  // Exactly one item shows that the lookup added nothing of its own.
  EXPECT_EQ(m_world.keychain().copyItems().size(), 1u);
  for (const std::string& line : log.texts()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// A device of the change logs: its name and radio MAC address, and one
// written configuration that changed its network name to "<name> Net".
class LoggedDevice : public ConfigChangeLogDevice {
 public:
  LoggedDevice(const char* name, const char* mac) : m_name(name), m_mac(mac) {}
  // Every code other than "syNm" gets the MAC address, so a request for any property succeeds.
  MXPStatus copyPropertyByCode(uint32_t code, wb::ValuePtr* outValue) const override {
    *outValue = wb::MakeString(code == MXPCode("syNm") ? m_name : m_mac);
    return kMXPStatus_NoError;
  }
  // Builds one configuration whose "Changed" part holds the new network name under "raNm" and
  // "Current"; for the device "Office" that is "Office Net". "Unchanged" is present but empty.
  MXPStatus appendConfigChangeLog(Dictionary* log) const override {
    auto change = Dictionary::create();
    change->set("Current", wb::MakeString(m_name + " Net"));
    auto changed = Dictionary::create();
    changed->set("raNm", change);
    auto configuration = Dictionary::create();
    configuration->set("Changed", changed);
    configuration->set("Unchanged", Dictionary::create());
    auto configurations = Array::create();
    configurations->append(configuration);
    log->set("Version", wb::MakeNumber(2));
    log->set("Configurations", configurations);
    return kMXPStatus_NoError;
  }

 private:
  std::string m_name, m_mac;
};

TEST_F(RequestTest, ChangeLogsOfOneDeviceOrOfAll) {
  const LoggedDevice office("Office", "02:40:00:00:00:01"), attic("Attic", "02:40:00:00:00:02");
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&office), kMXPStatus_NoError);
  ASSERT_EQ(ConfigChangeLogs::writeConfigChangeLog(&attic), kMXPStatus_NoError);
  struct Case {
    const char* mac;
    std::vector<std::string> devices;
  } cases[] = {{"02:40:00:00:00:02", {"Attic"}}, {nullptr, {"Attic", "Office"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mac ? c.mac : "all");
    Ref<Array> logs;
    Worker* ask = run([&] {
      // The temporary string lives until the whole call has returned, and the request blocks until
      // it has its answer, so the pointer stays valid throughout.
      return BSAssistant_CopyConfigurationChangeLogs(m_context, c.mac ? wb::MakeString(c.mac).get() : nullptr, nullptr,
                                                     &logs);
    });
    ASSERT_TRUE(ask->waitDone());
    ASSERT_EQ(ask->result(), kMXPStatus_NoError);
    std::vector<std::string> devices;
    for (const wb::ValuePtr& log : logs->items()) {
      const std::string device = log->asDictionary()->get("device")->asString()->str();
      devices.push_back(device);
      // The world registers the device layer's reducer: each listing carries its newest settings.
      const wb::Value* network = log->asDictionary()->get("raNm");
      EXPECT_EQ(network && network->asString() ? network->asString()->str() : "<none>", device + " Net");
    }
    // The order of the listing is not part of what is tested; sorting makes the comparison
    // independent of it.
    std::sort(devices.begin(), devices.end());
    EXPECT_EQ(devices, c.devices);
  }
}

TEST(RadioSummary, ModesNamesAndFlags) {
  auto radio = [](int state, int wdsFlags, int dynamicWDS, const char* name) {
    auto r = Dictionary::create();
    r->set("raSt", wb::MakeNumber(state));
    r->set("wdFl", wb::MakeNumber(wdsFlags));
    r->set("dWDS", wb::MakeNumber(dynamicWDS));
    r->set("raNm", wb::MakeString(name));
    return r;
  };
  // A non-zero "raSt" is the mode itself, except that state 1 with "dWDS" set gives 20 and is the
  // one case that reports WDS. In state 0 a "wdFl" of 1 or 2 gives 10, but 3 gives 0. State 3
  // returns an empty name although the radio has one.
  struct Case {
    int state, wdsFlags, dynamicWDS;
    uint32_t mode;
    const char* name;
    bool wds;
  } cases[] = {
      {2, 0, 0, 2, "Net", false}, {1, 0, 1, 20, "Net", true}, {1, 0, 0, 1, "Net", false},
      {0, 1, 0, 10, "Net", false}, {0, 2, 0, 10, "Net", false}, {0, 3, 0, 0, "Net", false},
      {3, 0, 0, 3, "", false},
  };
  for (const Case& c : cases) {
    // Puts the three inputs into one number so that a failure names its case: state 1 with dynamic
    // WDS shows as 101.
    SCOPED_TRACE(c.state * 100 + c.wdsFlags * 10 + c.dynamicWDS);
    auto radios = Array::create();
    radios->append(radio(c.state, c.wdsFlags, c.dynamicWDS, "Net"));
    auto wifi = Dictionary::create();
    wifi->set("radios", radios);
    // No case expects 99 or a guest network, so these starting values show that the call really
    // writes both.
    uint32_t mode = 99;
    Ref<String> name;
    bool guest = true, wds = false;
    ASSERT_EQ(BSAssistant_CopyRadioSummary(wifi.get(), &mode, &name, &guest, &wds), kMXPStatus_NoError);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(name->str(), c.name);
    EXPECT_FALSE(guest);
    EXPECT_EQ(wds, c.wds);
  }
  // Two radios: the second's state decides; the guest flag comes from the first's vaps.
  auto first = radio(0, 0, 0, "Main");
  auto vap = Dictionary::create();
  vap->set("Mode", wb::MakeNumber(6));
  // An enabled vap of this mode on the first radio makes the guest flag true; the radios above
  // have no vaps and give false.
  vap->set("Enabled", wb::MakeBoolean(true));
  auto vaps = Array::create();
  vaps->append(vap);
  first->set("vaps", vaps);
  auto radios = Array::create();
  radios->append(first);
  // Its state 2 becomes the mode although the first radio's is 0, while the name is still taken
  // from the first.
  radios->append(radio(2, 0, 0, "Second"));
  auto wifi = Dictionary::create();
  wifi->set("radios", radios);
  uint32_t mode = 0;
  Ref<String> name;
  bool guest = false;
  ASSERT_EQ(BSAssistant_CopyRadioSummary(wifi.get(), &mode, &name, &guest, nullptr), kMXPStatus_NoError);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(name->str(), "Main");
  EXPECT_TRUE(guest);
  // At least one out pointer is required, whatever the dictionary holds. Below, a dictionary
  // without "radios" gives NotFound.
  EXPECT_EQ(BSAssistant_CopyRadioSummary(wifi.get(), nullptr, nullptr, nullptr, nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_CopyRadioSummary(Dictionary::create().get(), &mode, nullptr, nullptr, nullptr),
            kMXPStatus_NotFound);
}

TEST(CodeList, FindsBigEndianCodes) {
  // Two whole codes, "AMon" and "feat", and one stray byte. Read big-endian, the first four bytes
  // are 0x414D6F6E.
  const uint8_t bytes[] = {'A', 'M', 'o', 'n', 'f', 'e', 'a', 't', 'x'};
  // Codes are compared only at multiples of four bytes, so "Mone", which starts at offset 1, is
  // not found. With length 9 the stray byte is ignored, and with length 3 there is no whole code
  // to compare.
  struct Case {
    size_t length;
    uint32_t code;
    bool found;
  } cases[] = {
      {8, MXPCode("AMon"), true}, {8, MXPCode("feat"), true}, {8, MXPCode("Mone"), false},
      {9, MXPCode("feat"), true}, {3, MXPCode("AMon"), false}, {8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length * 1000 + c.found);
    Ref<wb::Data> list = wb::MakeData(bytes, c.length);
    EXPECT_EQ(BSAssistant_CodeListContainsCode(list.get(), c.code), c.found);
  }
  // A missing list counts as one without codes, so callers need not check for null first.
  EXPECT_FALSE(BSAssistant_CodeListContainsCode(nullptr, MXPCode("AMon")));
}

}  // namespace
