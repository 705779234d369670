// The update flow of WBDocument: the panes' checks, their saves, the
// device's validation, the confirmation and the write; showing problems and
// revealing their settings; leaving the edit as a sheet or a window; the
// close alert; restart, restore and the end of a firmware task.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/properties/property_queries.h"
#include "document/core/document_problem_alert.h"
#include "document/core/settings_to_tabs.h"
#include "document/window/document_texts.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_window.h"
#include "core/values/preferences_boolean.h"
#include "document/sheets/confirmation_sheets.h"
#include "setup/controllers/wb_setup_controller.h"

#include "ui_WBDocument.h"

#include <QPushButton>
#include <QTabWidget>

// Carries a settings edit from the Update button to the device or back out of it. saveToBase runs
// the chain: pane checks, pane saves, device validation, confirmation, then
// dismissSheetOrCloseWindowAndCommitChanges, which ends the edit and closes the document or leaves
// the window busy. A problem stops the chain at an alert, whose handler reveals the setting or
// starts the chain again. Alerts answer later through SheetDidEnd callbacks, so what the answer
// needs waits in members or in the alert's properties. m_readWriteState decides how the edit may
// be left, so restart and restore set it before the dismissal.
WB_LOG_CATEGORY_EXTERN(wb_document);

// ---- checks

wb::Ref<wb::Array> WBDocument::quickDocumentValidation() {
  // Stays null until a pane is invalid, so callers test the pointer to learn whether the panes
  // passed.
  wb::Ref<wb::Array> errors;
  for (auto& [tab, entry] : m_tabs) {
    if (!entry.controller || entry.controller->settingsValid()) continue;
    if (!errors) errors = wb::Array::create();
    // The panes' lists are flattened in the order of m_tabs: one error from one pane and two from
    // another give a single array of three.
    if (wb::Ref<wb::Array> paneErrors = entry.controller->settingsErrors()) {
      for (const wb::ValuePtr& error : *paneErrors) errors->append(error);
    }
  }
  return errors;
}

void WBDocument::saveSubviewEdits() {
  if (!m_edited) return;
  for (auto& [tab, entry] : m_tabs) {
    if (entry.controller) entry.controller->saveSettings();
  }
}

void WBDocument::saveToBase() {
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  // Checked before any save, so one invalid pane keeps all the panes from saving.
  if (wb::Ref<wb::Array> paneErrors = quickDocumentValidation()) {
    displayErrors(paneErrors.get());
    return;
  }
  // The panes save first, so that the device's validation judges the values just entered.
  saveSubviewEdits();
  if (m_setupController) {
    wb::Ref<wb::Array> deviceErrors = m_setupController->validateAllSettingsAndGetErrors();
    // A null list and an empty one both mean that the device has no objection.
    if (deviceErrors && !deviceErrors->empty()) {
      displayErrors(deviceErrors.get());
      return;
    }
  }
  considerWarningForBaseRestart();
}

// ---- problems

void WBDocument::displayErrors(const wb::Array* errors) { displayErrorsWithViewController(errors, nullptr); }

void WBDocument::viewControllerDisplaySheetForErrors(WBSettingsViewController* controller, const wb::Array* errors) {
  displayErrorsWithViewController(errors, controller);
}

void WBDocument::displayErrorsWithViewController(const wb::Array* errors, WBSettingsViewController* pane) {
  if (errors == nullptr || errors->empty()) return;
  const DocumentProblemAlert texts = DocumentProblemAlert_ForErrors(errors);
  WB_LOG(wb_document, kLogLevelNotice, "### settings not valid (%zu problems)", errors->count());
  WBAlert* alert = makeAlert(QString::fromStdString(texts.message), QString::fromStdString(texts.informative));
  alert->addButtonWithTitle(QString::fromStdString(texts.firstButton));
  // The second button exists only when the texts name one, so kAlertSecondButtonReturn can be read
  // as the wish to ignore the problem.
  if (!texts.secondButton.empty()) alert->addButtonWithTitle(QString::fromStdString(texts.secondButton));
  // The two codes travel on the alert itself, as the context pointer is null; errorSheetDidDismiss
  // reads them back.
  alert->setProperty("settingCode", texts.settingCode);
  alert->setProperty("ignorableProblemCode", texts.ignorableProblemCode);
  QWidget* host = m_window;
  if (pane != nullptr && pane->view() != nullptr && pane->view()->window() != nullptr) {
    QWidget* paneWindow = pane->view()->window();
    // A pane's window may already carry a sheet. The alert then goes onto that sheet, and onto the
    // window itself only when nothing is attached.
    QDialog* attached = NSWindowModalSheetCompat::attachedSheet(paneWindow);
    host = attached != nullptr ? attached : paneWindow;
  }
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      host, SheetDidEnd::make(this, &WBDocument::errorSheetDidDismiss), nullptr);
}

