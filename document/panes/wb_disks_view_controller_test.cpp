/*
 * Drives the disks pane through its own widgets and checks what comes out in three places: the
 * pane's models, the sheets and alerts recorded by the presenter, and the tasks logged by a fake
 * setup controller. The fixture fills the fake with two disks and two accounts, joins the pane's
 * model to a network model through a base model, and loads it. A test then clicks or types, lets
 * the event loop run where a sheet has to end first, and looks at the result. Recorded sheets stay
 * in the list after they close, so the newest entry may be one already answered.
 */
#include "document/panes/wb_disks_view_controller.h"

#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_network_model.h"
#include "document/sheets/wb_file_sharing_account_view_controller.h"
#include "ui_WBFileSharingAccountViewController.h"
#include "testing/document_setup/disk_settings.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "ui_WBDisksArchiveSheet.h"
#include "ui_WBDisksEraseSheet.h"
#include "ui_WBDisksViewControllerFancy.h"

#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace disk_settings;

namespace {

// A port-mapping entry dictionary ("bsFE"); an IPv6 one opens `tcp` to a host.
wb::Ref<wb::Dictionary> Mapping(const char* tcp, bool enabled, bool ipv6 = false) {
  auto entry = wb::Dictionary::create();
  entry->set("firewallEntryIsIPv6", wb::MakeBoolean(ipv6));
  entry->set("description", wb::MakeString(std::string("ports ") + tcp));
  // No "entryEnabled" is set for IPv6, so `enabled` has no effect there: Mapping("548", true,
  // true) is read back by Mappings() as {"548", false, true}.
  if (ipv6) {
    entry->set("host", wb::MakeString("fd00::2"));
    entry->set("tcpPorts", wb::MakeString(tcp));
  } else {
    entry->set("entryEnabled", wb::MakeBoolean(enabled));
    entry->set("tcpPublicPorts", wb::MakeString(tcp));
    entry->set("tcpPrivatePorts", wb::MakeString(tcp));
  }
  return entry;
}

// The mappings as the network model holds them: public TCP ports, on or off, IPv6.
std::vector<std::tuple<std::string, bool, bool>> Mappings(const WBNetworkModel& network) {
  std::vector<std::tuple<std::string, bool, bool>> found;
  for (const WBPortMapping* mapping : network.portMappingList()) {
    const QString ports = mapping->firewallEntryIsIPv6() ? mapping->tcpPorts() : mapping->publicTCP();
    found.emplace_back(ports.toStdString(), mapping->enableMapping(), mapping->firewallEntryIsIPv6());
  }
  return found;
}

// Owns the pane and what it depends on. TearDown drops the pane explicitly, ahead of the handle
// and the models, so nothing in the pane outlives what it uses.
class DisksPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Text formatted through the default QLocale must not vary with the machine; TearDown puts the
    // system locale back.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    fake = FakeSetupController::create();
    record = wb::Dictionary::create();
    record->set("syWV", wb::MakeNumber(120));
    record->set("syVs", wb::MakeString("7.9.1"));
    // A fatal failure here leaves SetUp and skips the test body, but TearDown still runs.
    ASSERT_EQ(BSCreateWithRecord(&handle, record.get()), kMXPStatus_NoError);
    // These features live on the handle. Taking the handle from the fake hides the erase and
    // archive buttons, which the task button test relies on.
    BSAddFeature(handle, 'EraI');
    BSAddFeature(handle, 'ArcI');
    fake->setDeviceHandle(handle);
    // Partition takes name, size, used units and a number for its UUID. Vault uses 400 of 1000 and
    // Photos has 2000 - 1000 = 1000 free, so by default Photos can take an archive of Vault.
    setDisks(Disks({Disk(true, {Partition("Vault", 1000, 400, 1)}),
                    Disk(false, {Partition("Photos", 2000, 1000, 2)})}));
    fake->setValueForCode('usrd', Users({Account("anna", "a-pass", 1, true), Account("ben", "b-pass", 0, true)}));
    fake->setValueForCode('bsFS', wb::MakeBoolean(true));
    fake->setValueForCode('bsRF', wb::MakeBoolean(false));
    fake->setValueForCode('bsFM', wb::MakeNumber(0));
    pane = std::make_unique<WBDisksViewController>();
    // The base model is the one link between the disks model and the port mappings that are
    // consulted when file sharing is turned on.
    base.setDisks(pane->disksModel());
    base.setNetwork(&network);
    pane->disksModel()->setSetupController(fake);
    pane->view()->resize(620, 520);
    load();
  }
  void TearDown() override {
    // The order matters: the pane goes while its controller is intact, then the fake lets go of
    // the handle, and then the handle is released.
    pane.reset();
    fake->setDeviceHandle(nullptr);
    BSRelease(handle);
    QLocale::setDefault(QLocale::system());
  }
  void setDisks(wb::Ref<wb::Array> disks) { fake->setValueForCode('MaSt', disks); }
  // Imitates a read of the device: the loaded flag is down while the values come in and goes up
  // afterwards. setDisks() changes just the fake's value, so tests follow it with load() to bring
  // the new disks into the pane.
  void load() {
    WBDisksModel* model = pane->disksModel();
    model->setDataLoaded(false);
    model->loadData();
    model->setDataLoaded(true);
  }
  Ui::WBDisksViewControllerFancy& ui() { return pane->ui(); }
  void selectPartition(int row) { ui().disksTableView->selectRow(row); }
  // The alert or sheet put up last.
  QDialog* lastSheet() { return presenter.presented.empty() ? nullptr : presenter.presented.back().sheet; }
  // Null when nothing was presented or when the newest sheet is not an alert, such as the archive
  // or erase sheet.
  WBAlert* lastAlert() { return qobject_cast<WBAlert*>(lastSheet()); }
  // Turns a return code into a button index by its distance from the first code: the first button
  // is 0, the second 1. The ASSERT leaves just this helper, so the calling test goes on after a
  // failure.
  void answer(int code) {
    WBAlert* alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    alert->buttons()[static_cast<size_t>(code - kAlertFirstButtonReturn)]->click();
  }
  // The destination menu's items: title and whether it can be chosen.
  std::vector<std::pair<std::string, bool>> destinations() {
    // QComboBox has no query for whether an item is enabled; that state sits in its item model,
    // which has to be a QStandardItemModel for the cast to succeed.
    QComboBox* menu = pane->archiveUi().archiveSheetDestinationMenu;
    auto* items = qobject_cast<QStandardItemModel*>(menu->model());
    std::vector<std::pair<std::string, bool>> found;
    for (int i = 0; i < menu->count(); ++i) found.emplace_back(menu->itemText(i).toStdString(), items->item(i)->isEnabled());
    return found;
  }
  // Keeps task requests and drops other kinds of write from the log, so an empty result means no
  // task was asked for, not that nothing was written.
  std::vector<std::string> tasks() const {
    std::vector<std::string> names;
    for (const auto& write : fake->writeLog()) {
      if (write.kind == FakeSetupController::Write::Kind::Task) names.push_back(write.key);
    }
    return names;
  }

  // Members are destroyed in reverse order, so the presenter and host, declared first, exist
  // before the pane is made and after it is gone.
  RecordingSheetPresenter presenter;
  RecordingUIHost host;
  std::shared_ptr<FakeSetupController> fake;
  wb::Ref<wb::Dictionary> record;
  BSRef handle = nullptr;
  WBBaseModel base;
  WBNetworkModel network;
  std::unique_ptr<WBDisksViewController> pane;
};

}  // namespace

