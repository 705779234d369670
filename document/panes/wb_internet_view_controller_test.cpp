/*
 * Tests the Internet pane and its advanced sheet against a scripted setup controller instead of a
 * real device, and the value transformers on their own. A test first scripts features and setting
 * codes, then builds the pane through the fixture, whose load reads them into the model. It then
 * acts through widgets, pane actions or model setters and checks the widgets, the model and the
 * fake's write log. Opening the sheet pushes a device snapshot, and the recorded pops tell whether
 * it was kept or rolled back. Tests that use a recording presenter or a manual clock create it
 * before the pane.
 */
#include "document/panes/wb_internet_view_controller.h"

#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/models/wb_internet_model_test_support.h"
#include "document/panes/wb_internet_value_transformers.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"
#include "testing/document_setup/fake_setup_controller.h"
#include "ui_WBInternetAdvancedOptions.h"
#include "ui_WBInternetViewController.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// A scripted controller that also records how each snapshot ended.
class SnapshotRecordingController : public FakeSetupController {
 public:
  // Notes the flag before passing the call on, so the fake still does its own pop. True stands for
  // a rollback and false for keeping the changes, so a cancelled sheet leaves {true} and a saved
  // one {false}.
  MXPStatus snapshotPop(bool revert) override {
    pops.push_back(revert);
    return FakeSetupController::snapshotPop(revert);
  }
  std::vector<bool> pops;
};

// The document's side: the errors it was asked to show.
class RecordingDelegate : public WBSettingsViewControllerDelegate {
 public:
  // Keeps just the number of errors per call, with a null array counted as 0. One refused Save
  // with one error therefore gives {1}, and a second call would add a second entry.
  void viewControllerDisplaySheetForErrors(WBSettingsViewController*,
                                           const wb::Array* errors) override {
    shown.push_back(errors ? errors->count() : 0);
  }
  std::vector<size_t> shown;
};

// Turns the four-character setting and feature names used in the tests into the numeric codes the
// controller is asked with.
uint32_t Code(const char* text) { return FourCCFromNSString(text); }

// Runs several passes because handling one event can post another. It never waits, so a timer that
// is not yet due stays pending.
void Drain() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

// Holds the fake, the pane and the delegate for one test. Script the device with set(), features()
// and deviceHandle() first and call pane() afterwards, because pane() is where the model loads.
// The helpers sheet() and attached() dereference the pane and need it to exist.
class InternetPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests compare and show localized text, so the string tables are located before a pane is
    // built.
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    m_fake = std::make_shared<SnapshotRecordingController>();
    // Lays down the basic device; the two settings after it and those of a test are put on top.
    InternetTest_ScriptDevice(*m_fake);
    set("waC1", wb::MakeString("198.51.100.53"));
    set("bsPC", wb::MakeNumber(1));
  }
  void TearDown() override {
    // The pane keeps a plain pointer to m_delegate, and m_delegate is declared after m_pane, so
    // member destruction alone would end the delegate first. Resetting the pane here keeps that
    // order right, and leftover events then run while the fake still exists.
    m_pane.reset();
    Drain();
    if (m_handle) BSRelease(m_handle);
  }
  void set(const char* code, wb::ValuePtr value) { m_fake->setValueForCode(Code(code), value); }
  // These features are announced by the fake controller. What the device model answers is scripted
  // apart, through deviceHandle(), so a test may have to name the same feature in both.
  void features(std::initializer_list<const char*> codes) {
    for (const char* code : codes) m_fake->setFeature(Code(code));
  }
  // A device handle for what the device model itself answers.
  void deviceHandle(std::initializer_list<const char*> features) {
    // Use once per test: TearDown releases only the handle held last.
    m_handle = InternetTest_DeviceHandle(*m_fake, features);
    // A fatal assertion in a helper returns from the helper alone; the calling test carries on.
    ASSERT_NE(m_handle, nullptr);
  }
  // The pane over the fake, loaded as the document loads it.
  WBInternetViewController& pane() {
    m_pane = std::make_unique<WBInternetViewController>();
    // Set before loading, so that an error reported at any later point reaches the recording
    // delegate rather than the model's own document.
    m_pane->setDelegate(&m_delegate);
    WBInternetModel* model = m_pane->internetModel();
    // The controller must be in place before loadData(), which reads the scripted values, and the
    // model is marked loaded only after that.
    model->setSetupController(m_fake);
    model->loadData();
    model->setDataLoaded(true);
    // Drops whatever loading may have written, so that the write log holds only what the test
    // itself causes.
    m_fake->clearWriteLog();
    return *m_pane;
  }
  const Ui::WBInternetAdvancedOptions& sheet() const { return m_pane->sheetUi(); }
  // Looks the window up on each call, because the view's top-level window can change when the view
  // is placed in another. Null means no sheet is up.
  QDialog* attached() const {
    return NSWindowModalSheetCompat::attachedSheet(m_pane->view()->window());
  }

  std::shared_ptr<SnapshotRecordingController> m_fake;
  std::unique_ptr<WBInternetViewController> m_pane;
  RecordingDelegate m_delegate;
  BSRef m_handle = nullptr;
};

