/*
 * Pins down the layer kit's rules on small trees: where a frame places an item, which layer a
 * point hits, when layout and painting run again, how a frame glides, and how dashes scale. Two
 * helper subclasses make layout runs countable and painting visible. Each test builds its own
 * layers and renders them straight to an image, so no view or window takes part.
 */
#include "app/topoview/topo_layer.h"
#include "app/topoview/topoview_test_support.h"

#include <QPainter>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace {

class CountingLayer : public TopoLayer {
 public:
  using TopoLayer::TopoLayer;
  void layoutSublayers() override { ++layouts; }
  int layouts = 0;
};

class DrawingLayer : public TopoLayer {
 public:
  // Without this flag the layer would count as one that paints nothing, and nothing would be
  // cached.
  DrawingLayer() { setDrawsContent(true); }
 protected:
  // Covers only the top-left quarter of the 8 x 8 test layer, so that one pixel inside and one
  // outside can be told apart.
  void drawInContext(QPainter& painter) override { painter.fillRect(QRectF(0, 0, 4, 4), Qt::red); }
};

TEST(TopoLayer, FramesCountFromTheBottomUnlessTheSuperlayerIsFlipped) {
  struct Case {
    bool flipped;
    QPointF itemPosition;
  };
  // The same frame at y 20, height 20, in a root 100 high: counted from the bottom its top edge is
  // at 100 - 20 - 20 = 60, counted from the top it is at 20.
  for (const Case& c : {Case{false, {10, 60}}, Case{true, {10, 20}}}) {
    TopoLayer root;
    root.setFrame(QRectF(0, 0, 200, 100));
    root.setGeometryFlipped(c.flipped);
    // Sublayers are child items, which Qt deletes with their parent; hence new without a matching
    // delete.
    auto* child = new TopoLayer(&root);
    child->setFrame(QRectF(10, 20, 30, 20));
    EXPECT_EQ(child->pos(), c.itemPosition) << c.flipped;
    EXPECT_EQ(child->frame(), QRectF(10, 20, 30, 20));
    // A point of the child in the root's coordinates keeps the root's convention.
    EXPECT_EQ(child->convertPointToLayer(QPointF(1, 2), &root), QPointF(11, 22)) << c.flipped;
  }
  // A taller superlayer keeps a bottom-left child on its bottom edge.
  TopoLayer root;
  root.setFrame(QRectF(0, 0, 200, 100));
  auto* child = new TopoLayer(&root);
  child->setFrame(QRectF(0, 0, 10, 10));
  // The child's frame stays the same, but its item must move: 300 - 0 - 10 = 290.
  root.setFrame(QRectF(0, 0, 200, 300));
  EXPECT_EQ(child->pos(), QPointF(0, 290));
}

TEST(TopoLayer, HitTestFindsTheFrontMostDeepestVisibleLayer) {
  TopoLayer root;
  root.setGeometryFlipped(true);
  root.setFrame(QRectF(0, 0, 100, 100));
  auto* back = new TopoLayer(&root);
  back->setFrame(QRectF(0, 0, 50, 50));
  auto* front = new TopoLayer(&root);
  front->setFrame(QRectF(20, 20, 50, 50));
  front->setZPosition(1);
  auto* inner = new TopoLayer(front);
  // Only the root is flipped, yet the y of 0 is expected at the top of `front`: in the root's
  // coordinates this layer covers (50, 20) to (60, 30), which is why (55, 25) hits it.
  inner->setFrame(QRectF(30, 0, 10, 10));
  back->setZPosition(2);  // now in front of `front`
  EXPECT_EQ(root.hitTest(QPointF(25, 25)), back);
  EXPECT_EQ(root.hitTest(QPointF(60, 60)), front);
  EXPECT_EQ(root.hitTest(QPointF(55, 25)), inner);
  EXPECT_EQ(root.hitTest(QPointF(90, 5)), &root);
  EXPECT_EQ(root.hitTest(QPointF(150, 5)), nullptr);
  back->setHidden(true);
  EXPECT_EQ(root.hitTest(QPointF(25, 25)), front);
}

