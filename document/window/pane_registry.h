#pragma once
// Which pane controller each tab of the settings document gets: a factory
// per tab identifier, registered by the pane's own code as it lands. A tab
// without a registration gets no controller: its page stays empty, and the
// document reads, checks and saves nothing for it. Main thread only.
#include "document/models/wb_settings_view_controller.h"

#include <functional>
#include <memory>
#include <string>

using PaneFactory = std::function<std::unique_ptr<WBSettingsViewController>()>;

// Replaces the tab's factory; an empty factory removes it.
void PaneRegistry_Register(const std::string& tabIdentifier, PaneFactory factory);
bool PaneRegistry_HasPane(const std::string& tabIdentifier);
// The registered pane of the tab, else nullptr (logged).
std::unique_ptr<WBSettingsViewController> PaneRegistry_MakePane(const std::string& tabIdentifier);
