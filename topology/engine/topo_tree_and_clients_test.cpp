/*
 * Checks what answers and naming records do to a real engine: where stations end up in the tree,
 * what their client lists hold and which events the delegate receives. registerStations puts the
 * described stations in place, answer feeds one station's interfaces to setupRPCResponse, and
 * onEngine carries such steps to the engine queue and waits for them. The order matters, since an
 * answer given before any station is registered completes its node without building a tree.
 */
#include "topology/engine/topo_tree_and_clients.h"

#include "core/net/socket_address.h"
#include "host/prefs/preferences.h"
#include "testing/topo_delegate/recording_topo_delegate.h"
#include "topology/engine/topo_discovery_internal.h"
#include "topology/engine/topo_tree_test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace topo_tree_testing;

// The engine, not started, with its answers handed in as the setup
// controllers would deliver them; the reads answer from a described network.
class TopoTreeAndClientsTest : public NodesTest {
 protected:
  // Alpha is wired and Bravo reaches the network through Alpha over WDS, which gives the tree two
  // levels to get right. Each has one client, and only the first is given a name. m_reader is
  // built from m_network, so m_network has to stay declared before it.
  TopoTreeAndClientsTest()
      : m_network{kRouter,
                  {MakeStation("Alpha", 1, Uplink::Ethernet, "", {MakeClient(1, "laptop")}),
                   MakeStation("Bravo", 2, Uplink::WDS, "Alpha", {MakeClient(2)})}},
        m_reader(m_network) {
    // Makes Alpha the gateway too, so its answer also takes the branch that refreshes the client
    // lists of the stations below it.
    m_network.stations[0].dhcpServer = true;
  }
  void SetUp() override {
    NodesTest::SetUp();
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    m_discovery = std::make_unique<TopoDiscovery>(m_prefs.get());
    m_discovery->setDelegate(&m_delegate);
    // Has to be set before the first answer; the default reader would ask the nodes' setup
    // controllers instead of the described network.
    engine().m_tree.setReader(&m_reader);
    // Neighbor look-ups that find nothing keep the results independent of the machine the test
    // runs on. The earlier look-ups are kept for TearDown to put back.
    m_previousTables = NeighborTable_SetLookups({[](const uint8_t*, Ref<wb::Array>*) { return kMXPStatus_NotFound; },
                                                 [](const uint8_t*, Ref<wb::Array>*) { return kMXPStatus_NotFound; }});
  }
  void TearDown() override {
    // The discovery goes first, while the preferences, delegate and reader it was given still
    // exist and before the real neighbor look-ups return.
    m_discovery.reset();
    NeighborTable_SetLookups(std::move(m_previousTables));
    NodesTest::TearDown();
  }
  TopoDiscoveryEngine& engine() { return m_discovery->engine(); }
  void onEngine(std::function<void()> step) {
    // Shared ownership lets the queued step still set the flag if the wait below gives up and this
    // function returns first.
    auto done = std::make_shared<std::atomic<bool>>(false);
    engine().queueEngineWork(nullptr, [step = std::move(step), done] {
      step();
      done->store(true);
    });
    // The main loop has to keep turning during the wait, because engine work may itself hop to the
    // main thread and wait there; simply blocking here would leave both sides stuck. The
    // processEvents call then runs events still posted to this thread before the test checks its
    // results.
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return done->load(); }));
    QCoreApplication::processEvents();
  }
  // Registers the described stations, read and hung below the Internet node.
  void registerStations() {
    onEngine([this] {
      const auto internet = engine().internetNode();
      for (const Station& station : m_network.stations) {
        auto node = TopoWaveboxDeviceNode::create();
        node->setInfo(topo_network::BrowseRecordFor(station).get());
        node->setConfigReadStatus(kTopoConfigRead_OK);
        // Without the current network's hash, setupRPCResponse would take the answer for one from
        // an earlier network and drop it.
        node->setLastArchiveFileHash(engine().m_identity.networkHashForArchive());
        node->setIsDHCPServer(station.dhcpServer);
        node->setInterface(kTopoPlaceholderInterface);  // reports save no topology
        // Every station starts directly below the Internet node, so finding Bravo under Alpha
        // later proves that the answers moved it.
        attachChildDeviceToParentWithConnectionMedium(node, internet, kTopoConnectionMedium_None);
        engine().registerBaseStationNode(node->deviceIdentifier(), node);
        if (station.dhcpServer) engine().registerNode(&TopoInfo::gatewayDeviceNodes, node->deviceIdentifier(), node);
        m_nodes[station.name] = node;
      }
    });
  }
  void answer(const std::string& name, MXPStatus status = kMXPStatus_NoError) {
    const Ref<Dictionary> interfaces = topo_network::SystemInterfacesFor(m_network, *m_network.station(name));
    // A station answered for before registerStations gets a node the engine has not registered,
    // which is what the empty-engine case needs.
    if (!m_nodes.count(name)) {
      m_nodes[name] = StationNode(name.c_str(), "00:11:22:00:00:99");
      m_nodes[name]->setInterface(kTopoPlaceholderInterface);
    }
    const auto node = m_nodes[name];
    // Selector 1 is the one setupRPCResponse acts on; any other would return at once. The locals
    // are captured by reference because onEngine waits for the step.
    onEngine([&] { engine().m_tree.setupRPCResponse(status, 1, interfaces.get(), node); });
  }
  // A station's parent is the connection, so the device upstream of it is two steps up. The
  // comparison key is preferred, and the device identifier serves where that key is empty.
  std::string above(const std::string& name) {
    const TopoNodePtr connection = m_nodes[name]->parent();
    const TopoNodePtr upstream = connection ? connection->parent() : nullptr;
    return !upstream ? "(none)" : upstream->comparisonKey().empty() ? upstream->deviceIdentifier() : upstream->comparisonKey();
  }

  Network m_network;
  TopoNetworkReader m_reader;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  RecordingTopoDelegate m_delegate;
  std::unique_ptr<TopoDiscovery> m_discovery;
  std::map<std::string, std::shared_ptr<TopoWaveboxDeviceNode>> m_nodes;
  NeighborTableLookups m_previousTables;
};

