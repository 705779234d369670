/*
 * Finds where a hover window goes next to the pointer, and makes, shows and disposes of such
 * windows. Showing lays the content out first, because the placement depends on the window's final
 * size.
 */
#include "app/mainwindow/wb_summary_hover_placement.h"

#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/toolkit_categories.h"

#include "app/uikit/popover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

QPoint WBSummaryHover_CalculateCorrectHoverOriginForSize(QPoint pointer, QSize size) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect frame = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
  // The rule counts y upwards from the screen's bottom edge.
  const int screenHeight = frame.y() + frame.height();
  const int py = screenHeight - pointer.y();
  int x = pointer.x() + 10;
  if (UILayout_IsRightToLeft()) {
    x = pointer.x() - (10 + size.width());
    if (x < frame.left()) x = frame.left() + 10;
  } else if (x + size.width() > frame.x() + frame.width()) {
    x = frame.x() + frame.width() - size.width() - 10;
  }
  // With y upwards, this is the window's lower edge, so a negative value means no room below the
  // pointer. On a 1080-high screen with the pointer at 1000 and a height of 150, py is 80 and y is
  // -90; y becomes 100, which leaves the window 20 above the pointer.
  int y = py - size.height() - 20;
  if (y < 0) y = py + 20;
  return BottomLeftGeometry_Flip(QRect(QPoint(x, y), size), screenHeight).topLeft();
}

WBHoverWindow* WBSummaryHover_ShowWindow(QWidget* content, QPoint pointer) {
  auto* window = new WBHoverWindow;
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  window->adjustSize();
  window->move(WBSummaryHover_CalculateCorrectHoverOriginForSize(pointer, window->size()));
  window->show();
  window->raise();
  return window;
}

void WBSummaryHover_CloseWindow(QWidget* window) {
  if (!window) return;
  // Deletion waits for the event loop, so a handler of the window or its content may still be
  // running here.
  window->hide();
  window->deleteLater();
}
