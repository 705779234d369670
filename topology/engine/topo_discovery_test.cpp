/*
 * Runs the discovery engine against a scripted network, a fake DNS-SD, recorded echo sockets and a
 * clock moved by hand. A test brings interfaces up, may save a topology for a network, makes an
 * engine and then compares the delegate's events and the engine's state with what is expected.
 * Work passes between the main thread and the engine queue, so each step is followed by a drain
 * before anything is checked. Two made-up networks, A and B, differ in their signature and hence
 * in their hash, which decides whether a link change restarts discovery and which saved file is
 * loaded.
 */
#include "topology/engine/topo_discovery.h"

#include "core/net/reachability.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/prefs/preferences.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/topo_delegate/recording_topo_delegate.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace {

using namespace topo_testing;

constexpr char kNetworkA[] = "IPv4.Router=10.1.2.1;IPv4.RouterHardwareAddress=00:AA:00:00:00:01";
constexpr char kNetworkB[] = "IPv4.Router=10.9.9.1;IPv4.RouterHardwareAddress=00:BB:00:00:00:01";
constexpr char kStationA[] = "00:11:22:33:44:01";
constexpr char kStationB[] = "00:11:22:33:44:02";

// Builds a link status of the nested form that the hash function reads, with the signature inside
// the IPv4 dictionary. Tests thus expect the value that the function itself computes, not a
// written-out number.
uint32_t HashOf(const char* signature) {
  Ref<Dictionary> ipv4 = Dictionary::create();
  ipv4->set(wb::kNetConfigKey_NetworkSignature, MakeString(signature));
  Ref<Dictionary> status = Dictionary::create();
  status->set(kNetworkLinkManager_LinkChangeKey_IPv4Dict, ipv4);
  return _NetworkLinkManager_GetNetworkSignatureAndHashIdentifier(status.get(), nullptr);
}

