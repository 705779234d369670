/*
 * Drives the Summary pane and the firmware update task from end to end without a real device or
 * server. A scripted controller supplies device values and logs writes, a loopback feed offers
 * firmware images, and recording hosts capture sheets and panels. Tests first set controller
 * values and offers, then call load(), which reads both into one pane; clicks, menu actions or
 * direct calls follow. The later tests skip the pane's own start path and run a task made by the
 * fixture, watching its progress sheet, an optional topology layer and the uploads in the
 * controller's log. Downloads and pauses need the main loop to be spun.
 */
#include "document/panes/wb_summary_view_controller.h"

#include "app/topoview/net_topo_object_layer.h"
#include "app/topoview/topo_badges.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/uikit_images.h"
#include "app/uikit/uikit_test_support.h"
#include "app/uikit/value_transformers.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/summary_test_controller.h"
#include "document/sheets/confirmation_sheets.h"
#include "document/transformers/wb_problem_gem_transformer.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_tasks.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/main_loop.h"
#include "ui_WBSummaryViewController.h"
#include "update/firmware_images.h"
#include "update/update_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionGraphicsItem>
#include <QStandardItemModel>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <fstream>

using namespace summary_test;
using update_test::FeedWorld;
using update_test::HTTPTestRoute;
using update_test::TestSigningKey;
using wb::Ref;

namespace {

// Expected texts come from the same string table as the interface, so rewording a string does not
// break a test. The resource folder must be set first, which SetUp does.
QString Deskel(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str()); }

// Builds a repeatable pattern whose 2048-byte blocks differ from their neighbours, so a lost or
// swapped block shows when an upload is compared with its source. Byte 1 is 7; byte 2048 is 0 ^ 1
// = 1, where byte 0 is 0. The pattern starts over after 512 KiB, when i >> 11 reaches 256 and its
// low byte is 0 again.
std::vector<uint8_t> Image(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 11));
  return bytes;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and a task
  // can read the whole file as soon as the function returns.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One pixel that is not fully transparent is enough. A null image has no rows and gives false, so
// a failed load counts as nothing drawn.
bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) != 0) return true;
    }
  }
  return false;
}

