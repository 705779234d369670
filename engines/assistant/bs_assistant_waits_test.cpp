#include "engines/assistant/bs_assistant_waits.h"

#include "core/wifi/wifi_test_support.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bs_device_services.h"
#include "device/bsref/bsref_internal.h"
#include "device/discovery/discovery_test_support.h"
#include "engines/assistant/assistant_test_support.h"
#include "engines/assistant/bs_assistant_callback.h"
#include "engines/assistant/bs_assistant_internal.h"
#include "engines/assistant/bs_assistant_requests.h"
#include "core/log/log.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/syslog/system_log.h"
#include "host/netconfig/netconfig_store.h"
#include "host/notify/notification_center.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <functional>
#include <thread>

namespace {

using wb::Dictionary;
using wb::Ref;

// A network of the simulated radio that joins at once with an address.
void AddNetwork(wb::SimulatedWiFiService& radio, const std::string& name, const std::string& bssid,
                const std::string& address) {
  ScanRecordFields fields;
  fields.ssid = name;
  fields.bssid = bssid;
  auto entry = Dictionary::create();
  entry->set("record", MakeRecord(fields));
  entry->set("address", wb::MakeString(address));
  radio.addNetwork(entry);
}

// A running context, the simulated radio as the host's Wi-Fi and a manual clock.
class WaitTest : public AssistantContextTest {
 protected:
  // The simulated environment is installed and both networks are known before WiFiUtils is first
  // asked for its instance. The context is set running last, so a wait started by a test finds
  // everything in place.
  void SetUp() override {
    AssistantContextTest::SetUp();
    BSDeviceServices_Register();
    ASSERT_EQ(m_environment.install(), kMXPStatus_NoError);
    AddNetwork(*m_environment.radio, "NetA", "02:aa:00:00:00:01", "10.1.0.5");
    AddNetwork(*m_environment.radio, "NetB", "02:bb:00:00:00:01", "10.2.0.5");
    ASSERT_TRUE(WiFiUtils::sharedInstance());  // its shim posts the link changes
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context), kMXPStatus_NoError);
  }
  void TearDown() override {
    // The workers go first, because their lambdas use this fixture's members and the assistant
    // context that the base class tears down further on.
    m_workers.clear();
    WiFiUtils::sharedInstanceRelease();
    m_environment.uninstall();
    AssistantContextTest::TearDown();
    // Checked after the base class is done, so a callback record that a test left alive fails that
    // test and not a later one.
    EXPECT_EQ(_BSAssistant_LiveCallbackRecordCount(), 0u);
  }

  // The radio joins or leaves on a thread of its own; the link change follows on the main thread.
  void join(const char* name) {
    // The thread is joined before the main loop is drained, so the association has already been
    // made when the drain begins and its link change can be handled there.
    std::thread([this, name] {
      std::vector<Ref<Dictionary>> records;
      const std::string ssid = name;
      auto wifi = m_environment.radio->defaultInterface();
      // A scan that fails or finds nothing skips the association without failing here; the test
      // notices only because its wait does not end.
      if (wifi->scan(&ssid, &records) == 0 && !records.empty()) wifi->associate(*records[0], nullptr, nullptr, false);
    }).join();
    ASSERT_TRUE(DrainMainLoop());
  }
  void leave() {
    m_environment.radio->defaultInterface()->disassociate();
    ASSERT_TRUE(DrainMainLoop());
  }

  // A worker that starts a wait on a fresh question context with the
  // parameters `fill` sets, waits, and returns the final result (or the
  // wait's failure). `started` turns true once the start returned.
  Worker* startWait(std::function<void(AssistantCallbackContextRef)> fill,
                    MXPStatus (*start)(AssistantCallbackContextRef), MXPStatus (*stop)(AssistantCallbackContextRef, MXPStatus)) {
    // Reset before the worker exists. Done afterwards, it could wipe out the worker's own true,
    // and the spin below would run to its limit.
    m_started = false;
    // The lambda copies fill, start and stop, because the worker goes on running after this
    // function has returned.
    m_workers.push_back(std::make_unique<Worker>([=, this] {
      AssistantCallbackContextRef question;
      MXPStatus err = BSAssistant_CallbackContextCreate(m_context, &question);
      if (err) return err;
      fill(question);
      // Stored before m_started is set, so whoever sees m_started as true also sees the status of
      // this start.
      m_startStatus = start(question);
      m_started = true;
      err = BSAssistant_Wait(question);
      if (err == kMXPStatus_NoError) err = BSAssistant_CallbackGetFinalResult(question);
      // Needed when BSAssistant_Wait itself failed and the wait may still be running, since a wait
      // must be stopped before its context is released. After a normal end it finds nothing to
      // stop. The result was read above, so this call cannot change what the worker returns.
      stop(question, kMXPStatus_Cancelled);
      // Copied while the question context is still held. A context without the records parameter
      // resets the member to null, so records of an earlier wait do not linger.
      m_records = BSAssistant_CallbackHasParam(question, kBSAssistantCallback_BrowseRecords)
                      ? CopyRecords(question)
                      : nullptr;
      BSAssistant_CallbackContextRelease(question);
      return err;
    }));
    // Returns only once the start has returned. Otherwise a test could join a network or advance
    // the clock before the wait exists, and the event would be missed or the limit counted from a
    // later time.
    EXPECT_TRUE(SpinMainLoopPollingUntil([this] { return m_started.load(); }));
    return m_workers.back().get();
  }
  static Ref<wb::Array> CopyRecords(AssistantCallbackContextRef question) {
    wb::Value* value = nullptr;
    BSAssistant_CallbackGetParam(question, kBSAssistantCallback_BrowseRecords, &value);
    // A deep, immutable copy keeps the test's view apart from the mutable array that the browse
    // collects into.
    wb::ValuePtr copy = wb::ValueDeepCopy(value, wb::Mutability::Immutable);
    // Takes a reference of its own, because the local copy gives up its reference on return.
    return Ref<wb::Array>::retain(copy ? copy->asArray() : nullptr);
  }
  Worker* linkWait(int32_t seconds, const char* name) {
    return startWait(
        [=](AssistantCallbackContextRef question) {
          BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, seconds);
          // A null name leaves the parameter out, which selects the other form of the wait: the
          // one that ends when the host is on no network.
          if (name) BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, wb::MakeString(name).get());
        },
        __BSAssistant_LinkChangeCallbackStart, _BSAssistant_LinkChangeCallbackStopWithResult);
  }
  // Advances the clock and lets the main thread run what fell due.
  void advance(ClockDuration by) {
    m_clock.advance(by);
    ASSERT_TRUE(DrainMainLoop());
  }

  // Declared before the environment and the workers, so it is constructed before them and
  // destroyed after them.
  ManualClock m_clock;
  SimulatedWiFiEnvironment m_environment;
  std::vector<std::unique_ptr<Worker>> m_workers;
  std::atomic<bool> m_started{false};
  // Starts at 1, which is neither success nor one of the negative failure statuses, so a start
  // that never ran cannot pass for either.
  std::atomic<MXPStatus> m_startStatus{1};
  Ref<wb::Array> m_records;  // written by the worker before it ends
};