// Gives an empty list also when the folder does not exist, so "nothing saved" needs no separate
// check.
std::vector<std::string> SavedFiles() {
  std::string base;
  if (!TopoArchive_CopyBasePath(&base)) return {};
  std::vector<std::string> names;
  for (const QString& name : QDir(QString::fromStdString(base + "/SavedTopos")).entryList(QDir::Files)) {
    names.push_back(name.toStdString());
  }
  return names;
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with position 0 can match only at the start of the line, so this counts lines that begin
  // with the prefix and not those that merely contain it.
  return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// Holds the fakes, the engine and the helpers that keep both in step. SetUp makes no engine: a
// test first arranges the network, the preferences and the saved files, then calls makeEngine.
class TopoDiscoveryTest : public NodesTest {
 protected:
  // The saved topologies of the run's folders are the tests' own.
  static void RemoveSavedTopologies() {
    std::string base;
    ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
    QDir(QString::fromStdString(base)).removeRecursively();
  }
  void SetUp() override {
    NodesTest::SetUp();
    RemoveSavedTopologies();
    // The interfaces the scripted network brings up, as DNS-SD knows them.
    m_dnssd.addInterface(1, "en0");
    m_dnssd.addInterface(2, "en1");
    m_dnssd.addInterface(7, "en7");
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    // Must be set before an engine starts its monitoring, which reads the host name from these
    // preferences. The resolver below knows only this name.
    m_prefs->setValue(kTopoPrefs_ReachabilityHost, MakeString("internet.test").get());
    // The reachability target resolves only once a test lets it, to an
    // address on network A's subnet.
    m_previousResolver = NetworkReachability_SetResolver(
        [this](const std::string& name, std::vector<sockaddr_storage>* out) -> MXPStatus {
          // Until a test sets m_targetResolves, the lookup fails as not found and the Internet
          // node has no reachable target. The flag is atomic because the lookup need not run on
          // the main thread.
          if (name != "internet.test" || !m_targetResolves.load()) return kMXPStatus_NotFound;
          sockaddr_storage storage{};
          auto* address = reinterpret_cast<sockaddr_in*>(&storage);
          address->sin_family = AF_INET;
          inet_pton(AF_INET, "10.1.2.200", &address->sin_addr);
          out->push_back(storage);
          return kMXPStatus_NoError;
        });
    // Counts the same link notifications that the engine listens to, which gives the tests
    // something to wait for after a change of the network.
    m_linkToken = wb::NotificationCenter::Default().addObserver(kTopoLinkChangedNotification, nullptr, Executor(),
                                                                [this](const wb::Notification&) { ++m_linkPosts; });
  }
  void TearDown() override {
    // The engine goes first: it was given bare pointers to the preferences and the delegate, and
    // it still reports to the delegate as it is torn down.
    m_discovery.reset();
    wb::NotificationCenter::Default().removeObserver(m_linkToken);
    // The resolver is shared by the whole process and its lambda captures this fixture, so the
    // earlier one has to be put back.
    NetworkReachability_SetResolver(std::move(m_previousResolver));
    RemoveSavedTopologies();
    NodesTest::TearDown();
  }

  // --- The scripted network ---
  void bringUp(const char* service, const char* ifName, const char* address, const char* signature) {
    m_network.store().addService(service, ifName, wb::kNetConfigType_Ethernet);
    setNetwork(service, address, signature);
  }
  // Writes address and signature as one value and commits once, so that no state with only one of
  // them is seen. It does not wait; moveTo does.
  void setNetwork(const char* service, const char* address, const char* signature) {
    Ref<Dictionary> state = Dictionary::create();
    Ref<wb::Array> addresses = wb::Array::create();
    addresses->append(MakeString(address));
    state->set(wb::kNetConfigKey_Addresses, addresses);
    state->set(wb::kNetConfigKey_NetworkSignature, MakeString(signature));
    m_network.store().setValue(wb::NetConfigKey_ServiceState(service, wb::kNetConfigEntity_IPv4), state);
    m_network.store().commitChanges();
  }
  // Changes the network and waits until the engine has handled the link change.
  void moveTo(const char* service, const char* address, const char* signature) {
    // Read before the change, so a post that arrives at once still counts. With 3 posts so far,
    // the wait is for the 4th.
    const int posts = m_linkPosts.load();
    setNetwork(service, address, signature);
    waitForLinkPost(posts + 1);
  }
  void waitForLinkPost(int posts) {
    // The post shows only that the link monitor has spoken. The drain after it lets the engine
    // finish its own handling, including a restart.
    ASSERT_TRUE(SpinMainLoopUntil([&] { return m_linkPosts.load() >= posts; }));
    drain();
  }

  // --- A saved topology of one base station per network ---
  void saveTopology(const char* ifName, const char* signature, const char* stationMAC) {
    // Writes the file that an engine on this interface and network would look for. Path and
    // content use the same hash, so saving for two signatures on one interface gives two separate
    // files.
    TopoInfo info;
    info.interfaceName = ifName;
    info.displayName = ifName;
    info.internetNode = TopoInternetNode::create();
    info.internetNode->setInterface(ifName);
    auto station = StationNode("Office", stationMAC);
    station->setInterface(ifName);
    // The attachment puts a connection node between station and Internet node. A later test reads
    // the missing mark from that node.
    attachChildDeviceToParentWithConnectionMedium(station, info.internetNode, kTopoConnectionMedium_Ethernet);
    info.baseStationNodes = TopoStationsByMAC{{station->deviceIdentifier(), station}};
    std::string path;
    ASSERT_TRUE(TopoArchive_CopyFilePath(ifName, HashOf(signature), &path));
    ASSERT_EQ(TopoArchive_Write(path, info, HashOf(signature), signature, 0), kMXPStatus_NoError);
  }

  // --- The engine ---
  void makeEngine(bool withDelegate = true) {
    // The new engine is built before the assignment frees an earlier one. Tests that make several
    // engines therefore reset m_discovery first, so that two do not exist together.
    m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
    m_discovery->setDiscoveryOptions(0);
    if (withDelegate) m_discovery->setDelegate(&m_delegate);
  }
  TopoDiscoveryEngine& engine() { return m_discovery->engine(); }
  // Runs the main loop until the engine has nothing left to do.
  void drain() {
    // One round is not enough: events handled on the main loop can queue new engine work, which
    // the next round then waits for.
    for (int round = 0; round < 3; ++round) {
      // The flag is shared with the notify block, so it still exists if the wait fails and the
      // block runs only after this function has returned.
      auto empty = std::make_shared<std::atomic<bool>>(false);
      DispatchGroup_Notify(TopoDiscoveryEngine::engineGroup(), MainThreadExecutor(), [empty] { empty->store(true); });
      ASSERT_TRUE(SpinMainLoopUntil([&] { return empty->load(); }));
      QCoreApplication::processEvents();
    }
  }
  // Runs `step` as engine work and waits for it.
  void onEngine(std::function<void()> step) {
    // The drain means that `step` has normally run before this returns, which is why the tests can
    // pass lambdas that capture their locals by reference.
    engine().queueEngineWork(nullptr, std::move(step));
    drain();
  }
  void advance(ClockDuration duration) {
    // The clock is manual, so time passes only here. The drain lets the work of timers that came
    // due reach the delegate.
    m_clock.advance(duration);
    drain();
  }
  // Runs the main loop until the delegate has heard `line` `count` times.
  bool waitForEvent(const std::string& line, size_t count = 1) {
    // The count covers everything since the last clear of the delegate, so the line may have been
    // heard before the call.
    const bool heard = SpinMainLoopUntil([&] { return m_delegate.count(line) >= count; });
    drain();
    return heard;
  }
  // The naming service as its effects show it: each start opens the echo
  // socket, and the first start after a stop makes a new set of searches.
  int namingStarts() { return m_icmp.createCalls(); }
  // Counts one service type only, on the basis that each set of searches asks for it once.
  int namingSearchSets() { return Count(m_dnssd.history(), "request browse _handos._tcp.local"); }
  bool namingDiscovering() { return engine().m_netDeviceDiscovery && engine().m_netDeviceDiscovery->isDiscovering(); }
  // Drains the naming service's queue too.
  void drainNaming() {
    if (!engine().m_netDeviceDiscovery) return;
    bool done = false;
    // The naming service has a queue of its own that drain does not cover. The callback runs on
    // the main thread, like the check, so a plain bool is enough.
    engine().m_netDeviceDiscovery->notifyWhenQueuedWorkDone(MainThreadExecutor(), [&] { done = true; });
    ASSERT_TRUE(SpinMainLoopUntil([&] { return done; }));
    drain();
  }
  std::vector<std::string> stationKeys() {
    std::vector<std::string> keys;
    for (const auto& [key, node] : m_discovery->baseStationNodes()) keys.push_back(key);
    return keys;
  }

  // Members are destroyed in reverse order. The engine is declared last and so goes before the
  // delegate, the preferences and the fakes that it uses.
  ManualClock m_clock;
  ScriptedNetwork m_network;
  DNSSDFake m_dnssd;
  wb::testing::RecordingICMPBackend m_icmp;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  NetworkReachabilityResolver m_previousResolver;
  std::atomic<bool> m_targetResolves{false};
  wb::NotificationObserverToken m_linkToken = 0;
  std::atomic<int> m_linkPosts{0};
  RecordingTopoDelegate m_delegate;
  std::unique_ptr<TopoDiscovery> m_discovery;
};

// --- States ---

TEST_F(TopoDiscoveryTest, StateTable) {
  using Step = std::function<void()>;
  // The steps look up m_discovery when they run, not when they are made, so one set of steps
  // serves the new engine of each case.
  const Step start = [this] { m_discovery->startDiscovery(); };
  const Step pause = [this] { m_discovery->pauseDiscovery(); };
  const Step restart = [this] { m_discovery->restartDiscovery(); };
  // Gives en1 a link monitor without making it current. Without this the later switch would only
  // take the name and discovery would stay paused.
  const Step recordEn1 = [this] {
    engine().queueEngineWork(nullptr, [this] {
      const std::string name = "en1";
      engine().recordActiveInterface(&name);
    });
  };
  const Step switchToEn1 = [this] { m_discovery->setCurrentNetworkInterface("en1"); };
  struct Case {
    const char* what;
    std::vector<Step> before;
    Step event;
    TopoDiscoveryState to;
    int servicesStarted;  // by the event
    int servicesStopped;  // by the event
  };
  // The last two numbers count what the event alone causes. A restart while running gives 1 start
  // and 1 stop; the same restart after a pause gives 1 start and 0 stops, as the naming had
  // already ended.
  const Case cases[] = {
      {"0, start: services started", {}, start, kTopoDiscoveryState_Running, 1, 0},
      {"0, pause: nothing was started", {}, pause, kTopoDiscoveryState_Paused, 0, 0},
      {"0, pause, then start: every service starts", {pause}, start, kTopoDiscoveryState_Running, 1, 0},
      {"1, start again: only a link check", {start}, start, kTopoDiscoveryState_Running, 0, 0},
      {"1, pause", {start}, pause, kTopoDiscoveryState_Paused, 0, 1},
      {"1, teardown by a restart, then the start", {start}, restart, kTopoDiscoveryState_Running, 1, 1},
      {"2, start: services started again", {start, pause}, start, kTopoDiscoveryState_Running, 1, 0},
      {"2, restart", {start, pause}, restart, kTopoDiscoveryState_Running, 1, 0},
      {"2, pause: nothing done", {start, pause}, pause, kTopoDiscoveryState_Paused, 0, 0},
      {"2, interface switch: resumes", {start, recordEn1, pause}, switchToEn1, kTopoDiscoveryState_Running, 1, 0},
  };
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  bringUp("S1", "en1", "10.9.9.5", kNetworkB);
  // Both interfaces are up, so the recent network settles the choice on en0. The switch to en1 is
  // then a real switch.
  m_prefs->setValue(kTopoPrefs_RecentNetworks, TopoNetwork_RecentNetworksWith(nullptr, HashOf(kNetworkA), "en0").get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeEngine();
    for (const Step& step : c.before) step();
    drain();
    drainNaming();
    // The fakes outlive the cases and their counts keep growing, so each case compares with the
    // values taken just before its event.
    const int starts = namingStarts();
    const int searchSets = namingSearchSets();
    const bool wasNaming = namingDiscovering();
    c.event();
    drain();
    drainNaming();
    EXPECT_EQ(m_discovery->discoveryState(), c.to);
    EXPECT_EQ(namingStarts() - starts, c.servicesStarted);
    // A stop ends the naming, or shows as the new searches of the start after it.
    const int stops = wasNaming && (!namingDiscovering() || namingSearchSets() > searchSets) ? 1 : 0;
    EXPECT_EQ(stops, c.servicesStopped);
    // The naming, the browser session and the link observer are to exist exactly while the state
    // is Running.
    EXPECT_EQ(namingDiscovering(), c.to == kTopoDiscoveryState_Running);
    EXPECT_EQ(engine().m_mxpBrowserSession != nullptr, c.to == kTopoDiscoveryState_Running);
    EXPECT_EQ(engine().m_linkObserver != 0, c.to == kTopoDiscoveryState_Running);
    // Ends this engine before the next case builds its own.
    m_discovery.reset();
  }
}

// The counters have to be readable from the main thread without waiting for the engine queue,
// which is held up here on purpose.
TEST_F(TopoDiscoveryTest, CountsAnswerWhileTheEngineQueueIsBusy) {
  makeEngine();
  auto node = StationNode("Office", kStationA);
  onEngine([&] {
    engine().setConfigReadStatusForNode(kTopoConfigRead_Paused, node);
    engine().setConfigReadStatusForNode(kTopoConfigRead_Paused, node);  // counted twice
    engine().setRemoveOnTaskCompleteForNode(true, node);
  });
  TestLatch release;
  TestLatch busy;
  // Holds the engine queue until `release` is counted down. `busy` tells the test that the block
  // is really running, so the reads below meet an occupied queue.
  engine().queueEngineWork(nullptr, [&] {
    busy.countDown();
    release.waitFor(1);
  });
  ASSERT_TRUE(busy.waitFor(1));
  // The same node was set to paused twice, which makes 2: the counter follows the calls, not the
  // nodes.
  EXPECT_EQ(m_discovery->numPausedNodes(), 2);
  EXPECT_EQ(m_discovery->numNodesWaitingForRemoval(), 1);
  EXPECT_EQ(m_discovery->numNodesTooBusyToCancel(), 0);
  EXPECT_EQ(release.count(), 0);
  release.countDown();
  drain();
  // A single change to OK takes the count from 2 to 0, so it clears all the pauses of this node.
  onEngine([&] { engine().setConfigReadStatusForNode(kTopoConfigRead_OK, node); });
  EXPECT_EQ(m_discovery->numPausedNodes(), 0);
}

// --- Delegate ---

TEST_F(TopoDiscoveryTest, ReportsSaveUnlessTheNodeIsOnThePlaceholderAlsoWithoutDelegate) {
  for (bool withDelegate : {true, false}) {
    SCOPED_TRACE(withDelegate ? "with a delegate" : "without a delegate");
    RemoveSavedTopologies();
    m_delegate.clear();
    makeEngine(withDelegate);  // no interface: the topology lives on the placeholder
    onEngine([&] { engine().internetNode(); });
    EXPECT_TRUE(SavedFiles().empty());
    using Report = void (TopoDiscoveryEngine::*)(const TopoNodePtr&);
    // The three reports share one signature and are tried in turn on a node of the placeholder
    // interface. None of them may write a file.
    const Report reports[] = {&TopoDiscoveryEngine::invokeDelegateWithTopologyNodeWasAdded,
                              &TopoDiscoveryEngine::invokeDelegateWithTopologyNodeWasChanged,
                              &TopoDiscoveryEngine::invokeDelegateWithTopologyNodeHasGoneMissing};
    for (Report report : reports) {
      auto placeholder = StationNode("Attic", kStationA);
      placeholder->setInterface(kTopoPlaceholderInterface);
      onEngine([&] { (engine().*report)(placeholder); });
      EXPECT_TRUE(SavedFiles().empty());
    }
    auto named = StationNode("Office", kStationB);
    named->setInterface("en0");
    onEngine([&] { engine().invokeDelegateWithTopologyNodeWasAdded(named); });
    // A node on a named interface triggers the save, and it does so in the second pass too, where
    // no delegate is set.
    EXPECT_EQ(SavedFiles().size(), 1u);
    onEngine([&] { engine().invokeDelegateWithTopologyNodeWillBeDeleted(named); });
    // Six events: the Internet node added, the three placeholder reports, the named station added
    // and its coming deletion. Without a delegate none are recorded, though the file was still
    // written.
    EXPECT_EQ(m_delegate.events().size(), withDelegate ? 6u : 0u);
    m_discovery.reset();
  }
}

TEST_F(TopoDiscoveryTest, DelegateHearsOnTheMainThreadInOrderWhileTheEngineWaits) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  makeEngine();
  size_t stationsSeenAtDestroy = 0;
  // Runs inside the delegate call on the main thread, while the engine waits for it to return. The
  // station count is thus taken in the middle of the teardown.
  m_delegate.setOnEvent([&](const std::string& line) {
    if (line == "destroyTree") stationsSeenAtDestroy = m_discovery->baseStationNodes().size();
  });
  m_discovery->startDiscovery();
  drain();
  m_discovery->restartDiscovery();
  drain();
  // The callback uses a local and m_discovery, and the engine's end reports destroyTree once more.
  // It must be gone before TearDown.
  m_delegate.setOnEvent(nullptr);
  EXPECT_TRUE(m_delegate.allOnMainThread());
  // The teardown waits on the main thread: its registries are whole until the delegate returns.
  EXPECT_EQ(stationsSeenAtDestroy, 1u);
  const std::vector<std::string> events = m_delegate.events();
  // Searches from the back for the teardown of the restart, as an earlier one may be in the list.
  // base() of a reverse iterator points one past the element found, so the copy below starts with
  // the first event after destroyTree.
  auto destroy = std::find(events.rbegin(), events.rend(), "destroyTree");
  ASSERT_NE(destroy, events.rend());
  const std::vector<std::string> afterRestart(destroy.base(), events.end());
  // The saved topology is shown before the delegate is asked whether discovery may run.
  EXPECT_EQ(afterRestart, (std::vector<std::string>{"interfaceAdded en0 en0", "added Internet",
                                                    std::string("added ") + kStationA, "okToRun yes"}));
}

