/*
 * Checks the reachability flags in three settings: the kernel's answers inside a network
 * namespace, names through a replaced resolver, and watches fed by a scripted store or by the real
 * one. Namespace cases do their look-ups inside m_namespace.enter() and change links and routes
 * with ip commands through exec(). Watch reports pass through an executor, either a serial queue
 * that the test drains or a work list that the test's own thread runs. The resolver, the flags
 * reader and the shared store are installed through free functions, so they outlast a test unless
 * it puts them back.
 */
#include "host/netreach/network_reachability.h"

#include "host/netconfig/netconfig_rtnetlink.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/runtime/dispatch_queue.h"
#include "testing/fixtures/network_namespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

sockaddr_storage _Address(const char* text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  v4->sin_family = AF_INET;
  inet_pton(AF_INET, text, &v4->sin_addr);
  return storage;
}

// The flags start at 0xDEAD so that a call which succeeds without writing its output cannot pass
// for "no flags".
uint32_t _Flags(const NetworkReachabilityTargetRef& target) {
  uint32_t flags = 0xDEAD;
  EXPECT_TRUE(NetworkReachability_GetFlags(target, &flags));
  return flags;
}

uint32_t _AddressFlags(const char* text) {
  const sockaddr_storage address = _Address(text);
  return _Flags(NetworkReachability_CreateWithAddress(reinterpret_cast<const sockaddr*>(&address)));
}

// Short names for the expected sums: a neighbour on a link gives 0x2 | 0x20000 = 0x20002, and an
// address of this host adds 0x10000, which makes 0x30002.
constexpr uint32_t kReachable = kNetworkReachabilityFlag_Reachable;
constexpr uint32_t kDirect = kNetworkReachabilityFlag_IsDirect;
constexpr uint32_t kLocal = kNetworkReachabilityFlag_IsLocalAddress;

// Inside a namespace of the test's own, whose routes the test sets.
class NetworkReachabilityTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the bodies can count on a created
  // namespace.
  void SetUp() override {
    if (!m_namespace.created()) GTEST_SKIP() << "cannot create a network namespace here (needs root and ip)";
  }
  // An empty resolver brings back the system's. This runs after a failed assertion too, so one
  // case's fake names cannot answer in the next.
  void TearDown() override { NetworkReachability_SetResolver(nullptr); }

  struct Case {
    const char* address;
    uint32_t flags;
  };
  // The look-ups run inside enter() because the routes that count are those of the calling
  // thread's namespace. EXPECT_EQ lets the remaining addresses be checked after a mismatch, and
  // the trace names the one that failed.
  void expectFlags(const std::vector<Case>& cases) {
    ASSERT_TRUE(m_namespace.enter([&] {
      for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(_AddressFlags(c.address), c.flags);
      }
    }));
  }

  TestNetworkNamespace m_namespace{"reach"};
};

}  // namespace

TEST_F(NetworkReachabilityTest, OnlyLoopbackWithoutRoutes) {
  expectFlags({{"127.0.0.1", kReachable | kLocal | kDirect},
               {"127.0.0.9", kReachable | kLocal | kDirect},
               {"10.1.2.3", 0},
               {"169.254.0.0", 0},
               {"0.0.0.0", 0}});
}

TEST_F(NetworkReachabilityTest, LinkLocalNetworkOnALinkAndAGateway) {
  ASSERT_TRUE(m_namespace.exec("ip link add wbv0 type veth peer name wbv1"));
  // A veth end has a carrier only while its peer is up, so the peer is raised first.
  ASSERT_TRUE(m_namespace.exec("ip link set wbv1 up"));
  ASSERT_TRUE(m_namespace.exec("ip link set wbv0 up"));
  ASSERT_TRUE(m_namespace.exec("ip addr add 169.254.7.7/16 dev wbv0"));
  ASSERT_TRUE(m_namespace.exec("ip route add default via 169.254.0.1 dev wbv0"));
  expectFlags({{"169.254.0.0", kReachable | kDirect},
               {"169.254.7.7", kReachable | kLocal | kDirect},
               {"10.1.2.3", kReachable},
               {"0.0.0.0", kReachable}});
}

