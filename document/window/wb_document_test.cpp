// The settings document over a real setup controller and a read dual-band
// device: tabs, footer states and progress, the missing-device view, the
// configuration-version warning and the ends of a read.
#include "document/window/document_test_support.h"

#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_tasks.h"

#include "app/uikit/custom_controls.h"

#include <QCheckBox>
#include <QLabel>
#include <QTabBar>
#include <QProgressBar>
#include <QTabWidget>
#include <QWindow>

namespace {

using Tabs = std::vector<std::string>;

// Tests the document by pushing settings dictionaries through settingsChanged and progress events
// through setupProgressUpdated, then reading back tabs, footer, alerts and the closed signal. The
// settings are keyed by group number and then by setting code, and a group's mere presence can add
// a tab. Tests that look at models call recordingPanes before open, so that the panes are there
// when the tabs are built. newAlerts hands out only the alerts since its last call, so a test
// calls it once to drop old ones and again to count new ones. UploadBytes builds the byte counts
// that the footer turns into a fraction.
wb::Ref<wb::Dictionary> UploadBytes(int64_t done, int64_t total) {
  wb::Ref<wb::Dictionary> progress = wb::Dictionary::create();
  progress->set(kBSConfigurationFirmwareStatus_TotalBytesKey, wb::MakeNumber(total));
  progress->set(kBSConfigurationFirmwareStatus_CurrentBytesKey, wb::MakeNumber(done));
  return progress;
}


}  // namespace

TEST_F(DocumentTest, AWindowShowsTheSummaryFirstASheetOnlyForAnUnconfiguredDevice) {
  // Only these two tabs get a pane, which is why internetTab is later expected to have a page but
  // a null controller.
  recordingPanes({"summaryTab", "networkTab"});
  WBDocument* window = open(false);
  EXPECT_EQ(window->shownTabIdentifiers(),
            (Tabs{"summaryTab", "baseStationTab", "internetTab", "wirelessTab", "networkTab"}));
  EXPECT_EQ(window->tabView()->currentIndex(), 0);
  EXPECT_EQ(window->tabView()->tabText(0), "Overview");  // "Summary" of the settings table
  // Every tab has a controller and a loaded model, the Summary's included.
  EXPECT_GE(loads("summaryTab"), 1);
  // At least one load, not exactly one: opening may pass through several settings changes, and
  // each loads the models again.
  EXPECT_GE(loads("networkTab"), 1);
  EXPECT_EQ(window->baseModel()->summary(), &model("summaryTab"));
  EXPECT_EQ(window->baseModel()->network(), &model("networkTab"));
  // A tab whose pane is not registered keeps its page, empty, without a controller.
  EXPECT_EQ(window->tabIdentifierToViewController("internetTab"), nullptr);

  WBDocument* sheet = open(true);
  EXPECT_EQ(sheet->shownTabIdentifiers(), (Tabs{"baseStationTab", "internetTab", "wirelessTab", "networkTab"}));
  EXPECT_EQ(sheet->tabIdentifierToViewController("summaryTab"), nullptr);

  // Replaces the fixture's document with one that open has not touched. The unconfigured flag goes
  // in before the controller, because the tabs are settled by the time dataIsLoaded turns true,
  // which happens only as the main loop runs.
  m_document = std::make_unique<WBDocument>();
  m_document->setIsUnconfigured(true);
  m_document->setSetupController(m_controller);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_document->dataIsLoaded(); }));
  EXPECT_EQ(m_document->shownTabIdentifiers().front(), "summaryTab");
  EXPECT_EQ(m_document->tabIdentifierToViewController("other"), nullptr);
}