// --- Interface and network identity ---

TEST_F(TopoDiscoveryTest, TwoInterfacesStartOnTheMostRecentPair) {
  // Each call puts its pair at the front, so the one added last, network A on en1, is the most
  // recent. Both pairs match a live interface, so only their order can decide.
  Ref<wb::Array> recent = TopoNetwork_RecentNetworksWith(nullptr, HashOf(kNetworkB), "en0");
  recent = TopoNetwork_RecentNetworksWith(recent.get(), HashOf(kNetworkA), "en1");
  m_prefs->setValue(kTopoPrefs_RecentNetworks, recent.get());
  bringUp("S0", "en0", "10.9.9.5", kNetworkB);
  bringUp("S1", "en1", "10.1.2.5", kNetworkA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  EXPECT_EQ(m_discovery->currentNetworkInterface(), "en1");
  wb::ValuePtr stored = m_prefs->copyValue(kTopoPrefs_RecentNetworks);
  ASSERT_TRUE(stored && stored->asArray());
  EXPECT_EQ(stored->asArray()->count(), 2u);  // the chosen pair moved to the front once
  const Dictionary* first = stored->asArray()->at(0)->asDictionary();
  // The front entry must hold the hash and the interface of the pair that was chosen, not just one
  // of them.
  EXPECT_EQ(first->get(kTopoPrefs_RecentNetworks_Hash)->asNumber()->uint64Value(), HashOf(kNetworkA));
  EXPECT_EQ(Text(first->get(kTopoPrefs_RecentNetworks_Interface)), "en1");
}

TEST_F(TopoDiscoveryTest, LinkChangesOfTheCurrentInterface) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  ASSERT_EQ(m_discovery->discoveryState(), kTopoDiscoveryState_Running);
  // A restart tears the topology down, so the number of destroyTree events shows whether a link
  // change was acted on.
  auto destroys = [&] { return m_delegate.count("destroyTree"); };
  const size_t atStart = destroys();

  // The same network at another address: the hashes match.
  moveTo("S0", "10.1.2.6", kNetworkA);
  EXPECT_EQ(destroys(), atStart);

  // The delegate says no: the old topology stays and the old hash is kept.
  m_delegate.scriptOkToRun({false});
  moveTo("S0", "10.9.9.5", kNetworkB);
  EXPECT_EQ(destroys(), atStart);
  EXPECT_EQ(engine().m_identity.lastGoodNetworkHash(), HashOf(kNetworkA));
  // Back on A, the hash still matches because the refusal kept it. Had B's hash been stored at the
  // refusal, this move would look like a change and restart discovery.
  moveTo("S0", "10.1.2.5", kNetworkA);
  EXPECT_EQ(destroys(), atStart);
  moveTo("S0", "10.9.9.5", kNetworkB);
  EXPECT_EQ(destroys(), atStart + 1);
  EXPECT_EQ(engine().m_identity.lastGoodNetworkHash(), HashOf(kNetworkB));

  // Hash 0 while a node is paused (a task runs) tears nothing down.
  auto node = StationNode("Office", kStationA);
  // The number of paused nodes is one of the inputs to the check for a changed network.
  onEngine([&] { engine().setConfigReadStatusForNode(kTopoConfigRead_Paused, node); });
  const int posts = m_linkPosts.load();
  // Taking the service down leaves no signature, so there is no network to compare with. moveTo
  // does not fit here, hence the separate count and wait.
  m_network.takeDown("S0");
  waitForLinkPost(posts + 1);
  EXPECT_EQ(destroys(), atStart + 1);
}

