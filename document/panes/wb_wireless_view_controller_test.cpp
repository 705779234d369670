// The Wireless pane in a document over a real setup controller on a read
// dual-band device model: its pop-ups, the guest controls, the remember-
// password checkbox, the options sheet as an undoable edit, the extend
// alerts and the focus of failing settings; and pictures of it.
#include "document/panes/wb_wireless_view_controller.h"

#include "core/wifi/wifi_test_support.h"
#include "app/uikit/value_transformers.h"
#include "document/panes/wb_wireless_transformers.h"
#include "document/models/model_values.h"
#include "document/sheets/wb_radius_settings_view_controller.h"
#include "document/window/document_test_support.h"
#include "ui_WBRadiusSettingsViewController.h"
#include "ui_WBWirelessOptionsSheet.h"
#include "ui_WBWirelessViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Picks the item tagged `tag`, as a click on it does.
void Choose(QComboBox* popup, int tag) {
  // Looks for the tag stored as a 64-bit integer first and as a plain int second, so the helper
  // works on a menu filled either way.
  const int index = popup->findData(QVariant::fromValue<qint64>(tag)) >= 0
                        ? popup->findData(QVariant::fromValue<qint64>(tag))
                        : popup->findData(tag);
  // A fatal assertion leaves only this helper. The calling test is marked as failed but goes on
  // with the pop-up unchanged.
  ASSERT_GE(index, 0) << "no item tagged " << tag;
  // Setting the index from code does not emit activated, which Qt reserves for a user's choice, so
  // the signal is sent by hand. It goes out even when the item was already current, as it does for
  // a real click.
  popup->setCurrentIndex(index);
  emit popup->activated(index);
}

// Lists the tags in menu order, with -1 for an item that carries no data. Separators therefore
// show up in the expected lists: {1, -1, 5, 7, -1, 10, 12} is three groups of modes.
QList<qint64> PopupTags(const QComboBox* popup) {
  QList<qint64> tags;
  for (int i = 0; i < popup->count(); ++i) {
    const QVariant data = popup->itemData(i);
    tags.append(data.isValid() ? data.toLongLong() : -1);
  }
  return tags;
}

// Builds one scanned network. Records given the same id are meant to be read as networks of one
// device, whatever their name, address or channel; flags goes into the device information element
// and sets the guest record apart from the others.
wb::Ref<wb::Dictionary> ScanRecord(const char* ssid, const char* bssid, int channel, const Bytes& id, uint16_t flags = 0) {
  ScanRecordFields fields;
  fields.ssid = ssid;
  fields.bssid = bssid;
  fields.channel = channel;
  // The id is wrapped as element 1 inside the setup element, and both vendor elements are joined
  // into the record's single run of information elements.
  fields.ie = Cat({DeviceInfoIE(120, flags), SetupIE(IE(1, id))});
  return MakeRecord(fields);
}

}  // namespace

class WirelessPaneTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    // The factory runs when the document builds its tabs, so it has to be registered before
    // open(). It captures this fixture, which is why each test registers its own.
    PaneRegistry_Register(kTabWireless, [this] {
      auto pane = std::make_unique<WBWirelessViewController>();
      // The raw pointer is taken before ownership leaves with the return value. The document's
      // side owns the pane; the fixture only looks at it.
      m_pane = pane.get();
      return pane;
    });
  }
  // Opens the document and hands back the pane that the factory recorded on the way. model() and
  // options() go through the same pointer, so they can be used only after this call.
  WBWirelessViewController& openPane() {
    open();
    EXPECT_NE(m_pane, nullptr);
    return *m_pane;
  }
  WBWirelessModel& model() { return *m_pane->wirelessModel(); }
  // Asks the model on each call instead of keeping a reference: cancelling the options sheet
  // restores a snapshot, and later checks must read the options the model holds at that point.
  WBWirelessOptions& options() { return *model().wirelessOptions(); }

  // Supplies the modifier keys the pane sees, so a test can hold Option down by setting a flag.
  RecordingUIHost m_host;
  WBWirelessViewController* m_pane = nullptr;
};

