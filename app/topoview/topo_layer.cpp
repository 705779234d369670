/*
 * Builds a tree of layers on Qt's graphics items, with frames counted from the bottom-left corner
 * unless a layer or one above it is flipped. Setting a frame stores the final rectangle at once,
 * while the presented one follows directly or through an animation and decides where the item
 * sits. Layout requests are gathered at the top layer and served in one later pass of the main
 * loop, from the top down. Painting shows a layer's image if it has one, otherwise a cached
 * picture that is redrawn when dropped or when its size or scale no longer fits.
 */
#include "app/topoview/topo_layer.h"

#include "host/runtime/main_loop.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QVariantAnimation>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Returns 0 for an object that is no widget or whose window has no native handle yet;
// setOwningView then keeps the scale it has.
double WindowBackingScale(const QObject* view) {
  const auto* widget = qobject_cast<const QWidget*>(view);
  const QWindow* window = widget != nullptr ? widget->window()->windowHandle() : nullptr;
  return window != nullptr ? window->devicePixelRatio() : 0;
}

double (*g_backingScaleSource)(const QObject*) = &WindowBackingScale;

// One entry for each open transaction, the innermost at the back.
std::vector<double>& TransactionStack() {
  static std::vector<double> stack;
  return stack;
}

// Back to front: the order Qt paints siblings in. Qt keeps the children
// sorted so, by z value and then by insertion.
QList<QGraphicsItem*> PaintOrder(const QGraphicsItem* item) { return item->childItems(); }

void PaintTree(QPainter& painter, QGraphicsItem* item, const QStyleOptionGraphicsItem& option) {
  if (!item->isVisible()) return;
  painter.save();
  // Opacity multiplies down the tree: 0.5 inside 0.5 paints at 0.25.
  painter.setOpacity(painter.opacity() * item->opacity());
  item->paint(&painter, &option, nullptr);
  // Set after the item has painted itself, so the clip limits only its children.
  if (item->flags() & QGraphicsItem::ItemClipsChildrenToShape) painter.setClipPath(item->shape(), Qt::IntersectClip);
  for (QGraphicsItem* child : PaintOrder(item)) {
    painter.save();
    painter.translate(child->pos());
    PaintTree(painter, child, option);
    painter.restore();
  }
  painter.restore();
}

}  // namespace

// Turns a frame counted from the bottom into an item rectangle counted from the top. In a
// superlayer 100 high, a frame at y 10 with height 20 gets its top at 100 − 10 − 20 = 70.
QRectF TopoLayer_ItemRectForFrame(const QRectF& frame, double superlayerHeight, bool superlayerFlipped) {
  if (superlayerFlipped) return frame;
  return QRectF(frame.x(), superlayerHeight - frame.y() - frame.height(), frame.width(), frame.height());
}

TopoLayer::TopoLayer(TopoLayer* superlayer) : QGraphicsObject(superlayer) {
  if (superlayer != nullptr) m_contentsScale = superlayer->contentsScale();
}

TopoLayer::~TopoLayer() = default;

// Null for a top layer, and also when the parent item is not a layer.
TopoLayer* TopoLayer::superlayer() const { return dynamic_cast<TopoLayer*>(parentItem()); }

QList<TopoLayer*> TopoLayer::sublayers() const {
  QList<TopoLayer*> layers;
  for (QGraphicsItem* child : childItems()) {
    if (auto* layer = dynamic_cast<TopoLayer*>(child)) layers.push_back(layer);
  }
  return layers;
}

void TopoLayer::addSublayer(TopoLayer* layer) {
  if (layer == nullptr || layer->parentItem() == this) return;
  layer->setParentItem(this);
  // The item position depends on the new superlayer's height and direction, so it is worked out
  // again.
  layer->placeItem();
  setNeedsLayout();
}

void TopoLayer::removeFromSuperlayer() {
  // Must be read first: once the parent is cleared, the layer to lay out again can't be found.
  TopoLayer* super = superlayer();
  setParentItem(nullptr);
  if (super != nullptr) super->setNeedsLayout();
}

// One flipped layer on the way up is enough; a second one does not turn the direction back.
bool TopoLayer::countsDownward() const {
  for (const TopoLayer* layer = this; layer != nullptr; layer = layer->superlayer()) {
    if (layer->m_geometryFlipped) return true;
  }
  return false;
}

void TopoLayer::setGeometryFlipped(bool flipped) {
  if (m_geometryFlipped == flipped) return;
  m_geometryFlipped = flipped;
  for (TopoLayer* sub : sublayers()) sub->placeItem();
  setNeedsLayout();
}