// Adding needs file sharing to be on; deleting and editing need a selected account as well.
TEST_F(DisksPaneTest, AccountButtonsFollowFileSharingAndTheSelection) {
  EXPECT_TRUE(pane->enableAddButton());
  EXPECT_FALSE(pane->enableDeleteButton());  // nothing selected
  ui().accountsTable->selectRow(1);
  EXPECT_TRUE(pane->enableDeleteButton());
  EXPECT_TRUE(pane->enableEditButton());
  EXPECT_TRUE(ui().accountsDeleteButton->isEnabled());

  pane->disksModel()->setEnableFileSharing(false);  // whatever the selection
  EXPECT_FALSE(pane->enableAddButton());
  EXPECT_FALSE(pane->enableDeleteButton());
  EXPECT_FALSE(pane->enableEditButton());
  EXPECT_FALSE(ui().accountsAddButton->isEnabled());
  EXPECT_FALSE(ui().fileSharingPopUp->isEnabled());

  pane->disksModel()->setEnableFileSharing(true);
  // Row 0 is anna, so finding ben at index 0 afterwards shows that the selected account went and
  // not simply the last one.
  ui().accountsTable->selectRow(0);
  pane->deleteFileSharingAccount();
  ASSERT_EQ(pane->disksModel()->accountList().size(), 1);
  EXPECT_EQ(pane->disksModel()->accountList()[0]->accountName(), "ben");
  EXPECT_TRUE(pane->disksModel()->modelChanged());
  EXPECT_EQ(pane->accountsTable()->rowCount({}), 1);
}

