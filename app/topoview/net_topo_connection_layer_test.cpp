/*
 * Exercises the connection line layer by itself, without the tree layout. A helper builds a layer
 * with a fixed frame, relation, style and points, and the path tests reduce the result to its
 * corners and a curve count before comparing. The stroke test drives medium, ghosting and
 * selection, then reads the line sublayer's properties and rendered pixels. A change of medium on
 * the node reaches the stroke at the next layoutSublayers, so the test calls that before it looks.
 * The last test moves a placed layer inside a flipped root to pin down how points are converted.
 */
#include "app/topoview/net_topo_connection_layer.h"

#include "app/topoview/topoview_test_support.h"

#include <gtest/gtest.h>

namespace {

// The points where the path moves or draws straight lines (each rounded
// corner begins with a line to where its arc starts), and how many curves.
struct Elements {
  std::vector<QPointF> corners;
  int curves = 0;
  bool operator==(const Elements&) const = default;
};

// Qt stores a cubic as one curve-to element followed by two data elements, and isCurveTo is true
// for the first of these only. Each rounded corner therefore counts as one curve, and its control
// and end points stay out of the corner list. Rounding to hundredths removes floating-point noise
// from the comparison.
Elements ElementsOf(const QPainterPath& path) {
  Elements out;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    if (e.isMoveTo() || e.isLineTo()) out.corners.emplace_back(std::round(e.x * 100) / 100, std::round(e.y * 100) / 100);
    if (e.isCurveTo()) ++out.curves;
  }
  return out;
}

// The frame comes before the points because the setters convert them through it. With its origin
// at (0, 0) and no superlayer, the numbers passed in are also the numbers found in the path.
std::unique_ptr<NetTopoDeviceConnectionLayer> Line(uint32_t relation, uint32_t style, QPointF U, QPointF D, QPointF M,
                                                   uint32_t side = kConnectionSideRight) {
  auto layer = std::make_unique<NetTopoDeviceConnectionLayer>(0);
  layer->setFrame(QRectF(0, 0, 400, 300));
  layer->upstreamDeviceSpatialRelationship = relation;
  layer->connectionStyle = style;
  layer->upstreamConnectionSide = side;
  layer->setUpstreamConnectionPoint(U);
  layer->setDownstreamConnectionPoint(D);
  layer->setSiblingMergePoint(M);
  return layer;
}

TEST(NetTopoDeviceConnectionLayer, PathsByRelationshipAndStyle) {
  const QPointF U(100, 50), D(300, 150), M(200, 100), Ubelow(200, 50);
  struct Case {
    const char* what;
    uint32_t relation, style;
    QPointF up;
    double offset;
    Elements expected;
  };
  // Side by side, a line starts 10 beside the upstream point: U.x 100 gives 110, or 400 gives 390
  // from the right. Corners have a radius of 12, so a bend at (300, 50) stops the straight run at
  // 288. An offset of 5 lifts the direct line from y 50 to 45 and joins it to the unshifted ends
  // with short stubs. From above, the line starts 4 below the device, at 54. The four cases with
  // empty elements are combinations that yield no path at all.
  const Case cases[] = {
      {"direct", kUpstreamDeviceLeft, kConnectionStyleDirect, U, 0, {{{110, 50}, {290, 150}}, 0}},
      {"direct, offset", kUpstreamDeviceLeft, kConnectionStyleDirect, U, 5,
       {{{110, 50}, {110, 45}, {290, 145}, {290, 150}}, 0}},
      {"single bend", kUpstreamDeviceLeft, kConnectionStyleSingleBend, U, 0, {{{110, 50}, {288, 50}, {300, 140}}, 1}},
      {"single bend, offset", kUpstreamDeviceLeft, kConnectionStyleSingleBend, U, 5,
       {{{110, 50}, {110, 45}, {293, 45}, {305, 140}, {300, 140}}, 1}},
      {"single bend from the right", kUpstreamDeviceRight, kConnectionStyleSingleBend, QPointF(400, 50), 0,
       {{{390, 50}, {312, 50}, {300, 140}}, 1}},
      {"side winding", kUpstreamDeviceLeft, kConnectionStyleSideWinding, U, 0,
       {{{110, 50}, {188, 50}, {200, 88}, {288, 100}, {300, 140}}, 3}},
      {"bottom winding", kUpstreamDeviceAboveCenterLeft, kConnectionStyleDirect, Ubelow, 0,
       {{{200, 54}, {200, 88}, {288, 100}, {300, 150}}, 2}},
      {"above centre, direct", kUpstreamDeviceAboveCenter, kConnectionStyleDirect, Ubelow, 0,
       {{{200, 54}, {300, 150}}, 0}},
      {"side-by-side bottom winding", kUpstreamDeviceLeft, kConnectionStyleBottomWinding, U, 0, {}},
      {"above centre bottom winding", kUpstreamDeviceAboveCenter, kConnectionStyleBottomWinding, Ubelow, 0, {}},
      {"curved arrow from the right", kUpstreamDeviceRight, kConnectionStyleCurvedArrow, U, 0, {}},
      {"unknown relationship", 9, kConnectionStyleDirect, U, 0, {}},
  };
  for (const Case& c : cases) {
    auto layer = Line(c.relation, c.style, c.up, D, M);
    EXPECT_EQ(ElementsOf(layer->newConnectionPathWithOffset(c.offset)), c.expected) << c.what;
  }
}