TEST_F(WirelessPaneTest, PopupsFollowTheModelsMenus) {
  WBWirelessViewController& pane = openPane();
  // This device offers creating a network (0) and nothing else, which is why other tests set the
  // model's network mode directly to reach joining or extending.
  EXPECT_EQ(PopupTags(pane.ui().networkModePopupButton), QList<qint64>{0});
  EXPECT_EQ(PopupTags(pane.ui().advancedWirelessSecurityPopupButton), (QList<qint64>{1, -1, 5, 7, -1, 10, 12}));
  EXPECT_EQ(pane.ui().advancedWirelessSecurityPopupButton->currentData().toLongLong(), 5);
  EXPECT_EQ(pane.ui().advanced_CreateWirelessNetwork_WirelessNetworkNameTextField->text(), "Dual Net");
  EXPECT_EQ(pane.ui().networkModeTabView->currentIndex(), 0);
  // Security mode 5 uses a password and so selects tab 1; mode 1, chosen below, selects tab 0.
  EXPECT_EQ(pane.ui().createSecurityTabView->currentIndex(), 1);
  // A choice in a pop-up reaches the model; the model's new selection the pop-ups.
  Choose(pane.ui().advancedWirelessSecurityPopupButton, 1);
  EXPECT_EQ(model().selectedWirelessSecurityMode(), 1);
  EXPECT_EQ(pane.ui().createSecurityTabView->currentIndex(), 0);
  EXPECT_TRUE(m_document->isDocumentEdited());
  // Typing the name is an edit of the model at once.
  pane.ui().advanced_CreateWirelessNetwork_WirelessNetworkNameTextField->setText("Attic");
  EXPECT_EQ(model().networkName(), "Attic");
  // A pop-up about to open rebuilds the security menus, with hidden values when Option is held.
  m_host.modifiers.option = true;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers the press before it returns, so the menus can be read on the next line
  // without running the event loop.
  QCoreApplication::sendEvent(pane.ui().joinWirelessSecurityPopupButton, &press);
  EXPECT_GE(PopupTags(pane.ui().joinWirelessSecurityPopupButton).size(),
            PopupTags(pane.ui().networkModePopupButton).size());
  m_host.modifiers.option = false;
}

TEST_F(WirelessPaneTest, GuestControlsSitInTheSecurityTabOfCreateAndExtendOnly) {
  WBWirelessViewController& pane = openPane();
  // The tab follows the security mode: 1 gives tab 0, 5 and 7 give tab 1, 12 gives tab 2. Network
  // mode 0 maps to section 0 and 20 to section 2. Modes 1 and 3 show no guest controls even with
  // hide false, and the last row proves that hide wins over a mode that would show them.
  const struct {
    int64_t networkMode, security;
    bool hide;
    int section, tab;  // section -1: not shown
  } cases[] = {
      {0, 5, false, 0, 1}, {0, 1, false, 0, 0}, {0, 12, false, 0, 2}, {20, 7, false, 2, 1},
      {20, 1, false, 2, 0}, {1, 7, false, -1, 0}, {3, 7, false, -1, 0}, {0, 7, true, -1, 0},
  };
  // One pane runs through all the rows, so the single guest view has to move from tab to tab and
  // come back after being hidden.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.networkMode) + "/" + std::to_string(c.security));
    pane.hideGuestNetworkUINetworkModeSecMode(c.hide, c.networkMode, c.security);
    QWidget* guest = pane.guestNetworkView();
    if (c.section < 0) {
      EXPECT_TRUE(guest->isHidden());
      continue;
    }
    // isHidden reports the widget's own flag. isVisible would also depend on the window and on
    // which tab is in front, neither of which this test arranges.
    EXPECT_FALSE(guest->isHidden());
    EXPECT_EQ(guest->parentWidget(), pane.securityTabView(c.section)->widget(c.tab));
  }
}

