// The layer manager over its own discovery engine: a saved topology of one
// base station on a scripted network becomes the picture, the station goes
// missing in place, and a restart takes the picture down and builds it again.
#include "app/topoview/net_topo_manager.h"

#include "app/mainwindow/wb_mia_popover_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/recording_net_topo_manager_delegate.h"
#include "core/net/network_link_manager.h"
#include "document/models/wb_small_summary_model.h"
#include "host/dnssd/dnssd_fake.h"
#include "host/netconfig/netconfig_store.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/prefs/preferences.h"
#include "host/runtime/clock.h"
#include "topology/engine/topo_archive.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <QDir>
#include <QGraphicsScene>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace topo_testing;

// The same text is published in the scripted store, hashed into the archive's path and written
// into the archive. The saved topology belongs to this network only as long as all three agree.
constexpr char kNetwork[] = "IPv4.Router=10.1.2.1;IPv4.RouterHardwareAddress=00:AA:00:00:00:01";
constexpr char kStation[] = "00:11:22:33:44:01";

// Wraps the signature in the smallest link status the hash function is given here: one IPv4
// dictionary holding the signature. Using the link manager's own function keeps the saved file's
// hash in step with the one computed for a live link.
uint32_t HashOf(const char* signature) {
  Ref<Dictionary> ipv4 = Dictionary::create();
  ipv4->set(wb::kNetConfigKey_NetworkSignature, MakeString(signature));
  Ref<Dictionary> status = Dictionary::create();
  status->set(kNetworkLinkManager_LinkChangeKey_IPv4Dict, ipv4);
  return _NetworkLinkManager_GetNetworkSignatureAndHashIdentifier(status.get(), nullptr);
}

// Removes the whole archive folder. It runs before and after each test, so that a topology left by
// one run is not restored in the next. A failed ASSERT leaves only this helper, not the caller.
void RemoveSavedTopologies() {
  std::string base;
  ASSERT_TRUE(TopoArchive_CopyBasePath(&base));
  QDir(QString::fromStdString(base)).removeRecursively();
}

class NetTopoManagerEngineTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    RemoveSavedTopologies();
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    // The link's service, address and signature are in the store before a manager exists, so the
    // engine finds the network already up when it starts.
    m_network.store().addService("S0", "en0", wb::kNetConfigType_Ethernet);
    Ref<Dictionary> state = Dictionary::create();
    Ref<wb::Array> addresses = wb::Array::create();
    addresses->append(MakeString("10.1.2.5"));
    state->set(wb::kNetConfigKey_Addresses, addresses);
    state->set(wb::kNetConfigKey_NetworkSignature, MakeString(kNetwork));
    m_network.store().setValue(wb::NetConfigKey_ServiceState("S0", wb::kNetConfigEntity_IPv4), state);
    m_network.store().commitChanges();
    saveTopology();
    m_scene.addItem(&m_root);
  }
  void TearDown() override {
    // The manager goes first, because it was built on pointers to the root layer, the preferences
    // and the delegate.
    m_manager.reset();
    // A scene owns the items added to it, but the root is a member of the fixture. Removing it
    // hands ownership back before the scene is destroyed.
    m_scene.removeItem(&m_root);
    RemoveSavedTopologies();
    NodesTest::TearDown();
  }
  // Writes an archive with the Internet node and one station below it by Ethernet. The station is
  // filed under its device identifier, which the tests later look up as kStation.
  void saveTopology() {
    TopoInfo info;
    info.interfaceName = "en0";
    info.displayName = "en0";
    info.internetNode = TopoInternetNode::create();
    info.internetNode->setInterface("en0");
    auto station = StationNode("Office", kStation);
    station->setInterface("en0");
    attachChildDeviceToParentWithConnectionMedium(station, info.internetNode, kTopoConnectionMedium_Ethernet);
    info.baseStationNodes = TopoStationsByMAC{{station->deviceIdentifier(), station}};
    std::string path;
    // The path depends on both the interface and the network's hash, so both must match what the
    // engine sees on its link.
    ASSERT_TRUE(TopoArchive_CopyFilePath("en0", HashOf(kNetwork), &path));
    ASSERT_EQ(TopoArchive_Write(path, info, HashOf(kNetwork), kNetwork, 0), kMXPStatus_NoError);
  }
  // Counts exact matches only: a call recorded with arguments after its name is not counted under
  // the bare name.
  size_t heard(const std::string& line) {
    const auto lines = m_delegate.lines();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // The delegate heard of the station's own layer.
  bool addedOffice() {
    // The Internet's layer is reported as "added" too, so the label is needed to tell the
    // station's report from it.
    return std::any_of(m_delegate.calls.begin(), m_delegate.calls.end(), [](const auto& call) {
      return call.line == "added" && call.label == QStringLiteral("Office");
    });
  }
  // Flattens the rows into one list with a "|" after each row, so the Internet above Office reads
  // Internet, |, Office, |. The Internet's layer is known by its class, not its label.
  std::vector<std::string> rowLabels() {
    std::vector<std::string> labels;
    for (const auto& row : m_manager->rows()) {
      for (NetTopoObjectLayer* object : row) {
        labels.push_back(qobject_cast<NetTopoInternetLayer*>(object) != nullptr ? "Internet"
                                                                                : object->label().toStdString());
      }
      labels.push_back("|");
    }
    return labels;
  }

  ManualClock m_clock;
  ScriptedNetwork m_network;
  DNSSDFake m_dnssd;
  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  QGraphicsScene m_scene;
  NetTopoLayoutRootLayer m_root;
  RecordingNetTopoManagerDelegate m_delegate;
  // Declared last and so destroyed first, before the objects it was given pointers to.
  std::unique_ptr<NetTopoManager> m_manager;
};