TEST_F(DisksPaneTest, TheAccountSheetSavesOnlyACompleteAccount) {
  // Typed keys need a shown, active window, so the pane's view is lent to one for the length of
  // the test.
  QWidget window;
  window.resize(620, 520);
  pane->view()->setParent(&window);
  ASSERT_TRUE(ShowActive(&window));
  ui().accountsAddButton->click();
  auto* sheet = qobject_cast<WBFileSharingAccountViewController*>(pane->accountSheet());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->isUp());
  ASSERT_EQ(pane->disksModel()->accountList().size(), 3);  // added in place, taken back on Cancel
  Ui::WBFileSharingAccountViewController& form = sheet->ui();
  ASSERT_EQ(form.accessPopup->count(), 3);
  EXPECT_EQ(form.accessPopup->itemText(2), "Not allowed");
  // Save waits for a name and two equal passwords.
  struct Step {
    QLineEdit* field;
    const char* typed;
    bool save;
  };
  // keyClicks adds to what the field already holds. The verify field reads "c-pas", which differs
  // from the password, until the single "s" makes it "c-pass" and enables OK.
  const Step steps[] = {{form.nameField, "cleo", false},
                        {form.passwordField, "c-pass", false},
                        {form.verifyField, "c-pas", false},
                        {form.verifyField, "s", true}};
  EXPECT_FALSE(form.okButton->isEnabled());
  for (const Step& step : steps) {
    QTest::keyClicks(step.field, step.typed);
    EXPECT_EQ(form.okButton->isEnabled(), step.save) << step.typed;
  }
  // The name takes no "/" or ":" and at most 27 characters.
  QTest::keyClicks(form.nameField, "/:" + QString(30, 'x'));
  // The limit counts accepted characters: "cleo" is 4, so 23 of the 30 typed x's fit to make 27,
  // and the refused "/" and ":" take up no room.
  EXPECT_EQ(form.nameField->text(), "cleo" + QString(23, 'x'));
  form.accessPopup->setCurrentIndex(1);
  SaveScreenshot("disks-account-sheet", sheet->sheet()->grab().toImage());
  form.okButton->click();
  QCoreApplication::processEvents();
  // Still three: saving keeps the account that was added when the sheet opened and does not append
  // a second one.
  ASSERT_EQ(pane->disksModel()->accountList().size(), 3);
  const WBFileSharingAccount* added = pane->disksModel()->accountList()[2];
  EXPECT_EQ(added->accountName(), "cleo" + QString(23, 'x'));
  EXPECT_EQ(added->accountPassword(), "c-pass");
  EXPECT_EQ(added->fileSharingAccess(), 1);
  // A new account has no UUID, whereas an edited one keeps the UUID it came with, as checked
  // further down.
  EXPECT_TRUE(added->uuid().isNull());
  EXPECT_TRUE(pane->disksModel()->modelChanged());
  EXPECT_EQ(pane->accountsTable()->rowCount({}), 3);

  // Editing works on a copy: Cancel leaves the account, Save puts the copy in its place.
  ui().accountsTable->selectRow(0);
  ui().accountsEditButton->click();
  sheet = qobject_cast<WBFileSharingAccountViewController*>(pane->accountSheet());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(sheet->editsCopy());
  EXPECT_EQ(sheet->ui().nameField->text(), "anna");
  EXPECT_TRUE(sheet->ui().okButton->isEnabled());
  sheet->ui().nameField->setText("annie");
  sheet->ui().cancelButton->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(pane->disksModel()->accountList()[0]->accountName(), "anna");
  ui().accountsEditButton->click();
  // The sheet is asked for again at each opening; the pointer from the cancelled one is not
  // reused.
  sheet = qobject_cast<WBFileSharingAccountViewController*>(pane->accountSheet());
  ASSERT_NE(sheet, nullptr);
  sheet->ui().nameField->setText("annie");
  sheet->ui().okButton->click();
  QCoreApplication::processEvents();
  // The count and ben's unchanged place show that the edited copy replaced anna at index 0 instead
  // of being added at the end.
  ASSERT_EQ(pane->disksModel()->accountList().size(), 3);
  EXPECT_EQ(pane->disksModel()->accountList()[0]->accountName(), "annie");
  EXPECT_EQ(pane->disksModel()->accountList()[0]->uuid(), QByteArray(16, char(0xA0)));  // still the device's account
  EXPECT_EQ(pane->disksModel()->accountList()[1]->accountName(), "ben");
  // A QWidget deletes its children, so the view must leave the local window before that goes out
  // of scope; the pane still needs it.
  pane->view()->setParent(nullptr);
}

