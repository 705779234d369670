/*
 * Opens a menu without blocking at a bottom-left point of a view, keeping the latest request in
 * one shared record.
 */
#include "app/mainwindow/wb_popup_menu.h"

#include "app/uikit/bottom_left_geometry.h"

#include <QMenu>
#include <QWidget>

namespace {
WBPopUpMenuPlacement gLast;
}

void WBPopUpMenu_PopUpPositioningItem(QMenu* menu, QAction* item, QPoint location, QWidget* view) {
  if (!menu || !view) return;
  if (!item && !menu->actions().isEmpty()) item = menu->actions().first();
  gLast = {menu, item, view, location};
  // Position from the view's top: in a 14-high row, y -5 becomes 19, five below it.
  const QPoint local = BottomLeftGeometry_Flip(QRect(location, QSize(0, 0)), view->height()).topLeft();
  menu->popup(view->mapToGlobal(local), item);
}

const WBPopUpMenuPlacement& WBPopUpMenu_LastPlacement() { return gLast; }
