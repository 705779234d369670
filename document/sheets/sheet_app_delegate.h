#pragma once
// The application delegate's commands that the confirmation sheets send once
// the user confirmed: restart, restore to defaults, and the summary popover's
// Edit button. The document layer installs the program's application
// delegate behind this interface at start-up (document_command_services.h);
// tests install one that records. Main thread only.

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

// The installed delegate, or one that only logs that nothing answers.
WBSheetAppDelegate& WBSheetAppDelegate_Shared();
// `delegate` must live until replaced; null: none.
void WBSheetAppDelegate_Install(WBSheetAppDelegate* delegate);
