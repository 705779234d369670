/*
 * Drives the summary popover's controller against recording doubles of the desktop, the sheets,
 * the documents and the popover's host, then checks the laid-out widgets and the recorded calls. A
 * test that needs problems, clients or setting values puts them into station before make() and
 * view(), because lists and widths are laid out when the view is set up. Later changes also go
 * into station and reach the widgets through settingsChangedStatus() or the model's loadData().
 * Positions are compared in bottom-left coordinates, partly against a fresh copy of the form.
 * Preferences, the default locale and the internet check are process-wide, so the tests that set
 * them reset them at their end.
 */
#include "app/mainwindow/wb_small_summary_view_controller.h"

#include "app/mainwindow/wb_small_summary_test_support.h"
#include "app/uikit/bottom_left_geometry.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "document/sheets/confirmation_sheets.h"
#include "host/prefs/preferences.h"
#include "host/runtime/clock.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"
#include "update/update_test_support.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace summary_popover_test;

namespace {

// Expected texts come from the same string table the controller's texts are compared with, so the
// tests hold no wording of their own. The result depends on the preferred language, which SetUp
// pins.
QString Deskel(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str()); }

// Height of the view's lower edge above the lower edge of its parent: a view 20 high whose top is
// 70 below the top of a parent 100 high gives 10. Adding the view's height gives its upper edge.
int BottomLeftY(const QWidget* view) { return BottomLeftGeometry_Frame(view).y(); }

class SummaryPopoverTest : public ::testing::Test {
 protected:
  // The language is pinned before a controller or form exists, so text widths and table lookups do
  // not depend on the machine's settings.
  void SetUp() override { UILayout_SetPreferredLanguages(QStringList{QStringLiteral("en")}); }
  void TearDown() override {
    // The controller goes first, while the language is still pinned and the station and host it
    // refers to are alive.
    summary.reset();
    UILayout_SetPreferredLanguages(std::nullopt);
  }
  // Replaces the controller of an earlier call, which is destroyed. References to that controller
  // or its ui() are dead afterwards, so a test that calls this twice keeps them in an inner scope.
  WBSmallSummaryViewController& make() {
    summary = station.makeController(&host);
    return *summary;
  }
  // The view's height from the form, before any rule moved it.
  static int FormHeight() {
    // The form is set up on a plain widget without a controller, so no layout rule has touched its
    // height.
    QWidget form;
    Ui::WBSmallSummaryViewControllerFancy ui;
    ui.setupUi(&form);
    return form.height();
  }

  RecordingUIHost desktop;
  RecordingSheetPresenter sheets;
  SummaryStation station;
  RecordingHost host;
  // Declared last and so destroyed first: the controller keeps its host as a bare pointer and must
  // not outlive it.
  std::unique_ptr<WBSmallSummaryViewController> summary;
};

