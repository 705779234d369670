// The settings document's update flow over a real setup controller and a
// read dual-band device: the panes' checks before the device's, one alert
// for the first problem, Ignore and Continue, sheet versus window, the
// remote alerts, closing while reading or writing, the close alert and the
// ends of a firmware task.
#include "document/window/document_test_support.h"

#include "document/sheets/confirmation_sheets.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "host/prefs/preferences.h"
#include "topology/engine/topo_discovery.h"

#include <QLabel>

namespace {

// Drives a WBDocument through its public calls and checks the alerts, states and controller it
// leaves behind. Sheets are picked out of the presenter's list and answered by code: press ends an
// alert, confirm ends an update confirmation. The tests call newAlerts before an action to pass
// over older alerts, and again afterwards to get the new ones. Recording panes count their saves
// and note the focused setting, which shows how far the update came. Much of the work is deferred,
// so the main loop is drained before results are checked.
wb::Ref<wb::Array> Errors(std::initializer_list<wb::Ref<wb::Dictionary>> errors) {
  wb::Ref<wb::Array> array = wb::Array::create();
  for (const auto& error : errors) array->append(error);
  return array;
}

}  // namespace

class DocumentUpdateTest : public DocumentTest {
 protected:
  // A window document with recording panes, its name edited.
  WBDocument* openEdited(bool sheet = false, bool remote = false) {
    // Set up before the document opens, so that it is built with the recording panes.
    recordingPanes();
    WBDocument* document = open(sheet, remote);
    // Idle must come before the rename, because an edit made before the data is loaded does not
    // mark the document.
    document->setReadWriteStateWithName(kReadWriteState_Idle, QString());
    model("baseStationTab").setName("Loft");
    return document;
  }
  // An open network: the device reports the ignorable "opNW".
  void openNetwork() {
    ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  }
  // The next update confirmation put up since the last look (null: none);
  // alerts after it stay for newAlerts.
  QDialog* newConfirmation() {
    for (size_t i = m_seenSheets; i < m_presenter.presented.size(); ++i) {
      // Alerts are stepped over without moving the marker. It moves only when a confirmation is
      // found: with alert, confirmation, alert and a marker of 0, the second entry is returned and
      // the marker becomes 2, which leaves the last alert unseen.
      if (qobject_cast<WBAlert*>(m_presenter.presented[i].sheet) != nullptr) continue;
      m_seenSheets = i + 1;
      return m_presenter.presented[i].sheet;
    }
    return nullptr;
  }
  void confirm(QDialog* confirmation, int returnCode) {
    // Ends the helper when no confirmation came up, before the null pointer is used.
    ASSERT_NE(confirmation, nullptr);
    confirmation->done(returnCode);
    // Lets the work that follows the answer run before the test looks at the result.
    DrainMainLoop();
  }
};

TEST_F(DocumentUpdateTest, AnEditMarksTheDocumentOnlyOnceLoaded) {
  recordingPanes();
  // Built directly instead of through open, so the rename reaches a document without loaded data.
  m_document = std::make_unique<WBDocument>();
  model("baseStationTab").setName("Early");
  EXPECT_FALSE(m_document->isDocumentEdited()) << "an edit before the data is loaded counts";
  WBDocument* document = openEdited();
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->updateButton()->isEnabled());
  // A paused node makes writing impossible. The notification makes the document look again, and
  // Update goes off although the edit is still there.
  m_pausedNodes = 1;
  document->busyStateChangeNotification();
  EXPECT_FALSE(document->updateButton()->isEnabled());
}

TEST_F(DocumentUpdateTest, TwoInvalidPanesGiveOneAlertAndSaveNothing) {
  WBDocument* document = openEdited();
  model("baseStationTab").testErrors = Errors({ValidationError("syNm", "gErE")});
  // Together with the other pane's error this makes three. "gErE" occurs under two settings and
  // both entries count, as the errors are gathered without merging.
  model("wirelessTab").testErrors = Errors({ValidationError("raNm", "gErF"), ValidationError("raNm", "gErE")});
  newAlerts();
  document->saveToBase();
  const std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  // A single button means that the problem cannot be ignored.
  EXPECT_EQ(alerts[0]->buttons().size(), 1u);
  // No pane saved, not even one that might have passed, because the checks stop the update before
  // the first save.
  EXPECT_EQ(model("baseStationTab").saves, 0);
  EXPECT_EQ(model("wirelessTab").saves, 0);
  EXPECT_EQ(document->quickDocumentValidation()->count(), 3u);
  // Review Settings reveals the setting in its tab.
  press(alerts[0], kAlertFirstButtonReturn);
  EXPECT_EQ(m_panes["baseStationTab"]->focused, (std::vector<std::string>{"syNm"}));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
}

