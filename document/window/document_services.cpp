// The document layer's registration of what app/ uses of it.
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_configure_session_sheets.h"
#include "app/mainwindow/wb_firmware_update_services.h"
#include "document/core/document_identifier.h"
#include "document/panes/pane_registrations.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_wps_view_controller.h"
#include "document/window/document_command_services.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"

void WBDocumentServices_RegisterDocumentLayer() {
  Panes_RegisterAll();
  DocumentCommandServices_Register();
  WBFirmwareUpdateServices_RegisterDocumentLayer();
  WBWPSViewController_Register();
  WBConfigureSessionSheets_RegisterDocumentLayer();
  WBDocumentServices& services = WBDocumentServices_Shared();
  services.documentIdentifierFromBaseStation = WBDocument_IdentifierFromBaseStation;
  services.openDocumentWithIdentifier = [](const std::string& identifier) -> WBDocumentInterface* {
    return WBDocumentController::sharedDocumentController().openDocumentWithIdentifier(identifier);
  };
  services.makeDocument = []() -> std::unique_ptr<WBDocumentInterface> { return std::make_unique<WBDocument>(); };
  services.addDocument = [](std::unique_ptr<WBDocumentInterface> document) -> WBDocumentInterface* {
    auto* concrete = dynamic_cast<WBDocument*>(document.get());
    if (concrete == nullptr) return nullptr;
    document.release();
    return WBDocumentController::sharedDocumentController().addDocument(std::unique_ptr<WBDocument>(concrete));
  };
  services.documents = [] {
    std::vector<WBDocumentInterface*> open;
    for (WBDocument* document : WBDocumentController::sharedDocumentController().documents()) open.push_back(document);
    return open;
  };
  services.currentDocument = []() -> WBDocumentInterface* {
    return WBDocumentController::sharedDocumentController().currentDocument();
  };
  SheetDocument_SetCurrentDocumentLookup([]() -> WBSheetDocument* {
    return WBDocumentController::sharedDocumentController().currentDocument();
  });
  services.settingsViewSize = [] {
    WBDocument fresh;
    return fresh.settingsView()->minimumSize().expandedTo(fresh.settingsView()->sizeHint());
  };
}