// Sends the wait through two link changes that must not end it, the wrong network and no network,
// before the right one. The clock is never moved, so the 60 seconds cannot end it instead.
TEST_F(WaitTest, LinkWaitForANameEndsOnlyOnThatNetwork) {
  Worker* wait = linkWait(60, "NetB");
  join("NetA");
  EXPECT_FALSE(wait->done());
  leave();
  EXPECT_FALSE(wait->done());
  join("NetB");
  ASSERT_TRUE(wait->waitDone());
  EXPECT_EQ(wait->result(), kMXPStatus_NoError);
}

TEST_F(WaitTest, LinkWaitWithoutANameEndsWhenTheHostLeavesItsNetwork) {
  // Joined before the wait starts, so that leaving later is a real change. The move to NetB is a
  // change too, but the host is still on a network and the wait must go on.
  join("NetA");
  Worker* wait = linkWait(60, nullptr);
  join("NetB");
  EXPECT_FALSE(wait->done());
  leave();
  ASSERT_TRUE(wait->waitDone());
  EXPECT_EQ(wait->result(), kMXPStatus_NoError);
}

TEST_F(WaitTest, LinkWaitTimesOutAfterItsSeconds) {
  Worker* wait = linkWait(60, "NetB");
  advance(std::chrono::seconds(59));
  EXPECT_FALSE(wait->done());
  // Brings the clock to 60.5 seconds, just past the limit; at 59 the timer was still one second
  // short.
  advance(std::chrono::milliseconds(1500));
  ASSERT_TRUE(wait->waitDone());
  EXPECT_EQ(wait->result(), kMXPStatus_TimedOut);
}

