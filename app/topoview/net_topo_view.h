#pragma once
// The view of the main window's topology picture: a QGraphicsView over the
// flat grey of a WBColoredBackgroundView, hosting one plain layer whose only
// sublayer is the flipped root layer the picture lives under. It keeps the
// root placed in the visible area (centred when narrower, its top at the top
// when lower), turns every mouse-down (with its click count and modifiers)
// and every key equivalent into one call on its gesture delegate, and finds
// the picture's layer under a point. Its screen-reader side lives in
// net_topo_view_accessibility.cpp. Main thread only.
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/topo_layer.h"
#include "app/uikit/desktop_seams.h"

#include <QGraphicsView>
#include <QPointer>

class QAccessibleInterface;
class QKeyEvent;
class WBColoredBackgroundView;

// One mouse-down as the delegate sees it: a double or triple click arrives
// as one event per press with the press's count.
struct NetTopoMouseEvent {
  QPointF locationInWindow;
  int clickCount = 1;
  UIModifiers modifiers;
  Qt::MouseButton button = Qt::LeftButton;
};

class NetTopoView;

// The topology view controller. The two gesture operations are required;
// the selection report of the accessibility press action is optional.
class NetTopoViewGestureDelegate {
 public:
  enum class Operation { SelectedObjectChanged };
  virtual ~NetTopoViewGestureDelegate() = default;
  virtual bool implements(Operation) const { return false; }
  // The window's selected object (null clears it), as after a click.
  virtual void selectedObjectChanged(NetTopoObjectLayer*) {}
  // `touchedLayer` is a layer whose superlayer is the root layer, the root
  // layer itself (the empty background) or null (outside the picture).
  virtual void mouseDownInTopoView(NetTopoView* view, const NetTopoMouseEvent& event, TopoLayer* touchedLayer) = 0;
  // Whether the delegate handled the key.
  virtual bool handleKeyEquivalent(NetTopoView* view, const QKeyEvent& event) = 0;
};

class NetTopoView : public QGraphicsView {
  Q_OBJECT

 public:
  explicit NetTopoView(QWidget* parent = nullptr);
  ~NetTopoView() override;

  // Creates the hosting and root layers; called once before anything reads them.
  void topoViewDidLoad();
  NetTopoLayoutRootLayer* topoRootLayer() const { return m_topoRootLayer; }
  TopoLayer* hostingLayer() const { return m_hostingLayer; }
  WBColoredBackgroundView* backgroundView() const { return m_background; }

  // Not retained: the controller clears it before it goes.
  NetTopoViewGestureDelegate* delegate() const { return m_delegate; }
  void setDelegate(NetTopoViewGestureDelegate* delegate) { m_delegate = delegate; }

  // The area the scrolled picture is seen through (the viewport's size).
  QSizeF visibleContentSize() const;
  // The size the controller gives the root layer (from the root layer's
  // content bounds); the scene rectangle and scroll bars follow it.
  void setTopoRootSize(const QSizeF& size);
  // The one place where the visible size and the root's size become the
  // hosting layer's size, the scene rectangle (and so the scroll bars) and
  // the root layer's place.
  void updateContentGeometry();
  // Places the root layer inside the hosting layer (its layout callback).
  void layoutSublayersOfLayer(TopoLayer* layer);

  // The layer under a point of the window: a direct sublayer of the root
  // layer, the root layer itself on the empty background, null outside.
  TopoLayer* findHitLayerForPointInWindow(const QPointF& windowPoint) const;
  // Hands the key to the delegate; false without one (the menus then get it).
  bool performKeyEquivalent(const QKeyEvent& event);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void mouseDown(QMouseEvent* event);
  int clickCountForPress(const QMouseEvent* event);

  QGraphicsScene* m_scene = nullptr;
  WBColoredBackgroundView* m_background = nullptr;
  TopoLayer* m_hostingLayer = nullptr;
  NetTopoLayoutRootLayer* m_topoRootLayer = nullptr;
  NetTopoViewGestureDelegate* m_delegate = nullptr;
  // Click counting: Qt reports the second press of a double click as a
  // double-click event and the third as a plain press.
  int m_clickCount = 0;
  quint64 m_lastPressTime = 0;
  QPointF m_lastPressPosition;
  Qt::MouseButton m_lastPressButton = Qt::NoButton;
  int m_swallowKey = 0;  // a key the delegate took as an equivalent
};

// The screen reader's element at a point of the screen: the exposed device
// or Internet layer there, else the view's own (net_topo_view_accessibility.cpp).
QAccessibleInterface* NetTopoView_AccessibilityHitTest(NetTopoView* view, const QPoint& screenPoint);
// Registers the accessibility of the view and its layers; each view does it when made.
void NetTopoView_InstallAccessibility();

// Holds the one selected object layer of the picture and switches the
// selected look on and off; also the two steps of the hit-testing rule.
class NetTopoObjectSelectionHandler {
 public:
  // The deepest layer hit at the point (in `layer`'s coordinates) or null,
  // and the layer searched.
  static void determinedDeepestHitLayerForPoint(const QPointF& point, TopoLayer* layer, TopoLayer** bestHitLayer,
                                                TopoLayer** containerLayer);
  // The layer itself when its superlayer is the container, else its nearest
  // ancestor whose superlayer is. `layer` lies strictly inside `container`.
  static TopoLayer* findBestTouchedSuperlayer(TopoLayer* layer, const TopoLayer* container);

  // Whether the selection changed. A new selection switches at once, a
  // cleared one fades over 0.2 s.
  bool handleObjectVisualSelection(NetTopoObjectLayer* layer);
  NetTopoObjectLayer* selectedUIObject() const { return m_selectedUIObject; }

 private:
  QPointer<NetTopoObjectLayer> m_selectedUIObject;
};
