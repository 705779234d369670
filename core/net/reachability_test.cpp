/*
 * Tests the reachability objects and the plain host checks with a scripted resolver, clock and
 * network in place of real ones where it can. The host-name tests swap in a resolver that can be
 * made to hang and move a manual clock, so a slow look-up comes from steps of the test itself.
 * Changes are counted from notifications delivered on the main loop, so a test spins that loop
 * before it reads a count. The address tests take their network from a namespace or from a script.
 */
#include "core/net/reachability.h"

#include "core/net/reachability_internal.h"
#include "host/prefs/preferences.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "host/runtime/main_loop.h"
#include "testing/fixtures/network_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Expects a dotted IPv4 quad; the zeroed storage leaves the port at 0.
sockaddr_storage _Address(const char* text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  v4->sin_family = AF_INET;
  inet_pton(AF_INET, text, &v4->sin_addr);
  return storage;
}

// Resolves every name to 127.0.0.1, except "nowhere.test"; while held, a
// resolution waits until the test lets it go.
class FakeResolver {
 public:
  FakeResolver() {
    // The installed function captures this object, so it has to be taken out again before the
    // object goes away; the destructor does that.
    NetworkReachability_SetResolver([this](const std::string& name, std::vector<sockaddr_storage>* out) {
      return resolve(name, out);
    });
  }
  ~FakeResolver() {
    // Lets a waiting resolution finish first, so that it does not sit out the whole of kTestBound
    // during teardown.
    release();
    NetworkReachability_SetResolver(nullptr);
  }
  void hold() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = true;
  }
  void release() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_held = false;
    m_changed.notify_all();
  }
  // Counted on entry, before the wait, so a test can see that a held resolution has begun.
  int calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

 private:
  MXPStatus resolve(const std::string& name, std::vector<sockaddr_storage>* out) {
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_calls;
    MainLoop_Post([] {});  // wakes a test that spins the main loop for this call
    // The wait gives up m_lock, so hold, release and calls still work meanwhile. Its bound ends it
    // even when a test fails before its release; the resolution then goes on as if let go.
    m_changed.wait_for(lock, kTestBound, [&] { return !m_held; });
    if (name == "nowhere.test") return kMXPStatus_NotFound;
    out->push_back(_Address("127.0.0.1"));
    return kMXPStatus_NoError;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_held = false;
  int m_calls = 0;
};

// Counts the change notifications of one object, delivered on the main thread.
class ChangeCounter {
 public:
  explicit ChangeCounter(const Reachability* object) {
    // Naming the object keeps out the changes of other reachability objects. The callback captures
    // this counter, so the destructor must remove the observer.
    m_token = wb::NotificationCenter::Default().addObserver(kNetworkReachabilityChangedNotification, object, {},
                                                            [this](const wb::Notification&) {
                                                              EXPECT_TRUE(MainLoop_IsMainThread());
                                                              ++m_count;
                                                            });
  }
  ~ChangeCounter() { wb::NotificationCenter::Default().removeObserver(m_token); }
  int count() const { return m_count; }

 private:
  wb::NotificationObserverToken m_token = 0;
  int m_count = 0;  // main thread
};

class ReachabilityHostNameTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the shared object is released while the
  // clock and the resolver still exist.
  void TearDown() override { Reachability::sharedReachabilityWithHostNameRelease(); }

  ManualClock m_clock;
  FakeResolver m_resolver;
};

}  // namespace

// On the manual clock the second check starts at 10 s and hangs, its limit passes at 12 s, the
// timer fires again at 20 s, and the marker runs at 20.001 s, within the advance to 22 s. The
// three changes are reachable, not reachable at the limit, and reachable once the late answer
// arrives.
TEST_F(ReachabilityHostNameTest, SlowResolutionCountsAsUnreachableAfterTwoSeconds) {
  ReachabilityRef host = Reachability::reachabilityWithHostName("box.test");
  ASSERT_TRUE(host);
  ChangeCounter changes(host.get());
  host->startNotifier();
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_NotReachable);  // the first check starts now
  ASSERT_TRUE(SpinMainLoopUntil([&] { return changes.count() == 1; }));
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_Reachable);

  // The next check, 10 seconds on, hangs in the resolver.
  m_resolver.hold();
  // Read before the clock moves, so the difference counts just the checks that the advance sets
  // off.
  const int callsBefore = m_resolver.calls();
  m_clock.advance(std::chrono::seconds(10));
  // Waits until the resolver has been entered, so that the two seconds that follow pass inside the
  // hanging check.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return m_resolver.calls() == callsBefore + 1; }));
  // While a check is under way, a query answers with the last known status.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_Reachable);
  m_clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(SpinMainLoopUntil([&] { return changes.count() == 2; }));
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_NotReachable);

  // Neither the queries nor the next timer queued a second check. The check
  // timer's next fire (8 s on) falls while the check still hangs; a marker
  // due just after it, handed to the main loop after it by the one timer
  // scheduler, shows that fire handled before the resolver lets go.
  bool markerRan = false;
  DispatchTimerRef marker = MainLoop_CreateTimer(std::chrono::seconds(8) + std::chrono::milliseconds(1),
                                                 ClockDuration::zero(), [&] { markerRan = true; });
  ASSERT_TRUE(marker);
  m_clock.advance(std::chrono::seconds(10));
  ASSERT_TRUE(SpinMainLoopUntil([&] { return markerRan; }));
  m_resolver.release();
  // An answer that comes after the limit is still used: the status changes back without a new
  // resolution.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return changes.count() == 3; }));
  EXPECT_EQ(m_resolver.calls(), callsBefore + 1);
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_Reachable);
  EXPECT_EQ(changes.count(), 3);
}