TEST_F(WaitTest, StartFailuresAreTheAnswer) {
  struct Case {
    int32_t seconds;
    // When false, no parameter is set at all and seconds goes unused. That tells a context without
    // parameters (not found) from one whose seconds are below one (out of range).
    bool withParams;
    MXPStatus expected;
  } cases[] = {{0, true, kMXPStatus_OutOfRange}, {0, false, kMXPStatus_NotFound}};
  // Both kinds of wait share the link-change stop below. That works because these starts fail, so
  // the worker's stop has no running wait to end.
  for (auto start : {__BSAssistant_LinkChangeCallbackStart, _BSAssistant_HailnetBrowseCallbackStart}) {
    for (const Case& c : cases) {
      Worker* wait = startWait(
          [=](AssistantCallbackContextRef question) {
            if (c.withParams) BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, c.seconds);
          },
          start, _BSAssistant_LinkChangeCallbackStopWithResult);
      ASSERT_TRUE(wait->waitDone());
      EXPECT_EQ(m_startStatus.load(), c.expected);
      EXPECT_EQ(wait->result(), c.expected);  // one status, given both ways
    }
  }
}

TEST_F(WaitTest, ASecondWaitOnAContextWithATimerIsRefusedAndTheFirstGoesOn) {
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, 60);
  // Started straight from the test's thread, with no worker blocked on it, so the context can be
  // examined while its wait runs.
  ASSERT_EQ(__BSAssistant_LinkChangeCallbackStart(question), kMXPStatus_NoError);
  EXPECT_EQ(__BSAssistant_LinkChangeCallbackStart(question), kMXPStatus_InUse);
  EXPECT_EQ(_BSAssistant_HailnetBrowseCallbackStart(question), kMXPStatus_InUse);
  ASSERT_TRUE(DrainMainLoop());
  EXPECT_EQ(BSAssistant_CallbackGetFinalResult(question), kMXPStatus_NoError);  // nothing delivered
  // The final result above reads as 0 for a success as well, so this stop is the stronger proof:
  // it succeeds only if the first wait is still running, and gives AlreadyStopped otherwise.
  EXPECT_EQ(_BSAssistant_LinkChangeCallbackStopWithResult(question, kMXPStatus_Cancelled), kMXPStatus_NoError);
  EXPECT_EQ(BSAssistant_CallbackContextRelease(question), kMXPStatus_NoError);
}

// A stop from a notification racing one from the timer (and the timer
// itself): one of them ends the wait, cancels the timer and answers; the
// others find nothing.
TEST_F(WaitTest, RacingStopsEndTheWaitOnce) {
  // Each round sets up three contenders for one wait: the thread's stop with a time-out, this
  // thread's stop with success, and the one-second timer that the clock advance makes due.
  // Repeating the round varies who comes first.
  for (int round = 0; round < 50; ++round) {
    AssistantCallbackContextRef question;
    ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
    BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, 1);
    ASSERT_EQ(__BSAssistant_LinkChangeCallbackStart(question), kMXPStatus_NoError);
    std::atomic<int> wins{0};
    std::atomic<MXPStatus> winner{1};
    auto stop = [&](MXPStatus status) {
      // Only the stop that really ended the wait gets NoError, so wins counts the direct stops
      // that won; the timer's own stop is not counted.
      if (_BSAssistant_LinkChangeCallbackStopWithResult(question, status) == kMXPStatus_NoError) {
        ++wins;
        winner = status;
      }
    };
    std::thread fromTimer([&] { stop(kMXPStatus_TimedOut); });
    m_clock.advance(std::chrono::seconds(1));
    stop(kMXPStatus_NoError);
    fromTimer.join();
    // The timer's handler reaches the main thread by way of a concurrent queue, so its hop may be
    // queued only while the first drain runs. The second drain gives it another turn.
    ASSERT_TRUE(DrainMainLoop());
    ASSERT_TRUE(DrainMainLoop());
    EXPECT_LE(wins.load(), 1);
    // With wins at 1, the delivered status must be that winner's. With wins at 0, the timer came
    // first and the result must be the time-out.
    EXPECT_EQ(BSAssistant_CallbackGetFinalResult(question), wins ? winner.load() : kMXPStatus_TimedOut);
    EXPECT_EQ(_BSAssistant_LinkChangeCallbackStopWithResult(question, kMXPStatus_NoError), kMXPStatus_AlreadyStopped);
    EXPECT_EQ(BSAssistant_CallbackContextRelease(question), kMXPStatus_NoError);
  }
}

