// The document layer's side of the application delegate's menu commands
// (app/mainwindow/wb_document_command_services.h), and the application
// delegate as the one the confirmation sheets answer.
#include "document/window/document_command_services.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_document_command_services.h"
#include "core/platform/localized_strings.h"
#include "document/core/document_tabs.h"
#include "document/models/wb_general_model.h"
#include "document/models/wb_wireless_model.h"
#include "document/panes/wb_base_station_view_controller.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/sheet_app_delegate.h"
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"
#include "document/window/wb_document.h"

#include <QLabel>

namespace {

// The confirmation sheets' answers go to the program's application delegate.
class AppDelegateSheetCommands final : public WBSheetAppDelegate {
 public:
  void restartBaseStationDoIt() override { WaveboxUtilityDeskelAppDelegate_Shared().restartBaseStationDoIt(); }
  void restoreBaseStationToDefaultsDoIt() override {
    WaveboxUtilityDeskelAppDelegate_Shared().restoreBaseStationToDefaultsDoIt();
  }
  void enablePopoverEditButton(bool enable) override {
    WaveboxUtilityDeskelAppDelegate_Shared().enablePopoverEditButton(enable);
  }
};

// Gives null for a null pointer and for a document of another class, so the commands below test
// the result before they use it.
WBDocument* _Document(WBDocumentInterface* document) { return dynamic_cast<WBDocument*>(document); }

// Walks from document to base model to wireless model and gives null as soon as a step is absent.
// The final cast also gives null for a model of another class.
WBWirelessModel* _Wireless(WBDocumentInterface* document) {
  WBDocument* concrete = _Document(document);
  return concrete != nullptr && concrete->baseModel() != nullptr
             ? qobject_cast<WBWirelessModel*>(concrete->baseModel()->wireless())
             : nullptr;
}

// Without a document or base model there is nothing to refuse, so the answer is true. Otherwise
// the models are asked in the listed order and the first invalid one ends the walk, so those after
// it are not asked. An absent model is passed over.
bool _PasswordModelsValid(WBDocumentInterface* document) {
  WBDocument* concrete = _Document(document);
  if (concrete == nullptr || concrete->baseModel() == nullptr) return true;
  const WBBaseModel* models = concrete->baseModel();
  for (WBDataModel* model : {models->wireless(), models->general(), models->sonacast(), models->disks()}) {
    if (model != nullptr && !model->valid()) return false;
  }
  return true;
}

// The caller owns the returned controller and must keep it for as long as the progress sheet is
// needed. The end handler is moved into the sheet.
std::unique_ptr<QObject> _BeginRestoreProgressSheet(QWidget* host, SheetDidEnd didEnd) {
  std::unique_ptr<WBGenericModalTaskSheetController> sheet =
      WBGenericModalTaskSheetController::wbGenericModalTaskSheetController();
  // The host window, end handler and text are set before the sheet begins, so it comes up in the
  // right place, with its message, and with someone to hear its end.
  sheet->setHostingWindow(host);
  sheet->setSheetSelector(std::move(didEnd));
  wb::Ref<wb::String> text = LocString_FromTable("RestoreDefaultsStatus", "WaveboxUtilityDeskel");
  // If the label or the localized string is absent, the sheet still runs and its text is left
  // alone.
  if (sheet->description() != nullptr && text) sheet->description()->setText(QString::fromStdString(text->str()));
  sheet->beginModalTaskSheet();
  sheet->startSpinner();
  return sheet;
}

}  // namespace

// Fills the shared command table with functions that take the document interface and find the
// concrete document on each call. They keep no document, so a closed one leaves nothing behind in
// the table.
void DocumentCommandServices_Register() {
  // Static because its address is handed over for use after this function returns; a local object
  // would leave a dangling pointer.
  static AppDelegateSheetCommands sheetCommands;
  WBSheetAppDelegate_Install(&sheetCommands);
  WBDocumentCommandServices& commands = WBDocumentCommandServices_Shared();
  // Both sheets put themselves up and delete themselves once they end.
  commands.showRestartConfirmation = [] { new RestartBaseStationViewController(); };
  commands.showRestoreConfirmation = [] { new RestoreDefaultsSheetViewController(); };
  commands.beginRestoreProgressSheet = _BeginRestoreProgressSheet;
  commands.importConfigurationFile = [](WBDocumentInterface* document) {
    if (WBDocument* concrete = _Document(document)) concrete->importConfigurationFile();
  };
  commands.exportConfigurationFile = [](WBDocumentInterface* document) {
    if (WBDocument* concrete = _Document(document)) concrete->exportConfigurationFile();
  };
  commands.passwordModelsValid = _PasswordModelsValid;
  // A document without a wireless model answers false, the same as a network that is switched off.
  commands.guestNetworkEnabled = [](WBDocumentInterface* document) {
    WBWirelessModel* wireless = _Wireless(document);
    return wireless != nullptr && wireless->enableGuestNetwork();
  };
  // 0 is also the answer when there is no wireless model.
  commands.selectedWirelessSecurityMode = [](WBDocumentInterface* document) -> int64_t {
    WBWirelessModel* wireless = _Wireless(document);
    return wireless != nullptr ? wireless->selectedWirelessSecurityMode() : 0;
  };
  commands.revealPasswords = [](WBDocumentInterface* document) {
    WBDocument* concrete = _Document(document);
    // The pane is looked up by its tab identifier on each call. If it is absent or of another
    // class, the cast gives null and the command does nothing.
    auto* pane = concrete != nullptr
                     ? dynamic_cast<WBBaseStationViewController*>(concrete->tabIdentifierToViewController(kTabBaseStation))
                     : nullptr;
    if (pane != nullptr) pane->showPasswords();
  };
  commands.showDiagsAndUsage = [](WBDocumentInterface* document) {
    WBDocument* concrete = _Document(document);
    auto* general = concrete != nullptr && concrete->baseModel() != nullptr
                        ? qobject_cast<WBGeneralModel*>(concrete->baseModel()->general())
                        : nullptr;
    // Only the model's flag is set here; the pane reacts to it by opening its sheet and then
    // clears the flag, so the command needs no pane of its own.
    if (general != nullptr) general->setShowAnonymousStatsUI(true);
  };
}
