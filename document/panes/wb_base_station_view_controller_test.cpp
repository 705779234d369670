/*
 * Drives the pane through its real widgets and actions over a fake device, and checks what reaches
 * the models, the selection and the recorded sheets. PaneFixture fills the fake with values, hangs
 * the pane's general model and two sibling models on one base model, then loads, so a test starts
 * from a loaded pane. Sheets and alerts land in a recording presenter, and a test answers an alert
 * by clicking its button. The device values have to be in the fake before the load.
 */
#include "document/panes/wb_base_station_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_network_model.h"
#include "document/records/wb_flnk_user_info.h"
#include "document/records/wb_port_mapping.h"
#include "document/sheets/equivalent_network_password_view_controller.h"
#include "document/sheets/sheets_test_support.h"
#include "document/sheets/wb_diags_and_usage_view_controller.h"
#include "document/sheets/wb_flnk_user_info_view_controller.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "testing/document_setup/fake_device_handle.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Without a status the key is left out of the dictionary, which is a different case from a stored
// 0: the search for a bad user skips an entry that has no status.
wb::Ref<wb::Dictionary> User(const char* name, std::optional<int> status) {
  auto user = wb::Dictionary::create();
  user->set("vantoID", wb::MakeString(name));
  if (status) user->set("status", wb::MakeNumber(*status));
  return user;
}

// A wireless model that counts its saves.
class CountingWirelessModel : public WBDataModel {
 public:
  // Reports success, so a caller that checks the result carries on; the count then shows that the
  // save was requested.
  bool saveData() override {
    ++saves;
    return true;
  }
  int saves = 0;
};

