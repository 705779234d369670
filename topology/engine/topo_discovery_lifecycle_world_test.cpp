// Base stations entering the topology end to end: the simulated network
// world publishes simulated base stations through the fake DNS-SD on the
// host's wired network, the engine browses, probes, picks passwords and
// reads them with real setup controllers.
#include "topology/engine/topo_discovery.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "core/log/log.h"
#include "device/mxp/mxp_types.h"
#include "host/activity/process_activity.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "settings/settings_table.h"
#include "setup/controllers/wb_setup_controller.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/network_world/network_world.h"
#include "testing/topo_delegate/recording_topo_delegate.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"
#include "topology/engine/topo_world_test_support.h"
#include "topology/engine/topo_disk_task_controller.h"
#include "topology/engine/topo_software_update.h"
#include "update/software_update_utilities.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr char kHomePassword[] = "home-pw-k2v8";
constexpr char kTypedPassword[] = "typed-pw-9m4x";

class LifecycleWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    topo_testing::RegisterWorldEngineServices(m_activities);
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    // The host's wired network, whose router is the router base station.
    m_world.addHostWiredNetwork("02:90:00:00:00:00");
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
  }
  void TearDown() override {
    m_discovery.reset();
    m_world.tearDown();
    topo_testing::UnregisterWorldEngineServices();
  }

  NetworkWorld::Station& addStation(const char* name, const char* radioMAC, const char* wanMAC, const char* password) {
    StationConfig config;
    config.name = name;
    config.networkName = std::string(name) + " Net";
    config.radioMAC = radioMAC;
    config.wanMAC = wanMAC;
    config.adminPassword = password;
    config.reach = StationConfig::Reach::Wired;
    config.fixture = "basestation_default_host";
    return m_world.addStation(config);
  }
  std::shared_ptr<TopoWaveboxDeviceNode> node(const std::string& key) {
    auto stations = m_discovery->baseStationNodes();
    auto found = stations.find(key);
    return found == stations.end() ? nullptr : found->second;
  }
  int32_t status(const std::string& key) {
    auto station = node(key);
    return station ? station->configReadStatus() : -1;
  }
  bool waitFor(const std::function<bool()>& done) { return topo_testing::WaitServingMainLoop(done); }

  wb::testing::RecordingICMPBackend m_icmp;  // naming pings nobody
  NetworkWorld m_world;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  std::shared_ptr<wb::ProcessActivityFake> m_activities = std::make_shared<wb::ProcessActivityFake>();
  RecordingTopoDelegate m_delegate;
  std::unique_ptr<TopoDiscovery> m_discovery;
};

