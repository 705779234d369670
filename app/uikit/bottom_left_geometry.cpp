/*
 * Mirrors widget rectangles within the parent's current height, so a frame read earlier is out of
 * date once that height changes.
 */
#include "app/uikit/bottom_left_geometry.h"

#include <QWidget>

// In a superview 100 high, y 10 with height 30 becomes 100 - 40 = 60, and 60 becomes 100 - 90 = 10
// again.
QRect BottomLeftGeometry_Flip(const QRect& rect, int superviewHeight) {
  return QRect(rect.x(), superviewHeight - (rect.y() + rect.height()), rect.width(), rect.height());
}

QRect BottomLeftGeometry_Frame(const QWidget* widget) {
  const QWidget* parent = widget->parentWidget();
  return parent ? BottomLeftGeometry_Flip(widget->geometry(), parent->height()) : widget->geometry();
}

void BottomLeftGeometry_SetFrame(QWidget* widget, const QRect& frame) {
  const QWidget* parent = widget->parentWidget();
  widget->setGeometry(parent ? BottomLeftGeometry_Flip(frame, parent->height()) : frame);
}
