#include "app/topoview/net_topo_layout_root_layer.h"

#include "app/topoview/net_topo_layout_test_support.h"

#include <gtest/gtest.h>

namespace {

QPointF Origin(const NetTopoObjectLayer* layer) { return layer->frame().topLeft(); }

TEST(NetTopoLayout, TheRootAlone) {
  TopoLayoutFixture f;
  const int r = f.add(-1);
  f.layout();
  // Content 220 wide: anchor x = 110 − 100; y = 200 (row 0) − 200 + 40.
  EXPECT_EQ(Origin(f.device(r)), QPointF(10, 40));
  EXPECT_EQ(f.device(r)->layoutOrigin, QPointF(10, 40));
  EXPECT_EQ(f.device(r)->boundsSizeConstraint(), QSizeF(2000, 200));  // the root's width ÷ 0.5
  EXPECT_EQ(f.device(r)->layoutScale, 1.0);
  EXPECT_EQ(f.root->topoContentSize(), QSizeF(220, 260));
  EXPECT_EQ(f.root->anchorNodeCenterPosition(), QPointF(110, -60));
  EXPECT_EQ(f.root->rootLayer(), f.device(r));
}

TEST(NetTopoLayout, TwoLeavesAndTheirParent) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r), b = f.add(r);
  f.layout();
  EXPECT_EQ(f.device(a)->prelim, 0);
  EXPECT_EQ(f.device(b)->prelim, 300);  // floor(100) + its own width
  EXPECT_EQ(f.device(r)->prelim, 150);  // the rounded-down midpoint
  // 200-unit frames end 300 apart, the parent midway above them.
  EXPECT_EQ(f.device(b)->frame().x() - f.device(a)->frame().x(), 300);
  EXPECT_EQ(f.device(r)->frame().x() - f.device(a)->frame().x(), 150);
  EXPECT_EQ(f.device(a)->boundsSizeConstraint(), QSizeF(300, 200));  // not alone in its row
  // The left leaf came out at −140: the origins keep it, the frames are shifted.
  EXPECT_EQ(f.device(a)->layoutOrigin, QPointF(-140, 280));
  EXPECT_EQ(f.root->layoutHorizontalOffset(), 140);
  EXPECT_EQ(Origin(f.device(a)), QPointF(0, 280));
  EXPECT_EQ(Origin(f.device(b)), QPointF(300, 280));
  EXPECT_EQ(Origin(f.device(r)), QPointF(150, 40));
  EXPECT_EQ(f.root->topoContentSize(), QSizeF(520, 500));
}

TEST(NetTopoLayout, ASingleChildStandsStraightBelowItsParent) {
  TopoLayoutFixture f;
  const int r = f.add(-1), c = f.add(r), g = f.add(c);
  f.layout();
  EXPECT_EQ(f.device(c)->frame().x(), f.device(r)->frame().x());
  EXPECT_EQ(f.device(g)->frame().x(), f.device(r)->frame().x());
  EXPECT_EQ(f.device(g)->frame().y(), 520);  // 680 cumulative − 200 + 40
}

TEST(NetTopoLayout, NeighbouringSubtreesArePushedApartAndTheMoveIsSpread) {
  // A has three children, B none, C two: C's subtree would come 150 too
  // close to A's, so C moves 150 and B, between them, half of that.
  TopoLayoutFixture f;
  const int r = f.add(-1), A = f.add(r), B = f.add(r), C = f.add(r);
  const int a1 = f.add(A), a2 = f.add(A), a3 = f.add(A), c1 = f.add(C), c2 = f.add(C);
  f.layout();
  EXPECT_EQ(f.device(C)->prelim, 1050);  // 900 before the push
  EXPECT_EQ(f.device(B)->prelim, 675);   // 600 before, plus half the push
  EXPECT_EQ(f.device(r)->prelim, 675);
  const auto x = [&](int i) { return f.device(i)->frame().x(); };
  EXPECT_EQ(x(B) - x(A), 375);
  EXPECT_EQ(x(C) - x(B), 375);
  EXPECT_EQ(x(c1) - x(a3), 300);  // exactly the spacing left between the contours
  EXPECT_EQ(x(a2) - x(a1), 300);
  EXPECT_EQ(x(c2) - x(c1), 300);
  EXPECT_EQ(x(r), x(B));
  EXPECT_EQ(x(a1), 0);  // the leftmost edge lands at 0
}