TEST_F(LifecycleWorldTest, StationsEnterAreReadPausedAndGoMissing) {
  NetworkWorld::Station& router = addStation("Router", "02:90:00:00:00:01", "02:90:00:00:00:00", kHomePassword);
  NetworkWorld::Station& same = addStation("Same", "02:91:00:00:00:01", "02:91:00:00:00:00", kHomePassword);
  NetworkWorld::Station& other = addStation("Other", "02:92:00:00:00:01", "02:92:00:00:00:00", kTypedPassword);
  NetworkWorld::Station& dead = addStation("Dead", "02:93:00:00:00:01", "02:93:00:00:00:00", kHomePassword);
  dead.sim->stop();  // published, but nothing listens
  {
    auto keychain = KeychainWrapper::keychainWrapperWithMACAddress("02:90:00:00:00:00");
    ASSERT_TRUE(keychain);
    ASSERT_EQ(keychain->addGenericPasswordWithLabelAndDescription(kHomePassword, "Router", "base station password"),
              kMXPStatus_NoError);
  }
  m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
  m_discovery->setDiscoveryOptions(0);
  m_discovery->setDelegate(&m_delegate);
  m_discovery->startDiscovery();

  // 1. They enter; the router is read with its keychain password, the
  // second with the password that worked on the router.
  ASSERT_TRUE(waitFor([&] { return status(router.config.radioMAC) == kTopoConfigRead_OK; }))
      << "router " << status(router.config.radioMAC);
  ASSERT_TRUE(waitFor([&] { return status(same.config.radioMAC) == kTopoConfigRead_OK; }))
      << "same " << status(same.config.radioMAC);
  EXPECT_TRUE(node(router.config.radioMAC)->isPrimaryNATRouter() || node(router.config.radioMAC)->parent());

  // 2. The third, once the propagated password failed, asks for one.
  // Each read that succeeds offers its password again: wait until no read
  // runs any more.
  const auto settled = [&] {
    auto station = node(other.config.radioMAC);
    return station && station->configReadStatus() == kTopoConfigRead_Failed && !station->config()->busy() &&
           DispatchGroup_Wait(TopoDiscoveryEngine::engineGroup(), ClockDuration::zero()) == kMXPStatus_NoError;
  };
  ASSERT_TRUE(waitFor(settled)) << "other " << status(other.config.radioMAC);
  auto otherNode = node(other.config.radioMAC);
  wb::ValuePtr prompt;
  EXPECT_EQ(otherNode->copyValueForSettingKey(&prompt, "enterBasePassword"), kMXPStatus_NoError);
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    otherNode->config()->setValueForBSSetting(MakeString(kTypedPassword).get(), MXPCode("bsDP"));
  });
  m_discovery->completeDiscoveryForBaseStation(otherNode);
  EXPECT_TRUE(waitFor([&] { return otherNode->configReadStatus() == kTopoConfigRead_OK; }));

  // A record that resolves where nothing listens never enters.
  EXPECT_EQ(node(dead.config.radioMAC), nullptr);

  // 3. A restart pauses the router and releases it.
  auto routerNode = node(router.config.radioMAC);
  MXPStatus restart = -1;
  TopoDiscoveryEngine::runOnMainAndWait([&] { restart = routerNode->config()->taskRestartAsync(); });
  ASSERT_EQ(restart, kMXPStatus_NoError);
  EXPECT_TRUE(waitFor([&] { return m_discovery->numPausedNodes() == 1; }));
  EXPECT_EQ(m_activities->held(), 1u);
  // The device restarts; the task waits for it on the test clock.
  const auto released = [&] { return m_discovery->numPausedNodes() == 0 && m_activities->held() == 0; };
  for (int step = 0; step < 60 && !released(); ++step) {
    m_world.advance(std::chrono::seconds(2));
    SpinMainLoopPollingUntil(released, std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(released()) << "router " << routerNode->configReadStatus();

  // 4. A removed record marks its node missing.
  m_world.dnssd().removeService(same.serviceID);
  same.serviceID = -1;
  EXPECT_TRUE(waitFor([&] { return m_delegate.count("missing " + same.config.radioMAC) >= 1; }));
  EXPECT_EQ(status(same.config.radioMAC), kTopoConfigRead_NotFound);
}

// Unconfigured base stations follow the Wi-Fi scans (their beacons carry
// the maker's element marked unconfigured); models this program does not
// configure never enter.
TEST_F(LifecycleWorldTest, UnconfiguredStationsFollowTheScans) {
  const auto addUnconfigured = [&](const char* name, const char* bssid, uint8_t product) -> NetworkWorld::Station& {
    StationConfig config;
    config.name = name;
    config.networkName = std::string(name) + " Setup";
    config.radioMAC = bssid;
    config.wanMAC = "02:EE:00:00:00:00";
    config.systemFlags = 0x40;
    config.productID = product;
    config.reach = StationConfig::Reach::WiFi;
    return m_world.addStation(config);
  };
  // Scans write addresses in lower case; entries are kept in upper case.
  addUnconfigured("Fresh", "02:a0:00:00:00:01", 120);
  addUnconfigured("Express", "02:a1:00:00:00:01", 102);
  m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
  m_discovery->setDiscoveryOptions(kTopoDiscoveryOption_ScanWiFi);
  m_discovery->setDelegate(&m_delegate);
  m_discovery->startDiscovery();
  const auto unconfiguredKeys = [&] {
    std::vector<std::string> keys;
    std::atomic<bool> done{false};
    m_discovery->engine().queueEngineWork(nullptr, [&] {
      for (const auto& [key, station] : m_discovery->engine().m_unconfiguredBaseStationNodes) keys.push_back(key);
      done.store(true);
    });
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    return keys;
  };
  // One completed scan (the engine's periodic one when it runs already), and
  // the engine's handling of it.
  auto completed = std::make_shared<std::atomic<int>>(0);
  const wb::NotificationObserverToken scans = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_ScanCompleteNotification, nullptr, Executor(), [completed](const wb::Notification&) { ++*completed; });
  const auto scan = [&] {
    const int before = completed->load();
    const MXPStatus started = WiFiUtils::sharedInstance()->asyncWiFiScan(false);
    ASSERT_TRUE(started == kMXPStatus_NoError || started == kMXPStatus_InUse) << started;
    ASSERT_TRUE(waitFor([&] { return completed->load() > before; }));
    ASSERT_TRUE(waitFor([&] {
      return DispatchGroup_Wait(TopoDiscoveryEngine::engineGroup(), ClockDuration::zero()) == kMXPStatus_NoError;
    }));
  };
  const auto has = [](const std::vector<std::string>& keys, const char* key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  };

  scan();
  // The scan's table may reach the engine with the next completion.
  EXPECT_TRUE(waitFor([&] {
    if (!has(unconfiguredKeys(), "02:A0:00:00:00:01")) scan();
    return has(unconfiguredKeys(), "02:A0:00:00:00:01");
  }));
  std::vector<std::string> keys = unconfiguredKeys();
  EXPECT_FALSE(has(keys, "02:A1:00:00:00:01")) << "product 102 is never listed";
  scan();
  EXPECT_EQ(unconfiguredKeys(), keys) << "a second scan of the same stations changes nothing";
  EXPECT_EQ(m_delegate.count("unconfiguredRemoved "), 0u);

  // A scan that no longer sees the station removes it, once.
  m_world.wifi().radio->setNetworkVisible("02:a0:00:00:00:01", false);
  for (int pass = 0; pass < 4 && has(unconfiguredKeys(), "02:A0:00:00:00:01"); ++pass) scan();
  EXPECT_FALSE(has(unconfiguredKeys(), "02:A0:00:00:00:01"));
  wb::NotificationCenter::Default().removeObserver(scans);
}

}  // namespace