TEST_F(WirelessPaneTest, RememberPasswordCheckboxAsksOnceAndNotWithOption) {
  WBWirelessViewController& pane = openPane();
  QCheckBox* checkbox = pane.ui().createRememberPasswordCheckbox;
  // The steps below toggle from this state, so a box that started unchecked would turn each
  // expectation around.
  ASSERT_TRUE(checkbox->isChecked());
  // With Option held: forgotten without a question.
  m_host.modifiers.option = true;
  // click() flips the box before the pane's handler runs, so the handler sees the new state and
  // has to put the check mark back if the user decides to keep the password.
  checkbox->click();
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_FALSE(model().wirelessPasswordRememberInKeychain());
  m_host.modifiers.option = false;
  // Turning the box on asks nothing. The next click, which turns it off without Option, does ask,
  // so a removal with Option held does not count as the one confirmation.
  checkbox->click();
  EXPECT_TRUE(model().wirelessPasswordRememberInKeychain());
  // Without: the question; keeping the password turns the checkbox back on.
  checkbox->click();
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  // The first button keeps the password, and keeping it is not remembered as an answer: the next
  // attempt asks again.
  press(alerts[0], kAlertFirstButtonReturn);
  EXPECT_TRUE(checkbox->isChecked());
  EXPECT_TRUE(model().wirelessPasswordRememberInKeychain());
  // Removing it is asked once in the pane's life.
  checkbox->click();
  alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  press(alerts[0], kAlertSecondButtonReturn);
  EXPECT_FALSE(model().wirelessPasswordRememberInKeychain());
  // The create, join and extend checkboxes mirror one setting, so a removal made in one section
  // must show in the others.
  EXPECT_FALSE(pane.ui().joinRememberPasswordCheckbox->isChecked());
  // The first click turns the box on and the second off. Only the second could ask, and the
  // confirmation given above silences it.
  checkbox->click();
  checkbox->click();
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_FALSE(model().wirelessPasswordRememberInKeychain());
}

TEST_F(WirelessPaneTest, TurningOneBandOffWhileTheOtherIsOffTurnsTheOtherOn) {
  WBWirelessViewController& pane = openPane();
  pane.wirelessOptionsButtonClicked();
  options().setTwoPointFourGigaherzChannels(options().twoPointFourGigaherzChannels() << "3000");
  // With 5 GHz already off, switching 2.4 GHz off would leave no radio on, which is the case that
  // brings up the question.
  options().setFiveGigaherzChannelOff(true);
  // The options were changed behind the pop-ups, so the menus are rebuilt before an item is picked
  // from them.
  pane.updateRadioChannelsMenus();
  Choose(pane.optionsUi().radioChannel24Menu, kWBChannelOff);
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  // Cancelled: nothing changes and the pop-ups show the model again.
  press(alerts[0], kAlertSecondButtonReturn);
  // Until the alert is answered the choice is not final. After Cancel the pop-up has to leave the
  // off item and return to channel 6, the one the model still holds.
  EXPECT_FALSE(options().twoPointFourGigaherzChannelOff());
  EXPECT_EQ(pane.optionsUi().radioChannel24Menu->currentData().toInt(), 6);
  Choose(pane.optionsUi().radioChannel24Menu, kWBChannelOff);
  alerts = newAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  press(alerts[0], kAlertFirstButtonReturn);
  // Accepting swaps the bands in one step: 2.4 GHz goes off and 5 GHz comes on, so at least one
  // stays on.
  EXPECT_TRUE(options().twoPointFourGigaherzChannelOff());
  EXPECT_FALSE(options().fiveGigaherzChannelOff());
  // A channel other than off is taken at once.
  Choose(pane.optionsUi().radioChannel24Menu, 11);
  EXPECT_TRUE(newAlerts().empty());
  EXPECT_FALSE(options().twoPointFourGigaherzChannelOff());
  EXPECT_EQ(options().twoPointFourGigaherzChannel(), 11);
}

TEST_F(WirelessPaneTest, ASingleRadioInA5GHzModeListsAndSets5GHzChannels) {
  WBWirelessViewController& pane = openPane();
  // Set before the sheet opens, because the channel menus are filled on opening according to the
  // number of radios and the radio mode.
  model().setDualRadio(false);
  options().setRadioMode(4);
  options().setTwoPointFourGigaherzChannels({"1", "6", "11"});
  options().setFiveGigaherzChannels({"36", "149"});
  pane.wirelessOptionsButtonClicked();
  // With one radio the pop-up named for 2.4 GHz serves whichever band the mode uses. Mode 4 is a 5
  // GHz mode, so it lists 36 and 149 rather than 1, 6 and 11, and the second pop-up is hidden.
  EXPECT_EQ(PopupTags(pane.optionsUi().radioChannel24Menu), (QList<qint64>{36, 149}));
  EXPECT_TRUE(pane.optionsUi().radioChannel5Menu->isHidden());
  Choose(pane.optionsUi().radioChannel24Menu, 149);
  // The choice must follow the radio mode, not the pop-up's name: 149 goes to the 5 GHz channel
  // and ends its automatic setting, while the 2.4 GHz channel stays at 6.
  EXPECT_EQ(options().fiveGigaherzChannel(), 149);
  EXPECT_FALSE(options().fiveGigaherzChannelAuto());
  EXPECT_EQ(options().twoPointFourGigaherzChannel(), 6);
  // A 2.4 GHz mode lists the 2.4 GHz channels in the same pop-up.
  options().setRadioMode(2);
  // The list is given again after the mode change, so the expected tags rest on values set last by
  // the test.
  options().setTwoPointFourGigaherzChannels({"1", "6", "11"});
  pane.updateRadioChannelsMenus();
  EXPECT_EQ(PopupTags(pane.optionsUi().radioChannel24Menu), (QList<qint64>{1, 6, 11}));
}

