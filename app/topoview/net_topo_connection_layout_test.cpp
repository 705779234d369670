/*
 * Runs the connection pass on small device trees built by a fixture, in which add takes the
 * parent's index, −1 for the root, and returns the new device's own. Most expectations are worked
 * out from the attachment points the devices report after the layout, so they don't depend on
 * label or picture sizes. The row count and merge point tests call those methods directly on
 * prepared layers. The last test passes connections with a missing end and reads the captured log.
 */
#include "app/topoview/net_topo_layout_root_layer.h"

#include "app/topoview/net_topo_layout_test_support.h"
#include "core/log/log.h"
#include "host/syslog/system_log.h"
#include "topology/nodes/topo_connection_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Ends {
  TopoConnectionAttachments up, down;
};

// Call this after the layout, since the devices are asked for their attachment points at that
// moment. The connection must have both a parent and a child, as neither is checked.
Ends EndsOf(const NetTopoDeviceConnectionLayer* c) {
  return {c->parent()->getConnectionAttachmentLocations(), c->firstChild()->getConnectionAttachmentLocations()};
}

TEST(NetTopoConnectionLayout, ALoneDeviceGetsADirectLine) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r);
  f.layout();
  const NetTopoDeviceConnectionLayer* c = f.connectionAbove(a);
  const Ends e = EndsOf(c);
  ASSERT_GT(e.down.top.y(), e.up.bottom.y());
  EXPECT_EQ(c->connectionStyle, kConnectionStyleDirect);
  EXPECT_EQ(c->upstreamDeviceSpatialRelationship, kUpstreamDeviceAboveCenter);
  EXPECT_EQ(c->upstreamConnectionSide, kConnectionSideBottom);
  EXPECT_EQ(c->frame(), QRectF(e.up.bottom.x() - 12, e.up.bottom.y(), 24, e.down.top.y() - e.up.bottom.y()));
  EXPECT_EQ(c->upstreamConnectionPoint(), e.up.bottom);
  EXPECT_EQ(c->downstreamConnectionPoint(), e.down.top);
  // The path lies in the connection's own space, though its frame still glides there.
  ASSERT_NE(TopoLayer_FrameAnimation(c), nullptr);
  const QRectF path = c->connectionLineLayer()->path().boundingRect();
  // An empty path would pass the bounds check below, so its height is tested first.
  EXPECT_GT(path.height(), 0);
  EXPECT_TRUE(path.left() >= 0 && path.right() <= c->bounds().right() && path.top() >= 0 &&
              path.bottom() <= c->bounds().bottom())
      << path.x() << ", " << path.y();
}

TEST(NetTopoConnectionLayout, LeftAndRightSiblingsWindFromTheBottom) {
  TopoLayoutFixture f;
  // One Wi-Fi and one Ethernet device make two counted devices in the row, which is what turns
  // direct lines into winding ones.
  const int r = f.add(-1), a = f.add(r, {200, 200}, 1), b = f.add(r, {200, 200}, 2);
  f.layout();
  const NetTopoDeviceConnectionLayer* left = f.connectionAbove(a);
  const NetTopoDeviceConnectionLayer* right = f.connectionAbove(b);
  const Ends l = EndsOf(left), rr = EndsOf(right);
  // Both siblings hang from the same device and stand in the same row, so the left one's gap also
  // serves for the right one's frame.
  const double h = l.down.top.y() - l.up.bottom.y();
  EXPECT_EQ(left->connectionStyle, kConnectionStyleBottomWinding);
  EXPECT_EQ(right->connectionStyle, kConnectionStyleBottomWinding);
  // The left one: 12 left of its own top point to the upstream point.
  EXPECT_EQ(left->upstreamDeviceSpatialRelationship, kUpstreamDeviceAboveCenterRight);
  EXPECT_EQ(left->frame(), QRectF(l.down.top.x() - 12, l.up.bottom.y(), l.up.bottom.x() - l.down.top.x() + 12, h));
  // The right one: 12 left of the upstream point to 12 right of its own top point.
  EXPECT_EQ(right->upstreamDeviceSpatialRelationship, kUpstreamDeviceAboveCenterLeft);
  EXPECT_EQ(right->frame(),
            QRectF(rr.up.bottom.x() - 12, rr.up.bottom.y(), rr.down.top.x() - rr.up.bottom.x() + 24, h));
  // Both share the merge line at 60 % of the gap.
  const QPointF merge(l.up.bottom.x(), l.up.bottom.y() + std::floor(0.6 * h));
  EXPECT_EQ(left->siblingMergePoint(), merge);
  EXPECT_EQ(right->siblingMergePoint(), merge);
}

TEST(NetTopoConnectionLayout, RowCountsByMedium) {
  TopoLayoutFixture f;
  const int r = f.add(-1);
  // Media 0 and 2 make two Ethernet devices and the two entries of 1 make two Wi-Fi devices; 3 and
  // −1 are left out of both counts.
  for (int32_t medium : {0, 1, 2, 3, -1, 1}) f.add(r, {200, 200}, medium);
  EXPECT_EQ(f.root->getDeviceInfoForRow(f.rows[1]), (NetTopoRowDeviceCounts{2, 2}));
  EXPECT_EQ(f.root->getDeviceInfoForRow(f.rows[0]), (NetTopoRowDeviceCounts{0, 0}));  // no connection above
}

