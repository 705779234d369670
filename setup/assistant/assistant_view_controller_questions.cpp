// AssistantNSViewController as the engine controllers' uiDelegate: the
// password window, the warning alert and the yes/no alert. Each is
// window-modal on the assistant's window and answers the asking controller
// when it finishes; a typed password goes to that controller only.
#include "setup/assistant/assistant_view_controller.h"

#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "setup/assistant/assistant_view_controller_internal.h"
#include "setup/assistant/password_window_controller.h"
#include "setup/controllers/assistant_callback_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

WB_LOG_CATEGORY_EXTERN(assistant_window);

namespace {

// A null dictionary and a missing key take the same path: both hand a null value to
// AssistantWindow_QString.
QString _Param(const wb::Dictionary* params, const char* key) {
  return AssistantWindow_QString(params ? params->get(key) : nullptr);
}

// A key of the parameters, localized from the current table, filled with two
// parameters that go in as they stand.
QString _Localized(const wb::Dictionary* params, const char* key, const char* first, const char* second) {
  // The parameter holds a table key, not the text itself, so it is looked up twice: first in the
  // dictionary, then in the string table.
  const QString format = AssistantWindow_Text(_Param(params, key).toUtf8().constData());
  const bool hasSecond = params && params->get(second);
  return AssistantWindow_Format(format, _Param(params, first), hasSecond ? _Param(params, second) : QString());
}

// The view keeps only a weak reference, so an open window never prolongs a controller's life.
// weak_from_this() is empty for a controller that no shared_ptr owns; such a controller gets no
// answer once its window ends.
std::weak_ptr<AssistantCallbackController> _Weak(AssistantCallbackController* controller) {
  return controller ? controller->weak_from_this() : std::weak_ptr<AssistantCallbackController>();
}

}  // namespace

// Works by exclusion: an operation added to the enum counts as implemented until it is also
// excluded here.
bool AssistantNSViewController::implements(AssistantCallbackUIDelegate::Operation operation) const {
  return operation != AssistantCallbackUIDelegate::Operation::AskUserToChooseFromStringList;
}

// Withdraws whatever is being asked without calling the controller back. With nothing open it does
// nothing and still returns 0.
MXPStatus AssistantNSViewController::callbackAskCancel() {
  if (m_askPasswordWindowController) {
    m_askPasswordWindowController->endWindow();
    m_askPasswordWindowController->deleteLater();
    m_askPasswordWindowController = nullptr;
    m_controllerContext.reset();
  }
  // The local copy is needed because endQuestionAlert clears the member. Clearing it before the
  // sheet ends makes questionAlertDidEnd see a different alert and return, so ending the sheet
  // sends no answer. The alert itself lives on until its deferred deletion.
  if (QWidget* alert = m_questionAlert) {
    endQuestionAlert();  // the withdrawn question gets no answer
    NSWindowModalSheetCompat::endSheetModalForSheetWindow(window(), qobject_cast<QDialog*>(alert));
  }
  return 0;
}

// Returns 0 once the window is up; the password follows later through answerPassword. A missing
// name or unknown kind is reported both by the callback and by the return value, whereas a window
// already open is reported by the return value alone.
MXPStatus AssistantNSViewController::callbackAskUserForPasswordParamForController(
    int32_t kind, const wb::String* name, AssistantCallbackController* controller) {
  if (!name || (kind != kAssistantCallbackPassword_BaseStation && kind != kAssistantCallbackPassword_Network)) {
    if (controller) {
      controller->callbackAskUserForPasswordResultPasswordRemember(kMXPStatus_BadArgument, nullptr,
                                                                   kAssistantCallbackRemember_NotOffered);
    }
    return kMXPStatus_BadArgument;
  }
  if (m_askPasswordWindowController) return kMXPStatus_InUse;
  auto* window = new PasswordWindowController(this);
  const char* promptKey =
      kind == kAssistantCallbackPassword_BaseStation ? "kAskUserForBasePassword" : "kAskUserForNetworkPassword";
  window->askPasswordPrompt()->setText(
      AssistantWindow_Format(AssistantWindow_Text(promptKey), QString::fromStdString(name->str())));
  window->okButton()->setText(AssistantWindow_Text("kOK"));
  window->cancelButton()->setText(AssistantWindow_Text("kCancel"));
  window->setOKAction([this] { askPasswordOKButtonPressed(); });
  window->setCancelAction([this] { askPasswordCancelButtonPressed(); });
  window->setMode(kPasswordWindowMode_Sheet);
  // The local variable hides the widget's window() method, hence the explicit this.
  window->setHostingWindow(this->window());
  // The window and its controller are stored before runWindow, because both button actions do
  // nothing while the member is null.
  m_askPasswordWindowController = window;
  m_controllerContext = _Weak(controller);
  window->runWindow();
  return 0;
}

void AssistantNSViewController::askPasswordOKButtonPressed() {
  if (!m_askPasswordWindowController) return;
  // The text has to be read before answerPassword, which ends the window and schedules its
  // deletion.
  const QString typed = m_askPasswordWindowController->askPasswordPasswordField()->text();
  // This reference keeps the string alive through the callback, which receives only a raw pointer.
  wb::Ref<wb::String> password = wb::MakeString(typed.toStdString());
  answerPassword(0, password.get());
}

// Cancelling differs from an empty entry: it passes kMXPStatus_Cancelled and a null password,
// while OK passes status 0 and a string.
void AssistantNSViewController::askPasswordCancelButtonPressed() {
  if (!m_askPasswordWindowController) return;
  answerPassword(kMXPStatus_Cancelled, nullptr);
}

