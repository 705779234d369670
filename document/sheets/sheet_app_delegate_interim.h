#pragma once
// Interim: answers the application delegate's sheet commands until the
// commands, addresses and preferences work gives the application delegate
// restartBaseStationDoIt, restoreBaseStationToDefaultsDoIt and
// enablePopoverEditButton and installs it (WBSheetAppDelegate_Install);
// that work removes this file. It logs one line per command, records it and
// starts nothing. Main thread only.
#include "document/sheets/sheet_app_delegate.h"

#include <string>
#include <vector>

class SheetAppDelegate_interim final : public WBSheetAppDelegate {
 public:
  // The one the program answers with while no delegate is installed.
  static SheetAppDelegate_interim& Shared();

  void restartBaseStationDoIt() override;
  void restoreBaseStationToDefaultsDoIt() override;
  void enablePopoverEditButton(bool enable) override;

  // The commands received, in order: "restartBaseStationDoIt",
  // "restoreBaseStationToDefaultsDoIt", "enablePopoverEditButton:1" or ":0".
  const std::vector<std::string>& commands() const { return m_commands; }
  void clear() { m_commands.clear(); }

 private:
  std::vector<std::string> m_commands;
};