TEST_F(WirelessPaneTest, OptionsSheetShrinksAndKeepsItsButtons14PointsBelowTheLastGroup) {
  WBWirelessViewController& pane = openPane();
  Ui::WBWirelessOptionsSheet& ui = pane.optionsUi();
  const int full = WBWirelessViewController::optionsSheetFullHeight();
  // Both group heights are read before the loop hides anything, since they are the amounts the
  // sheet must lose later.
  const int radioHeight = ui.wirelessOptionsSheet_RadioModeView->height();
  const int channelsHeight = ui.wirelessOptionsSheet_ChannelsView->height();
  const struct {
    bool radioMode, channels;
  } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  // The cases share one sheet, so each size has to be worked out from the full height. Going from
  // {false, true} to {true, false} must give the radio mode height back while taking the channels
  // height away; shrinking from the current size would add up the losses.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.radioMode) + std::to_string(c.channels));
    options().setShowRadioMode(c.radioMode);
    options().setShowChannels(c.channels);
    pane.resizeAdvancedOptionsSheetForContent();
    EXPECT_EQ(ui.wirelessOptionsSheet_View->height(),
              full - (c.radioMode ? 0 : radioHeight) - (c.channels ? 0 : channelsHeight));
    // The groups are stacked with the channels lowest, then the radio mode, then the hidden
    // network checkbox. The lowest one still shown decides where the buttons go.
    QWidget* last = c.channels    ? ui.wirelessOptionsSheet_ChannelsView
                    : c.radioMode ? ui.wirelessOptionsSheet_RadioModeView
                                  : static_cast<QWidget*>(ui.wirelessOptionsSheet_CreateHiddenNetworkCheckbox);
    // This is the first row below the widget, not its last row. A group at y 100 with height 40
    // ends at 140, which puts both buttons at 154.
    const int lastBottom = last->y() + last->height();
    EXPECT_EQ(ui.wirelessOptionsSheet_SaveButton->y(), lastBottom + 14);
    EXPECT_EQ(ui.wirelessOptionsSheet_CancelButton->y(), lastBottom + 14);
    EXPECT_LE(ui.wirelessOptionsSheet_SaveButton->y() + ui.wirelessOptionsSheet_SaveButton->height(),
              ui.wirelessOptionsSheet_View->height());
    // The dialog must follow its content view, or hidden groups would leave an empty strip below
    // the buttons.
    EXPECT_EQ(pane.wirelessOptionsSheet()->height(), ui.wirelessOptionsSheet_View->height());
  }
}

TEST_F(WirelessPaneTest, CancellingTheOptionsSheetRestoresEveryOptionAndTheDeviceModel) {
  WBWirelessViewController& pane = openPane();
  const QString name5 = options().networkName5GHz();
  wb::ValuePtr regionBefore;
  // The region lives in the device model and not only in the options, so it is read from the
  // controller before the sheet opens and compared after Cancel.
  m_controller->copyValueForBSSetting(&regionBefore, 'syRe');
  pane.wirelessOptionsButtonClicked();
  // The sheet may be on screen or may only have been handed to the test's presenter; either one
  // counts as opened.
  ASSERT_TRUE(pane.wirelessOptionsSheet()->isVisible() || !m_presenter.presented.empty());
  pane.optionsUi().wirelessOptionsSheet_CreateHiddenNetworkCheckbox->click();
  pane.optionsUi().wirelessOptionsSheet_5GHzNetworkName->setText("Other 5");
  Choose(pane.optionsUi().radioChannel24Menu, 11);
  EXPECT_TRUE(options().closedNetwork());
  // What the sheet writes into the device model at once.
  ASSERT_EQ(model().setValueForBSSetting('syRe', QVariant::fromValue<qint64>(9)), 0);
  pane.cancelWirelessOptionsSheet();
  DrainMainLoop();
  EXPECT_FALSE(options().closedNetwork());
  EXPECT_EQ(options().networkName5GHz(), name5);
  EXPECT_EQ(options().twoPointFourGigaherzChannel(), 6);
  // Restored options must still count as loaded, as they did before the sheet was opened.
  EXPECT_TRUE(options().dataLoaded());
  wb::ValuePtr regionAfter;
  m_controller->copyValueForBSSetting(&regionAfter, 'syRe');
  // Compared as variants, because two reads may give different objects that hold the same value.
  EXPECT_EQ(ModelValue_ToVariant(regionAfter.get()), ModelValue_ToVariant(regionBefore.get()));
  // The restored options are the ones the sheet edits next time.
  pane.wirelessOptionsButtonClicked();
  // The box is back to unchecked after Cancel, so one click turns the hidden network on. Had the
  // sheet stayed bound to the discarded options, the model would not see it.
  pane.optionsUi().wirelessOptionsSheet_CreateHiddenNetworkCheckbox->click();
  pane.saveWirelessOptionsSheet();
  DrainMainLoop();
  EXPECT_TRUE(options().closedNetwork());
  EXPECT_TRUE(model().modelChanged());
  // Saving ends the edit for good: nothing from the sheet stays on the undo stack for a later undo
  // to take back.
  EXPECT_FALSE(pane.undoManager()->canUndo());
}