TEST_F(SummaryPopoverTest, TheListsTakeTheirRowsBelowTheVersionLineAndTheViewEndsBelowTheLowest) {
  // Without lists the view ends 8 points below the firmware line.
  {
    WBSmallSummaryViewController& bare = make();
    QWidget* view = bare.view();
    Ui::WBSmallSummaryViewControllerFancy& ui = *bare.ui();
    QWidget form;
    Ui::WBSmallSummaryViewControllerFancy formUi;
    formUi.setupUi(&form);
    const int formFirmwareY = BottomLeftY(formUi.firmwareVersionView);
    // The part of the form below the firmware line is cut off and replaced by a gap of 8, the
    // button row and another 8. With a form 300 high, the line at 100 and a button 20 high, that
    // is 300 - 100 + 8 + 20 + 8 = 236.
    EXPECT_EQ(view->height(), FormHeight() - formFirmwareY + 8 + ui.editButton->height() + 8);
    // The view is not on screen here, so isVisible() would be false for its children in any case;
    // isHidden() tells whether the list itself was hidden.
    EXPECT_TRUE(ui.problemsView->isHidden());
    EXPECT_TRUE(ui.connectedDevicesView->isHidden());
    EXPECT_EQ(BottomLeftY(ui.firmwareVersionView), 8);
  }
  station.setProblems({"waNI", "opNW", "rdNS"});
  station.setClients({"Laptop", "Phone"});
  WBSmallSummaryViewController& full = make();
  full.view();
  Ui::WBSmallSummaryViewControllerFancy& ui = *full.ui();
  // A row takes 14 points, so three problems make 42 and the two clients below make 28. The table
  // is exactly as high as its list and has nothing to scroll.
  EXPECT_EQ(ui.problemsView->height(), 42);
  EXPECT_EQ(ui.problemsTableView->height(), 42);
  // The problem list's upper edge is its y plus 42, so this is the gap between it and the version
  // line. The clients follow 9 points below the problems and end 9 above the bottom.
  EXPECT_EQ(BottomLeftY(ui.versionLabelTextField) - (BottomLeftY(ui.problemsView) + 42), 6);
  EXPECT_EQ(ui.connectedDevicesView->height(), 28);
  EXPECT_EQ(BottomLeftY(ui.problemsView) - (BottomLeftY(ui.connectedDevicesView) + 28), 9);
  EXPECT_EQ(BottomLeftY(ui.connectedDevicesView), 9);
  EXPECT_EQ(ui.problemsTableView->rowCount(), 3);
  // The buttons sit 9 points above the bottom, the scrolling content 8 above them.
  EXPECT_EQ(BottomLeftY(ui.editButton), 9);
  EXPECT_EQ(BottomLeftY(ui.deviceSummaryScrollView), 9 + ui.editButton->height() + 8);
}

TEST_F(SummaryPopoverTest, ALongNameWidensTheViewAndBothFirstColumnsByTheWholePointsItNeeds) {
  station.setProblems({"waNI"});
  station.setClients({"Laptop"});
  WBSmallSummaryViewController& controller = make();
  // The form's name field, 100 points wide, holds a name 12.x points wider.
  QWidget form;
  Ui::WBSmallSummaryViewControllerFancy formUi;
  formUi.setupUi(&form);
  const QFont font = formUi.baseStationName->font();
  QString name = QStringLiteral("Attic");
  qreal width = 0;
  // The width is unbounded, so the name is measured on one line, with the font and height of the
  // form's own field. The loop below adds one narrow letter at a time to pass the 12 extra points
  // by as little as possible.
  const auto measure = [&] {
    return NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(name, FLT_MAX, formUi.baseStationName->height(),
                                                                     &font).width();
  };
  while ((width = measure()) < formUi.baseStationName->width() + 12) name += QLatin1Char('i');
  station.controller->setValueForCode('syNm', Text(name.toUtf8().constData()));
  // The name has to be in the model before view() is called, since the width is fitted when the
  // view is set up.
  controller.dataModel()->loadData();
  // Fractions are dropped: a text 112.6 wide in a field of 100 gives 12. The loop stops at no less
  // than 12 points over a whole field width, so the floor cannot fall below 12.
  const int d = static_cast<int>(std::floor(width)) - formUi.baseStationName->width();
  ASSERT_GE(d, 12);
  QWidget* view = controller.view();
  Ui::WBSmallSummaryViewControllerFancy& ui = *controller.ui();
  // The view, the name field and both first columns must grow by the same d. This holds only while
  // the name is the text that needs the most room.
  EXPECT_EQ(view->width(), form.width() + d);
  EXPECT_EQ(ui.baseStationName->width(), formUi.baseStationName->width() + d);
  EXPECT_EQ(ui.problemsTableView->columnWidth(0), formUi.problemsTableView->width() + d);
  EXPECT_EQ(ui.connectedClientsTableView->columnWidth(0), formUi.connectedClientsTableView->width() + d);
}

