// The small popovers of the topology view and the problem sheet, offscreen:
// what each shows, how it sizes itself and what its buttons do.
#include "app/mainwindow/wb_device_popover_services.h"
#include "app/mainwindow/wb_device_popover_support.h"
#include "app/mainwindow/wb_enter_password_popover_view_controller.h"
#include "app/mainwindow/wb_mia_popover_view_controller.h"
#include "app/mainwindow/wb_problem_more_info_view_controller.h"
#include "app/mainwindow/wb_small_internet_view_controller.h"
#include "app/mainwindow/wb_unsupported_popover_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/uikit/custom_controls.h"
#include "app/uikit/popover.h"
#include "app/uikit/toolkit_categories.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_small_summary_model.h"
#include "setup/assistant/internet_view_controller.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_node_links.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>

namespace {


// Expected texts are looked up by key instead of being spelled out, so a reworded string table
// does not break the tests.
QString Text(const char* key, const char* table) { return DevicePopover_Text(key, table); }

// A record as discovery keeps it, without TXT data (so no live controller is made).
wb::Ref<wb::Dictionary> NodeRecord(const char* name) {
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set("name", wb::MakeString(name));
  record->set("raMA", wb::MakeString("02:11:22:33:44:55"));
  return record;
}

// A setup controller for the base station "Office" of the network "Office Wi-Fi", not read.
std::shared_ptr<FakeSetupController> OfficeController() {
  auto controller = FakeSetupController::create();
  wb::Ref<wb::Dictionary> record = NodeRecord("Office");
  wb::Ref<wb::Dictionary> txt = wb::Dictionary::create();
  // The network name sits in the nested dictionary and the device name in the outer record. They
  // differ on purpose, so the password test can tell which of the two a field shows.
  txt->set("raNm", wb::MakeString("Office Wi-Fi"));
  record->set("txt", txt);
  controller->setHailnetRecordForTest(record);
  return controller;
}

class RecordingTarget final : public WBDevicePopoverTarget {
 public:
  void enterPassword() override { ++passwordRequests; }
  // Only the pointer is kept, for comparing identity; the layer stays owned by the test and has to
  // outlive the comparison.
  void okToUseOldSoftwareForNode(NetTopoObjectLayer* layer) override { continued.push_back(layer); }
  int passwordRequests = 0;
  std::vector<NetTopoObjectLayer*> continued;
};

class RecordingOwner final : public TopoNodeOwner {
 public:
  void removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) override {
    // The node is recorded and no tree is rebuilt. The shared pointer keeps it alive, so a test
    // can still compare it after the call.
    removed.push_back(node);
  }
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> removed;
};

class DevicePopovers : public ::testing::Test {
 protected:
  // Runs before each test body, because the popovers and the expected texts both need the string
  // tables as soon as they are made.
  void SetUp() override { LocString_SetResourceFolder(WB_RESOURCE_FOLDER); }
};

// --- Internet ---

TEST_F(DevicePopovers, TheInternetPopoverIsOneRowShorterWithoutADomainName) {
  // Runs the same node with and without a domain name. An empty name has to hide the row and take
  // exactly one row's height off both the view and the bottom space.
  struct Case {
    const char* domain;
    bool shorter;
  };
  for (const Case& c : {Case{"home.example", false}, Case{"", true}}) {
    SCOPED_TRACE(c.domain);
    auto node = TopoInternetNode::create();
    node->setConnected(true);
    node->setIpv4WANRouterAddress(0x0A000001);  // 10.0.0.1
    node->setCurrentDNS(1, "10.0.0.53");
    node->setCurrentDNS(2, "10.0.1.53");
    node->setCurrentDomainName(c.domain);

    WBSmallInternetViewController popover;
    // The three measures are taken before view() lays the popover out, since they describe the
    // design. With the last two rows at y 98 and 120, for instance, the distance is 22, and a
    // design height of 180 has to become 158.
    const int designed = popover.height();
    const int rowDistance = popover.domainNameTextField()->y() - popover.secondaryDNSServerTextField()->y();
    const int bottomSpace = popover.contraintBottomSpace();
    popover.loadDataFromNode(node);
    QWidget* view = popover.view();

    EXPECT_EQ(popover.connection()->text(), Text("connected.1", kStringTable_WaveboxSettings));
    EXPECT_EQ(popover.routerAddress()->text(), "10.0.0.1");
    EXPECT_EQ(popover.primaryDNSServerTextField()->text(), "10.0.0.53");
    EXPECT_EQ(popover.secondaryDNSServerTextField()->text(), "10.0.1.53");
    // isHidden() tells whether the label itself was hidden. isVisible() would be false in both
    // cases, as the popover is never shown on screen.
    EXPECT_EQ(popover.domainNameLabel()->isHidden(), c.shorter);
    EXPECT_EQ(view->height(), c.shorter ? designed - rowDistance : designed);
    EXPECT_EQ(popover.contraintBottomSpace(), c.shorter ? bottomSpace - rowDistance : bottomSpace);
    // Laid out once: asking again changes nothing.
    popover.view();
    EXPECT_EQ(view->height(), c.shorter ? designed - rowDistance : designed);
  }
}

