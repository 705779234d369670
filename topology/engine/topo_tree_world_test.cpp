// The tree and the client lists end to end: simulated base stations on the
// host's wired network report a described network (one wired to the
// router, two WDS remotes of it, with clients), and the engine reads them
// with real setup controllers and builds the described tree; the clients
// carry host names from the gateway's leases and models from naming, and
// leave their station's list when its monitoring channel says so.
#include "topology/engine/topo_discovery.h"

#include "core/keychain/keychain_wrapper.h"
#include "core/net/socket_address.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "host/activity/process_activity.h"
#include "host/prefs/preferences.h"
#include "settings/settings_table.h"
#include "testing/icmp_recording/recording_icmp_backend.h"
#include "testing/network_world/network_world.h"
#include "testing/topo_delegate/recording_topo_delegate.h"
#include "testing/topo_network/topo_network_sim.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"
#include "topology/engine/topo_world_test_support.h"
#include "topology/engine/topo_disk_task_controller.h"
#include "topology/engine/topo_software_update.h"
#include "update/software_update_utilities.h"

#include <QTemporaryDir>
#include <map>
#include <gtest/gtest.h>

namespace {

using topo_network::Client;
using topo_network::Network;
using topo_network::Uplink;
using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

constexpr char kPassword[] = "home-pw-r4t1";
// Alpha, wired to the modem, is the host's router and serves DHCP.
constexpr char kModemMAC[] = "02:A0:00:00:00:01";
constexpr char kHostRouterMAC[] = "02:A1:00:00:00:00";

std::string Text(const wb::Value* value) {
  return value && value->asString() ? value->asString()->str() : std::string("(none)");
}

class TopoTreeWorldTest : public ::testing::Test {
 protected:
  TopoTreeWorldTest()
      : m_network{kModemMAC,
                  {{"Alpha", "02:A1:00:00:00:00", "02:A1:00:00:00:01", Uplink::Ethernet, "",
                    {{"02:CC:00:00:00:01", "10.77.1.51", "desk"}}},
                   {"Bravo", "02:A2:00:00:00:00", "02:A2:00:00:00:01", Uplink::WDS, "Alpha",
                    {{"02:CC:00:00:00:02", "10.77.1.52", "laptop"}, {"02:CC:00:00:00:03", "10.77.1.53", "phone"}}},
                   {"Charlie", "02:A3:00:00:00:00", "02:A3:00:00:00:01", Uplink::WDS, "Alpha",
                    {{"02:CC:00:00:00:04", "10.77.1.54", "tv"}}}}} {
    m_network.stations[0].dhcpServer = true;
  }
  void SetUp() override {
    topo_testing::RegisterWorldEngineServices(m_activities);
    ASSERT_EQ(m_world.setUp(), kMXPStatus_NoError);
    m_world.addHostWiredNetwork(kHostRouterMAC);
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
  }
  void TearDown() override {
    m_discovery.reset();
    m_world.tearDown();
    NeighborTable_SetLookups(std::move(m_previousTables));
    topo_testing::UnregisterWorldEngineServices();
  }

  // Every described station as a sim on the host's wired network that
  // reports its part of the network.
  void addStations() {
    for (const topo_network::Station& station : m_network.stations) {
      StationConfig config;
      config.name = station.name;
      config.networkName = station.name + " Net";
      config.radioMAC = station.radio;
      config.wanMAC = station.wan;
      config.adminPassword = kPassword;
      config.reach = StationConfig::Reach::Wired;
      config.fixture = "basestation_default_host";
      config.features = {MXPCode("AMon")};  // it reports changes on a monitoring channel
      NetworkWorld::Station& sim = m_world.addStation(config);
      m_sims[station.name] = &sim;
      ASSERT_EQ(topo_network::InstallOnSim(m_network, station, *sim.sim), kMXPStatus_NoError) << station.name;
      auto keychain = KeychainWrapper::keychainWrapperWithMACAddress(station.wan.c_str());
      ASSERT_TRUE(keychain);
      ASSERT_EQ(keychain->addGenericPasswordWithLabelAndDescription(kPassword, station.name.c_str(), "base station password"),
                kMXPStatus_NoError);
    }
  }
  void start() {
    m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
    m_discovery->setDiscoveryOptions(0);
    m_discovery->setDelegate(&m_delegate);
    m_discovery->startDiscovery();
  }
  std::shared_ptr<TopoWaveboxDeviceNode> node(const std::string& name) {
    const topo_network::Station* station = m_network.station(name);
    auto stations = m_discovery->baseStationNodes();
    auto found = stations.find(station->radio);
    return found == stations.end() ? nullptr : found->second;
  }
  // "<name> < <upstream> <medium>", as the described tree reads.
  std::vector<std::string> tree() {
    std::vector<std::string> lines;
    for (const topo_network::Station& station : m_network.stations) {
      const auto base = node(station.name);
      const auto connection =
          base ? std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent()) : nullptr;
      const TopoNodePtr above = connection ? connection->parent() : nullptr;
      std::string upstream = "(none)";
      if (above && above == m_discovery->internetNode()) upstream = "Internet";
      for (const topo_network::Station& other : m_network.stations) {
        if (above && above == node(other.name)) upstream = other.name;
      }
      const int32_t medium = connection ? connection->medium() : -1;
      lines.push_back(station.name + " < " + upstream + " " +
                      (medium == kTopoConnectionMedium_WiFi       ? "WiFi"
                       : medium == kTopoConnectionMedium_Ethernet ? "Ethernet"
                                                                  : "none"));
    }
    return lines;
  }
  std::string clientField(const std::string& name, const Client& client, const char* key) {
    const auto base = node(name);
    const Ref<Dictionary> clients = base ? base->connectedClients() : nullptr;
    const wb::Value* entry = clients ? clients->get(client.mac) : nullptr;
    return entry && entry->asDictionary() ? Text(entry->asDictionary()->get(key)) : std::string("(absent)");
  }
  // What each station shows, for a failure: its read and discovery
  // states, the calls its sim answered and its clients' addresses and
  // host names.
  std::string describeStations() {
    std::string out;
    for (const topo_network::Station& station : m_network.stations) {
      const auto base = node(station.name);
      out += "\n" + station.name + " read " + std::to_string(base ? base->configReadStatus() : -1) + " discovery " +
             std::to_string(base ? base->discoveryStatus() : -1) + " calls:";
      for (const wb::testing::SimRequest& request : m_sims[station.name]->sim->requests()) {
        if (!request.function.empty()) out += " " + request.function;
      }
      for (const Client& client : station.clients) {
        out += " [" + client.mac + " " + clientField(station.name, client, "addr") + " " +
               clientField(station.name, client, "hostname") + "]";
      }
    }
    return out;
  }
  bool waitFor(const std::function<bool()>& done) { return topo_testing::WaitServingMainLoop(done); }