// The browse wait, over the fake DNS-SD and base-station records on "wlan0".
class BrowseWaitTest : public WaitTest {
 protected:
  void SetUp() override {
    // Index 3 is the interface that publish() adds its services on; it is in place before the rest
    // of the set-up runs.
    m_dnssd.addInterface(3, "wlan0");
    WaitTest::SetUp();
    m_observer = wb::NotificationCenter::Default().addObserver(
        "", nullptr, Executor(), [this](const wb::Notification& note) {
          // The handler compares the names itself, so updates and removals feed one counter and
          // either one moves m_seen.
          if (note.name == kBSAssistant_BrowseUpdatedNotification || note.name == kBSAssistant_BrowseRemovedNotification)
            ++m_seen;
        });
  }
  void TearDown() override {
    // Removed before anything else, because its handler captures this fixture.
    wb::NotificationCenter::Default().removeObserver(m_observer);
    // Released sessions end their requests on their own queues; the fake outlives them.
    EXPECT_TRUE(SpinMainLoopPollingUntil([this] { return m_dnssd.openRequestCount() == 0; }));
    WaitTest::TearDown();
  }
  Worker* browseWait(int32_t seconds, const char* stopMAC = nullptr, int seed = -1) {
    return startWait(
        [=](AssistantCallbackContextRef question) {
          BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, seconds);
          // False keeps the browse to "local.", the domain that publish() uses.
          BSAssistant_CallbackSetParam(question, kBSAssistantCallback_Boolean, wb::MakeBoolean(false).get());
          BSAssistant_CallbackSetParam(question, kBSAssistantCallback_BrowseRecords, wb::Array::create().get());
          if (stopMAC) BSAssistant_CallbackSetParam(question, kBSAssistantCallback_String, wb::MakeString(stopMAC).get());
          // A negative seed means none and leaves the parameter out, while 0 is passed on as a
          // seed.
          if (seed >= 0) BSAssistant_CallbackSetParam(question, kBSAssistantCallback_HailnetSeed, wb::MakeNumber(seed).get());
        },
        _BSAssistant_HailnetBrowseCallbackStart, _BSAssistant_HailnetBrowseCallbackStopWithResult);
  }
  // Publishes a base station and waits until the browse has seen it.
  int publish(const std::string& name, const std::string& txt) {
    // Taken before the service is added, so the update it causes always lifts m_seen above this
    // value. On return, the browse session has posted that update at the current clock time.
    const int before = m_seen;
    int id = m_dnssd.addService(3, name, "_wavebox._tcp", "local.", name + ".local.", 5009, WaveboxTXT(txt));
    EXPECT_TRUE(SpinMainLoopUntil([&] { return m_seen > before; }));
    return id;
  }
  // Removes a base station; with a browse running, waits until it has seen that.
  void unpublish(int id, bool browsing = true) {
    const int before = m_seen;
    m_dnssd.removeService(id);
    // With no browse running nothing posts the removal, so waiting for it would only run into the
    // spin's limit; callers pass false once their wait has ended.
    if (browsing) { EXPECT_TRUE(SpinMainLoopUntil([&] { return m_seen > before; })); }
  }

  DNSSDFake m_dnssd;
  wb::NotificationObserverToken m_observer = 0;
  int m_seen = 0;  // main thread
};

