#pragma once
// The setup assistant's geometry as its layout rules state it: a frame's
// origin is its bottom-left corner and y counts upward from the bottom edge
// of the superview (or, for a window, of the screen). These functions are
// the only place where such frames become Qt's, whose y counts downward from
// the top. Main thread only.
#include <QRect>

class QWidget;

struct BottomLeftFrame {
  double x = 0;
  double y = 0;  // the bottom edge, from the superview's bottom
  double width = 0;
  double height = 0;
  double maxY() const { return y + height; }
  double maxX() const { return x + width; }
};

namespace AssistantGeometry {
// The view's frame in its parent (a top-level view: in its own height).
BottomLeftFrame frameOf(const QWidget* view);
void setFrame(QWidget* view, const BottomLeftFrame& frame);
void setOrigin(QWidget* view, double x, double y);
// Qt's rectangle of a frame inside a superview of `superHeight`.
QRect toQt(const BottomLeftFrame& frame, double superHeight);
BottomLeftFrame fromQt(const QRect& rect, double superHeight);
// The window frame with its height changed by `heightDelta` and its top edge
// kept (a window's top is fixed in Qt's screen coordinates).
QRect windowFrameResizedKeepingTop(const QRect& windowGeometry, double heightDelta);
}  // namespace AssistantGeometry
