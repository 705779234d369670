/*
 * Draws the line that joins a device to the one upstream of it. The path is built in the layer's
 * own coordinates from the upstream, downstream and merge points, and its shape is chosen by the
 * spatial relationship and the connection style. Changes of node, selection, ghosting or layout
 * all end in updateConnectionLine, which rebuilds the path and hands it with colour, dashes and
 * width to the child m_line. Only the arrowhead is filled by this layer itself, in drawInContext.
 */
#include "app/topoview/net_topo_connection_layer.h"

#include "app/topoview/topo_drawing.h"
#include "core/log/log.h"

#include <QPainter>

WB_LOG_CATEGORY_DEFINE(net_topo_object_connection, "net_topo_object_connection", kLogLevelOff, 0);

namespace {

constexpr double kCornerRadius = 12;

}  // namespace

NetTopoDeviceConnectionLayer::NetTopoDeviceConnectionLayer(int style, QObject* owningView)
    : NetTopoObjectLayer(style, owningView) {
  // While this holds, setSelected returns without doing anything.
  setSelectable(false);
  m_line = new TopoShapeLayer(this);
  m_line->setLineCap(Qt::RoundCap);
  // Style 0 shows ghosting by opacity, 204 of 255 (80 %) against 51 (20 %), and the medium by
  // dashes. Other styles do the reverse: ghosting by dashes, the medium by colour.
  if (style == 0) {
    m_lineColorActive = QColor(255, 255, 255, 204);
    m_lineColorInactive = QColor(255, 255, 255, 51);
  } else {
    m_lineColorEthernet = m_lineColorWiFi = QColor(149, 155, 169);
  }
  setZPosition(0.0);
}

void NetTopoDeviceConnectionLayer::setAssociatedNode(TopoNodePtr node) {
  // Tested before the move below empties node. connectionMedium casts the stored node without a
  // check, so a node of another class must not get past this point.
  const bool ofKind = dynamic_cast<TopoDeviceConnectionNode*>(node.get()) != nullptr;
  NetTopoObjectLayer::setAssociatedNode(nodeOfKind(std::move(node), ofKind, "connection"));
  updateConnectionLine();
}

uint32_t NetTopoDeviceConnectionLayer::connectionMedium() const {
  const auto* node = static_cast<const TopoDeviceConnectionNode*>(associatedNode().get());
  return node != nullptr ? static_cast<uint32_t>(node->medium()) : connectionMediumFallback;
}

QPointF NetTopoDeviceConnectionLayer::toOwn(const QPointF& point) const {
  // By the frame as set: the layout hands the points in while the frame still glides.
  const QPointF own = convertPointFromSuperlayer(point);
  WB_LOG(net_topo_object_connection, kLogLevelTrace, "input point=(x = %.2f y = %.2f)\n", point.x(), point.y());
  WB_LOG(net_topo_object_connection, kLogLevelTrace, "converted point=(x = %.2f y = %.2f)\n", own.x(), own.y());
  return own;
}

QPointF NetTopoDeviceConnectionLayer::fromOwn(const QPointF& point) const {
  return convertPointToSuperlayer(point);
}

// Leaves the upstream device sideways, runs down the merge column, crosses to the downstream x and
// drops to 10 above the device. With o = 0, U (0, 0), M (30, 40), D (100, 90), the right side and
// upstream to the left, it starts at (10, 0), turns at (30, 0), (30, 40) and (100, 40), and ends
// at (100, 80).
void NetTopoDeviceConnectionLayer::addSideWinding(QPainterPath* path, double o) const {
  const QPointF U = m_upstream, D = m_downstream, M = m_merge;
  double d;
  // d is the direction of the crossing leg, 1 for right and -1 for left, and gives the second arc
  // its way out. A device straight below has no side of its own, so the medium decides.
  if (upstreamDeviceSpatialRelationship == kUpstreamDeviceAboveCenter) {
    d = connectionMedium() == 1 ? -1 : 1;
  } else {
    d = upstreamDeviceSpatialRelationship == kUpstreamDeviceLeft ? 1 : -1;
  }
  const double s = upstreamConnectionSide == kConnectionSideLeft ? -10 : 10;
  path->moveTo(U.x() + s, U.y());
  // A shifted path still begins and ends at the unshifted points; for o = 0 these steps would have
  // no length.
  if (o != 0) path->lineTo(U.x() + s, U.y() + o);
  TopoDrawing_ArcToPoint(path, {M.x() - o, U.y() + o}, {M.x() - o, U.y() + 12 + o}, kCornerRadius);
  TopoDrawing_ArcToPoint(path, {M.x() - o, M.y() - o}, {M.x() + 12 * d - o, M.y() - o}, kCornerRadius);
  TopoDrawing_ArcToPoint(path, {D.x() - o, M.y() - o}, {D.x() - o, M.y() + 12 - o}, kCornerRadius);
  path->lineTo(D.x() - o, D.y() - 10);
  if (o != 0) path->lineTo(D.x(), D.y() - 10);
}