// The fixture of a document's Summary tab over the scripted controller; the
// feed world keeps the feed and its images on loopback with test keys.
class SummaryTabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    ValueTransformer_SetForName(kProblemGemTransformerName,
                                std::make_shared<WBProblemIgnoredValueToGemImageTransformer>());
    // The check reads the member at each call, so a test can switch the network off halfway, even
    // after the pane is loaded. It captures the fixture, which is why TearDown has to clear it.
    WBFirmwareUpdateTaskController::setInternetAvailableCheck([this] { return network; });
    // The record and the controller values below carry the same product and version. The offers
    // are made for product 120 too, so they apply to this device.
    ASSERT_EQ(BSCreateWithRecord(&device, Dict({{"syWV", Int(120)}, {"syVs", Text("7.9.1")}}).get()),
              kMXPStatus_NoError);
    controller = std::make_shared<SummaryController>();
    controller->setDeviceHandle(device);
    controller->setValueForCode('syWV', Int(120));
    controller->setValueForCode('syVs', Text("7.9.1"));
    controller->setValueForCode('srcv', Text("79100.1"));
    controller->setValueForCode('sySN', Text("C86000000001"));
    controller->setValueForPath("WiFi.radios.[0].raNm", Text("Home"));
    window.resize(600, 500);
    // A fresh feed without offers: no load starts a refresh in the background.
    offer({});
  }
  void TearDown() override {
    // A task a test left running lets go of itself as its end would.
    if (pane) made.push_back(pane->lastTask());
    // The list holds weak pointers, so a task that has already ended, or a null lastTask(), fails
    // to lock and is skipped. The locked pointer keeps the task alive while taskComplete() makes
    // it let go of itself.
    for (const auto& weak : made) {
      if (auto running = weak.lock()) running->taskComplete();
    }
    // The pane goes first, while the window that parents its view and the controller handed to its
    // model still exist.
    pane.reset();
    WBFirmwareUpdateTaskController::setInternetAvailableCheck({});
    // Preferences are shared by the whole process, so the suppressed warning set in one test would
    // otherwise change how the next one starts its updates.
    wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning, nullptr);
    controller.reset();
    // Balances BSCreateWithRecord in SetUp, after the fixture has dropped the controller that was
    // given the handle.
    BSRelease(device);
  }
  // Caches a fresh feed offering `versions` of product 120, each image at "/fw/<version>.basebinary".
  void offer(std::initializer_list<const char*> versions) {
    Ref<wb::Array> entries = wb::Array::create();
    for (const char* version : versions) {
      Ref<wb::Dictionary> entry = update_test::FirmwareEntry(120, version, "79900.1");
      // Points the entry at the loopback server. Offering a version does not serve its image: a
      // test that really downloads must also publish the same path.
      entry->set("location", Text(world.publicServer.url(std::string("/fw/") + version + ".basebinary").c_str()));
      entries->append(entry);
    }
    const double age = 10.0;
    // With no versions this still writes a cache, holding an empty list, so "no offers" is a known
    // answer and not a missing feed.
    world.writeCache(*Dict({{"firmwareUpdates", entries}}), &age);
  }
  WBSummaryViewController& load() {
    // The pane is made on the first call and kept, so a second call reloads the same pane. Values
    // and offers must be in place before the call, since loadData() is what picks them up. The
    // returned reference is good until TearDown.
    if (!pane) {
      pane = std::make_unique<WBSummaryViewController>();
      pane->view()->setParent(&window);
      pane->view()->show();
      pane->summaryModel()->setSetupController(controller);
    }
    pane->summaryModel()->loadData();
    return *pane;
  }
  // The uploads the controller was asked for.
  std::vector<const wb::Data*> uploads() const {
    std::vector<const wb::Data*> images;
    for (const auto& write : controller->writeLog()) {
      // Other logged writes, such as changed settings, are passed over. An upload without data
      // still adds a null entry, so the count stays right and a test can check the payload
      // separately. The pointers borrow from the log; use them before clearWriteLog().
      if (write.kind == FakeSetupController::Write::Kind::Task && write.key == "uploadFirmware") {
        images.push_back(write.value ? write.value->asData() : nullptr);
      }
    }
    return images;
  }
  // A progress report of the upload task as the setup controller hands it on.
  void report(WBFirmwareUpdateTaskController& task, uint32_t selector, double total, double current, bool complete) {
    Ref<wb::Dictionary> status = Dict({{kBSConfigurationFirmwareStatus_TotalBytesKey, wb::Number::create(total)},
                                       {kBSConfigurationFirmwareStatus_CurrentBytesKey, wb::Number::create(current)},
                                       {kBSConfigurationFirmwareStatus_UploadComplete, wb::MakeBoolean(complete)}});
    Ref<wb::Dictionary> params = Dict({{kBSAssistantProgressKey_DictionaryParameter, status}});
    // The delegate method is called directly, so a test sees the effect of one report at once and
    // chooses the selector and byte counts itself.
    task.settingsTaskProgressUpdatedTaskStatusParamDictForController(selector, 5, 0, params.get(), controller.get());
  }
  std::shared_ptr<WBFirmwareUpdateTaskController> task() {
    // Connects a task to the window and the controller but does not start it or give it a topology
    // layer. The fixture keeps a weak pointer, so it does not prolong the task's life and
    // isActive() and expiry stay meaningful.
    auto task = WBFirmwareUpdateTaskController::create();
    task->modalTaskController()->setHostingWindow(&window);
    task->setTargetSetupController(controller);
    made.push_back(task);
    return task;
  }
  WBAlert* lastAlert() const {
    // Searches from the newest sheet back and skips progress and confirmation sheets, which are
    // recorded in the same list. Null means no alert was found.
    for (auto it = sheets.presented.rbegin(); it != sheets.presented.rend(); ++it) {
      if (auto* alert = qobject_cast<WBAlert*>(it->sheet)) return alert;
    }
    return nullptr;
  }

  // The feed world, the recorders and the window are declared before the pane and the controller,
  // so they are destroyed after them.
  FeedWorld world;
  RecordingSheetPresenter sheets;
  RecordingUIHost desktop;
  QWidget window;
  bool network = true;
  BSRef device = nullptr;
  std::shared_ptr<SummaryController> controller;
  std::unique_ptr<WBSummaryViewController> pane;
  std::vector<std::weak_ptr<WBFirmwareUpdateTaskController>> made;  // by task() and the pane
};