TEST(TopoLayer, PaintingIsCachedPerScaleUntilRedisplay) {
  DrawingLayer layer;
  layer.setFrame(QRectF(0, 0, 8, 8));
  const QImage once = TopoLayer_RenderToImage(&layer);
  TopoLayer_RenderToImage(&layer);
  EXPECT_EQ(layer.paintCount(), 1);
  EXPECT_EQ(once.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(once.pixelColor(6, 6).alpha(), 0);
  // Another scale cannot reuse the cached image, so this paints again, at 8 x 2 = 16 pixels a
  // side.
  const QImage twice = TopoLayer_RenderToImage(&layer, 2.0);
  EXPECT_EQ(layer.paintCount(), 2);
  EXPECT_EQ(twice.size(), QSize(16, 16));
  layer.setNeedsDisplay();
  TopoLayer_RenderToImage(&layer, 2.0);
  EXPECT_EQ(layer.paintCount(), 3);
}

TEST(TopoLayer, LayoutRunsOnceWhenNeededAndAfterAResize) {
  CountingLayer layer;
  // A new layer starts out needing layout, so the first call runs it and the second finds nothing
  // to do.
  layer.layoutIfNeeded();
  layer.layoutIfNeeded();
  EXPECT_EQ(layer.layouts, 1);
  layer.setFrame(QRectF(0, 0, 5, 5));
  layer.setPosition(QPointF(3, 3));  // a move alone needs no layout
  layer.layoutIfNeeded();
  EXPECT_EQ(layer.layouts, 2);
}

TEST(TopoLayer, FrameChangesAnimateOnlyInATransactionWithADuration) {
  TopoLayer root;
  root.setGeometryFlipped(true);
  root.setFrame(QRectF(0, 0, 500, 500));
  auto* layer = new TopoLayer(&root);
  layer->setFrame(QRectF(0, 0, 10, 10));
  {
    TopoTransaction instant(0);
    layer->setFrame(QRectF(100, 0, 10, 10));
  }
  EXPECT_EQ(TopoLayer_FrameAnimation(layer), nullptr);
  EXPECT_EQ(layer->pos(), QPointF(100, 0));
  {
    TopoTransaction animated(0.2);
    layer->setFrame(QRectF(200, 100, 10, 10));
  }
  EXPECT_EQ(layer->frame(), QRectF(200, 100, 10, 10));  // the model value is the target at once
  QVariantAnimation* animation = TopoLayer_FrameAnimation(layer);
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->duration(), 200);
  // Paused so that the clock cannot move it between the steps set by hand.
  animation->pause();
  // Half of the 200 ms: half-way from (100, 0) to (200, 100).
  animation->setCurrentTime(100);
  EXPECT_EQ(layer->pos(), QPointF(150, 50));
  animation->setCurrentTime(200);
  EXPECT_EQ(layer->pos(), QPointF(200, 100));
}

TEST(TopoShapeLayer, DrawsItsPathWithDashesInPoints) {
  TopoShapeLayer shape;
  shape.setFrame(QRectF(0, 0, 40, 10));
  QPainterPath path;
  path.moveTo(0, 5);
  path.lineTo(40, 5);
  shape.setPath(path);
  shape.setLineWidth(4);
  shape.setLineDashPattern({0, 10});
  shape.setLineCap(Qt::RoundCap);
  // QPen counts dashes in pen widths, so 10 points at width 4 become 10 / 4 = 2.5. Only the sum of
  // the two entries is fixed here, not its split.
  EXPECT_NEAR(shape.pen().dashPattern().value(0) + shape.pen().dashPattern().value(1), 2.5, 1e-9);
  const QImage image = TopoLayer_RenderToImage(&shape);
  EXPECT_TRUE(DrewSomething(image));
  // Round dots 10 apart: ink on a dot's centre, none half-way between two.
  EXPECT_GT(image.pixelColor(10, 5).alpha(), 200);
  EXPECT_EQ(image.pixelColor(15, 5).alpha(), 0);
}

}  // namespace