TEST_F(DocumentTest, DiskAndAudioGroupsAddTabsAtTheEndAndKeepTheirEntries) {
  recordingPanes({"disksTab", "wirelessTab"});
  WBDocument* document = open(true);
  auto name = std::pair<std::string, wb::ValuePtr>{"syNm", wb::MakeString("Attic")};
  // Group 7 is empty here: its presence alone brings the Disks tab, whatever it holds.
  document->settingsChanged(SettingsDictionary({{3, {name}}, {7, {}}}).get(), 0);
  EXPECT_EQ(document->shownTabIdentifiers().back(), "disksTab");
  EXPECT_EQ(document->tabView()->tabText(document->tabView()->count() - 1), "Disks");  // "Disk" of the table
  const int disksLoads = loads("disksTab");
  EXPECT_EQ(document->baseModel()->disks(), &model("disksTab"));
  EXPECT_GE(disksLoads, 1);

  // Group 7 is gone and group 6 is new, so the Disks tab leaves the tab view while the sonacastTab
  // page joins it at the end.
  document->settingsChanged(SettingsDictionary({{3, {name}}, {6, {}}}).get(), 0);
  EXPECT_EQ(document->shownTabIdentifiers(),
            (Tabs{"baseStationTab", "internetTab", "wirelessTab", "networkTab", "sonacastTab"}));
  // Gone from the tab view, the Disks entry stays and its model still loads.
  ASSERT_EQ(document->tabViewItemsAndControllers().count("disksTab"), 1u);
  EXPECT_FALSE(document->tabViewItemsAndControllers().at("disksTab").showing);
  // Exactly one more load for one settings change, though the tab is hidden. A document that
  // loaded only its visible panes would stay at the old count.
  EXPECT_EQ(loads("disksTab"), disksLoads + 1);

  // With both groups present the order is fixed, sonacastTab before disksTab, even though Disks
  // was the first to be added in this document.
  document->settingsChanged(SettingsDictionary({{3, {name}}, {6, {}}, {7, {}}}).get(), 0);
  EXPECT_EQ(document->shownTabIdentifiers(),
            (Tabs{"baseStationTab", "internetTab", "wirelessTab", "networkTab", "sonacastTab", "disksTab"}));
}

TEST_F(DocumentTest, JoiningANetworkRemovesTheNetworkTabAndLeavingPutsItBackAfterWireless) {
  WBDocument* document = open(false);
  // Builds a wireless group whose bsNM is the only thing that varies: 1 takes the Network tab away
  // and 0 brings it back.
  auto mode = [](int64_t value) {
    return SettingsDictionary({{4, {{"bsNM", wb::MakeNumber(value)}, {"raNm", wb::MakeString("Home")}}}});
  };
  document->settingsChanged(mode(1).get(), 0);
  EXPECT_EQ(document->shownTabIdentifiers(), (Tabs{"summaryTab", "baseStationTab", "internetTab", "wirelessTab"}));
  // After joining, Wireless is at index 3 of four tabs. Moving it to 1 gives Summary, Wireless,
  // Base Station, Internet, so the Network tab has to come back at index 2; inserting it at a
  // remembered index or at the end would fail.
  document->tabView()->tabBar()->moveTab(3, 1);  // wherever the Wireless tab is
  document->settingsChanged(mode(0).get(), 0);
  const Tabs shown = document->shownTabIdentifiers();
  const auto wireless = std::find(shown.begin(), shown.end(), "wirelessTab");
  ASSERT_NE(wireless, shown.end());
  // Wireless must not be last, or reading the element after it would run past the end.
  ASSERT_NE(wireless + 1, shown.end());
  EXPECT_EQ(*(wireless + 1), "networkTab");
  EXPECT_TRUE(document->tabViewItemsAndControllers().at("networkTab").showing);
}

TEST_F(DocumentTest, MissingDeviceFillsThePromptFromTheFormEachTime) {
  WBDocument* document = open(false);
  document->window()->resize(680, 560);
  // The closing status alone brings up the missing-device view; the settings carry no
  // deviceNotFound, so the prompt takes its name from syNm.
  document->settingsChanged(SettingsDictionary({{3, {{"syNm", wb::MakeString("Attic")}}}}).get(),
                            kMXPStatus_ControllerClosing);
  EXPECT_FALSE(document->missingBaseView()->isHidden());
  EXPECT_TRUE(document->tabView()->isHidden());
  EXPECT_TRUE(document->missingBasePrompt()->text().contains("Attic"));
  EXPECT_FALSE(document->isDocumentEdited());
  // The end of the read leaves the missing-device view in front.
  document->setReadWriteStateWithName(kReadWriteState_Idle, QString());
  EXPECT_TRUE(document->tabView()->isHidden());
  const int shortHeight = document->missingBasePrompt()->minimumHeight();

  const std::string longName(400, 'n');
  // This time the status is 0 and the deviceNotFound entry brings up the view. Its name wins over
  // syNm, and 400 characters are enough to wrap the prompt and raise its minimum height.
  document->settingsChanged(
      SettingsDictionary({{3, {{"deviceNotFound", wb::MakeString(longName)}, {"syNm", wb::MakeString("Attic")}}}})
          .get(),
      0);
  const QString prompt = document->missingBasePrompt()->text();
  EXPECT_TRUE(prompt.contains(QString::fromStdString(longName)));
  EXPECT_FALSE(prompt.contains("Attic")) << "the second prompt was filled from the first one";
  EXPECT_GT(document->missingBasePrompt()->minimumHeight(), shortHeight);
}