// en7 is known to DNS-SD but was never recorded by the engine, so it has no link status. The
// switch stops after taking the name.
TEST_F(TopoDiscoveryTest, SwitchingToAnUnrecordedInterfaceOnlyRenames) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  const size_t events = m_delegate.events().size();
  m_discovery->setCurrentNetworkInterface("en7");
  drain();
  EXPECT_EQ(m_discovery->currentNetworkInterface(), "en7");
  // An unchanged number shows that nothing was torn down, announced or removed.
  EXPECT_EQ(m_delegate.events().size(), events);
  EXPECT_EQ(m_discovery->discoveryState(), kTopoDiscoveryState_Running);
}

// With no delegate to ask, discovery counts as allowed, and a change from A to B restarts it like
// any other.
TEST_F(TopoDiscoveryTest, WithoutDelegateALinkChangeRestarts) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  makeEngine(false);
  m_discovery->startDiscovery();
  drain();
  drainNaming();
  ASSERT_EQ(namingStarts(), 1);
  moveTo("S0", "10.9.9.5", kNetworkB);
  drainNaming();
  EXPECT_EQ(namingSearchSets(), 2);  // stopped, then started again
  EXPECT_EQ(namingStarts(), 2);
  EXPECT_TRUE(namingDiscovering());
  EXPECT_EQ(engine().m_identity.lastGoodNetworkHash(), HashOf(kNetworkB));
}