TEST_F(NetworkReachabilityTest, NamesTakeTheFlagsOfTheirFirstAddress) {
  NetworkReachability_SetResolver([](const std::string& name, std::vector<sockaddr_storage>* out) {
    if (name == "nowhere.test") return kMXPStatus_NotFound;
    out->push_back(_Address(name == "box.test" ? "127.0.0.1" : "10.1.2.3"));
    out->push_back(_Address("127.0.0.1"));
    return kMXPStatus_NoError;
  });
  ASSERT_TRUE(m_namespace.enter([&] {
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("box.test")), kReachable | kLocal | kDirect);
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("far.test")), 0u);
    // A failed resolution is still an answer: _Flags() expects GetFlags to return true, with flags
    // of 0.
    EXPECT_EQ(_Flags(NetworkReachability_CreateWithName("nowhere.test")), 0u);
  }));
}

TEST(NetworkReachabilityTarget, OnlyForIPAddressesAndNames) {
  sockaddr other{};
  other.sa_family = AF_UNIX;
  EXPECT_EQ(NetworkReachability_CreateWithAddress(&other), nullptr);
  EXPECT_EQ(NetworkReachability_CreateWithName(""), nullptr);
  uint32_t flags = 0;
  EXPECT_FALSE(NetworkReachability_GetFlags(nullptr, &flags));
}

namespace {

// Records a watch's reports on its queue; drain() waits until every batch
// committed before it was handled.
class WatchRecorder {
 public:
  // The callback captures this recorder, so the recorder must outlive the watch. The tests declare
  // the watch later, which destroys it first.
  NetworkReachabilityWatchPtr start(const char* address) {
    const sockaddr_storage storage = _Address(address);
    return NetworkReachability_StartWatch(
        NetworkReachability_CreateWithAddress(reinterpret_cast<const sockaddr*>(&storage)), QueueExecutor(m_queue),
        [this](uint32_t flags) { m_reports.push_back(flags); });
  }
  // The queue is serial, so the empty block runs after the reports queued before it. The result
  // refers to the live vector: read it before causing the next change.
  const std::vector<uint32_t>& drain() {
    DispatchQueue_Sync(m_queue, [] {});
    return m_reports;
  }

 private:
  DispatchQueueRef m_queue = DispatchQueue_CreateSerial("reachability watch test");
  std::vector<uint32_t> m_reports;  // on m_queue, read after drain()
};

}  // namespace

TEST(NetworkReachabilityWatch, ReportsEachChangeOfTheFlagsOnce) {
  // Must exist before the watch starts, because StartWatch returns null while no store is shared.
  ScriptedNetwork network;
  WatchRecorder recorder;
  NetworkReachabilityWatchPtr watch = recorder.start("10.9.0.7");
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->flags(), 0u);

  network.bringUp("S1", "10.9.0.1");
  EXPECT_EQ(recorder.drain(), (std::vector<uint32_t>{kReachable | kDirect}));
  network.bringUp("S2", "10.9.0.2");  // another way there: the flags stay
  network.store().setValue("State:/Network/Other/Thing", wb::Dictionary::create());
  network.store().commitChanges();  // no key a watch follows
  network.takeDown("S1");
  EXPECT_EQ(recorder.drain().size(), 1u);
  network.takeDown("S2");
  EXPECT_EQ(recorder.drain(), (std::vector<uint32_t>{kReachable | kDirect, 0}));
  EXPECT_EQ(watch->flags(), 0u);

  watch.reset();
  network.bringUp("S1", "10.9.0.1");
  EXPECT_EQ(recorder.drain().size(), 2u);  // an ended watch reports nothing
}

TEST(NetworkReachabilityWatch, OnlyForAddressesAndWithAStore) {
  WatchRecorder recorder;
  // Relies on earlier tests having withdrawn their shared store, as ScriptedNetwork does when it
  // is destroyed.
  EXPECT_EQ(recorder.start("10.9.0.7"), nullptr);  // no store registered
  ScriptedNetwork network;
  network.bringUp("S1", "10.9.0.1");
  NetworkReachabilityWatchPtr watch = recorder.start("10.9.0.7");
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->flags(), kReachable | kDirect);  // read when it starts, not reported
  // The store, executor and callback are all present, which leaves the name target as the only
  // ground for the null.
  EXPECT_EQ(NetworkReachability_StartWatch(NetworkReachability_CreateWithName("box.test"), MainThreadExecutor(),
                                           [](uint32_t) {}),
            nullptr);
  EXPECT_TRUE(recorder.drain().empty());
}