TEST_F(DocumentTest, EnterBasePasswordChangesNothing) {
  recordingPanes();
  WBDocument* document = open(false);
  const Tabs before = document->shownTabIdentifiers();
  const int wirelessLoads = loads("wirelessTab");
  // Group 7 would normally add a Disks tab. That the tabs and the load count stay as they were
  // shows that enterBasePassword makes the document drop the whole change, not just its own group.
  document->settingsChanged(SettingsDictionary({{3, {{"enterBasePassword", wb::MakeBoolean(true)}}},
                                                {7, {}}})
                                .get(),
                            0);
  EXPECT_EQ(document->shownTabIdentifiers(), before);
  EXPECT_EQ(loads("wirelessTab"), wirelessLoads);
  EXPECT_TRUE(model("wirelessTab").dataLoaded());
  EXPECT_TRUE(document->dataIsLoaded());
  EXPECT_TRUE(document->missingBaseView()->isHidden());
}

TEST_F(DocumentTest, ANewerConfigurationVersionWarnsOncePerDocument) {
  struct {
    int64_t lcmV;  // -1: none
    // The lowest byte does not count: 0x20000FF is still accepted like 0x2000000, and 0x2000100,
    // one higher, is the first value here to warn.
    bool warns;
  } cases[] = {{-1, false}, {0x2000000, false}, {0x20000FF, false}, {0x2000100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lcmV);
    // The version has to be in the controller before open, since the warning is raised while the
    // document opens.
    if (c.lcmV >= 0) setOriginal("lcmV", wb::MakeNumber(c.lcmV));
    open(false);
    const std::vector<WBAlert*> alerts = newAlerts();
    ASSERT_EQ(alerts.size(), c.warns ? 1u : 0u);
    if (!c.warns) continue;
    EXPECT_EQ(alerts[0]->buttons().size(), 2u);
    EXPECT_EQ(alerts[0]->buttons()[0]->text(), "Cancel");
    press(alerts[0], kAlertSecondButtonReturn);  // Continue
    EXPECT_TRUE(m_document->askedIfOKToEditWithOldSoftware());
    // A second settings change with the same version in place must stay silent, because the answer
    // is remembered in askedIfOKToEditWithOldSoftware.
    m_document->settingsChanged(SettingsDictionary({{3, {{"syNm", wb::MakeString("Attic")}}}}).get(), 0);
    EXPECT_TRUE(newAlerts().empty());
  }
}