// The buttons are hidden, not just disabled, when the selected partition is on an external disk or
// the device lacks the capabilities.
TEST_F(DisksPaneTest, TaskButtonsShowOnlyForTheBuiltInPartition) {
  // A load selects the built-in partition.
  ASSERT_TRUE(ui().disksTableView->selectionModel()->isRowSelected(0, {}));
  EXPECT_FALSE(ui().eraseButton->isHidden());
  EXPECT_FALSE(ui().archiveButton->isHidden());
  selectPartition(1);
  EXPECT_TRUE(ui().eraseButton->isHidden());
  EXPECT_TRUE(ui().archiveButton->isHidden());
  selectPartition(0);
  EXPECT_FALSE(ui().eraseButton->isHidden());

  // Without the capabilities neither shows on the built-in partition either.
  fake->setDeviceHandle(nullptr);
  // The load makes the pane look at the capabilities again now that the controller has no handle.
  load();
  selectPartition(0);
  EXPECT_TRUE(ui().eraseButton->isHidden());
  EXPECT_TRUE(ui().archiveButton->isHidden());
  fake->setDeviceHandle(handle);

  // The partitions table shows the names and free space; the built-in name edits the disk's name.
  QAbstractTableModel* table = pane->partitionsTable();
  ASSERT_EQ(table->rowCount({}), 2);
  EXPECT_EQ(table->data(table->index(1, 1), Qt::DisplayRole).toString(), "Photos");
  EXPECT_FALSE(table->data(table->index(1, 2), Qt::DisplayRole).toString().isEmpty());
  // The external partition's name is read-only, while the same column in row 0 accepts an edit and
  // passes it on to the model.
  EXPECT_FALSE(table->flags(table->index(1, 1)) & Qt::ItemIsEditable);
  ASSERT_TRUE(table->setData(table->index(0, 1), "Renamed", Qt::EditRole));
  EXPECT_EQ(pane->disksModel()->internalDiskName(), "Renamed");
}

