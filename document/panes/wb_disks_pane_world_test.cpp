// The Disks pane in a settings document over the simulated base station with
// disks: an erase started there reaches the device as its request and the
// document returns to the topology; a refused one keeps the document open.
#include "document/window/document_world_test_support.h"

#include "document/panes/wb_disks_view_controller.h"
#include "testing/basestation_sim/sim_disk_task.h"
#include "testing/fixtures/device_fixtures.h"
#include "ui_WBDisksArchiveSheet.h"
#include "ui_WBDisksEraseSheet.h"
#include "ui_WBDisksViewControllerFancy.h"

#include <algorithm>
#include <memory>

class DisksPaneWorldTest : public DocumentWorldTest {
 protected:
  // A device with disks that can erase and archive the built-in one.
  DisksPaneWorldTest() { m_extraFeatures = {MXPCode("MSto"), MXPCode("IntD"), MXPCode("EraI"), MXPCode("ArcI"), MXPCode("UsDb")}; }
  void SetUp() override {
    DocumentWorldTest::SetUp();
    wb::Ref<wb::Dictionary> disks = wb::testing::LoadDeviceFixture("basestation_disks");
    ASSERT_TRUE(disks);
    for (const char* code : {"MaSt", "usrd"}) {
      ASSERT_EQ(m_station->sim->setProperty(FourCCFromNSString(code), *disks->get(code)), 0) << code;
    }
    m_task = std::make_unique<wb::testing::SimDiskTask>(*m_station->sim);
    WBDisksViewController_Register();
  }
  void TearDown() override {
    m_task.reset();
    DocumentWorldTest::TearDown();
  }
  // The document read with its Disks pane.
  WBDisksViewController* readDisksPane() {
    WBDocument* document = openAndRead();
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
    if (!document->passwordSheetController()) return nullptr;
    WBPasswordSheetController* sheet = document->passwordSheetController();
    sheet->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
    sheet->ok();
    EXPECT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));
    DrainMainLoop();
    QObject::connect(document, &WBDocument::documentClosed, [this] { m_closed = true; });
    return dynamic_cast<WBDisksViewController*>(document->tabIdentifierToViewController(kTabDisks));
  }
  // Erase with the sheet's defaults, confirmed.
  void erase(WBDisksViewController* pane) {
    pane->eraseButton();
    pane->eraseUi().eraseSheetOK->click();
    DrainMainLoop();
    std::vector<WBAlert*> alerts = newAlerts();
    ASSERT_FALSE(alerts.empty());
    ASSERT_EQ(alerts.back()->messageText(), "Erase the disk?");
    press(alerts.back(), kAlertSecondButtonReturn);
  }

  std::unique_ptr<wb::testing::SimDiskTask> m_task;
  bool m_closed = false;
};

TEST_F(DisksPaneWorldTest, AnEraseFromThePaneReachesTheDeviceAndTheDocumentReturnsToTheTopology) {
  WBDisksViewController* pane = readDisksPane();
  ASSERT_NE(pane, nullptr);
  WBDisksModel* model = pane->disksModel();
  // The device's disks: a built-in, an external and a locked one.
  ASSERT_EQ(model->diskList().size(), 3u);
  ASSERT_EQ(model->internalDiskName(), "Vault");
  EXPECT_TRUE(model->supportsEraseInternalDisk());
  EXPECT_EQ(model->accountList().size(), 2);
  EXPECT_FALSE(pane->ui().eraseButton->isHidden());
  // The archive sheet offers the external disk and not the locked one.
  pane->populateArchiveDestinationMenu();
  QComboBox* destinations = pane->archiveUi().archiveSheetDestinationMenu;
  ASSERT_EQ(destinations->count(), 2);
  EXPECT_TRUE(destinations->currentText().startsWith("Backups"));

  erase(pane);
  ASSERT_TRUE(advanceUntil([&] { return !m_task->requests().empty(); }));
  const wb::Dictionary* request = m_task->requests()[0].get();
  EXPECT_EQ(request->get("volumeName")->asString()->str(), "Vault");
  EXPECT_EQ(request->get("method")->asNumber()->int64Value(), 0);
  EXPECT_TRUE(request->get("uuid")->equals(*wb::Data::create(std::vector<uint8_t>(16, 0x11))));
  EXPECT_EQ(request->get("message")->asString()->str(), "Users of the disk will be disconnected.");
  EXPECT_TRUE(m_closed);
  EXPECT_EQ(m_controller->taskState(), 6u);
}

TEST_F(DisksPaneWorldTest, ARefusedEraseIsReportedAndTheDocumentStays) {
  WBDisksViewController* pane = readDisksPane();
  ASSERT_NE(pane, nullptr);
  // Another task runs: the controller refuses the erase.
  ASSERT_EQ(m_controller->taskArchiveDiskAsync(wb::Dictionary::create().get()), 0);
  ASSERT_TRUE(advanceUntil([&] { return m_controller->taskState() == 6u; }));
  erase(pane);
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]->messageText(), "The disk couldn’t be erased.");
  EXPECT_EQ(alerts[0]->informativeText(), QString::number(kMXPStatus_Busy));
  EXPECT_FALSE(m_closed);
  for (const auto& request : m_task->requests()) EXPECT_FALSE(request->contains("volumeName"));  // no erase
}
