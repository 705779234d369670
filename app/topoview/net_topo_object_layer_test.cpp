/*
 * Checks the layer that draws one device of the topology picture, through its public calls alone.
 * Each test builds its own layers, sets labels, pictures or light modes, and then reads back
 * frames, light states, child links or rendered pixels. Tests whose numbers hang on text width
 * keep a FixedTextMetrics alive for their whole body, which makes a character 10 points wide. The
 * blinking test also needs a ManualClock and a running Qt event loop, since a light changes only
 * when its timer event is delivered.
 */
#include "app/topoview/net_topo_object_layer.h"

#include "app/topoview/bubble_text_layer.h"
#include "app/topoview/topo_badges.h"
#include "app/topoview/topoview_test_support.h"
#include "host/runtime/clock.h"

#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>

namespace {

// A device body of 100 × 100 points with the 30-point margin of style 0 pictures.
QImage DevicePicture() {
  // The side is the body plus a margin on both sides: 30 + 100 + 30 = 160.
  QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(200, 200, 210));
  return image;
}

TEST(NetTopoObjectLayer, Style0FramesAndAttachmentPoints) {
  FixedTextMetrics metrics;
  TopoLayer root;
  root.setGeometryFlipped(true);
  root.setFrame(QRectF(0, 0, 600, 600));
  auto* layer = new NetTopoObjectLayer(0);
  root.addSublayer(layer);
  layer->setFrame(QRectF(10, 20, 200, 200));
  layer->setObjectImage(DevicePicture());
  layer->setLabel(QStringLiteral("Office"));  // 60 points, with the 12-point light
  EXPECT_EQ(layer->statusLightMode(), 0u);
  EXPECT_FALSE(layer->labelLayer()->image().isNull());  // the grey light

  // The label is centred and its left edge rounded up: (200 − 97) / 2 = 51.5 gives 52. Its 32
  // points end at the layer's edge, 168 + 32 = 200.
  EXPECT_EQ(layer->labelLayer()->frame(), QRectF(52, 168, 97, 32));
  // Scale (200 − 32) / 260: the 100-point body becomes 64, standing on the label.
  EXPECT_EQ(layer->imageCoreFrame(), QRectF(68, 46, 64, 64));
  EXPECT_EQ(layer->imageSelectionFrame(), QRectF(54, 32, 92, 92));
  EXPECT_EQ(layer->imageFrame(), QRectF(49, 27, 102, 102));  // grown by ceil(−30 × s) = −19
  // The same body as imageCoreFrame, with y counted from the opposite edge: 200 − (46 + 64) = 90.
  EXPECT_EQ(layer->getUserInteractionBounds(), QRectF(68, 90, 64, 64));
  const TopoConnectionAttachments points = layer->getConnectionAttachmentLocations();
  // The points are in the superlayer's coordinates, so the layer's origin (10, 20) is added. Left
  // and right lie on the edges of the selection frame: 10 + 54 = 64 and 10 + 54 + 92 = 156. Their
  // y is the middle of the body: 20 + 90 + 32 = 142.
  EXPECT_EQ(points.left, QPointF(64, 142));
  EXPECT_EQ(points.right, QPointF(156, 142));
  EXPECT_EQ(points.top, QPointF(110, 90));
  EXPECT_EQ(points.bottom, QPointF(110, 224));

  // A secondary label takes the bottom line; the baselines stand 23 apart.
  layer->setSecondaryLabel(QStringLiteral("Hub"));
  // Without a light the label is narrower, 48 points, and is centred on its own: (200 − 48) / 2 =
  // 76.
  EXPECT_EQ(layer->secondaryLabelLayer()->frame(), QRectF(76, 168, 48, 32));
  EXPECT_EQ(layer->labelLayer()->frame(), QRectF(52, 145, 97, 32));
  layer->setTopoProgressValue(0.5f);
  EXPECT_EQ(layer->topoProgressBar()->frame(), QRectF(50, 200, 100, 12));
  // A pinned height replaces the label's 32 points but leaves its origin and width as they were.
  layer->setLabelPinnedHeight(40);
  layer->layoutSublayers();
  EXPECT_EQ(layer->labelLayer()->frame(), QRectF(52, 145, 97, 40));
}