// Follows both answers through to the tree, the lists and the delegate, then adds naming's records
// on top. Bravo's client gets its address from Alpha's leases, so its list depends on the gateway
// as well as on Bravo's own answer.
TEST_F(TopoTreeAndClientsTest, AnswersPlaceTheStationsAndBuildTheirClientLists) {
  registerStations();
  answer("Alpha");
  answer("Bravo");
  EXPECT_EQ(above("Alpha"), "Internet");
  EXPECT_EQ(above("Bravo"), "Alpha");
  EXPECT_EQ(m_delegate.count("discoveryComplete " + m_nodes["Bravo"]->deviceIdentifier()), 1u);
  EXPECT_EQ(m_nodes["Bravo"]->discoveryStatus(), kTopoDiscovery_Complete);
  // The gateway's leases name the clients of both.
  const Ref<Dictionary> alpha = m_nodes["Alpha"]->connectedClients();
  ASSERT_TRUE(alpha && alpha->get(MakeClient(1).mac));
  EXPECT_EQ(Text(alpha->get(MakeClient(1).mac)->asDictionary()->get("hostname")), "laptop");
  const Ref<Dictionary> bravo = m_nodes["Bravo"]->connectedClients();
  ASSERT_TRUE(bravo && bravo->get(MakeClient(2).mac));
  EXPECT_EQ(Text(bravo->get(MakeClient(2).mac)->asDictionary()->get("addr")), "10.0.1.2");

  // Naming's records reach every list; one per address, merged.
  Ref<wb::Array> records = wb::Array::create();
  Ref<Dictionary> record = Dictionary::create();
  record->set("addrsV4", MakeString("10.0.1.2"));
  record->set("model", MakeString("Phone"));
  records->append(record);
  // The same record is delivered twice on purpose: merging by address has to leave one entry,
  // where appending would leave two.
  engine().networkDeviceInfoUpdated(records);
  engine().networkDeviceInfoUpdated(records);
  // An empty step queued behind the two updates, so that waiting for it means they have run.
  onEngine([] {});
  EXPECT_EQ(engine().m_tree.networkDeviceInfo().count(), 1u);
  EXPECT_EQ(Text(m_nodes["Bravo"]->connectedClients()->get(MakeClient(2).mac)->asDictionary()->get("model")), "Phone");
}

// Covers three ways an answer leaves a node without interfaces: no registered stations, a failed
// call and a node from another network. They differ in what is reported: complete, failed and
// nothing at all.
TEST_F(TopoTreeAndClientsTest, AnswersThatBuildNothing) {
  // While no base station is registered the answer completes the node
  // without being kept.
  answer("Alpha");
  const auto alone = m_nodes["Alpha"];
  // The interfaces are stored only inside the branch for a non-empty station map, which this
  // answer skips.
  EXPECT_FALSE(alone->systemInterfaces());
  EXPECT_EQ(alone->discoveryStatus(), kTopoDiscovery_Complete);
  EXPECT_EQ(m_delegate.count("added " + alone->deviceIdentifier()), 1u);
  EXPECT_EQ(m_delegate.count("discoveryComplete " + alone->deviceIdentifier()), 1u);
  m_nodes.clear();

  registerStations();
  // A failed call marks the discovery failed.
  answer("Alpha", kMXPStatus_NotFound);
  EXPECT_EQ(m_nodes["Alpha"]->discoveryStatus(), kTopoDiscovery_Failed);
  EXPECT_FALSE(m_nodes["Alpha"]->systemInterfaces());
  // An answer of a base station of an earlier network is dropped silently.
  m_nodes["Bravo"]->setLastArchiveFileHash(engine().m_identity.networkHashForArchive() + 1);
  // Forgets the events of the earlier steps, so the empty list expected below speaks for Bravo's
  // answer alone.
  m_delegate.clear();
  answer("Bravo");
  EXPECT_FALSE(m_nodes["Bravo"]->systemInterfaces());
  EXPECT_EQ(m_delegate.events(), std::vector<std::string>{});
}

}  // namespace
