#include "app/topoview/net_topo_device_layers.h"

#include "app/topoview/bubble_text_layer.h"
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

TEST_F(DeviceLayersTest, NoProductIDGivesProductZeroAndItsFallBacks) {
  Ref<Dictionary> record = BrowseRecord("Attic", "00:11:22:33:44:66");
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
  EXPECT_EQ(layer.statusLightMode(), 4u);
  EXPECT_EQ(layer.statusLightState(), 3u);
  EXPECT_FALSE(layer.objectImage().isNull());
  const QColor background(60, 60, 70);
  const QImage image = TopoLayer_RenderToImage(&layer, 1.0, background);
  EXPECT_TRUE(DrewSomething(image, background));
  SaveTopoScreenshot("internet", image);
  const TopoConnectionAttachments points = layer.getConnectionAttachmentLocations();
  EXPECT_LT(points.top.y(), points.bottom.y());
}

}  // namespace