void WBDocument::errorSheetDidDismiss(QWidget* alert, int returnCode, void*) {
  if (alert == nullptr) return;
  alert->hide();
  // Deletion waits for the event loop, because this runs while the alert is ending and its
  // properties are still read below.
  alert->deleteLater();
  if (returnCode == kAlertSecondButtonReturn) {
    ignoreProblemAndContinue(alert->property("ignorableProblemCode").toUInt());
    return;
  }
  showControlForSetting(alert->property("settingCode").toUInt());
}

void WBDocument::ignoreProblemAndContinue(uint32_t problemCode) {
  // Zero stands for no problem code, which is also what toUInt gives for a property that was not
  // set.
  if (problemCode == 0 || !m_setupController) return;
  const MXPStatus status = m_setupController->ignoreProblemCode(problemCode);
  if (status != kMXPStatus_NoError) {
    WB_LOG(wb_document, kLogLevelError, "### ignoring the problem failed: %d", status);
    return;
  }
  // Goes back to the start, so the panes are checked and saved again and a further device problem
  // brings up its own alert.
  saveToBase();
}

void WBDocument::showControlForSetting(uint32_t code) {
  if (code == 0) return;
  const std::string tab = SettingsToTabs_TabForCode(code);
  // A code without a tab, a tab without a controller and a pane that cannot focus a control all
  // end as null here, and nothing is revealed.
  auto* pane = dynamic_cast<WBControlFocus*>(tab.empty() ? nullptr : tabIdentifierToViewController(tab));
  if (pane == nullptr) return;
  const auto found = m_tabs.find(tab);
  wb::Ref<wb::String> text = FourCCToNSString(code);
  // Selected first, so that the pane moves the focus into a visible control.
  if (found->second.item) {
    // indexOf gives -1 for a page that is not in the tab widget; the switch is then skipped, but
    // the pane is still asked to focus.
    if (QTabWidget* tabs = tabView(); tabs->indexOf(found->second.item) >= 0) tabs->setCurrentWidget(found->second.item);
  }
  pane->focusOnControlForSetting(QString::fromStdString(text ? text->str() : std::string()));
}

void WBDocument::showControlForProblemCode(uint32_t code) {
  const uint32_t setting = BSProblemCodeGetSettingCode(code);
  if (setting != 0) showControlForSetting(setting);
}

// ---- leaving the edit

void WBDocument::considerWarningForBaseRestart() {
  // The question needs both an edit and an unset skip preference. Otherwise the commit follows at
  // once, also for a document without edits.
  if (!Preferences_GetBoolean(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr, nullptr) && m_edited) {
    showUpdateConfirmation();
    return;
  }
  dismissSheetOrCloseWindowAndCommitChanges(true);
}

// Ends the controller's edit, keeping or dropping its changes. The controller pointer must survive
// detachSetupController, as it is used afterwards. A failing endEdit is only logged, so the
// callers go on leaving the edit, and a read still under way is cancelled.
void WBDocument::cleanUpSetupControllerAndCommitChanges(bool commit) {
  if (!m_setupController) return;
  detachSetupController();
  const MXPStatus status = m_setupController->endEdit(commit);
  if (status != kMXPStatus_NoError) WB_LOG(wb_document, kLogLevelError, "### end of the edit: %d", status);
  if (m_readWriteState == kReadWriteState_Reading) m_setupController->cancelSetup();
}

