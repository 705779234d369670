// The document layer's registration of what app/ uses of it.
#include "app/mainwindow/wb_document_services.h"
#include "app/mainwindow/wb_configure_session_sheets.h"
#include "app/mainwindow/wb_firmware_update_services.h"
#include "document/core/document_identifier.h"
#include "document/panes/pane_registrations.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_wps_view_controller.h"
#include "document/sheets/wb_password_sheet_controller.h"
#include "document/window/document_command_services.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"

namespace {

// The password sheet behind the main window's interface: its delegate hands
// the end on with the typed password.
class PasswordSheet final : public WBPasswordSheetInterface, public WBPasswordSheetControllerDelegate {
 public:
  // The object makes itself the controller's delegate, so the end of the sheet arrives in
  // passwordSheetControllerDidEnd.
  PasswordSheet() : m_sheet(WBPasswordSheetController::wbPasswordSheetController()) {
    m_sheet->setSheetDelegate(this);
  }
  ~PasswordSheet() override {
    // The controller outlives this object until the deferred deletion runs, so the delegate is
    // cleared first; otherwise a late end would call into a destroyed object.
    m_sheet->setSheetDelegate(nullptr);
    // The sheet may still be on the stack of its own end: it goes once the loop is back.
    m_sheet.release()->deleteLater();
  }
  void runSheet(QWidget* hostWindow, std::function<void(int, const QString&)> didEnd) override {
    // Stored before the sheet runs, so that an end reported during the run already finds its
    // handler.
    m_didEnd = std::move(didEnd);
    m_sheet->setHostingWindow(hostWindow);
    m_sheet->runSheet();
  }
  bool isRunning() const override { return m_sheet->isRunning(); }
  void forceCancelSheet() override { m_sheet->forceCancelSheet(); }
  QWidget* window() const override { return m_sheet->window(); }
  void passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void*) override {
    // The handler is moved to a local because it may destroy this object or start another run,
    // which would replace m_didEnd while it is executing.
    std::function<void(int, const QString&)> didEnd = std::move(m_didEnd);
    if (didEnd) didEnd(returnCode, sheet->password());
  }

 private:
  // Owned here, but the destructor releases it to deleteLater and does not let the pointer delete
  // it at once.
  std::unique_ptr<WBPasswordSheetController> m_sheet;
  std::function<void(int, const QString&)> m_didEnd;
};

}  // namespace

// Runs the document layer's own registrations, then fills the shared service table through which
// the application reaches documents by interface alone.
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
    // The class is tested before ownership is released: a document of another class stays with the
    // parameter, is destroyed on return, and null is answered. After the release the same object
    // passes to the controller under its concrete type.
    if (concrete == nullptr) return nullptr;
    document.release();
    return WBDocumentController::sharedDocumentController().addDocument(std::unique_ptr<WBDocument>(concrete));
  };
  services.documents = [] {
    // A new list of non-owning pointers on each call; it does not follow documents opened or
    // closed later.
    std::vector<WBDocumentInterface*> open;
    for (WBDocument* document : WBDocumentController::sharedDocumentController().documents()) open.push_back(document);
    return open;
  };
  services.currentDocument = []() -> WBDocumentInterface* {
    return WBDocumentController::sharedDocumentController().currentDocument();
  };
  // The same current document as above, seen through the interface that sheets use.
  SheetDocument_SetCurrentDocumentLookup([]() -> WBSheetDocument* {
    return WBDocumentController::sharedDocumentController().currentDocument();
  });
  services.makePasswordSheet = []() -> std::unique_ptr<WBPasswordSheetInterface> {
    return std::make_unique<PasswordSheet>();
  };
  services.settingsViewSize = [] {
    // A temporary document is built just to measure its view and is destroyed on return. Width and
    // height are each the larger of the two sizes: a minimum of 600 by 400 and a hint of 500 by
    // 450 give 600 by 450.
    WBDocument fresh;
    return fresh.settingsView()->minimumSize().expandedTo(fresh.settingsView()->sizeHint());
  };
}
