/*
 * Drives the layer manager by calling its discovery callbacks directly on hand-built nodes, and
 * checks the layers, lines and rows that result. A test first shapes the node tree and then
 * reports a node, because the manager mirrors the tree as it stands at the time of the report.
 * Results are read back through the manager's lookups, through the root layer and its scene, and
 * through the delegate's record of calls. That record grows over a whole test, so some tests clear
 * it before the step they measure. Layers taken out of the picture are released by deferred
 * deletion, so a test that checks their end must deliver those events itself.
 */
#include "app/topoview/net_topo_manager.h"

#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/net_topo_view.h"
#include "app/topoview/recording_net_topo_manager_delegate.h"
#include "app/topoview/topoview_test_support.h"
#include "host/netreach/network_reachability_test_support.h"
#include "host/prefs/preferences.h"
#include "settings/settings_context.h"
#include "topology/nodes/topo_nodes_test_support.h"
#include "topology/nodes/topo_tree.h"

#include <QGraphicsScene>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace topo_testing;

// A root layer that notes the animation duration in force whenever one of
// its sublayers leaves it.
class WatchedRootLayer : public NetTopoLayoutRootLayer {
 public:
  // One entry for each child removed, in order of removal. A test clears it before the step it
  // measures.
  std::vector<double> removalDurations;

 protected:
  // Qt calls this on the parent item while the child is being removed, so the duration read here
  // is that of the transaction around the removal. The change is then passed on, so the layout
  // root still handles it.
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
    if (change == ItemChildRemovedChange) removalDurations.push_back(TopoTransaction::currentDuration());
    return NetTopoLayoutRootLayer::itemChange(change, value);
  }
};

// Builds a browse record whose txt part also carries the flags under "syFl". The entries are
// copied into a new dictionary that replaces the old one, so the dictionary BrowseRecord() made is
// left unedited.
Ref<Dictionary> RecordWithFlags(const char* name, const char* mac, int64_t productID, int64_t flags) {
  Ref<Dictionary> record = BrowseRecord(name, mac, productID);
  Ref<Dictionary> txt = Dictionary::create();
  for (const auto& entry : *record->get("txt")->asDictionary()) txt->set(entry.key, entry.value);
  txt->set("syFl", MakeNumber(flags));
  record->set("txt", txt);
  return record;
}

class NetTopoManagerTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    m_scene.addItem(&m_root);
    // The root is already in the scene and the preferences exist, as the manager receives pointers
    // to both.
    m_manager = std::make_unique<NetTopoManager>(&m_root, nullptr, nullptr, 0, m_prefs.get());
    m_manager->setDelegate(&m_delegate);
    // The node is created but not reported, so a test starts with no rows until it calls
    // add(m_internet).
    m_internet = TopoInternetNode::create();
  }
  void TearDown() override {
    // The manager is taken down while the root layer, scene and delegate it works with still
    // exist.
    m_manager.reset();
    m_scene.removeItem(&m_root);
    // Gives events posted during the teardown a chance to run before the base fixture is taken
    // down.
    QCoreApplication::processEvents();
    NodesTest::TearDown();
  }

  // Changes the node tree only. The manager learns of the node when add() or another callback
  // reports it, which lets a test arrange several changes before one report.
  std::shared_ptr<TopoWaveboxDeviceNode> hang(const char* name, const char* mac, const TopoNodePtr& parent,
                                              int32_t medium = kTopoConnectionMedium_WiFi) {
    auto node = StationNode(name, mac);
    attachChildDeviceToParentWithConnectionMedium(node, parent, medium);
    return node;
  }
  void add(const TopoNodePtr& node) { m_manager->topologyNodeWasAddedTreeRoot(node, m_internet); }
  NetTopoObjectLayer* layer(const TopoNodePtr& node) { return m_manager->layerForNode(node.get()); }
  // The parent of a device's layer is its line, not the device above. The result is null when the
  // parent is no line, as for the Internet, but the node itself must already have a layer.
  NetTopoDeviceConnectionLayer* lineAbove(const TopoNodePtr& node) {
    return qobject_cast<NetTopoDeviceConnectionLayer*>(layer(node)->parent());
  }
  // The labels of the rows ("Internet" for the Internet's layer).
  std::vector<std::vector<std::string>> rowLabels() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : m_manager->rows()) {
      rows.emplace_back();
      for (NetTopoObjectLayer* object : row) {
        const bool globe = qobject_cast<NetTopoInternetLayer*>(object) != nullptr;
        rows.back().push_back(globe ? std::string("Internet") : object->label().toStdString());
      }
    }
    return rows;
  }
  // Counts over the whole scene, nested items included, so a layer made twice or left behind shows
  // up even if the manager no longer knows it. Subclasses of the named class count as well, and
  // items that are not graphics objects are skipped.
  int sceneItemsOf(const char* className) {
    int count = 0;
    for (QGraphicsItem* item : m_scene.items()) {
      const QGraphicsObject* object = item->toGraphicsObject();
      if (object != nullptr && object->inherits(className)) ++count;
    }
    return count;
  }

  wb::NotificationCenter m_center;
  QTemporaryDir m_prefsFolder;
  std::unique_ptr<wb::Preferences> m_prefs;
  ScriptedNetwork m_network;
  QGraphicsScene m_scene;
  WatchedRootLayer m_root;
  RecordingNetTopoManagerDelegate m_delegate;
  std::unique_ptr<NetTopoManager> m_manager;
  std::shared_ptr<TopoInternetNode> m_internet;
};