TEST_F(ReachabilityHostNameTest, FailedResolutionIsNotReachable) {
  ReachabilityRef host = Reachability::reachabilityWithHostName("nowhere.test");
  ASSERT_TRUE(host);
  // Starts from reachable so that the failed look-up makes a change. From not reachable there
  // would be none to report, and the wait below would run out.
  host->setCurFlags(kNetworkReachabilityFlag_Reachable);
  ChangeCounter changes(host.get());
  host->startNotifier();
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_Reachable);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return changes.count() == 1; }));
  EXPECT_EQ(host->currentReachabilityStatus(), kNetworkStatus_NotReachable);
}

TEST_F(ReachabilityHostNameTest, SharedObjectLivesUntilReleased) {
  ReachabilityRef first = Reachability::reachabilityWithHostName("box.test");
  ReachabilityRef second = Reachability::reachabilityWithHostName("box.test");
  EXPECT_EQ(Reachability::sharedReachabilityWithHostName(), first);
  first->setCurFlags(kNetworkReachabilityFlag_Reachable);
  first.reset();
  ASSERT_TRUE(Reachability::sharedReachabilityWithHostName());
  // A reference of the test's own keeps the object alive past the release, so that its answers
  // once stopped can be checked.
  ReachabilityRef kept = Reachability::sharedReachabilityWithHostName();
  // Stops the object besides giving up the shared place: the Reachable flag set above no longer
  // shows in its status.
  Reachability::sharedReachabilityWithHostNameRelease();
  EXPECT_EQ(Reachability::sharedReachabilityWithHostName(), nullptr);
  EXPECT_EQ(kept->currentReachabilityStatus(), kNetworkStatus_NotReachable);  // stopped: no target
  EXPECT_FALSE(kept->connectionRequired());
  ReachabilityRef third = Reachability::reachabilityWithHostName("box.test");
  EXPECT_EQ(Reachability::sharedReachabilityWithHostName(), third);
  EXPECT_EQ(Reachability::reachabilityWithHostName(""), nullptr);
}

TEST_F(ReachabilityHostNameTest, PlainFunctionsAskTheResolvedAddress) {
  EXPECT_TRUE(Host_IsReachableByName("box.test", false));
  EXPECT_FALSE(Host_IsReachableByName("nowhere.test", true));
  EXPECT_TRUE(FeedHost_IsReachableAt("box.test", 127));
  EXPECT_FALSE(FeedHost_IsReachableAt("box.test", 10));
  EXPECT_FALSE(FeedHost_IsReachableAt("nowhere.test", 127));
}