  Network m_network;
  wb::testing::RecordingICMPBackend m_icmp;  // naming pings nobody
  NetworkWorld m_world;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  std::shared_ptr<wb::ProcessActivityFake> m_activities = std::make_shared<wb::ProcessActivityFake>();
  RecordingTopoDelegate m_delegate;
  std::unique_ptr<TopoDiscovery> m_discovery;
  NeighborTableLookups m_previousTables;
  std::map<std::string, NetworkWorld::Station*> m_sims;
};

TEST_F(TopoTreeWorldTest, SimulatedStationsBuildTheDescribedTreeWithTheirClients) {
  addStations();
  start();
  const std::vector<std::string> expected = topo_network::ExpectedTree(m_network);
  ASSERT_TRUE(waitFor([&] { return tree() == expected; })) << ::testing::PrintToString(tree()) << describeStations();

  // The gateway's leases name the clients of every station.
  const auto& alpha = m_network.stations[0];
  const auto& bravo = m_network.stations[1];
  const auto& charlie = m_network.stations[2];
  // Each station's list is built from its own answer: wait for all four.
  ASSERT_TRUE(waitFor([&] {
    return clientField("Alpha", alpha.clients[0], "hostname") == "desk" &&
           clientField("Bravo", bravo.clients[0], "hostname") == "laptop" &&
           clientField("Bravo", bravo.clients[1], "hostname") == "phone" &&
           clientField("Charlie", charlie.clients[0], "hostname") == "tv";
  })) << describeStations();
  EXPECT_EQ(clientField("Bravo", bravo.clients[1], "addr"), "10.77.1.53");
  // Naming finds the laptop's service; its model reaches Bravo's list.
  m_world.dnssd().addAddress(1, "laptop.local", "10.77.1.52");
  m_world.dnssd().addService(1, "laptop", "_handos._tcp", "local", "laptop.local", 62078, "");
  EXPECT_TRUE(waitFor([&] { return clientField("Bravo", bravo.clients[0], "model") == "Pocketa"; }))
      << clientField("Bravo", bravo.clients[0], "model");
  // A base station is no client of another.
  EXPECT_EQ(clientField("Alpha", {bravo.wan, "", ""}, "addr"), "(absent)");

  // The phone leaves Bravo: Bravo's station list loses it and its log
  // says so on the monitoring channel; the phone leaves Bravo's list.
  const Client phone = bravo.clients[1];
  Network left = m_network;
  left.stations[1].clients.pop_back();
  NetworkWorld::Station* bravoSim = m_sims[bravo.name];
  ASSERT_TRUE(bravoSim);
  ASSERT_TRUE(waitFor([&] { return bravoSim->sim->waitForMonitoring(1, 0); }));
  ASSERT_EQ(topo_network::InstallOnSim(left, left.stations[1], *bravoSim->sim), kMXPStatus_NoError);
  Ref<Dictionary> event = Dictionary::create();
  event->set("logm", MakeString("wlan0: Associated 02:CC:00:00:00:02"));
  ASSERT_EQ(bravoSim->sim->pushEvent(*event), 1);
  EXPECT_TRUE(waitFor([&] { return clientField("Bravo", phone, "addr") == "(absent)"; }))
      << clientField("Bravo", phone, "addr");
  EXPECT_EQ(clientField("Bravo", bravo.clients[0], "hostname"), "laptop");
}

}  // namespace