// en1 is only watched, not used. Its link changes go to the delegate as added and removed, while
// discovery stays on en0.
TEST_F(TopoDiscoveryTest, OtherInterfacesAreReportedAsTheyComeAndGo) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  bringUp("S1", "en1", "10.9.9.5", kNetworkB);
  // Ensures that en0 is chosen at the start. If en1 were current, its changes would be handled as
  // changes of the network instead.
  m_prefs->setValue(kTopoPrefs_RecentNetworks, TopoNetwork_RecentNetworksWith(nullptr, HashOf(kNetworkA), "en0").get());
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  onEngine([&] {
    const std::string name = "en1";
    engine().recordActiveInterface(&name);
  });
  // The first recording announces the interface itself, before its link has changed at all.
  EXPECT_EQ(m_delegate.count("interfaceAdded en1 en1"), 1u);
  const size_t destroys = m_delegate.count("destroyTree");
  int posts = m_linkPosts.load();
  m_network.takeDown("S1");
  waitForLinkPost(posts + 1);
  EXPECT_EQ(m_delegate.count("interfaceRemoved en1"), 1u);
  posts = m_linkPosts.load();
  setNetwork("S1", "10.9.9.5", kNetworkB);
  waitForLinkPost(posts + 1);
  // The second of the two comes from the link state returning to 1, not from a new recording.
  EXPECT_EQ(m_delegate.count("interfaceAdded en1 en1"), 2u);
  EXPECT_EQ(m_delegate.count("destroyTree"), destroys) << "another interface leaves the topology alone";
  EXPECT_EQ(m_discovery->currentNetworkInterface(), "en0");
}