TEST_F(BrowseWaitTest, WithoutAStopMACItEndsAfterFiveQuietSecondsAndKeepsWhatIsLeft) {
  Worker* wait = browseWait(30);
  int first = publish("One", "waMA=02:00:00:00:01:00,raMA=02:00:00:00:01:01");
  advance(std::chrono::seconds(3));
  publish("Two", "waMA=02:00:00:00:02:00,raMA=02:00:00:00:02:01");
  unpublish(first);
  advance(std::chrono::seconds(4));
  EXPECT_FALSE(wait->done());  // 7 s after the start, 4 s after the last change
  // Now 8.5 seconds after the start and 5.5 after the last change. The 30-second limit is far off,
  // so the time-out status comes from the five quiet seconds.
  advance(std::chrono::milliseconds(1500));
  ASSERT_TRUE(wait->waitDone());
  EXPECT_EQ(wait->result(), kMXPStatus_TimedOut);
  ASSERT_TRUE(m_records);
  // Only "Two" is left: the removal of "One" also took its record out of the collected array.
  ASSERT_EQ(m_records->count(), 1u);
  EXPECT_EQ(RecordText(m_records->at(0)->asDictionary(), "raMA"), "02:00:00:00:02:01");
}

TEST_F(BrowseWaitTest, AStopMACMatchesTheFirstOrSecondRadio) {
  // The stop address is 02:00:00:00:0a:01. The first row matches it through raMA although its
  // letters are upper case, the second through raM2 only, and the third has it in no field.
  struct Case {
    const char* txt;
    bool stops;
  } cases[] = {
      {"waMA=02:00:00:00:0A:00,raMA=02:00:00:00:0A:01", true},
      {"waMA=02:00:00:00:0B:00,raMA=02:00:00:00:0B:01,raM2=02:00:00:00:0a:01", true},
      {"waMA=02:00:00:00:0C:00,raMA=02:00:00:00:0C:01", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.txt);
    Worker* wait = browseWait(20, "02:00:00:00:0a:01");
    int id = publish("Box", c.txt);
    // The row that must not match gets 200 ms of real time to end wrongly; the clock stands still
    // meanwhile, so no limit can end it.
    EXPECT_EQ(wait->done() || SpinMainLoopPollingUntil([&] { return wait->done(); }, std::chrono::milliseconds(200)),
              c.stops);
    if (!c.stops) advance(std::chrono::seconds(20));  // a stop MAC ignores the quiet rule
    ASSERT_TRUE(wait->waitDone());
    EXPECT_EQ(wait->result(), c.stops ? kMXPStatus_NoError : kMXPStatus_TimedOut);
    // The wait is over, so nothing would report the removal. The service must still go, or the
    // next row's browse would find this one as well.
    unpublish(id, false);
  }
}

TEST_F(BrowseWaitTest, TheOldSeedIsADuplicateAndIsReconfirmed) {
  // The station advertises hlSd=41, the very seed the wait was told to refuse, so it ends at the
  // right device but as a duplicate. The second half advertises 42 and ends with success.
  Worker* wait = browseWait(20, "02:00:00:00:0a:01", 41);
  int first = publish("Box", "waMA=02:00:00:00:0a:00,raMA=02:00:00:00:0a:01,hlSd=41");
  ASSERT_TRUE(wait->waitDone());
  EXPECT_EQ(wait->result(), kMXPStatus_DuplicateSeed);
  // The request to reconfirm may reach the fake after the wait has answered, so it is waited for
  // and not checked at once.
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return !m_dnssd.reconfirmations().empty(); }));

  // Without this, the second browse would meet the old record with seed 41 again and could end as
  // a duplicate too.
  unpublish(first, false);
  Worker* again = browseWait(20, "02:00:00:00:0a:01", 41);
  publish("Box2", "waMA=02:00:00:00:0a:00,raMA=02:00:00:00:0a:01,hlSd=42");
  ASSERT_TRUE(again->waitDone());
  EXPECT_EQ(again->result(), kMXPStatus_NoError);
}

