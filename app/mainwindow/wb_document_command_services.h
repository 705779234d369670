#pragma once
// What the application delegate's menu commands ask of the settings
// document layer beyond opening documents (wb_document_services.h): the
// confirmation and progress sheets of restart and restore, import and
// export, the checks before the passwords are revealed, the diagnostics
// sheet and the add-printer sheet. The document layer sits above app/ and
// registers these at start-up (WBDocumentServices_RegisterDocumentLayer);
// an empty member means the document layer offers no such command, and the
// command does nothing. Main thread only.
#include "app/uikit/target_action.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class WBDocumentInterface;
class WBSetupController;

struct WBDocumentCommandServices {
  // The restart confirmation, on the current document's window (else the
  // key window); its OK sends restartBaseStationDoIt to the application
  // delegate.
  std::function<void()> showRestartConfirmation;
  // The restore confirmation; OK sends restoreBaseStationToDefaultsDoIt,
  // any other end enablePopoverEditButton with true.
  std::function<void()> showRestoreConfirmation;
  // The restore progress sheet on `host`, its text "RestoreDefaultsStatus"
  // and its spinner running; `didEnd` gets its end (it ends by itself when
  // the restore task completes). The caller holds the returned sheet
  // controller until that end.
  std::function<std::unique_ptr<QObject>(QWidget* host, SheetDidEnd didEnd)> beginRestoreProgressSheet;

  // The document's own menu commands: the open panel and import, the save
  // panel and export.
  std::function<void(WBDocumentInterface*)> importConfigurationFile;
  std::function<void(WBDocumentInterface*)> exportConfigurationFile;

  // Before the passwords are revealed: whether the wireless, general,
  // sonacast and disks models (those the document has) are all valid; the
  // wireless model's guest network switch and selected security mode (false
  // and 0 without a wireless model); then the Base Station pane reveals.
  std::function<bool(WBDocumentInterface*)> passwordModelsValid;
  std::function<bool(WBDocumentInterface*)> guestNetworkEnabled;
  std::function<int64_t(WBDocumentInterface*)> selectedWirelessSecurityMode;
  std::function<void(WBDocumentInterface*)> revealPasswords;

  // The general model asks its pane for the diagnostics-and-usage sheet.
  std::function<void(WBDocumentInterface*)> showDiagsAndUsage;

  // The add-printer sheet for the document (may be null: it sits on the
  // main window then) and the setup controller; the returned controller is
  // kept until the next one.
  std::function<std::shared_ptr<QObject>(WBDocumentInterface*, std::shared_ptr<WBSetupController>, QWidget* mainWindow)>
      addWiFiPrinter;
};

// The registered services (every member empty before a registration).
inline WBDocumentCommandServices& WBDocumentCommandServices_Shared() {
  static WBDocumentCommandServices services;
  return services;
}