TEST(ProblemGemImages, EachLoadsAtBothScalesAndIsDrawn) {
  for (const char* name : {"StatusLightGreenOnFlat", "StatusLightAmberOnFlat", "ProblemStatusGemGreen", "ProblemStatusGem"}) {
    SCOPED_TRACE(name);
    for (qreal scale : {1.0, 2.0}) {
      const QPixmap pixmap = UIKit_ImageNamed(QString::fromLatin1(name), scale);
      ASSERT_FALSE(pixmap.isNull());
      EXPECT_TRUE(HasInk(pixmap.toImage()));
    }
  }
  WBProblemIgnoredValueToGemImageTransformer gem;
  EXPECT_FALSE(gem.allowsReverseTransformation());
  // Text is not accepted as an ignored flag and gives an invalid value, whereas a bool and, below,
  // an integer are both converted.
  EXPECT_FALSE(gem.transformedValue(QStringLiteral("yes")).isValid());
  const QImage ignored = gem.transformedValue(true).value<QIcon>().pixmap(12, 12).toImage();
  const QImage active = gem.transformedValue(qint64(0)).value<QIcon>().pixmap(12, 12).toImage();
  ASSERT_FALSE(ignored.isNull());
  // Green for an ignored problem, amber for an active one.
  const QColor green = ignored.pixelColor(6, 6), amber = active.pixelColor(6, 6);
  // Compares channels at the centre of the 12 by 12 icon instead of exact colours, so the artwork
  // may change shade as long as green and amber stay distinguishable.
  EXPECT_GT(green.green(), green.red());
  EXPECT_GT(amber.red(), amber.blue());
}

TEST_F(SummaryTabTest, ASingleRadioShowsOneWirelessLineAndNoButtonWithoutNewerFirmware) {
  WBSummaryViewController& tab = load();
  Ui::WBSummaryViewController* ui = tab.ui();
  EXPECT_EQ(ui->wifi1Label->text(), Deskel("wi-fi_Label"));
  EXPECT_TRUE(ui->wifi2Label->isHidden());
  EXPECT_TRUE(ui->wifi2MACAddress->isHidden());
  EXPECT_TRUE(ui->wifi2Channel->isHidden());
  EXPECT_TRUE(tab.versionButton()->isHidden());
  // Without the button the version field takes the full width, ending at the same right edge as
  // the model name above.
  EXPECT_EQ(ui->versionValue->geometry().right(), ui->modelValue->geometry().right());
  EXPECT_EQ(ui->serialNumberValue->text(), "C86000000001");
  EXPECT_EQ(tab.title(), "Summary");
}

TEST_F(SummaryTabTest, NewerFirmwareShowsTheButtonBesideANarrowedField) {
  offer({"7.9.3", "7.9.2"});
  WBSummaryViewController& tab = load();
  QPushButton* button = tab.versionButton();
  ASSERT_FALSE(button->isHidden());
  // QRect::right() is x + width - 1, so adding 1 gives the first pixel after the field; the button
  // starts 8 pixels further on. A field at x 100 that is 120 wide has right() 219, which puts the
  // button at 228.
  EXPECT_EQ(tab.ui()->versionValue->geometry().right() + 1, button->x() - 8);
  EXPECT_EQ(button->toolTip(), Deskel("SoftwareUpdateUpdateToVersionButton").replace("%@", "7.9.3"));
  const QList<QAction*> items = tab.ui()->versionValue->menu()->actions();
  // Two versions, a separator and the entry for choosing a file. The versions keep the order of
  // the offer, so an item's position is also its firmware index.
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), "7.9.3");
  EXPECT_EQ(items[1]->text(), "7.9.2");
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), Deskel("Other..."));
}

TEST_F(SummaryTabTest, VersionClicksAlternateAndTheMenuOpensOnlyWithAlt) {
  // The window has to be shown because isVisible() is false for the children of a hidden one.
  window.show();
  WBSummaryViewController& tab = load();
  PopUpMenuClickableTextField* field = tab.ui()->versionValue;
  EXPECT_EQ(field->text(), QStringLiteral("7.9.1"));
  // Three clicks cover both directions: the first shows the source version, the second returns to
  // the firmware version and the third proves that the switch can be repeated.
  for (const char* expected : {"79100.1", "7.9.1", "79100.1"}) {
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(field->text(), QString::fromLatin1(expected));
  }
  EXPECT_FALSE(field->menu()->isVisible());
  // A press without a release is enough, since the menu opens on the press.
  QTest::mousePress(field, Qt::LeftButton, Qt::AltModifier, QPoint(2, 2));
  EXPECT_TRUE(field->menu()->isVisible());
  field->menu()->hide();
}

