/*
 * Turns the model's items into menu rows in their given order and connects the two kinds of update
 * to the caller's callbacks; separators and plain rows get no connection.
 */
#include "document/panes/wb_firmware_menu.h"

#include <QAction>
#include <QMenu>

void WBFirmwareMenu_Fill(QMenu* menu, const std::vector<WBFirmwareMenuItem>& items, QObject* context,
                         const WBFirmwareMenuActions& actions) {
  menu->clear();
  for (const WBFirmwareMenuItem& item : items) {
    switch (item.action) {
      case WBFirmwareMenuItem::Action::Separator:
        menu->addSeparator();
        break;
      case WBFirmwareMenuItem::Action::None:
        menu->addAction(item.title)->setEnabled(item.enabled);
        break;
      case WBFirmwareMenuItem::Action::UpdateFirmware: {
        QAction* action = menu->addAction(item.title);
        // The lambda holds a copy of the callback, so `actions` need not outlive this call, and an
        // empty callback makes the choice do nothing.
        QObject::connect(action, &QAction::triggered, context, [update = actions.updateFirmware, action] {
          if (update) update(action);
        });
        break;
      }
      case WBFirmwareMenuItem::Action::UpdateFirmwareOther:
        QObject::connect(menu->addAction(item.title), &QAction::triggered, context,
                         [other = actions.updateFirmwareOther] {
                           if (other) other();
                         });
        break;
    }
  }
}
