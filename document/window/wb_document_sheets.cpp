// The sheets of WBDocument: the password question of its setup controller,
// the update confirmation, the restore confirmation, and the document as the
// delegate of a firmware task.
#include "core/log/log.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/sheets/wb_password_sheet_controller.h"
#include "document/window/wb_document.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QMetaObject>

WB_LOG_CATEGORY_EXTERN(wb_document);

bool WBDocument::implements(AssistantCallbackUIDelegate::Operation operation) const {
  return operation == AssistantCallbackUIDelegate::Operation::AskUserForPassword;
}

MXPStatus WBDocument::callbackAskUserForPasswordParamForController(int32_t, const wb::String*,
                                                                   AssistantCallbackController* controller) {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  m_passwordSheetController = WBPasswordSheetController::wbPasswordSheetController();
  m_passwordSheetController->setSheetDelegate(this);
  m_passwordSheetController->setSheetContext(controller);
  m_passwordSheetController->setHostingWindow(alertHost());
  if (!m_showRememberPasswordUI) m_passwordSheetController->hideRememberPasswordInKeychainUI();
  m_passwordSheetController->runSheet();
  return kMXPStatus_NoError;  // the answer follows when the sheet ends
}

MXPStatus WBDocument::callbackAskCancel() {
  if (m_passwordSheetController && m_passwordSheetController->isRunning()) m_passwordSheetController->forceCancelSheet();
  return kMXPStatus_NoError;
}

void WBDocument::passwordSheetControllerDidEnd(WBPasswordSheetController* sheet, int returnCode, void* contextInfo) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %d", __func__, returnCode);
  // The asking controller is answered only while it is still the document's.
  AssistantCallbackController* asker =
      m_setupController && contextInfo == static_cast<AssistantCallbackController*>(m_setupController.get())
          ? m_setupController.get()
          : nullptr;
  if (asker == nullptr && returnCode != kPasswordSheetReturn_Withdrawn) {
    WB_LOG(wb_document, kLogLevelNotice, "### password sheet ended for a controller the document no longer has");
  }
  const bool withdrawn = returnCode == kPasswordSheetReturn_Withdrawn;
  if (!withdrawn && asker != nullptr) {
    const int32_t remember = WBPasswordSheetController::rememberPasswordChoice() ? kAssistantCallbackRemember_Yes
                                                                                : kAssistantCallbackRemember_No;
    wb::Ref<wb::String> password = wb::MakeString(sheet->password().toStdString());
    asker->callbackAskUserForPasswordResultPasswordRemember(
        returnCode == kPasswordSheetReturn_OK ? kMXPStatus_NoError : kMXPStatus_Cancelled, password.get(), remember);
  }
  // The sheet may still be on the stack: it goes once the loop is back.
  if (std::shared_ptr<WBPasswordSheetController> ended = std::move(m_passwordSheetController)) {
    QMetaObject::invokeMethod(this, [ended] {}, Qt::QueuedConnection);
  }
  if (returnCode == kPasswordSheetReturn_OK) return;
  setReadWriteStateWithName(kReadWriteState_Idle, QString());
  dismissSheetOrCloseWindowAndCommitChanges(false);
}

void WBDocument::showUpdateConfirmation() {
  // The sheet keeps itself alive until it ends; its OK commits through the document.
  new UpdateBaseStationViewController(m_window, this);
}

void WBDocument::beginRestoreBaseStationToDefaults() { new RestoreDefaultsSheetViewController(); }

bool WBDocument::implements(WBTaskControllerDelegate::Operation operation) const {
  return operation != WBTaskControllerDelegate::Operation::TaskProgress;
}