TEST_F(WirelessPaneTest, ExtendingOffersToTakeOverOneOrTwoOtherNetworksOfTheDevice) {
  // Every record below carries this id, which makes them networks of one device.
  const Bytes id = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};
  const struct {
    std::vector<wb::Ref<wb::Dictionary>> records;
    bool asked;
  } cases[] = {
      {{ScanRecord("Far", "02:aa:bb:cc:dd:01", 6, id), ScanRecord("Far 5", "02:aa:bb:cc:dd:02", 149, id)}, true},
      {{ScanRecord("Far", "02:aa:bb:cc:dd:01", 6, id), ScanRecord("Far 5", "02:aa:bb:cc:dd:02", 149, id),
        ScanRecord("Far Guest", "02:aa:bb:cc:dd:03", 6, id, 0x0008)},
       true},
      {{ScanRecord("Far", "02:aa:bb:cc:dd:01", 6, id), ScanRecord("Far 5", "02:aa:bb:cc:dd:02", 149, id),
        ScanRecord("Far 5b", "02:aa:bb:cc:dd:04", 153, id), ScanRecord("Far Guest", "02:aa:bb:cc:dd:03", 6, id, 0x0008)},
       false},
  };
  // Counting the networks besides the chosen "Far", the cases have one, two and three others. The
  // first two bring the offer to take them over; with three, two of them on 5 GHz, no offer is
  // made.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records.size());
    auto list = wb::Array::create();
    for (const auto& record : c.records) list->append(record);
    auto results = wb::Dictionary::create();
    results->set("scan", list);
    auto scan = wb::Dictionary::create();
    scan->set("scan_results", results);
    // The scan result goes into the device's settings before the document opens, so the pane finds
    // it when it loads.
    setOriginal("raSR", scan);
    // Cleared so that the check in openPane() proves a new pane was built, instead of passing on
    // the pointer left by the previous round.
    m_pane = nullptr;
    WBWirelessViewController& pane = openPane();
    model().setSupportsExtendGuestNetwork(true);
    QComboBox* combo = pane.ui().advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField;
    // Setting the text does not count as a user's choice, so the selection handler is called
    // directly afterwards.
    combo->setCurrentText("Far");
    pane.comboBoxSelectionDidChange();
    std::vector<WBAlert*> alerts = newAlerts();
    // A more general confirmation may come up first. It is recognised by its text and accepted,
    // and the alerts are then read again, so the count below covers only the offer to take over
    // the other networks.
    if (!alerts.empty() && alerts[0]->informativeText() == QString::fromStdString(
                                                            LocString_FromTable("AreYouSureExtend", "WaveboxSettings")->str())) {
      press(alerts[0], kAlertFirstButtonReturn);
      alerts = newAlerts();
    }
    ASSERT_EQ(alerts.size(), c.asked ? 1u : 0u);
    // The case without an offer is the last one, so skipping the closing steps at the end of the
    // loop leaves no open document for a further round.
    if (!c.asked) continue;
    press(alerts[0], kAlertFirstButtonReturn);
    EXPECT_EQ(model().networkName(), "Far");
    // Taking over "Far" and "Far 5" means the two bands have different names, so the separate 5
    // GHz name must be switched on as well as filled in.
    EXPECT_TRUE(options().networkName5GHzIsDifferent());
    EXPECT_EQ(options().networkName5GHz(), "Far 5");
    // The device's guest network is on already; its name is taken over only from a group that has one.
    EXPECT_TRUE(model().enableGuestNetwork());
    EXPECT_EQ(model().guestNetworkName(), c.records.size() == 3 ? "Far Guest" : "Dual Guest");
    // The document is closed through the controller before the fixture lets go of it, so the next
    // round starts with a fresh document and pane.
    WBDocumentController::sharedDocumentController().closeAll();
    m_document.reset();
  }
}