// The IPv6 poll over the link status of "wlan0".
class IPv6PollTest : public WaitTest {
 protected:
  void setFlags(std::vector<int> flags) {
    auto ipv6 = Dictionary::create();
    auto addresses = wb::Array::create();
    // Addresses and flags are parallel arrays: the flag at index i belongs to fe80:: followed by i
    // + 1. Flags {0x2, 0x0} thus leave fe80::1 tentative and make fe80::2 usable.
    for (size_t i = 0; i < flags.size(); ++i) addresses->append(wb::MakeString("fe80::" + std::to_string(i + 1)));
    ipv6->set(wb::kNetConfigKey_Addresses, addresses);
    ipv6->set(wb::kNetConfigKey_Flags, NumberArray(flags));
    m_environment.store->setValue(wb::NetConfigKey_ServiceState("wlan0", wb::kNetConfigEntity_IPv6), ipv6);
    m_environment.store->commitChanges();
  }
  // Runs the poll and moves the clock one second each time it has checked
  // the flags (its log line per address) and sleeps again; the flags change
  // after `changeAfter` seconds. The poll's own length on the clock.
  ClockDuration runPoll(int changeAfter, std::vector<int> changed, size_t addresses) {
    SystemLogCapture log;
    // The checks are counted by their log lines, so the category must log at trace level while the
    // poll runs; it is set back to notice at the end.
    LogUtils_ApplyConfigString("assistant_private:level=trace");
    auto checks = [&] {
      size_t count = 0;
      for (const std::string& text : log.texts()) count += text.find("Checking IPv6 flags") != std::string::npos;
      return count;
    };
    std::atomic<int64_t> took{-1};
    Worker poll([&] {
      const MonotonicTime start = Clock_MonotonicNow();
      _BSAssistant_WaitForIPv6Flags(m_context);
      took = (Clock_MonotonicNow() - start).count();
      return kMXPStatus_NoError;
    });
    // Thirty rounds are well above the poll's ten seconds, so a poll that never ends leaves the
    // loop and fails at waitDone instead of hanging here.
    for (int second = 0; second < 30; ++second) {
      // With two addresses, round 0 waits for 2 log lines and round 3 for 8, meaning that the
      // check of that second has been made.
      EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return poll.done() || checks() >= (second + 1) * addresses; }));
      // The clock may move only once the poll sleeps on it. Moved earlier, the second would pass
      // before the sleep began and the measured length would come out wrong.
      if (poll.done() || !ManualClock::waitForWaiters(1, std::chrono::milliseconds(5000))) break;
      // Changed while the poll sleeps, so its next check is the first to see the new flags. A
      // changeAfter of -1 matches no round and leaves them alone.
      if (second == changeAfter) setFlags(changed);
      m_clock.advance(std::chrono::seconds(1));
    }
    EXPECT_TRUE(poll.waitDone());
    LogUtils_ApplyConfigString("assistant_private:level=notice");
    return ClockDuration(took.load());
  }
};

TEST_F(IPv6PollTest, GivesUpAfterTenSecondsOfTentativeAddresses) {
  setFlags({0x2, 0x2});
  EXPECT_EQ(runPoll(-1, {}, 2), std::chrono::seconds(10));
}

TEST_F(IPv6PollTest, EndsOnceOneAddressIsNoLongerTentative) {
  setFlags({0x2, 0x2});
  // The checks at 0, 1, 2 and 3 seconds still see both addresses as tentative. The flags change
  // during the sleep after the last of these, and the check at 4 seconds ends the poll.
  EXPECT_EQ(runPoll(3, {0x2, 0x0}, 2), std::chrono::seconds(4));
}