TEST_F(SummaryPopoverTest, EditOpensTheDocumentAsASheetOrWithAltInACentredWindowOfItsOwn) {
  RecordingDocuments documents;
  station.controller->setHailnetRecordForTest(Dict({{"deviceID", Text("02:8D:00:00:00:01")}}));
  for (bool alt : {false, true}) {
    SCOPED_TRACE(alt ? "Alt" : "plain");
    // Set before the click, because the Option state decides between the sheet and the window of
    // its own.
    desktop.modifiers.option = alt;
    WBSmallSummaryViewController& controller = make();
    controller.view();
    Ui::WBSmallSummaryViewControllerFancy& ui = *controller.ui();
    // The popover must really be showing, or the check that the Edit button is not visible would
    // pass without the controller hiding it.
    host.shownPopover.setContentWidget(controller.view());
    host.shownPopover.showRelativeToRectOfViewPreferredEdge(QRect(10, 10, 20, 20), &host.window);
    controller.editButtonClicked();
    ASSERT_FALSE(documents.made.empty());
    RecordingDocument* document = documents.made.back();
    EXPECT_EQ(document->asSheet, !alt);
    EXPECT_EQ(document->setup, station.controller);
    EXPECT_EQ(document->id, "02:8D:00:00:00:01");
    EXPECT_EQ(document->loads, 1);
    EXPECT_FALSE(ui.editButton->isVisible());
    EXPECT_FALSE(ui.progressSpinner->isHidden());
    EXPECT_EQ(document->shows, 0) << "shown once its data is loaded";
    // The host serves both passes and its count carries on, so the dismissal is checked as a
    // difference.
    const int dismissed = host.dismissals;
    document->finishLoading();
    EXPECT_EQ(document->shows, 1);
    // A sheet is attached to the host's window; the separate window is shown on nothing.
    EXPECT_EQ(document->shownOn, alt ? nullptr : &host.window);
    EXPECT_EQ(host.dismissals, dismissed + 1);
    EXPECT_TRUE(ui.progressSpinner->isHidden());
    if (alt) {
      const QRect screen = document->window.screen()->availableGeometry();
      // Two points of tolerance, horizontal and vertical distance added, leave room for rounding
      // when a window or screen has an odd size.
      EXPECT_LE((document->window.frameGeometry().center() - screen.center()).manhattanLength(), 2);
    }
    // The second pass uses the same device ID. A document with that ID left open would be brought
    // forward instead, as the next test shows, and none would be made. The document pointer is not
    // used after this.
    documents.open.clear();
    host.shownPopover.setContentWidget(nullptr);
    summary.release();  // the popover owned its view
  }
}

TEST_F(SummaryPopoverTest, EditForAnOpenDocumentOnlyBringsItForward) {
  RecordingDocuments documents;
  station.controller->setHailnetRecordForTest(Dict({{"deviceID", Text("02:8D:00:00:00:01")}}));
  auto open = std::make_unique<RecordingDocument>();
  // The identifier equals the station's deviceID, which is how Edit finds that the document is
  // already open.
  open->setIdentifier("02:8D:00:00:00:01");
  documents.open.push_back(std::move(open));
  WBSmallSummaryViewController& controller = make();
  controller.view();
  controller.editButtonClicked();
  EXPECT_TRUE(documents.made.empty());
  EXPECT_EQ(host.dismissals, 1);
  // The popover is dismissed, yet show is not called again on a document that is already open.
  EXPECT_EQ(documents.open.front()->shows, 0);
}

TEST_F(SummaryPopoverTest, ProblemActionsIgnoreFixAndExplainTheItemsProblem) {
  RecordingDocuments documents;
  station.setProblems({"opNW"});
  WBSmallSummaryViewController& controller = make();
  controller.view();
  WBProblemCode* problem = controller.dataModel()->arrangedProblems().first();
  QAction item;
  // The problem is stored as a QObject pointer, the type a handler has to ask the variant for. The
  // handlers need only the item's data, so no menu has to be built or opened.
  item.setData(QVariant::fromValue<QObject*>(problem));

  controller.toggleIgnore(&item);
  // Ignoring marks the problem as changing; the test does not wait for the device to confirm it.
  EXPECT_TRUE(problem->changing());
  controller.showMoreInfo(&item);
  EXPECT_EQ(host.moreInfo, std::vector<uint32_t>{MXPCode("opNW")});
  controller.fixProblem(&item);
  ASSERT_EQ(documents.made.size(), 1u);
  // Fixing opens the settings document just as Edit does and hands it the problem's code, so the
  // document knows what to fix.
  EXPECT_EQ(documents.made[0]->problemToFix, MXPCode("opNW"));
  // Items without a problem, or with code 0, do nothing.
  QAction empty;
  controller.showMoreInfo(&empty);
  controller.fixProblem(&empty);
  EXPECT_EQ(host.moreInfo.size(), 1u);
  EXPECT_EQ(documents.made.size(), 1u);
}