TEST_F(DocumentUpdateTest, IgnoreAndContinueRunsTheUpdateAgain) {
  WBDocument* document = openEdited();
  // The panes find nothing wrong here; only the device's validation objects, so the update gets
  // past the saves.
  openNetwork();
  wb::Ref<wb::Array> deviceErrors = m_controller->validateAllSettingsAndGetErrors();
  // Checks the setup first, so that a fixture without the problem is not mistaken for a fault in
  // the update.
  ASSERT_TRUE(deviceErrors) << "the fixture reports no open network";
  newAlerts();
  document->saveToBase();
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  ASSERT_EQ(alerts[0]->buttons().size(), 2u);
  EXPECT_EQ(alerts[0]->buttons()[1]->text(), "Ignore and Continue");
  // The panes saved before the device was validated.
  EXPECT_EQ(model("baseStationTab").saves, 1);
  press(alerts[0], kAlertSecondButtonReturn);
  // The count goes from 1 to 2 because ignoring the problem starts saveToBase again from its first
  // step.
  EXPECT_EQ(model("baseStationTab").saves, 2);
  // With the problem ignored the device has no more errors, and the edit still calls for a
  // confirmation.
  confirm(newConfirmation(), kConfirmationSheetReturn_OK);
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Writing);
  EXPECT_FALSE(document->cancelButton()->isEnabled());
  EXPECT_FALSE(document->updateButton()->isEnabled());
}

TEST_F(DocumentUpdateTest, UpdateInASheetClosesAtOnceAndTheWriteGoesOn) {
  WBDocument* sheet = openEdited(true);
  bool sheetClosed = false;
  QObject::connect(sheet, &WBDocument::documentClosed, [&] { sheetClosed = true; });
  sheet->saveToBase();
  confirm(newConfirmation(), kConfirmationSheetReturn_OK);
  EXPECT_TRUE(sheetClosed);
  // The document has closed, yet the controller is in its write task: the write does not depend on
  // the document.
  EXPECT_EQ(m_controller->taskState(), eBSConfigurationTaskState_WriteSettings);
}

TEST_F(DocumentUpdateTest, ARemoteWindowTellsTheUserAndClosesWhenDismissed) {
  struct {
    // Lambdas without captures convert to plain function pointers, so each case can name its own
    // starting call.
    void (*start)(WBDocument*);
    const char* message;
  } cases[] = {
      {[](WBDocument* d) { d->saveToBase(); }, "RemoteConfigurationUpdate"},
      {[](WBDocument* d) { d->restartBaseStation(); }, "RemoteRestart"},
      {[](WBDocument* d) { d->restoreBaseStationToDefaults(); }, "RemoteRestoreDefaults"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WBDocument* document = openEdited(false, true);
    bool closed = false;
    QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
    newAlerts();
    c.start(document);
    // Only the update asks for confirmation. Restart and restore go straight to the dismissal, so
    // null is expected for them.
    if (QDialog* confirmation = newConfirmation()) confirm(confirmation, kConfirmationSheetReturn_OK);
    std::vector<WBAlert*> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->messageText(), DocumentText_Deskel(c.message));
    // The remote alert must be answered first; the window closes in its handler.
    EXPECT_FALSE(closed);
    press(alerts[0], kAlertFirstButtonReturn);
    EXPECT_TRUE(closed);
    // Stops the task this case started, so the next one opens over an idle controller.
    m_controller->cancelTask();
    DrainMainLoop();
  }
}

