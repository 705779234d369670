/*
 * Checks how the base station, Internet and connection layers take their texts, picture and light
 * from the node attached to them. The tests build nodes with the shared helpers, hand them over
 * with setAssociatedNode and read the result back through the layer's getters. Attaching is also
 * what triggers a refresh, so several tests attach the same node again after changing it. Debug
 * texts are checked along the parent chain from a device through its connection to the device
 * above.
 */
#include "app/topoview/net_topo_device_layers.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/topoview_test_support.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace topo_testing;

class DeviceLayersTest : public NodesTest {};

TEST_F(DeviceLayersTest, ABaseStationTakesItsNameProductAndPictureFromItsNode) {
  auto node = StationNode("Office", "00:11:22:33:44:55", 120);
  NetTopoWaveboxDeviceLayer layer(0);
  layer.setAssociatedNode(node);
  EXPECT_EQ(layer.label(), QStringLiteral("Office"));
  // The expected text comes from the same lookup for product 120, so a renamed product does not
  // break the test; the check after it rules out that both sides are merely empty.
  EXPECT_EQ(layer.secondaryLabel().toStdString(), ProductName_CopyShort(120, 0)->str());
  EXPECT_FALSE(layer.secondaryLabel().isEmpty());
  EXPECT_FALSE(layer.objectImage().isNull());
  EXPECT_EQ(layer.statusLightMode(), 0);  // grey until a mode is set
  EXPECT_TRUE(layer.description().contains(QStringLiteral("('Office' row=0 col=0)")));

  // A paused node keeps the secondary label a task gave it.
  layer.setSecondaryLabel(QStringLiteral("Restarting…"));
  node->setConfigReadStatus(kTopoConfigRead_Paused);
  layer.setAssociatedNode(node);
  EXPECT_EQ(layer.secondaryLabel(), QStringLiteral("Restarting…"));
  // With the status back to OK, attaching the very same node must replace the task's text, so the
  // refresh may not be skipped just because the node is unchanged.
  node->setConfigReadStatus(kTopoConfigRead_OK);
  layer.setAssociatedNode(node);
  EXPECT_NE(layer.secondaryLabel(), QStringLiteral("Restarting…"));

  // The node's status-light target is the layer.
  TopoNodeContext* context = &layer;
  EXPECT_TRUE(context->isWaveboxDeviceLayer());
  context->setStatusLightMode(kTopoStatusLight_Green);
  EXPECT_EQ(layer.statusLightState(), 3u);
  node->setContext(&layer);
}

TEST_F(DeviceLayersTest, EachLayerHoldsOnlyANodeOfItsKind) {
  NetTopoWaveboxDeviceLayer station(0);
  // Going through the base reference shows that the station layer's own refresh and kind check
  // still apply when the caller knows only the base class.
  NetTopoObjectLayer& base = station;
  base.setAssociatedNode(StationNode("Office", "00:11:22:33:44:55"));
  EXPECT_EQ(station.label(), QStringLiteral("Office"));  // refreshed through the base class
  EXPECT_EQ(station.waveboxNode(), base.associatedNode());
  // A node of the wrong kind does not leave the earlier one in place: the layer ends up with no
  // node.
  base.setAssociatedNode(TopoInternetNode::create());
  EXPECT_EQ(base.associatedNode(), nullptr);

  NetTopoInternetLayer internet(0);
  internet.setAssociatedNode(StationNode("Office", "00:11:22:33:44:55"));
  EXPECT_EQ(internet.associatedNode(), nullptr);
  auto globe = TopoInternetNode::create();
  internet.setAssociatedNode(globe);
  EXPECT_EQ(internet.associatedNode(), globe);

  NetTopoDeviceConnectionLayer link(0);
  // The fall-back of 2 differs from the medium 1 set on the wire below, so each expectation shows
  // which source answered.
  link.connectionMediumFallback = 2;
  link.setAssociatedNode(globe);
  EXPECT_EQ(link.connectionNode(), nullptr);
  EXPECT_EQ(link.connectionMedium(), 2u);  // the fall-back without a connection node
  auto wire = TopoDeviceConnectionNode::create();
  wire->setMedium(1);
  link.setAssociatedNode(wire);
  EXPECT_EQ(link.connectionMedium(), 1u);
}