// Leaves the upstream device from 4 below its point, turns at the merge point and again above the
// downstream device, then runs down to it. For other relationships the path stays as it was.
void NetTopoDeviceConnectionLayer::addBottomWinding(QPainterPath* path, double o) const {
  double d;
  if (upstreamDeviceSpatialRelationship == kUpstreamDeviceAboveCenterLeft) {
    d = 1;
  } else if (upstreamDeviceSpatialRelationship == kUpstreamDeviceAboveCenterRight) {
    d = -1;
  } else {
    WB_LOG(net_topo_object_connection, kLogLevelTrace, "unsupported spatial relationship for this position\n");
    return;
  }
  const QPointF U = m_upstream, D = m_downstream, M = m_merge;
  path->moveTo(U.x() - o, U.y() + 4);
  if (o != 0) path->lineTo(U.x() - o, U.y());
  TopoDrawing_ArcToPoint(path, {M.x() - o, M.y() - o}, {M.x() + 12 * d - o, M.y() - o}, kCornerRadius);
  TopoDrawing_ArcToPoint(path, {D.x() - o, M.y() - o}, {D.x() - o, M.y() + 12 - o}, kCornerRadius);
  path->lineTo(D.x() - o, D.y());
  if (o != 0) path->lineTo(D.x(), D.y());
}

// The curve runs from the downstream end back to the upstream one, where the head sits. With U (0,
// 0) and q = 6, a is 9 and b is 1: the curve ends at (12, 0) and the head has its corners at (9,
// 0), (24, 0) and about (17, -12.7). The control points lie above the ends, so the line bows
// upward.
void NetTopoDeviceConnectionLayer::addCurvedArrow(QPainterPath* path, double q, QPainterPath* arrowhead) const {
  if (upstreamDeviceSpatialRelationship != kUpstreamDeviceLeft) {
    WB_LOG(net_topo_object_connection, kLogLevelTrace, "unsupported spatial relationship for this position\n");
    return;
  }
  const QPointF U = m_upstream, D = m_downstream;
  const double a = U.x() + q + 3, b = U.y() + 1;
  path->moveTo(D.x() - q, D.y());
  path->cubicTo(QPointF(D.x() - q - 25, D.y() - 26), QPointF(a + 25, b - 26), QPointF(a + 3, b - 1));
  QPainterPath head;
  head.moveTo(a, b - 1);
  head.lineTo(a + 15, b - 1);
  head.lineTo(a + 8, b - static_cast<double>(13.7f));
  head.closeSubpath();
  // The head belongs to the stroked path too; the copy lets drawInContext fill it.
  path->addPath(head);
  if (arrowhead != nullptr) *arrowhead = head;
}

// A pair of relationship and style that has no case yields an empty path, so no line shows.
QPainterPath NetTopoDeviceConnectionLayer::newConnectionPathWithOffset(double o, QPainterPath* arrowhead) const {
  QPainterPath path;
  const QPointF U = m_upstream, D = m_downstream;
  const uint32_t relation = upstreamDeviceSpatialRelationship;
  auto unsupported = [] {
    WB_LOG(net_topo_object_connection, kLogLevelTrace,
           "kConnectionStyleBottomWinding - unsupported for this spatial relationship\n");
  };
  if (relation == kUpstreamDeviceLeft || relation == kUpstreamDeviceRight) {
    switch (connectionStyle) {
      case kConnectionStyleDirect:
        path.moveTo(U.x() + 10, U.y());
        if (o != 0) path.lineTo(U.x() + 10, U.y() - o);
        path.lineTo(D.x() - 10, D.y() - o);
        if (o != 0) path.lineTo(D.x() - 10, D.y());
        break;
      case kConnectionStyleSingleBend: {
        // d mirrors the bend: with U (0, 0) and D (80, 60) the line starts at (10, 0), turns at
        // (80, 0) and ends at (80, 50); with D at (-80, 60) it starts at (-10, 0).
        const double d = relation == kUpstreamDeviceLeft ? 1 : -1;
        path.moveTo(U.x() + 10 * d, U.y());
        if (o != 0) path.lineTo(U.x() + 10 * d, U.y() - o);
        TopoDrawing_ArcToPoint(&path, {D.x() + d * o, U.y() - o}, {D.x() + d * o, D.y() - 10}, kCornerRadius);
        path.lineTo(D.x() + d * o, D.y() - 10);
        if (o != 0) path.lineTo(D.x(), D.y() - 10);
        break;
      }
      case kConnectionStyleBottomWinding: unsupported(); break;
      case kConnectionStyleSideWinding: addSideWinding(&path, o); break;
      case kConnectionStyleCurvedArrow: addCurvedArrow(&path, o + 6, arrowhead); break;
      default: break;
    }
  } else if (relation == kUpstreamDeviceAboveCenterLeft || relation == kUpstreamDeviceAboveCenterRight) {
    // The connection style has no say for these two relationships.
    addBottomWinding(&path, o);
  } else if (relation == kUpstreamDeviceAboveCenter) {
    switch (connectionStyle) {
      case kConnectionStyleDirect:
        path.moveTo(U.x(), U.y() + 4);
        if (o != 0) path.lineTo(U.x() - o, U.y() + 4);
        path.lineTo(D.x() - o, D.y());
        if (o != 0) path.lineTo(D.x(), D.y());
        break;
      case kConnectionStyleBottomWinding: unsupported(); break;
      case kConnectionStyleSideWinding: addSideWinding(&path, o); break;
      default: break;
    }
  }
  return path;
}