TEST_F(DocumentTest, ReadEndsByStatus) {
  // A cancelled read stays in Reading: for a cancelled password sheet it is
  // passwordSheetControllerDidEnd that sets Idle and closes the document. A null alert means only
  // that no text is compared; the number of alerts follows from the state, so the secure login
  // case still expects one.
  struct {
    MXPStatus status;
    int32_t state;
    const char* alert;  // null: none
  } cases[] = {
      {kMXPStatus_Cancelled, kReadWriteState_Reading, nullptr},
      {0, kReadWriteState_Idle, nullptr},
      {-16, kReadWriteState_Failed, "The settings of the base station couldn’t be read."},
      {kMXPStatus_SecureLoginUnavailable, kReadWriteState_Failed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    WBDocument* document = open(false);
    document->setReadWriteStateWithName(kReadWriteState_Reading, "Attic");
    // Drops whatever alerts opening raised, so that the count below covers the end of the read
    // alone.
    newAlerts();
    document->setupProgressUpdated(eBSConfigurationProgressSelector_ReadComplete, c.status, nullptr);
    EXPECT_EQ(document->readWriteState(), c.state);
    const std::vector<WBAlert*> alerts = newAlerts();
    const bool expectsAlert = c.state == kReadWriteState_Failed;
    ASSERT_EQ(alerts.size(), expectsAlert ? 1u : 0u);
    if (c.alert != nullptr) EXPECT_EQ(alerts[0]->messageText().toStdString(), c.alert);
    if (expectsAlert) {
      bool closed = false;
      QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
      // Dismissing the failure alert closes the document, as there are no settings to show.
      press(alerts[0], kAlertFirstButtonReturn);
      EXPECT_TRUE(closed);
    }
  }
}

// The reads and the settings commit a restart or restore passes through do
// not end it; its task's response does.
TEST_F(DocumentTest, ARestartOrRestoreEndsWithItsTaskOnly) {
  WBDocument* document = open(false);
  document->setReadWriteStateWithName(kReadWriteState_Restarting, "Attic");
  for (uint32_t selector : {eBSConfigurationProgressSelector_Complete, eBSConfigurationProgressSelector_ReadComplete}) {
    document->setupProgressUpdated(selector, 0, nullptr);
    EXPECT_EQ(document->readWriteState(), kReadWriteState_Restarting) << selector;
  }
  // The same status 0 that was ignored twice now ends the restart, so it is the selector that
  // decides.
  document->setupProgressUpdated(eBSConfigurationProgressSelector_TaskComplete, 0, nullptr);
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);

  document->setReadWriteStateWithName(kReadWriteState_Restoring, "Attic");
  bool closed = false;
  QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
  document->setupProgressUpdated(eBSConfigurationProgressSelector_ReadComplete, 0, nullptr);
  EXPECT_FALSE(closed);
  // A restore ends differently from a restart: the document closes instead of just going back to
  // Idle.
  document->setupProgressUpdated(eBSConfigurationProgressSelector_TaskComplete, 0, nullptr);
  EXPECT_TRUE(closed);
}

TEST_F(DocumentTest, FooterShowsProgressTextsABarForFractionsAndItsCancelOnlyHides) {
  WBDocument* document = open(false);
  document->setReadWriteStateWithName(kReadWriteState_Reading, "Attic");
  EXPECT_EQ(document->lrtStatusText()->text(), "Reading the settings of “Attic”…");
  // Qt replaces the [*] in a window title with its modified mark, or with nothing while the window
  // is unmodified.
  EXPECT_EQ(document->window()->windowTitle(), "Attic[*]");
  EXPECT_FALSE(document->updateButton()->isEnabled());
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
  // fraction.
  EXPECT_EQ(document->lrtProgressSpinner()->maximum(), 0);  // spinning
  document->setupProgressUpdated(eBSConfigurationProgressSelector_WaitForBaseStart, 0, nullptr);
  EXPECT_TRUE(document->lrtStatusText()->text().startsWith("Waiting"));
  // The bar counts in thousandths: 50 of 200 bytes is a quarter, so its value is 250 of 1000.
  document->setupProgressUpdated(eBSConfigurationProgressSelector_FirmwareUploadProgress, 0, UploadBytes(50, 200).get());
  EXPECT_EQ(document->lrtProgressSpinner()->maximum(), 1000);
  EXPECT_EQ(document->lrtProgressSpinner()->value(), 250);

  // An empty name keeps the one given before, so the text still says Attic.
  document->setReadWriteStateWithName(kReadWriteState_Writing, QString());
  EXPECT_EQ(document->lrtStatusText()->text(), "Writing the settings to “Attic”…");
  EXPECT_FALSE(document->cancelButton()->isEnabled());
  EXPECT_FALSE(document->lrtCancelButton()->isHidden());
  // Hides the footer's text, bar and button but does not stop the write, so the state must still
  // be Writing afterwards.
  document->lrtCancelButton()->click();
  EXPECT_TRUE(document->lrtStatusText()->isHidden());
  EXPECT_TRUE(document->lrtProgressSpinner()->isHidden());
  EXPECT_TRUE(document->lrtCancelButton()->isHidden());
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Writing);
}