void WBDocument::dismissSheetOrCloseWindowAndCommitChanges(bool commit) {
  WB_LOG(wb_document, kLogLevelTrace, "%s %d", __func__, commit);
  cleanUpSetupControllerAndCommitChanges(commit);
  if (m_displayedAsASheet) {
    closeDocument();  // the write, if any, goes on without the document
    return;
  }
  // Restart and restore arrive with commit false, which would otherwise close the window at once.
  // Their state, set by the caller beforehand, keeps it open for the task or for the remote alert.
  const bool taskUnderWay = m_readWriteState == kReadWriteState_Restarting || m_readWriteState == kReadWriteState_Restoring;
  if (!commit && !taskUnderWay) {
    closeDocument();
    return;
  }
  if (m_isRemoteOrConfigOther) {
    const char* message = m_readWriteState == kReadWriteState_Restarting  ? "RemoteRestart"
                          : m_readWriteState == kReadWriteState_Restoring ? "RemoteRestoreDefaults"
                                                                          : "RemoteConfigurationUpdate";
    WBAlert* alert = makeAlert(DocumentText_Deskel(message), QString());
    alert->addButtonWithTitle(DocumentText_Recommendations("kOK"));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        m_window, SheetDidEnd::make(this, &WBDocument::remoteRestartSheetDidEnd), nullptr);
    return;
  }
  // A commit from Idle or Failed turns into Writing here, while Restarting and Restoring keep the
  // state their caller set.
  if (m_readWriteState == kReadWriteState_Failed || m_readWriteState == kReadWriteState_Idle) {
    setReadWriteStateWithName(kReadWriteState_Writing, QString());
  }
  joinSetupDelegates();
}

void WBDocument::remoteRestartSheetDidEnd(QWidget* alert, int, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  closeDocument();
}

void WBDocument::closeDocument() {
  if (m_closed) return;
  // Set before the delegate, the sheet and the window are told, so a call that comes back here
  // returns at once and documentClosed is emitted once from this method.
  m_closed = true;
  WB_LOG(wb_document, kLogLevelTrace, "%s", __func__);
  if (m_delegate) m_delegate->documentWillCloseOrDismiss(this);
  if (m_displayedAsASheet && m_window && m_sheetHost) {
    NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(m_sheetHost, m_window, 0);
  }
  if (m_window) m_window->closeForDocument();
  emit documentClosed(this);
}

void WBDocument::returnToTopo(bool fromButton) {
  // Only the button path asks about edits. The close alert's own Don't Update passes false, or it
  // would bring up the same alert again.
  if (fromButton && m_edited) {
    showCloseAlert(nullptr);
    return;
  }
  dismissSheetOrCloseWindowAndCommitChanges(false);
}

// Answers the window's request to close. Idle or Failed without changes gives true at once; with
// changes the answer waits for the close alert. Reading is cancelled and gives true, and the other
// states give false, which keeps the window open during a write, restart or restore.
void WBDocument::canCloseDocument(std::function<void(bool shouldClose)> answer) {
  if (m_readWriteState == kReadWriteState_Failed || m_readWriteState == kReadWriteState_Idle) {
    // Saved first, since hasChanges asks the controller, which learns of the panes' edits through
    // their saves.
    saveSubviewEdits();
    if (m_setupController && m_setupController->hasChanges()) {
      showCloseAlert(std::move(answer));
      return;
    }
    cleanUpSetupControllerAndCommitChanges(false);
    setDocumentEdited(false);
    if (m_delegate) m_delegate->documentWillCloseOrDismiss(this);
    // Marked closed without closeDocument, because the window that asked closes itself on the
    // answer true.
    m_closed = true;
    if (answer) answer(true);
    emit documentClosed(this);
    return;
  }
  // Kept in a local, so that cancelling the setup below cannot change the answer through the
  // state.
  const bool reading = m_readWriteState == kReadWriteState_Reading;
  if (reading) {
    cleanUpSetupControllerAndCommitChanges(false);
    if (m_delegate) m_delegate->documentWillCloseOrDismiss(this);
    m_closed = true;
  }
  if (answer) answer(reading);
  if (reading) emit documentClosed(this);
}

void WBDocument::showCloseAlert(std::function<void(bool)> closeRequest) {
  // Parked until updateOnCloseSheetDidEnd answers it; empty when the alert comes from
  // returnToTopo.
  m_pendingCloseRequest = std::move(closeRequest);
  WBAlert* alert = makeAlert(DocumentText_Deskel("UpdateChanges"), DocumentText_Deskel("UpdateLost"));
  // The order of the buttons fixes the return codes: Update is first, Cancel second, Don't Update
  // third.
  QPushButton* update = alert->addButtonWithTitle(DocumentText_Deskel("Update"));
  alert->addButtonWithTitle(DocumentText_Deskel("kCancel"));
  QPushButton* dontUpdate = alert->addButtonWithTitle(DocumentText_Deskel("DontUpdate"));
  alert->setKeyEquivalent(dontUpdate, QKeySequence(Qt::CTRL | Qt::Key_D));
  if (!WaveboxUtilityDeskelAppDelegate_Shared().canWriteToBaseStation()) {
    update->setEnabled(false);
    // Remembered only while disabled, so that it can be enabled once writing becomes possible with
    // the alert still up.
    m_confirmSheetUpdateButton = update;
  }
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      m_window, SheetDidEnd::make(this, &WBDocument::updateOnCloseSheetDidEnd), nullptr);
}