// Follows the smallest picture from the Internet alone to one station below it, and checks the
// links between layers, the row and column numbers and the layout.
TEST_F(NetTopoManagerTest, TheFirstBaseStationGetsRowsColumnsAndOneLine) {
  add(m_internet);
  ASSERT_EQ(m_manager->rows().size(), 1u);
  auto office = hang("Office", "00:11:22:33:44:01", m_internet);
  add(office);

  NetTopoObjectLayer* globe = layer(m_internet);
  NetTopoObjectLayer* station = layer(office);
  ASSERT_NE(globe, nullptr);
  ASSERT_NE(station, nullptr);
  EXPECT_TRUE(qobject_cast<NetTopoInternetLayer*>(globe) != nullptr);
  EXPECT_EQ(office->context(), dynamic_cast<TopoNodeContext*>(station));
  // Rows and columns count from zero: the Internet is at row 0, column 0, and the station below it
  // at row 1, column 0.
  EXPECT_EQ((std::pair(globe->row, globe->column)), (std::pair<size_t, size_t>(0, 0)));
  EXPECT_EQ((std::pair(station->row, station->column)), (std::pair<size_t, size_t>(1, 0)));
  ASSERT_EQ(m_manager->connectionLayers().size(), 1u);
  NetTopoDeviceConnectionLayer* line = m_manager->connectionLayers()[0];
  EXPECT_EQ(line->parent(), globe);
  // The logical tree alternates between devices and lines: the Internet holds the line, and the
  // line holds the station. parentDevice() skips the line.
  EXPECT_EQ(globe->children(), std::vector<NetTopoObjectLayer*>{line});
  EXPECT_EQ(line->children(), std::vector<NetTopoObjectLayer*>{station});
  EXPECT_EQ(station->parentDevice(), globe);
  // The line stands for the connection node that attaching put between the two devices, which is
  // why it is the station's direct parent in the node tree.
  EXPECT_EQ(line->associatedNode(), office->parent());
  // In the scene the tree is flat: devices and lines are all direct sublayers of the root,
  // whatever their logical parents are.
  for (TopoLayer* sub : {static_cast<TopoLayer*>(globe), static_cast<TopoLayer*>(station), static_cast<TopoLayer*>(line)}) {
    EXPECT_EQ(sub->superlayer(), &m_root);
  }
  // The layout has the rows, and the station lies below the Internet.
  EXPECT_EQ(m_root.rows().size(), 2u);
  EXPECT_EQ(m_root.connections().size(), 1u);
  EXPECT_GT(station->frame().center().y(), globe->frame().center().y());

  EXPECT_EQ(m_delegate.lines(), (std::vector<std::string>{"added", "added"}));
  EXPECT_EQ(m_delegate.calls[0].layer, globe);
  EXPECT_EQ(m_delegate.calls[1].layer, station);
  EXPECT_EQ(m_delegate.calls[1].label, QStringLiteral("Office"));

  // Reported again, nothing is made twice.
  add(office);
  EXPECT_EQ(layer(office), station);
  EXPECT_EQ(m_manager->connectionLayers().size(), 1u);
  // The scene is counted as well, since a second station layer would not show in the manager's
  // lookup.
  EXPECT_EQ(sceneItemsOf("NetTopoWaveboxDeviceLayer"), 1);
}

