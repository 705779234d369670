// Base stations entering and leaving the topology, their read results and
// the choice of password, on the engine with simulated base stations.
#include "topology/engine/topo_discovery_lifecycle_test_support.h"

#include "core/log/log.h"
#include "device/mxp/mxp_header.h"
#include "host/syslog/system_log.h"
#include "topology/nodes/topo_tree.h"

namespace {

using namespace topo_testing;

constexpr char kRouterPassword[] = "router-pw-8c1q";
constexpr char kOtherPassword[] = "unknown-pw-3zt9";

std::vector<std::string> Lines(const std::vector<std::string>& events, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : events) {
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

size_t IndexOf(const std::vector<std::string>& events, const std::string& line) {
  return static_cast<size_t>(std::find(events.begin(), events.end(), line) - events.begin());
}

using LifecycleRecords = LifecycleTest;

// A record during its station's probe replaces the record under probe and
// starts no second probe; removing the record then cancels the probe, whose
// late completion never registers the node.
TEST_F(LifecycleRecords, ARecordDuringAProbeReplacesItAndACancelledProbeNeverRegisters) {
  SimStation& box = addStation("Box", "02:60:00:00:00:01", "02:60:00:00:00:00", kRouterPassword);
  aimProbe("Box", "Nowhere._wavebox._tcp.local.%en0");  // resolves never: the probe stays in flight
  post(box.record.get());
  ASSERT_EQ(probesStarted(), 1);
  Ref<Dictionary> renamed = TopoLifecycle_MutableCopy(box.record.get());
  renamed->set("syVs", MakeString("7.9.2"));
  post(renamed.get());
  EXPECT_EQ(probesStarted(), 1);
  std::shared_ptr<TopoWaveboxDeviceNode> probing;
  onEngine([&] { probing = engine().m_connectivityCheckNodes.at(box.radioMAC); });
  ASSERT_TRUE(probing);
  EXPECT_EQ(Text(probing->info()->get("syVs")), "7.9.2");

  postRemoved(box.record.get());
  EXPECT_TRUE(waitFor([&] { return probing->info() == nullptr; })) << "the cancelled probe completes as a failure";
  drain();
  EXPECT_EQ(probing->connectivityCheckResult(), kMXPStatus_Cancelled);
  EXPECT_EQ(node(box.radioMAC), nullptr);
  EXPECT_TRUE(Lines(m_delegate.events(), "added 02:60").empty());
}

TEST_F(LifecycleRecords, AProbeThatFailsDropsTheNode) {
  SimStation& box = addStation("Box", "02:61:00:00:00:01", "02:61:00:00:00:00", kRouterPassword);
  aimProbe("Box", "127.0.0.1:1");
  post(box.record.get());
  EXPECT_TRUE(waitFor([&] {
    bool idle = false;
    engine().queueEngineWork(nullptr, [&] { idle = engine().m_connectivityCheckNodes.empty(); });
    drain();
    return idle;
  }));
  EXPECT_EQ(node(box.radioMAC), nullptr);
  // A later record starts a new probe, which may succeed.
  aimProbe("Box", box.sim->address());
  setKeychainPassword(box.radioMAC, kRouterPassword);
  EXPECT_TRUE(enter(box, kTopoConfigRead_OK));
}

// An unconfigured record of a station in the tree takes the station out of
// the tree (reported to be deleted) before its unconfigured entry is added.
TEST_F(LifecycleRecords, AnUnconfiguredRecordRemovesTheTreeNodeFirst) {
  SimStation& box = addStation("Box", "02:62:00:00:00:01", "02:62:00:00:00:00", kRouterPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  ASSERT_TRUE(enter(box, kTopoConfigRead_OK));
  Ref<Dictionary> unconfigured = TopoLifecycle_MutableCopy(box.record.get());
  unconfigured->get("txt")->asDictionary()->set("syFl", MakeString("0x40"));
  m_delegate.clear();
  post(unconfigured.get());
  const auto events = m_delegate.events();
  EXPECT_LT(IndexOf(events, "willDelete 02:62:00:00:00:01"), IndexOf(events, "unconfiguredAdded 02:62:00:00:00:01"));
  EXPECT_LT(IndexOf(events, "unconfiguredAdded 02:62:00:00:00:01"), events.size());
  EXPECT_EQ(node(box.radioMAC), nullptr);
}

// Remote and local records of one base station replace each other; a remote
// record of a station in the tree adds nothing.
TEST_F(LifecycleRecords, RemoteAndLocalRecordsReplaceEachOther) {
  SimStation& box = addStation("Box", "02:63:00:00:00:01", "02:63:00:00:00:00", kRouterPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  Ref<Dictionary> remote = TopoLifecycle_MutableCopy(box.record.get());
  remote->get("services")->asArray()->at(0)->asDictionary()->set("domain", MakeString("wavebox.example."));
  post(remote.get());
  EXPECT_EQ(m_delegate.count("remoteAdded 02:63:00:00:00:01"), 1u);
  ASSERT_TRUE(enter(box, kTopoConfigRead_OK));
  EXPECT_EQ(m_delegate.count("remoteRemoved 02:63:00:00:00:01"), 1u);
  onEngine([&] { EXPECT_TRUE(engine().m_remoteBaseStationNodes.empty()); });
  post(remote.get());
  EXPECT_EQ(m_delegate.count("remoteAdded 02:63:00:00:00:01"), 1u);
  onEngine([&] { EXPECT_TRUE(engine().m_remoteBaseStationNodes.empty()); });
}

// A remote entry leaves when its record goes away, the record matched by
// any of the four addresses of the entry's record.
TEST_F(LifecycleRecords, ARemoteEntryLeavesWithItsRecordByAnyOfItsAddresses) {
  for (const char* code : {"raMA", "raM2", "waMA", "laMA"}) {
    SCOPED_TRACE(code);
    SimStation& far = addStation("Far", "02:6A:00:00:00:01", "02:6A:00:00:00:00", kRouterPassword);
    Ref<Dictionary> remote = TopoLifecycle_MutableCopy(far.record.get());
    Dictionary* txt = remote->get("txt")->asDictionary();
    txt->set("raM2", MakeString("02:6A:00:00:00:02"));
    txt->set("laMA", MakeString("02:6A:00:00:00:03"));
    remote->get("services")->asArray()->at(0)->asDictionary()->set("domain", MakeString("wavebox.example."));
    post(remote.get());
    onEngine([&] { EXPECT_EQ(engine().m_remoteBaseStationNodes.size(), 1u); });
    // The removal names the station by one of the entry's addresses.
    Ref<Dictionary> removed = TopoLifecycle_MutableCopy(remote.get());
    removed->set("raMA", MakeString(Text(txt->get(code))));
    m_delegate.clear();
    postRemoved(removed.get());
    EXPECT_EQ(m_delegate.count("remoteRemoved 02:6A:00:00:00:01"), 1u);
    onEngine([&] { EXPECT_TRUE(engine().m_remoteBaseStationNodes.empty()); });
  }
}

// A removed record marks its node missing, once per "local." service; a
// node paused by a task keeps status 1 and only stops monitoring.
TEST_F(LifecycleRecords, RemovalsMarkMissingAndLeavePausedNodesPaused) {
  SimStation& box = addStation("Box", "02:64:00:00:00:01", "02:64:00:00:00:00", kRouterPassword);
  SimStation& paused = addStation("Paused", "02:65:00:00:00:01", "02:65:00:00:00:00", kRouterPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  setKeychainPassword(paused.radioMAC, kRouterPassword);
  auto boxNode = enter(box, kTopoConfigRead_OK);
  auto pausedNode = enter(paused, kTopoConfigRead_OK);
  ASSERT_TRUE(boxNode && pausedNode);

  Ref<Dictionary> twice = TopoLifecycle_MutableCopy(box.record.get());
  Dictionary* service = twice->get("services")->asArray()->at(0)->asDictionary();
  Ref<Dictionary> second = TopoLifecycle_MutableCopy(service);
  second->set("ifname", MakeString("wlan0"));
  twice->get("services")->asArray()->append(second);
  postRemoved(twice.get());
  EXPECT_EQ(m_delegate.count("missing 02:64:00:00:00:01"), 2u);
  EXPECT_EQ(boxNode->configReadStatus(), kTopoConfigRead_NotFound);
  bool hasRecord = true;
  TopoDiscoveryEngine::runOnMainAndWait([&] { hasRecord = boxNode->config()->hailnetRecord() != nullptr; });
  EXPECT_FALSE(hasRecord);

  onEngine([&] { engine().setConfigReadStatusForNode(kTopoConfigRead_Paused, pausedNode); });
  postRemoved(paused.record.get());
  EXPECT_EQ(pausedNode->configReadStatus(), kTopoConfigRead_Paused);
  EXPECT_EQ(m_delegate.count("missing 02:65:00:00:00:01"), 1u);
  EXPECT_FALSE(pausedNode->config()->isMonitoring());
  EXPECT_EQ(m_discovery->numPausedNodes(), 1);

  // The record again: a missing node is read again.
  post(box.record.get());
  EXPECT_TRUE(waitFor([&] { return boxNode->configReadStatus() == kTopoConfigRead_OK; }));
}

TEST_F(LifecycleRecords, RemovingANodeRehangsWhatWasBelowIt) {
  SimStation& top = addStation("Top", "02:66:00:00:00:01", "02:66:00:00:00:00", kRouterPassword);
  SimStation& below = addStation("Below", "02:67:00:00:00:01", "02:67:00:00:00:00", kRouterPassword);
  setKeychainPassword(top.radioMAC, kRouterPassword);
  setKeychainPassword(below.radioMAC, kRouterPassword);
  auto topNode = enter(top, kTopoConfigRead_OK);
  auto belowNode = enter(below, kTopoConfigRead_OK);
  onEngine([&] { attachChildDeviceToParentWithConnectionMedium(belowNode, topNode, kTopoConnectionMedium_Ethernet); });
  m_discovery->removeDeviceFromTreeAndRebuild(topNode);
  drain();
  EXPECT_EQ(node(top.radioMAC), nullptr);
  EXPECT_EQ(topNode->configReadStatus(), kTopoConfigRead_NotAttempted);
  EXPECT_EQ(m_delegate.count("willDelete 02:66:00:00:00:01"), 1u);
  ASSERT_TRUE(belowNode->parent());
  EXPECT_EQ(belowNode->parent()->parent(), m_discovery->internetNode()) << "re-hung below the Internet";
}

TEST_F(LifecycleRecords, AllAddressesOfAStationNormalizeToItsWANAddress) {
  SimStation& box = addStation("Box", "02:68:00:00:00:01", "02:68:00:00:00:00", kRouterPassword);
  box.record->get("txt")->asDictionary()->set("raM2", MakeString("02:68:00:00:00:02"));
  setKeychainPassword(box.radioMAC, kRouterPassword);
  ASSERT_TRUE(enter(box, kTopoConfigRead_OK));
  onEngine([&] {
    for (const char* mac : {"02:68:00:00:00:01", "02:68:00:00:00:02", "02:68:00:00:00:00"}) {
      EXPECT_EQ(lifecycle().normalizeAddressForTopo(mac), "02:68:00:00:00:00") << mac;
    }
  });
}

// The outward look-up waits for the engine, bounded, and refuses the main
// thread (which the engine waits for) and the engine queue.
TEST_F(LifecycleRecords, FindingByMACRefusesTheMainThreadAndTheEngineQueue) {
  SimStation& box = addStation("Box", "02:69:00:00:00:01", "02:69:00:00:00:00", kRouterPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  auto boxNode = enter(box, kTopoConfigRead_OK);
  EXPECT_EQ(lifecycle().findBaseStationNodeUsingMACAddress(box.radioMAC), nullptr);
  std::shared_ptr<TopoWaveboxDeviceNode> onQueue = boxNode;
  onEngine([&] { onQueue = lifecycle().findBaseStationNodeUsingMACAddress(box.radioMAC); });
  EXPECT_EQ(onQueue, nullptr);
  std::shared_ptr<TopoWaveboxDeviceNode> found;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    found = lifecycle().findBaseStationNodeUsingMACAddress("02:69:00:00:00:00");
    done.store(true);
  });
  EXPECT_TRUE(waitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(found, boxNode);
}

// A base station seen by a scan and by its unconfigured record is listed
// once, and so is one seen under another BSSID of its network name;
// products 3 and 102 never enter.
TEST_F(LifecycleRecords, AnUnconfiguredStationIsListedOnce) {
  SimStation& box = addStation("Box", "02:6B:00:00:00:01", "02:6B:00:00:00:00", kRouterPassword, 0x40);
  box.record->get("txt")->asDictionary()->set("raNm", MakeString("Box Setup"));
  const Ref<Dictionary> scanned = Params({{"BSSID", MakeString("02:6b:00:00:00:01")}, {"SSID_STR", MakeString("Box Setup")}});
  const Ref<Dictionary> otherRadio =
      Params({{"BSSID", MakeString("02:6B:00:00:00:09")}, {"SSID_STR", MakeString("Box Setup")}});
  std::string key;
  bool matched = true;
  onEngine([&] { matched = lifecycle().addUnconfiguredBaseStationKey(scanned.get(), &key); });
  EXPECT_FALSE(matched);
  EXPECT_EQ(key, "02:6b:00:00:00:01") << "the scan's own text";
  onEngine([&] { matched = lifecycle().addUnconfiguredBaseStationKey(otherRadio.get(), &key); });
  EXPECT_TRUE(matched);
  EXPECT_EQ(key, "02:6B:00:00:00:01") << "the entry's key";
  post(box.record.get());
  SimStation& legacy = addStation("Legacy", "02:6C:00:00:00:01", "02:6C:00:00:00:00", kRouterPassword, 0x40, 3);
  post(legacy.record.get());
  std::vector<std::string> keys;
  onEngine([&] {
    for (const auto& [entry, station] : engine().m_unconfiguredBaseStationNodes) keys.push_back(entry);
  });
  EXPECT_EQ(keys, std::vector<std::string>{"02:6B:00:00:00:01"});
  EXPECT_EQ(probesStarted(), 0) << "unconfigured records are never probed";
}

// --- Passwords ---

using LifecyclePasswords = LifecycleTest;

// Without a password to try a station stays unread (status 4) and offers the
// user to enter one; products this program does not configure are never read.
TEST_F(LifecyclePasswords, WithoutAPasswordTheStationAsksForOne) {
  SimStation& none = addStation("None", "02:70:00:00:00:01", "02:70:00:00:00:00", kOtherPassword);
  SimStation& legacy = addStation("Legacy", "02:71:00:00:00:01", "02:71:00:00:00:00", kOtherPassword, 0, 3);
  setKeychainPassword(legacy.radioMAC, kOtherPassword);
  auto noneNode = enter(none, kTopoConfigRead_NoStoredPassword);
  auto legacyNode = enter(legacy, kTopoConfigRead_NoStoredPassword);
  ASSERT_TRUE(noneNode && legacyNode);
  wb::ValuePtr value;
  EXPECT_EQ(noneNode->copyValueForSettingKey(&value, "enterBasePassword"), kMXPStatus_NoError);
  EXPECT_EQ(none.sim->loginCount(), 0);
  EXPECT_EQ(legacy.sim->loginCount(), 0) << "product 3 is never read, also with a password at hand";
}

// Passwords never reach the log, at the chattiest level either: the
// default device password, the keychain's and the propagated ones.
TEST_F(LifecyclePasswords, NoPasswordReachesTheLog) {
  MXPSetDefaultDevicePassword("factory-setting-pw-q7");
  SimStation& router = addStation("Router", "02:72:00:00:00:01", "02:72:00:00:00:00", kRouterPassword);
  SimStation& same = addStation("Same", "02:73:00:00:00:01", "02:73:00:00:00:00", kRouterPassword);
  SimStation& fresh = addStation("Fresh", "02:74:00:00:00:01", "02:74:00:00:00:00", "factory-setting-pw-q7", 0x2000);
  setKeychainPassword(router.radioMAC, kRouterPassword);
  SystemLogCapture log;
  LogUtils_ApplyConfigString(".*:level=all");
  auto sameNode = enter(same, kTopoConfigRead_NoStoredPassword);
  enter(router, kTopoConfigRead_OK);
  enter(fresh, kTopoConfigRead_OK);
  EXPECT_TRUE(waitFor([&] { return sameNode && sameNode->configReadStatus() == kTopoConfigRead_OK; }));
  drain();
  LogUtils_ApplyConfigString(".*:level=notice");
  MXPSetDefaultDevicePassword(nullptr);
  const std::vector<std::string> lines = log.texts();
  EXPECT_GT(lines.size(), 20u);
  for (const std::string& line : lines) {
    for (const char* secret : {kRouterPassword, "factory-setting-pw-q7"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// --- Read results ---

using LifecycleReads = LifecycleTest;

// A password that worked is offered to the stations still without one,
// which are then read without asking the user.
TEST_F(LifecycleReads, ASecondStationWithTheSamePasswordIsReadWithoutAPrompt) {
  SimStation& same = addStation("Same", "02:75:00:00:00:01", "02:75:00:00:00:00", kRouterPassword);
  auto sameNode = enter(same, kTopoConfigRead_NoStoredPassword);
  SimStation& router = addStation("Router", "02:76:00:00:00:01", "02:76:00:00:00:00", kRouterPassword);
  setKeychainPassword(router.radioMAC, kRouterPassword);
  enter(router, kTopoConfigRead_OK);
  EXPECT_TRUE(waitFor([&] {
    return sameNode->configReadStatus() == kTopoConfigRead_OK && sameNode->discoveryStatus() != kTopoDiscovery_New;
  }));
}

// The roles come from the station's settings; when the NAT setting cannot
// be read (here: the station was never read) the earlier roles stay.
TEST_F(LifecycleReads, TheRolesComeFromTheReadAndAFailedNATReadKeepsThem) {
  SimStation& box = addStation("Box", "02:77:00:00:00:01", "02:77:00:00:00:00", kRouterPassword);
  SimStation& unread = addStation("Unread", "02:79:00:00:00:01", "02:79:00:00:00:00", kOtherPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  auto boxNode = enter(box, kTopoConfigRead_OK);
  auto unreadNode = enter(unread, kTopoConfigRead_NoStoredPassword);
  ASSERT_TRUE(boxNode && unreadNode);
  EXPECT_TRUE(boxNode->hasEthernetConnection()) << "WAN link state 4";
  unreadNode->setIsNATRouter(true);
  unreadNode->setIsDHCPServer(true);
  unreadNode->setHasEthernetConnection(true);
  onEngine([&] { lifecycle().recordInterestingThingsAboutBase(unreadNode); });
  EXPECT_TRUE(unreadNode->isNATRouter());
  EXPECT_TRUE(unreadNode->isDHCPServer());
  EXPECT_TRUE(unreadNode->hasEthernetConnection());
}

// -6753 (the connection failed) has DNS-SD reconfirm the record and marks
// the station missing; another failure marks it failed, so that the user
// can enter the password; a paused station stays paused.
TEST_F(LifecycleReads, FailedReadsByStatus) {
  struct Case {
    const char* what;
    int32_t before;
    MXPStatus status;
    int32_t after;
    bool missing;
  } cases[] = {
      {"connection failed", kTopoConfigRead_InProgress, kMXPStatus_ConnectionFailed, kTopoConfigRead_NotFound, true},
      {"connection failed, paused", kTopoConfigRead_Paused, kMXPStatus_ConnectionFailed, kTopoConfigRead_NotFound, true},
      {"wrong password", kTopoConfigRead_InProgress, kMXPStatus_AuthRequired, kTopoConfigRead_Failed, false},
      {"wrong password, paused", kTopoConfigRead_Paused, kMXPStatus_AuthRequired, kTopoConfigRead_Paused, false},
      {"a refresh of a read station", kTopoConfigRead_OK, kMXPStatus_AuthRequired, kTopoConfigRead_OK, false},
  };
  SimStation& box = addStation("Box", "02:78:00:00:00:01", "02:78:00:00:00:00", kRouterPassword);
  setKeychainPassword(box.radioMAC, kRouterPassword);
  auto boxNode = enter(box, kTopoConfigRead_OK);
  ASSERT_TRUE(boxNode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_delegate.clear();
    const size_t reconfirmed = reconfirmedOf("Box");
    onEngine([&] {
      engine().setConfigReadStatusForNode(c.before, boxNode);
      lifecycle().readBSConfigResultReadyForController(c.status, boxNode);
    });
    EXPECT_EQ(boxNode->configReadStatus(), c.after);
    EXPECT_EQ(m_delegate.count("missing 02:78:00:00:00:01"), c.missing ? 1u : 0u);
    EXPECT_EQ(m_delegate.count("readError 02:78:00:00:00:01 " + std::to_string(c.status)),
              c.before == kTopoConfigRead_OK ? 0u : 1u);
    EXPECT_EQ(reconfirmedOf("Box") > reconfirmed, c.missing);
  }
  // Once discovery is paused a result changes nothing.
  onEngine([&] {
    engine().setConfigReadStatusForNode(kTopoConfigRead_InProgress, boxNode);
    engine().m_discoveryState.store(kTopoDiscoveryState_Paused);
    lifecycle().readBSConfigResultReadyForController(kMXPStatus_AuthRequired, boxNode);
  });
  EXPECT_EQ(boxNode->configReadStatus(), kTopoConfigRead_InProgress);
}

}  // namespace