TEST(NetTopoLayout, RowsOfUnequalHeight) {
  TopoLayoutFixture f;
  const int r = f.add(-1, {200, 200}), a = f.add(r, {200, 300}), b = f.add(r, {200, 250}), c = f.add(a, {200, 100});
  f.layout();
  EXPECT_EQ(f.root->heightArray(), (std::vector<double>{200, 540, 680}));
  EXPECT_EQ(f.device(r)->frame().y(), 40);
  EXPECT_EQ(f.device(a)->frame().y(), 380);  // each row: its cumulative height − 200 + 40
  EXPECT_EQ(f.device(b)->frame().y(), 380);
  EXPECT_EQ(f.device(c)->frame().y(), 520);
  EXPECT_EQ(f.root->topoContentSize().height(), 640);
}

TEST(NetTopoLayout, TheTopMarginStays40PointsAtEveryZoom) {
  TopoLayoutFixture f;
  const int r = f.add(-1);
  f.root->setLayoutScale(0.5);
  f.layout();
  EXPECT_EQ(f.device(r)->frame().y(), 80);
}

TEST(NetTopoLayout, DeferredOrEmptyPassesChangeNothing) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r);
  f.device(r)->setFrame(QRectF(7, 8, 200, 200));
  f.device(a)->setFrame(QRectF(9, 10, 200, 200));
  const auto unchanged = [&] {
    return f.device(r)->frame() == QRectF(7, 8, 200, 200) && f.device(a)->frame() == QRectF(9, 10, 200, 200);
  };
  f.root->setDeferLayout(true);
  f.layout();
  EXPECT_TRUE(unchanged()) << "deferred";
  f.root->setDeferLayout(false);
  f.root->performFullLayoutUsingRows({}, f.connections);
  EXPECT_TRUE(unchanged()) << "no rows";
  f.root->performFullLayoutUsingRows({{}, {f.device(a)}}, f.connections);
  EXPECT_TRUE(unchanged()) << "an empty first row";
  f.layout();
  EXPECT_FALSE(unchanged());
}

TEST(NetTopoLayout, ACollapsedNodeCountsAsALeafAndItsChildrenStay) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r), b = f.add(r), a1 = f.add(a), a2 = f.add(a);
  f.device(a1)->layoutOrigin = QPointF(3, 4);
  f.device(a)->expanded = false;
  f.layout();
  EXPECT_EQ(f.device(b)->frame().x() - f.device(a)->frame().x(), 300);
  EXPECT_EQ(f.device(a1)->layoutOrigin, QPointF(3, 4));
  EXPECT_EQ(f.device(a2)->layoutOrigin, QPointF(0, 0));
}

TEST(NetTopoLayout, LayersDestroyedMeanwhileDropOut) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r), b = f.add(r), c = f.add(r);
  f.layout();
  delete f.device(b);
  delete f.connectionAbove(c);
  f.root->layoutSublayers();
  // b's connection leads nowhere and c hangs below nothing: a stands alone below the root.
  EXPECT_EQ(f.device(a)->frame().x(), f.device(r)->frame().x());
  EXPECT_EQ(f.root->rows()[1].size(), 2u);
}

TEST(NetTopoLayout, FramesGlideWhileTheRootsOwnGeometryDoesNot) {
  TopoLayoutFixture f;
  const int r = f.add(-1);
  f.layout();
  EXPECT_NE(TopoLayer_FrameAnimation(f.device(r)), nullptr);
  {
    TopoTransaction transaction(0.2);
    f.root->setFrame(QRectF(0, 0, 800, 600));
  }
  EXPECT_EQ(TopoLayer_FrameAnimation(f.root), nullptr);
}

TEST(NetTopoLayout, ContentBoundsCoverTheVisibleArea) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r), b = f.add(r);
  (void)a, (void)b;
  f.layout();
  EXPECT_EQ(f.root->calculateContentBoundsRectForLayoutBounds(QRectF(0, 0, 300.5, 900.2)), QRectF(0, 0, 520, 901));
  EXPECT_EQ(f.root->layoutVisibleBounds(), QRectF(0, 0, 301, 901));
  // A wide visible area centres the root in it.
  f.root->calculateContentBoundsRectForLayoutBounds(QRectF(0, 0, 1200, 900));
  f.layout();
  EXPECT_EQ(f.device(r)->frame().center().x(), 600);
}

}  // namespace