TEST_F(DocumentUpdateTest, ClosingWhileReadingCancelsTheReadWhileWritingIsRefused) {
  struct {
    int32_t state;
    bool closes;
  } cases[] = {{kReadWriteState_Reading, true}, {kReadWriteState_Writing, false},
               {kReadWriteState_Restarting, false}, {kReadWriteState_Restoring, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    WBDocument* document = open(false);
    document->setReadWriteStateWithName(c.state, "Attic");
    // Optional, so that a missing answer and the answer false can be told apart; the assertion
    // below tests only that one came.
    std::optional<bool> answer;
    document->canCloseDocument([&](bool shouldClose) { answer = shouldClose; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.closes);
    // An accepted close ends the controller's edit, while a refused one leaves it open.
    EXPECT_EQ(m_controller->isEditing(), !c.closes);
    // Reading ended the edit, so it is begun again for the next case, which expects to find one
    // open.
    if (!m_controller->isEditing()) m_controller->beginEdit();
  }
}

TEST_F(DocumentUpdateTest, TheCloseAlertWaitsForWritingToBePossible) {
  WBDocument* document = openEdited();
  // Set before the alert is built, because that is when its Update button is disabled and
  // remembered.
  m_pausedNodes = 1;
  newAlerts();
  document->returnToTopo(true);
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  ASSERT_EQ(alerts[0]->buttons().size(), 3u);
  QPushButton* update = alerts[0]->buttons()[0];
  EXPECT_FALSE(update->isEnabled());
  EXPECT_EQ(document->confirmSheetUpdateButton(), update);
  // The count is still 1, so the notification alone must not enable the button; the document has
  // to ask again whether it can write.
  wb::NotificationCenter::Default().post(kTopoDiscoveryPausedNodesUpdatedNotification, nullptr, nullptr);
  DrainMainLoop();
  EXPECT_FALSE(update->isEnabled());
  m_pausedNodes = 0;
  wb::NotificationCenter::Default().post(kTopoDiscoveryPausedNodesUpdatedNotification, nullptr, nullptr);
  DrainMainLoop();
  EXPECT_TRUE(update->isEnabled());
  // Cancel stays; Don't Update leaves without writing.
  press(alerts[0], kAlertSecondButtonReturn);
  // The remembered button is cleared with the alert, even though Cancel changes nothing else.
  EXPECT_EQ(document->confirmSheetUpdateButton(), nullptr);
  EXPECT_TRUE(document->isDocumentEdited());
  document->returnToTopo(true);
  alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  bool closed = false;
  QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
  press(alerts[0], kAlertThirdButtonReturn);
  EXPECT_TRUE(closed);
  // Leaving without a commit drops the changes, and the idle task state below shows that no write
  // was started.
  EXPECT_FALSE(m_controller->hasChanges());
  EXPECT_EQ(m_controller->taskState(), eBSConfigurationTaskState_Idle);
}

TEST_F(DocumentUpdateTest, FirmwareEndings) {
  struct {
    MXPStatus status;
    const char* message;
    const char* informative;
  } cases[] = {{kMXPStatus_WrongProduct, "SoftwareUpdateBadFirmware", ""},
               {kMXPStatus_ConnectionFailed, "WVBinaryError", "-6753"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    WBDocument* document = open(false);
    // The alert needs a visible window as its host, which is checked below.
    document->window()->show();
    document->taskControllerTaskBegin(nullptr);
    EXPECT_FALSE(document->updateButton()->isEnabled());
    EXPECT_FALSE(document->cancelButton()->isEnabled());
    newAlerts();
    document->taskControllerTaskCompleteTaskInfo(nullptr, c.status, WBTaskInfo{});
    std::vector<WBAlert*> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->messageText(), DocumentText_Deskel(c.message));
    EXPECT_EQ(alerts[0]->informativeText().toStdString(), c.informative);
    EXPECT_EQ(m_presenter.presented.back().host, document->window());
  }
  // Success: by the time the task ends the device runs the new firmware and
  // was read again; no later end comes for the window to wait for.
  WBDocument* document = open(false);
  // Status 0 is the success case. The state passes through Restarting and is back at Idle when the
  // call returns, with the window still open.
  document->taskControllerTaskCompleteTaskInfo(nullptr, 0, WBTaskInfo{});
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_FALSE(document->isDocumentEdited());
}

TEST_F(DocumentUpdateTest, TheConfirmationOnlyForEditsAndWithoutTheSkipDefault) {
  // Cancel keeps the edits and the idle footer.
  WBDocument* document = openEdited();
  document->saveToBase();
  confirm(newConfirmation(), kConfirmationSheetReturn_Cancel);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  // The panes had already saved into the controller before the question, so cancelling leaves
  // those changes pending there.
  EXPECT_TRUE(m_controller->hasChanges());
  // With the default set, Update writes at once.
  wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning,
                                       wb::MakeBoolean(true).get());
  document->saveToBase();
  // Reset right after the call, so the check without edits below is not passed merely because of
  // the preference.
  wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr);
  EXPECT_EQ(newConfirmation(), nullptr);
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Writing);
  // Ends the write just started, so that the next document opens over a free controller.
  m_controller->cancelSetup();
  DrainMainLoop();
  // A document without edits skips it too.
  WBDocument* unedited = open(false);
  unedited->saveToBase();
  // The preference is unset again, so the missing edit alone accounts for the missing
  // confirmation.
  EXPECT_EQ(newConfirmation(), nullptr);
}
