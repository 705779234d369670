#pragma once
// The layer kit under the topology picture: every layer is a QGraphicsObject
// whose frame is given in its superlayer's coordinates. A superlayer whose
// geometry is flipped counts y downward from its top edge (as Qt does); any
// other counts y upward from its bottom edge. `TopoLayer_ItemRectForFrame`
// is the one place where a frame becomes the item's position in Qt's y-down
// space. Each layer paints into a cached image per contents scale
// (`setNeedsDisplay` drops it), lays its sublayers out in `layoutSublayers`
// when it needs layout, and finds the front-most, deepest layer under a
// point. Main thread only.
#include <QGraphicsObject>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointer>

#include <memory>

class QVariantAnimation;

class TopoLayer : public QGraphicsObject {
  Q_OBJECT

 public:
  explicit TopoLayer(TopoLayer* superlayer = nullptr);
  ~TopoLayer() override;

  // Geometry in the superlayer's coordinates (frame) and the layer's own
  // (bounds, origin (0, 0)).
  QRectF frame() const { return m_frame; }
  void setFrame(const QRectF& frame);
  QRectF bounds() const { return QRectF(QPointF(0, 0), m_frame.size()); }
  QPointF position() const { return m_frame.topLeft(); }
  void setPosition(const QPointF& origin) { setFrame(QRectF(origin, m_frame.size())); }
  bool isGeometryFlipped() const { return m_geometryFlipped; }
  void setGeometryFlipped(bool flipped);

  // Sublayers are the child items, back to front.
  TopoLayer* superlayer() const;
  QList<TopoLayer*> sublayers() const;
  void addSublayer(TopoLayer* layer);
  void removeFromSuperlayer();
  double zPosition() const { return zValue(); }
  void setZPosition(double z) { setZValue(z); }
  bool isHidden() const { return !isVisible(); }
  void setHidden(bool hidden) { setVisible(!hidden); }
  bool masksToBounds() const { return flags() & ItemClipsChildrenToShape; }
  void setMasksToBounds(bool masks);

  // Contents: an image drawn over the bounds, or what drawInContext paints;
  // painting is cached per contents scale.
  double contentsScale() const { return m_contentsScale; }
  void setContentsScale(double scale);
  const QImage& contents() const { return m_contents; }
  void setContents(const QImage& image);
  void setNeedsDisplay();
  bool needsDisplayOnBoundsChange() const { return m_needsDisplayOnBoundsChange; }
  void setNeedsDisplayOnBoundsChange(bool yes) { m_needsDisplayOnBoundsChange = yes; }

  void setNeedsLayout();
  bool needsLayout() const { return m_needsLayout; }
  // Runs layoutSublayers when needed, then lays out the sublayers.
  void layoutIfNeeded();
  virtual void layoutSublayers() {}
  virtual QSizeF preferredFrameSize() const { return m_frame.size(); }
  virtual void contentsScaleHasBeenChangedFromOldScale(double oldScale, double newScale);

  // The view whose window decides the contents scale (not retained): when it
  // is a widget in a window, the layer takes that window's backing scale.
  QObject* owningView() const { return m_owningView; }
  void setOwningView(QObject* view);

  // The front-most, deepest visible layer whose bounds contain the point
  // (given in this layer's coordinates), or null.
  TopoLayer* hitTest(const QPointF& point);
  // A point of this layer in another layer's coordinates (both in one tree),
  // as the layers are shown (while a frame glides, where it is now).
  QPointF convertPointToLayer(const QPointF& point, const TopoLayer* other) const;
  // A point of this layer in its superlayer's coordinates by the frames as
  // set (while a frame glides, where it is going).
  QPointF convertPointToSuperlayer(const QPointF& point) const;
  // Its inverse: a point of the superlayer in this layer's coordinates.
  QPointF convertPointFromSuperlayer(const QPointF& point) const;

  // QGraphicsItem
  QRectF boundingRect() const override { return bounds(); }
  QPainterPath shape() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // How many times the cache was painted (for tests of the cache).
  int paintCount() const { return m_paintCount; }