TEST(NetTopoConnectionLayout, OtherMediaCountForNeitherAndUnalignedDirectLinesKeepTheirGeometry) {
  TopoLayoutFixture f;
  // Neither 3 nor 7 is counted, so the row has a count of 0 and gets direct lines although its two
  // devices stand to either side of the root.
  const int r = f.add(-1), a = f.add(r, {200, 200}, 3), b = f.add(r, {200, 200}, 7);
  NetTopoDeviceConnectionLayer* c = f.connectionAbove(a);
  // A frame the layout would not produce by itself, so finding it again afterwards shows that the
  // connection was not placed.
  c->setFrame(QRectF(1, 2, 30, 40));
  f.layout();
  EXPECT_EQ(c->connectionStyle, kConnectionStyleDirect);
  EXPECT_EQ(f.connectionAbove(b)->connectionStyle, kConnectionStyleDirect);
  EXPECT_EQ(c->frame(), QRectF(1, 2, 30, 40));
  // The side is written only together with the frame, so it keeps its initial 0 here, while the
  // style has already been set.
  EXPECT_EQ(c->upstreamConnectionSide, 0u);
}

TEST(NetTopoConnectionLayout, TheMergeLineLiesAt60PercentOfTheSmallestGap) {
  struct Case {
    const char* what;
    std::vector<std::pair<QPointF, QPointF>> lines;  // upstream, downstream point
    uint32_t side;
    QPointF merge;
  };
  // In the first case the gaps are 300 and 280, and the second line decides: 100 + floor(0.6 ·
  // 280) = 268. The upstream x values 210, 220 and 230 differ only to show which line won the tie.
  // The side cases move x from 200 to 300 or 100, by a column spacing of 100.
  const Case cases[] = {
      {"a gap of 280", {{{200, 100}, {50, 400}}, {{200, 100}, {350, 380}}}, kConnectionSideBottom, {200, 268}},
      {"equal gaps: the first wins",
       {{{210, 100}, {50, 380}}, {{220, 100}, {350, 380}}, {{230, 100}, {650, 380}}},
       kConnectionSideBottom,
       {210, 268}},
      {"from the right side", {{{200, 100}, {50, 380}}, {{200, 100}, {350, 380}}}, kConnectionSideRight, {300, 268}},
      {"from the left side", {{{200, 100}, {50, 380}}, {{200, 100}, {350, 380}}}, kConnectionSideLeft, {100, 268}},
  };
  for (const Case& k : cases) {
    TopoLayoutFixture f;
    const int r = f.add(-1);
    for (size_t i = 0; i < k.lines.size(); ++i) f.add(r);
    for (size_t i = 0; i < k.lines.size(); ++i) {
      // The root has index 0 and its children follow in the order they were added, so line i
      // belongs to device i + 1.
      NetTopoDeviceConnectionLayer* c = f.connectionAbove(static_cast<int>(i) + 1);
      c->setFrame(QRectF(0, 0, 800, 600));
      c->setUpstreamConnectionPoint(k.lines[i].first);
      c->setDownstreamConnectionPoint(k.lines[i].second);
      c->upstreamConnectionSide = k.side;
    }
    // Called directly, since a full layout would replace the points set by hand above.
    f.root->calculateSiblingMergePointForChildConnectionsOfObject(f.device(r), 2);
    for (size_t i = 0; i < k.lines.size(); ++i) {
      EXPECT_EQ(f.connectionAbove(static_cast<int>(i) + 1)->siblingMergePoint(), k.merge) << k.what << " line " << i;
    }
  }
}

// Looks for the text anywhere within a line, so whatever the log puts around the message does not
// matter.
bool Logged(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(NetTopoConnectionLayout, AConnectionWithAMissingEndIsSkippedWithItsLogLine) {
  TopoLayoutFixture f;
  const int r = f.add(-1), a = f.add(r);
  auto* noDown = new NetTopoDeviceConnectionLayer(0);
  auto* noUp = new NetTopoDeviceConnectionLayer(0);
  for (NetTopoDeviceConnectionLayer* c : {noDown, noUp}) {
    f.root->addSublayer(c);
    c->setFrame(QRectF(5, 6, 7, 8));
  }
  // This connection gets an upstream device but no child, while the other gets a child but no
  // parent, so each one reaches a different early return.
  noDown->setParent(f.device(r));
  auto* orphan = new NetTopoObjectLayer(0);
  f.root->addSublayer(orphan);
  noUp->addChild(orphan);
  SystemLogCapture log;
  // The lines are written at trace level, so the category is opened just for this layout and
  // closed again to keep later tests unaffected.
  LogUtils_ApplyConfigString("net_topo_layout:level=all");
  // The intact connection comes last, so its 24 wide frame, checked at the end, shows that the
  // pass goes on after skipping the other two.
  f.root->performFullLayoutUsingRows(f.rows, {noDown, noUp, f.connectionAbove(a)});
  LogUtils_ApplyConfigString("net_topo_layout:level=off");
  EXPECT_TRUE(Logged(log.texts(), "bad downstreamDevice"));
  EXPECT_TRUE(Logged(log.texts(), "bad upstreamDevice"));
  EXPECT_EQ(noDown->frame(), QRectF(5, 6, 7, 8));
  EXPECT_EQ(noUp->frame(), QRectF(5, 6, 7, 8));
  EXPECT_EQ(f.connectionAbove(a)->frame().width(), 24);
}

}  // namespace
