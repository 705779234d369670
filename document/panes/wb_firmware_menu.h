#pragma once
// The firmware version menu of the Summary tab and of the summary popover,
// filled from the summary model's items: the same rows and the same choices
// in both. Main thread only.
#include "document/models/wb_small_summary_model.h"

#include <functional>
#include <vector>

class QAction;
class QMenu;
class QObject;

struct WBFirmwareMenuActions {
  std::function<void(QAction*)> updateFirmware;  // a version of the list: the chosen item
  std::function<void()> updateFirmwareOther;     // a firmware file of the user's choice
};

// Empties the menu and adds the items; each choice calls its action while
// `context` lives.
void WBFirmwareMenu_Fill(QMenu* menu, const std::vector<WBFirmwareMenuItem>& items, QObject* context,
                         const WBFirmwareMenuActions& actions);