TEST_F(InternetPaneTest, SheetFieldErrorOpensTheSheetASecondLater) {
  // The clock stands still until advanced, so the one-second delay can be checked without real
  // waiting. It has to exist before the focus request starts the delay.
  ManualClock clock;
  RecordingSheetPresenter presenter;
  features({"ip6N"});
  set("bs6C", wb::MakeNumber(2));
  WBInternetViewController& internet = pane();
  internet.focusOnControlForSetting("6Wad");
  Drain();
  EXPECT_EQ(attached(), nullptr);
  // At 900 ms the delay is still running, and draining events must not open the sheet early.
  clock.advance(std::chrono::milliseconds(900));
  Drain();
  EXPECT_EQ(attached(), nullptr);
  // 900 + 150 = 1050 ms, just past the second. The sheet may need further turns of the main loop
  // to come up, hence the polling.
  clock.advance(std::chrono::milliseconds(150));
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return attached() != nullptr; }));
  EXPECT_EQ(attached(), internet.advancedOptionsSheet());
  EXPECT_EQ(internet.advancedOptionsSheet()->focusWidget(),
            sheet().advancedIPv6ManualWANAddressValue);
  // Opening the sheet pushes exactly one snapshot, even when it was opened by a focus request.
  EXPECT_EQ(m_fake->snapshotDepth(), 1);

  // With the sheet up its fields are focused at once, the delegated prefix by either code.
  for (const char* code : {"bs6P", "6PDa"}) {
    EXPECT_EQ(internet.controlForSetting(code), sheet().advancedIPv6ManualPrefixDelegationValue)
        << code;
  }
  // The sheet is closed inside the test because the presenter is a local and is gone before the
  // fixture lets go of the pane.
  sheet().advancedCancelButton->click();
  EXPECT_EQ(attached(), nullptr);
}

TEST_F(InternetPaneTest, FocusTableFollowsTheMethod) {
  WBInternetViewController& internet = pane();
  const Ui::WBInternetViewController& ui = internet.ui();
  struct Case {
    qint64 method;
    const char* setting;
    QWidget* control;
  };
  // One setting can belong to different fields: waD1 is the DHCP field under method 6, the PPPoE
  // field under 2, and has no control under 3. A null row means the method does not show the
  // setting, as with waIP under 6, or the pane has no control for it, as with syNm.
  const Case cases[] = {
      {6, "waIP", nullptr},
      {7, "waIP", ui.staticIPAddress},
      {7, "waRA", ui.staticRouterAddress},
      {6, "waD1", ui.dhcpDNS1},
      {2, "waD1", ui.pppoeDNS1},
      {2, "waD2", ui.pppoeDNS2},
      {2, "waDN", ui.pppoeDomainName},
      {7, "waDN", ui.staticDomainName},
      {3, "waD1", nullptr},
      {7, "peUN", nullptr},
      {2, "pePW", ui.pppoePassword},
      {6, "syNm", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.method << " " << c.setting);
    // Changes the method on a single live pane, so a control remembered from the previous row
    // would fail the next one.
    internet.internetModel()->setConnectionMethod(c.method);
    EXPECT_EQ(internet.controlForSetting(c.setting), c.control);
  }
}

