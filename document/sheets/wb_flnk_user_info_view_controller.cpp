/*
 * Lets the user type a name and password and ends the sheet only after the account service has
 * accepted them. The first OK passes the base checks, starts the sign-in on a thread and is
 * refused; the result comes back on the main thread, where it either shows why it failed or fills
 * in the entry and finishes the sheet a second time. Two flags steer this: m_signingIn blocks a
 * second start while one runs, and m_signedIn lets the final finish through. Widgets and the entry
 * are touched on the main thread only.
 */
#include "document/sheets/wb_flnk_user_info_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/named_thread.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_types.h"
#include "document/models/wb_general_model.h"
#include "document/panes/wb_binding.h"
#include "document/records/wb_flnk_user_info.h"
#include "document/sheets/white_spinner.h"
#include "document/sheets/wb_flnk_sign_in.h"
#include "host/accounts/online_accounts.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"
#include "ui_WBFLNKUserInfoViewController.h"

#include <QApplication>
#include <QPointer>
#include <QStyle>

WB_LOG_CATEGORY_DEFINE(flnk_user_sheet, "flnk_user_sheet", kLogLevelNotice, 0);

namespace {

// Codes in the framework's domain, both ends included, that are shown as a rejected name or
// password.
constexpr int kRejectedFirst = 5000;
constexpr int kRejectedLast = 5002;

QString _Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromStdString(text->str());
}

QPixmap _Icon(QStyle::StandardPixmap which) {
  return QApplication::style()->standardIcon(which).pixmap(16, 16);
}

}  // namespace