// The pane over a device with the online-account capability, in a document
// whose base model also holds a network model.
struct PaneFixture {
  // The users become the device's 'bsBT' array, in the order given, so a position in the vector is
  // the row in the pane's table. The base model is wired up before the load, and the setup
  // controller is set before loadData, which takes the values from it.
  explicit PaneFixture(std::vector<wb::Ref<wb::Dictionary>> users) : fake(FakeSetupController::create()) {
    fake->setValueForCode('syNm', wb::MakeString("Office"));
    fake->setValueForCode('syPW', wb::MakeString("device-pw"));
    auto list = wb::Array::create();
    for (auto& user : users) list->append(user);
    fake->setValueForCode('bsBT', list);
    base.setGeneral(pane.generalModel());
    base.setNetwork(&network);
    base.setWireless(&wireless);
    pane.generalModel()->setSetupController(fake);
    pane.generalModel()->loadData();
    pane.generalModel()->setDataLoaded(true);
    document.window.resize(640, 440);
    // The window becomes the view's parent and thus its Qt owner. It is declared before the pane,
    // so it outlives the pane.
    pane.view()->setParent(&document.window);
    pane.view()->resize(document.window.size());
  }
  ~PaneFixture() {
    // Runs before any member is destroyed, so objects waiting on deleteLater go while the pane,
    // the models and the presenter still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Null when nothing was presented, and also when the latest presentation is a sheet of another
  // class, since the cast then fails.
  WBAlert* lastAlert() const {
    return presenter.presented.empty() ? nullptr : qobject_cast<WBAlert*>(presenter.presented.back().sheet);
  }
  // Buttons count from 0. In both of the pane's questions used here, 0 backs out and 1 goes ahead.
  void answerAlert(int button) {
    WBAlert* alert = lastAlert();
    ASSERT_NE(alert, nullptr);
    alert->buttons()[size_t(button)]->click();
  }
  RecordingSheetPresenter presenter;
  RecordingUIHost host;
  RecordingSheetDocument document;
  // Declared ahead of the device handle, which is built from it; members are initialized in
  // declaration order.
  std::shared_ptr<FakeSetupController> fake;
  FakeDeviceHandle device{fake, {'nMBR', 'AnSt'}};
  WBBaseStationViewController pane;
  WBNetworkModel network;
  CountingWirelessModel wireless;
  // Declared last and so destroyed first, before the general, network and wireless models it was
  // given.
  WBBaseModel base;
};

TEST(BaseStationPane, RemovingTheStoredPasswordAsksUnlessOptionIsHeldOrItWasConfirmed) {
  PaneFixture f({});
  ASSERT_TRUE(ShowActive(&f.document.window));
  QCheckBox* remember = f.pane.baseStationPasswordRememberInKeychain();
  ASSERT_TRUE(remember->isChecked());
  SaveScreenshot("pane-BaseStation", f.document.window.grab().toImage());

  // "DontRemove" turns the box back on and leaves the flag.
  remember->click();
  // The click has already unchecked the box by the time the question is up, so backing out has to
  // restore the box as well as keep the model's flag. Both are checked below.
  ASSERT_NE(f.lastAlert(), nullptr);
  EXPECT_EQ(f.lastAlert()->messageText(), SheetDocument_DeskelText("KeychainRemoveAreYouSure"));
  f.answerAlert(0);
  EXPECT_TRUE(remember->isChecked());
  EXPECT_TRUE(f.pane.generalModel()->baseStationPasswordRememberInKeychain());

  // With Option held it goes without asking.
  f.host.modifiers.option = true;
  // One alert has been presented so far; the later counts are measured from this.
  const size_t alerts = f.presenter.presented.size();
  remember->click();
  EXPECT_EQ(f.presenter.presented.size(), alerts);
  EXPECT_FALSE(f.pane.generalModel()->baseStationPasswordRememberInKeychain());
  // Checks the box again, so that the next part starts from a stored password that can be removed.
  remember->click();
  EXPECT_TRUE(f.pane.generalModel()->baseStationPasswordRememberInKeychain());
  f.host.modifiers.option = false;

  // "Remove" applies, and later changes in this pane are not asked again.
  remember->click();
  f.answerAlert(1);
  EXPECT_FALSE(f.pane.generalModel()->baseStationPasswordRememberInKeychain());
  remember->click();
  remember->click();
  // Only the question answered with "Remove" was added, giving 2 in total. The two clicks after it
  // switch the flag on and off again without asking.
  EXPECT_EQ(f.presenter.presented.size(), alerts + 1);
  EXPECT_FALSE(f.pane.generalModel()->baseStationPasswordRememberInKeychain());
  // Whether the password is remembered is not a device setting that needs saving: after all these
  // switches the model still counts as unchanged.
  EXPECT_FALSE(f.pane.generalModel()->modelChanged());
}

TEST(BaseStationPane, RemoteAccessUsersAreShownButCannotBeAddedOrEditedHere) {
  PaneFixture f({User("ann@example.com", 0)});
  ASSERT_TRUE(ShowActive(&f.document.window));
  // The expectations below hold only while editing users is ruled out, so the test stops here
  // otherwise.
  ASSERT_FALSE(WBBaseStationViewController::editFLNKUsers());
  const QString deactivated =
      QString::fromStdString(LocString_FromTable("FLNKDeactivatedDescription", kStringTable_WaveboxSettings)->str());
  EXPECT_EQ(f.pane.flnkDescription()->text(), deactivated);
  EXPECT_TRUE(f.pane.flnkDescription()->isVisible());
  EXPECT_FALSE(f.pane.flnkUsersAddButton()->isEnabled());
  EXPECT_FALSE(f.pane.flnkUsersEditButton()->isEnabled());
  QTableView* table = f.pane.flnkUsersTableView();
  ASSERT_EQ(table->model()->rowCount(), 1);
  EXPECT_EQ(table->model()->index(0, 1).data().toString(), "ann@example.com");
  SaveScreenshot("pane-BaseStation-users", f.document.window.grab().toImage());
  const QRect row = table->visualRect(table->model()->index(0, 1));
  // A double click is the table's way to edit a user, and here it must open nothing. Its press
  // also selects the row, which the delete below works on.
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_TRUE(f.presenter.presented.empty());
  EXPECT_EQ(f.pane.openSheet(), nullptr);
  EXPECT_EQ(f.pane.toolTipForRow(0), "");
  // A row past the end of the one-user list gives an empty text, as does row 0 with its status of
  // 0.
  EXPECT_EQ(f.pane.toolTipForRow(5), "");

  // Delete removes the selected user and marks the model.
  EXPECT_TRUE(f.pane.flnkUsersDeleteButton()->isEnabled());
  f.pane.flnkUsersDeleteButton()->click();
  EXPECT_TRUE(f.pane.generalModel()->users().isEmpty());
  EXPECT_TRUE(f.pane.generalModel()->modelChanged());
}

// The UDP ports go under a different key for IPv6 than for IPv4, so the flag decides both the kind
// of entry and where its ports are stored.
wb::Ref<wb::Dictionary> Mapping(const char* name, bool enabled, const char* udp, bool ipv6 = false) {
  auto entry = wb::Dictionary::create();
  entry->set(kFirewallEntryKey_Description, wb::MakeString(name));
  entry->set(kFirewallEntryKey_IsIPv6, wb::MakeBoolean(ipv6));
  entry->set(kFirewallEntryKey_Enabled, wb::MakeBoolean(enabled));
  entry->set(ipv6 ? kFirewallEntryKey_UDPPorts : kFirewallEntryKey_UDPPublicPorts, wb::MakeString(udp));
  return entry;
}

// Keeps the order of the list, so comparisons also catch entries that were moved.
std::vector<std::string> Descriptions(const WBNetworkModel& network) {
  std::vector<std::string> names;
  for (const WBPortMapping* mapping : network.portMappingList()) names.push_back(mapping->description().toStdString());
  return names;
}

TEST(BaseStationPane, TheFirstUserClearsThePortsTheServiceNeeds) {
  PaneFixture f({User("ann@example.com", 0)});
  // The first two are enabled on the ports in question, 500 and 4500. "games" is enabled on an
  // unrelated port, "old" is a disabled IPv4 entry, and "v6-off" names port 500 but is disabled
  // and IPv6.
  auto entries = wb::Array::create();
  entries->append(Mapping("vpn", true, "500"));
  entries->append(Mapping("nat-t", true, "4500"));
  entries->append(Mapping("games", true, "3074"));
  entries->append(Mapping("old", false, "27015"));
  entries->append(Mapping("v6-off", false, "500", true));
  f.network.setFirewallEntries(entries.get());

  // The list emptied in this window, the next add asks first.
  f.pane.flnkUsersTableView()->selectRow(0);
  f.pane.removeFLNKUserInfo();
  ASSERT_TRUE(f.pane.generalModel()->users().isEmpty());
  // Called directly because the add button is disabled on this platform; the action itself still
  // runs.
  f.pane.addFLNKUserInfo();
  ASSERT_NE(f.lastAlert(), nullptr);
  EXPECT_EQ(f.pane.openSheet(), nullptr);
  // Cancel: the mappings stay as they were, no sheet.
  f.answerAlert(0);
  EXPECT_EQ(Descriptions(f.network), (std::vector<std::string>{"vpn", "nat-t", "games", "old", "v6-off"}));
  EXPECT_EQ(f.pane.openSheet(), nullptr);

  // Cancelling added no user, so the list is still empty and the same question comes up again.
  f.pane.addFLNKUserInfo();
  f.answerAlert(1);  // "kContinue"
  // Besides the two conflicting entries, the disabled IPv4 entry "old" is dropped, though its port
  // 27015 is not in conflict. The disabled IPv6 entry stays.
  EXPECT_EQ(Descriptions(f.network), (std::vector<std::string>{"games", "v6-off"}));
  ASSERT_NE(f.pane.openSheet(), nullptr);
  auto* sheet = qobject_cast<WBFLNKUserInfoViewController*>(f.pane.openSheet().data());
  ASSERT_NE(sheet, nullptr);
  // The new user is in the list while its sheet is open, and cancelling the sheet takes it out
  // again.
  EXPECT_EQ(f.pane.generalModel()->users().size(), 1);  // the new entry, in place
  sheet->cancelSheet();
  EXPECT_TRUE(f.pane.generalModel()->users().isEmpty());

  // A second user is never checked.
  PaneFixture two({User("ann@example.com", 0)});
  // The array can be reused with its conflicts intact, because the question switches entries off
  // in its own copy. One user is already present, so enabled mappings on 500 and 4500 raise no
  // question.
  two.network.setFirewallEntries(entries.get());
  two.pane.addFLNKUserInfo();
  EXPECT_EQ(two.lastAlert(), nullptr);
  ASSERT_NE(two.pane.openSheet(), nullptr);
  two.pane.openSheet()->cancelSheet();
}

TEST(BaseStationPane, FocusOnTheUsersSelectsTheFirstUserWithAStatusASecondLater) {
  ManualClock clock;
  PaneFixture f({User("ann@example.com", std::nullopt), User("bob@example.com", 2), User("eve@example.com", 0)});
  ASSERT_TRUE(ShowActive(&f.document.window));
  f.pane.focusOnControlForSetting("bsBT");
  EXPECT_TRUE(f.pane.flnkUsersScrollView()->hasFocus());
  // Events are processed with the clock standing still, to show that the selection waits for the
  // delay and not just for the next turn of the loop.
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.pane.flnkUsersController()->selectionIndexes().isEmpty());
  clock.advance(std::chrono::seconds(1));
  // Advancing the clock makes the timer due, but the main loop has to run for it to fire. The five
  // seconds only bound the real waiting time.
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return !f.pane.flnkUsersController()->selectionIndexes().isEmpty(); },
                                       std::chrono::seconds(5)));
  // Row 0 has no status and is passed over; row 1 has status 2 and is taken before row 2 is
  // reached.
  EXPECT_EQ(f.pane.flnkUsersController()->selectionIndexes(), QList<int>{1});

  f.pane.focusOnControlForSetting("syPW");
  EXPECT_TRUE(f.pane.baseStationPassword()->hasFocus());
  f.pane.focusOnControlForSetting("bsWC");
  EXPECT_TRUE(f.pane.allowSetupOverWAN()->hasFocus());
  EXPECT_EQ(f.pane.controlForSetting("auNP"), nullptr);

  // Only one user and none with a status: that one.
  PaneFixture one({User("ann@example.com", std::nullopt)});
  // Called directly, so the selection is made at once, with no delay to wait out.
  one.pane.showBadFLNKUser();
  EXPECT_EQ(one.pane.flnkUsersController()->selectionIndexes(), QList<int>{0});
}