TEST(NetTopoDeviceConnectionLayer, TheCurvedArrowAndItsHead) {
  auto layer = Line(kUpstreamDeviceLeft, kConnectionStyleCurvedArrow, {100, 50}, {300, 150}, {200, 100});
  QPainterPath head;
  const QPainterPath path = layer->newConnectionPathWithOffset(0, &head);
  // The curve runs from (D.x − 6, D.y) to (U.x + 12, U.y) with its two control points.
  ASSERT_GE(path.elementCount(), 4);
  // Element 0 is the move, 1 and 2 are the control points of the cubic, and 3 is its end. The
  // curve is thus drawn from the downstream device towards the upstream one, where the head sits.
  EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(294, 150));
  EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(269, 124));
  EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(134, 25));
  EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(112, 50));
  // The head: its base from U.x + 9 to U.x + 24 on U.y, its tip 12.7 above at U.x + 17.
  ASSERT_EQ(head.elementCount(), 4);
  EXPECT_EQ(QPointF(head.elementAt(0)), QPointF(109, 50));
  EXPECT_EQ(QPointF(head.elementAt(1)), QPointF(124, 50));
  EXPECT_EQ(head.elementAt(2).x, 117);
  // The tip is 50 − 12.7 = 37.3, which binary floating point cannot hold exactly, hence the
  // tolerance.
  EXPECT_NEAR(head.elementAt(2).y, 37.3, 1e-5);
  // Until here the head went only to the caller's path. A layout pass makes the layer keep its own
  // copy and choose the mitred join, which leaves the corners of the head sharp.
  layer->layoutSublayers();
  EXPECT_FALSE(layer->arrowhead().isEmpty());
  EXPECT_EQ(layer->connectionLineLayer()->lineJoin(), Qt::MiterJoin);
}

TEST(NetTopoDeviceConnectionLayer, StrokeByMediumGhostingAndSelection) {
  auto node = TopoDeviceConnectionNode::create();
  auto layer = Line(kUpstreamDeviceAboveCenter, kConnectionStyleDirect, {200, 50}, {200, 250}, {200, 150});
  layer->setAssociatedNode(node);
  node->setMedium(1);
  layer->layoutSublayers();
  TopoShapeLayer* line = layer->connectionLineLayer();
  // A dash of length 0 has no body of its own: the round cap alone turns it into a dot as wide as
  // the line. With a flat cap nothing would show.
  EXPECT_EQ(line->lineDashPattern(), (QList<qreal>{0, 10}));
  EXPECT_EQ(line->lineCap(), Qt::RoundCap);
  EXPECT_EQ(line->lineWidth(), 4.0);
  EXPECT_EQ(line->strokeColor(), QColor(255, 255, 255, 204));
  layer->setGhosted(true);
  // The alpha falls from 204 to 51, that is from 80 % to 20 %. No layout call stands in between,
  // so setGhosted itself has to restyle the stroke.
  EXPECT_EQ(line->strokeColor(), QColor(255, 255, 255, 51));
  const QImage dots = TopoLayer_RenderToImage(layer.get(), 1.0, Qt::black);
  EXPECT_TRUE(DrewSomething(dots, Qt::black));
  // Round dots every 10 points along the line from (200, 54): ink on a dot, none between two.
  EXPECT_GT(qGray(dots.pixel(200, 64)), 20);
  // Dots are centred at y 54, 64, 74 and so on with a radius of 2, so 69 lies midway in a gap.
  // White at alpha 51 over black gives a grey of about 51 on a dot, well above the threshold of
  // 20.
  EXPECT_EQ(qGray(dots.pixel(200, 69)), 0);
  layer->setGhosted(false);
  SaveTopoScreenshot("line-wifi", TopoLayer_RenderToImage(layer.get(), 2.0, Qt::black));

  node->setMedium(2);
  layer->layoutSublayers();
  EXPECT_TRUE(line->lineDashPattern().isEmpty());
  const QImage solid = TopoLayer_RenderToImage(layer.get(), 1.0, Qt::black);
  // This is the pixel that was black between two dots, so ink here proves that the line is now
  // continuous.
  EXPECT_GT(qGray(solid.pixel(200, 69)), 100);
  SaveTopoScreenshot("line-ethernet", TopoLayer_RenderToImage(layer.get(), 2.0, Qt::black));

  layer->setSelected(true);  // not selectable: nothing changes
  EXPECT_FALSE(layer->isSelected());
  layer->setSelectable(true);
  layer->setSelected(true);
  EXPECT_EQ(line->lineWidth(), 6.0);
  // Selection also raises the layer, so that the wider line is drawn above siblings at height 0;
  // deselecting must bring it back to 0.
  EXPECT_EQ(layer->zPosition(), 100.0);
  EXPECT_EQ(line->strokeColor(), QColor(30, 35, 210));
  layer->setSelected(false);
  EXPECT_EQ(layer->zPosition(), 0.0);
  EXPECT_TRUE(layer->debugDescription().endsWith(QStringLiteral("(Ethernet)")));
}

TEST(NetTopoDeviceConnectionLayer, PointsStayInLayerCoordinatesWhenTheFrameMoves) {
  TopoLayer root;
  root.setGeometryFlipped(true);
  root.setFrame(QRectF(0, 0, 800, 800));
  auto* layer = new NetTopoDeviceConnectionLayer(0);
  root.addSublayer(layer);
  layer->setFrame(QRectF(10, 10, 300, 300));
  layer->setUpstreamConnectionPoint(QPointF(50, 60));
  layer->setFrame(QRectF(20, 30, 300, 300));
  // The point (50, 60) lies 40 right of and 50 below the first frame's origin (10, 10). That
  // distance is what the layer keeps, so with the origin at (20, 30) it reads back as (60, 80).
  EXPECT_EQ(layer->upstreamConnectionPoint(), QPointF(60, 80));
  EXPECT_EQ(layer->connectionMedium(), 0u);  // no node: the fall-back
  layer->connectionMediumFallback = 1;
  EXPECT_EQ(layer->connectionMedium(), 1u);
}

}  // namespace
