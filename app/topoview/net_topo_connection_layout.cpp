// The connection half of the root layer's pass: once the device layers
// stand where the tree layout put them, each connection gets its style,
// frame and end points, and the connections leaving one device share one
// merge point at 60 % of the smallest gap below it.
#include "app/topoview/net_topo_layout_root_layer.h"

#include "core/log/log.h"

#include <cmath>

WB_LOG_CATEGORY_DEFINE(net_topo_layout_connections, "net_topo_layout_connections", kLogLevelOff, 0);
WB_LOG_CATEGORY_EXTERN(net_topo_layout);

namespace {

// Narrowing to float comes before the floor, so a product that lands a hair under a whole number,
// such as 167.99999999999997, becomes 168 and is not cut to 167.
float FloorF(double value) { return std::floor(static_cast<float>(value)); }

// Room left beside an end point so that the stroke and its round caps fit within the frame. An
// aligned connection has it on both sides, which makes its frame 24 wide.
constexpr double kLineMargin = 12.0;

// What the line's path depends on: the size, the points relative to the
// frame and the choices. A connection that only moved keeps its path.
struct LineShape {
  QSizeF size;
  QPointF up, down, merge;
  uint32_t style, relationship, side;
  bool operator==(const LineShape&) const = default;
};

// Taking the frame's origin off each point makes the result independent of position: if frame and
// points all move by (10, 20), the shapes compare equal.
LineShape ShapeOf(const NetTopoDeviceConnectionLayer* c) {
  const QPointF o = c->frame().topLeft();
  return {c->frame().size(), c->upstreamConnectionPoint() - o, c->downstreamConnectionPoint() - o,
          c->siblingMergePoint() - o, c->connectionStyle, c->upstreamDeviceSpatialRelationship,
          c->upstreamConnectionSide};
}

}  // namespace

// The medium is read from the connection above each device, so a device without one, such as the
// root, is not counted. An unknown medium (0) counts as Ethernet, while values other than 0, 1 and
// 2 count for neither.
NetTopoRowDeviceCounts NetTopoLayoutRootLayer::getDeviceInfoForRow(const std::vector<NetTopoObjectLayer*>& row) const {
  NetTopoRowDeviceCounts counts;
  for (const NetTopoObjectLayer* layer : row) {
    const auto* connection = qobject_cast<const NetTopoDeviceConnectionLayer*>(layer->parent());
    if (connection == nullptr) continue;
    const auto node = connection->connectionNode();
    if (node == nullptr) continue;
    switch (node->medium()) {
      case 0:
      case 2: ++counts.ethernet; break;
      case 1: ++counts.wifi; break;
      default: break;
    }
  }
  WB_LOG(net_topo_layout_connections, kLogLevelTrace, "Ethernet device count = %d\n", static_cast<int>(counts.ethernet));
  WB_LOG(net_topo_layout_connections, kLogLevelTrace, "WiFi device count = %d\n", static_cast<int>(counts.wifi));
  return counts;
}

// Needs both devices' final frames. A connection that lacks an end, or whose downstream row is out
// of range, returns early with its style and geometry untouched. The merge point is not set here,
// since it depends on all the siblings.
void NetTopoLayoutRootLayer::layoutOneConnection(NetTopoDeviceConnectionLayer* c,
                                                 std::vector<std::pair<bool, NetTopoRowDeviceCounts>>& counts) {
  NetTopoObjectLayer* up = c->parent();
  NetTopoObjectLayer* down = c->firstChild();
  if (up == nullptr) {
    WB_LOG(net_topo_layout, kLogLevelTrace, "bad upstreamDevice\n");
    return;
  }
  if (down == nullptr) {
    WB_LOG(net_topo_layout, kLogLevelTrace, "bad downstreamDevice\n");
    return;
  }
  // The row indexes both m_live and counts, which have the same size, so this check must come
  // before either is used.
  if (down->row >= m_live.size()) {
    WB_LOG(net_topo_layout, kLogLevelTrace, "downstreamDevice references bad row\n");
    return;
  }
  const TopoConnectionAttachments U = up->getConnectionAttachmentLocations();
  const TopoConnectionAttachments D = down->getConnectionAttachmentLocations();
  const QRectF Fu = up->frame(), Fd = down->frame();
  // The counts depend on the row only: taken once per row and pass.
  auto& [known, rowCounts] = counts[down->row];
  if (!known) {
    rowCounts = getDeviceInfoForRow(m_live[down->row]);
    known = true;
  }
  // The limit is on counted devices, not on all devices: two siblings of which neither is Wi-Fi,
  // Ethernet or unknown still get direct lines.
  if (rowCounts.ethernet + rowCounts.wifi < 2) {
    c->connectionStyle = kConnectionStyleDirect;
    WB_LOG(net_topo_layout_connections, kLogLevelTrace, "only one device, connection style set to direct\n");
  } else {
    // Left edges are compared exactly, and they decide instead of the attachment points. In a row
    // of three, a middle device whose edge matches the upstream one gets a straight line while its
    // neighbours wind.
    c->connectionStyle = Fu.left() == Fd.left() ? kConnectionStyleDirect : kConnectionStyleBottomWinding;
    if (c->connectionStyle == kConnectionStyleBottomWinding) {
      WB_LOG(net_topo_layout_connections, kLogLevelTrace, "connection style set to bottom winding\n");
    }
  }
  const bool winding = c->connectionStyle == kConnectionStyleBottomWinding;
  const double height = D.top.y() - U.bottom.y();
  QRectF frame;
  bool placed = true;
  if (Fd.left() == Fu.left()) {
    c->upstreamDeviceSpatialRelationship = kUpstreamDeviceAboveCenter;
    // Equal left edges have just led to the direct style, so this holds here. The line layer has
    // no path for bottom winding from directly above.
    placed = !winding;
    frame = QRectF(U.bottom.x() - kLineMargin, U.bottom.y(), 2 * kLineMargin, height);
  } else if (Fd.left() > Fu.left()) {
    placed = winding;
    if (winding) {
      // With the upstream point at x 300 and the downstream one at 500, the frame starts at 288
      // and is 224 wide, ending at 512.
      frame = QRectF(U.bottom.x() - kLineMargin, U.bottom.y(), D.top.x() - U.bottom.x() + 2 * kLineMargin, height);
      c->upstreamDeviceSpatialRelationship = kUpstreamDeviceAboveCenterLeft;
    }
  } else if (placed = winding; winding) {
    // The margin is on the left only: the frame ends at the upstream point.
    frame = QRectF(D.top.x() - kLineMargin, U.bottom.y(), U.bottom.x() - D.top.x() + kLineMargin, height);
    c->upstreamDeviceSpatialRelationship = kUpstreamDeviceAboveCenterRight;
  }
  if (!placed) return;  // direct but not aligned: keeps its earlier geometry
  // Frame first: the point setters convert into the layer's own coordinates through it, and would
  // use the old origin otherwise.
  c->setFrame(frame);
  c->setUpstreamConnectionPoint(U.bottom);
  c->upstreamConnectionSide = kConnectionSideBottom;
  c->setDownstreamConnectionPoint(D.top);
}