TEST_F(NetTopoManagerTest, ANewLayersLightFollowsReadStatusProductAndProblemFlag) {
  struct Case {
    const char* what;
    int32_t readStatus;
    int64_t productID;
    int64_t flags;
    uint32_t light;
  };
  // A paused read or product 102 gives 0 even with the flag set. Otherwise flag 0x20 gives 3 and
  // its absence gives 4, which is also the light of a station not yet read.
  const Case cases[] = {
      {"read, no problem", kTopoConfigRead_OK, 120, 0, 4},
      {"read, problem flag", kTopoConfigRead_OK, 120, 0x20, 3},
      {"not yet read", kTopoConfigRead_NotAttempted, 120, 0, 4},
      {"paused", kTopoConfigRead_Paused, 120, 0x20, 0},
      {"unsupported product", kTopoConfigRead_OK, 102, 0x20, 0},
  };
  add(m_internet);
  int k = 0;
  for (const Case& c : cases) {
    // The counter supplies the last digit, giving addresses ending in 10 to 14. Each case needs
    // its own address to be a separate station.
    const std::string mac = "00:11:22:33:44:1" + std::to_string(k++);
    auto node = TopoWaveboxDeviceNode::create();
    node->setInfo(RecordWithFlags(c.what, mac.c_str(), c.productID, c.flags).get());
    // The read status must be in place before the node is reported, because the light is chosen
    // when the layer is made.
    node->setConfigReadStatus(c.readStatus);
    attachChildDeviceToParentWithConnectionMedium(node, m_internet, kTopoConnectionMedium_Ethernet);
    add(node);
    EXPECT_EQ(layer(node)->statusLightMode(), c.light) << c.what;
    // The light is set once, for a new layer: a later pass keeps what the device set.
    layer(node)->setStatusLightMode(6);
    // 6 is not the expected light of any case, so a light worked out again in this pass would be
    // noticed.
    m_manager->topologyNodeWasChangedTreeRoot(node, m_internet);
    EXPECT_EQ(layer(node)->statusLightMode(), 6u) << c.what;
  }
}

TEST_F(NetTopoManagerTest, ALayerIsRefreshedForItsOwnReportOrAChangedRecordOrReadStatus) {
  add(m_internet);
  auto a = hang("A", "00:11:22:33:44:01", m_internet);
  add(a);
  auto b = hang("B", "00:11:22:33:44:02", m_internet);
  add(b);
  NetTopoObjectLayer* aLayer = layer(a);
  // Puts a false label on A's layer and then reports the given node. The label comes back as
  // "stale" if the pass left A alone, and as the record's name if the pass refreshed A.
  auto changed = [&](const TopoNodePtr& node) {
    aLayer->setLabel(QStringLiteral("stale"));
    m_manager->topologyNodeWasChangedTreeRoot(node, m_internet);
    return aLayer->label().toStdString();
  };
  EXPECT_EQ(changed(b), "stale");  // nothing of A changed
  EXPECT_EQ(changed(a), "A");
  a->setInfo(BrowseRecord("A renamed", "00:11:22:33:44:01").get());
  // The report is for B, yet A is refreshed, because its record differs from the one its layer
  // last showed.
  EXPECT_EQ(changed(b), "A renamed");
  a->setConfigReadStatus(kTopoConfigRead_Paused);
  EXPECT_EQ(changed(b), "A renamed");
  // The pass before took in the new read status, so nothing about A has changed since and the
  // false label stays.
  EXPECT_EQ(changed(b), "stale");
  EXPECT_EQ(layer(a), aLayer);
}