TEST_F(SummaryTabTest, TheProblemMenuFollowsTheRowClickedAndIgnoresThroughTheController) {
  // The two problems differ on purpose: the first cannot be ignored by the user, the second can.
  // Opening the menu on both shows that its state is rebuilt for the row clicked.
  controller->setValueForKey("problemCodes", Problems({"oTMP", "opNW"}));
  controller->setProblemState('oTMP', 1);  // ignored, yet not ignorable
  window.show();
  WBSummaryViewController& tab = load();
  ASSERT_FALSE(tab.statusView()->isHidden());
  EXPECT_EQ(tab.statusView()->parentWidget(), tab.dynamicView());
  EXPECT_EQ(tab.statusView()->y(), 0);
  MousyTableView* table = tab.statusTable();
  ASSERT_EQ(table->model()->rowCount(), 2);

  // Below the last row: no menu.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, table->viewport()->height() - 2));
  EXPECT_FALSE(tab.problemMenu()->isVisible());

  const QRect first = table->visualRect(table->model()->index(0, 1));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
  ASSERT_TRUE(tab.problemMenu()->isVisible());
  QAction* ignore = tab.problemMenuItem(kSummaryProblemMenuTag_Ignore);
  EXPECT_FALSE(ignore->isEnabled());
  // The stored state says ignored, but the check mark stays off because the problem is not
  // ignorable.
  EXPECT_FALSE(ignore->isChecked());
  EXPECT_FALSE(tab.problemMenuItem(kSummaryProblemMenuTag_MoreInfo)->isEnabled());
  EXPECT_EQ(tab.problemTitle()->text(), tab.summaryModel()->arrangedProblems()[0]->localizedProblemCode());
  // Closed here so that the next visibility check proves the second click opened the menu.
  tab.problemMenu()->hide();

  const QRect second = table->visualRect(table->model()->index(1, 1));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
  ASSERT_TRUE(tab.problemMenu()->isVisible());
  EXPECT_TRUE(ignore->isEnabled());
  EXPECT_FALSE(ignore->isChecked());
  tab.summaryModel()->setDataLoaded(true);
  // Created after loading, so the signals counted come from the toggle and not from filling the
  // table.
  QSignalSpy lights(table->model(), &QAbstractItemModel::dataChanged);
  ignore->trigger();
  tab.problemMenu()->hide();
  ASSERT_EQ(lights.count(), 1);  // the row's light, once
  EXPECT_EQ(lights.at(0).at(0).toModelIndex(), table->model()->index(1, 0));
  // State 1 means ignored. Toggling back writes 2, an explicit "not ignored", as the last line of
  // this test checks.
  EXPECT_EQ(controller->stateForProblem('opNW'), 1);
  EXPECT_TRUE(tab.summaryModel()->arrangedProblems()[1]->ignored());
  EXPECT_TRUE(tab.summaryModel()->modelChanged());
  ignore->trigger();  // the menu still carries the problem: back to not ignored
  EXPECT_EQ(controller->stateForProblem('opNW'), 2);
}

TEST_F(SummaryTabTest, ClientsFormAnOutlineBelowTheProblems) {
  controller->setValueForKey("problemCodes", Problems({"opNW"}));
  // Clients take two lookups: this list names each client by its hardware address, and the rows
  // stored under that address, "m1" here, hold its facts.
  controller->rows["connectedClientList"] =
      List({Dict({{"kSettingsSettingKey_Value", Text("")}, {"subPropertyInfo", Dict({{"macAddr", Text("m1")}})}})});
  controller->rows["m1"] = List({Dict({{"kSettingsSettingKey_LabelKey", Text("connectedClient.name")},
                                       {"kSettingsSettingKey_Value", Text("Laptop")},
                                       {"kSettingsSettingKey_UIType", Int(1)}})});
  window.show();
  WBSummaryViewController& tab = load();
  ASSERT_FALSE(tab.clientView()->isHidden());
  // The problem view sits at the top of the dynamic area, so the client view starts exactly where
  // that one ends.
  EXPECT_EQ(tab.clientView()->y(), tab.statusView()->height());
  QTreeView* outline = tab.clientTable();
  EXPECT_EQ(outline->indentation(), 6);
  ASSERT_EQ(outline->model()->rowCount(), 1);
  const QModelIndex client = outline->model()->index(0, 0);
  EXPECT_EQ(client.data().toString(), "Laptop");
  // The outline has six fact rows although the controller supplied just the name, so facts without
  // a value keep their place.
  EXPECT_EQ(outline->model()->rowCount(client), 6);
  // The client's row folds and unfolds its facts from the keyboard and the mouse.
  EXPECT_TRUE(outline->isExpanded(client));
  outline->setCurrentIndex(client);
  QTest::keyClick(outline->viewport(), Qt::Key_Left);
  EXPECT_FALSE(outline->isExpanded(client));
  QTest::keyClick(outline->viewport(), Qt::Key_Right);
  EXPECT_TRUE(outline->isExpanded(client));
  // A click on a fact selects its row.
  const QModelIndex fact = outline->model()->index(2, 1, client);
  // The client must be expanded at this point: a fact inside a folded client has an empty visual
  // rectangle and the click would miss it.
  QTest::mouseClick(outline->viewport(), Qt::LeftButton, Qt::NoModifier, outline->visualRect(fact).center());
  EXPECT_EQ(outline->currentIndex().parent(), client);
  SaveScreenshot(QStringLiteral("summary-tab"), tab.view()->grab().toImage());
}