// Each row: the external disks beside a built-in partition that uses 400
// units; the destination menu's items and whether OK can be pressed.
TEST_F(DisksPaneTest, TheDestinationMenuOffersOnlyDisksThatCanTakeTheArchive) {
  // `offered` has one flag per menu item, including the placeholder shown when there is no
  // external disk, so that case expects {false} and not an empty list. The description is expected
  // exactly when nothing can be chosen.
  struct Case {
    const char* what;
    std::vector<wb::Ref<wb::Dictionary>> externals;
    std::vector<bool> offered;
    bool ok;
    bool descriptionShown;
  };
  // The limit is tested from both sides. Vault uses 400: Tight has 1000 - 599 = 401 free and is
  // refused, Roomy has 1000 - 598 = 402 and is accepted. Safe has ample room but is locked. Full
  // stays in the menu as a disabled item, so the choice has to move past index 0.
  const Case cases[] = {
      {"no external disk", {}, {false}, false, true},
      {"only a locked disk", {Disk(false, {Partition("Safe", 5000, 0, 2)}, true)}, {false}, false, true},
      {"one unit more free than used", {Disk(false, {Partition("Tight", 1000, 599, 2)})}, {false}, false, true},
      {"two units more", {Disk(false, {Partition("Roomy", 1000, 598, 2)})}, {true}, true, false},
      {"a full disk before a roomy one",
       {Disk(false, {Partition("Full", 500, 500, 2)}), Disk(false, {Partition("Roomy", 5000, 0, 3)})},
       {false, true},
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The built-in disk is the source in each case and gets no menu item, so the expected flags
    // line up with the external disks alone.
    std::vector<wb::Ref<wb::Dictionary>> disks = {Disk(true, {Partition("Vault", 1000, 400, 1)})};
    for (const auto& disk : c.externals) disks.push_back(disk);
    setDisks(Disks(disks));
    load();
    // Called directly because no sheet is up: the menu, OK button and description can be filled
    // without presenting anything.
    pane->populateArchiveDestinationMenu();
    const auto found = destinations();
    // Fatal on purpose, since the loop below uses one index for both lists.
    ASSERT_EQ(found.size(), c.offered.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].second, c.offered[i]) << found[i].first;
    EXPECT_EQ(pane->archiveUi().archiveSheetOK->isEnabled(), c.ok);
    EXPECT_EQ(pane->archiveUi().archiveSheetDescription->isHidden(), !c.descriptionShown);
    if (c.ok) {  // the chosen item can take the archive
      const int chosen = pane->archiveUi().archiveSheetDestinationMenu->currentIndex();
      ASSERT_GE(chosen, 0);
      EXPECT_TRUE(found[static_cast<size_t>(chosen)].second);
    }
  }
  // The texts: the locked disk and the single "nothing" item.
  setDisks(Disks({Disk(true, {Partition("Vault", 1000, 400, 1)}), Disk(false, {Partition("Safe", 5000, 0, 2)}, true)}));
  load();
  pane->populateArchiveDestinationMenu();
  EXPECT_EQ(destinations()[0].first, "Safe (locked)");
  setDisks(Disks({Disk(true, {Partition("Vault", 1000, 400, 1)})}));
  load();
  pane->populateArchiveDestinationMenu();
  EXPECT_EQ(destinations()[0].first, "No disk to archive to");
  EXPECT_FALSE(pane->archiveUi().archiveSheetDestinationMenu->isEnabled());
}

// Loading while the archive sheet is up refills its menu. The choice has to survive that by
// partition, and fall back when the partition is gone.
TEST_F(DisksPaneTest, AReloadKeepsTheChosenDestination) {
  setDisks(Disks({Disk(true, {Partition("Vault", 1000, 400, 1)}),
                  Disk(false, {Partition("First", 5000, 0, 2), Partition("Second", 5000, 0, 3)})}));
  load();
  pane->archiveButton();
  ASSERT_EQ(lastSheet(), pane->archiveSheet());
  EXPECT_TRUE(pane->archiveSheetShowing());
  SaveScreenshot("disks-archive-sheet", RenderOnTransparency(pane->archiveSheet()));
  QComboBox* menu = pane->archiveUi().archiveSheetDestinationMenu;
  EXPECT_EQ(menu->currentIndex(), 0);
  // Moves off the default, so a reload that went back to the first item would be noticed.
  menu->setCurrentIndex(1);
  load();  // the device was read again while the sheet is up
  ASSERT_EQ(menu->count(), 2);
  // Sizes in the fake are in units of 2^20 bytes: 5000 with none used is 5000 << 20 =
  // 5,242,880,000 bytes free. The expected text uses the same formatter, so the check does not
  // depend on its wording.
  EXPECT_EQ(menu->currentText().toStdString(), "Second (" + LocString_FileSizeDescription(5000ull << 20)->str() + " free)");
  // A destination that went away gives way to the first that can take the archive.
  setDisks(Disks({Disk(true, {Partition("Vault", 1000, 400, 1)}), Disk(false, {Partition("First", 5000, 0, 2)})}));
  load();
  EXPECT_EQ(menu->currentIndex(), 0);

  // Cancel ends it: no longer showing, no task.
  pane->archiveUi().archiveSheetCancel->click();
  EXPECT_FALSE(pane->archiveSheetShowing());
  QCoreApplication::processEvents();
  // The newest sheet is still the archive sheet, so no confirmation alert followed the Cancel.
  EXPECT_EQ(lastSheet(), pane->archiveSheet());
  EXPECT_TRUE(tasks().empty());
}