// Stations in each listed read status are registered, then the engine is asked to complete the
// unread ones. Only three statuses may lead to a new read.
TEST_F(TopoDiscoveryTest, UnreadStationsAreKicked) {
  makeEngine();
  const int32_t statuses[] = {kTopoConfigRead_OK, kTopoConfigRead_Paused, kTopoConfigRead_NotAttempted,
                              kTopoConfigRead_InProgress, kTopoConfigRead_NoStoredPassword, kTopoConfigRead_Failed,
                              kTopoConfigRead_NotFound, kTopoConfigRead_Unarchived};
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> nodes;
  for (int32_t status : statuses) {
    char mac[18];
    // The status serves as the last byte of the address, so each station gets its own key. The
    // buffer holds 17 characters and the closing zero.
    std::snprintf(mac, sizeof(mac), "00:11:22:33:55:%02X", status);
    nodes.push_back(StationNode("Base", mac));
    nodes.back()->setConfigReadStatus(status);
  }
  onEngine([&] {
    // Only registered stations are in the engine's tree, and registration is engine work like any
    // other change to it.
    for (const auto& node : nodes) engine().registerBaseStationNode(node->deviceIdentifier(), node);
  });
  m_discovery->completeDiscoveryForUnreadDevices();
  drain();
  // Not attempted, no stored password and failed: a read is started for each
  // (here without a password, which none of them has); the others stay.
  for (size_t index = 0; index < nodes.size(); ++index) {
    const int32_t before = statuses[index];
    const bool kicked = before == kTopoConfigRead_NotAttempted || before == kTopoConfigRead_NoStoredPassword ||
                        before == kTopoConfigRead_Failed;
    EXPECT_EQ(nodes[index]->configReadStatus(), kicked ? kTopoConfigRead_InProgress : before) << before;
  }
}

// The engine starts the naming service on its interface; the device records
// it learns reach the engine's list, which a pause empties as it stops the
// naming.
TEST_F(TopoDiscoveryTest, NamingRecordsReachTheEngineWhileDiscoveryRuns) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  drainNaming();
  ASSERT_TRUE(namingDiscovering());
  // Reads the engine's list as engine work and returns plain text lines, so the test never holds
  // the records themselves.
  const auto records = [this] {
    std::vector<std::string> lines;
    onEngine([&] {
      for (const auto& record : engine().m_tree.networkDeviceInfo().all()) {
        lines.push_back(Text(record->get(kNetworkDeviceInfoKey_Name)) + "|" +
                        Text(record->get(kNetworkDeviceInfoKey_Model)) + "|" +
                        Text(record->get(kNetworkDeviceInfoKey_IPv4Addresses)));
      }
    });
    return lines;
  };
  m_dnssd.addAddress(1, "johns-phone.local", "10.1.2.40");
  m_dnssd.addService(1, "Johns Phone", "_handos._tcp", "local", "johns-phone.local", 62078, "");
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !records().empty(); }));
  // The name is the first part of the host name johns-phone.local, not the service title "Johns
  // Phone".
  EXPECT_EQ(records(), std::vector<std::string>{"johns-phone|Pocketa|10.1.2.40"});

  m_discovery->pauseDiscovery();
  drain();
  drainNaming();
  EXPECT_FALSE(namingDiscovering());
  // A second device appears after the pause. The empty list at the end shows that the old record
  // was cleared and that this one did not get through.
  m_dnssd.addAddress(1, "tablet.local", "10.1.2.41");
  m_dnssd.addService(1, "Tablet", "_handos._tcp", "local", "tablet.local", 62078, "");
  drainNaming();
  EXPECT_TRUE(records().empty());
}

// --- Saved topology at start and the start timers ---