void WBDocument::updateOnCloseSheetDidEnd(QWidget* alert, int returnCode, void*) {
  // Dropped before the alert is deleted, since the button goes with it.
  m_confirmSheetUpdateButton = nullptr;
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  // Taken out of the member before acting, as the calls below can close the document or put up
  // another alert. A moved-from function has no specified content, hence the explicit reset.
  std::function<void(bool)> closeRequest = std::move(m_pendingCloseRequest);
  m_pendingCloseRequest = nullptr;
  if (returnCode == kAlertFirstButtonReturn) {
    saveToBase();
  } else if (returnCode == kAlertThirdButtonReturn) {
    returnToTopo(false);
  }
  // The document closes itself through the dismissal instead.
  if (closeRequest) closeRequest(false);
}

// ---- restart, restore, firmware

void WBDocument::restartBaseStation() {
  setReadWriteStateWithName(kReadWriteState_Restarting, QString());
  // The local reference keeps the controller alive if the dismissal closes the document. The task
  // starts after the edit has ended, and no member is touched after the dismissal.
  std::shared_ptr<WBSetupController> controller = m_setupController;
  dismissSheetOrCloseWindowAndCommitChanges(false);
  if (controller) controller->taskRestartAsync();
}

void WBDocument::restoreBaseStationToDefaults() {
  setReadWriteStateWithName(kReadWriteState_Restoring, QString());
  // Held for the same reason as in restartBaseStation.
  std::shared_ptr<WBSetupController> controller = m_setupController;
  dismissSheetOrCloseWindowAndCommitChanges(false);
  if (controller) controller->taskRestoreDefaultsAsync(false);
}

void WBDocument::taskControllerTaskBegin(WBTaskController*) {
  m_firmwareTaskRunning = true;
  m_ui->updateButton->setEnabled(false);
  m_ui->cancelButton->setEnabled(false);
}

void WBDocument::taskControllerTaskCompleteTaskInfo(WBTaskController*, MXPStatus status, const WBTaskInfo&) {
  m_firmwareTaskRunning = false;
  if (status == kMXPStatus_NoError) {
    setReadWriteStateWithName(kReadWriteState_Restarting, QString());
    // Worked out before the dismissal: a sheet closes there and a remote window gets its alert, so
    // only a local window returns to idle.
    const bool windowStaysOpen = !m_displayedAsASheet && !m_isRemoteOrConfigOther;
    dismissSheetOrCloseWindowAndCommitChanges(false);
    // The task reports its end once the device runs the new firmware and was
    // read again: no later end of the task comes to the window, so it leaves
    // its restart state as a finished restart does.
    if (windowStaysOpen) returnToIdleAfterTask();
    return;
  }
  WB_LOG(wb_document, kLogLevelError, "### firmware task failed: %d", status);
  if (status == kMXPStatus_WrongProduct) {
    showErrorAlert(DocumentText_Deskel("SoftwareUpdateBadFirmware"), QString());
  } else {
    // Other failures show their bare number, so a status of -6753 appears as "-6753".
    showErrorAlert(DocumentText_Deskel("WVBinaryError"), QString::number(status));
  }
}

// ---- alerts

WBAlert* WBDocument::makeAlert(const QString& message, const QString& informative) {
  // The alert comes without buttons; each caller adds its own, in the order its handler expects.
  auto* alert = new WBAlert(alertHost());
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  return alert;
}

// Acknowledging this alert leaves the edit without a commit, through errorAlertDidEnd, so it suits
// only errors that end the session.
void WBDocument::showErrorAlert(const QString& message, const QString& informative) {
  WBAlert* alert = makeAlert(message, informative);
  alert->addButtonWithTitle(DocumentText_Recommendations("kOK"));
  alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
      alertHost(), SheetDidEnd::make(this, &WBDocument::errorAlertDidEnd), nullptr);
}

void WBDocument::errorAlertDidEnd(QWidget* alert, int, void*) {
  if (alert) {
    alert->hide();
    alert->deleteLater();
  }
  dismissSheetOrCloseWindowAndCommitChanges(false);
}
