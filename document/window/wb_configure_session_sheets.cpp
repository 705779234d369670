// The document layer's sheets for the configure sessions of the main window:
// the device password sheet and the progress sheet, behind the interfaces
// app/ declares.
#include "app/mainwindow/wb_configure_session_sheets.h"
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"
#include "document/sheets/wb_password_sheet_controller.h"

#include <QLabel>

namespace {

// Owns the sheet controller and is its delegate too, so the outcome comes back to the object that
// started the sheet. run() keeps the callback and passwordSheetControllerDidEnd() hands it the
// result.
class _PasswordSheet final : public WBConfigureSessionPasswordSheet, public WBPasswordSheetControllerDelegate {
 public:
  _PasswordSheet() : m_sheet(WBPasswordSheetController::wbPasswordSheetController()) {
    m_sheet->setSheetDelegate(this);
  }
  void run(QWidget* hostingWindow, Ended ended) override {
    m_ended = std::move(ended);
    m_sheet->setHostingWindow(hostingWindow);
    m_sheet->runSheet();
  }
  QDialog* window() const override { return m_sheet->window(); }
  void passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void*) override {
    // The sheet forgets the typed password once this returns.
    const bool ok = returnCode == kPasswordSheetReturn_OK;
    // For a return code other than OK the caller gets an empty password and a false remember flag,
    // whatever was typed or ticked.
    const QString password = ok ? sheet->password() : QString();
    // The callback leaves the member before it is called, so a run() started from inside it can
    // store a new one without losing it here. The explicit null is needed because a moved-from
    // callable need not be empty.
    Ended ended = std::move(m_ended);
    m_ended = nullptr;
    if (ended) ended(returnCode, password, ok && WBPasswordSheetController::rememberPasswordChoice());
  }

 private:
  std::unique_ptr<WBPasswordSheetController> m_sheet;
  Ended m_ended;
};

class _ProgressSheet final : public WBConfigureSessionProgressSheet {
 public:
  _ProgressSheet() : m_sheet(WBGenericModalTaskSheetController::wbGenericModalTaskSheetController()) {}
  void begin(QWidget* hostingWindow) override {
    m_sheet->setHostingWindow(hostingWindow);
    // Cleared before the sheet appears, so that the text of an earlier run does not show.
    setText(QString());
    m_sheet->beginModalTaskSheet();
    m_sheet->startSpinner();
  }
  void setText(const QString& text) override {
    // Without a description label the text is dropped, and text() then answers with an empty
    // string.
    if (QLabel* description = m_sheet->description()) description->setText(text);
  }
  QString text() const override {
    QLabel* description = m_sheet->description();
    return description ? description->text() : QString();
  }
  void end() override { m_sheet->endModalTaskSheet(); }
  QDialog* window() const override { return m_sheet->window(); }

 private:
  std::unique_ptr<WBGenericModalTaskSheetController> m_sheet;
};

}  // namespace

// Registers factories, not sheets: nothing is built until a session asks, and each request gets a
// new sheet that the caller owns.
void WBConfigureSessionSheets_RegisterDocumentLayer() {
  WBConfigureSessionSheets& sheets = WBConfigureSessionSheets_Shared();
  sheets.makePasswordSheet = [] { return std::make_unique<_PasswordSheet>(); };
  sheets.makeProgressSheet = [] { return std::make_unique<_ProgressSheet>(); };
}