// Reads the end points that the connections already hold, so these must have been placed. Children
// that are not connections are passed over, and with no connection among them nothing changes.
void NetTopoLayoutRootLayer::calculateSiblingMergePointForChildConnectionsOfObject(NetTopoObjectLayer* object,
                                                                                    uint32_t) {
  NetTopoDeviceConnectionLayer* nearest = nullptr;
  double gap = 0;
  for (size_t i = 0, n = object->numberOfChildren(); i < n; ++i) {
    auto* c = qobject_cast<NetTopoDeviceConnectionLayer*>(object->childAtIndex(i));
    if (c == nullptr) continue;
    const double g = c->downstreamConnectionPoint().y() - c->upstreamConnectionPoint().y();
    if (nearest == nullptr || g < gap) {  // the first one wins a tie
      nearest = c;
      gap = g;
    }
  }
  if (nearest == nullptr) return;
  const QPointF up = nearest->upstreamConnectionPoint();
  double x = up.x();
  // A line leaving sideways must first clear its device, so its merge point moves one column
  // spacing outwards. One leaving from the bottom keeps the upstream x.
  if (nearest->upstreamConnectionSide == kConnectionSideRight) x += FloorF(m_columnSpacing);
  if (nearest->upstreamConnectionSide == kConnectionSideLeft) x -= FloorF(m_columnSpacing);
  // With the upstream point at y 100 and gaps of 300 and 280, the smaller one gives floor(168), so
  // the siblings branch at y 268. Using the smallest gap keeps the branch above the nearest
  // device.
  const QPointF merge(x, up.y() + FloorF(0.6 * gap));
  WB_LOG(net_topo_layout_connections, kLogLevelTrace, "merge point (%.1f, %.1f) for %zu connections\n", merge.x(),
         merge.y(), object->numberOfChildren());
  for (size_t i = 0, n = object->numberOfChildren(); i < n; ++i) {
    if (auto* c = qobject_cast<NetTopoDeviceConnectionLayer*>(object->childAtIndex(i))) c->setSiblingMergePoint(merge);
  }
}

// Works in three steps whose order matters: note each line's old shape and place it, then share
// out merge points, then rebuild the lines that differ. Comparing any earlier would miss a change
// of merge point alone.
void NetTopoLayoutRootLayer::layoutConnectionLayers() {
  std::vector<std::pair<bool, NetTopoRowDeviceCounts>> counts(m_live.size());
  const NetTopoLayoutConnections all = connections();
  std::vector<LineShape> before;
  before.reserve(all.size());
  for (NetTopoDeviceConnectionLayer* c : all) {
    before.push_back(ShapeOf(c));
    layoutOneConnection(c, counts);
  }
  // Starts only when all connections are placed, because the smallest gap is sought across all the
  // children of a device.
  for (const auto& row : m_live) {
    for (NetTopoObjectLayer* device : row) {
      if (device->numberOfChildren() >= 2) calculateSiblingMergePointForChildConnectionsOfObject(device, 2);
    }
  }
  // Changed lines follow their new points now, not in a later pass.
  for (size_t i = 0; i < all.size(); ++i) {
    if (ShapeOf(all[i]) == before[i] && !all[i]->needsLayout()) continue;
    // Style, relationship and side are plain fields that mark nothing when written, so the layer
    // has to be marked before layoutIfNeeded will act.
    all[i]->setNeedsLayout();
    all[i]->layoutIfNeeded();
  }
}