// The title bar shows an edited document by its placeholder; a name with the
// placeholder's characters keeps them.
TEST_F(DocumentTest, TheTitleMarksAnEditedDocument) {
  WBDocument* document = open(false);
  // Qt shows a doubled [*][*] as one literal [*], so the name's own placeholder has to be doubled
  // in windowTitle to come through as text, with a single one at the end for the mark.
  document->setReadWriteStateWithName(kReadWriteState_Reading, "Attic [*] Hall");
  document->window()->show();
  // The native window exists only once the widget has been shown, and its title is the one with
  // the placeholders resolved; windowTitle would return the raw string.
  ASSERT_TRUE(document->window()->windowHandle());
  EXPECT_EQ(document->window()->windowHandle()->title(), "Attic [*] Hall");
  document->observeValueForKeyPath("modelChanged", nullptr, KeyValueChange(), nullptr);
  EXPECT_TRUE(document->isDocumentEdited());
  EXPECT_EQ(document->window()->windowHandle()->title(), "Attic [*] Hall*");
  document->setDocumentEdited(false);
  EXPECT_EQ(document->window()->windowHandle()->title(), "Attic [*] Hall");
}

TEST_F(DocumentTest, PasswordSheetEndings) {
  struct {
    int returnCode;
    bool closes;
  } cases[] = {{kPasswordSheetReturn_OK, false}, {kPasswordSheetReturn_Cancel, true}, {kPasswordSheetReturn_Withdrawn, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.returnCode);
    WBDocument* document = open(false);
    // Ties the remember checkbox to the case, so that one loop covers it both hidden (OK) and
    // shown (Cancel and Withdrawn).
    document->setShowRememberPasswordUI(c.returnCode != kPasswordSheetReturn_OK);
    document->setReadWriteStateWithName(kReadWriteState_Reading, "Attic");
    bool closed = false;
    QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
    // Returns 0 at once with the sheet still running; the password reaches the controller only
    // when the sheet ends.
    EXPECT_EQ(document->callbackAskUserForPasswordParamForController(0, nullptr, m_controller.get()), 0);
    WBPasswordSheetController* sheet = document->passwordSheetController();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isRunning());
    EXPECT_EQ(sheet->rememberInKeychain()->isHidden(), c.returnCode == kPasswordSheetReturn_OK);
    sheet->setPassword("attic-pw-1");
    if (c.returnCode == kPasswordSheetReturn_OK) sheet->ok();
    if (c.returnCode == kPasswordSheetReturn_Cancel) sheet->cancel();
    // The withdrawal comes from the controller's side: callbackAskCancel forces the running sheet
    // to end, and no answer is sent back.
    if (c.returnCode == kPasswordSheetReturn_Withdrawn) document->callbackAskCancel();
    DrainMainLoop();
    EXPECT_EQ(document->passwordSheetController(), nullptr);
    EXPECT_EQ(closed, c.closes);
    // After OK the read goes on, so the state stays Reading; the other two endings set Idle and
    // close the document.
    EXPECT_EQ(document->readWriteState(), c.closes ? kReadWriteState_Idle : kReadWriteState_Reading);
  }
}

TEST_F(DocumentTest, TurningARememberFlagOffAfterTheLoadForgetsThePasswordAndEnablesUpdate) {
  WBDocument* document = open(false);
  ASSERT_TRUE(m_controller->rememberWiFiPassword());
  EXPECT_FALSE(document->updateButton()->isEnabled());
  // Turning the flag on when it is already on gives Update nothing to do, so the button stays
  // disabled.
  document->rememberPasswordToggled(WBDocument::RememberKind::WiFi, true, true);
  EXPECT_FALSE(document->updateButton()->isEnabled());
  // Turning it off takes effect in the controller at once. Update becomes available although the
  // document does not count as edited.
  document->rememberPasswordToggled(WBDocument::RememberKind::WiFi, true, false);
  EXPECT_FALSE(m_controller->rememberWiFiPassword());
  EXPECT_TRUE(document->updateButton()->isEnabled());
  EXPECT_FALSE(document->isDocumentEdited());
  drainKeychain();
  document->rememberPasswordToggled(WBDocument::RememberKind::Disk, true, false);
  EXPECT_FALSE(m_controller->rememberDiskPassword());

  // Before the document's data is loaded a toggle changes nothing.
  WBDocument fresh;
  fresh.setSetupController(m_controller);
  // The Disk flag was turned off above, so a toggle to on that got through would show in the
  // controller.
  fresh.rememberPasswordToggled(WBDocument::RememberKind::Disk, false, true);
  EXPECT_FALSE(m_controller->rememberDiskPassword());
  // The local document shares the fixture's controller and lets go of it before it is destroyed at
  // the end of the test.
  fresh.setSetupController(nullptr);
  drainKeychain();
}