TEST_F(DevicePopovers, AnInternetNodeNotConnectedSaysSo) {
  // A fresh node has no connection and no router address set. The address field has to stay empty
  // then, not show a zero address.
  auto node = TopoInternetNode::create();
  WBSmallInternetViewController popover;
  popover.loadDataFromNode(node);
  popover.view();
  EXPECT_EQ(popover.connection()->text(), Text("connected.0", kStringTable_WaveboxSettings));
  EXPECT_TRUE(popover.routerAddress()->text().isEmpty());
}

// --- Password ---

TEST_F(DevicePopovers, ThePasswordPopoverNamesTheDeviceAndAsksTheControllerForTheSheet) {
  auto controller = OfficeController();

  WBEnterPasswordPopoverViewController popover;
  // The controller has to be in the data model before loadData(), which fills the fields from it.
  popover.dataModel()->setSetupController(controller);
  popover.loadData();
  EXPECT_EQ(popover.networkTextField()->text(), "Office Wi-Fi");
  // The expected name stands in curly quotes, which are several bytes each in UTF-8, hence the
  // explicit conversion before the comparison.
  EXPECT_TRUE(popover.descriptiveTextTextField()->text().contains(QString::fromUtf8("“Office”")))
      << popover.descriptiveTextTextField()->text().toStdString();

  // Without a topology view controller the button does nothing.
  QTest::mouseClick(popover.enterPasswordButton(), Qt::LeftButton);
  RecordingTarget target;
  popover.setTopoViewController(&target);
  QTest::mouseClick(popover.enterPasswordButton(), Qt::LeftButton);
  // Exactly one request: the click made before the target was set must neither count nor be
  // delivered later.
  EXPECT_EQ(target.passwordRequests, 1);
}

// --- Missing device ---