TEST_F(NetTopoManagerTest, AMovedBaseStationKeepsItsLayerAndItsLine) {
  add(m_internet);
  auto a = hang("A", "00:11:22:33:44:01", m_internet, kTopoConnectionMedium_Ethernet);
  add(a);
  auto c = hang("C", "00:11:22:33:44:03", m_internet, kTopoConnectionMedium_Ethernet);
  add(c);
  auto b = hang("B", "00:11:22:33:44:02", c, kTopoConnectionMedium_WiFi);
  add(b);
  NetTopoObjectLayer* bLayer = layer(b);
  NetTopoDeviceConnectionLayer* bLine = lineAbove(b);
  ASSERT_NE(bLine, nullptr);
  // The medium of the line follows the attachment: WiFi reads as 1 here, and the Ethernet link
  // made below reads as 2.
  EXPECT_EQ(bLine->connectionMedium(), 1u);
  EXPECT_EQ(layer(c)->children(), std::vector<NetTopoObjectLayer*>{bLine});

  // B now hangs below A (walked before C, its old parent), by Ethernet.
  detachFromParentDevice(b);
  // The old attachment was undone first, so B has one parent when the manager walks the tree.
  attachChildDeviceToParentWithConnectionMedium(b, a, kTopoConnectionMedium_Ethernet);
  m_manager->topologyNodeWasChangedTreeRoot(b, m_internet);

  EXPECT_EQ(layer(b), bLayer);
  EXPECT_EQ(lineAbove(b), bLine);
  // The line moves with its device: it leaves C's children and joins A's, so C ends with none and
  // no fourth line is made.
  EXPECT_EQ(bLine->parent(), layer(a));
  EXPECT_EQ(bLayer->parentDevice(), layer(a));
  EXPECT_EQ(layer(a)->children(), std::vector<NetTopoObjectLayer*>{bLine});
  EXPECT_EQ(layer(c)->children(), std::vector<NetTopoObjectLayer*>{});
  EXPECT_EQ(m_manager->connectionLayers().size(), 3u);
  // A row holds the devices at one depth: the Internet, then A and C side by side, then B alone
  // below them.
  EXPECT_EQ(rowLabels(), (std::vector<std::vector<std::string>>{{"Internet"}, {"A", "C"}, {"B"}}));
  EXPECT_EQ((std::pair(bLayer->row, bLayer->column)), (std::pair<size_t, size_t>(2, 0)));
  // The line shows how the device is attached now.
  EXPECT_EQ(bLine->associatedNode(), b->parent());
  EXPECT_EQ(bLine->connectionMedium(), 2u);
  // Looking up the connection node B has now must find the line made for its earlier attachment,
  // so the lookup has to follow the move.
  EXPECT_EQ(m_manager->layerForNode(b->parent().get()), bLine);
  ASSERT_NE(m_delegate.last("changed"), nullptr);
  EXPECT_EQ(m_delegate.last("changed")->layer, bLayer);
  // The layout drew the line from A.
  EXPECT_EQ(m_root.connections().size(), 3u);
  // The line's middle may lie up to one width of A's frame away from A's middle, so the check does
  // not fix the exact drawing.
  EXPECT_NEAR(bLine->frame().center().x(), layer(a)->frame().center().x(), layer(a)->frame().width());
}

TEST_F(NetTopoManagerTest, ADeletedBaseStationLeavesWithItsLineAndItsChildrenMoveUp) {
  add(m_internet);
  auto a = hang("A", "00:11:22:33:44:01", m_internet, kTopoConnectionMedium_Ethernet);
  add(a);
  auto b = hang("B", "00:11:22:33:44:02", a);
  add(b);
  auto c = hang("C", "00:11:22:33:44:03", a);
  add(c);
  // A QPointer turns null when its object is destroyed, which lets the test tell a layer taken out
  // of the scene from one already released.
  QPointer<NetTopoObjectLayer> aLayer = layer(a);
  QPointer<NetTopoDeviceConnectionLayer> aLine = lineAbove(a);
  NetTopoDeviceConnectionLayer* bLine = lineAbove(b);
  NetTopoDeviceConnectionLayer* cLine = lineAbove(c);
  ASSERT_EQ(aLayer->children(), (std::vector<NetTopoObjectLayer*>{bLine, cLine}));

  // As the engine removes a node: detached, its connections moved to the device above.
  const TopoNodePtr upstream = detachFromParentDevice(a);
  ASSERT_EQ(upstream, m_internet);
  for (const TopoNodePtr& link : a->children()) {
    a->removeChild(link);
    // The connection node moves with its station still below it. B and C therefore keep the nodes
    // their lines were made for.
    m_internet->addChild(link);
  }
  // The report comes after the tree has been changed, so the manager finds B and C already below
  // the Internet while A stands alone.
  m_manager->topologyNodeWillBeDeletedTreeRoot(a, m_internet);

  const auto* deleted = m_delegate.last("deleted");
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->layer, aLayer.data());
  EXPECT_EQ(deleted->label, QStringLiteral("A"));  // read during the call
  // The layer outlives the call even though it has left the scene and its node no longer points to
  // it.
  ASSERT_NE(aLayer, nullptr);
  EXPECT_EQ(aLayer->scene(), nullptr);
  EXPECT_EQ(a->context(), nullptr);
  EXPECT_EQ(m_manager->layerForNode(a.get()), nullptr);
  EXPECT_EQ(aLayer->children(), std::vector<NetTopoObjectLayer*>{});
  // B and C keep their layers and lines, now below the Internet.
  EXPECT_EQ(lineAbove(b), bLine);
  EXPECT_EQ(lineAbove(c), cLine);
  // The children arrive in the order they had below A, with B before C.
  EXPECT_EQ(layer(m_internet)->children(), (std::vector<NetTopoObjectLayer*>{bLine, cLine}));
  EXPECT_EQ(rowLabels(), (std::vector<std::vector<std::string>>{{"Internet"}, {"B", "C"}}));
  EXPECT_EQ(m_manager->connectionLayers().size(), 2u);
  EXPECT_EQ(sceneItemsOf("NetTopoWaveboxDeviceLayer"), 2);
  EXPECT_EQ(sceneItemsOf("NetTopoDeviceConnectionLayer"), 2);

  // Both are released at the end of the main loop's pass.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(aLayer, nullptr);
  EXPECT_EQ(aLine, nullptr);
}