TEST_F(WirelessPaneTest, FocusGoesToTheControlOfTheFailingSetting) {
  WBWirelessViewController& pane = openPane();
  Ui::WBWirelessViewController& ui = pane.ui();
  const struct {
    int64_t networkMode, security;
    const char* setting;
    QWidget* control;
  } cases[] = {
      {0, 5, "raNm", ui.advanced_CreateWirelessNetwork_WirelessNetworkNameTextField},
      {20, 5, "raNm", ui.advanced_ExtendWirelessNetwork_WirelessNetworkNameTextField},
      {1, 5, "raNm", nullptr},
      {0, 5, "bsSK", ui.advancedWPAWirelessPassword},
      {1, 5, "bsSK", ui.advancedJoinWirelessPassword},
      {20, 5, "bsSK", ui.advancedExtendWPAWirelessPassword},
      {0, 1, "bsSK", nullptr},
      {0, 12, "bsSK", nullptr},
      {0, 5, "bsSM", ui.advancedWirelessSecurityPopupButton},
      {0, 5, "bsGP", ui.advanced_GuestNetworkPasswordTextField},
      {0, 5, "bsGN", ui.advanced_GuestNetworkNameTextField},
      {0, 5, "syNm", nullptr},
  };
  // The same setting leads to different controls: bsSK goes to the create, join or extend password
  // field for modes 0, 1 and 20. It has no control here when the security mode is 1 or 12, and
  // raNm has none while joining. A setting the pane does not show, such as syNm, also gives null.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " in mode " + std::to_string(c.networkMode));
    model().setNetworkMode(c.networkMode);
    model().setSelectedWirelessSecurityMode(c.security);
    EXPECT_EQ(pane.controlForSetting(c.setting), c.control);
  }
}

TEST_F(WirelessPaneTest, ARadiusModeOpensTheSheetForAnIncompleteRecordOnlyOnceLoaded) {
  WBWirelessViewController& pane = openPane();
  // While the document loads, a RADIUS mode coming in from the device opens nothing.
  model().setDataLoaded(false);
  // A RADIUS mode with an incomplete record would normally open the sheet; the cleared loaded flag
  // is what holds it back.
  model().setSelectedWirelessSecurityMode(10);
  EXPECT_EQ(pane.radiusSheet(), nullptr);
  model().setDataLoaded(true);
  // Returns to a password mode, so that picking 12 below is a real change of mode.
  model().setSelectedWirelessSecurityMode(5);
  // A complete record: no sheet either.
  WBRadiusSettings* record = model().radiusSettings();
  // An address, a secret and a matching repeat of the secret are enough for the record to count as
  // complete.
  record->setPrimaryRadiusServerIP("10.0.1.5");
  record->setPrimaryRadiusSharedSecret("s3cret");
  record->setPrimaryRadiusSharedSecretVerify("s3cret");
  Choose(pane.ui().advancedWirelessSecurityPopupButton, 12);
  EXPECT_EQ(pane.radiusSheet(), nullptr);
  Choose(pane.ui().advancedWirelessSecurityPopupButton, 5);
  // The repeat no longer matches the secret, which makes the record incomplete again. The mode was
  // set back to 5 first, so choosing 12 is once more a change that can open the sheet.
  record->setPrimaryRadiusSharedSecretVerify("");
  Choose(pane.ui().advancedWirelessSecurityPopupButton, 12);
  ASSERT_NE(pane.radiusSheet(), nullptr);
  auto* sheet = qobject_cast<WBRadiusSettingsViewController*>(pane.radiusSheet());
  ASSERT_NE(sheet, nullptr);
  // The sheet edits the model's own record and not a copy, so its Cancel has to undo changes the
  // model has already taken.
  EXPECT_EQ(sheet->dataModel(), model().radiusSettings());
  // The sheet keeps itself alive while it is up, so it is closed and the main loop drained before
  // the fixture goes away.
  sheet->cancelSheet();
  DrainMainLoop();
}