TEST_F(DevicePopovers, AMissingDevicesNoticeGrowsForALongNameOnly) {
  struct Case {
    const char* name;
    bool grows;
  };
  // Kept in a variable outside the loop because the case holds only a pointer to its characters.
  const std::string longName = "The base station in the far corner of the upstairs guest bedroom, behind the wardrobe";
  for (const Case& c : {Case{"Den", false}, Case{longName.c_str(), true}}) {
    SCOPED_TRACE(c.name);
    auto node = TopoWaveboxDeviceNode::create();
    node->setInfo(NodeRecord(c.name).get());
    WBMIAPopoverViewController popover;
    const int designed = popover.height();
    const int fieldDesigned = popover.deviceNotFoundText()->height();
    // The gap runs from the bottom edge of the notice to the top of the button. With the notice at
    // y 20 and 34 high and the button at 66, it is 12, and it has to be 12 again after the notice
    // has grown.
    const int buttonGap = popover.forgetButton()->y() - (popover.deviceNotFoundText()->y() + fieldDesigned);
    popover.dataModel()->setNode(node);
    popover.loadData();

    const std::string format = Text("deviceNotFound.body", kStringTable_WaveboxSettings).toStdString();
    EXPECT_EQ(popover.deviceNotFoundLabel().toStdString(), LocString_FillFormat(format, {std::string(c.name)})->str());
    EXPECT_EQ(popover.deviceNotFoundText()->text(), popover.deviceNotFoundLabel());
    QLabel* field = popover.deviceNotFoundText();
    const QFont font = field->font();
    // Measures the text independently of the popover: wrapped at the field's final width, with no
    // height limit. The font is the field's own, since another one would wrap differently.
    const QSizeF needed = NSStringUTF8CountConvenience::sizeForWidthHeightUsingFont(
        field->text(), static_cast<float>(field->width()), kDevicePopover_UnboundedHeight, &font);
    if (c.grows) {
      EXPECT_GT(popover.height(), designed);
      // The notice takes up the whole growth: if it goes from 34 to 68, the popover gets 34 taller
      // too, and nothing else may stretch.
      EXPECT_EQ(popover.height() - designed, field->height() - fieldDesigned);
      // The measured height can be a fraction while widgets have whole heights, so 50.2 needs a
      // field of at least 51.
      EXPECT_GE(field->height(), std::ceil(needed.height()));
    } else {
      EXPECT_EQ(popover.height(), designed);
      EXPECT_EQ(field->height(), fieldDesigned);
    }
    // The button keeps its place below the notice and inside the popover.
    EXPECT_EQ(popover.forgetButton()->y() - (field->y() + field->height()), buttonGap);
    EXPECT_LE(popover.forgetButton()->geometry().bottom(), popover.height());
  }
}

TEST_F(DevicePopovers, ForgetHandsTheMissingDeviceToItsEngine) {
  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(NodeRecord("Attic").get());
  WBMIAPopoverViewController popover;
  popover.dataModel()->setNode(node);
  popover.loadData();
  // A node outside any engine: nothing to ask, nothing breaks.
  QTest::mouseClick(popover.forgetButton(), Qt::LeftButton);

  RecordingOwner engine;
  node->setOwner(&engine);
  // The same button is clicked again, now with an owner. One entry in the list shows that the
  // owner is looked up at the click and that the earlier click left nothing behind.
  QTest::mouseClick(popover.forgetButton(), Qt::LeftButton);
  ASSERT_EQ(engine.removed.size(), 1u);
  EXPECT_EQ(engine.removed[0], node);
  // The engine is declared after the node and is destroyed first, so the node must let go of it
  // before the test's locals are torn down.
  node->setOwner(nullptr);
}

// --- Unsupported device ---