// The system-flag monitor against a simulated base station.
class FlagMonitorTest : public AssistantContextTest {
 protected:
  void SetUp() override {
    AssistantContextTest::SetUp();
    ASSERT_EQ(BSAssistant_SetToRunningState(m_context), kMXPStatus_NoError);
    ASSERT_EQ(m_sim.start(), 0);
    // Starts with no bit set, so the monitor has nothing to answer until a test sets one.
    ASSERT_EQ(m_sim.setProperty(MXPCode("syFl"), *wb::MakeNumber(0)), 0);
    auto txt = Dictionary::create();
    txt->set("syVs", wb::MakeString("7.9.1"));
    txt->set("syWV", wb::MakeNumber(120));
    auto record = Dictionary::create();
    // The TXT values appear twice in the record: at its top level and, below, in the nested "txt"
    // dictionary.
    for (const auto& entry : *txt) record->set(entry.key, entry.value);
    record->set("txt", txt);
    record->set("name", wb::MakeString("Box"));
    record->set("services", wb::Array::create());
    ASSERT_EQ(BSCreateWithRecord(&m_device, record.get()), kMXPStatus_NoError);
    m_device->model->SetHostAddress(m_sim.address());
    ASSERT_EQ(BSSetPropertyCFByCode(m_device, MXPCode("bsDP"), wb::MakeString("admin-password").get()), 0);
    ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &m_question), 0);
  }
  void TearDown() override {
    // The order follows what depends on what: monitoring stops so that no new events come, the
    // monitor goes before the question context it answers, and the device goes last.
    BSStopMonitoring(m_device);
    if (m_monitor) { EXPECT_EQ(BSAssistant_AssistantMonitoringContext_Release(m_monitor), kMXPStatus_NoError); }
    BSAssistant_CallbackContextRelease(m_question);
    BSRelease(m_device);
    AssistantContextTest::TearDown();
  }
  size_t flagReads() { return flagReads(m_sim); }
  static size_t flagReads(const wb::testing::BaseStationSim& sim) {
    size_t reads = 0;
    for (const auto& request : sim.requests()) {
      // Counts the requests whose body begins with the four characters of the property code. The
      // length test comes first, so that a shorter body is not read past its end.
      if (request.body.size() >= 4 && std::string(request.body.begin(), request.body.begin() + 4) == "syFl") ++reads;
    }
    return reads;
  }
  wb::Dictionary& event() {
    // The event carries no flags, so the monitor has to read "syFl" from the device itself. The
    // returned reference holds only until the next call replaces m_event.
    m_event = Dictionary::create();
    m_event->set("sySt", Dictionary::create());
    return *m_event;
  }

  wb::testing::BaseStationSim m_sim;
  BSRef m_device = nullptr;
  AssistantCallbackContextRef m_question;
  AssistantMonitoringContextRef m_monitor = nullptr;
  Ref<Dictionary> m_event;
};

TEST_F(FlagMonitorTest, ADeviceWithoutAMonIsRefusedWithoutASession) {
  EXPECT_EQ(BSAssistant_MonitorBaseForMXPSystemFlagTrue(m_question, m_device, 0x4, &m_monitor), kMXPStatus_Unsupported);
  EXPECT_EQ(m_monitor, nullptr);
  EXPECT_EQ(m_sim.monitoringCount(), 0);
  // Adds the missing feature so that the argument checks below are not hidden behind the refusal
  // for lacking it.
  BSAddFeature(m_device, MXPCode("AMon"));
  EXPECT_EQ(BSAssistant_MonitorBaseForMXPSystemFlagTrue(m_question, m_device, 0, &m_monitor), kMXPStatus_BadArgument);
  EXPECT_EQ(BSAssistant_MonitorBaseForMXPSystemFlagTrue(AssistantCallbackContextRef{}, m_device, 4, &m_monitor),
            kMXPStatus_NotInitialized);
}