// Follows an archive from the sheet through its confirmation to the request. The alert's second
// button goes ahead; its first one cancels.
TEST_F(DisksPaneTest, AnArchiveConfirmedGoesToTheController) {
  pane->archiveButton();
  pane->archiveUi().archiveSheetOK->click();
  QCoreApplication::processEvents();  // the confirmation follows on the next pass
  WBAlert* alert = lastAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->messageText(), "Archive the disk?");
  answer(kAlertSecondButtonReturn);
  ASSERT_EQ(tasks(), std::vector<std::string>{"archiveDisk"});
  const wb::Dictionary* request = fake->writeLog().back().value->asDictionary();
  // The UUIDs are those given to Partition in SetUp: 1 for Vault as the source, 2 for Photos as
  // the destination.
  EXPECT_TRUE(request->get("srcUUID")->equals(*Uuid(1)));
  EXPECT_TRUE(request->get("dstUUID")->equals(*Uuid(2)));
  EXPECT_EQ(request->get("archiveName")->asString()->str(), "Vaultbox archive");
  EXPECT_TRUE(request->contains("message"));
}

TEST_F(DisksPaneTest, TheEraseSheetOffersFourMethodsAndGrowsForTheirDescriptions) {
  // The name field is filled from the model's disk name, so that is set to a known value before
  // the sheet opens.
  pane->disksModel()->setInternalDiskName("Vault");
  pane->eraseButton();
  ASSERT_EQ(lastSheet(), pane->eraseSheet());
  Ui::WBDisksEraseSheet& sheet = pane->eraseUi();
  ASSERT_EQ(sheet.eraseSheetMethod->count(), 4);
  EXPECT_EQ(sheet.eraseSheetMethod->itemText(0), "Quick Erase");
  EXPECT_EQ(sheet.eraseSheetMethod->currentIndex(), 0);
  EXPECT_EQ(sheet.eraseSheetName->text(), "Vault");
  // The first description needs two lines: the field and the sheet grew by the same height.
  const int grown = pane->eraseSheet()->height() - 170;
  EXPECT_GT(grown, 0);
  EXPECT_EQ(sheet.eraseSheetMethodDescription->height(), 18 + grown);
  EXPECT_GE(sheet.eraseSheetButtons->y(), sheet.eraseSheetMethodDescription->geometry().bottom());
  const QFont font = sheet.eraseSheetMethodDescription->font();
  // Measures the text wrapped at a width of 270, with 10000 as a height it will not reach, to show
  // that the field is tall enough to avoid cutting it off.
  EXPECT_GE(sheet.eraseSheetMethodDescription->height(),
            NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(sheet.eraseSheetMethodDescription->text(),
                                                                      270, 10000, &font)
                .height());
  // A choice from the menu shows its description.
  sheet.eraseSheetMethod->setCurrentIndex(2);
  // Qt emits `activated` for a user's choice and not for setCurrentIndex(), so the test sends the
  // signal itself.
  emit sheet.eraseSheetMethod->activated(2);
  EXPECT_EQ(sheet.eraseSheetMethodDescription->text(),
            "Writes over the whole disk seven times. This takes a long time.");
  SaveScreenshot("disks-erase-sheet", RenderOnTransparency(pane->eraseSheet()));

  sheet.eraseSheetName->setText("Fresh");
  sheet.eraseSheetOK->click();
  QCoreApplication::processEvents();
  ASSERT_NE(lastAlert(), nullptr);
  EXPECT_EQ(lastAlert()->messageText(), "Erase the disk?");
  ASSERT_EQ(lastAlert()->buttons().size(), 2u);
  EXPECT_NE(lastAlert()->findChild<QLabel*>("alertIcon"), nullptr);
  answer(kAlertSecondButtonReturn);
  ASSERT_EQ(tasks(), std::vector<std::string>{"eraseDisk"});
  const wb::Dictionary* request = fake->writeLog().back().value->asDictionary();
  // The menu index is passed on as the method: item 2, chosen above, arrives as 2.
  EXPECT_EQ(request->get("method")->asNumber()->int64Value(), 2);
  EXPECT_EQ(request->get("volumeName")->asString()->str(), "Fresh");
  EXPECT_TRUE(request->get("uuid")->equals(*Uuid(1)));
}

