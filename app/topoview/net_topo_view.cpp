/*
 * Places the topology picture in a scrollable view and turns mouse and key input into delegate
 * calls. Until topoViewDidLoad has made the two layers, the geometry and hit-testing methods
 * return early. Afterwards every change of size runs through updateContentGeometry, which sizes
 * the hosting layer and the scene before it places the root layer. A press is counted, mapped from
 * the window down to the root layer and handed on with the layer it touched. The selection handler
 * keeps its own state, and of its methods the view calls only the two static hit-testing steps.
 */
#include "app/topoview/net_topo_view.h"

#include "app/uikit/background_views.h"
#include "core/log/log.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

WB_LOG_CATEGORY_DEFINE(topo_view, "topo_view", kLogLevelOff, 0);
WB_LOG_CATEGORY_DEFINE(net_topo_tap, "net_topo_tap", kLogLevelOff, 0);

namespace {

// The view's own layer: plain (not flipped), its one sublayer placed by the view.
class NetTopoHostingLayer final : public TopoLayer {
 public:
  explicit NetTopoHostingLayer(NetTopoView* view) : m_view(view) {}
  // The call goes back into the view, so this layer must not outlive it.
  void layoutSublayers() override { m_view->layoutSublayersOfLayer(this); }

 protected:
  bool animatesFrameChanges() const override { return false; }

 private:
  NetTopoView* m_view;
};

// A modifier key going down alone changes flags; it is no key equivalent.
bool IsModifierKey(int key) {
  switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock: return true;
    default: return false;
  }
}

// Accepts null because a hit test may find no layer and its result is logged all the same.
QString ClassName(const QObject* object) {
  return object != nullptr ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("(null)");
}

}  // namespace

NetTopoView::NetTopoView(QWidget* parent) : QGraphicsView(parent) {
  NetTopoView_InstallAccessibility();
  m_scene = new QGraphicsScene(this);
  setScene(m_scene);
  // The grey comes from the background view under a see-through viewport.
  m_background = new WBColoredBackgroundView(this);
  // The background is a sibling of the viewport, so it has to lie below it or it would cover the
  // picture.
  m_background->lower();
  viewport()->setAutoFillBackground(false);
  setBackgroundBrush(Qt::NoBrush);
  setFrameShape(QFrame::NoFrame);
  // Qt centres a scene smaller than the view by default; here layoutSublayersOfLayer alone decides
  // the placement.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setFocusPolicy(Qt::StrongFocus);
}

NetTopoView::~NetTopoView() {
  // The layers go before the view they point back to.
  delete m_hostingLayer;
}

void NetTopoView::topoViewDidLoad() {
  // A second call changes nothing, so existing layers are never replaced.
  if (m_hostingLayer != nullptr) return;
  m_hostingLayer = new NetTopoHostingLayer(this);
  m_topoRootLayer = new NetTopoLayoutRootLayer();
  m_topoRootLayer->setTopoView(this);
  m_scene->addItem(m_hostingLayer);
  m_hostingLayer->setOwningView(this);
  m_topoRootLayer->setOwningView(this);
  m_hostingLayer->addSublayer(m_topoRootLayer);
  m_topoRootLayer->setGeometryFlipped(true);
  // Resizes that came before the layers existed were ignored, so the present size is applied now.
  updateContentGeometry();
  viewport()->update();
}

// Scroll bars are not part of the viewport, so the area shrinks when one appears.
QSizeF NetTopoView::visibleContentSize() const { return QSizeF(viewport()->size()); }

void NetTopoView::setTopoRootSize(const QSizeF& size) {
  if (m_topoRootLayer == nullptr) return;
  // The old origin is kept only for the moment; updateContentGeometry places the root anew.
  m_topoRootLayer->setFrame(QRectF(m_topoRootLayer->frame().topLeft(), size));
  updateContentGeometry();
}

void NetTopoView::updateContentGeometry() {
  if (m_hostingLayer == nullptr) return;
  const QSizeF C = visibleContentSize();
  const QSizeF R = m_topoRootLayer != nullptr ? m_topoRootLayer->frame().size() : QSizeF();
  // The document covers the visible area and the picture; the scroll bars follow the scene.
  const QRectF document(0, 0, std::max(C.width(), R.width()), std::max(C.height(), R.height()));
  // The frame is set before the layout below, which reads it. A visible area of 800 × 600 and a
  // root of 1000 × 400 give a document of 1000 × 600, which scrolls sideways only.
  m_hostingLayer->setFrame(document);
  m_scene->setSceneRect(document);
  // Called directly because the root may have changed size while the document kept its own, as
  // when a small picture grows inside a large window.
  layoutSublayersOfLayer(m_hostingLayer);
}