TEST_F(NetTopoManagerTest, EventsReachTheDelegateWithTheNodesLayer) {
  add(m_internet);
  auto office = hang("Office", "00:11:22:33:44:01", m_internet);
  add(office);
  auto stray = StationNode("Stray", "00:11:22:33:44:09");  // never mirrored
  m_delegate.calls.clear();

  m_manager->topologyNodeDiscoveryComplete(office);
  m_manager->topologyNodeHadTaskErrorTaskCodeStatus(office, 7, -6700);
  m_manager->topologyNodeHadWriteErrorStatus(office, -6701);
  // A node without a layer still has its error passed on, with a null layer.
  m_manager->topologyNodeHadReadErrorStatus(stray, -6702);
  m_manager->topologyNodeHasGoneMissingTreeRoot(office, m_internet);
  m_manager->topologyNodeHasGoneMissingTreeRoot(m_internet, m_internet);  // only base stations go missing
  m_manager->topologyNodeWasChangedTreeRoot(stray, m_internet);          // only nodes with a layer
  m_manager->topologyNetworkInterfaceAddedDisplayName("en0", "Ethernet");
  m_manager->topologyNetworkInterfaceRemoved("en0");
  m_manager->topologyNoDevicesFoundYet();
  // The callback is given the node's context, which is the layer itself, and not the node.
  m_manager->requiredFirmwareUpdateAvailabilityChanged(office->context());

  EXPECT_EQ(m_delegate.lines(),
            (std::vector<std::string>{"discoveryComplete", "taskError 7 -6700", "writeError -6701", "readError -6702",
                                      "missing", "interfaceAdded en0 Ethernet", "interfaceRemoved en0",
                                      "noDevicesFoundYet", "firmware"}));
  // Calls 0, 1, 2, 4 and 8 concern Office. Call 3 is the stray's, and calls 5 to 7 concern
  // interfaces or the search as a whole, so no layer is checked for them.
  for (size_t k : {0u, 1u, 2u, 4u, 8u}) EXPECT_EQ(m_delegate.calls[k].layer, layer(office)) << k;
  EXPECT_EQ(m_delegate.calls[3].layer, nullptr);

  // Operations the delegate does not answer are not sent.
  m_delegate.turnOff(NetTopoManagerDelegate::Operation::DeviceHasGoneMissing);
  m_manager->topologyNodeHasGoneMissingTreeRoot(office, m_internet);
  // Nine calls were recorded before the operation was turned off, and the count must stay there.
  EXPECT_EQ(m_delegate.calls.size(), 9u);
}

TEST_F(NetTopoManagerTest, OkToRunDiscoveryAnswersYesUnlessTheDelegateSaysNo) {
  EXPECT_TRUE(m_manager->topologyOkToRunDiscovery());
  m_delegate.okToRunAnswer = false;
  EXPECT_FALSE(m_manager->topologyOkToRunDiscovery());
  m_delegate.turnOff(NetTopoManagerDelegate::Operation::OkToRunDiscovery);
  // The delegate's stored answer is still no, so this yes shows that an operation turned off is
  // not asked at all.
  EXPECT_TRUE(m_manager->topologyOkToRunDiscovery());
  m_manager->setDelegate(nullptr);
  EXPECT_TRUE(m_manager->topologyOkToRunDiscovery());
  // Nor does anything else need a delegate.
  add(m_internet);
  m_manager->topologyDestroyEntireTree();
  EXPECT_EQ(m_manager->rows().size(), 0u);
}