// The internal-network test takes its host and block from the preferences
// and fails while either is unset or the block does not parse.
TEST_F(ReachabilityHostNameTest, FeedHostFollowsItsPreferences) {
  wb::Preferences& preferences = wb::Preferences::Standard();
  // A null text stores a null value, which stands for an unset preference. Both keys are set back
  // to that at the end, since the preferences outlive the test.
  auto set = [&](const char* key, const char* text) {
    preferences.setValue(key, text ? wb::MakeString(text).get() : nullptr);
  };
  struct {
    const char* host;
    const char* block;
    bool reachable;
  } cases[] = {
      {nullptr, nullptr, false},          {"box.test", nullptr, false},     {nullptr, "127.0.0.0/8", false},
      {"box.test", "127.0.0.0/8", true},  {"box.test", "127.0.0.1/32", true}, {"box.test", "127.1.0.0/16", false},
      {"box.test", "0.0.0.0/0", true},    {"box.test", "127.0.0.0/33", false}, {"box.test", "127.0.0.0", false},
      {"box.test", "127.0.0/8", false},   {"nowhere.test", "127.0.0.0/8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host ? c.host : "-") + " " + (c.block ? c.block : "-"));
    set(kFeedHost_TestHostPreference, c.host);
    set(kFeedHost_AddressBlockPreference, c.block);
    EXPECT_EQ(FeedHost_IsReachable(), c.reachable);
  }
  set(kFeedHost_TestHostPreference, nullptr);
  set(kFeedHost_AddressBlockPreference, nullptr);
}

// The rows add bits to 0x2, which alone gives 3. Adding 0x4 gives 0; 0x8 or 0x20 on top of that
// gives 3 again (0x0E, 0x26), and 0x10 takes it back to 0 (0x1E). The local Wi-Fi status needs
// 0x20000 together with 0x2: neither bit is enough alone.
TEST(ReachabilityFlags, NetworkAndLocalWiFiStatus) {
  struct {
    uint32_t flags;
    int32_t network;
    int32_t localWiFi;
  } cases[] = {{0x0, 0, 0},     {0x2, 3, 0},  {0x6, 0, 0},  {0x0E, 3, 0},
               {0x1E, 0, 0},    {0x26, 3, 0}, {0x20002, 3, 3}, {0x20000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(Reachability::networkStatusForFlags(c.flags), c.network);
    EXPECT_EQ(Reachability::localWiFiStatusForFlags(c.flags), c.localWiFi);
  }
}

TEST(ReachabilityAddress, LoopbackUnroutedAndTheLinkLocalNetwork) {
  TestNetworkNamespace ns("reachobj");
  if (!ns.created()) GTEST_SKIP() << "cannot create a network namespace here (needs root and ip)";
  // Gives -1 when no object could be made, which keeps that failure apart from the two statuses
  // expected below.
  auto status = [](const char* text) {
    const sockaddr_storage address = _Address(text);
    ReachabilityRef object = Reachability::reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&address));
    return object ? object->currentReachabilityStatus() : -1;
  };
  ASSERT_TRUE(ns.enter([&] {
    EXPECT_EQ(status("127.0.0.1"), kNetworkStatus_Reachable);
    EXPECT_EQ(status("10.1.2.3"), kNetworkStatus_NotReachable);  // no route in the namespace
    EXPECT_EQ(Reachability::reachabilityForInternetConnection()->currentReachabilityStatus(),
              kNetworkStatus_NotReachable);
    EXPECT_EQ(Reachability::reachabilityForLocalWiFi()->currentReachabilityStatus(), kNetworkStatus_NotReachable);
  }));
  // A veth end has a carrier only while its peer is up too, so both ends are brought up.
  ASSERT_TRUE(ns.exec("ip link add wbv0 type veth peer name wbv1"));
  ASSERT_TRUE(ns.exec("ip link set wbv1 up"));
  ASSERT_TRUE(ns.exec("ip link set wbv0 up"));
  // The /16 also brings a direct route to the link-local network, which is what the local Wi-Fi
  // object looks for.
  ASSERT_TRUE(ns.exec("ip addr add 169.254.7.7/16 dev wbv0"));
  ASSERT_TRUE(ns.enter([&] {
    ReachabilityRef localWiFi = Reachability::reachabilityForLocalWiFi();
    EXPECT_EQ(localWiFi->currentReachabilityStatus(), kNetworkStatus_Reachable);
    EXPECT_FALSE(localWiFi->connectionRequired());
    // The new route covers 169.254.x.x alone, so this address still has none.
    EXPECT_EQ(status("10.1.2.3"), kNetworkStatus_NotReachable);
  }));
}

// Each change a scripted batch makes is reported once, on the main thread;
// batches that leave the flags alone, and any after the stop, are not.
TEST(ReachabilityAddress, NotifierReportsScriptedChanges) {
  ManualClock clock;  // nothing here waits for time to pass
  ScriptedNetwork network;
  const sockaddr_storage address = _Address("10.9.0.7");
  ReachabilityRef object = Reachability::reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&address));
  ASSERT_TRUE(object);
  ChangeCounter changes(object.get());
  object->startNotifier();
  // The main loop has run every report of the batches committed so far.
  auto settled = [] {
    bool ran = false;
    MainLoop_Post([&] { ran = true; });
    return SpinMainLoopUntil([&] { return ran; });
  };

  network.bringUp("S1", "10.9.0.1");
  ASSERT_TRUE(settled());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(object->curFlags(), kNetworkReachabilityFlag_Reachable | kNetworkReachabilityFlag_IsDirect);
  network.bringUp("S1", "10.9.0.2");
  ASSERT_TRUE(settled());
  EXPECT_EQ(changes.count(), 1);
  network.takeDown("S1");
  ASSERT_TRUE(settled());
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(object->currentReachabilityStatus(), kNetworkStatus_NotReachable);

  object->stopNotifier();
  // The network really changes again here, and the wait gives a wrong report time to arrive;
  // otherwise the unchanged count would prove nothing.
  network.bringUp("S1", "10.9.0.1");
  ASSERT_TRUE(settled());
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(object->currentReachabilityStatus(), kNetworkStatus_NotReachable);  // stopped: no target
}
