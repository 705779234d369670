/*
 * Shows a window-modal dialog that collects an address and a password and hands them to a
 * delegate. The constructor builds the form and wires its signals, the caller may then fill the
 * fields, and runSheet() puts the window up. The buttons, Escape and the close box all lead to
 * end(), which drops the controller's link to itself, takes the sheet down, reports to the
 * delegate and clears the password field, in that order.
 */
#include "app/mainwindow/wb_configure_other_sheet_controller.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "ui_WBConfigureOtherSheet.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QStyle>

WB_LOG_CATEGORY_DEFINE(configure_other_sheet, "configure_other_sheet", kLogLevelNotice, 0);

namespace {
// Escape and the close box are Cancel.
class ConfigureOtherWindow final : public QDialog {
 public:
  // The window is deleted later than its controller, so it holds the owner through a QPointer that
  // turns null when the controller goes.
  explicit ConfigureOtherWindow(WBConfigureOtherSheetController* owner) : m_owner(owner) {}
  // The base class is not called: hiding the window is left to endSheet(), which cancelPressed()
  // reaches through end().
  void reject() override {
    if (m_owner) m_owner->cancelPressed();
  }

 private:
  QPointer<WBConfigureOtherSheetController> m_owner;
};
}  // namespace

std::shared_ptr<WBConfigureOtherSheetController> WBConfigureOtherSheetController::configureOtherSheetController() {
  auto controller = std::make_shared<WBConfigureOtherSheetController>();
  // Set here because the constructor has no shared_ptr to itself yet. From now on the controller
  // stays alive until end() runs, even if runSheet() is never called; endSheet() alone does not
  // drop this link.
  controller->m_self = controller;
  return controller;
}

WBConfigureOtherSheetController::WBConfigureOtherSheetController()
    : m_ui(std::make_unique<Ui::WBConfigureOtherSheet>()) {
  auto* window = new ConfigureOtherWindow(this);
  m_window = window;
  m_ui->setupUi(window);
  awakeFromNib();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // For an available area of 1920 x 1040 at the origin and a window of 400 x 200, this is (959,
    // 519) - (199, 99) = (760, 420), the top left corner of the centred window.
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  windowDidLoad();
}

WBConfigureOtherSheetController::~WBConfigureOtherSheetController() {
  // The last link may go from inside a button's click: the window goes later.
  if (m_window) {
    m_ui->password->setText(QString());
    m_window->hide();
    m_window->deleteLater();
  }
}

void WBConfigureOtherSheetController::awakeFromNib() {
  QLabel* icon = m_ui->_icon;
  QIcon appIcon = QApplication::windowIcon();
  if (appIcon.isNull()) appIcon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
  icon->setPixmap(appIcon.pixmap(icon->size()));
}

void WBConfigureOtherSheetController::windowDidLoad() {
  connect(m_ui->address, &QLineEdit::textChanged, this, [this]() { validateAddress(); });
  connect(m_ui->okButton, &QPushButton::clicked, this, [this]() { okPressed(); });
  connect(m_ui->cancelButton, &QPushButton::clicked, this, [this]() { cancelPressed(); });
  // Any text is an address: no mask or validator.
  m_ui->address->setValidator(nullptr);
  m_ui->address->setInputMask(QString());
  // The typed password is a secret: no input method sees it.
  m_ui->password->setAttribute(Qt::WA_InputMethodEnabled, false);
  m_ui->address->setFocus();
  // Sets the first state of OK, since no change signal has come from the untouched field yet.
  validateAddress();
}

void WBConfigureOtherSheetController::runSheet() {
  WB_LOG(configure_other_sheet, kLogLevelTrace, "%s\n", __func__);
  if (m_running) {
    WB_LOG(configure_other_sheet, kLogLevelNotice, "### configure-other sheet run twice; the first stays\n");
    return;
  }
  m_running = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(m_sheetWindow, m_window);
  validateAddress();
}

// Takes the sheet down without telling the delegate. The flag is cleared first, so a repeated
// call, or one before runSheet(), does nothing.
void WBConfigureOtherSheetController::endSheet() {
  if (!m_running) return;
  m_running = false;
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_sheetWindow, m_window);
  if (m_window) m_window->hide();
}

void WBConfigureOtherSheetController::validateAddress() {
  // The text is not trimmed: a single space already enables OK.
  m_ui->okButton->setEnabled(!m_ui->address->text().isEmpty());
}

void WBConfigureOtherSheetController::okPressed() {
  WB_LOG(configure_other_sheet, kLogLevelTrace, "%s\n", __func__);
  // Return and Enter reach a disabled default button too.
  if (!m_ui->okButton->isEnabled()) return;
  // Both keys are always set, so an empty password arrives as an empty string and not as a missing
  // entry. The dictionary is held by this call, and a delegate that needs it longer must keep its
  // own reference.
  wb::Ref<wb::Dictionary> result = wb::Dictionary::create();
  result->set(kConfigureOtherSheetKey_Address, wb::MakeString(m_ui->address->text().toStdString()));
  result->set(kConfigureOtherSheetKey_Password, wb::MakeString(m_ui->password->text().toStdString()));
  end(kConfigureOtherSheetStatus_OK, result.get());
}

void WBConfigureOtherSheetController::cancelPressed() {
  WB_LOG(configure_other_sheet, kLogLevelTrace, "%s\n", __func__);
  end(kConfigureOtherSheetStatus_Cancel, nullptr);
}

void WBConfigureOtherSheetController::end(int32_t status, const wb::Dictionary* result) {
  // This controller lives to the end of this call even when the self-link
  // was the last one.
  const std::shared_ptr<WBConfigureOtherSheetController> keep = std::move(m_self);
  // Taken down before the report, so the delegate finds isRunning() false and the window hidden,
  // and can go on to open something else.
  endSheet();
  // The delegate is a plain pointer: one that goes away before the sheet has ended must first call
  // setDelegate(nullptr), as the remote configure session does in its destructor.
  if (m_delegate) {
    m_delegate->configureOtherSheetEndedWithStatusResultDict(status, result);
  } else {
    WB_LOG(configure_other_sheet, kLogLevelNotice, "### configure-other sheet ended (%d) without a delegate\n",
           status);
  }
  // The delegate has the password: the field keeps no copy of it.
  m_ui->password->setText(QString());
}

QLabel* WBConfigureOtherSheetController::descriptionLabel() const { return m_ui->descriptionLabel; }
QLabel* WBConfigureOtherSheetController::addressLabel() const { return m_ui->addressLabel; }
QLineEdit* WBConfigureOtherSheetController::address() const { return m_ui->address; }
QLabel* WBConfigureOtherSheetController::passwordLabel() const { return m_ui->passwordLabel; }
QLineEdit* WBConfigureOtherSheetController::password() const { return m_ui->password; }
QPushButton* WBConfigureOtherSheetController::cancelButton() const { return m_ui->cancelButton; }
QPushButton* WBConfigureOtherSheetController::okButton() const { return m_ui->okButton; }
