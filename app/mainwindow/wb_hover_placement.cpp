/*
 * Computes where a hover window opens beside the pointer, and builds and shows that window around
 * a given widget. The position depends on the window's size, so the window is sized before it is
 * placed.
 */
#include "app/mainwindow/wb_hover_placement.h"

#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

QPoint WBHoverPlacement_Origin(const QPoint& globalPointer, const QSize& size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect mainFrame = screen ? screen->geometry() : QRect();
  // Bottom-left global coordinates have their origin at the main screen's
  // bottom left.
  const int flipHeight = mainFrame.y() + mainFrame.height();
  // On a 1920 by 1080 screen at the origin, a pointer at (1900, 1070) becomes (1900, 10). A 200 by
  // 100 window would end at x 2110, so it moves to 1710; y would be -110, so it becomes 30, which
  // flips back to a top of 950.
  const QPoint p = BottomLeftGeometry_Flip(QRect(globalPointer, QSize(0, 0)), flipHeight).topLeft();
  const bool mirrored = UILayout_IsRightToLeft();
  int x = mirrored ? p.x() - (10 + size.width()) : p.x() + 10;
  if (!mirrored && x + size.width() > mainFrame.x() + mainFrame.width()) {
    x = mainFrame.x() + mainFrame.width() - size.width() - 10;
  }
  if (mirrored && x < mainFrame.x()) x = mainFrame.x() + 10;
  int y = p.y() - size.height() - 20;
  if (y < 0) y = p.y() + 20;
  return BottomLeftGeometry_Flip(QRect(QPoint(x, y), size), flipHeight).topLeft();
}

std::unique_ptr<WBHoverWindow> WBHoverPlacement_Show(QWidget* content,
                                                     const QPoint& globalPointer) {
  auto window = std::make_unique<WBHoverWindow>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the window the content's parent, so the content is deleted with it.
  layout->addWidget(content);
  content->setVisible(true);
  window->resize(content->size().expandedTo(content->minimumSizeHint()));
  window->move(WBHoverPlacement_Origin(globalPointer, window->size()));
  window->show();
  window->raise();
  return window;
}