// Common end of both buttons. The member must not be null on entry; each caller checks that.
void AssistantNSViewController::answerPassword(MXPStatus status, const wb::String* password) {
  PasswordWindowController* window = m_askPasswordWindowController;
  // All state is cleared before the controller is called, so a controller that asks for another
  // password from inside its callback is not turned away with kMXPStatus_InUse. deleteLater is
  // used because this runs inside the window's own button action.
  m_askPasswordWindowController = nullptr;
  window->endWindow();
  window->deleteLater();
  std::shared_ptr<AssistantCallbackController> controller = m_controllerContext.lock();
  m_controllerContext.reset();
  if (!controller) {
    WB_LOG(assistant_window, kLogLevelNotice, "### password answer without its controller\n");
    return;
  }
  controller->callbackAskUserForPasswordResultPasswordRemember(status, password, kAssistantCallbackRemember_NotOffered);
}

// Returns 0 after starting the alert, and the answer arrives through questionAlertDidEnd. An open
// password window refuses every kind, even the one that needs no alert.
MXPStatus AssistantNSViewController::callbackAskUserAQuestionParamDictForController(
    int32_t kind, const wb::Dictionary* params, AssistantCallbackController* controller) {
  if (m_askPasswordWindowController) return kMXPStatus_InUse;
  switch (kind) {
    case kAssistantCallbackQuestion_SwitchNetwork:
      // This kind is answered with 0 on the spot, before the parameters are looked at, so they may
      // be null here.
      if (controller) controller->callbackAskUserAQuestionResultResult(kind, 0);
      return 0;
    case kAssistantCallbackQuestion_Warning:
    case kAssistantCallbackQuestion_PPPoECredentialsFailed:
      break;
    default:
      return 0;
  }
  if (!params) return kMXPStatus_BadArgument;
  if (m_questionAlert) return kMXPStatus_InUse;
  auto* alert = new WBAlert(this);
  if (kind == kAssistantCallbackQuestion_Warning) {
    // Only the prompt key is required for a warning; the message key is not checked. The alert has
    // not been presented yet, so it can be deleted directly.
    if (!params->get(kAssistantCallbackAskUserParamKey_Warning_PromptKey)) {
      delete alert;
      return kMXPStatus_BadArgument;
    }
    alert->setMessageText(_Localized(params, kAssistantCallbackAskUserParamKey_Warning_PromptKey,
                                     kAssistantCallbackAskUserParamKey_Warning_PromptParam1,
                                     kAssistantCallbackAskUserParamKey_Warning_PromptParam2));
    alert->setInformativeText(_Localized(params, kAssistantCallbackAskUserParamKey_Warning_MessageKey,
                                         kAssistantCallbackAskUserParamKey_Warning_MessageParam1,
                                         kAssistantCallbackAskUserParamKey_Warning_MessageParam2));
    alert->addButtonWithTitle(AssistantWindow_Text("kOK"));
  } else {
    const QString cancelKey = _Param(params, kAssistantCallbackAskUserParamKey_CancelKey);
    const QString okKey = _Param(params, kAssistantCallbackAskUserParamKey_OKKey);
    if (!params->get(kAssistantCallbackAskUserParamKey_MessageKey) || cancelKey.isEmpty() || okKey.isEmpty()) {
      delete alert;
      return kMXPStatus_BadArgument;
    }
    alert->setMessageText(AssistantWindow_Text(_Param(params, kAssistantCallbackAskUserParamKey_MessageKey).toUtf8().constData()));
    // The order matters: questionAlertDidEnd reads the first button as going back and the second
    // as going on. Swapping these two lines would swap the answers.
    alert->addButtonWithTitle(AssistantWindow_Text(cancelKey.toUtf8().constData()));
    alert->addButtonWithTitle(AssistantWindow_Text(okKey.toUtf8().constData()));
  }
  // The alert, kind and controller are recorded before the sheet begins, since questionAlertDidEnd
  // identifies the alert and picks the answer from them.
  m_questionAlert = alert;
  m_questionKind = kind;
  m_questionController = _Weak(controller);
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      window(), SheetDidEnd::make(this, &AssistantNSViewController::questionAlertDidEnd), nullptr);
  return 0;
}

void AssistantNSViewController::questionAlertDidEnd(QWidget* alert, int returnCode, void*) {
  // Drops the end of an alert that was withdrawn by callbackAskCancel.
  if (alert != m_questionAlert) return;
  // Kind and controller are copied out first because endQuestionAlert wipes them. Wiping before
  // the answer lets the controller ask its next question from inside the callback.
  const int32_t kind = m_questionKind;
  std::shared_ptr<AssistantCallbackController> controller = m_questionController.lock();
  endQuestionAlert();
  MXPStatus result;
  if (kind == kAssistantCallbackQuestion_Warning) {
    // Only the OK button gives 0; a warning that ends in another way counts as cancelled.
    result = returnCode == kAlertFirstButtonReturn ? 0 : kMXPStatus_Cancelled;
  } else {
    // The second button goes on without the step; the first, or an alert
    // closed without a button, goes back.
    result = returnCode == kAlertSecondButtonReturn ? kMXPStatus_NotHandled : kMXPStatus_PromptCancelled;
  }
  if (controller) controller->callbackAskUserAQuestionResultResult(kind, result);
}

// Resets the question state without ending the sheet or answering. Deletion is deferred because
// this can run inside the alert's own end callback.
void AssistantNSViewController::endQuestionAlert() {
  if (m_questionAlert) m_questionAlert->deleteLater();
  m_questionAlert = nullptr;
  m_questionKind = 0;
  m_questionController.reset();
}
