#pragma once
// The setup assistant window's frames as its layout rules state them: a
// frame's origin is its bottom-left corner and y counts upward from the
// bottom edge of the superview. The conversion to Qt's top-left geometry is
// app/uikit/bottom_left_geometry.h's; this adds the edges the rules speak
// of and the window's resizing with its top edge kept. Main thread only.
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
// The view's frame in its parent.
BottomLeftFrame frameOf(const QWidget* view);
void setFrame(QWidget* view, const BottomLeftFrame& frame);
void setOrigin(QWidget* view, double x, double y);
// The window frame with its height changed by `heightDelta` and its top edge
// kept (a window's top is fixed in Qt's screen coordinates).
QRect windowFrameResizedKeepingTop(const QRect& windowGeometry, double heightDelta);
}  // namespace AssistantGeometry
