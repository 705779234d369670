#include "setup/assistant/assistant_window_geometry.h"

#include <QWidget>

#include <cmath>

namespace AssistantGeometry {

namespace {
double _SuperHeight(const QWidget* view) {
  const QWidget* parent = view->isWindow() ? nullptr : view->parentWidget();
  return parent ? parent->height() : view->height();
}
int _Round(double value) { return static_cast<int>(std::lround(value)); }
}  // namespace

QRect toQt(const BottomLeftFrame& frame, double superHeight) {
  return QRect(_Round(frame.x), _Round(superHeight - frame.maxY()), _Round(frame.width), _Round(frame.height));
}

BottomLeftFrame fromQt(const QRect& rect, double superHeight) {
  return BottomLeftFrame{double(rect.x()), superHeight - (rect.y() + rect.height()), double(rect.width()),
                         double(rect.height())};
}

BottomLeftFrame frameOf(const QWidget* view) {
  if (view->isWindow()) return BottomLeftFrame{0, 0, double(view->width()), double(view->height())};
  return fromQt(view->geometry(), _SuperHeight(view));
}

void setFrame(QWidget* view, const BottomLeftFrame& frame) { view->setGeometry(toQt(frame, _SuperHeight(view))); }

void setOrigin(QWidget* view, double x, double y) {
  BottomLeftFrame frame = frameOf(view);
  frame.x = x;
  frame.y = y;
  setFrame(view, frame);
}

QRect windowFrameResizedKeepingTop(const QRect& windowGeometry, double heightDelta) {
  QRect resized = windowGeometry;
  resized.setHeight(std::max(0, windowGeometry.height() + _Round(heightDelta)));
  return resized;
}

}  // namespace AssistantGeometry
