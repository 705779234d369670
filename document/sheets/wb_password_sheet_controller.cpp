/*
 * Asks for a password in a modal sheet and hands the result to a delegate as a return code. OK,
 * Cancel, Escape and a withdrawal by the program all pass through endSheetWithCode; the toolkit
 * then calls passwordSheetDidEnd, which tells the delegate while the typed text is still in the
 * field and empties it afterwards. The delegate may destroy the controller in that call, so the
 * steps after it depend on a guarded pointer. The form's widgets belong to the window, which its
 * host can delete first, so they are reached only while m_window is set.
 */
#include "document/sheets/wb_password_sheet_controller.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/values/preferences_boolean.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/sheet_window.h"
#include "ui_WBPasswordSheetController.h"

#include <QGuiApplication>
#include <QScreen>

WB_LOG_CATEGORY_DEFINE(password_sheet, "password_sheet", kLogLevelNotice, 0);

std::unique_ptr<WBPasswordSheetController> WBPasswordSheetController::wbPasswordSheetController() {
  return std::make_unique<WBPasswordSheetController>();
}

WBPasswordSheetController::WBPasswordSheetController() : m_ui(std::make_unique<Ui::WBPasswordSheetController>()) {
  WB_LOG(password_sheet, kLogLevelTrace, "%s\n", __func__);
  auto* window = new SheetWindow([this]() { cancel(); });  // Escape and the close box are Cancel
  m_window = window;
  m_ui->setupUi(window);
  // The typed text is a secret: no input method sees it.
  m_ui->passwordField->setAttribute(Qt::WA_InputMethodEnabled, false);
  connect(m_ui->okButton, &QPushButton::clicked, this, [this]() { ok(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this]() { cancel(); });
  // A click on the checkbox is a change of the default; refreshing it is not.
  connect(m_ui->rememberInKeychain, &QCheckBox::clicked, this, [](bool checked) {
    // The default is the checkbox inverted: a tick stores false, a cleared box stores true.
    wb::Preferences::Standard().setValue(kPasswordSheetDefault_DontAddToKeychain, wb::Boolean::get(!checked).get());
  });
  m_ui->appIcon->setPixmap(SheetDocument_ApplicationIcon(m_ui->appIcon->maximumSize()));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  setDescription(SheetDocument_DeskelText("EnterPasswordForBaseStation"));
  refreshRememberCheckbox();
}

WBPasswordSheetController::~WBPasswordSheetController() {
  // The window may be ending its sheet right now (the delegate drops the
  // controller from its callback): it goes once that has returned.
  if (m_window) {
    // The window outlives this destructor until the event loop deletes it, so the typed text is
    // wiped now.
    forgetPassword();
    m_window->hide();
    m_window->deleteLater();
  }
}

void WBPasswordSheetController::setDescription(const QString& description) {
  if (m_window) m_ui->descriptionLabel->setText(description);
}

QString WBPasswordSheetController::description() const { return m_window ? m_ui->descriptionLabel->text() : QString(); }

QString WBPasswordSheetController::password() const { return m_window ? m_ui->passwordField->text() : QString(); }

void WBPasswordSheetController::setPassword(const QString& password) {
  if (m_window) m_ui->passwordField->setText(password);
}

void WBPasswordSheetController::hideRememberPasswordInKeychainUI() {
  if (m_window) m_ui->rememberInKeychain->hide();
}

void WBPasswordSheetController::showRememberPasswordInKeychainUI() {
  if (m_window) m_ui->rememberInKeychain->show();
}

bool WBPasswordSheetController::rememberPasswordChoice() {
  return !Preferences_GetBoolean(kPasswordSheetDefault_DontAddToKeychain, nullptr, nullptr);
}

void WBPasswordSheetController::refreshRememberCheckbox() {
  if (m_window) m_ui->rememberInKeychain->setChecked(rememberPasswordChoice());
}

void WBPasswordSheetController::runSheet() {
  WB_LOG(password_sheet, kLogLevelTrace, "%s\n", __func__);
  if (!m_window) {
    WB_LOG(password_sheet, kLogLevelNotice, "### password sheet without its window; not shown\n");
    return;
  }
  if (m_running) {
    WB_LOG(password_sheet, kLogLevelNotice, "### password sheet run twice; the first stays\n");
    return;
  }
  // The default may have changed since the constructor read it, so the checkbox is set again for
  // each run.
  refreshRememberCheckbox();
  // Set before the sheet begins, so that an end arriving from then on goes through the toolkit
  // instead of just hiding the window.
  m_running = true;
  m_ui->passwordField->setFocus();
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_hostingWindow, m_window, SheetDidEnd::make(this, &WBPasswordSheetController::passwordSheetDidEnd),
      m_sheetContext);
}