TEST(NetTopoObjectLayer, ALabelWiderThanTheLayerWidensTheFrameOfAllSublayers) {
  FixedTextMetrics metrics;
  NetTopoObjectLayer layer(0);
  layer.setFrame(QRectF(10, 20, 200, 200));
  EXPECT_EQ(layer.getFrameContainingAllSublayers(), QRectF(10, 20, 200, 200));
  // Thirty characters make 300 points of text and a label 337 wide, by the same 37 extra points as
  // "Office" (97 − 60). Centring gives (200 − 337) / 2 = −68.5, rounded up to −68, and in the
  // superlayer that is 10 − 68 = −58.
  layer.setLabel(QString(30, QLatin1Char('W')));
  EXPECT_EQ(layer.labelLayer()->frame().x(), -68);
  EXPECT_EQ(layer.getFrameContainingAllSublayers(), QRectF(-58, 20, 337, 200));
}

TEST(NetTopoObjectLayer, StatusLightModesOnTheProgramsClock) {
  struct Case {
    uint32_t before, mode;
    std::vector<uint32_t> states;  // at once, then after each interval
    double interval;
  };
  // The light states seen here are 0 grey, 1 amber, 2 blue and 3 green. An interval of 0 marks a
  // mode that must run no timer.
  const Case cases[] = {
      {2, 3, {0, 1, 0}, 1.0},                            // blinking amber from amber: grey first
      {0, 3, {1, 0, 1}, 1.0},                            // from grey: amber first
      {4, 5, {0, 3, 0}, 1.0},                            // blinking green
      {0, 7, {1, 3, 1}, static_cast<double>(0.7f)},      // amber and green alternating
      {6, 9, {2, 2, 2}, 0},                              // unknown mode: the blue light stays
      {5, 4, {3, 3, 3}, 0},                              // a steady mode stops the blinking
  };
  for (const Case& c : cases) {
    // Declared before the layer, so the clock outlives the layer and its timer.
    ManualClock clock;
    NetTopoObjectLayer layer(0);
    layer.setLabel(QStringLiteral("Hub"));
    // The first mode only decides which light is showing when the tested mode starts, because
    // blinking begins with the other one of its two lights.
    layer.setStatusLightMode(c.before);
    layer.setStatusLightMode(c.mode);
    EXPECT_EQ(layer.hasStatusLightTimer(), c.interval > 0) << c.mode;
    EXPECT_EQ(layer.statusLightState(), c.states[0]) << c.mode;
    EXPECT_FALSE(layer.labelLayer()->image().isNull()) << c.mode;
    // Compared exactly, which is why the table widens 0.7f to double: a plain 0.7 is a different
    // double and would fail.
    if (c.interval > 0) EXPECT_EQ(layer.statusLightInterval(), c.interval) << c.mode;
    // Rounding turns the widened 0.7f, slightly below 0.7, into 700 ms instead of 699. Modes
    // without a timer still move on by a second, to show that nothing changes.
    const auto step = std::chrono::milliseconds(c.interval > 0 ? std::lround(c.interval * 1000) : 1000);
    for (size_t i = 1; i < c.states.size(); ++i) {
      clock.advance(step);
      if (c.interval > 0) {
        // Advancing the clock does not change the light by itself; the wait runs the event loop
        // until the tick has been handled, for at most two seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return layer.statusLightState() == c.states[i]; }, 2000))
            << c.mode << " tick " << i;
      } else {
        // There is no change to wait for here, so pending events are run once and the state must
        // be the same.
        QCoreApplication::processEvents();
        EXPECT_EQ(layer.statusLightState(), c.states[i]) << c.mode;
      }
    }
  }
}

TEST(NetTopoObjectLayer, ACustomStatusImageAndAScaleChange) {
  NetTopoObjectLayer layer(0);
  layer.setLabel(QStringLiteral("Hub"));
  layer.setStatusLightMode(4);
  EXPECT_EQ(layer.labelLayer()->image().size(), QSize(12, 12));
  // The light is drawn again with twice the pixels, while mode, state and the size in points must
  // stay the same.
  layer.contentsScaleHasBeenChangedFromOldScale(1.0, 2.0);
  EXPECT_EQ(layer.statusLightMode(), 4u);
  EXPECT_EQ(layer.statusLightState(), 3u);
  EXPECT_EQ(layer.labelLayer()->image().size(), QSize(24, 24));  // the 2x light
  EXPECT_EQ(layer.labelLayer()->getImagePreferredSize(), QSizeF(12, 12));
  // Setting an image also switches the mode, from 4 to 1.
  layer.setStatusBadgeImage(ImageStore::imageNamed("WarningTriangle"));
  EXPECT_EQ(layer.statusLightMode(), 1u);
  EXPECT_EQ(layer.labelLayer()->image().size(), QSize(32, 32));
  layer.setStatusBadgeImage(nullptr);  // mode 1 without an image shows none
  EXPECT_TRUE(layer.labelLayer()->image().isNull());
}