TEST_F(DeviceLayersTest, DebugTextsNameTheLinkUpstream) {
  NetTopoWaveboxDeviceLayer office(0), attic(0);
  office.setAssociatedNode(StationNode("Office", "00:11:22:33:44:55"));
  attic.setAssociatedNode(StationNode("Attic", "00:11:22:33:44:66"));
  attic.row = 1;
  attic.column = 2;
  NetTopoDeviceConnectionLayer link(0);
  auto wire = TopoDeviceConnectionNode::create();
  wire->setMedium(1);
  link.setAssociatedNode(wire);
  const QString address = QString::asprintf("%p", static_cast<const void*>(&link));
  EXPECT_EQ(link.debugDescription(), QStringLiteral("<NetTopoDeviceConnectionLayer: %1> (WiFi)").arg(address));
  // The node is changed without being attached again, so the debug text has to read the medium at
  // the time of the call.
  wire->setMedium(7);
  EXPECT_TRUE(link.debugDescription().endsWith(QStringLiteral("(unknown medium)")));

  EXPECT_EQ(attic.debugDescription(), attic.description());  // nothing upstream
  EXPECT_TRUE(attic.description().endsWith(QStringLiteral("> ('Attic' row=1 col=2)")));
  // The attic now hangs below the link, but the link has no parent yet, so the text stops at the
  // link and has no closing newline.
  link.addChild(&attic);
  EXPECT_EQ(attic.debugDescription(), attic.description() + " connected upstream through " + link.description());
  link.setParent(&office);
  EXPECT_EQ(attic.debugDescription(), attic.description() + " connected upstream through " + link.description() +
                                          " to device " + office.description() + "\n");
  // A plain object layer has no name to show, so only its row and column stand in the brackets.
  NetTopoObjectLayer plain(0);
  plain.row = 3;
  EXPECT_TRUE(plain.debugDescription().startsWith(QStringLiteral("<NetTopoObjectLayer: 0x")));
  EXPECT_TRUE(plain.debugDescription().endsWith(QStringLiteral("> (row=3 col=0)")));
}

TEST_F(DeviceLayersTest, NoProductIDGivesProductZeroAndItsFallBacks) {
  Ref<Dictionary> record = BrowseRecord("Attic", "00:11:22:33:44:66");
  // The key goes from the record and the txt dictionary is replaced by one holding only raMA,
  // which leaves the node without a product ID; the layer must then use product 0.
  record->remove(*MakeString("syWV"));
  Ref<Dictionary> txt = Dictionary::create();
  txt->set("raMA", MakeString("00:11:22:33:44:66"));
  record->set("txt", txt);
  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(record.get());
  NetTopoWaveboxDeviceLayer layer(0);
  layer.setAssociatedNode(node);
  EXPECT_EQ(layer.secondaryLabel().toStdString(), ProductName_CopyShort(0, 0)->str());
  EXPECT_FALSE(layer.objectImage().isNull());  // the generic picture
  // A style 1 layer keeps the picture the static picture gave it.
  NetTopoWaveboxDeviceLayer small(1);
  // A plain red square is easy to tell from a product picture. Attaching a node and changing the
  // scale are the two occasions tried here on which the layer could replace it.
  QImage given(40, 40, QImage::Format_ARGB32_Premultiplied);
  given.fill(Qt::red);
  small.setObjectImage(given);
  small.setAssociatedNode(node);
  small.contentsScaleHasBeenChangedFromOldScale(1, 2);
  EXPECT_EQ(small.objectImage(), given);
}

TEST_F(DeviceLayersTest, TheInternetLayerIsGreenAtOnceAndDrawn) {
  NetTopoInternetLayer layer(0);
  layer.setAssociatedNode(TopoInternetNode::create());
  EXPECT_EQ(layer.label().toStdString(), LocString_FromTable("Internet", kStringTable_WaveboxSettings)->str());
  // Mode 4 and state 3 must be there right after attaching, with no status-light call in between.
  EXPECT_EQ(layer.statusLightMode(), 4u);
  EXPECT_EQ(layer.statusLightState(), 3u);
  EXPECT_FALSE(layer.objectImage().isNull());
  const QColor background(60, 60, 70);
  const QImage image = TopoLayer_RenderToImage(&layer, 1.0, background);
  EXPECT_TRUE(DrewSomething(image, background));
  SaveTopoScreenshot("internet", image);
  const TopoConnectionAttachments points = layer.getConnectionAttachmentLocations();
  // Y counts downward, so the upper attachment point has the smaller value.
  EXPECT_LT(points.top.y(), points.bottom.y());
}

}  // namespace
