/*
 * Reads and writes a widget's frame in bottom-left coordinates as doubles, and rounds to whole
 * pixels when a frame is set.
 */
#include "setup/assistant/assistant_window_geometry.h"

#include "app/uikit/bottom_left_geometry.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace AssistantGeometry {

namespace {
int _Round(double value) { return static_cast<int>(std::lround(value)); }
}  // namespace

BottomLeftFrame frameOf(const QWidget* view) {
  const QRect frame = BottomLeftGeometry_Frame(view);
  return BottomLeftFrame{double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())};
}

void setFrame(QWidget* view, const BottomLeftFrame& frame) {
  BottomLeftGeometry_SetFrame(view, QRect(_Round(frame.x), _Round(frame.y), _Round(frame.width), _Round(frame.height)));
}

void setOrigin(QWidget* view, double x, double y) {
  // The size is taken from the current frame, so the move keeps it.
  BottomLeftFrame frame = frameOf(view);
  frame.x = x;
  frame.y = y;
  setFrame(view, frame);
}

QRect windowFrameResizedKeepingTop(const QRect& windowGeometry, double heightDelta) {
  QRect resized = windowGeometry;
  // setHeight moves the bottom edge alone; a delta of -450 on a height of 400 stops at 0.
  resized.setHeight(std::max(0, windowGeometry.height() + _Round(heightDelta)));
  return resized;
}

}  // namespace AssistantGeometry