TEST_F(InternetPaneTest, CancelPutsBackTheOptionsAndTheDeviceSettings) {
  RecordingSheetPresenter presenter;
  features({"wHLN"});
  // The wide-area feature is scripted on both sides, in the fake's feature set and in the device
  // handle.
  deviceHandle({"wHLN"});
  set("wbEn", wb::MakeBoolean(true));
  set("wbHN", wb::MakeString("home.example.net"));
  WBInternetViewController& internet = pane();
  WBInternetModel* model = internet.internetModel();
  internet.showAdvancedOptions();
  ASSERT_EQ(attached(), internet.advancedOptionsSheet());

  QLineEdit* host = sheet().advancedWAHHostnameValue;
  // Selecting everything makes the first typed key replace the old name; otherwise the text would
  // be added to it.
  host->selectAll();
  QTest::keyClicks(host, "away.example.net");
  // Read without leaving the field, so this is the live text path and not a commit on focus loss.
  EXPECT_EQ(model->internetOptions()->wideAreaHailnetHostname(), "away.example.net");
  // A Save the device refuses keeps the sheet up with the errors shown.
  auto errors = wb::Array::create();
  // A single error for the host name makes validation refuse the Save, and the delegate should
  // then record a count of 1.
  errors->append(WBDataModel::createErrorForSetting(FourCCFromNSString("gErA"), Code("wbHN")));
  m_fake->setValidationErrors(errors);
  sheet().advancedSaveButton->click();
  EXPECT_EQ(m_delegate.shown, std::vector<size_t>{1});
  EXPECT_EQ(attached(), internet.advancedOptionsSheet());

  sheet().advancedCancelButton->click();
  EXPECT_EQ(attached(), nullptr);
  // The options are asked from the model again, because the undo puts a copy in place of the
  // edited object. A pointer taken before Cancel must not be used after it.
  EXPECT_EQ(model->internetOptions()->wideAreaHailnetHostname(), "home.example.net");
  // The field has to follow the swapped options object as well, not just the model.
  EXPECT_EQ(host->text(), "home.example.net");
  // A single entry also shows that the refused Save popped nothing: the snapshot stayed until
  // Cancel rolled it back.
  EXPECT_EQ(m_fake->pops, std::vector<bool>{true});
  // Putting the old options back must not count as an edit, and the undo registered on opening
  // must be used up.
  EXPECT_FALSE(model->modelChanged());
  EXPECT_FALSE(internet.undoManager().canUndo());
}

TEST_F(InternetPaneTest, SaveMarksTheModelChangedAndKeepsTheDeviceSettings) {
  RecordingSheetPresenter presenter;
  WBInternetViewController& internet = pane();
  internet.showAdvancedOptions();
  // The button's state mirrors the options' validity, whichever that is for the basic device.
  ASSERT_TRUE(sheet().advancedSaveButton->isEnabled() ==
              internet.internetModel()->internetOptions()->isValid());
  // Calls the action directly, since a click would do nothing if the button were disabled.
  internet.advancedOptionsOK();  // unedited: still saved when asked
  EXPECT_EQ(attached(), nullptr);
  EXPECT_TRUE(internet.internetModel()->modelChanged());
  EXPECT_EQ(m_fake->pops, std::vector<bool>{false});
  EXPECT_FALSE(internet.undoManager().canUndo());
  bool wroteMethod = false;
  // Searches the whole log, because a Save writes several settings and the place of this one is
  // not fixed.
  for (const auto& write : m_fake->writeLog()) wroteMethod = wroteMethod || write.key == "bsIC";
  EXPECT_TRUE(wroteMethod);
}