TEST_F(SummaryTabTest, TheButtonAlwaysAsksForTheNewestAndTheMenuForItsItem) {
  offer({"7.9.3", "7.9.2"});
  WBSummaryViewController& tab = load();
  QMenu* menu = tab.ui()->versionValue->menu();
  // Highlighting records index 1. The button click that follows must still ask for index 0, so it
  // cannot be using this selection.
  tab.menuWillHighlightItem(menu->actions()[1]);
  EXPECT_EQ(tab.selectedFWIndex(), 1);
  tab.versionButton()->click();
  ASSERT_NE(tab.lastConfirmation(), nullptr);
  EXPECT_EQ(tab.lastConfirmation()->firmwareIndex(), 0);
  tab.lastConfirmation()->cancelSheet();
  EXPECT_EQ(tab.lastTask(), nullptr);  // a cancelled confirmation sends nothing

  // trigger() does not highlight the item, so index 1 comes from the highlight above. This also
  // shows that the button and the cancelled sheet left the selection alone.
  menu->actions()[1]->trigger();
  ASSERT_NE(tab.lastConfirmation(), nullptr);
  EXPECT_EQ(tab.lastConfirmation()->firmwareIndex(), 1);
  SaveScreenshot(QStringLiteral("summary-firmware-confirmation"), tab.lastConfirmation()->window()->grab().toImage());
  network = false;  // the task ends at its first step
  tab.lastConfirmation()->finishSheet();
  // The task outlives its failure because it stays active until its alert is answered, so the weak
  // pointer in the pane still locks.
  ASSERT_NE(tab.lastTask(), nullptr);
}

TEST_F(SummaryTabTest, WithoutRestartWarningsAMenuChoiceStartsAtOnce) {
  offer({"7.9.3"});
  wb::Preferences::Standard().setValue(kConfirmationSheetDefault_DontPerformBaseRestartWarning,
                                       wb::MakeBoolean(true).get());
  // Without a network the task stops at its first step. The alert checked below is then the
  // evidence that it started without a confirmation.
  network = false;
  WBSummaryViewController& tab = load();
  QMenu* menu = tab.ui()->versionValue->menu();
  // The highlight has to come first, because the triggered item takes its index from the last
  // highlighted one.
  tab.menuWillHighlightItem(menu->actions()[0]);
  menu->actions()[0]->trigger();
  EXPECT_EQ(tab.lastConfirmation(), nullptr);
  ASSERT_NE(tab.lastTask(), nullptr);
  ASSERT_NE(lastAlert(), nullptr);
  EXPECT_EQ(lastAlert()->messageText(), Deskel("SoftwareUpdateServerFailure"));
}

TEST_F(SummaryTabTest, TheFilePanelGoesThroughTheDesktopSeamToAFileConfirmation) {
  WBSummaryViewController& tab = load();
  QMenu* menu = tab.ui()->versionValue->menu();
  // An empty answer is how the recording host plays a cancelled panel.
  desktop.panelAnswer.clear();
  menu->actions().last()->trigger();
  EXPECT_EQ(tab.lastConfirmation(), nullptr);  // the panel was cancelled
  desktop.panelAnswer = QStringLiteral("/tmp/chosen.basebinary");
  menu->actions().last()->trigger();
  ASSERT_NE(tab.lastConfirmation(), nullptr);
  EXPECT_EQ(tab.lastConfirmation()->firmwareFile(), desktop.panelAnswer);
  // A file confirmation carries a path in place of an index, and this constant marks it as not
  // coming from the feed.
  EXPECT_EQ(tab.lastConfirmation()->firmwareIndex(), ConfirmFirmwareUpdateViewController::kNoFirmwareIndex);
}

// What a confirmation sends its context.
class RecordingTarget : public QObject, public WBFirmwareUpdateTarget {
 public:
  // Calls are appended in order, so a repeated or unwanted call shows up as an extra entry.
  void updateFirmwareByIndex(int64_t index) override { indexes.push_back(index); }
  void updateFirmwareByURL(const QString& path) override { paths.push_back(path); }
  std::vector<int64_t> indexes;
  std::vector<QString> paths;
};