TEST_F(TopoDiscoveryTest, RestoredStationsGoMissingAfterFiveSecondsAndNoDevicesIsReportedOnce) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  const std::string station = kStationA;
  ASSERT_EQ(m_delegate.count("added " + station), 1u);
  auto restored = m_discovery->baseStationNodes().at(station);
  // Shows that the station came from the file and has not been found on the network.
  EXPECT_EQ(restored->configReadStatus(), kTopoConfigRead_Unarchived);
  EXPECT_EQ(restored->owner(), &engine());

  advance(std::chrono::milliseconds(4900));
  EXPECT_EQ(m_delegate.count("missing " + station), 0u);
  // 4900 ms and 200 ms make 5100 ms, just past the five seconds. The step before it stops short of
  // them, so the timer is pinned down from both sides.
  advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(waitForEvent("missing " + station));
  EXPECT_EQ(restored->configReadStatus(), kTopoConfigRead_NotFound);
  // The missing mark is kept on the connection above the station, not only in the station's own
  // read status.
  auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(restored->parent());
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->downstreamDeviceMissing());

  EXPECT_EQ(m_delegate.count("noDevicesFoundYet"), 0u);
  // Brings the time to 10.1 seconds. The notice was not yet out at 5.1, so it comes between these
  // two points.
  advance(std::chrono::seconds(5));
  EXPECT_TRUE(waitForEvent("noDevicesFoundYet"));
  // Another 30 seconds must bring neither notice again: both timers fire once per start.
  advance(std::chrono::seconds(30));
  EXPECT_EQ(m_delegate.count("noDevicesFoundYet"), 1u);
  EXPECT_EQ(m_delegate.count("missing " + station), 1u);
}

// The pause comes after 2 seconds, before either timer is due. The 30 seconds that follow would
// have been enough for both.
TEST_F(TopoDiscoveryTest, APauseCancelsBothStartTimers) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  advance(std::chrono::seconds(2));
  m_discovery->pauseDiscovery();
  drain();
  advance(std::chrono::seconds(30));
  EXPECT_TRUE(m_delegate.eventsStartingWith("missing").empty());
  EXPECT_EQ(m_delegate.count("noDevicesFoundYet"), 0u);
}

// --- End to end: two networks ---

TEST_F(TopoDiscoveryTest, EachNetworkShowsItsOwnSavedTopology) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  // Same interface, other network: the two files differ only by the hash, so it alone decides
  // which station is shown.
  saveTopology("en0", kNetworkB, kStationB);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  EXPECT_EQ(stationKeys(), std::vector<std::string>{kStationA});

  m_delegate.clear();
  moveTo("S0", "10.9.9.5", kNetworkB);
  EXPECT_EQ(stationKeys(), std::vector<std::string>{kStationB});
  std::vector<std::string> events = m_delegate.events();
  auto destroy = std::find(events.begin(), events.end(), "destroyTree");
  auto added = std::find(events.begin(), events.end(), std::string("added ") + kStationB);
  // Compares positions in one list: the old tree has to be gone before the station of the new
  // network is announced.
  EXPECT_LT(destroy, added);
  EXPECT_EQ(m_discovery->internetNode()->interface(), "en0");

  m_delegate.clear();
  moveTo("S0", "10.1.2.5", kNetworkA);
  EXPECT_EQ(stationKeys(), std::vector<std::string>{kStationA});
  // The file of network A has outlived the move to B, so coming back shows its station again,
  // restored from the archive and without B's.
  EXPECT_EQ(m_delegate.count(std::string("added ") + kStationA), 1u);
  EXPECT_EQ(m_delegate.count(std::string("added ") + kStationB), 0u);
  EXPECT_EQ(m_discovery->baseStationNodes().at(kStationA)->configReadStatus(), kTopoConfigRead_Unarchived);
}

// The network has not changed, so an ordinary link check would leave everything as it is. The
// forced refresh must still tear down and rebuild once, and keep the same hash.
TEST_F(TopoDiscoveryTest, AForcedRefreshRebuildsTheTopologyOfTheSameNetwork) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  m_delegate.clear();
  m_discovery->refreshCurrentTopoForNoGoodReasonBecauseIWasToldToDoThis();
  drain();
  EXPECT_EQ(m_delegate.count("destroyTree"), 1u);
  EXPECT_EQ(m_delegate.count(std::string("added ") + kStationA), 1u);
  EXPECT_EQ(engine().m_identity.lastGoodNetworkHash(), HashOf(kNetworkA));
  EXPECT_NE(engine().m_mxpBrowserSession, nullptr);
  EXPECT_EQ(m_discovery->discoveryState(), kTopoDiscoveryState_Running);
}

// --- Reachability ---