void NetTopoView::layoutSublayersOfLayer(TopoLayer* layer) {
  if (layer != m_hostingLayer || m_topoRootLayer == nullptr) return;
  const QSizeF R = m_topoRootLayer->frame().size();
  const QSizeF C = visibleContentSize();
  // Rounding up keeps the root on whole points: 801 wide with a root of 500 gives 150.5, so x is
  // 151. A root as wide as the area or wider starts at the hosting layer's left edge.
  const double x = C.width() > R.width() ? std::ceil(static_cast<float>((C.width() - R.width()) * 0.5))
                                         : m_hostingLayer->frame().left();
  // The hosting layer counts y upward: a lower picture gets its top edge at the top.
  const double y = C.height() - R.height();
  m_topoRootLayer->setFrame(QRectF(std::max(0.0, x), std::max(0.0, y), R.width(), R.height()));
  WB_LOG(topo_view, kLogLevelTrace, "root layer at (%.1f, %.1f) size %.1f x %.1f\n", std::max(0.0, x),
         std::max(0.0, y), R.width(), R.height());
}

void NetTopoView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // The background is in no layout and has to follow the view's size by hand.
  m_background->setGeometry(rect());
  updateContentGeometry();
}

// ---- hit testing

TopoLayer* NetTopoView::findHitLayerForPointInWindow(const QPointF& windowPoint) const {
  if (m_topoRootLayer == nullptr) return nullptr;
  const QPointF viewPoint = viewport()->mapFrom(window(), windowPoint);
  // The inverted transform takes scrolling into account and keeps fractions of a point, which
  // mapToScene would lose because it takes whole pixels.
  const QPointF scenePoint = viewportTransform().inverted().map(viewPoint);
  // The scene counts y downward and the hosting layer upward: at a height of 600, scene y 50
  // becomes 550.
  const QPointF hostingPoint(scenePoint.x(), m_hostingLayer->frame().height() - scenePoint.y());
  const QPointF rootPoint = m_hostingLayer->convertPointToLayer(hostingPoint, m_topoRootLayer);
  WB_LOG(topo_view, kLogLevelTrace, "        windowPoint =(x = %.1f  y = %.1f\n", windowPoint.x(), windowPoint.y());
  WB_LOG(topo_view, kLogLevelTrace, "    viewHitLocation =(x = %.1f  y = %.1f\n", viewPoint.x(), viewPoint.y());
  WB_LOG(topo_view, kLogLevelTrace, "   layerHitLocation =(x = %.1f  y = %.1f\n", hostingPoint.x(), hostingPoint.y());
  WB_LOG(topo_view, kLogLevelTrace, "  topoLayerLocation =(x = %.1f  y = %.1f\n", rootPoint.x(), rootPoint.y());
  TopoLayer* deepest = nullptr;
  TopoLayer* container = nullptr;
  NetTopoObjectSelectionHandler::determinedDeepestHitLayerForPoint(rootPoint, m_topoRootLayer, &deepest, &container);
  WB_LOG(topo_view, kLogLevelTrace, "pressed layer class <%s>\n", ClassName(deepest).toUtf8().constData());
  TopoLayer* result = deepest;
  // The root itself is left out because the climb looks for a layer directly under the root.
  // Starting at the root it would go past it and end at null, and a click on the empty background
  // would look like one outside the picture.
  if (deepest != nullptr && deepest != m_topoRootLayer) {
    result = NetTopoObjectSelectionHandler::findBestTouchedSuperlayer(deepest, m_topoRootLayer);
    WB_LOG(topo_view, kLogLevelTrace, "refined pressed layer class <%s>\n", ClassName(result).toUtf8().constData());
  }
  WB_LOG(topo_view, kLogLevelTrace, "returning %s\n", ClassName(result).toUtf8().constData());
  return result;
}

void NetTopoObjectSelectionHandler::determinedDeepestHitLayerForPoint(const QPointF& point, TopoLayer* layer,
                                                                      TopoLayer** bestHitLayer,
                                                                      TopoLayer** containerLayer) {
  WB_LOG(net_topo_tap, kLogLevelTrace, "tap location in view =(x = %.2f y = %.2f)\n", point.x(), point.y());
  TopoLayer* deepest = nullptr;
  if (layer != nullptr) {
    // Needed for the log only; the hit test takes the point in the layer's own coordinates.
    const QPointF inSuper = layer->convertPointToSuperlayer(point);
    WB_LOG(net_topo_tap, kLogLevelTrace, "tap location in superlayer =(x = %.2f y = %.2f)\n", inSuper.x(), inSuper.y());
    WB_LOG(net_topo_tap, kLogLevelTrace, "hitLayer %s\n", ClassName(layer).toUtf8().constData());
    deepest = layer->hitTest(point);
    WB_LOG(net_topo_tap, kLogLevelTrace, "deepestHitLayer %s\n", ClassName(deepest).toUtf8().constData());
  }
  // Either result pointer may be null when the caller does not want that value.
  if (bestHitLayer != nullptr) *bestHitLayer = deepest;
  if (containerLayer != nullptr) *containerLayer = layer;
}

TopoLayer* NetTopoObjectSelectionHandler::findBestTouchedSuperlayer(TopoLayer* layer, const TopoLayer* container) {
  // Climbs one superlayer at a time: from a label inside a device under the container it stops at
  // the device. If the container is not among the ancestors, the result is null.
  TopoLayer* best = layer;
  while (best != nullptr && best->superlayer() != container) best = best->superlayer();
  return best;
}