TEST_F(FlagMonitorTest, AnswersOnceTheFlagShowsAndDropsEventsDuringACheck) {
  BSAddFeature(m_device, MXPCode("AMon"));
  ASSERT_EQ(BSAssistant_MonitorBaseForMXPSystemFlagTrue(m_question, m_device, 0x4, &m_monitor), kMXPStatus_NoError);
  // An event pushed before the session is open would have nobody to receive it.
  ASSERT_TRUE(m_sim.waitForMonitoring(1, 10000));
  Worker waiter([this] {
    MXPStatus err = BSAssistant_Wait(m_question);
    return err ? err : BSAssistant_CallbackGetFinalResult(m_question);
  });
  ASSERT_EQ(m_sim.pushEvent(event()), 1);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return flagReads() >= 1; }));
  EXPECT_FALSE(waiter.done());  // the flag is not set yet

  // Bursts of events while the flag is still clear: a burst that meets the
  // check still pending from its first event is dropped but for that check.
  // On a loaded machine a burst may reach the main loop event by event, each
  // after the check before it ended, so a few bursts may be needed.
  constexpr size_t kBurst = 10;
  bool dropped = false;
  for (int round = 0; round < 50 && !dropped; ++round) {
    const size_t before = flagReads();
    for (size_t i = 0; i < kBurst; ++i) ASSERT_EQ(m_sim.pushEvent(event()), 1);
    // Ends early only when all ten events led to a read, which means none was dropped; otherwise
    // the 200 ms give late reads time to show up.
    SpinMainLoopPollingUntil([&] { return flagReads() - before >= kBurst; }, std::chrono::milliseconds(200));
    dropped = flagReads() - before < kBurst;
  }
  EXPECT_TRUE(dropped);
  EXPECT_FALSE(waiter.done());

  // 0x6 has the bits 0x4 and 0x2 set, and 0x6 & 0x4 is not zero: one bit of the mask is enough,
  // whatever other bits are set.
  ASSERT_EQ(m_sim.setProperty(MXPCode("syFl"), *wb::MakeNumber(0x6)), 0);
  // One event may not do: it can meet a check that already read the old value and be dropped.
  // Events are therefore repeated until one check sees the new flags.
  for (int round = 0; round < 50 && !waiter.done(); ++round) {
    ASSERT_EQ(m_sim.pushEvent(event()), 1);
    SpinMainLoopPollingUntil([&] { return waiter.done(); }, std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(waiter.waitDone());
  EXPECT_EQ(waiter.result(), kMXPStatus_NoError);
}

// A release waits for the check in progress: here one whose reply stalls
// until the client's time-out on the test clock.
TEST_F(FlagMonitorTest, ReleaseWaitsForTheCheckInProgress) {
  wb::testing::SimConfig config;
  config.faults = wb::testing::SimFault::StallMidReplyOnce;
  wb::testing::BaseStationSim stalling(config);
  ASSERT_EQ(stalling.start(), 0);
  ASSERT_EQ(stalling.setProperty(MXPCode("syFl"), *wb::MakeNumber(0)), 0);
  m_device->model->SetHostAddress(stalling.address());
  // In place before monitoring starts, so the time-out of the stalled read runs on this clock and
  // cannot expire until the test advances it.
  ManualClock clock;
  BSAddFeature(m_device, MXPCode("AMon"));
  ASSERT_EQ(BSAssistant_MonitorBaseForMXPSystemFlagTrue(m_question, m_device, 0x4, &m_monitor), kMXPStatus_NoError);
  ASSERT_TRUE(stalling.waitForMonitoring(1, 10000));
  ASSERT_EQ(stalling.pushEvent(event()), 1);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return flagReads(stalling) >= 1; }));  // the check waits for its reply
  std::atomic<bool> released{false};
  // Releases on a thread of its own, because the call blocks and the main loop must go on running
  // meanwhile.
  std::thread releaser([&] {
    EXPECT_EQ(BSAssistant_AssistantMonitoringContext_Release(m_monitor), kMXPStatus_NoError);
    released = true;
  });
  // The clock stands still, so the stalled check cannot time out and the release must still be
  // blocked after 200 ms.
  EXPECT_FALSE(SpinMainLoopPollingUntil([&] { return released.load(); }, std::chrono::milliseconds(200)));
  clock.advance(std::chrono::minutes(1));
  EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return released.load(); }));
  releaser.join();
  // Already released by the thread; null keeps TearDown from releasing it a second time.
  m_monitor = nullptr;
  // Done here because the stalling simulator is local and is gone before TearDown stops the
  // monitoring.
  BSStopMonitoring(m_device);
}

// A context released while its wait runs stops the wait first: the timer
// is cancelled, so no handler reaches the released context.
TEST_F(WaitTest, ReleasingAContextWithAWaitCancelsItsTimer) {
  SystemLogCapture log;
  AssistantCallbackContextRef question;
  ASSERT_EQ(BSAssistant_CallbackContextCreate(m_context, &question), 0);
  BSAssistant_CallbackSetParamInt(question, kBSAssistantCallback_Number, 1);
  ASSERT_EQ(__BSAssistant_LinkChangeCallbackStart(question), kMXPStatus_NoError);
  // Releases without a stop on purpose: the release has to end the running wait by itself.
  ASSERT_EQ(BSAssistant_CallbackContextRelease(question), kMXPStatus_NoError);
  // Two seconds go past the one-second limit, so a timer that had not been cancelled would fire
  // here and log its complaint about the context.
  advance(std::chrono::seconds(2));
  ASSERT_TRUE(DrainMainLoop());
  bool abandoned = false;
  for (const std::string& line : log.texts()) {
    abandoned = abandoned || line.find("released with its link-change wait running") != std::string::npos;
    EXPECT_EQ(line.find("bad question context"), std::string::npos) << line;  // a timer that fired late
  }
  EXPECT_TRUE(abandoned);
}

}  // namespace