TEST_F(DevicePopovers, UnsupportedReasonsShowTheirTextsAndOnlyOtherReasonsShowButtons) {
  const std::string oldFirmwareFormat =
      Text("UnsupportedBaseStationFWProductName", kStringTable_WaveboxSettings).toStdString();
  // The arguments 120 and 1 have to match the product ID and device kind given to the popover
  // below, or the expected name would be that of another product.
  const std::string productName = ProductName_CopyLocalized(120, 1, false)->str();
  // The text for reason 7 is two sentences joined through a localized format, so their order and
  // the space between them are up to the language.
  const QString concatenated = QString::fromStdString(
      LocString_FillFormat(Text("TextualSentenceConcatenator", "SetupRecommendations").toStdString(),
                           {Text("BaseStationNotSupportedWarning", kStringTable_WaveboxSettings).toStdString(),
                            Text("ClickUpdateToGetDeskelWB", "WaveboxUtilityDeskel").toStdString()})
          ->str());
  struct Case {
    uint64_t reason;
    QString text;
    bool buttons;
  };
  // Reasons 3 and 4 each have a text of their own and offer no buttons. Reason 7 stands for the
  // remaining ones, which get the joined warning with Continue and Update.
  const std::vector<Case> cases = {
      {3, Text("UnsupportedBaseStationCirrusPlus", kStringTable_WaveboxSettings), false},
      {4, QString::fromStdString(LocString_FillFormat(oldFirmwareFormat, {productName})->str()), false},
      {7, concatenated, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    WBUnsupportedPopoverViewController popover;
    popover.setBaseStationName("Garage");
    popover.setBaseStationIPAddress("10.0.0.7");
    popover.setProductID(120);
    popover.setDeviceKind(1);
    popover.setUnsupportedReason(c.reason);
    // Read after the setters but before view(), which fits the height to the explanation; later it
    // would no longer be the design height.
    const int designed = popover.height();
    QWidget* view = popover.view();

    EXPECT_EQ(popover.baseStationNameTextField()->text(), "Garage");
    EXPECT_EQ(popover.ipAddressValue()->text(), "10.0.0.7");
    HyperlinkTextField* text = popover.explanationText();
    QTextDocument plain;
    // The field may hold its text as HTML because it can carry links. Passing it through a
    // document strips the markup, leaving the words to compare.
    plain.setHtml(text->text());
    EXPECT_EQ(plain.toPlainText(), c.text);
    // isVisibleTo() asks whether the button would show if the view did, which works although the
    // view itself is never shown.
    EXPECT_EQ(popover.continueButton()->isVisibleTo(view), c.buttons);
    EXPECT_EQ(popover.updateButton()->isVisibleTo(view), c.buttons);
    // The whole explanation fits, inside the popover.
    const QSizeF needed = WBAdditions::sizeForWidthHeight(text->text(), static_cast<float>(text->width()),
                                                          kDevicePopover_UnboundedHeight, text->font());
    EXPECT_GE(text->height(), std::ceil(needed.height()));
    EXPECT_LE(text->geometry().bottom(), view->height());
    // With buttons the view may only grow, and the row has to start below the text. Without them
    // the space under the text must be less than the button row took in the design: if the row
    // began 40 above the bottom edge, less than 40 may remain.
    if (c.buttons) {
      EXPECT_GE(view->height(), designed);
      EXPECT_LE(popover.continueButton()->geometry().bottom(), view->height());
      // QRect::bottom() is y + height - 1: a text at y 40 and 60 high has its bottom at 99, so a
      // button at 100 passes.
      EXPECT_GE(popover.continueButton()->y(), text->geometry().bottom());
    } else {
      // Without the button row the popover ends closer below the text.
      EXPECT_LT(view->height() - text->geometry().bottom(), designed - popover.continueButton()->y());
    }
  }
}

TEST_F(DevicePopovers, ContinueTellsTheControllerTheDeviceMayBeEditedAsItIs) {
  // Declared before the popover, which is given its address, so that it outlives the popover.
  NetTopoWaveboxDeviceLayer layer(0);
  WBUnsupportedPopoverViewController popover;
  popover.setUnsupportedReason(0);
  popover.setDeviceLayer(&layer);
  popover.view();
  QTest::mouseClick(popover.continueButton(), Qt::LeftButton);  // no controller: nothing
  RecordingTarget target;
  popover.setTopoViewController(&target);
  QTest::mouseClick(popover.updateButton(), Qt::LeftButton);
  // Update must not count as consent to go on with the old firmware, so the list has to be empty
  // until Continue is clicked.
  EXPECT_TRUE(target.continued.empty());
  QTest::mouseClick(popover.continueButton(), Qt::LeftButton);
  ASSERT_EQ(target.continued.size(), 1u);
  EXPECT_EQ(target.continued[0], &layer);
}

// --- Problem sheet ---

// The owner of a problem sheet's window, which drops it once the sheet ended.
class WindowDropper : public QObject {
 public:
  void sheetDidEnd(QWidget* sheet, int, void*) {
    ++dropped;
    // The window is still ending its sheet when this is called, so it is only marked for deletion
    // and goes when the deferred deletes are delivered.
    sheet->deleteLater();
  }
  int dropped = 0;
};

// One controller goes through three presentations, as it would with successive problems. Each
// round checks the page and the sizes, puts the view into a sheet, ends it with Done and expects
// the controller back without a problem and without a parent.
TEST_F(DevicePopovers, TheProblemSheetFitsEachPageAndDoneClearsTheProblem) {
  RecordingSheetPresenter presenter;
  WindowDropper dropper;
  QWidget host;
  WBProblemMoreInfoViewController controller;
  ASSERT_EQ(controller.topLevelObjects().size(), 1);
  EXPECT_EQ(controller.topLevelObjects()[0], controller.internetNSViewController());
  controller.setHostingWindow(&host);
  wb::Ref<wb::Dictionary> record = NodeRecord("Hall");

  struct Case {
    const char* code;
    void (WBProblemMoreInfoViewController::*present)(const wb::Dictionary*);
  };
  // The first page comes up again at the end, to show that the sheet also fits when it returns to
  // a page it has already had.
  for (const Case& c : {Case{"waNL", &WBProblemMoreInfoViewController::presentWANLinkUIForBaseStation},
                        Case{"waNI", &WBProblemMoreInfoViewController::presentResetBroadbandModeUIForBaseStation},
                        Case{"waNL", &WBProblemMoreInfoViewController::presentWANLinkUIForBaseStation}}) {
    SCOPED_TRACE(c.code);
    // The baselines are taken anew in each round because the sizes carry over from the previous
    // page. Only differences are compared: if the container goes from 200 to 260, the view has to
    // get 60 taller.
    const int viewBefore = controller.height();
    const int containerBefore = controller.containerHeight();
    const int doneGap = controller.height() - controller.doneButton()->y();
    (controller.*c.present)(record.get());
    // The controller keeps the code as a number packed from four characters, so the expected
    // string is converted first.
    EXPECT_EQ(controller.problemCode(), FourCCFromNSString(c.code));
    QWidget* page = controller.internetNSViewController();
    EXPECT_EQ(page->parentWidget(), controller.containerView());
    EXPECT_EQ(controller.containerHeight(), page->height());
    EXPECT_EQ(controller.height() - viewBefore, controller.containerHeight() - containerBefore);
    // Done has to move with the bottom edge, so its distance from that edge is the same for a tall
    // and a short page.
    EXPECT_EQ(controller.height() - controller.doneButton()->y(), doneGap);

    // The caller's window holds the view while the sheet is up, and drops
    // the window when the sheet ends.
    auto* window = new QDialog;
    window->resize(controller.width(), controller.height() + 22);
    // From here the window would delete the controller along with its other children, but the
    // controller is a local variable. It therefore has to be out of the window again before the
    // window is deleted.
    controller.setParent(window);
    NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
        &host, window, SheetDidEnd::make(&dropper, &WindowDropper::sheetDidEnd), nullptr);
    ASSERT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), window);
    QTest::mouseClick(controller.doneButton(), Qt::LeftButton);
    // Checked right after the click, before other events are delivered: Done clears the problem
    // and detaches the sheet at once, not in a later pass of the event loop.
    EXPECT_EQ(controller.problemCode(), 0u);
    EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), nullptr);
    // No event loop runs in the test, so pending deletions are delivered by hand. The window
    // really goes away here, and a controller still inside it would go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dropper.dropped, 1);
    // Back to zero so that the next round can again expect exactly one end.
    dropper.dropped = 0;
    EXPECT_EQ(controller.parentWidget(), nullptr) << "the view is kept for the next problem";
  }

  // A sheet ended otherwise (Escape) leaves the controller as Done does.
  controller.presentWANLinkUIForBaseStation(record.get());
  auto* window = new QDialog;
  controller.setParent(window);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      &host, window, SheetDidEnd::make(&dropper, &WindowDropper::sheetDidEnd), nullptr);
  // The key goes to the dialog, not to the Done button, so the controller has to notice the end of
  // the sheet by itself.
  QTest::keyClick(window, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(dropper.dropped, 1);
  EXPECT_EQ(controller.problemCode(), 0u);
  // The view has to be free again here as well, because the dialog was already deleted with the
  // deferred events above.
  EXPECT_EQ(controller.parentWidget(), nullptr);
}