TEST_F(InternetPaneTest, LayoutStacksTheVisibleSections) {
  // Method 2 brings in the PPPoE section and the wide-area settings their two. The IPv6 feature
  // ip6N is left out, so the eight IPv6 sections are expected to be hidden.
  features({"wHLN"});
  deviceHandle({"wHLN"});
  set("bsIC", wb::MakeNumber(2));
  set("wbEn", wb::MakeBoolean(true));
  WBInternetViewController& internet = pane();
  const Ui::WBInternetAdvancedOptions& s = sheet();
  QWidget* const hiddenSections[] = {s.advancedIPv6ConfigView,
                                     s.advancedIPv6ModeView,
                                     s.advancedIPv6ShareConnectionView,
                                     s.advancedIPv6WANAddressTabView,
                                     s.advancedIPv6WANGatewayTabView,
                                     s.advancedIPv6TunnelRemoteEndView,
                                     s.advancedIPv6PrefixDelegationTabView,
                                     s.advancedIPv6LANIPTabView};
  int hiddenHeight = 0;
  for (QWidget* section : hiddenSections) {
    EXPECT_TRUE(section->isHidden()) << section->objectName().toStdString();
    // A hidden widget keeps its size, so the height that the layout should save can be added up
    // here.
    hiddenHeight += section->height();
  }
  // Fatal, because the positions checked below mean nothing for a hidden section.
  ASSERT_FALSE(s.advancedPPPoEView->isHidden());
  ASSERT_FALSE(s.advancedEnableWAHContainerView->isHidden());
  ASSERT_FALSE(s.advancedWAHContainerView->isHidden());

  const QSize size = internet.resizeAdvancedOptionsContent();
  EXPECT_GT(WBInternetViewController::sharedSheetHeight(), 0);
  // The form's full height, plus the 8-pixel gap below the line, less the hidden sections. With a
  // form of 500 and 300 hidden, the content would be 208 high.
  EXPECT_EQ(size.height(), WBInternetViewController::sharedSheetHeight() + 8 - hiddenHeight);
  // QRect::bottom() is the last row inside the widget, so + 1 gives the first free row. A line at
  // y 20 and 2 high has bottom 21, and the section starts at 22 + 8 = 30.
  EXPECT_EQ(s.advancedPPPoEView->y(), s.advancedOptionsLine->geometry().bottom() + 1 + 8);
  EXPECT_EQ(s.advancedEnableWAHContainerView->y(), s.advancedPPPoEView->geometry().bottom() + 1);
  EXPECT_EQ(s.advancedWAHContainerView->y(),
            s.advancedEnableWAHContainerView->geometry().bottom() + 1);
  // The content ends 12 pixels below the Save button.
  EXPECT_EQ(s.advancedSaveButton->geometry().bottom() + 1 + 12, size.height());
}

