// The settings document from end to end in the simulated network world: a
// document over the real setup controller reads a simulated base station on
// loopback, asks for its password on the password sheet, follows the
// settings dictionary with its tabs, validates, confirms and writes an edit
// the simulator records, restarts through the footer's restarting state and
// closes after a restore to factory settings.
#include "document/window/document_world_test_support.h"

#include "app/uikit/custom_controls.h"
#include "document/core/document_tabs.h"

#include <QLabel>
#include <QLineEdit>

namespace {

constexpr char kNewName[] = "Box Renamed";

std::string BytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

TEST_F(DocumentWorldTest, ReadPasswordTabsUpdateWriteRestartAndRestore) {
  WBDocument* document = openAndRead();
  EXPECT_EQ(document->lrtStatusText()->text(), "Reading the settings of “Box”…");

  // 1. No stored password: the sheet asks, and its OK completes the read.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
  WBPasswordSheetController* sheet = document->passwordSheetController();
  sheet->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
  sheet->ok();
  ASSERT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
  EXPECT_TRUE(document->lrtStatusText()->isHidden());
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));

  // 2. The tabs follow the level-3 settings: no disk or audio group on this device.
  const std::vector<std::string> tabs = document->shownTabIdentifiers();
  EXPECT_EQ(tabs.front(), kTabSummary);
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), std::string(kTabDisks)), 0);
  EXPECT_EQ(std::count(tabs.begin(), tabs.end(), std::string(kTabNetwork)), 1);
  EXPECT_EQ(model("baseStationTab").name(), "Box");

  // 3. An edit, then Update: the panes' checks, their saves, the device's
  // validation, the confirmation and the write the simulator records.
  DrainMainLoop();
  model("baseStationTab").setName(kNewName);
  ASSERT_TRUE(document->isDocumentEdited());
  // The read leaves the network's key to the Wireless pane's model: here it
  // opens the network instead, which the device reports as an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  const size_t requestsBefore = m_station->sim->requests().size();
  document->saveToBase();
  std::vector<WBAlert*> problems = newAlerts();
  ASSERT_EQ(problems.size(), 1u);
  ASSERT_EQ(problems[0]->buttons().size(), 2u) << problems[0]->informativeText().toStdString();
  press(problems[0], kAlertSecondButtonReturn);  // Ignore and Continue
  QDialog* confirmation = m_presenter.presented.back().sheet;
  ASSERT_EQ(qobject_cast<WBAlert*>(confirmation), nullptr);
  m_seenSheets = m_presenter.presented.size();
  confirmation->done(0);  // OK
  DrainMainLoop();
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Writing);
  EXPECT_FALSE(document->cancelButton()->isEnabled());
  // The footer's small cancel only hides the progress: the write goes on to its end.
  document->lrtCancelButton()->click();
  EXPECT_TRUE(document->lrtStatusText()->isHidden());
  // The write goes in real time until the device committed; its restart wait runs on the test clock.
  auto writing = [&] { return document->readWriteState() == kReadWriteState_Writing; };
  ASSERT_TRUE(SpinMainLoopPollingUntil(
      [&] { return !writing() || progressed(eBSConfigurationProgressSelector_SettingsCommitted); }, kDeviceBound));
  ASSERT_TRUE(advanceUntil([&] { return !writing(); }));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_GT(m_station->sim->requests().size(), requestsBefore);
  EXPECT_EQ(BytesText(m_station->sim->propertyBytes(MXPCode("syNm"))), kNewName);

  // 4. Restart: the footer's restarting state, then idle again.
  const int restarts = m_station->sim->restartCount();
  document->restartBaseStation();
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Restarting);
  EXPECT_FALSE(document->lrtStatusText()->isHidden());
  ASSERT_TRUE(advanceUntil([&] { return document->readWriteState() != kReadWriteState_Restarting; }));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_TRUE(m_station->sim->waitForRestart(restarts + 1, 20000));

  // 5. A restore to factory settings closes the window at its end.
  bool closed = false;
  QObject::connect(document, &WBDocument::documentClosed, [&] { closed = true; });
  document->restoreBaseStationToDefaults();
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Restoring);
  ASSERT_TRUE(advanceUntil([&] { return closed; }));
}
