#pragma once
// The line between an upstream and a downstream device of the topology
// picture, for one connection node: a path in one of five styles from the
// end points and the siblings' merge point that the layout gives, drawn by
// a shape sublayer whose stroke shows the medium (dots for Wi-Fi, a solid
// line for Ethernet), ghosting and selection. The points are kept in the
// layer's own coordinates (y downward); their accessors speak the
// superlayer's, so the frame is set before the points. Main thread only.
#include "app/topoview/net_topo_object_layer.h"
#include "topology/nodes/topo_connection_node.h"

#include <QPainterPath>

#include <memory>

enum : uint32_t {
  kConnectionStyleDirect = 1,
  kConnectionStyleSingleBend = 2,
  kConnectionStyleBottomWinding = 3,
  kConnectionStyleSideWinding = 4,
  kConnectionStyleCurvedArrow = 5,
};
enum : uint32_t {
  kUpstreamDeviceLeft = 1,
  kUpstreamDeviceRight = 2,
  kUpstreamDeviceAboveCenterLeft = 3,
  kUpstreamDeviceAboveCenter = 4,
  kUpstreamDeviceAboveCenterRight = 5,
};
enum : uint32_t { kConnectionSideLeft = 1, kConnectionSideBottom = 2, kConnectionSideRight = 3 };

class NetTopoDeviceConnectionLayer : public NetTopoObjectLayer {
  Q_OBJECT

 public:
  explicit NetTopoDeviceConnectionLayer(int style = 0, QObject* owningView = nullptr);

  bool isConnectionLayer() const override { return true; }
  // A connection's node only (anything else counts as none); redraws the line.
  void setAssociatedNode(TopoNodePtr node) override;
  std::shared_ptr<TopoDeviceConnectionNode> connectionNode() const {
    return std::static_pointer_cast<TopoDeviceConnectionNode>(associatedNode());
  }
  // The node's medium (0 unknown, 1 Wi-Fi, 2 Ethernet, 3 drawn like Wi-Fi), else the fall-back.
  uint32_t connectionMedium() const;
  uint32_t connectionMediumFallback = 0;
  uint32_t upstreamDeviceSpatialRelationship = 0;
  uint32_t connectionStyle = 0;
  uint32_t upstreamConnectionSide = 0;

  QPointF upstreamConnectionPoint() const { return fromOwn(m_upstream); }
  void setUpstreamConnectionPoint(const QPointF& point) { m_upstream = toOwn(point); }
  QPointF downstreamConnectionPoint() const { return fromOwn(m_downstream); }
  void setDownstreamConnectionPoint(const QPointF& point) { m_downstream = toOwn(point); }
  QPointF siblingMergePoint() const { return fromOwn(m_merge); }
  void setSiblingMergePoint(const QPointF& point) { m_merge = toOwn(point); }

  // The path in the layer's coordinates; `arrowhead` (may be null) receives
  // the curved arrow's head when the style makes one.
  QPainterPath newConnectionPathWithOffset(double offset, QPainterPath* arrowhead = nullptr) const;
  // Builds the path and sets the line's stroke for medium, ghosting and selection.
  void updateConnectionLine();
  TopoShapeLayer* connectionLineLayer() const { return m_line; }
  const QPainterPath& arrowhead() const { return m_arrowhead; }

  void setSelected(bool selected) override;
  void setGhosted(bool ghosted) override;
  void layoutSublayers() override;
  QRectF getUserInteractionBounds() const override { return bounds(); }
  // "<class: address> (WiFi)", "(Ethernet)" or "(unknown medium)".
  QString debugDescription() const override;

 protected:
  void drawInContext(QPainter& painter) override;

 private:
  QPointF toOwn(const QPointF& point) const;
  QPointF fromOwn(const QPointF& point) const;
  void addSideWinding(QPainterPath* path, double o) const;
  void addBottomWinding(QPainterPath* path, double o) const;
  void addCurvedArrow(QPainterPath* path, double q, QPainterPath* arrowhead) const;

  TopoShapeLayer* m_line = nullptr;
  QColor m_lineColorActive, m_lineColorInactive, m_lineColorEthernet, m_lineColorWiFi;
  QColor m_selectedLineColor{30, 35, 210};
  QPointF m_upstream, m_downstream, m_merge;
  QPainterPath m_arrowhead;
};