// A restore waiting for its confirmation takes the Edit button away; its
// Cancel gives it back.
TEST_F(SummaryPopoverTest, TheApplicationDelegateDisablesAndEnablesEdit) {
  WBSmallSummaryViewController& controller = make();
  controller.view();
  controller.setEditButtonEnabled(false);
  EXPECT_FALSE(controller.ui()->editButton->isEnabled());
  // The controller's own flag has to follow the widget, so that both give the same answer about
  // the Edit button.
  EXPECT_FALSE(controller.showEditButton());
  controller.setEditButtonEnabled(true);
  EXPECT_TRUE(controller.ui()->editButton->isEnabled());
  EXPECT_TRUE(controller.showEditButton());
}

TEST_F(SummaryPopoverTest, WithoutRestartWarningsUpdateStartsTheFirstOfferedVersionAtOnce) {
  update_test::FeedWorld world;
  wb::Ref<wb::Array> entries = wb::Array::create();
  // Both versions are newer than the station's 7.9.1, so both are offered. The newest comes first
  // and is the one the Update button takes.
  for (const char* version : {"7.9.3", "7.9.2"}) {
    wb::Ref<wb::Dictionary> entry = update_test::FirmwareEntry(120, version, "79900.1");
    entry->set("location", Text(world.publicServer.url(std::string("/fw/") + version + ".basebinary").c_str()));
    entries->append(entry);
  }
  const double age = 10.0;
  // The cache is written before a controller is made, so the firmware menu can be filled from it
  // when the view is set up.
  world.writeCache(*Dict({{"firmwareUpdates", entries}}), &age);
  WBFirmwareUpdateTaskController::setInternetAvailableCheck([] { return false; });  // the task ends at its first step
  for (bool warn : {true, false}) {
    SCOPED_TRACE(warn ? "with the warning" : "without");
    // The preference is a negative one: true suppresses the restart warning, and null removes the
    // value so that the warning is back.
    wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning,
                                         warn ? nullptr : wb::MakeBoolean(true).get());
    // The presenter is shared by both passes; without clearing, the second would count the first
    // one's sheet.
    sheets.presented.clear();
    WBSmallSummaryViewController& controller = make();
    controller.view();
    Ui::WBSmallSummaryViewControllerFancy& ui = *controller.ui();
    ASSERT_EQ(ui.firmwareVersionView->firmwareMenu()->actions().size(), 4);  // two versions, a separator, "Other..."
    ui.firmwareUpdateButton->click();
    ASSERT_EQ(sheets.presented.size(), 1u);
    // The confirmation is a sheet of another class, so the cast yields null for it. An alert means
    // the task has already started and stopped at its internet check.
    auto* alert = qobject_cast<WBAlert*>(sheets.presented[0].sheet);
    if (warn) {
      EXPECT_EQ(alert, nullptr) << "the confirmation comes first";
    } else {
      ASSERT_NE(alert, nullptr);
      EXPECT_EQ(alert->messageText(), Deskel("SoftwareUpdateServerFailure"));
      // Its OK ends the task, which held itself while the alert was up.
      alert->done(kAlertFirstButtonReturn);
      // No event loop runs here, so objects waiting for deleteLater would stay alive; this deletes
      // them before the next steps.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  // Both settings outlive the test, so the preference is removed and the check replaced by an
  // empty one.
  wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr);
  WBFirmwareUpdateTaskController::setInternetAvailableCheck({});
}

