/*
 * Resizes a widget and passes the change down its tree as a width and a height difference, with a
 * mask on each child deciding whether it moves, grows or stays. Resizing to a size is turned into
 * a difference and handed to the growing step, which calls back with a full size for the pages of
 * a stack. Masks are read from the property on every pass, so flags rewritten by mirroring count
 * from the next resize. Pages should take their stack's size before the first resize, because
 * differences are taken from the size a widget has at that moment.
 */
#include "app/mainwindow/wb_autoresizing.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace {

struct Mask {
  bool width = false;
  bool height = false;
  bool right = false;
  bool bottom = false;
};

// A widget without the property gives an empty text and so a mask with nothing set. Spaces around
// a flag are dropped, so "width | bottom" works, and unknown flags are ignored.
Mask MaskOf(const QWidget* view) {
  Mask mask;
  const QStringList flags = view->property("autoresizingMask").toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
  for (const QString& flag : flags) {
    const QString name = flag.trimmed();
    if (name == QLatin1String("width")) mask.width = true;
    if (name == QLatin1String("height")) mask.height = true;
    if (name == QLatin1String("right")) mask.right = true;
    if (name == QLatin1String("bottom")) mask.bottom = true;
  }
  return mask;
}

}  // namespace

void WBAutoresizing_Grow(QWidget* view, int dw, int dh) {
  // A zero change ends the recursion here, which spares the subtree of a child that only moves.
  // The null test also covers a scroll area without a document view.
  if (!view || (dw == 0 && dh == 0)) return;
  view->resize(view->width() + dw, view->height() + dh);
  if (auto* scroll = qobject_cast<QScrollArea*>(view)) {
    // The document view follows the visible area.
    WBAutoresizing_Grow(scroll->widget(), dw, dh);
    return;
  }
  if (auto* stack = qobject_cast<QStackedWidget*>(view)) {
    for (int page = 0; page < stack->count(); ++page) WBAutoresizing_Resize(stack->widget(page), stack->size());
    return;
  }
  for (QObject* object : view->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // A dialog or popup parented to the view is a window with a position of its own on the screen,
    // so it is left alone.
    if (!child || child->isWindow()) continue;
    const Mask mask = MaskOf(child);
    QRect frame = child->geometry();
    // For a superview that grows by 50, a child at x 200 with only "right" goes to x 250 and keeps
    // its width, while one with only "width" stays at 200 and becomes 50 wider.
    if (mask.right) frame.translate(dw, 0);
    if (mask.bottom) frame.translate(0, dh);
    const int childDw = mask.width ? dw : 0;
    const int childDh = mask.height ? dh : 0;
    child->move(frame.topLeft());
    WBAutoresizing_Grow(child, childDw, childDh);
  }
}

void WBAutoresizing_Resize(QWidget* view, QSize size) {
  if (!view) return;
  WBAutoresizing_Grow(view, size.width() - view->width(), size.height() - view->height());
}

void WBAutoresizing_AdoptFormSizes(QWidget* root) {
  if (!root) return;
  for (QStackedWidget* stack : root->findChildren<QStackedWidget*>()) {
    for (int page = 0; page < stack->count(); ++page) stack->widget(page)->setGeometry(stack->rect());
  }
}

namespace {

void MirrorChildren(QWidget* view) {
  QList<QWidget*> children;
  if (auto* scroll = qobject_cast<QScrollArea*>(view)) {
    if (scroll->widget()) children << scroll->widget();
  } else if (auto* stack = qobject_cast<QStackedWidget*>(view)) {
    for (int page = 0; page < stack->count(); ++page) children << stack->widget(page);
  } else {
    // Plain views list their direct child widgets. Scroll areas and stacks are handled apart
    // above, because their own children include internals such as the viewport and scroll bars.
    for (QObject* object : view->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (child && !child->isWindow()) children << child;
    }
  }
  for (QWidget* child : children) {
    // In a view 300 wide, a child at x 20 with width 80 goes to 300 - 20 - 80 = 200, so its left
    // gap of 20 becomes its right gap. A second run would move it back, so mirror a form once.
    child->move(view->width() - child->x() - child->width(), child->y());
    QStringList flags = child->property("autoresizingMask").toString().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (flags.removeAll(QStringLiteral("right")) == 0) flags << QStringLiteral("right");
    child->setProperty("autoresizingMask", flags.join(QLatin1Char('|')));
    if (auto* label = qobject_cast<QLabel*>(child)) {
      Qt::Alignment alignment = label->alignment();
      const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
      alignment &= ~Qt::AlignHorizontal_Mask;
      if (horizontal & Qt::AlignRight) {
        alignment |= Qt::AlignLeft;
      } else if (horizontal & Qt::AlignHCenter) {
        alignment |= horizontal;
      } else {
        alignment |= Qt::AlignRight;
      }
      label->setAlignment(alignment);
    }
    MirrorChildren(child);
  }
}

}  // namespace

void WBAutoresizing_MirrorForm(QWidget* root) {
  if (!root) return;
  root->setLayoutDirection(Qt::RightToLeft);
  MirrorChildren(root);
}