// Covers the two ways an erase comes to nothing after OK: the controller refuses the task, or the
// user cancels the confirmation.
TEST_F(DisksPaneTest, ARefusedTaskIsReportedAndNothingElseHappens) {
  fake->injectStatus(FakeSetupController::Operation::TaskEraseDisk, kMXPStatus_Busy);
  pane->eraseButton();
  pane->eraseUi().eraseSheetOK->click();
  QCoreApplication::processEvents();
  answer(kAlertSecondButtonReturn);
  // Has to be fetched again: the failure alert is a new one, put up after the confirmation was
  // answered. Its informative text is the bare status number.
  WBAlert* alert = lastAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->messageText(), "The disk couldn’t be erased.");
  EXPECT_EQ(alert->informativeText(), "-6709");

  // Cancelling the confirmation asks nothing.
  fake->clearWriteLog();
  pane->eraseButton();
  pane->eraseUi().eraseSheetOK->click();
  QCoreApplication::processEvents();
  answer(kAlertFirstButtonReturn);
  EXPECT_TRUE(tasks().empty());
}

// Walks one pane through the ways of turning the checkbox off. The order matters, because once the
// removal is confirmed the pane stops asking.
TEST_F(DisksPaneTest, TheRememberCheckboxAsksOnceAndNotWithTheOptionKey) {
  fake->setRememberDiskPassword(true);
  load();
  QCheckBox* remember = ui().fileSharingRememberPassword;
  ASSERT_TRUE(remember->isChecked());
  ASSERT_TRUE(pane->disksModel()->rememberPasswordInKeychain());

  // With Option held: off at once.
  host.modifiers.option = true;
  remember->click();
  EXPECT_TRUE(presenter.presented.empty());
  EXPECT_FALSE(pane->disksModel()->rememberPasswordInKeychain());
  // Option has to be released again, or the later clicks would skip the question too.
  host.modifiers.option = false;
  remember->click();  // on again asks nothing
  EXPECT_TRUE(pane->disksModel()->rememberPasswordInKeychain());

  // Without: "Keep Password" puts the checkbox back.
  remember->click();
  ASSERT_NE(lastAlert(), nullptr);
  EXPECT_EQ(lastAlert()->messageText(), "Remove the password from your keychain?");
  answer(kAlertFirstButtonReturn);
  EXPECT_TRUE(remember->isChecked());
  EXPECT_TRUE(pane->disksModel()->rememberPasswordInKeychain());
  // "Remove Password" clears it, and the pane does not ask again.
  remember->click();
  answer(kAlertSecondButtonReturn);
  EXPECT_FALSE(pane->disksModel()->rememberPasswordInKeychain());
  // The page for the base password has its own checkbox for the same flag, and it must follow.
  EXPECT_FALSE(ui().fileSharingUsingBasePasswordRememberPassword->isChecked());
  // The two clicks turn the checkbox on and off again. The second would bring up the alert if the
  // earlier confirmation were not remembered.
  const size_t asked = presenter.presented.size();
  remember->click();
  remember->click();
  EXPECT_EQ(presenter.presented.size(), asked);
  EXPECT_FALSE(pane->disksModel()->rememberPasswordInKeychain());
  EXPECT_FALSE(pane->disksModel()->modelChanged());  // the flag is no edit
}