TEST_F(SummaryTabTest, AConfirmedFileConfirmationSendsTheFileAndACancelledOneNothing) {
  RecordingTarget target;
  // A negative index and, below, an empty path are refused: no confirmation is made and the target
  // hears nothing.
  EXPECT_EQ(ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(&window, -1,
                                                                                                            &target),
            nullptr);
  EXPECT_EQ(ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(&window, {},
                                                                                                           &target),
            nullptr);
  ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(&window, "/a", &target)
      ->cancelSheet();
  ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareFileContextInfo(&window, "/b", &target)
      ->finishSheet();
  ConfirmFirmwareUpdateViewController::confirmFirmwareUpdateViewControllerFirmwareIndexContextInfo(&window, 2, &target)
      ->finishSheet();
  // One path and one index remain: "/a" was cancelled, and the two refused requests added nothing.
  EXPECT_EQ(target.paths, std::vector<QString>{QStringLiteral("/b")});
  EXPECT_EQ(target.indexes, std::vector<int64_t>{2});
}

TEST_F(SummaryTabTest, WithoutANetworkTheTaskEndsAtOnceAndTheLayerKeepsItsLabel) {
  network = false;
  NetTopoObjectLayer layer;
  layer.setSecondaryLabel(QStringLiteral("Attic"));
  auto update = task();
  update->setTargetTopoObject(&layer);
  Ref<wb::Dictionary> entry = update_test::FirmwareEntry(120, "7.9.3", nullptr);
  EXPECT_EQ(update->startDownloadAndInstallForDevice(entry.get()), kWBFirmwareUpdateStatus_NoNetwork);
  ASSERT_NE(update->errorAlert(), nullptr);
  EXPECT_EQ(update->errorAlert()->messageText(), Deskel("SoftwareUpdateServerFailure"));
  EXPECT_FALSE(update->modalTaskController()->isUp());
  // The task stays active while its alert is up; clicking the button is what ends it. The progress
  // sheet is already down by then.
  EXPECT_TRUE(update->isActive());
  update->errorAlert()->buttons()[0]->click();
  EXPECT_FALSE(update->isActive());
  // An update that fails this early must leave the layer as it was, with its own label and not
  // ghosted.
  EXPECT_EQ(layer.secondaryLabel(), "Attic");
  EXPECT_FALSE(layer.isGhosted());
  EXPECT_TRUE(uploads().empty());
}

TEST_F(SummaryTabTest, UploadReportsMoveTheBarsUntilTheRestartPhase) {
  NetTopoObjectLayer layer;
  auto update = task();
  update->setTargetTopoObject(&layer);
  QProgressBar* bar = update->modalTaskController()->progress();
  // The task is not started here. The reports alone move it from preparing through uploading to
  // restarting.
  report(*update, 27, 0, 0, false);
  EXPECT_EQ(update->modalTaskController()->description()->text(), Deskel("SoftwareUpdatePreparing"));
  // 50 of 200 bytes is a quarter: 25 on the sheet's bar, which counts to 100, and 0.25 on the
  // layer, which counts to 1.
  report(*update, 29, 200, 50, false);
  EXPECT_TRUE(update->updating());
  EXPECT_EQ(layer.secondaryLabel(), Deskel("SoftwareUpdateUpdating"));
  EXPECT_EQ(bar->value(), 25);
  EXPECT_FLOAT_EQ(layer.topoProgressValue(), 0.25f);
  report(*update, 29, 0, 0, false);  // no total, not complete: nothing
  EXPECT_EQ(bar->value(), 25);
  EXPECT_EQ(layer.secondaryLabel(), Deskel("SoftwareUpdateUpdating"));
  // The completion flag decides, even with a total of 0. The restart has no measurable length, so
  // the layer's progress returns to 0 and the sheet's bar is hidden.
  report(*update, 29, 0, 0, true);
  EXPECT_EQ(layer.secondaryLabel(), Deskel("SoftwareUpdateRestarting"));
  EXPECT_FLOAT_EQ(layer.topoProgressValue(), 0.0f);
  EXPECT_EQ(update->modalTaskController()->description()->text(), Deskel("SoftwareUpdateRestarting"));
  EXPECT_TRUE(bar->isHidden());
}