TEST_F(NetTopoManagerEngineTest, TheEnginesSavedTopologyBecomesThePictureAndGoesMissingInPlace) {
  m_manager = std::make_unique<NetTopoManager>(&m_root, nullptr, nullptr, 0, m_prefs.get());
  m_manager->setDelegate(&m_delegate);
  TopoDiscovery* engine = m_manager->topoDiscoverer();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->delegate(), m_manager.get());
  EXPECT_EQ(engine->discoveryState(), kTopoDiscoveryState_Initial);  // the owner starts it
  engine->setDiscoveryOptions(0);
  engine->startDiscovery();
  const std::vector<std::string> picture{"Internet", "|", "Office", "|"};
  // The engine starts on a placeholder, then takes the link's network and its saved topology.
  ASSERT_TRUE(SpinMainLoopUntil([&] { return addedOffice(); }));
  EXPECT_EQ(rowLabels(), picture);
  auto station = engine->baseStationNodes().at(kStation);
  NetTopoObjectLayer* layer = m_manager->layerForNode(station.get());
  ASSERT_NE(layer, nullptr);
  // The cast yields the address of the layer's context part, which can differ from the layer's own
  // address, so the two are compared as the same type.
  EXPECT_EQ(station->context(), dynamic_cast<TopoNodeContext*>(layer));
  EXPECT_EQ(m_manager->curTopology(), engine->internetNode());
  EXPECT_EQ(m_delegate.last("added")->layer, layer);
  EXPECT_EQ(m_manager->connectionLayers().size(), 1u);
  const QRectF frame = layer->frame();

  // Some seconds later the restored station has not been seen: it stays where it is.
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    // Each poll moves the test's clock on by half a second, so the engine's wait for the station
    // passes without that much real time.
    m_clock.advance(std::chrono::milliseconds(500));
    return heard("missing") > 0;
  }));
  EXPECT_EQ(m_delegate.last("missing")->layer, layer);
  EXPECT_EQ(m_manager->layerForNode(station.get()), layer);
  EXPECT_EQ(layer->frame(), frame);

  // A restart takes the picture down and the saved topology builds it again.
  m_delegate.calls.clear();
  // The record was cleared just before. Otherwise addedOffice() would be true at once from the
  // first picture, and the counts of one below could include earlier calls.
  engine->restartDiscovery();
  ASSERT_TRUE(SpinMainLoopUntil([&] { return addedOffice(); }));
  EXPECT_EQ(heard("willDestroy"), 1u);
  EXPECT_EQ(heard("wasDestroyed"), 1u);
  EXPECT_EQ(rowLabels(), picture);
  // The node is looked up in the engine again, since the one held in station belongs to the
  // picture before the restart.
  EXPECT_NE(m_manager->layerForNode(engine->baseStationNodes().at(kStation).get()), nullptr);
  EXPECT_EQ(m_manager->connectionLayers().size(), 1u);
}

// Forget in the missing station's popover: the engine drops the station and
// the picture is built again without it.
TEST_F(NetTopoManagerEngineTest, ForgettingTheMissingStationRebuildsThePictureWithoutIt) {
  m_manager = std::make_unique<NetTopoManager>(&m_root, nullptr, nullptr, 0, m_prefs.get());
  m_manager->setDelegate(&m_delegate);
  TopoDiscovery* engine = m_manager->topoDiscoverer();
  engine->setDiscoveryOptions(0);
  engine->startDiscovery();
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    m_clock.advance(std::chrono::milliseconds(500));
    return heard("missing") > 0;
  }));
  auto station = engine->baseStationNodes().at(kStation);
  NetTopoObjectLayer* layer = m_manager->layerForNode(station.get());
  ASSERT_EQ(m_delegate.last("missing")->layer, layer);

  WBMIAPopoverViewController popover;
  // The popover gets the station's own config and node, so its button acts on the engine's station
  // and not on a copy made for the test.
  popover.dataModel()->setSetupController(station->config());
  popover.dataModel()->setNode(station);
  popover.loadData();
  QTest::mouseClick(popover.forgetButton(), Qt::LeftButton);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return heard("deleted") > 0; }));
  // Only the address is compared. The layer has left the picture and may already be released by
  // the main loop, so it must not be dereferenced here.
  EXPECT_EQ(m_delegate.last("deleted")->layer, layer);
  // The engine tells of the removal before it has rebuilt the tree.
  ASSERT_TRUE(SpinMainLoopUntil([&] {
    return engine->baseStationNodes().count(kStation) == 0 && rowLabels() == std::vector<std::string>{"Internet", "|"};
  }));
  // The line existed only to join the station to the Internet, so it has to go with the station.
  EXPECT_TRUE(m_manager->connectionLayers().empty());
}

}  // namespace