TEST(BaseStationPane, ShowPasswordsSavesTheWirelessModelFirst) {
  PaneFixture f({});
  QObject document;
  // The pane reaches the base model, and through it the wireless model, by this property of the
  // general model's document. The value is stored as a plain QObject pointer.
  document.setProperty("baseModel", QVariant::fromValue<QObject*>(&f.base));
  f.pane.generalModel()->setDocument(&document);
  f.pane.showPasswords();
  EXPECT_EQ(f.wireless.saves, 1);
  ASSERT_NE(f.pane.passwordsPanel(), nullptr);
  EXPECT_FALSE(f.presenter.presented.empty());
  EXPECT_EQ(f.presenter.presented.back().sheet, f.pane.passwordsPanel()->sheetWindow());
  // The local document is destroyed before the fixture, so the model has to let go of it first.
  f.pane.generalModel()->setDocument(nullptr);
}

TEST(BaseStationPane, TheDiagnosticsRequestOpensTheSheetAndACancelRollsBack) {
  PaneFixture f({});
  // Setting the flag works as a request: when the setter returns, the sheet is already open and
  // the flag reads false again.
  f.pane.generalModel()->setShowAnonymousStatsUI(true);
  EXPECT_FALSE(f.pane.generalModel()->showAnonymousStatsUI());
  ASSERT_NE(f.pane.openSheet(), nullptr);
  // Opening the sheet pushed one snapshot of the settings; the cancel has to use it up, bringing
  // the depth back to 0, and leave the model unchanged.
  EXPECT_EQ(f.fake->snapshotDepth(), 1);
  f.pane.openSheet()->cancelSheet();
  EXPECT_EQ(f.fake->snapshotDepth(), 0);
  EXPECT_FALSE(f.pane.generalModel()->modelChanged());
}

}  // namespace