TEST_F(SummaryPopoverTest, TheFirmwareLineShowsTheVersionsAndTheSourceVersionOnAClick) {
  WBSmallSummaryViewController& controller = make();
  controller.view();
  // The view argument may be null because the text depends on the state alone. States 0 and 1 have
  // a text and state 2 has none, which marks the end of the states.
  EXPECT_EQ(controller.wbFirmwareVersionViewStringForState(nullptr, 0), QStringLiteral("7.9.1"));
  EXPECT_EQ(controller.wbFirmwareVersionViewStringForState(nullptr, 1), QStringLiteral("79100.1"));
  EXPECT_EQ(controller.wbFirmwareVersionViewStringForState(nullptr, 2), std::nullopt);
  EXPECT_EQ(controller.ui()->version->text(), "7.9.1");
  EXPECT_EQ(controller.ui()->version->toolTip(), "7.9.1");
  // A new version while shown is fitted again.
  station.controller->setValueForCode('syVs', Text("7.10"));
  // Reloading the model is enough: the label is bound to it and needs no call on the controller.
  controller.dataModel()->loadData();
  EXPECT_EQ(controller.ui()->version->text(), "7.10");
}

TEST_F(SummaryPopoverTest, TheDeviceHoverWaitsOneSecondOnTheProgramClockAndCloses) {
  ManualClock clock;
  WBSmallSummaryViewController& controller = make();
  // view() has to come first, since ui() holds no widgets until the view is loaded.
  QWidget* name = controller.view() ? controller.ui()->baseStationName : nullptr;
  controller.mouseEnteredField(name);
  clock.advance(std::chrono::milliseconds(900));
  QCoreApplication::processEvents();
  controller.mouseExitedField(name);
  // 1.9 seconds have now passed since the pointer entered. A timer that survived the exit would
  // have fired, so the missing window shows that leaving cancelled it.
  clock.advance(std::chrono::seconds(1));
  QCoreApplication::processEvents();
  EXPECT_EQ(controller.hoverWindow(WBSmallSummaryViewController::Hover::Device), nullptr);

  controller.mouseEnteredField(name);
  clock.advance(std::chrono::seconds(1));
  // Advancing the clock makes the timer due, but the hover opens only once the event loop delivers
  // it. The 2000 are real milliseconds, an upper limit for that wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller.hoverWindow(WBSmallSummaryViewController::Hover::Device); }, 2000));
  EXPECT_TRUE(controller.hoverWindow(WBSmallSummaryViewController::Hover::Device)->isVisible());
  controller.mouseExitedField(name);
  EXPECT_EQ(controller.hoverWindow(WBSmallSummaryViewController::Hover::Device), nullptr);

  // Resigning active closes an open hover and cancels a pending one.
  controller.mouseEnteredField(name);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller.hoverWindow(WBSmallSummaryViewController::Hover::Device); }, 2000));
  // The clock is not advanced again, so the network hover stays pending while the device hover is
  // open, and one call has to deal with both.
  controller.mouseEnteredField(controller.ui()->networkName);
  controller.appWillBecomeInactive();
  EXPECT_EQ(controller.hoverWindow(WBSmallSummaryViewController::Hover::Device), nullptr);
  EXPECT_FALSE(controller.hoverTimerPending(WBSmallSummaryViewController::Hover::Network));
}