TEST_F(WirelessPaneTest, RadiusSheetShowsThePortsAndCancelPutsEveryFieldBack) {
  // Both ports are stored before the pane opens. The zero is shown as 1812, the standard RADIUS
  // authentication port, and 1645 is shown as it stands.
  setOriginal("WiFi.radios.[1].raAu", wb::MakeNumber(0));
  setOriginal("WiFi.radios.[1].raU2", wb::MakeNumber(1645));
  WBWirelessViewController& pane = openPane();
  pane.configureRadius();
  auto* sheet = qobject_cast<WBRadiusSettingsViewController*>(pane.radiusSheet());
  ASSERT_NE(sheet, nullptr);
  Ui::WBRadiusSettingsViewController& ui = sheet->ui();
  EXPECT_EQ(ui.server1PortField->text(), "1812");
  EXPECT_EQ(ui.server2PortField->text(), "1645");
  // The address is recorded instead of assumed, so the check after Cancel holds for whatever the
  // device model contains.
  const QString address = ui.server1AddressField->text();
  ui.server1AddressField->setText("10.0.1.5");
  ui.server1SecretField->setText("s3cret");
  ui.server1VerifyField->setText("s3cret");
  SaveScreenshot("wireless_radius_sheet", sheet->sheet()->grab().toImage());
  // Each field is changed, so any field that Cancel failed to put back would show up as a leftover
  // "1".
  for (QLineEdit* field : {ui.server1AddressField, ui.server1SecretField, ui.server1VerifyField, ui.server1PortField,
                           ui.server2AddressField, ui.server2SecretField, ui.server2VerifyField, ui.server2PortField}) {
    field->setText("1");
  }
  // Typing reaches the record at once, which shows that the later check of Cancel tests a real
  // restore.
  EXPECT_EQ(model().radiusSettings()->primaryRadiusSharedSecret(), "1");
  // OK is refused while the record has problems; the first is shown.
  sheet->finishSheet();
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_FALSE(alerts.empty());
  press(alerts.back(), kAlertFirstButtonReturn);
  // A refused OK leaves the sheet up even after its alert is dismissed, so the entries can be
  // corrected or cancelled.
  EXPECT_TRUE(sheet->isUp());
  EXPECT_EQ(sheet->controlForSetting("raSe"), ui.server1SecretField);
  EXPECT_EQ(sheet->controlForSetting("raU2"), ui.server2PortField);
  EXPECT_EQ(sheet->controlForSetting("syNm"), nullptr);
  sheet->cancelSheet();
  DrainMainLoop();
  // Fetched again after Cancel, so the checks read the record the model holds now.
  WBRadiusSettings* restored = model().radiusSettings();
  EXPECT_EQ(restored->primaryRadiusServerIP(), address);
  EXPECT_EQ(restored->primaryRadiusSharedSecret(), "");
  EXPECT_EQ(restored->primaryRadiusSharedSecretVerify(), "");
  EXPECT_EQ(restored->primaryRadiusServerPort(), "1812");
  EXPECT_EQ(restored->secondaryRadiusServerPort(), "1645");
  EXPECT_EQ(restored->secondaryRadiusSharedSecret(), "");
}