// ---- selection

bool NetTopoObjectSelectionHandler::handleObjectVisualSelection(NetTopoObjectLayer* layer) {
  WB_LOG(net_topo_tap, kLogLevelTrace, "\n");
  // Stays false when the layer is already selected, and when it is not selectable; in both cases
  // the old selection is kept.
  bool changed = false;
  if (layer == nullptr) {
    // The pointer is a QPointer and becomes null when the selected layer is destroyed, so a
    // deleted layer is never switched off here.
    if (m_selectedUIObject != nullptr) {
      WB_LOG(net_topo_tap, kLogLevelTrace, "removing selection\n");
      TopoTransaction transaction(0.2);
      m_selectedUIObject->setSelected(false);
      m_selectedUIObject = nullptr;
      changed = true;
    }
  } else if (layer->isSelectable()) {
    WB_LOG(net_topo_tap, kLogLevelTrace, "making selection\n");
    TopoTransaction transaction(0.0);
    // The old layer loses its selected look before the new one gets it, so two layers are never
    // selected together.
    if (m_selectedUIObject != nullptr && m_selectedUIObject != layer) {
      m_selectedUIObject->setSelected(false);
      m_selectedUIObject = nullptr;
    }
    if (m_selectedUIObject != layer) {
      m_selectedUIObject = layer;
      layer->setSelected(true);
      changed = true;
    }
  }
  WB_LOG(net_topo_tap, kLogLevelTrace, "done\n");
  return changed;
}

// ---- events

int NetTopoView::clickCountForPress(const QMouseEvent* event) {
  const QStyleHints* hints = QGuiApplication::styleHints();
  const QPointF position = event->position();
  // Each axis is compared by itself, and a move of exactly the drag distance still counts as near.
  const bool near = std::abs(position.x() - m_lastPressPosition.x()) <= hints->startDragDistance() &&
                    std::abs(position.y() - m_lastPressPosition.y()) <= hints->startDragDistance();
  // The times are unsigned, so the order is checked before subtracting; an earlier timestamp would
  // otherwise wrap round to a huge difference.
  const bool soon = m_clickCount > 0 && event->timestamp() >= m_lastPressTime &&
                    event->timestamp() - m_lastPressTime <= static_cast<quint64>(hints->mouseDoubleClickInterval());
  // Three quick presses at one place count 1, 2, 3. Another button, a longer pause or a larger
  // move starts again at 1.
  m_clickCount = near && soon && event->button() == m_lastPressButton ? m_clickCount + 1 : 1;
  // Qt's own judgement of a double click holds over ours.
  if (event->type() == QEvent::MouseButtonDblClick) m_clickCount = std::max(m_clickCount, 2);
  // Stored only after the comparison, so each press is measured against the one just before it,
  // not against the first of the series.
  m_lastPressTime = event->timestamp();
  m_lastPressPosition = position;
  m_lastPressButton = event->button();
  return m_clickCount;
}

void NetTopoView::mouseDown(QMouseEvent* event) {
  event->accept();  // never handed on, with or without a delegate
  // Counted before the delegate is checked, so the series stays right even if a delegate is set
  // between two presses.
  const int clickCount = clickCountForPress(event);
  if (m_delegate == nullptr) return;
  NetTopoMouseEvent down;
  down.locationInWindow = viewport()->mapTo(window(), event->position());
  down.clickCount = clickCount;
  down.modifiers = UIModifiers_FromQt(event->modifiers());
  down.button = event->button();
  TopoLayer* touched = findHitLayerForPointInWindow(down.locationInWindow);
  m_delegate->mouseDownInTopoView(this, down, touched);
}

// The base class is not called, here or for double clicks, so the scene gets no presses from this
// view.
void NetTopoView::mousePressEvent(QMouseEvent* event) { mouseDown(event); }

void NetTopoView::mouseDoubleClickEvent(QMouseEvent* event) { mouseDown(event); }

bool NetTopoView::performKeyEquivalent(const QKeyEvent& event) {
  return m_delegate != nullptr && m_delegate->handleKeyEquivalent(this, event);
}

bool NetTopoView::event(QEvent* event) {
  // Keys are offered to the delegate before the menus' shortcuts see them.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsModifierKey(key->key()) && performKeyEquivalent(*key)) {
      // Accepting the override keeps Qt from running a shortcut for this key, but the key then
      // arrives as an ordinary press. Its code is remembered so that keyPressEvent can drop that
      // press and it is not handled twice.
      key->accept();
      m_swallowKey = key->key();
      return true;
    }
  }
  return QGraphicsView::event(event);
}

void NetTopoView::keyPressEvent(QKeyEvent* event) {
  if (m_swallowKey != 0 && event->key() == m_swallowKey) {
    // Cleared at the first match, so one handled key drops one press. Other keys go to the base
    // class and leave the remembered one in place.
    m_swallowKey = 0;
    event->accept();
    return;
  }
  QGraphicsView::keyPressEvent(event);
}