// Runs without the fixture, so it registers the transformers itself and sets the resource folder
// for the two label rows.
TEST(InternetValueTransformers, Values) {
  InternetValueTransformers_Register();
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  struct Case {
    const char* name;
    QVariant input;
    QVariant output;
  };
  // An empty QVariant stands for a value the model does not have, and its rows fix the defaults:
  // link-local configuration, native mode, the Automatic tab. A delegated prefix in fd00::/8, the
  // unique local range, becomes empty text, while 2001:db8::/48 passes unchanged.
  const Case cases[] = {
      {"WBIPv6DelegatedPrefixTransformer", QString("2001:db8::/48"), QString("2001:db8::/48")},
      {"WBIPv6DelegatedPrefixTransformer", QString("fd00::/48"), QString("")},
      {"WBIPv6DelegatedPrefixTransformer", QVariant(), QString("")},
      {"WBInternetConfigureViaSelectionTransformer", qint64{3}, 0},
      {"WBInternetConfigureViaSelectionTransformer", qint64{7}, 1},
      {"WBInternetConfigureViaSelectionTransformer", qint64{2}, 2},
      {"WBIPv6ConfigIsLinkLocal", QVariant(), true},
      {"WBIPv6ConfigIsNotLinkLocal", qint64{2}, true},
      {"WBIPv6ConfigIsAutomatic", qint64{2}, false},
      {"WBIPv6ConfigIsManual", qint64{2}, true},
      {"WBIPv6ModeIsNative", QVariant(), true},
      {"WBIPv6ModeIsTunnel", qint64{1}, true},
      {"WBPPPoEConnectionStyleIsAlwaysOn", qint64{1}, false},
      {"WBConfigureViaIsNotPPPoE", qint64{2}, false},
      {"WBConfigureViaIsNotPPPoE", qint64{6}, true},
      {"WBIPv6ConfigTabViewIdentifierTransformer", qint64{2}, QString("Manual")},
      {"WBIPv6ConfigTabViewIdentifierTransformer", QVariant(), QString("Automatic")},
      {"WBIPv6NativeTunnelTabViewIdentifierTransformer", qint64{1}, QString("Tunnel")},
      {"WBIPv6NativeTunnelTabViewIdentifierTransformer", qint64{0}, QString("Native")},
      {"WBIPv6WANAddressLabelTransformer", false, QString("IPv6 WAN address:")},
      {"WBIPv6WANAddressLabelTransformer", QVariant(), QString("IPv6 router address:")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " " << c.input.toString().toStdString());
    WBValueTransformerRef transformer = ValueTransformer_ForName(c.name);
    // Stops at an unknown name instead of dereferencing null in the next line.
    ASSERT_TRUE(transformer);
    EXPECT_EQ(transformer->transformedValue(c.input), c.output);
  }
  WBValueTransformerRef selection =
      ValueTransformer_ForName("WBInternetConfigureViaSelectionTransformer");
  ASSERT_TRUE(selection->allowsReverseTransformation());
  // The menu has three items, so index 5 is out of range and comes back as method 6. Indexes 1 and
  // 2 give the static and PPPoE methods, 7 and 2.
  EXPECT_EQ(selection->reverseTransformedValue(5).toLongLong(), 6);
  EXPECT_EQ(selection->reverseTransformedValue(1).toLongLong(), 7);
  EXPECT_EQ(selection->reverseTransformedValue(2).toLongLong(), 2);
  EXPECT_FALSE(ValueTransformer_ForName("WBIPv6ConfigIsManual")->allowsReverseTransformation());
}

TEST_F(InternetPaneTest, MethodPopUpWritesTheMethodAndShowsItsGroup) {
  WBInternetViewController& internet = pane();
  const Ui::WBInternetViewController& ui = internet.ui();
  ASSERT_EQ(ui.configureViaPopUpButton->count(), 3);
  EXPECT_EQ(ui.configureViaPopUpButton->currentIndex(), 0);
  EXPECT_EQ(ui.configureViaTabView->currentWidget(), ui.dhcpView);
  EXPECT_FALSE(ui.renewDHCPLeaseButton->isHidden());
  // The placeholder is the device's current server, scripted as waC1 in SetUp, not a configured
  // one.
  EXPECT_EQ(ui.dhcpDNS1->placeholderText(), "198.51.100.53");

  ui.configureViaPopUpButton->setCurrentIndex(1);  // as the user's choice of the second item
  // Index 1 goes through the reverse transformer to method 7, and the tab and the lease button
  // follow from the model.
  EXPECT_EQ(internet.internetModel()->connectionMethod(), 7);
  EXPECT_EQ(ui.configureViaTabView->currentWidget(), ui.staticView);
  EXPECT_TRUE(ui.renewDHCPLeaseButton->isHidden());
  // Guards the back() call below, which is undefined on an empty log.
  ASSERT_FALSE(m_fake->writeLog().empty());
  EXPECT_EQ(m_fake->writeLog().back().key, "bsIC");
  EXPECT_EQ(m_fake->valueForCode(Code("bsIC"))->asNumber()->int64Value(), 7);

  // A typed static address reaches the model when the field commits.
  ui.staticIPAddress->setText("10.0.1.9");
  // setText() does not emit editingFinished, so the commit is signalled by hand.
  emit ui.staticIPAddress->editingFinished();
  EXPECT_EQ(internet.internetModel()->wanIPAddress(), "10.0.1.9");
  EXPECT_EQ(m_fake->valueForCode(Code("waIP"))->asString()->str(), "10.0.1.9");
}

