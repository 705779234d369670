#pragma once
// Pop-up menus of the summary popover's lines (the firmware versions, a
// problem's choices), placed as the rows' layout rules give them: a point
// in the view's bottom-left coordinates where the positioning item lies.
// The menu opens without blocking; tests read the last placement back.
// Main thread only.
#include <QPoint>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

struct WBPopUpMenuPlacement {
  QPointer<QMenu> menu;
  QPointer<QAction> item;
  QPointer<QWidget> view;
  QPoint location;  // in the view, bottom-left origin
};

// Opens `menu` with `item` (null: its first item) at `location` of `view`.
void WBPopUpMenu_PopUpPositioningItem(QMenu* menu, QAction* item, QPoint location, QWidget* view);
// The last menu opened through WBPopUpMenu_PopUpPositioningItem.
const WBPopUpMenuPlacement& WBPopUpMenu_LastPlacement();