TEST_F(DisksPaneTest, FileSharingOverAMappedPortAsksFirst) {
  auto entries = wb::Array::create();
  // One entry for each outcome: an active IPv4 mapping on the file sharing port 548, an active one
  // on another port, an IPv6 entry on 548, and an IPv4 mapping that is off.
  for (auto& entry : {Mapping("548", true), Mapping("80", true), Mapping("548", true, true), Mapping("22", false)}) {
    entries->append(entry);
  }
  network.setFirewallEntries(entries.get());
  const auto before = Mappings(network);
  ASSERT_EQ(before.size(), 4u);
  // SetUp loaded sharing as on, so it is turned off first to make the click an attempt to enable
  // it.
  pane->disksModel()->setEnableFileSharing(false);

  // Cancel: sharing stays off and the mappings are as they were, the conflicting one still on.
  ui().enableFileSharingCheckbox->click();
  ASSERT_NE(lastAlert(), nullptr);
  EXPECT_EQ(lastAlert()->messageText().toStdString(),
            LocString_FromTable("EnablingFileSharingPortConflict", "WaveboxSettings")->str());
  answer(kAlertFirstButtonReturn);
  EXPECT_FALSE(pane->disksModel()->enableFileSharing());
  EXPECT_FALSE(ui().enableFileSharingCheckbox->isChecked());
  EXPECT_EQ(Mappings(network), before);

  // Continue: the conflicting IPv4 mapping and every IPv4 one that is off go; IPv6 entries stay.
  ui().enableFileSharingCheckbox->click();
  answer(kAlertSecondButtonReturn);
  EXPECT_TRUE(pane->disksModel()->enableFileSharing());
  using Entry = std::tuple<std::string, bool, bool>;
  // From the four entries, IPv4 548 goes for the conflict and 22 for being off, leaving 80 and
  // IPv6 548 in their old order. The IPv6 one reads false because it carries no enabled flag.
  EXPECT_EQ(Mappings(network), (std::vector<Entry>{{"80", true, false}, {"548", false, true}}));

  // No conflict: nothing is asked.
  pane->disksModel()->setEnableFileSharing(false);
  const size_t asked = presenter.presented.size();
  ui().enableFileSharingCheckbox->click();
  EXPECT_EQ(presenter.presented.size(), asked);
  EXPECT_TRUE(pane->disksModel()->enableFileSharing());
}

// Methods 0, 1 and 2 stand for the accounts, disk password and base password pages. The link is
// checked both ways, from model to menu and from menu to model.
TEST_F(DisksPaneTest, TheMethodChoosesThePageAndFocusFollowsTheSetting) {
  QComboBox* methods = ui().fileSharingPopUp;
  ASSERT_EQ(methods->count(), 3);
  EXPECT_EQ(ui().fileSharingTabView->currentWidget(), ui().accountsPage);
  pane->disksModel()->setDiskSecurityMethod(1);
  EXPECT_EQ(ui().fileSharingTabView->currentWidget(), ui().diskPasswordPage);
  EXPECT_EQ(methods->currentData().toInt(), 1);
  methods->setCurrentIndex(2);  // the user's choice reaches the model
  EXPECT_EQ(pane->disksModel()->diskSecurityMethod().toInt(), 2);
  EXPECT_EQ(ui().fileSharingTabView->currentWidget(), ui().basePasswordPage);

  // A widget on a hidden page cannot take focus, so the disk password page has to be current
  // before its field is asked for.
  pane->disksModel()->setDiskSecurityMethod(1);
  QWidget window;
  pane->view()->setParent(&window);
  ASSERT_TRUE(ShowActive(&window));
  pane->focusOnControlForSetting("fssp");
  EXPECT_TRUE(ui().fileSharingPasswordField->hasFocus());
  pane->focusOnControlForSetting("MaSt");
  EXPECT_TRUE(ui().disksTableView->hasFocus());
  pane->focusOnControlForSetting("bsFS");
  // The table already had focus from the previous step, so this shows just that "bsFS" does not
  // move it elsewhere.
  EXPECT_TRUE(ui().disksTableView->hasFocus());
  QTest::keyClicks(ui().fileSharingPasswordField, "");
  ui().fileSharingPasswordField->setFocus();
  // The text must reach the model as it is typed: there is no Return key and no change of focus
  // before the check.
  QTest::keyClicks(ui().fileSharingPasswordField, "typed");
  EXPECT_EQ(pane->disksModel()->diskPassword(), "typed");
  pane->disksModel()->setDiskSecurityMethod(0);
  SaveScreenshot("disks-pane", pane->view()->grab().toImage());
  pane->view()->setParent(nullptr);
}

