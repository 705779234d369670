// What a screen reader finds in the topology picture: the view as a group
// whose children are the device and Internet layers (connection lines give
// way to what lies below them, which is nothing a reader sees), each an
// image element with the layer's title, description and help, links to the
// devices above and below, and a press action that shows the device's
// information as a click does without changing the picture's selection.
// Qt 6.4 names no relation for plain links: the device above rides on the
// controller relation, the devices below on the controlled one.
#include "app/topoview/net_topo_view.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

WB_LOG_CATEGORY_EXTERN(net_topo_object_accessibility);

namespace {

// The exposed elements under a layer: an ignored object layer gives way to its own exposed ones.
void CollectExposed(const TopoLayer* layer, std::vector<NetTopoObjectLayer*>& out) {
  for (TopoLayer* sub : layer->sublayers()) {
    auto* object = qobject_cast<NetTopoObjectLayer*>(sub);
    if (object == nullptr) continue;
    if (!object->accessibilityIsIgnored()) {
      out.push_back(object);
    } else {
      CollectExposed(object, out);
    }
  }
}

std::vector<NetTopoObjectLayer*> ExposedChildren(const NetTopoView* view) {
  std::vector<NetTopoObjectLayer*> out;
  if (view->topoRootLayer() != nullptr) CollectExposed(view->topoRootLayer(), out);
  return out;
}

NetTopoView* ViewOf(const NetTopoObjectLayer* layer) {
  const auto* root = qobject_cast<const NetTopoLayoutRootLayer*>(layer->superlayer());
  return root != nullptr ? root->topoView() : nullptr;
}

void TraceRect(const char* format, const QRectF& r) {
  WB_LOG(net_topo_object_accessibility, kLogLevelTrace, format, r.x(), r.y(), r.width(), r.height());
}

class NetTopoLayerAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit NetTopoLayerAccessible(NetTopoObjectLayer* layer) : m_layer(layer) {}

  bool isValid() const override { return m_layer != nullptr; }
  QObject* object() const override { return m_layer; }
  QWindow* window() const override { return nullptr; }  // the root layer has no layer delegate

  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> out;
    if (m_layer == nullptr) return out;
    const NetTopoObjectLayer* up = m_layer->parent();
    if (up != nullptr && up->isConnectionLayer()) up = up->parent();
    for (NetTopoObjectLayer* linked : m_layer->accessibilityLinkedElements()) {
      const QAccessible::Relation relation = linked == up ? QAccessible::Controller : QAccessible::Controlled;
      if (!(match & relation)) continue;
      if (QAccessibleInterface* element = QAccessible::queryAccessibleInterface(linked)) out.append({element, relation});
    }
    return out;
  }

  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    NetTopoView* view = m_layer != nullptr ? ViewOf(m_layer) : nullptr;
    return view != nullptr ? QAccessible::queryAccessibleInterface(view) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (m_layer == nullptr) return QString();
    switch (t) {
      case QAccessible::Name: return m_layer->accessibilityTitle();
      case QAccessible::Description: return m_layer->accessibilityDescription();
      case QAccessible::Help: return m_layer->axHelp();
      default: return QString();
    }
  }
  void setText(QAccessible::Text, const QString&) override {}  // nothing is settable

  // The frame of the layer and its labels on the screen; the size at the picture's zoom.
  QRect rect() const override {
    NetTopoView* view = m_layer != nullptr ? ViewOf(m_layer) : nullptr;
    const QRectF frame = m_layer != nullptr ? m_layer->getFrameContainingAllSublayers() : QRectF();
    TraceRect("      self frame =(x = %.1f  y = %.1f  w = %.1f  h = %.1f)\n", frame);
    if (view == nullptr || view->hostingLayer() == nullptr) return QRect();
    const QRectF inScene = m_layer->superlayer()->mapRectToScene(frame);
    const double H = view->hostingLayer()->frame().height();
    TraceRect("frameInViewLayer =(x = %.1f  y = %.1f  w = %.1f  h = %.1f)\n",
              QRectF(inScene.x(), H - inScene.bottom(), inScene.width(), inScene.height()));
    const QRectF inView = view->viewportTransform().mapRect(inScene);
    TraceRect("     frameInView =(x = %.1f  y = %.1f  w = %.1f  h = %.1f)\n", inView);
    const QPointF inWindow = view->viewport()->mapTo(view->window(), inView.topLeft());
    TraceRect("   frameInWindow =(x = %.1f  y = %.1f  w = %.1f  h = %.1f)\n", QRectF(inWindow, inView.size()));
    const QPointF onScreen = view->viewport()->mapToGlobal(inView.topLeft());
    const double zoom = static_cast<const NetTopoLayoutRootLayer*>(m_layer->superlayer())->layoutScale();
    const QRectF screen(onScreen, frame.size() * zoom);
    TraceRect("   frameInScreen =(x = %.1f  y = %.1f  w = %.1f  h = %.1f)\n", screen);
    return screen.toRect();
  }

  QAccessible::Role role() const override { return QAccessible::Graphic; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = m_layer == nullptr || m_layer->isHidden();
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }
  // Whatever the action: the device's information as after a click; the selected look stays.
  void doAction(const QString&) override {
    NetTopoView* view = m_layer != nullptr ? ViewOf(m_layer) : nullptr;
    NetTopoViewGestureDelegate* delegate = view != nullptr ? view->delegate() : nullptr;
    if (delegate == nullptr || !delegate->implements(NetTopoViewGestureDelegate::Operation::SelectedObjectChanged)) {
      return;
    }
    delegate->selectedObjectChanged(nullptr);
    delegate->selectedObjectChanged(m_layer);
  }

 private:
  QPointer<NetTopoObjectLayer> m_layer;
};