// --- The makers the topology view controller calls ---

TEST_F(DevicePopovers, TheRegisteredMakersGiveEachPopoverLoadedForItsLayer) {
  WBDevicePopoverServices& services = WBDevicePopoverServices_Shared();
  // A copy of the registrations found at the start. The line above it is a reference to the shared
  // object, so the assignment below changes what the whole program sees.
  WBDevicePopoverServices before = services;
  // Emptied first so that the makers called below can only come from the registration under test.
  services = WBDevicePopoverServices();
  WBDevicePopovers_Register();
  RecordingTarget target;

  auto internetNode = TopoInternetNode::create();
  internetNode->setCurrentDNS(1, "10.0.0.53");
  NetTopoInternetLayer internetLayer(0);
  internetLayer.setAssociatedNode(internetNode);
  std::unique_ptr<QWidget> internet = services.makeInternetPopover(&internetLayer);
  // The makers return plain widgets, so the cast checks the type as well. It also gives null for a
  // null widget, so the assertion covers a missing popover too.
  auto* internetController = dynamic_cast<WBSmallInternetViewController*>(internet.get());
  ASSERT_NE(internetController, nullptr);
  EXPECT_EQ(internetController->primaryDNSServerTextField()->text(), "10.0.0.53");
  // The node has no domain name and the test has not called view(), so a hidden label shows that
  // the maker did the layout.
  EXPECT_TRUE(internetController->domainNameLabel()->isHidden()) << "laid out before it is shown";

  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(NodeRecord("Porch").get());
  NetTopoWaveboxDeviceLayer layer(0);
  layer.setAssociatedNode(node);
  std::unique_ptr<QWidget> password = services.makeEnterPasswordPopover(&layer, &target);
  ASSERT_TRUE(dynamic_cast<WBEnterPasswordPopoverViewController*>(password.get()));
  // The button is found by its object name, so renaming it in the form breaks this look-up
  // although the code still compiles.
  password->findChild<QPushButton*>("enterPasswordButton")->click();
  EXPECT_EQ(target.passwordRequests, 1);

  std::unique_ptr<QWidget> missing = services.makeMIAPopover(&layer, &target);
  auto* missingController = dynamic_cast<WBMIAPopoverViewController*>(missing.get());
  ASSERT_NE(missingController, nullptr);
  EXPECT_TRUE(missingController->deviceNotFoundLabel().contains("Porch"));
  // The target passed to the maker has to arrive in the popover, otherwise its buttons would have
  // nobody to tell.
  EXPECT_EQ(missingController->topoViewController(), &target);
  EXPECT_NE(missing->findChild<QPushButton*>("forgetButton"), nullptr);

  // A layer without a node gets nothing.
  NetTopoWaveboxDeviceLayer empty(0);
  NetTopoInternetLayer emptyInternet(0);
  // The target is valid in the calls below that take one, so the missing node alone is the reason
  // for the null results.
  EXPECT_EQ(services.makeInternetPopover(&emptyInternet), nullptr);
  EXPECT_EQ(services.makeEnterPasswordPopover(&empty, &target), nullptr);
  EXPECT_EQ(services.makeMIAPopover(&empty, &target), nullptr);
  // Puts the earlier registrations back, as the shared object outlives this test.
  services = before;
}