TEST_F(WirelessPaneTest, Screenshots) {
  WBWirelessTransformers_Register();
  // A device that offers every network mode and the guest network while extending.
  for (uint32_t feature : {MXPCode("BSTA"), MXPCode("DWDS"), MXPCode("DisW"), MXPCode("GNEx")}) {
    // Features are added before the pane opens, because the network mode menu is built from what
    // the device offers.
    BSAddFeature(m_controller->bsRef(), feature);
  }
  WBWirelessViewController& pane = openPane();
  QWidget* window = m_document->window();
  window->resize(720, 640);
  // Finds the pane's tab by walking the widget tree, which works whatever the tab's position or
  // title.
  for (int i = 0; i < m_document->tabView()->count(); ++i) {
    if (m_document->tabView()->widget(i)->isAncestorOf(pane.view())) m_document->tabView()->setCurrentIndex(i);
  }
  window->show();
  DrainMainLoop();
  pane.wirelessOptionsButtonClicked();
  // Shown explicitly, since opening the sheet through the test's presenter need not put it on
  // screen, and a picture needs a laid-out dialog.
  pane.wirelessOptionsSheet()->show();
  DrainMainLoop();
  SaveScreenshot("wireless_options_sheet", pane.wirelessOptionsSheet()->grab().toImage());
  pane.cancelWirelessOptionsSheet();
  DrainMainLoop();
  // The create mode comes last, so the walk through the modes ends where the document started.
  const struct {
    int64_t mode;
    const char* name;
  } modes[] = {{1, "wireless_tab_join"}, {20, "wireless_tab_extend"}, {3, "wireless_tab_off"}, {0, "wireless_tab_create"}};
  for (const auto& m : modes) {
    // Joining is a hidden choice on this product: the model is set as the device would be.
    if (pane.ui().networkModePopupButton->findData(QVariant::fromValue<qint64>(m.mode)) >= 0) {
      Choose(pane.ui().networkModePopupButton, static_cast<int>(m.mode));
    } else {
      model().setNetworkMode(m.mode);
    }
    DrainMainLoop();
    // The model reloads for the new mode once the device's settings come back.
    ASSERT_EQ(model().networkMode(), m.mode);
    SaveScreenshot(m.name, window->grab().toImage());
  }
}

TEST(WirelessTransformers, ByName) {
  // The channel labels are localized strings, so the resource folder must be set before they are
  // looked up.
  LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
  WBWirelessTransformers_Register();
  auto transform = [](const char* name, const QVariant& value) {
    WBValueTransformerRef transformer = ValueTransformer_ForName(QString::fromLatin1(name));
    // A missing transformer is reported without ending the test; the null checks below then yield
    // an empty value instead of a crash.
    EXPECT_TRUE(transformer) << name;
    EXPECT_FALSE(transformer && transformer->allowsReverseTransformation()) << name;
    return transformer ? transformer->transformedValue(value) : QVariant();
  };
  // The guest password controls are hidden for mode 1, which has no password, and shown for mode
  // 7.
  EXPECT_TRUE(transform("WBGuestWirelessSecurityHiddenTransformer", QVariant::fromValue<qint64>(1)).toBool());
  EXPECT_FALSE(transform("WBGuestWirelessSecurityHiddenTransformer", QVariant::fromValue<qint64>(7)).toBool());
  // True selects the plural label and false the singular one.
  EXPECT_EQ(transform("WBRadioChannelSelectionLabelTransformer", true).toString().toStdString(),
            LocString_FromTable("RadioChannelsLabel", "WaveboxUtilityDeskel")->str());
  EXPECT_EQ(transform("WBRadioChannelSelectionLabelTransformer", false).toString().toStdString(),
            LocString_FromTable("RadioChannelLabel", "WaveboxUtilityDeskel")->str());
  // Without a current document the tabs are the first ones.
  EXPECT_EQ(transform("WBWirelessSecurityTabTransformer", QVariant()).toLongLong(), 0);
  EXPECT_EQ(transform("WBWirelessNetworkModeTabTransformer", QVariant()).toLongLong(), 0);
}

TEST_F(WirelessPaneTest, TabTransformersFollowTheCurrentDocumentsWirelessModel) {
  WBWirelessTransformers_Register();
  openPane();
  // These transformers ignore the value they are given and read the current document's wireless
  // model, so a document must be made current first.
  WBDocumentController::sharedDocumentController().setCurrentDocument_forTesting(m_document.get());
  auto transform = [](const char* name) {
    return ValueTransformer_ForName(QString::fromLatin1(name))->transformedValue(QVariant()).toLongLong();
  };
  const struct {
    int64_t security;
    int64_t tab;
  } cases[] = {{5, 1}, {1, 0}, {12, 2}, {7, 1}};
  // Nothing is passed in between the rows but the model's security mode, so a changed tab shows
  // that the model is read on each call and not remembered.
  for (const auto& c : cases) {
    model().setSelectedWirelessSecurityMode(c.security);
    EXPECT_EQ(transform("WBWirelessSecurityTabTransformer"), c.tab) << c.security;
  }
  EXPECT_EQ(transform("WBWirelessNetworkModeTabTransformer"), 0);
  // The document controller is shared by the whole test program. Clearing the current document
  // keeps later tests from reaching one that this fixture is about to destroy.
  WBDocumentController::sharedDocumentController().setCurrentDocument_forTesting(nullptr);
}