TEST_F(SummaryPopoverTest, TheHiddenSerialNumberCycleNeedsAltTheDefaultAndAnAmericanEnglishLocale) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  wb::Preferences::Standard().setValue("hiddenInfoOptions", wb::MakeBoolean(true).get());
  // Equal addresses give the cycle a single Wi-Fi step, so it has three positions: Ethernet, Wi-Fi
  // and serial number.
  station.controller->setValueForCode('bs5M', Text("02:8D:00:00:00:02"));  // one address for both radios
  WBSmallSummaryViewController& controller = make();
  controller.view();
  QLabel* serial = controller.ui()->serialNumber;
  QLabel* label = controller.ui()->serialNumberLabel;
  // Kept before the first click, because the cycle rewrites the label together with the value.
  const QString serialLabel = label->text();
  EXPECT_FALSE(controller.mouseUp(serial, false));
  std::vector<std::pair<QString, QString>> seen;
  // Four clicks on three positions: the third returns to the serial number and its own label, the
  // fourth shows Ethernet again.
  for (int click = 0; click < 4; ++click) {
    ASSERT_TRUE(controller.mouseUp(serial, true));
    seen.emplace_back(serial->text(), label->text());
  }
  const std::vector<std::pair<QString, QString>> expected = {
      {"02:8D:00:00:00:00", Deskel("ethernet")},
      {"02:8D:00:00:00:02", Deskel("wi-fi")},
      {"C86000000001", serialLabel},
      {"02:8D:00:00:00:00", Deskel("ethernet")}};
  EXPECT_EQ(seen, expected);
  // Only the territory changes here; Option and the preference still hold, so the refusal comes
  // from the locale alone.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  EXPECT_FALSE(controller.mouseUp(serial, true));
  QLocale::setDefault(QLocale::system());
  wb::Preferences::Standard().setValue("hiddenInfoOptions", nullptr);
  EXPECT_FALSE(controller.mouseUp(serial, true));
}

TEST_F(SummaryPopoverTest, TheListsFollowTheModelWhileThePopoverShows) {
  station.setProblems({"waNI", "opNW"});
  station.setClients({"Laptop"});
  WBSmallSummaryViewController& controller = make();
  controller.view();
  Ui::WBSmallSummaryViewControllerFancy& ui = *controller.ui();
  const int clientsY = BottomLeftY(ui.connectedDevicesView);
  int removed = 0, updated = 0;
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  const auto removedToken = center.addObserver(kWBProblemViewWillBeRemovedNotification, nullptr, {},
                                               [&](const wb::Notification&) { ++removed; });
  const auto updatedToken = center.addObserver(kWBProblemViewWillBeUpdatedNotification, nullptr, {},
                                               [&](const wb::Notification&) { ++updated; });

  station.setProblems({"waNI", "opNW", "rdNS"});
  // No settings dictionary is needed, because the reload reads the values from the station's setup
  // controller.
  controller.settingsChangedStatus(nullptr, kMXPStatus_NoError);
  EXPECT_EQ(updated, 1);
  EXPECT_EQ(ui.problemsView->height(), 42);
  // The third problem pushes the clients down, and the gap of 9 between the lists has to survive
  // that.
  EXPECT_EQ(BottomLeftY(ui.problemsView) - (BottomLeftY(ui.connectedDevicesView) + 14), 9);
  // The clients began 9 above the bottom, and a further problem row takes 14. That would put them
  // at 9 - 14 = -5, so the content grows by 5 and they end at 0.
  ASSERT_EQ(clientsY, 9);
  EXPECT_EQ(BottomLeftY(ui.connectedDevicesView), 0) << "the content grew by the 5 points the list lacked";

  station.setProblems({});
  controller.settingsChangedStatus(nullptr, kMXPStatus_NoError);
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(ui.problemsView->isHidden());
  // The clients, loaded again with the problems, lie 6 points below the version line.
  EXPECT_EQ(BottomLeftY(ui.versionLabelTextField) - (BottomLeftY(ui.connectedDevicesView) + 14), 6);
  // The content is never left shorter than the visible part of the scroll view, even after a list
  // has disappeared.
  EXPECT_EQ(ui.deviceSummaryView->height(), ui.deviceSummaryScrollView->contentsRect().height());

  station.setClients({"Laptop", "Phone", "Watch", "TV", "Tablet", "Printer", "Camera", "Speaker", "Fridge", "Lamp",
                      "Doorbell", "Console", "Thermostat", "Kettle", "Clock"});
  controller.settingsChangedStatus(nullptr, kMXPStatus_NoError);
  EXPECT_EQ(ui.connectedDevicesView->height(), 15 * 14);
  EXPECT_EQ(BottomLeftY(ui.connectedDevicesView), 0) << "the content grew to hold the list";
  station.setClients({});
  controller.settingsChangedStatus(nullptr, kMXPStatus_NoError);
  EXPECT_TRUE(ui.connectedDevicesView->isHidden());
  // The observers hold references to the local counters, so they are removed before those go out
  // of scope and before TearDown destroys the controller.
  center.removeObserver(removedToken);
  center.removeObserver(updatedToken);
}

}  // namespace