// --- Writing direction ---

// In a right-to-left language each popover is mirrored: what stands on the
// left stands on the right, at the same distance from the edge.
TEST_F(DevicePopovers, PopoversAreMirroredForARightToLeftLanguage) {
  struct Layout {
    int labelX, valueX, width;
  };
  // Makes new popovers at each call, because the writing direction is applied while a popover is
  // built; changing the language later would not move the widgets of an existing one.
  auto measure = [] {
    std::vector<Layout> layouts;
    WBSmallInternetViewController internet;
    layouts.push_back({internet.connectionLabel()->x(), internet.connection()->x(), internet.width()});
    WBEnterPasswordPopoverViewController password;
    layouts.push_back({password.networkLabelTextField()->x(), password.networkTextField()->x(), password.width()});
    WBUnsupportedPopoverViewController unsupported;
    layouts.push_back({unsupported.ipAddressLabel()->x(), unsupported.ipAddressValue()->x(), unsupported.width()});
    return layouts;
  };
  UILayout_SetPreferredLanguages(QStringList{"en"});
  const std::vector<Layout> leftToRight = measure();
  UILayout_SetPreferredLanguages(QStringList{"ar"});
  const std::vector<Layout> rightToLeft = measure();
  // Drops the preference before the checks, so a failed assertion cannot leave later tests in
  // Arabic.
  UILayout_SetPreferredLanguages(std::nullopt);
  ASSERT_EQ(leftToRight.size(), rightToLeft.size());
  for (size_t i = 0; i < leftToRight.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_LT(leftToRight[i].labelX, leftToRight[i].valueX);
    // In a view 300 wide, a label at 20 and 80 wide moves to 200, while a value at 110 and 170
    // wide moves to 20. The order of their left edges turns round and the width stays the same.
    EXPECT_GT(rightToLeft[i].labelX, rightToLeft[i].valueX);
    EXPECT_EQ(rightToLeft[i].width, leftToRight[i].width);
  }
  // The missing device's notice starts on the right.
  UILayout_SetPreferredLanguages(QStringList{"he"});
  WBMIAPopoverViewController missing;
  // Reset as soon as the popover exists; that it still reads from the right below shows that the
  // direction was settled when it was built.
  UILayout_SetPreferredLanguages(std::nullopt);
  EXPECT_EQ(missing.deviceNotFoundText()->layoutDirection(), Qt::RightToLeft);
  // A mirrored button ends up in the left half, so its left edge has to lie before the middle.
  EXPECT_LT(missing.forgetButton()->x(), missing.width() / 2);
}