TEST_F(NetTopoManagerTest, RemoteAndUnconfiguredBaseStationsAreListedWithoutLayers) {
  auto remote = StationNode("Remote", "00:11:22:33:44:0a");
  auto again = StationNode("Remote again", "00:11:22:33:44:0a");
  auto other = StationNode("Other", "00:11:22:33:44:0b");
  m_manager->topologyRemoteWaveboxNodeWasAddedFromConfigureOther(remote, false);
  m_manager->topologyRemoteWaveboxNodeWasAddedFromConfigureOther(again, false);
  m_manager->topologyRemoteWaveboxNodeWasAddedFromConfigureOther(other, false);
  // Three reports leave two entries, because the table is keyed by address and two of the nodes
  // share one. The later node replaces the earlier, as the name below shows.
  ASSERT_EQ(m_manager->curRemoteBaseStationNodes().size(), 2u);
  EXPECT_EQ(Text(m_manager->curRemoteBaseStationNodes().at("00:11:22:33:44:0a")->get("name")), "Remote again");
  m_manager->topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(remote, false);
  EXPECT_EQ(m_manager->curRemoteBaseStationNodes().count("00:11:22:33:44:0a"), 0u);

  auto fresh = StationNode("New", "00:11:22:33:44:0c");
  // The table passed with a report describes the unconfigured stations after the change. One entry
  // leaves one node listed, and the empty table given on removal leaves none.
  TopoDiscoveryDelegate::Stations table{{"00:11:22:33:44:0c", fresh}};
  m_manager->topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(fresh, table);
  EXPECT_EQ(m_manager->curUnconfiguredNodes().size(), 1u);
  EXPECT_NE(m_manager->debugDescription().find("current unconfigured base stations:"), std::string::npos);
  m_manager->topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(fresh, {});
  EXPECT_TRUE(m_manager->curUnconfiguredNodes().empty());

  // The delegate hears of both reports for the shared address, although the second only replaces
  // an entry.
  EXPECT_EQ(m_delegate.lines(),
            (std::vector<std::string>{"remoteAdded 00:11:22:33:44:0a", "remoteAdded 00:11:22:33:44:0a",
                                      "remoteAdded 00:11:22:33:44:0b", "remoteRemoved 00:11:22:33:44:0a",
                                      "unconfiguredAdded 00:11:22:33:44:0c", "unconfiguredRemoved 00:11:22:33:44:0c"}));
  EXPECT_EQ(m_manager->rows().size(), 0u);
  EXPECT_EQ(m_scene.items().size(), 1);  // the root layer alone
}

// Kept outside the test so that the scale source, a lambda without captures, can read the current
// value.
double g_fakeBackingScale = 1.0;

