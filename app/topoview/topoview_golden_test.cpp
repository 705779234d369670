// The topology layers as drawn, against golden images in DejaVu Sans.
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_mini_static_layout.h"
#include "app/topoview/topo_badges.h"
#include "app/topoview/topoview_test_support.h"
#include "topology/nodes/topo_nodes_test_support.h"

#include <QGraphicsScene>
#include <QLocale>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using namespace wb;

const QColor kWindowBackground(60, 60, 70);  // behind the main window's picture

// Uses real fonts in place of fixed metrics, and pins what would make the same layers draw
// differently from one machine to the next.
class GoldenTest : public topo_testing::NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // A fatal failure here keeps the test body from running, so a missing font is reported as such
    // and not as a picture mismatch.
    ASSERT_TRUE(LoadGoldenFonts()) << "DejaVu Sans is missing: scripts/install-deps installs fonts-dejavu-core";
    // Text formatted through the default QLocale would otherwise follow the machine's settings.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override {
    // The default locale is process-wide and would carry over into later tests.
    QLocale::setDefault(QLocale::system());
    NodesTest::TearDown();
  }
};

TEST_F(GoldenTest, ABaseStationInEachLightMode) {
  auto node = topo_testing::StationNode("Office", "00:11:22:33:44:55", 120);
  QList<QImage> modes;
  for (uint32_t mode = 0; mode <= 7; ++mode) {
    // A fresh layer for each mode, so no status is left over from the one before; the node is
    // shared.
    NetTopoWaveboxDeviceLayer layer(0);
    layer.setAssociatedNode(node);
    // Mode 1 is shown by a badge image instead of a light mode, but keeps its place as the second
    // picture of the eight.
    if (mode == 1) {
      layer.setStatusBadgeImage(ImageStore::imageNamed("WarningTriangle"));
    } else {
      layer.setStatusLightMode(mode);
    }
    // The test sets no frame, so the image has whatever size the layer gives itself, and the
    // golden image records that size too.
    modes.push_back(TopoLayer_RenderToImage(&layer, 1.0, kWindowBackground));
  }
  EXPECT_TRUE(MatchesGolden("device-light-modes", SideBySide(modes, kWindowBackground)));
}

TEST_F(GoldenTest, ABadgeAndAProgressBar) {
  TopoNumberBadge badge;
  badge.setCount(1000);
  // The size is asked for after the count is set, so it is that of the badge as it will be drawn.
  badge.setFrame(QRectF(QPointF(0, 0), badge.preferredFrameSize()));
  TopoProgressBar bar;
  bar.setProgressValue(0.5f);
  bar.setFrame(QRectF(0, 0, 102, bar.preferredFrameSize().height()));
  // At scale 2 the bar, 102 points wide, becomes 204 pixels.
  EXPECT_TRUE(MatchesGolden("badge-and-progress-bar",
                            SideBySide({TopoLayer_RenderToImage(&badge, 2.0, kWindowBackground),
                                        TopoLayer_RenderToImage(&bar, 2.0, kWindowBackground)},
                                       kWindowBackground)));
}

TEST_F(GoldenTest, AWiFiAndAnEthernetLine) {
  QList<QImage> lines;
  // The geometry is the same in both rounds, so only the medium can make the two pictures differ.
  for (int32_t medium : {1, 2}) {
    auto node = TopoDeviceConnectionNode::create();
    node->setMedium(medium);
    NetTopoDeviceConnectionLayer layer(0);
    layer.setFrame(QRectF(0, 0, 160, 120));
    layer.upstreamDeviceSpatialRelationship = kUpstreamDeviceLeft;
    layer.connectionStyle = kConnectionStyleSingleBend;
    layer.upstreamConnectionSide = kConnectionSideRight;
    // These three points lie inside the 160 x 120 frame, because the rendered image covers no more
    // than the layer's size.
    layer.setUpstreamConnectionPoint({10, 20});
    layer.setDownstreamConnectionPoint({140, 110});
    layer.setSiblingMergePoint({80, 60});
    layer.setAssociatedNode(node);
    lines.push_back(TopoLayer_RenderToImage(&layer, 1.0, kWindowBackground));
  }
  EXPECT_TRUE(MatchesGolden("wifi-and-ethernet-lines", SideBySide(lines, kWindowBackground)));
}

TEST_F(GoldenTest, TheMiniPictureOfTwoDevices) {
  NetTopoMiniStaticView view;
  view.resize(700, 200);
  view.show();
  // Declared after the view, so it is destroyed before the view whose root layer it was given.
  NetTopoMiniStaticLayerLayout layout(view.rootLayer(), kNetTopoMiniStaticOptions_Assistant);
  layout.setOwningView(&view);
  Ref<Array> devices = Array::create();
  for (const char* room : {"Living Room", "Office"}) {
    Ref<Dictionary> device = Dictionary::create();
    device->set(kNetTopoMiniStaticKey_Type, MakeString(kNetTopoMiniStaticType_Wavebox));
    device->set(kNetTopoMiniStaticKey_ProductID, MakeNumber(120));
    device->set(kNetTopoMiniStaticKey_Name, MakeString("Home Network"));
    device->set(kNetTopoMiniStaticKey_SecondaryName, MakeString(room));
    device->set(kNetTopoMiniStaticKey_Medium, MakeString(kNetTopoMiniStaticMedium_WiFi));
    devices->append(device);
  }
  layout.createLayoutForDevices(devices.get());
  // No event loop turns before the picture is taken, so pending layout has to be run by hand.
  view.rootLayer()->layoutIfNeeded();
  QImage picture(700, 200, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels until it is filled.
  picture.fill(Qt::white);
  QPainter painter(&picture);
  // Equal target and source rectangles draw one scene unit as one pixel, whatever the screen's
  // scale.
  view.scene()->render(&painter, QRectF(0, 0, 700, 200), QRectF(0, 0, 700, 200));
  // Ends painting before the image is copied and converted for the comparison.
  painter.end();
  EXPECT_TRUE(MatchesGolden("mini-picture-two-devices", picture));
}

}  // namespace