TEST_F(SummaryTabTest, AThrottledDownloadShowsItsProgressThenWaitsASecondWithoutBlocking) {
  window.show();
  offer({"7.9.3"});
  HTTPTestRoute throttled;
  // 1 MiB sent in pieces of 16 KiB makes 64 pieces, and with 10 ms pauses that is roughly 0.64
  // seconds, long enough for intermediate progress to be seen.
  throttled.throttleBytes = 16 * 1024;
  throttled.throttlePause = std::chrono::milliseconds(10);
  const std::vector<uint8_t> image = Image(1024 * 1024);
  world.publish(world.publicServer, "/fw/7.9.3.basebinary", image, 0, throttled);
  WBSummaryViewController& tab = load();
  NetTopoObjectLayer layer;
  layer.setFrame(QRectF(0, 0, 200, 200));
  QGraphicsScene scene;
  scene.addItem(&layer);
  std::vector<int> sheetValues;
  std::vector<float> layerValues;
  bool barDrawn = false;
  auto update = task();
  update->setTargetTopoObject(&layer);
  // Samples the layer whenever the sheet's bar changes, so both series can be checked for moving
  // forward.
  QObject::connect(update->modalTaskController()->progress(), &QProgressBar::valueChanged, [&](int value) {
    sheetValues.push_back(value);
    layerValues.push_back(layer.topoProgressValue());
    // Painted once, somewhere in the middle, where a partly filled bar must leave visible pixels.
    if (value > 20 && value < 80 && layer.topoProgressBar() && !barDrawn) {
      TopoProgressBar* drawn = layer.topoProgressBar();
      // At least one pixel each way, since a QImage of zero size is null and cannot be painted on.
      QImage picture(drawn->boundingRect().size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
      QPainter painter(&picture);
      // Moves the bar's own top left corner to the image origin; otherwise an item whose bounds
      // start elsewhere would be drawn partly or wholly outside the picture.
      painter.translate(-drawn->boundingRect().topLeft());
      QStyleOptionGraphicsItem option;
      drawn->paint(&painter, &option, nullptr);
      painter.end();
      barDrawn = HasInk(picture);
    }
  });
  ASSERT_EQ(update->startDownloadAndInstallForDevice(tab.summaryModel()->firmwareVersions()->at(0)->asDictionary()),
            kMXPStatus_NoError);
  EXPECT_TRUE(update->modalTaskController()->isUp());
  EXPECT_EQ(layer.secondaryLabel(), Deskel("SoftwareUpdateDownloading"));
  EXPECT_TRUE(layer.isGhosted());
  // While the image waits its second, the main loop still runs.
  bool ranDuringPause = false;
  ASSERT_TRUE(SpinMainLoopUntil(
      [&] {
        // A full bar with no upload yet means the task is in its pause. The posted closure then
        // has to run before the upload appears. Had the pause blocked the main loop, the closure
        // would find the upload already logged and the flag would stay false.
        if (!sheetValues.empty() && sheetValues.back() == 100 && uploads().empty()) {
          MainLoop_Post([&] { ranDuringPause = ranDuringPause || uploads().empty(); });
        }
        return !uploads().empty();
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(ranDuringPause);
  SaveScreenshot(QStringLiteral("summary-firmware-progress"), update->modalTaskController()->window()->grab().toImage());
  std::vector<int> distinct;
  for (int value : sheetValues) {
    if (distinct.empty() || distinct.back() != value) distinct.push_back(value);
  }
  // At least three different values, for example 1, 40 and 100, show that the bar moved in steps.
  // The sorted checks below show that neither indicator went backwards.
  EXPECT_GE(distinct.size(), 3u);
  EXPECT_TRUE(std::is_sorted(distinct.begin(), distinct.end()));
  EXPECT_TRUE(std::is_sorted(layerValues.begin(), layerValues.end()));
  EXPECT_TRUE(barDrawn);
  ASSERT_EQ(uploads().size(), 1u);
  ASSERT_NE(uploads()[0], nullptr);
  EXPECT_EQ(uploads()[0]->vector(), image);
  EXPECT_TRUE(controller->settingsDelegates().contains(update.get()));
  // Plays the controller's successful end of the upload. The task must then close its sheet,
  // become inactive and remove itself from the controller's delegates.
  update->settingsTaskCompleteWithResultResponseDictForController(0, nullptr, controller.get());
  EXPECT_FALSE(update->modalTaskController()->isUp());
  EXPECT_FALSE(update->isActive());
  EXPECT_FALSE(controller->settingsDelegates().contains(update.get()));
  // The layer lives on the stack, but a scene deletes the items it still holds when it is
  // destroyed. It must be taken out before the scene goes.
  scene.removeItem(&layer);
}

TEST_F(SummaryTabTest, AnUnknownSizeMovesNoBarAndATamperedImageIsNeverUploaded) {
  offer({"7.9.3", "7.9.2"});
  HTTPTestRoute chunked;
  // A chunked response announces no length, so there is no total to compute a percentage from.
  chunked.chunked = true;
  const std::vector<uint8_t> image = Image(96 * 1024);
  world.publish(world.publicServer, "/fw/7.9.3.basebinary", image, 0, chunked);
  std::vector<uint8_t> tampered = image;
  world.publish(world.publicServer, "/fw/7.9.2.basebinary", image);
  // Publishing comes first, with the genuine image; the route is then replaced by a copy with one
  // byte inverted. The size stays the same, so a length check alone would not notice.
  tampered[100] ^= 0xFF;
  world.publicServer.setRoute("/fw/7.9.2.basebinary", HTTPTestRoute::Body(tampered));
  WBSummaryViewController& tab = load();
  const wb::Array* versions = tab.summaryModel()->firmwareVersions().get();

  auto unknown = task();  // started from a document: no layer, only the sheet
  int moves = 0;
  const size_t sheetsBefore = sheets.presented.size();
  ASSERT_EQ(unknown->startDownloadAndInstallForDevice(versions->at(0)->asDictionary()), kMXPStatus_NoError);
  QObject::connect(unknown->modalTaskController()->progress(), &QProgressBar::valueChanged, [&](int) { ++moves; });
  ASSERT_EQ(sheets.presented.size(), sheetsBefore + 1);
  EXPECT_EQ(sheets.presented.back().sheet, unknown->modalTaskController()->window());
  ASSERT_TRUE(SpinMainLoopUntil([&] { return !uploads().empty(); }, std::chrono::seconds(30)));
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(uploads()[0]->vector(), image);
  EXPECT_EQ(lastAlert(), nullptr);

  // Removes the first task's upload, so the final check concerns the tampered image alone.
  controller->clearWriteLog();
  auto bad = task();
  ASSERT_EQ(bad->startDownloadAndInstallForDevice(versions->at(1)->asDictionary()), kMXPStatus_NoError);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return bad->errorAlert() != nullptr; }, std::chrono::seconds(30)));
  EXPECT_EQ(bad->errorAlert()->messageText(), Deskel("SoftwareUpdateDownloadError"));
  EXPECT_FALSE(bad->modalTaskController()->isUp());
  // Spins for longer than the one-second pause before an upload. Checking at once would pass even
  // if an upload had been scheduled. The condition stays false, so the wait runs its full length.
  SpinMainLoopUntil([] { return false; }, std::chrono::milliseconds(1200));
  EXPECT_TRUE(uploads().empty());
}

TEST_F(SummaryTabTest, AChosenFileNeedsItsSignatureBeside) {
  // The process id keeps test runs that overlap on one machine out of each other's folder.
  const std::string folder = std::filesystem::temp_directory_path() / ("summary-fw-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::vector<uint8_t> image = Image(4096);
  const std::string signedFile = folder + "/signed.basebinary";
  WriteFile(signedFile, image);
  // The signature is looked for beside the image, under the full file name plus ".signature".
  WriteFile(signedFile + ".signature", TestSigningKey::Shared(0).sign(image));
  const std::string unsignedFile = folder + "/unsigned.basebinary";
  WriteFile(unsignedFile, image);
  const std::string foreignFile = folder + "/foreign.basebinary";
  WriteFile(foreignFile, image);
  // Correctly made for this image but with another key, so it is the signer that fails and not a
  // missing or damaged signature file.
  WriteFile(foreignFile + ".signature", TestSigningKey::Shared(update_test::kForeignKey).sign(image));

  struct {
    // A reference to one of the strings above, which therefore have to outlive the loop.
    const std::string& path;
    const char* alert;  // null: uploaded
  } cases[] = {{unsignedFile, "SoftwareUpdateFileError"}, {foreignFile, "SoftwareUpdateValidationError"}, {signedFile, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The cases share one controller, so each starts with an empty log.
    controller->clearWriteLog();
    auto update = task();
    const MXPStatus status = update->startLocalInstallForDevice(QString::fromStdString(c.path));
    if (c.alert) {
      EXPECT_NE(status, kMXPStatus_NoError);
      ASSERT_NE(update->errorAlert(), nullptr);
      EXPECT_EQ(update->errorAlert()->messageText(), Deskel(c.alert));
      // Again longer than the pause, so that a late upload of a refused file would be caught.
      SpinMainLoopUntil([] { return false; }, std::chrono::milliseconds(1200));
      EXPECT_TRUE(uploads().empty());
    } else {
      EXPECT_EQ(status, kMXPStatus_NoError);
      EXPECT_EQ(update->modalTaskController()->description()->text(), Deskel("SoftwareUpdatePreparing"));
      EXPECT_TRUE(uploads().empty());  // not before its second
      ASSERT_TRUE(SpinMainLoopUntil([&] { return !uploads().empty(); }, std::chrono::seconds(5)));
      EXPECT_EQ(uploads()[0]->vector(), image);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