TEST_F(NetTopoManagerTest, OnlyADifferentBackingScaleOfTheViewsWindowReachesTheLayers) {
  // The picture in a view, whose window reports its screen changes.
  TopoLayer_InstallBackingScaleSource([](const QObject*) { return g_fakeBackingScale; });
  g_fakeBackingScale = 1.0;
  NetTopoView view;
  view.topoViewDidLoad();
  // A second manager works on the view's own root, because the fixture's root is not in a window
  // that could report a screen change.
  NetTopoManager manager(view.topoRootLayer(), nullptr, nullptr, 0, m_prefs.get());
  manager.topologyNodeWasAddedTreeRoot(m_internet, m_internet);
  auto office = hang("Office", "00:11:22:33:44:01", m_internet);
  manager.topologyNodeWasAddedTreeRoot(office, m_internet);
  NetTopoObjectLayer* station = manager.layerForNode(office.get());
  ASSERT_EQ(station->contentsScale(), 1.0);
  // Copies of a QImage share one cache key until the image is altered or replaced, so the key
  // tells whether the layer drew its picture again.
  const QImage picture = station->objectImage();
  auto screenChanged = [&](double scale) {
    // The new scale must be set before the event is sent, since it is looked up while the event is
    // handled.
    g_fakeBackingScale = scale;
    QEvent event(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(view.window(), &event);
  };

  screenChanged(1.0);  // another screen of the same scale
  EXPECT_EQ(station->objectImage().cacheKey(), picture.cacheKey());

  screenChanged(2.0);
  const std::vector<TopoLayer*> layers{station, manager.layerForNode(m_internet.get()),
                                       manager.connectionLayers().at(0)};
  // Checks the sublayers too: a scale set on the device or line alone would leave its parts at
  // 1.0.
  for (TopoLayer* object : layers) {
    EXPECT_EQ(object->contentsScale(), 2.0);
    for (TopoLayer* sub : object->sublayers()) EXPECT_EQ(sub->contentsScale(), 2.0);
  }
  EXPECT_NE(station->objectImage().cacheKey(), picture.cacheKey());
  const QImage sharp = station->objectImage();
  screenChanged(2.0);
  EXPECT_EQ(station->objectImage().cacheKey(), sharp.cacheKey());
  // Takes the source out again, so that layers in later tests do not read this test's scale.
  TopoLayer_InstallBackingScaleSource(nullptr);
}

TEST_F(NetTopoManagerTest, RemovingTheWholePictureIsOneTransactionOfThreeTenths) {
  add(m_internet);
  auto a = hang("A", "00:11:22:33:44:01", m_internet);
  add(a);
  add(hang("B", "00:11:22:33:44:02", a));
  QPointer<NetTopoObjectLayer> aLayer = layer(a);
  // Empties the list, so that the five entries expected below come from the removal alone.
  m_root.removalDurations.clear();
  m_delegate.calls.clear();

  m_manager->topologyDestroyEntireTree();

  // Five sublayers leave the root: the Internet, A and B, and the lines above A and B. Each must
  // go while a duration of 0.3 is in force.
  EXPECT_EQ(m_root.removalDurations, std::vector<double>(5, 0.3));  // three devices, two lines
  EXPECT_EQ(m_delegate.lines(), (std::vector<std::string>{"willDestroy", "wasDestroyed"}));
  // Both delegate calls fall outside the transaction, so changes the delegate makes in them do not
  // take on the 0.3 duration.
  EXPECT_EQ(m_delegate.calls[0].transactionDuration, 0.0);
  EXPECT_EQ(m_delegate.calls[1].transactionDuration, 0.0);
  EXPECT_EQ(a->context(), nullptr);
  // The link is cut on both sides: the node has no context, and the layer, which still exists
  // until the deferred deletion runs, has no node.
  EXPECT_EQ(aLayer->associatedNode(), nullptr);
  EXPECT_TRUE(m_manager->rows().empty());
  EXPECT_TRUE(m_manager->connectionLayers().empty());
  EXPECT_TRUE(m_root.rows().empty());
  EXPECT_TRUE(m_root.connections().empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(aLayer, nullptr);
  EXPECT_EQ(m_scene.items().size(), 1);

  // The next report starts the picture again.
  add(m_internet);
  add(a);
  // Only the Internet and A were reported, yet B is back, because a report mirrors the whole tree
  // below the root.
  EXPECT_EQ(rowLabels(), (std::vector<std::vector<std::string>>{{"Internet"}, {"A"}, {"B"}}));
}

TEST_F(NetTopoManagerTest, SettingsFunctionsGoToADelegateThatPerformsThem) {
  Ref<Dictionary> params = Dictionary::create();
  // A null dictionary and one without a selector are both refused with -6705. The single call
  // counted below shows that neither reached the delegate.
  EXPECT_EQ(m_manager->callbackFunctionWithParamDict(nullptr), -6705);
  EXPECT_EQ(m_manager->callbackFunctionWithParamDict(params.get()), -6705);
  params->set(kSettingsCallbackParamKey_FunctionSelector, MakeNumber(3));
  m_delegate.functionAnswer = -6727;
  EXPECT_EQ(m_manager->callbackFunctionWithParamDict(params.get()), -6727);
  EXPECT_EQ(m_delegate.functionCalls, 1);
  m_manager->setDelegate(nullptr);
  EXPECT_EQ(m_manager->callbackFunctionWithParamDict(params.get()), -6735);
  // A delegate that overrides nothing gives the same -6735 as having none, so a caller cannot tell
  // the two apart by the result.
  NetTopoManagerDelegate plain;
  m_manager->setDelegate(&plain);
  EXPECT_EQ(m_manager->callbackFunctionWithParamDict(params.get()), -6735);
}

}  // namespace