class NetTopoViewAccessible final : public QAccessibleWidget {
 public:
  explicit NetTopoViewAccessible(NetTopoView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}
  NetTopoView* view() const { return static_cast<NetTopoView*>(widget()); }

  int childCount() const override { return static_cast<int>(ExposedChildren(view()).size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<NetTopoObjectLayer*> children = ExposedChildren(view());
    if (index < 0 || static_cast<size_t>(index) >= children.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(children[static_cast<size_t>(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    const std::vector<NetTopoObjectLayer*> children = ExposedChildren(view());
    const auto it = std::find(children.begin(), children.end(), child->object());
    return it != children.end() ? static_cast<int>(it - children.begin()) : -1;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Description) return QString::fromStdString(LocString_FromTable("NetworkTopology", "WaveboxUtilityDeskel")->str());
    return QAccessibleWidget::text(t);
  }
  // The exposed layer under the screen point; null (the view itself) elsewhere.
  QAccessibleInterface* childAt(int x, int y) const override {
    QAccessibleInterface* hit = NetTopoView_AccessibilityHitTest(view(), QPoint(x, y));
    return hit != nullptr && hit->object() != view() ? hit : nullptr;
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<NetTopoView*>(object)) return new NetTopoViewAccessible(view);
  auto* layer = qobject_cast<NetTopoObjectLayer*>(object);
  if (layer != nullptr && !layer->accessibilityIsIgnored()) return new NetTopoLayerAccessible(layer);
  return nullptr;
}

}  // namespace

QAccessibleInterface* NetTopoView_AccessibilityHitTest(NetTopoView* view, const QPoint& screenPoint) {
  const QWidget* window = view->window();
  const QPointF windowPoint = window != nullptr ? QPointF(window->mapFromGlobal(screenPoint)) : QPointF();
  auto* layer = qobject_cast<NetTopoObjectLayer*>(view->findHitLayerForPointInWindow(windowPoint));
  QAccessibleInterface* element =
      layer != nullptr && !layer->accessibilityIsIgnored() ? QAccessible::queryAccessibleInterface(layer) : nullptr;
  return element != nullptr ? element : QAccessible::queryAccessibleInterface(view);
}

void NetTopoView_InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&Factory);
    return true;
  }();
  (void)installed;
}
