#include "document/sheets/sheet_app_delegate.h"

#include "core/log/log.h"
#include "document/sheets/sheet_app_delegate_interim.h"

WB_LOG_CATEGORY_DEFINE(sheet_app_delegate, "sheet_app_delegate", kLogLevelNotice, 0);

namespace {
WBSheetAppDelegate* gInstalled = nullptr;
}

WBSheetAppDelegate& WBSheetAppDelegate_Shared() {
  return gInstalled ? *gInstalled : SheetAppDelegate_interim::Shared();
}

void WBSheetAppDelegate_Install(WBSheetAppDelegate* delegate) { gInstalled = delegate; }

SheetAppDelegate_interim& SheetAppDelegate_interim::Shared() {
  static SheetAppDelegate_interim shared;
  return shared;
}

void SheetAppDelegate_interim::restartBaseStationDoIt() {
  WB_LOG(sheet_app_delegate, kLogLevelNotice, "restart confirmed; the application delegate's restart is not built yet\n");
  m_commands.emplace_back("restartBaseStationDoIt");
}

void SheetAppDelegate_interim::restoreBaseStationToDefaultsDoIt() {
  WB_LOG(sheet_app_delegate, kLogLevelNotice, "restore confirmed; the application delegate's restore is not built yet\n");
  m_commands.emplace_back("restoreBaseStationToDefaultsDoIt");
}

void SheetAppDelegate_interim::enablePopoverEditButton(bool enable) {
  WB_LOG(sheet_app_delegate, kLogLevelNotice, "popover Edit button %s; not built yet\n", enable ? "enabled" : "disabled");
  m_commands.emplace_back(enable ? "enablePopoverEditButton:1" : "enablePopoverEditButton:0");
}