void TopoLayer::setMasksToBounds(bool masks) { setFlag(ItemClipsChildrenToShape, masks); }

void TopoLayer::setFrame(const QRectF& frame) {
  // With an animation running, even an unchanged frame goes on, so that the movement can be ended
  // or started afresh.
  if (frame == m_frame && !m_frameAnimation) return;
  // Starting from the presented rectangle lets a change in mid-animation continue from where the
  // layer stands, without a jump.
  const QRectF from = m_presented;
  const bool resized = frame.size() != m_frame.size();
  m_frame = frame;
  if (m_frameAnimation) {
    m_frameAnimation->stop();
    // Stopping only schedules the deletion, so the old animation is deleted here before a new one
    // can take its place.
    delete m_frameAnimation;
  }
  const double duration = TopoTransaction::currentDuration();
  if (duration > 0 && from != frame && animatesFrameChanges()) {
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(from);
    animation->setEndValue(frame);
    // Seconds to whole milliseconds: 0.25 becomes 250.
    animation->setDuration(static_cast<int>(std::lround(duration * 1000)));
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { applyFrame(value.toRectF()); });
    m_frameAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
  } else {
    applyFrame(frame);
  }
  // Layout follows the final size and is asked for once, not at each step of the animation.
  if (resized) {
    setNeedsLayout();
    if (m_needsDisplayOnBoundsChange) setNeedsDisplay();
  }
}

void TopoLayer::applyFrame(const QRectF& frame) {
  const bool resized = frame.size() != m_presented.size();
  // Qt wants this call before an item's bounding rectangle changes, hence before the new value is
  // stored.
  if (resized) prepareGeometryChange();
  m_presented = frame;
  placeItem();
  if (resized) {
    // Sublayers counted from the bottom move with the height: when it grows from 100 to 120, a
    // frame at y 10 with height 20 moves its top from 70 to 90.
    for (TopoLayer* sub : sublayers()) sub->placeItem();
  }
}

void TopoLayer::placeItem() {
  const TopoLayer* super = superlayer();
  // Uses the superlayer's presented height, so sublayers keep their place while it is being
  // animated. A top layer has no height to count from and takes its rectangle as it is.
  const QRectF item = super == nullptr ? m_presented
                                       : TopoLayer_ItemRectForFrame(m_presented, super->m_presented.height(),
                                                                    super->countsDownward());
  setPos(item.topLeft());
}

QPointF TopoLayer::itemPointFromLayer(const QPointF& point) const {
  return countsDownward() ? point : QPointF(point.x(), m_presented.height() - point.y());
}

// Goes through the item positions, so during an animation the result matches what is on screen.
QPointF TopoLayer::convertPointToLayer(const QPointF& point, const TopoLayer* other) const {
  const QPointF item = mapToItem(other, itemPointFromLayer(point));
  return other->itemPointFromLayer(item);  // the flip is its own inverse
}

// Works with the final frames, not the presented ones, so the answer does not change while an
// animation runs. With both layers counting upward, a superlayer 100 high and a frame at y 10 with
// height 20, y 5 becomes 15 in the item, 70 + 15 = 85 from the top, and 100 − 85 = 15.
QPointF TopoLayer::convertPointToSuperlayer(const QPointF& point) const {
  const TopoLayer* super = superlayer();
  if (super == nullptr) return point + m_frame.topLeft();
  const QPointF item = countsDownward() ? point : QPointF(point.x(), m_frame.height() - point.y());
  const bool superDownward = super->countsDownward();
  const QPointF inSuper =
      TopoLayer_ItemRectForFrame(m_frame, super->m_frame.height(), superDownward).topLeft() + item;
  return superDownward ? inSuper : QPointF(inSuper.x(), super->m_frame.height() - inSuper.y());
}

// The steps of convertPointToSuperlayer undone in reverse order.
QPointF TopoLayer::convertPointFromSuperlayer(const QPointF& point) const {
  const TopoLayer* super = superlayer();
  if (super == nullptr) return point - m_frame.topLeft();
  const bool superDownward = super->countsDownward();
  const QPointF inSuper = superDownward ? point : QPointF(point.x(), super->m_frame.height() - point.y());
  const QPointF item =
      inSuper - TopoLayer_ItemRectForFrame(m_frame, super->m_frame.height(), superDownward).topLeft();
  return countsDownward() ? item : QPointF(item.x(), m_frame.height() - item.y());
}

void TopoLayer::setContentsScale(double scale) {
  if (scale <= 0 || scale == m_contentsScale) return;
  m_contentsScale = scale;
  // The cache needs no dropping here, since painting compares the scale it was drawn at.
  update();
}