TEST_F(TopoDiscoveryTest, InternetReachabilityFollowsTheTargetSetting) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  // Set before discovery starts, so that the first lookup already finds the target.
  m_targetResolves.store(true);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  EXPECT_EQ(engine().reachabilityHostName(), "internet.test");
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    // The answer reaches the Internet node through engine work, so each check first lets that work
    // finish.
    drain();
    return m_discovery->internetNode() && m_discovery->internetNode()->connected();
  }));
  EXPECT_EQ(m_delegate.count("changed Internet"), 1u);
  // A change notice with the same answer reports nothing.
  onEngine([&] {
    ReachabilityRef shared = Reachability::sharedReachabilityWithHostName();
    ASSERT_TRUE(shared);
    // The shared object is passed as the sender because a notice from any other is ignored, and
    // the test would then prove nothing.
    engine().networkReachabilityChangedInternal(shared.get());
    engine().syncInternetNodeConnectionStatus();
  });
  EXPECT_EQ(m_delegate.count("changed Internet"), 1u);
  // The host name is read from the preferences at each call, so removing the value takes effect at
  // once, without a new engine.
  m_prefs->setValue(kTopoPrefs_ReachabilityHost, nullptr);
  EXPECT_EQ(engine().reachabilityHostName(), kTopoReachabilityHostDefault);
}

// --- Waits of the main thread ---

TEST_F(TopoDiscoveryTest, MoveSavedToposMovesTheFolderAfterQueuedWork) {
  saveTopology("en0", kNetworkA, kStationA);
  std::string base;
  ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
  std::vector<std::string> faults;
  // Collects the names of callers that make the main thread wait for the engine when they are not
  // allowed to.
  TopoDiscovery_SetMainThreadWaitFaultHandler([&](const char* caller) { faults.emplace_back(caller); });
  TopoDiscovery::moveSavedTopos();
  // The folder is renamed, not emptied: the old name is gone and exactly one folder with a suffix
  // has taken its place.
  EXPECT_FALSE(QDir(QString::fromStdString(base + "/SavedTopos")).exists());
  EXPECT_EQ(QDir(QString::fromStdString(base)).entryList({"SavedTopos-*"}, QDir::Dirs).size(), 1);
  EXPECT_TRUE(faults.empty());

  // Any other wait of the main thread for the engine is a fault, still bounded.
  EXPECT_TRUE(TopoDiscovery_WaitForEngine("findBaseStationNodeUsingMACAddress", false, std::chrono::seconds(1)));
  EXPECT_EQ(faults, std::vector<std::string>{"findBaseStationNodeUsingMACAddress"});
  // The handler writes to a local vector, so it must not stay set after the test.
  TopoDiscovery_SetMainThreadWaitFaultHandler(nullptr);
}

// The engine queue is blocked while the main thread asks for the move. The call must return at its
// time limit, and the move must still happen once the queue is free.
TEST_F(TopoDiscoveryTest, MoveSavedToposGivesUpWaitingAtItsBound) {
  saveTopology("en0", kNetworkA, kStationA);
  std::string base;
  ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
  // No engine is made in this test, so the queues have to be set up before work can be put on
  // them.
  TopoDiscoveryEngine::initalizeQueues();
  TestLatch release;
  DispatchGroup_Async(TopoDiscoveryEngine::engineGroup(), TopoDiscoveryEngine::engineQueue(),
                      [&] { release.waitFor(1); });
  std::atomic<bool> returned{false};
  // The main thread is stuck in the wait and cannot move the manual clock itself. This thread
  // moves it on by one second after every short pause, until the call has returned.
  std::thread clockMover([&] {
    // Never counted down, so waiting on it is simply a pause of 5 ms.
    TestLatch never;
    while (!returned.load()) {
      m_clock.advance(std::chrono::seconds(1));
      never.waitFor(1, std::chrono::milliseconds(5));
    }
  });
  TopoDiscovery::moveSavedTopos();
  returned.store(true);
  clockMover.join();
  EXPECT_TRUE(QDir(QString::fromStdString(base + "/SavedTopos")).exists());  // still queued
  // Frees the queue. The move that the caller stopped waiting for was not cancelled and now runs.
  release.countDown();
  drain();
  EXPECT_FALSE(QDir(QString::fromStdString(base + "/SavedTopos")).exists());
}

// The engine needs the main thread for a delegate call at the moment the main thread is busy
// releasing it. The release has to serve that call, or both would wait for each other.
TEST_F(TopoDiscoveryTest, ReleasingTheEngineOnTheMainThreadWhileItCallsTheDelegate) {
  bringUp("S0", "en0", "10.1.2.5", kNetworkA);
  saveTopology("en0", kNetworkA, kStationA);
  makeEngine();
  m_discovery->startDiscovery();
  drain();
  m_delegate.clear();
  TestLatch entered;
  // The engine is about to wait for the main thread in a delegate call as
  // the engine is released there.
  TopoDiscoveryEngine* inner = &engine();
  // Captures the engine's address, since m_discovery is being reset on the main thread and
  // engine() could no longer be used here.
  inner->queueEngineWork(nullptr, [inner, &entered] {
    entered.countDown();
    inner->invokeDelegateWithTopologyNodeWasChanged(inner->internetNode());
  });
  // The reset must not start before the engine is inside this work. The main loop is not run in
  // between, so the delegate call is left for the release to handle.
  ASSERT_TRUE(entered.waitFor(1));
  m_discovery.reset();
  EXPECT_TRUE(m_delegate.allOnMainThread());
  // The change that was under way is delivered first and the teardown after it; neither is lost.
  EXPECT_EQ(m_delegate.events(), (std::vector<std::string>{"changed Internet", "destroyTree"}));
}

}  // namespace