// --- Screenshots for review ---

TEST_F(DevicePopovers, Screenshots) {
  auto internetNode = TopoInternetNode::create();
  internetNode->setConnected(true);
  internetNode->setIpv4WANRouterAddress(0xC0A80101);
  internetNode->setCurrentDNS(1, "192.168.1.1");
  internetNode->setCurrentDNS(2, "192.168.1.2");
  internetNode->setCurrentDomainName("home.example");
  auto* internet = new WBSmallInternetViewController;
  internet->loadDataFromNode(internetNode);

  auto controller = OfficeController();
  auto* password = new WBEnterPasswordPopoverViewController;
  password->dataModel()->setSetupController(controller);
  password->loadData();

  auto node = TopoWaveboxDeviceNode::create();
  node->setInfo(NodeRecord("Basement Wavebox by the washing machine").get());
  auto* missing = new WBMIAPopoverViewController;
  missing->dataModel()->setNode(node);
  missing->loadData();

  auto* unsupported = new WBUnsupportedPopoverViewController;
  unsupported->setBaseStationName("Garage");
  unsupported->setBaseStationIPAddress("192.168.1.7");
  unsupported->setProductID(120);
  unsupported->setDeviceKind(1);
  unsupported->setUnsupportedReason(kUnsupportedReason_OldFirmware);

  struct Shot {
    const char* name;
    QWidget* view;
  };
  // The list calls view() on each controller, so the four are laid out before the first popover is
  // made. The names label the pictures and the failure messages.
  for (const Shot& shot : {Shot{"WBSmallInternetViewController", internet->view()},
                           Shot{"WBEnterPasswordPopoverViewController", password->view()},
                           Shot{"WBMIAPopupViewController", missing->view()},
                           Shot{"WBUnsupportedPopoverViewController", unsupported->view()}}) {
    WBPopover popover;
    popover.setContentWidget(shot.view);
    // The popover is never shown, so it gets no size from the window system and has to be fitted
    // to its content before it is grabbed.
    popover.adjustSize();
    // At least as high as its content, since the popover may add a frame of its own but must not
    // cut the view off.
    EXPECT_GE(popover.height(), shot.view->height()) << shot.name;
    SaveScreenshot(shot.name, popover.grab().toImage());
  }

  WBProblemMoreInfoViewController problem;
  wb::Ref<wb::Dictionary> record = NodeRecord("Office");
  problem.presentWANLinkUIForBaseStation(record.get());
  SaveScreenshot("WBProblemMoreInfoViewController-waNL", problem.grab().toImage());
  // The same controller changes pages between the two pictures, so the second one also shows the
  // result of resizing from the first.
  problem.presentResetBroadbandModeUIForBaseStation(record.get());
  SaveScreenshot("WBProblemMoreInfoViewController-waNI", problem.grab().toImage());
}

}  // namespace