TEST_F(InternetPaneTest, AdvancedSheetClicksResizeAndLiveText) {
  features({"ip6N"});
  deviceHandle({"i6NR"});
  set("bs6C", wb::MakeNumber(1));
  WBInternetViewController& internet = pane();
  QWidget* window = internet.view();
  window->resize(600, 440);
  // No recording presenter is used here: the window is really shown and the sheet attached to it,
  // so its visibility must be waited for.
  ASSERT_TRUE(ShowActive(window));
  internet.ui().advancedOptionsButton->click();
  QDialog* dialog = internet.advancedOptionsSheet();
  ASSERT_EQ(attached(), dialog);
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return dialog->isVisible(); }));
  // Serves as the baseline that the taller manual layout is compared with.
  const int automaticHeight = dialog->height();
  EXPECT_EQ(automaticHeight, internet.resizeAdvancedOptionsContent().height());
  EXPECT_TRUE(sheet().advancedIPv6TunnelRemoteEndView->isHidden());

  // Manual configuration in tunnel mode: three more rows, the sheet grows by animation.
  QComboBox* config = sheet().advancedIPv6ConfigMenu;
  // Items are picked by their tag, since their position in the menu need not equal the value.
  config->setCurrentIndex(config->findData(qint64{2}));
  QComboBox* mode = sheet().advancedIPv6ModeMenu;
  mode->setCurrentIndex(mode->findData(qint64{1}));
  WBInternetOptions* options = internet.internetModel()->internetOptions();
  EXPECT_EQ(options->ipv6Config(), 2u);
  EXPECT_EQ(options->ipv6Mode(), 1u);
  EXPECT_FALSE(sheet().advancedIPv6TunnelRemoteEndView->isHidden());
  EXPECT_EQ(sheet().advancedIPv6WANAddressTabView->currentWidget()->objectName(),
            "advancedIPv6WANAddressTabViewManual");
  EXPECT_GT(dialog->height(), automaticHeight);
  // Read with no wait in between, so the sheet is expected to have its final height once the menu
  // changes have returned.
  EXPECT_EQ(dialog->height(), internet.resizeAdvancedOptionsContent().height());
  EXPECT_FALSE(sheet().advancedSaveButton->isHidden());

  // The six fields' text reaches the options as it is typed.
  const struct {
    // The wide-area host name is typed in the cancel test instead.
    QLineEdit* field;
    const char* text;
    std::function<QString()> value;
  } live[] = {
      {sheet().advancedIPv6ManualWANAddressValue, "2001:db8::2",
       [&] { return options->ipv6WANAddress(); }},
      {sheet().advancedIPv6ManualWANGatewayValue, "2001:db8::1",
       [&] { return options->ipv6RouterAddress(); }},
      {sheet().advancedIPv6TunnelRemoteIPv4Value, "192.0.2.1",
       [&] { return options->ipv6TunnelRemoteAddress(); }},
      {sheet().advancedIPv6ManualPrefixDelegationValue, "2001:db8:1::/48",
       [&] { return options->ipV6PrefixDelegation(); }},
      {sheet().advancedIPv6ManualLANIPAddressValue, "2001:db8:1::1",
       [&] { return options->ipV6LANIPAddress(); }},
  };
  for (const auto& [field, text, value] : live) {
    // Key events to a disabled field are ignored, so each is enabled first, whatever the bindings
    // made of it.
    field->setEnabled(true);
    // Typing adds to what the field holds, so the exact comparison also relies on the field
    // starting empty.
    QTest::keyClicks(field, text);
    EXPECT_EQ(value().toStdString(), text) << field->objectName().toStdString();
  }
  EXPECT_TRUE(sheet().advancedSaveButton->isEnabled());
  sheet().advancedSaveButton->click();
  EXPECT_EQ(attached(), nullptr);
  EXPECT_TRUE(internet.internetModel()->modelChanged());
  // Save must carry the options through to the device settings: the tunnel's remote address as
  // text and the mode as 1, tunnel.
  EXPECT_EQ(m_fake->valueForCode(Code("6Wte"))->asString()->str(), "192.0.2.1");
  EXPECT_EQ(m_fake->valueForCode(Code("bs6M"))->asNumber()->int64Value(), 1);
}