namespace {

QString Settings(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxSettings")->str()); }

TEST_F(SummaryPopoverTest, TheHoversShowTheRadiosSettingsAndTheDevicesAddresses) {
  // The radio says 36 and the settings key says 6. The two differ on purpose, so the text shows
  // which of them was used.
  station.controller->setValueForPath("WiFi.radios.[0].bsRC", Int(36));
  station.controller->setValueForKey("radioChannel2_4GHz", Int(6));
  station.controller->setValueForPath("WiFi.radios.[*].bsSM", Int(6));
  WBSmallSummaryViewController& controller = make();
  // The hover's values come from the settings and need no view, so view() is not called in this
  // test.
  WBSmallSummaryViewController::NetworkHoverValues network = controller.networkHoverValues();
  EXPECT_EQ(network.form, "WBNetworkInfoHover");
  EXPECT_EQ(network.channel24, Settings("bsRC.6")) << "the settings' channel in place of the radio's";
  EXPECT_EQ(network.security, Settings("bsSM.6"));
  EXPECT_TRUE(network.channel.isNull()) << "a value that cannot be read leaves its text unset";
  // The key still holds 6. The radio's 3000 wins over it, so the order is to look at the radio
  // first and then at the key.
  station.controller->setValueForPath("WiFi.radios.[0].bsRC", Int(3000));
  EXPECT_EQ(controller.networkHoverValues().channel24, Settings("bsRC.3000")) << "an off radio stays off";

  // The feature makes the station count as having two radios, which selects the other form. The
  // model is loaded again so that the values follow.
  station.controller->setFeature('sbDB');
  controller.dataModel()->loadData();
  const WBSmallSummaryViewController::DeviceHoverValues device = controller.deviceHoverValues();
  EXPECT_EQ(device.form, "WBDeviceInfoHover_SDB");
  EXPECT_EQ(device.ethernetID, "02:8D:00:00:00:00");
  // The single Wi-Fi address is the same as the 2.4 one, not the 5 one.
  EXPECT_EQ(device.wifiID, "02:8D:00:00:00:02");
  EXPECT_EQ(device.wifi_2_4_ID, "02:8D:00:00:00:02");
  EXPECT_EQ(device.wifi_5_ID, "02:8D:00:00:00:05");
  // Without a connection upstream there is no connection hover.
  EXPECT_EQ(controller.connectionHoverStatistics(), nullptr);
}

}  // namespace

namespace {

TEST_F(SummaryPopoverTest, TheFieldsShowTheDevicesTextsAsTheyStandAndFollowTheModel) {
  station.controller->setValueForCode('syNm', Text("<img src=\"/etc/passwd\"><b>Attic</b>"));
  WBSmallSummaryViewController& controller = make();
  controller.view();
  QLabel* name = controller.ui()->baseStationName;
  // A QLabel left at its default format would detect the tags and render them. Plain text shows
  // the name character for character.
  EXPECT_EQ(name->textFormat(), Qt::PlainText);
  EXPECT_EQ(name->text(), "<img src=\"/etc/passwd\"><b>Attic</b>");
  station.controller->setValueForCode('syNm', Text("Cellar"));
  station.controller->setValueForCode('sySN', Text("C86000000002"));
  controller.settingsChangedStatus(nullptr, kMXPStatus_NoError);
  // The same label object is read again: a reload updates the existing widgets and does not
  // rebuild the view.
  EXPECT_EQ(name->text(), "Cellar");
  EXPECT_EQ(controller.ui()->serialNumber->text(), "C86000000002");
}

}  // namespace
