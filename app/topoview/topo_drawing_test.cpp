#include "app/topoview/topo_drawing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TopoDrawing, ScaledImageTruncatesToWholePixels) {
  struct Case {
    QSize source;
    double percentage;
    QSize result;
  };
  for (const Case& c : {Case{{256, 256}, 75, {192, 192}}, Case{{101, 101}, 75, {75, 75}}, Case{{40, 20}, 50, {20, 10}}}) {
    QImage source(c.source, QImage::Format_ARGB32);
    source.fill(Qt::blue);
    const QImage scaled = TopoDrawing_CreateScaledImage(source, c.percentage);
    EXPECT_EQ(scaled.size(), c.result) << c.source.width() << " at " << c.percentage;
    EXPECT_EQ(scaled.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(scaled.pixelColor(c.result.width() / 2, c.result.height() / 2), QColor(Qt::blue));
  }
  EXPECT_TRUE(TopoDrawing_CreateScaledImage(QImage(), 50).isNull());
}

// The points where the path's subpaths move or draw lines, and the last point.
std::vector<QPointF> Corners(const QPainterPath& path) {
  std::vector<QPointF> points;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || e.isLineTo()) points.emplace_back(e.x, e.y);
  }
  return points;
}

TEST(TopoDrawing, BubblePathWithAndWithoutAPointer) {
  const QRectF rect(0, 0, 100, 40);
  const QPainterPath plain = TopoDrawing_CreateBubblePath(rect, 10, 0);
  // Move to the middle of the left edge, then each corner's arc begins
  // where the circle touches the edge: (0, 10), (90, 0), (100, 30), (10, 40).
  const std::vector<QPointF> expected = {{0, 20}, {0, 10}, {90, 0}, {100, 30}, {10, 40}};
  EXPECT_EQ(Corners(plain), expected);
  EXPECT_EQ(plain.currentPosition(), QPointF(0, 30));  // open: the outline ends on the left edge
  EXPECT_EQ(plain.boundingRect(), rect);

  const QPainterPath pointer = TopoDrawing_CreateBubblePath(rect, 10, 6);
  const std::vector<QPointF> withPointer = {{0, 20}, {0, 10}, {90, 0}, {100, 30}, {56, 40}, {50, 46}, {44, 40}, {10, 40}};
  EXPECT_EQ(Corners(pointer), withPointer);
  EXPECT_EQ(pointer.boundingRect(), QRectF(0, 0, 100, 46));

  // A radius of half the height makes half circles: the last arc ends where the path began.
  const QPainterPath pill = TopoDrawing_CreateBubblePath(rect, 20, 0);
  EXPECT_NEAR(pill.currentPosition().x(), 0, 1e-9);
  EXPECT_NEAR(pill.currentPosition().y(), 20, 1e-9);
  QPainterPath added;
  TopoDrawing_AddRoundedRectPath(&added, rect, 10);
  EXPECT_EQ(added, plain);
}

TEST(TopoDrawing, ArcToPointTouchesBothLinesAtTheRadius) {
  QPainterPath path;
  path.moveTo(0, 0);
  TopoDrawing_ArcToPoint(&path, {100, 0}, {100, 100}, 20);
  EXPECT_EQ(path.elementAt(1).x, 80);
  EXPECT_NEAR(path.currentPosition().x(), 100, 1e-9);
  EXPECT_NEAR(path.currentPosition().y(), 20, 1e-9);
  // The arc's middle lies radius away from the centre (80, 20).
  const QPointF middle = path.pointAtPercent(0.9);
  EXPECT_NEAR(std::hypot(middle.x() - 80, middle.y() - 20), 20, 0.05);
  // Collinear points or no radius: a line to the corner.
  QPainterPath straight;
  straight.moveTo(0, 0);
  TopoDrawing_ArcToPoint(&straight, {50, 0}, {100, 0}, 10);
  TopoDrawing_ArcToPoint(&straight, {50, 50}, {0, 50}, 0);
  EXPECT_EQ(straight.currentPosition(), QPointF(50, 50));
}

}  // namespace