TEST_F(InternetPaneTest, Screenshots) {
  features({"ip6N", "wHLN"});
  deviceHandle({"wHLN", "i6NR"});
  set("waD1", wb::MakeString("198.51.100.53"));
  set("waDN", wb::MakeString("example.net"));
  set("peUN", wb::MakeString("attic@isp.example"));
  set("pePW", wb::MakeString("pppoe-pw-1"));
  set("6CWa", wb::MakeString("2001:db8::5"));
  set("bs6C", wb::MakeNumber(1));
  WBInternetViewController& internet = pane();
  QWidget* window = internet.view();
  window->resize(600, 440);
  ASSERT_TRUE(ShowActive(window));
  for (const auto& [index, name] :
       {std::pair{0, "internet_pane_dhcp"}, std::pair{1, "internet_pane_static"},
        std::pair{2, "internet_pane_pppoe"}}) {
    internet.ui().configureViaPopUpButton->setCurrentIndex(index);
    Drain();
    SaveScreenshot(name, window->grab().toImage());
  }
  // Back to DHCP, so that the PPPoE section does not appear in the sheet's pictures.
  internet.ui().configureViaPopUpButton->setCurrentIndex(0);
  internet.showAdvancedOptions();
  QDialog* dialog = internet.advancedOptionsSheet();
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return dialog->isVisible(); }));
  WBInternetOptions* options = internet.internetModel()->internetOptions();
  const struct {
    quint32 config;
    quint32 mode;
    const char* name;
  } shots[] = {{1, 0, "internet_sheet_automatic"},
               {2, 0, "internet_sheet_manual"},
               {2, 1, "internet_sheet_tunnel"}};
  for (const auto& shot : shots) {
    // Set on the options rather than through the menus, so the sheet has to follow the model by
    // observation.
    options->setIpv6Config(shot.config);
    options->setIpv6Mode(shot.mode);
    Drain();
    EXPECT_EQ(dialog->height(), internet.resizeAdvancedOptionsContent().height()) << shot.name;
    SaveScreenshot(shot.name, dialog->grab().toImage());
  }
  // Ends the sheet so that its snapshot does not stay open; the options pointer above is not used
  // after this.
  internet.advancedOptionsCancel();
}

TEST_F(InternetPaneTest, RenewReportsAFailure) {
  RecordingSheetPresenter presenter;
  WBInternetViewController& internet = pane();
  internet.ui().renewDHCPLeaseButton->click();
  ASSERT_FALSE(m_fake->writeLog().empty());
  EXPECT_EQ(m_fake->writeLog().back().kind, FakeSetupController::Write::Kind::Function);
  // The device accepted the request and no error has come back, so no alert may appear.
  EXPECT_TRUE(presenter.presented.empty());
  // Makes the fake refuse the function call itself, so the failure is reported at once and needs
  // no event loop.
  m_fake->injectStatus(FakeSetupController::Operation::PerformFunction, kMXPStatus_NotInitialized);
  internet.renewDHCPLease();
  EXPECT_EQ(internet.lastRenewStatus(), kMXPStatus_NotInitialized);
  ASSERT_EQ(presenter.presented.size(), 1u);
  auto* alert = qobject_cast<WBAlert*>(presenter.presented[0].sheet);
  ASSERT_NE(alert, nullptr);
  // The alert has to show the status number to the user, here -6718.
  EXPECT_NE(alert->informativeText().indexOf("-6718"), -1);
  // Ends the alert while the local presenter that recorded it still exists.
  alert->done(kAlertFirstButtonReturn);
}
