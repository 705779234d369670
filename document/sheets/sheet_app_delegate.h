#pragma once
// The application delegate's commands that the confirmation sheets send once
// the user confirmed: restart, restore to defaults, and the summary popover's
// Edit button. The application delegate implements this interface and
// installs itself at start-up; until it does, SheetAppDelegate_interim
// (sheet_app_delegate_interim.h) answers. Main thread only.

class WBSheetAppDelegate {
 public:
  virtual ~WBSheetAppDelegate() = default;
  // The restart was confirmed: restart the current document's base station,
  // or the one the summary popover shows.
  virtual void restartBaseStationDoIt() = 0;
  // The restore was confirmed: put up the restore progress sheet and restore
  // the current document's base station, or the popover's.
  virtual void restoreBaseStationToDefaultsDoIt() = 0;
  // Enables or disables the summary popover's Edit button, and shows or hides it.
  virtual void enablePopoverEditButton(bool enable) = 0;
};

// The installed delegate, or the interim one.
WBSheetAppDelegate& WBSheetAppDelegate_Shared();
// `delegate` must live until replaced; null returns to the interim one.
void WBSheetAppDelegate_Install(WBSheetAppDelegate* delegate);
