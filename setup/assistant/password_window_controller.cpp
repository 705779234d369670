/*
 * Runs a dialog that asks for one password and reports through two closures instead of a return
 * value. Every text change and every new minimum length leads to controlTextDidChange, which alone
 * decides whether OK is enabled. runWindow shows the dialog and returns at once; the owner's
 * actions then read the field and call endWindow, in that order, since endWindow clears the text.
 */
#include "setup/assistant/password_window_controller.h"

#include "app/uikit/sheets.h"
#include "ui_SinglePasswordDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PasswordWindowController::PasswordWindowController(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SinglePasswordDialog>()) {
  m_ui->setupUi(this);
  // The typed text is a secret: no accessible name or description carries it.
  m_ui->askPasswordPasswordField->setEchoMode(QLineEdit::Password);
  m_ui->askPasswordPasswordField->setAttribute(Qt::WA_InputMethodEnabled, false);
  connect(m_ui->askPasswordPasswordField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
  connect(m_ui->okButton, &QPushButton::clicked, this, [this] {
    if (m_okAction) m_okAction();
  });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this] {
    if (m_cancelAction) m_cancelAction();
  });
  if (parent) move(parent->window()->geometry().center() - rect().center());
  // No text change has fired yet, so OK gets its first state here: disabled, as 0 characters is
  // below the default minimum of 1.
  controlTextDidChange();
}

PasswordWindowController::~PasswordWindowController() = default;

void PasswordWindowController::setMinimumPasswordLength(int64_t length) {
  m_minimumPasswordLength = length;
  controlTextDidChange();
}

QWidget* PasswordWindowController::askPasswordView() const { return m_ui->askPasswordView; }
QLineEdit* PasswordWindowController::askPasswordPasswordField() const { return m_ui->askPasswordPasswordField; }
QLabel* PasswordWindowController::askPasswordPrompt() const { return m_ui->askPasswordPrompt; }
QPushButton* PasswordWindowController::cancelButton() const { return m_ui->cancelButton; }
QPushButton* PasswordWindowController::okButton() const { return m_ui->okButton; }

void PasswordWindowController::controlTextDidChange() {
  // Counts code points, not UTF-16 units: one emoji outside the basic plane is 1 here but 2 in
  // QString::size().
  const int64_t length = m_ui->askPasswordPasswordField->text().toUcs4().size();
  m_ui->okButton->setEnabled(length >= m_minimumPasswordLength);
}

void PasswordWindowController::runWindow() {
  m_running = true;
  m_ui->askPasswordPasswordField->setFocus();
  // The host is a QPointer, so a host that has been destroyed reads as null and the window falls
  // back to application-modal.
  if (m_mode == kPasswordWindowMode_Sheet && m_hostingWindow) {
    NSWindowModalSheetCompat::beginSheetModalForSheetWindow(m_hostingWindow, this);
    return;
  }
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
}

void PasswordWindowController::endWindow() {
  // A second call, or one before runWindow, does nothing.
  if (!m_running) return;
  m_running = false;
  m_ui->askPasswordPasswordField->clear();
  if (m_mode == kPasswordWindowMode_Sheet && m_hostingWindow &&
      NSWindowModalSheetCompat::attachedSheet(m_hostingWindow) == this) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, this);
  }
  hide();
}

void PasswordWindowController::reject() {
  // While running with a cancel action, the dialog does not close itself; it stays up until
  // endWindow is called.
  if (m_running && m_cancelAction) {
    m_cancelAction();
    return;
  }
  QDialog::reject();
}