namespace {

// Runs the work handed to it on the thread that calls runUntil(), so that a
// watch reads its flags inside the namespace that thread stands in.
class CallerExecutor {
 public:
  // The returned function captures this object, which must therefore outlive the watch that holds
  // it. Work may be handed in from any thread.
  Executor executor() {
    return [this](std::function<void()> work) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_work.push_back(std::move(work));
      m_ready.notify_all();
    };
  }
  // Returns false when no work is waiting ten seconds after the call. done() runs on the calling
  // thread between batches, so it may read what the work writes without a lock.
  bool runUntil(const std::function<bool()>& done) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      std::deque<std::function<void()>> work;
      {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_ready.wait_until(lock, bound, [&] { return !m_work.empty(); })) return false;
        // Takes the whole list and gives up the lock before running it, so that more work can be
        // queued meanwhile, even by the items themselves.
        work.swap(m_work);
      }
      for (auto& item : work) item();
    }
    return true;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_work;  // guarded by m_lock
};

}  // namespace

// The real store follows routes too: a route added, flushed with its link
// going down, and added again is reported each time.
TEST_F(NetworkReachabilityTest, WatchFollowsRoutesThroughTheRealStore) {
  ASSERT_TRUE(m_namespace.enter([&] {
    std::shared_ptr<wb::NetConfigRtnetlinkStore> store;
    // A netlink socket belongs to the namespace it is opened in, so the store is created inside
    // enter().
    ASSERT_EQ(wb::NetConfigRtnetlinkStore::Create(&store), 0);
    wb::NetConfigStore_SetShared(store);
    CallerExecutor caller;
    std::vector<uint32_t> reports;
    const sockaddr_storage address = _Address("10.77.1.1");
    NetworkReachabilityWatchPtr watch =
        NetworkReachability_StartWatch(NetworkReachability_CreateWithAddress(reinterpret_cast<const sockaddr*>(&address)),
                                       caller.executor(), [&](uint32_t flags) { reports.push_back(flags); });
    ASSERT_TRUE(watch);
    EXPECT_EQ(watch->flags(), 0u);
    // Asks the store, not the kernel, whether the link is up. A missing entry or a value that is
    // not a boolean counts as not active.
    auto linkActive = [&] {
      auto link = store->copyValue(wb::NetConfigKey_InterfaceState("wbv0", wb::kNetConfigEntity_Link));
      const wb::Value* active = link ? link->get(wb::kNetConfigKey_Active) : nullptr;
      return active && active->asBoolean() && active->asBoolean()->value();
    };

    ASSERT_TRUE(m_namespace.exec("ip link add wbv0 type veth peer name wbv1"));
    ASSERT_TRUE(m_namespace.exec("ip link set wbv1 up"));
    ASSERT_TRUE(m_namespace.exec("ip link set wbv0 up"));
    ASSERT_TRUE(m_namespace.exec("ip addr add 10.213.9.1/24 dev wbv0"));
    ASSERT_TRUE(m_namespace.exec("ip route add 10.77.0.0/16 via 10.213.9.2"));
    ASSERT_TRUE(caller.runUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, (std::vector<uint32_t>{kReachable}));

    ASSERT_TRUE(m_namespace.exec("ip link set wbv0 down"));
    ASSERT_TRUE(caller.runUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), 0u);

    ASSERT_TRUE(m_namespace.exec("ip link set wbv0 up"));
    // The kernel refuses a route over a link that is down, so the route is added again only once
    // the store shows the link active. The IPv4 address stayed on the interface and needs no
    // second command.
    ASSERT_TRUE(caller.runUntil(linkActive));
    ASSERT_TRUE(m_namespace.exec("ip route add 10.77.0.0/16 via 10.213.9.2"));
    ASSERT_TRUE(caller.runUntil([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.back(), kReachable);

    // The watch ends first, while the store and the executor it uses still exist.
    watch.reset();
    wb::NetConfigStore_SetShared(nullptr);
  }));
}