void NetTopoDeviceConnectionLayer::updateConnectionLine() {
  // Cleared first, because only the curved arrow fills it and an old head would otherwise stay
  // after a change of style.
  m_arrowhead = QPainterPath();
  const QPainterPath path = newConnectionPathWithOffset(0, &m_arrowhead);
  const bool style0 = topoStyle() == 0;
  if (style0) {
    m_line->setStrokeColor(isGhosted() ? m_lineColorInactive : m_lineColorActive);
  } else {
    m_line->setLineDashPattern(isGhosted() ? QList<qreal>{6, 6} : QList<qreal>{});
  }
  double width = 4.0;
  // Selection overrides the stroke colour set above and skips the medium; the next update after
  // deselecting sets the usual colour again.
  if (isSelected() && isSelectable()) {
    m_line->setStrokeColor(m_selectedLineColor);
    width = 6.0;
  } else {
    const uint32_t medium = connectionMedium();
    if (medium == 1 || medium == 3) {
      if (style0) {
        // Dashes of length 0 show only through the round cap set in the constructor, which turns
        // them into dots.
        m_line->setLineDashPattern({0, 10});
      } else {
        m_line->setStrokeColor(m_lineColorWiFi);
      }
    } else if (medium == 2 || medium == 0) {
      if (style0) {
        m_line->setLineDashPattern({});
      } else {
        m_line->setStrokeColor(m_lineColorEthernet);
      }
    }
  }
  m_line->setFillColor(Qt::transparent);
  m_line->setLineWidth(width);
  // Mitred joins keep the corners of the head sharp.
  m_line->setLineJoin(m_arrowhead.isEmpty() ? Qt::RoundJoin : Qt::MiterJoin);
  m_line->setPath(path);
  // The head is painted by this layer and not by m_line, so this layer has to redraw as well.
  TopoLayer::setNeedsDisplay();
}

void NetTopoDeviceConnectionLayer::setSelected(bool selected) {
  if (!isSelectable() || selected == isSelected()) return;
  // The base class goes first, as updateConnectionLine reads isSelected. The higher z position
  // lifts the selected line over those at 0.
  NetTopoObjectLayer::setSelected(selected);
  setZPosition(selected ? 100.0 : 0.0);
  updateConnectionLine();
}

void NetTopoDeviceConnectionLayer::setGhosted(bool ghosted) {
  NetTopoObjectLayer::setGhosted(ghosted);
  updateConnectionLine();
}

void NetTopoDeviceConnectionLayer::layoutSublayers() {
  // With the child covering the bounds, points in this layer's coordinates serve in the child's
  // path unchanged.
  m_line->setFrame(bounds());
  updateConnectionLine();
}

void NetTopoDeviceConnectionLayer::drawInContext(QPainter& painter) {
  if (m_arrowhead.isEmpty()) return;
  painter.fillPath(m_arrowhead, topoStyle() == 0 ? m_lineColorActive : m_lineColorWiFi);
}

QString NetTopoDeviceConnectionLayer::debugDescription() const {
  const uint32_t medium = connectionMedium();
  // Media 0 and 3 are drawn like 2 and 1, but both are named unknown here.
  const char* name = medium == 1 ? "WiFi" : medium == 2 ? "Ethernet" : "unknown medium";
  return QStringLiteral("%1 (%2)").arg(description(), QLatin1String(name));
}