 protected:
  // Paints the layer into a painter whose space is the bounds, y downward.
  virtual void drawInContext(QPainter& painter);
  // A point in y-down item space from one in the layer's own space.
  QPointF itemPointFromLayer(const QPointF& point) const;
  // Whether the layer's own coordinates count y downward: its own flag or
  // a flipped superlayer's.
  bool countsDownward() const;
  // Layers that override drawInContext say so, so that the others cache nothing.
  void setDrawsContent(bool draws) { m_drawsContent = draws; }
  // Whether frame changes inside a transaction animate (a layer whose own
  // geometry must follow at once answers false).
  virtual bool animatesFrameChanges() const { return true; }

 private:
  void placeItem();
  TopoLayer* hitTestItemPoint(const QPointF& itemPoint, bool countsDownward);
  void applyFrame(const QRectF& frame);
  QRectF m_frame;
  bool m_geometryFlipped = false;
  bool m_needsLayout = true;
  bool m_needsDisplayOnBoundsChange = false;
  bool m_drawsContent = false;
  double m_contentsScale = 1.0;
  QImage m_contents;
  QImage m_cache;
  double m_cacheScale = 0;
  int m_paintCount = 0;
  QRectF m_presented;  // the frame shown, while an animation runs toward m_frame
  bool m_layoutQueued = false;
  QPointer<QVariantAnimation> m_frameAnimation;
  QPointer<QObject> m_owningView;
  friend QVariantAnimation* TopoLayer_FrameAnimation(const TopoLayer* layer);
};

// The item's rectangle in y-down space for a frame given in a superlayer of
// that height, flipped or not.
QRectF TopoLayer_ItemRectForFrame(const QRectF& frame, double superlayerHeight, bool superlayerFlipped);

// A shape layer: strokes and fills a path in its own coordinates.
class TopoShapeLayer : public TopoLayer {
  Q_OBJECT

 public:
  using TopoLayer::TopoLayer;
  const QPainterPath& path() const { return m_path; }
  void setPath(const QPainterPath& path);
  QColor strokeColor() const { return m_pen.color(); }
  void setStrokeColor(const QColor& colour);
  QColor fillColor() const { return m_fill; }
  void setFillColor(const QColor& colour);
  double lineWidth() const { return m_pen.widthF(); }
  void setLineWidth(double width);
  // Dash lengths in points (on, off, ...); empty for a solid line.
  QList<qreal> lineDashPattern() const { return m_dash; }
  void setLineDashPattern(const QList<qreal>& pattern);
  Qt::PenCapStyle lineCap() const { return m_pen.capStyle(); }
  void setLineCap(Qt::PenCapStyle cap);
  Qt::PenJoinStyle lineJoin() const { return m_pen.joinStyle(); }
  void setLineJoin(Qt::PenJoinStyle join);
  // The pen as drawn: the dash given in points, not in line widths.
  QPen pen() const;

 protected:
  void drawInContext(QPainter& painter) override;

 private:
  QPainterPath m_path;
  QPen m_pen{QColor(Qt::black), 1.0};
  QColor m_fill = Qt::transparent;
  QList<qreal> m_dash;
};

// Frame changes made inside a transaction with a duration above 0 animate
// over that duration (a QVariantAnimation owned by the layer); 0 means none.
// Transactions nest; the innermost duration holds.
class TopoTransaction {
 public:
  explicit TopoTransaction(double durationSeconds);
  ~TopoTransaction();
  TopoTransaction(const TopoTransaction&) = delete;
  TopoTransaction& operator=(const TopoTransaction&) = delete;
  static double currentDuration();
};

// The frame animation running on the layer, or null (tests drive it with
// setCurrentTime).
QVariantAnimation* TopoLayer_FrameAnimation(const TopoLayer* layer);

// The backing scale of the window a view is in, 0 when the view is not a
// widget of a window that has one. Tests install another source (null puts
// the windows' own back).
double TopoLayer_BackingScaleOfView(const QObject* view);
void TopoLayer_InstallBackingScaleSource(double (*source)(const QObject* view));

// The layer and its sublayers drawn onto an image of the layer's size at
// the scale, over the background colour (transparent by default).
QImage TopoLayer_RenderToImage(TopoLayer* layer, double scale = 1.0, const QColor& background = Qt::transparent);