void TopoLayer::contentsScaleHasBeenChangedFromOldScale(double, double newScale) {
  setContentsScale(newScale);
  setNeedsLayout();
}

void TopoLayer::setOwningView(QObject* view) {
  m_owningView = view;
  const double scale = TopoLayer_BackingScaleOfView(view);
  if (scale > 0) setContentsScale(scale);
}

void TopoLayer::setContents(const QImage& image) {
  m_contents = image;
  update();
}

void TopoLayer::setNeedsDisplay() {
  m_cache = QImage();
  update();
}

void TopoLayer::setNeedsLayout() {
  m_needsLayout = true;
  // Only this layer is marked, but the pass is queued on the top layer, so changes anywhere in the
  // tree share one pass.
  TopoLayer* top = this;
  while (top->superlayer() != nullptr) top = top->superlayer();
  if (top->m_layoutQueued) return;
  // Laid out in a later pass of the main loop, once for all changes made meanwhile.
  QPointer<TopoLayer> guard(top);
  // The flag stays false when posting fails, so the next request tries again. The guard covers a
  // top layer deleted before the pass runs.
  top->m_layoutQueued = MainLoop_Post([guard] {
                          if (guard == nullptr) return;
                          // Cleared before the layout, so that a request made during it can queue
                          // another pass.
                          guard->m_layoutQueued = false;
                          guard->layoutIfNeeded();
                        }) == kMXPStatus_NoError;
}

void TopoLayer::layoutIfNeeded() {
  if (m_needsLayout) {
    // Cleared first, so a request made inside layoutSublayers is not lost.
    m_needsLayout = false;
    layoutSublayers();
  }
  // Sublayers come after their superlayer, so those it has just resized are laid out in the same
  // walk.
  for (TopoLayer* sub : sublayers()) sub->layoutIfNeeded();
}

TopoLayer* TopoLayer::hitTest(const QPointF& point) { return hitTestItemPoint(itemPointFromLayer(point), countsDownward()); }

// The search in item space (y downward), the point moved into each sublayer
// by its item position; a sublayer whose own and descendants' rectangles
// miss the point is passed over without a walk.
TopoLayer* TopoLayer::hitTestItemPoint(const QPointF& item, bool downward) {
  if (!isVisible()) return nullptr;
  const QPointF own = downward ? item : QPointF(item.x(), m_presented.height() - item.y());
  const bool inside = bounds().contains(own);
  // A masking layer clips its sublayers when painted, so they can't be hit outside its bounds
  // either.
  if (masksToBounds() && !inside) return nullptr;
  const QList<QGraphicsItem*> order = PaintOrder(this);
  // The reverse of the paint order: the frontmost sublayer gets the first chance.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    auto* sub = dynamic_cast<TopoLayer*>(*it);
    if (sub == nullptr || !sub->isVisible()) continue;
    const QPointF inSub = sub->mapFromParent(item);
    if (!sub->boundingRect().contains(inSub) && !sub->childrenBoundingRect().contains(inSub)) continue;
    // The direction is handed down, which saves each sublayer a walk up the tree.
    if (TopoLayer* hit = sub->hitTestItemPoint(inSub, downward || sub->m_geometryFlipped)) return hit;
  }
  return inside ? this : nullptr;
}

// Also the clip for the children of a masking layer, so it must stay equal to the bounds.
QPainterPath TopoLayer::shape() const {
  QPainterPath path;
  path.addRect(bounds());
  return path;
}

void TopoLayer::drawInContext(QPainter&) {}

void TopoLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const QRectF target = QRectF(QPointF(0, 0), m_presented.size());
  if (!m_contents.isNull()) {
    painter->drawImage(target, m_contents);
    return;
  }
  if (!m_drawsContent || target.isEmpty()) return;
  // The cache is drawn at the larger of the layer's scale and the painter's.
  const double scale = std::max(m_contentsScale, painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0);
  // A layer of 30 × 31 points at scale 2 needs 60 × 62 pixels; a cache of another size or scale is
  // drawn again.
  if (m_cache.isNull() || m_cacheScale != scale || m_cache.size() != (target.size() * scale).toSize()) {
    m_cache = QImage((target.size() * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    m_cache.fill(Qt::transparent);
    QPainter cachePainter(&m_cache);
    cachePainter.setRenderHint(QPainter::Antialiasing);
    // Lets drawInContext work in points whatever the scale.
    cachePainter.scale(scale, scale);
    drawInContext(cachePainter);
    m_cacheScale = scale;
    ++m_paintCount;
  }
  painter->drawImage(target, m_cache);
}

void TopoShapeLayer::setPath(const QPainterPath& path) {
  m_path = path;
  // Without this, painting would stop before the path is drawn.
  setDrawsContent(true);
  setNeedsDisplay();
}

void TopoShapeLayer::setStrokeColor(const QColor& colour) {
  // Painting reuses the cached picture, so each setter of the shape has to drop it to become
  // visible.
  m_pen.setColor(colour);
  setNeedsDisplay();
}

void TopoShapeLayer::setFillColor(const QColor& colour) {
  m_fill = colour;
  setNeedsDisplay();
}

void TopoShapeLayer::setLineWidth(double width) {
  m_pen.setWidthF(width);
  setNeedsDisplay();
}

void TopoShapeLayer::setLineDashPattern(const QList<qreal>& pattern) {
  // Kept in points and converted when the pen is made, so a later change of line width leaves the
  // dash lengths alone.
  m_dash = pattern;
  setNeedsDisplay();
}

void TopoShapeLayer::setLineCap(Qt::PenCapStyle cap) {
  m_pen.setCapStyle(cap);
  setNeedsDisplay();
}

void TopoShapeLayer::setLineJoin(Qt::PenJoinStyle join) {
  m_pen.setJoinStyle(join);
  setNeedsDisplay();
}

QPen TopoShapeLayer::pen() const {
  QPen pen = m_pen;
  if (!m_dash.isEmpty() && pen.widthF() > 0) {
    // Qt counts dashes in line widths; the layer's pattern is in points. Qt
    // draws no cap on a dash of length 0, so such a dash (a dot of round
    // caps) becomes a very short one taken from the gap after it.
    constexpr qreal kDot = 0.01;
    QList<qreal> inWidths;
    for (qsizetype i = 0; i < m_dash.size(); ++i) {
      qreal length = m_dash[i];
      // Even entries are dashes, odd ones gaps. With {0, 4} and width 2 the dash becomes 0.01 and
      // the gap 3.99, or 0.005 and 1.995 line widths, and the period stays 4 points.
      if (i % 2 == 0 && length == 0) length = kDot;
      if (i % 2 == 1 && m_dash[i - 1] == 0) length = std::max<qreal>(0, length - kDot);
      inWidths.push_back(length / pen.widthF());
    }
    pen.setDashPattern(inWidths);
  }
  return pen;
}

void TopoShapeLayer::drawInContext(QPainter& painter) {
  if (!countsDownward()) {  // the path counts y upward from the bottom edge
    // The painter mirrors first and then shifts: at height 40, a path point at y 10 lands at 40 −
    // 10 = 30 from the top.
    painter.translate(0, bounds().height());
    painter.scale(1, -1);
  }
  painter.fillPath(m_path, m_fill);
  // The width is checked because Qt draws a pen of width 0 as a one-pixel line. Stroking after the
  // fill keeps the whole line visible.
  if (m_pen.widthF() > 0 && m_pen.color().alpha() > 0) painter.strokePath(m_path, pen());
}

// The duration counts for as long as the object lives. Transactions must end in the reverse order
// of their start, since the destructor removes whatever is last.
TopoTransaction::TopoTransaction(double durationSeconds) { TransactionStack().push_back(durationSeconds); }
TopoTransaction::~TopoTransaction() { TransactionStack().pop_back(); }
// Outside a transaction the result is 0, which makes setFrame apply its change at once.
double TopoTransaction::currentDuration() { return TransactionStack().empty() ? 0.0 : TransactionStack().back(); }

double TopoLayer_BackingScaleOfView(const QObject* view) { return view != nullptr ? g_backingScaleSource(view) : 0; }

void TopoLayer_InstallBackingScaleSource(double (*source)(const QObject* view)) {
  // Passing null brings the window's own scale back.
  g_backingScaleSource = source != nullptr ? source : &WindowBackingScale;
}

QVariantAnimation* TopoLayer_FrameAnimation(const TopoLayer* layer) { return layer->m_frameAnimation.data(); }

QImage TopoLayer_RenderToImage(TopoLayer* layer, double scale, const QColor& background) {
  // The queued pass may not have run yet, so pending layout is done now, before the size is read.
  layer->layoutIfNeeded();
  const QSize pixels = (layer->bounds().size() * scale).toSize();
  // At least one pixel, so that an empty layer still gives the painter a valid image.
  QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  // Lets the tree be painted in points and tells each layer's cache which scale to use.
  image.setDevicePixelRatio(scale);
  image.fill(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QStyleOptionGraphicsItem option;
  PaintTree(painter, layer, option);
  return image;
}