void WBPasswordSheetController::ok() {
  WB_LOG(password_sheet, kLogLevelTrace, "%s\n", __func__);
  // False means the delegate destroyed this controller during the call, and clearing the members
  // below would write to freed memory.
  if (!endSheetWithCode(kPasswordSheetReturn_OK)) return;
  m_sheetSelector = SheetDidEnd();
  m_sheetContext = nullptr;
}

void WBPasswordSheetController::cancel() { closeSheet(true); }

void WBPasswordSheetController::forceCancelSheet() { closeSheet(false); }

void WBPasswordSheetController::closeSheet(bool userCancelled) {
  WB_LOG(password_sheet, kLogLevelTrace, "%s %d\n", __func__, userCancelled);
  // The selector and the context are dropped only after the end, and only if the controller is
  // still there to hold them.
  if (!endSheetWithCode(userCancelled ? kPasswordSheetReturn_Cancel : kPasswordSheetReturn_Withdrawn)) return;
  m_sheetSelector = SheetDidEnd();
  m_sheetContext = nullptr;
}

bool WBPasswordSheetController::endSheetWithCode(int returnCode) {
  // Without a window there is nothing to end and the delegate is not told, but the controller
  // still exists, so the answer is true and the caller goes on to clear its members.
  if (!m_window) return true;
  const QPointer<WBPasswordSheetController> self(this);
  // A sheet that was not run, or has already ended, is just hidden: there is no end callback,
  // hence no second call to the delegate.
  if (m_running) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_hostingWindow, m_window, returnCode);
  } else {
    m_window->hide();
  }
  return self != nullptr;
}

void WBPasswordSheetController::passwordSheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo) {
  WB_LOG(password_sheet, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  // Cleared before the delegate is told, so isRunning already answers false in its callback, and a
  // further ok or cancel from there only hides the window.
  m_running = false;
  if (sheet) sheet->hide();
  const QPointer<WBPasswordSheetController> self(this);
  if (m_sheetDelegate) {
    m_sheetDelegate->passwordSheetControllerDidEnd(this, returnCode, contextInfo);
  } else {
    WB_LOG(password_sheet, kLogLevelNotice, "### password sheet ended (%d) without a delegate\n", returnCode);
  }
  // The delegate has read the password: the sheet keeps no copy of it.
  if (self) forgetPassword();
}

void WBPasswordSheetController::forgetPassword() {
  // setText (unlike clear) also drops the field's undo history.
  if (m_window) m_ui->passwordField->setText(QString());
}

// These accessors answer null once the host has deleted the window, as m_ui would then hold
// dangling pointers.
QLabel* WBPasswordSheetController::appIcon() const { return m_window ? m_ui->appIcon : nullptr; }
QLabel* WBPasswordSheetController::descriptionLabel() const { return m_window ? m_ui->descriptionLabel : nullptr; }
QLabel* WBPasswordSheetController::passwordLabel() const { return m_window ? m_ui->passwordLabel : nullptr; }
QLineEdit* WBPasswordSheetController::passwordField() const { return m_window ? m_ui->passwordField : nullptr; }
QPushButton* WBPasswordSheetController::okButton() const { return m_window ? m_ui->okButton : nullptr; }
QPushButton* WBPasswordSheetController::cancelButton() const { return m_window ? m_ui->cancelButton : nullptr; }
QCheckBox* WBPasswordSheetController::rememberInKeychain() const {
  return m_window ? m_ui->rememberInKeychain : nullptr;
}
