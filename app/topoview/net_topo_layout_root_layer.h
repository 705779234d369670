#pragma once
// The layer the topology picture lives under, and the engine that arranges
// it. The manager hands it the device layers of the tree grouped in rows by
// depth (rows[0][0] is the root, the Internet layer) and the connection
// layers between them; a pass places every device layer with Walker's tree
// layout in its linear-time form, stacks the rows, centres the picture on
// the root, then chooses each connection's style, frame and points
// (net_topo_connection_layout.cpp). Its coordinates count y downward (the
// view makes its geometry flipped); every device and connection layer is a
// direct sublayer. The content size it keeps is what the view controller
// sizes the scrolled area and chooses the zoom from. Main thread only.
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/net_topo_object_layer.h"
#include "app/topoview/topo_layer.h"

#include <QPointer>

#include <utility>
#include <vector>

class NetTopoView;

using NetTopoLayoutRows = std::vector<std::vector<NetTopoObjectLayer*>>;
using NetTopoLayoutConnections = std::vector<NetTopoDeviceConnectionLayer*>;

// Ethernet-attached, then Wi-Fi-attached devices of one row.
struct NetTopoRowDeviceCounts {
  unsigned ethernet = 0, wifi = 0;
  bool operator==(const NetTopoRowDeviceCounts&) const = default;
};

class NetTopoLayoutRootLayer : public TopoLayer {
  Q_OBJECT

 public:
  NetTopoLayoutRootLayer();

  // Keeps both (layers destroyed meanwhile drop out of them) and runs a
  // pass when there is a row. Empty lists drop the picture's layers from it.
  void performFullLayoutUsingRows(NetTopoLayoutRows rows, NetTopoLayoutConnections connections);
  // The pass: tree layout, then frames and connections inside one 0.2-s
  // transaction. Does nothing while deferred or without a root.
  void layoutSublayers() override;

  // Records the visible area (enlarged to whole units) and answers the area
  // the scrolled view must cover: the visible area united with the content.
  QRectF calculateContentBoundsRectForLayoutBounds(const QRectF& rect);
  // Where the root node's centre lies.
  QPointF anchorNodeCenterPosition() const;

  NetTopoLayoutRows rows() const;
  void setRows(NetTopoLayoutRows rows);
  NetTopoLayoutConnections connections() const;
  void setConnections(NetTopoLayoutConnections connections);
  NetTopoObjectLayer* rootLayer() const { return m_rootLayer; }

  double layoutScale() const { return m_layoutScale; }
  void setLayoutScale(double scale) { m_layoutScale = scale; }
  double minimumLayoutScale() const { return 0.5; }
  double columnSpacing() const { return m_columnSpacing; }
  bool deferLayout() const { return m_deferLayout; }
  void setDeferLayout(bool defer) { m_deferLayout = defer; }
  // The view that owns this layer (and so outlives it).
  NetTopoView* topoView() const { return m_topoView; }
  void setTopoView(NetTopoView* view) { m_topoView = view; }

  QPointF topoAnchor() const { return m_topoAnchor; }
  QRectF topoBoundsRect() const { return m_topoBoundsRect; }
  QSizeF topoContentSize() const { return m_topoContentSize; }
  QRectF layoutVisibleBounds() const { return m_layoutVisibleBounds; }
  double layoutHorizontalOffset() const { return m_layoutHorizontalOffset; }
  // Cumulative row heights of the last pass.
  const std::vector<double>& heightArray() const { return m_heightArray; }

  // Connection layout: every connection of the picture, then the merge points.
  void layoutConnectionLayers();
  NetTopoRowDeviceCounts getDeviceInfoForRow(const std::vector<NetTopoObjectLayer*>& row) const;
  // One merge point for all connections leaving the device (the medium does
  // not change it).
  void calculateSiblingMergePointForChildConnectionsOfObject(NetTopoObjectLayer* object, uint32_t medium);

  // Tree navigation over device layers.
  static NetTopoObjectLayer* getFirstChildDeviceForLayer(const NetTopoObjectLayer* v);
  static NetTopoObjectLayer* getLastChildDeviceForLayer(const NetTopoObjectLayer* v);
  static NetTopoObjectLayer* getPreviousSiblingForLayer(const NetTopoObjectLayer* v);
  static NetTopoObjectLayer* getNextSiblingForLayer(const NetTopoObjectLayer* v);
  static NetTopoObjectLayer* getNextLeftContourForLayer(const NetTopoObjectLayer* v);
  static NetTopoObjectLayer* getNextRightContourForLayer(const NetTopoObjectLayer* v);

 protected:
  // The root's own position and size never animate.
  bool animatesFrameChanges() const override { return false; }

 private:
  void firstWalkWithUIObject(NetTopoObjectLayer* v, size_t siblingIndex);
  NetTopoObjectLayer* apportionForUIObject(NetTopoObjectLayer* v, NetTopoObjectLayer* defaultAncestor);
  void moveSubtree(NetTopoObjectLayer* wm, NetTopoObjectLayer* wp, double shift);
  void executeShiftsForUIObject(NetTopoObjectLayer* v);
  void secondWalk(NetTopoObjectLayer* v, NetTopoObjectLayer* parent, double modifier);
  static NetTopoObjectLayer* getAncestorForLayer(NetTopoObjectLayer* vim, const NetTopoObjectLayer* v,
                                                 NetTopoObjectLayer* defaultAncestor);
  double determineHorizontalSpacingForUIObject(const NetTopoObjectLayer* a, const NetTopoObjectLayer* b,
                                               bool areSiblings) const;
  void updateHeightsForLayer(const NetTopoObjectLayer* v);
  void determineHeights();
  void setPositionForLayer(NetTopoObjectLayer* v, double x, double y);
  void calculateTopoContentMetrics();
  void layoutOneConnection(NetTopoDeviceConnectionLayer* c, std::vector<std::pair<bool, NetTopoRowDeviceCounts>>& counts);

  std::vector<std::vector<QPointer<NetTopoObjectLayer>>> m_rows;
  std::vector<QPointer<NetTopoDeviceConnectionLayer>> m_connections;
  NetTopoLayoutRows m_live;  // the rows of the running pass, without destroyed layers
  NetTopoObjectLayer* m_rootLayer = nullptr;
  QPointF m_topoAnchor;
  std::vector<double> m_heightArray;
  double m_columnSpacing = 100, m_rowSpacing = 40, m_columnWidth = 200, m_rowHeight = 200;
  double m_layoutScale = 1.0;
  QRectF m_topoBoundsRect;
  QSizeF m_topoContentSize;
  QRectF m_layoutVisibleBounds;
  double m_layoutHorizontalOffset = 0;
  bool m_deferLayout = false;
  NetTopoView* m_topoView = nullptr;
};
