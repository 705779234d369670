/*
 * Holds one pointer, shared by the whole program, to the delegate that receives the sheets'
 * commands, with a fallback object so that callers get a reference and need no null check.
 */
#include "document/sheets/sheet_app_delegate.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(sheet_app_delegate, "sheet_app_delegate", kLogLevelNotice, 0);

namespace {

// Answers while no application delegate is installed: nothing happens.
class UninstalledSheetAppDelegate final : public WBSheetAppDelegate {
 public:
  void restartBaseStationDoIt() override {
    WB_LOG(sheet_app_delegate, kLogLevelError, "### restart confirmed, but no application delegate is installed\n");
  }
  void restoreBaseStationToDefaultsDoIt() override {
    WB_LOG(sheet_app_delegate, kLogLevelError, "### restore confirmed, but no application delegate is installed\n");
  }
  void enablePopoverEditButton(bool) override {}
};

WBSheetAppDelegate* gInstalled = nullptr;

}  // namespace

WBSheetAppDelegate& WBSheetAppDelegate_Shared() {
  static UninstalledSheetAppDelegate none;
  // Decided on each call, so a reference kept from before an install still names the earlier
  // delegate.
  return gInstalled ? *gInstalled : none;
}

void WBSheetAppDelegate_Install(WBSheetAppDelegate* delegate) { gInstalled = delegate; }