WBFLNKUserInfoViewController::WBFLNKUserInfoViewController(WBGeneralModel* model, const QString& keyPath, int index,
                                                           QObject* document, WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(model, keyPath, index, document, delegate),
      m_ui(std::make_unique<Ui::WBFLNKUserInfoViewController>()) {
  WB_LOG(flnk_user_sheet, kLogLevelTrace, "%s\n", __func__);
}

// Takes an entry that is already in the list. The flag makes viewDidLoad empty the password, so
// the user has to prove it again.
WBFLNKUserInfoViewController::WBFLNKUserInfoViewController(WBArrayController* users, WBGeneralModel* model,
                                                           const QString& keyPath, int index, QObject* document,
                                                           WBSheetViewControllerDelegate* delegate)
    : WBSheetViewController(users, model, keyPath, index, document, delegate),
      m_ui(std::make_unique<Ui::WBFLNKUserInfoViewController>()),
      m_editsExisting(true) {
  WB_LOG(flnk_user_sheet, kLogLevelTrace, "%s\n", __func__);
}

WBFLNKUserInfoViewController::~WBFLNKUserInfoViewController() {
  WB_LOG(flnk_user_sheet, kLogLevelTrace, "%s\n", __func__);
}

// The record type made here is the one entry() casts back to.
std::unique_ptr<WBSubproperty> WBFLNKUserInfoViewController::createNewSubproperty() {
  return std::make_unique<WBFLNKUserInfo>();
}

// Null when there is no data model or it is of another type, so callers check before use.
WBFLNKUserInfo* WBFLNKUserInfoViewController::entry() const { return qobject_cast<WBFLNKUserInfo*>(dataModel()); }

bool WBFLNKUserInfoViewController::valid() const {
  WBFLNKUserInfo* user = entry();
  return user != nullptr && user->isValid();
}

QWidget* WBFLNKUserInfoViewController::makeViewFromForm(const QString& name) {
  // Any other form name gets null; m_ui can describe just the one form.
  if (name != nibName()) return nullptr;
  auto* view = new QWidget;
  m_ui->setupUi(view);
  return view;
}

void WBFLNKUserInfoViewController::viewDidLoad() {
  WBFLNKUserInfo* user = entry();
  if (!user) return;
  // An existing user signs in again: the password is typed anew.
  if (m_editsExisting) user->setPassword(QStringLiteral(""));
  // Both ways: typing changes the entry, and a name set by the code shows in the field.
  WBBinding::bind(m_ui->vantoIDField, "text", user, QStringLiteral("vantoID"), {QString(), true});
  // The password goes to the entry on every keystroke, never shown back.
  m_ui->passwordField->setText(user->password());
  // The text was set before this connection, so filling the field doesn't write back to the entry.
  // With the entry as context, the connection ends when the entry is destroyed and the captured
  // pointer can't dangle.
  connect(m_ui->passwordField, &QLineEdit::textChanged, user, [user](const QString& text) { user->setPassword(text); });
  // The marks follow the entry and not the fields, so they also go when the name is set by code.
  connect(user, &WBFLNKUserInfo::vantoIDChanged, this, [this] { hideMarks(); });
  connect(user, &WBFLNKUserInfo::passwordChanged, this, [this] { hideMarks(); });
  m_ui->passwordField->setAttribute(Qt::WA_InputMethodEnabled, false);
  m_ui->vantoIDNotVerifiedImage->setPixmap(_Icon(QStyle::SP_MessageBoxWarning));
  m_ui->passwordNotVerifiedImage->setPixmap(_Icon(QStyle::SP_MessageBoxWarning));
  m_ui->alertImage->setPixmap(_Icon(QStyle::SP_MessageBoxCritical));
  m_ui->spinner->hide();
  hideMarks();
  // A new user starts at the name; with a name present, the password is what is left to type.
  if (m_ui->vantoIDField->text().isEmpty()) {
    m_ui->vantoIDField->setFocus(Qt::OtherFocusReason);
  } else {
    m_ui->passwordField->setFocus(Qt::OtherFocusReason);
  }
}

void WBFLNKUserInfoViewController::hideMarks() {
  m_ui->vantoIDNotVerifiedImage->hide();
  m_ui->passwordNotVerifiedImage->hide();
  m_ui->alertImage->hide();
  m_ui->statusLabel->clear();
}

// Cancel is included, so the sheet can't be dismissed by its buttons while the thread works.
void WBFLNKUserInfoViewController::setControlsEnabled(bool enabled) {
  for (QWidget* control : {static_cast<QWidget*>(m_ui->vantoIDField), static_cast<QWidget*>(m_ui->passwordField),
                           static_cast<QWidget*>(m_ui->cancelButton), static_cast<QWidget*>(m_ui->okButton)}) {
    control->setEnabled(enabled);
  }
}

bool WBFLNKUserInfoViewController::preflightFinishSheet() {
  // The sign-in that succeeded ends the sheet.
  if (m_signedIn) return true;
  // A finish attempted during a sign-in is refused and does not start another.
  if (m_signingIn) return false;
  // The base checks come first, so an entry they reject never reaches the service. Even after a
  // start the answer is false: the sheet stays open until the result arrives.
  if (WBSheetViewController::preflightFinishSheet()) signInEndingSheet(true);
  return false;
}

void WBFLNKUserInfoViewController::signInEndingSheet(bool endSheet) {
  WB_LOG(flnk_user_sheet, kLogLevelTrace, "%s\n", __func__);
  WBFLNKUserInfo* user = entry();
  if (!user || m_signingIn) return;
  m_ui->spinner->startAnimation();
  // Must come before the text is set, because it also clears the status label.
  hideMarks();
  m_ui->statusLabel->setText(_Settings("FLNKValidatingPassword"));
  m_ui->statusLabel->show();
  setControlsEnabled(false);
  // Kept for the completion, which runs later and can't see the argument.
  m_endTheSheet = endSheet;
  m_signingIn = true;
  auto* model = qobject_cast<WBGeneralModel*>(containerDataModel());
  // Without a model or a setup controller the context stays null and the service gets an empty
  // string.
  const wb::Ref<wb::String> context =
      model && model->setupController() ? model->setupController()->nimbraKitClientString() : nullptr;
  // The thread gets copies: the entry stays the main thread's.
  const QString name = user->vantoID();
  const QString password = user->password();
  const QString clientContext = context ? QString::fromStdString(context->str()) : QString();
  // The sheet may be gone when the answer comes. The pointer is tested inside the main-thread
  // block, so the sheet can't be deleted between the test and the call. Waiting for that block
  // also keeps the result, captured by reference, alive.
  QPointer<WBFLNKUserInfoViewController> self(this);
  const MXPStatus started = NamedThread_Detach("flnk_sign_in", [self, name, password, clientContext] {
    const QVariantMap result = WBFLNKSignIn_Run(name, password, clientContext);
    // The thread ends only once the sheet has taken the result.
    MainLoop_RunAndWait([self, &result] {
      if (self) self->signInCompletedWithResult(result);
    });
  });
  if (started != kMXPStatus_NoError) {
    WB_LOG(flnk_user_sheet, kLogLevelError, "### sign-in: no thread: %#m\n", started);
    // Built in the shape a failed sign-in has, so the usual completion re-enables the controls and
    // shows the general failure text.
    signInCompletedWithResult(QVariantMap{
        {kFLNKSignIn_Error, QVariantMap{{"domain", kFLNKSignIn_UtilsDomain}, {"code", started}}}});
  }
}

void WBFLNKUserInfoViewController::signInCompletedWithResult(const QVariantMap& result) {
  WB_LOG(flnk_user_sheet, kLogLevelTrace, "%s\n", __func__);
  // Reset before any early return, so that a failed attempt can be repeated.
  m_signingIn = false;
  m_ui->alertImage->hide();
  m_ui->spinner->stopAnimation();
  m_ui->statusLabel->clear();
  setControlsEnabled(true);
  WBFLNKUserInfo* user = entry();
  if (!user) return;

  if (result.contains(kFLNKSignIn_Error)) {
    const QVariantMap error = result.value(kFLNKSignIn_Error).toMap();
    const QString domain = error.value("domain").toString();
    const int code = error.value("code").toInt();
    // The domain is looked at before the code, since codes mean something only within their
    // domain. An error from any other domain leaves the status text empty and shows no mark.
    if (domain == QLatin1String(kNMKErrorDomain)) {
      m_ui->alertImage->show();
      // The same text serves the whole range, and both fields are marked because the message
      // doesn't say which one was wrong.
      if (code >= kRejectedFirst && code <= kRejectedLast) {
        m_ui->statusLabel->setText(_Settings("nmPW"));
        m_ui->vantoIDNotVerifiedImage->show();
        m_ui->passwordNotVerifiedImage->show();
      } else {
        m_ui->statusLabel->setText(_Settings("FLNKSignInFailedGoNimbraPrefs"));
      }
    } else if (domain == QLatin1String(kFLNKSignIn_UtilsDomain)) {
      m_ui->statusLabel->setText(_Settings("FLNKSignInFailed"));
    }
    return;
  }

  const QString usedName = result.value(kFLNKSignIn_VantoIDUsed).toString();
  if (usedName != user->vantoID()) user->setVantoID(result.value("vantoID").toString());
  user->setNcBagInfo(WBFLNKSignIn_TokenBag(result));
  auto* model = qobject_cast<WBGeneralModel*>(containerDataModel());
  const BSRef device = model && model->setupController() ? model->setupController()->bsRef() : nullptr;
  // The device decides the status, not the success: without the feature the sign-in still counts
  // and the sheet still ends, but the user is marked as needing newer firmware.
  if (BSHasFeature(device, MXPCode("nMBR"))) {
    user->setStatus(0);
    user->setStatusMessage(QStringLiteral(""));
  } else {
    user->setStatus(kFLNKStatus_RequiresNewerFirmware);
    user->setStatusMessage(_Settings("FLNKNimbraRequiresNewerFirmware"));
  }
  m_ui->statusLabel->hide();
  if (m_endTheSheet) {
    // Set before finishing, because the preflight would otherwise take this finish for a new OK
    // and sign in again.
    m_signedIn = true;
    finishSheet();
  }
}

// The accessors hand out the form's own widgets, which exist once makeViewFromForm has run and
// belong to its view; callers must not keep or delete them.
QLineEdit* WBFLNKUserInfoViewController::vantoIDField() const { return m_ui->vantoIDField; }
QLineEdit* WBFLNKUserInfoViewController::passwordField() const { return m_ui->passwordField; }
QLabel* WBFLNKUserInfoViewController::vantoIDNotVerifiedImage() const { return m_ui->vantoIDNotVerifiedImage; }
QLabel* WBFLNKUserInfoViewController::passwordNotVerifiedImage() const { return m_ui->passwordNotVerifiedImage; }
QLabel* WBFLNKUserInfoViewController::alertImage() const { return m_ui->alertImage; }
QLabel* WBFLNKUserInfoViewController::statusLabel() const { return m_ui->statusLabel; }
WhiteSpinner* WBFLNKUserInfoViewController::spinner() const { return m_ui->spinner; }
QPushButton* WBFLNKUserInfoViewController::okButton() const { return m_ui->okButton; }
QPushButton* WBFLNKUserInfoViewController::cancelButton() const { return m_ui->cancelButton; }