TEST(NetTopoObjectLayer, TheScaledPictureFollowsEveryNewPictureAndScale) {
  FixedTextMetrics metrics;
  NetTopoObjectLayer layer(0);
  layer.setLabel(QStringLiteral("Office"));
  // This is the exact centre of the body: 68 + 32 = 100 and 46 + 32 = 78.
  const QPoint middle(100, 78);  // inside the 64-point body, above the label
  for (const QColor& colour : {QColor(Qt::red), QColor(Qt::blue)}) {
    QImage picture = DevicePicture();
    picture.fill(colour);
    layer.setObjectImage(picture);
    // The second colour goes onto the same layer, so a scaled picture kept from the first pass
    // would show up as red here.
    EXPECT_EQ(TopoLayer_RenderToImage(&layer).pixelColor(middle), colour);
    EXPECT_EQ(TopoLayer_RenderToImage(&layer, 2.0).pixelColor(middle * 2), colour);
  }
}

TEST(NetTopoObjectLayer, TreeLinks) {
  NetTopoObjectLayer parent, a, b, c;
  parent.addChild(&a);
  parent.addChild(&a);  // already there: not added twice
  parent.insertChildAtIndex(&b, 1);  // at the count: appended
  EXPECT_EQ(parent.children(), (std::vector<NetTopoObjectLayer*>{&a, &b}));
  parent.insertChildAtIndex(&c, 0);  // inside: replaces, never shifts
  EXPECT_EQ(parent.children(), (std::vector<NetTopoObjectLayer*>{&c, &b}));
  EXPECT_EQ(c.parent(), &parent);
  EXPECT_EQ(parent.lastChild(), &b);
  // With two children, index 2 is just past the end and gives null.
  EXPECT_EQ(parent.childAtIndex(2), nullptr);
  parent.removeChild(&a);  // not a child (any more): nothing changes
  EXPECT_EQ(parent.numberOfChildren(), 2u);
  // Removing a child also clears its link back to the parent.
  parent.removeChild(&b);
  EXPECT_EQ(b.parent(), nullptr);
  EXPECT_EQ(parent.children(), (std::vector<NetTopoObjectLayer*>{&c}));
  EXPECT_EQ(c.parentDevice(), nullptr);  // its parent is no connection layer
}

TEST(NetTopoObjectLayer, EveryLightModeIsDrawnAndALayerWithoutImageStillDrawsItsLabel) {
  const QColor background(60, 60, 70);
  // Mode 1 is not in the list because it shows a custom image and none is set here.
  for (uint32_t mode : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) {
    NetTopoObjectLayer layer(0);
    layer.setObjectImage(DevicePicture());
    layer.setLabel(QStringLiteral("Office"));
    layer.setSecondaryLabel(QStringLiteral("Hub"));
    layer.setStatusLightMode(mode);
    layer.setTopoBadgeNumber(mode);
    // The selected and ghosted looks are each drawn once, in different passes, so they never mix.
    layer.setSelected(mode == 4);
    layer.setGhosted(mode == 6);
    const QImage image = TopoLayer_RenderToImage(&layer, 1.0, background);
    EXPECT_TRUE(DrewSomething(image, background)) << mode;
    SaveTopoScreenshot(QStringLiteral("device-mode-%1").arg(mode), image);
  }
  // With no picture and an unknown mode, the label text alone must leave a mark on the background.
  NetTopoObjectLayer bare(0);
  bare.setLabel(QStringLiteral("Office"));
  bare.setStatusLightMode(9);
  EXPECT_TRUE(DrewSomething(TopoLayer_RenderToImage(&bare, 1.0, background), background));
}

}  // namespace
