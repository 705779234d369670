// The Network pane in a settings document over a real setup controller and
// a read dual-band device: its transformers, the default-host proposal, the
// IPv6 filter of the port-mapping table, the advanced sheet's layout, its
// confirmation and focus, the prefix field editors, the removal of a
// reservation and the delayed sheet of a guest-range problem.
#include "document/window/document_test_support.h"
#include "document/window/network_settings_fixtures.h"

#include "document/panes/wb_network_pane_transformers.h"
#include "document/models/wb_access_control_model.h"
#include "document/panes/wb_network_view_controller.h"
#include "document/panes/wb_wireless_view_controller.h"
#include "document/records/wb_access_control_entry.h"
#include "document/sheets/wb_access_control_view_controller.h"

#include "ui_WBNetworkOptionsSheet.h"
#include "ui_WBNetworkViewController.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>

namespace {

// Builds one port-mapping record in the dictionary form the model loads. The host is stored by
// family: an IPv6 entry keeps a single string under the Host key, an IPv4 entry keeps an array
// under the Hosts key, here with one element. Both kinds are enabled and map public TCP port 80 to
// private port 80, so only family, description and host tell them apart.
wb::Ref<wb::Dictionary> Entry(bool ipv6, const char* description, const char* host) {
  wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
  entry->set(kFirewallEntryKey_IsIPv6, wb::Boolean::get(ipv6));
  entry->set(kFirewallEntryKey_Description, wb::MakeString(description));
  entry->set(kFirewallEntryKey_Enabled, wb::Boolean::get(true));
  if (ipv6) {
    entry->set(kFirewallEntryKey_Host, wb::MakeString(host));
  } else {
    wb::Ref<wb::Array> hosts = wb::Array::create();
    hosts->append(wb::MakeString(host));
    entry->set(kFirewallEntryKey_Hosts, hosts);
  }
  entry->set(kFirewallEntryKey_TCPPublicPorts, wb::MakeString("80"));
  entry->set(kFirewallEntryKey_TCPPrivatePorts, wb::MakeString("80"));
  return entry;
}

}  // namespace

// Fixture that prepares the controller's settings first and opens the document only at the first
// pane() call. A test can therefore still change the originals after SetUp, as long as it does so
// before it touches pane() or options().
class NetworkPaneTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    BSAddFeature(m_controller->bsRef(), MXPCode("DRes"));
    setOriginal("bsRM", wb::MakeNumber(0));
    setOriginal("dhLe", wb::MakeNumber(86400));
    setOriginal("DRes", NetworkFixture_Reservations({{"host 10.0.1.50", "10.0.1.50"}, {"host 10.0.1.9", "10.0.1.9"}}));
    // Registration has to come before open(), since pane() looks the controller up in the opened
    // document by its tab identifier.
    WBNetworkViewController_Register();
  }
  // Opens the document on demand. The cast gives null when the tab has no controller or one of
  // another class, which is why the tests assert on the result before using it.
  WBNetworkViewController* pane() {
    if (!m_document) open(false);
    return dynamic_cast<WBNetworkViewController*>(m_document->tabIdentifierToViewController("networkTab"));
  }
  // Asked afresh at each use instead of being kept in a test: a Cancel of the advanced sheet puts
  // an options object back through restoreDataModel(), so a reference taken earlier might not be
  // the current one. It dereferences pane() unchecked.
  WBNetworkOptions& options() { return *pane()->networkModel()->networkOptions(); }
  // Counts the beeps. Each test gets its own fixture object, so the counts can be compared as
  // absolute numbers.
  RecordingUIHost m_host;
};

// Needs no document: the transformers are plain value mappings, checked here with known, unknown
// and null inputs.
TEST(NetworkPaneTransformers, MapRouterModesFlagsAndRangePrefixes) {
  const WBRouterModeToDHCPRangeTabIdentifierTransformer tab;
  const WBSimpleRouterModeIsNOTDHCPNATTransformer notNAT;
  // A null mode is the odd case: it selects the DHCP_NAT tab, as mode 0 does, yet counts as not
  // NAT. Mode 17 stands for values outside the known ones and lands on DHCP_Off.
  const struct {
    QVariant mode;
    const char* tab;
    int notNAT;
  } modes[] = {{QVariant(), "DHCP_NAT", 1}, {0, "DHCP_NAT", 0}, {1, "DHCP_Only", 1}, {2, "DHCP_Off", 1},
               {3, "DHCP_Off", 1}, {17, "DHCP_Off", 1}};
  for (const auto& c : modes) {
    EXPECT_EQ(tab.transformedValue(c.mode).toString(), c.tab) << c.mode.toString().toStdString();
    EXPECT_EQ(notNAT.transformedValue(c.mode).toInt(), c.notNAT) << c.mode.toString().toStdString();
  }
  const WBDHCPNATTabViewSelectedIndexTransformer index;
  EXPECT_EQ(index.transformedValue(true).toInt(), 0);
  EXPECT_EQ(index.transformedValue(false).toInt(), 1);

  const WBDHCPRangePrefixTransformer prefix;
  // Each tag equals the first octet times 256 plus the second: 172 * 256 + 16 = 44048 and 192 *
  // 256 + 168 = 49320. The match is on the whole text, so "192.168.1." with its third octet is not
  // recognised and falls back to 2560, the tag of "10.0.", as null does.
  const struct {
    QVariant text;
    int tag;
  } prefixes[] = {{"172.16.", 44048}, {"192.168.", 49320}, {"10.0.", 2560}, {"192.168.1.", 2560}, {QVariant(), 2560}};
  for (const auto& c : prefixes) EXPECT_EQ(prefix.transformedValue(c.text).toInt(), c.tag) << c.tag;
  // The way back has the same fallback: an unknown tag such as 7, or null, gives "10.0.".
  const struct {
    QVariant tag;
    const char* text;
  } tags[] = {{44048, "172.16."}, {49320, "192.168."}, {2560, "10.0."}, {7, "10.0."}, {QVariant(), "10.0."}};
  for (const auto& c : tags) EXPECT_EQ(prefix.reverseTransformedValue(c.tag).toString(), c.text) << c.text;
}

TEST_F(NetworkPaneTest, TurningTheDefaultHostOnProposesAHostInTheRange) {
  ASSERT_NE(pane(), nullptr);
  EXPECT_EQ(options().dhcpStartRange(), "10.0.1.2");
  options().setEnableDefaultHost(true);
  EXPECT_EQ(options().defaultHost(), "10.0.1.253");
  options().setEnableDefaultHost(false);
  // Switching off empties the address, so an empty default host and a switched-off one are the
  // same state.
  EXPECT_EQ(options().defaultHost(), "");

}

TEST_F(NetworkPaneTest, AStoredDefaultHostIsRebasedOnTheRange) {
  // Must precede the first pane() call, which opens the document and loads the model from these
  // originals.
  setOriginal("nDMZ", wb::MakeString("192.168.5.40"));
  ASSERT_NE(pane(), nullptr);
  // The switch is not set by the test; it follows from the stored address not being empty.
  EXPECT_TRUE(options().enableDefaultHost());
  options().setEnableDefaultHost(false);
  EXPECT_EQ(options().defaultHost(), "");
  options().setEnableDefaultHost(true);
  EXPECT_EQ(options().defaultHost(), "10.0.1.40");
}

TEST_F(NetworkPaneTest, TheIPv6BlockFiltersTheTableWithoutRemovingEntries) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  wb::Ref<wb::Array> entries = wb::Array::create();
  entries->append(Entry(false, "Web", "10.0.1.20"));
  entries->append(Entry(true, "Server v6", "fd00::20"));
  entries->append(Entry(false, "Mail", "10.0.1.21"));
  network->networkModel()->setFirewallEntries(entries.get());
  QTableWidget* table = network->ui().firewallTable;

  options().setIpV6BlockIncoming(true);
  EXPECT_EQ(table->rowCount(), 3);
  options().setIpV6BlockIncoming(false);
  EXPECT_EQ(table->rowCount(), 2);
  // Table rows and model indexes part ways once the filter hides an entry: row 1 is model index 2.
  // Code acting on a selected row has to go through this mapping, or it would hit the hidden IPv6
  // entry at index 1.
  EXPECT_EQ(network->portMappingRows(), (QVector<int>{0, 2}));
  EXPECT_EQ(table->item(1, 0)->text(), "Mail");
  EXPECT_EQ(table->item(1, 1)->text(), "10.0.1.21");
  // The model still holds all three entries, so the hidden one is not lost and returns when the
  // filter is lifted.
  EXPECT_EQ(network->networkModel()->portMappingList().size(), 3);
  options().setIpV6BlockIncoming(true);
  EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(NetworkPaneTest, ReservationsShowInAddressOrderAndARemovalMarksTheDocumentEdited) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  QTableWidget* table = network->ui().dhcpReservationsTable;
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 1)->text(), "10.0.1.9");  // numeric order, not text order
  EXPECT_EQ(table->item(1, 1)->text(), "10.0.1.50");
  EXPECT_FALSE(m_document->isDocumentEdited());

  network->removeDHCPReservation();  // nothing selected: nothing removed
  EXPECT_EQ(network->networkModel()->reservationList().size(), 2);
  table->selectRow(0);
  network->removeDHCPReservation();
  ASSERT_EQ(network->networkModel()->reservationList().size(), 1);
  EXPECT_EQ(network->networkModel()->reservationList()[0]->ipAddress(), "10.0.1.50");
  EXPECT_TRUE(m_document->isDocumentEdited());
}

TEST_F(NetworkPaneTest, TheAdvancedSheetIsShorterByExactlyItsHiddenSections) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  Ui::WBNetworkOptionsSheet& sheet = network->optionsUi();
  options().setSupportsIGMPSnooping(true);
  options().setShowIPv6BlockIncoming(true);
  // The sheet is not on screen here, so isVisible() would be false for every child. isHidden()
  // reports only whether the section itself was hidden.
  ASSERT_FALSE(sheet.igmpSnoopingView->isHidden());
  ASSERT_FALSE(sheet.advancedIPv6FirewallOptions->isHidden());
  // The layout is measured after an explicit resize in both states, because the comparison needs
  // the flags settled before the sections are placed.
  network->resizeAdvancedOptionsSheetForContent();
  const int full = network->optionsUi().advancedIPv6FirewallOptions->parentWidget()->height();
  EXPECT_EQ(full, WBNetworkViewController::storedAdvancedOptionsHeight() + 8);
  const int buttonsBelowAll = sheet.advancedSaveButton->y();

  options().setSupportsIGMPSnooping(false);
  options().setShowIPv6BlockIncoming(false);
  network->resizeAdvancedOptionsSheetForContent();
  const int shorter = sheet.advancedIPv6FirewallOptions->parentWidget()->height();
  // A hidden widget keeps its geometry, so the heights of the two sections can still be read after
  // they are hidden.
  const int hidden = sheet.igmpSnoopingView->height() + sheet.advancedIPv6FirewallOptions->height();
  EXPECT_EQ(full - shorter, hidden);
  EXPECT_EQ(buttonsBelowAll - sheet.advancedSaveButton->y(), hidden);
  // With both sections gone the Save button follows the NAT options directly. QRect::bottom() is
  // the last row inside the rectangle, hence the + 1 before the gap of 14 pixels.
  EXPECT_EQ(sheet.advancedSaveButton->y(), sheet.advancedNATOptions->geometry().bottom() + 1 + 14);
}

TEST_F(NetworkPaneTest, ConfirmingTheSheetWithTheEndOctetAtTheStartFocusesTheEndAndBeeps) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  network->showAdvancedOptions();
  QDialog* sheet = network->advancedOptionsWindow();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), sheet);
  // QApplication::focusWidget() reports a widget only in the active window, so the focus check
  // below depends on this.
  ASSERT_TRUE(ShowActive(sheet));
  options().setDhcpEnd4thOctet("2");  // the start's
  network->optionsUi().advancedSaveButton->click();
  EXPECT_EQ(m_host.beeps, 1);
  EXPECT_EQ(QApplication::focusWidget(), network->optionsUi().dhcpNAT_End);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), sheet);  // still up
  SaveScreenshot("network_options_sheet", RenderOnTransparency(sheet));

  // Cancel puts the options back.
  network->optionsUi().advancedCancelButton->click();
  // The end of the sheet is completed on the main loop, so its effects are checked only after
  // draining it.
  DrainMainLoop();
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), nullptr);
  EXPECT_EQ(options().dhcpEndRange(), "10.0.1.200");
  // The address and its separately edited fourth octet must both return to 200, or the field and
  // the range would disagree.
  EXPECT_EQ(options().dhcpEnd4thOctet(), "200");
}

TEST_F(NetworkPaneTest, SavingTheSheetKeepsItsEditsAndMarksTheDocumentEdited) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  network->showAdvancedOptions();
  options().setDhcpEnd4thOctet("150");
  network->optionsUi().advancedSaveButton->click();
  DrainMainLoop();
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), nullptr);
  EXPECT_EQ(options().dhcpEndRange(), "10.0.1.150");
  EXPECT_TRUE(m_document->isDocumentEdited());
  // Reads the value from the controller itself, which shows that the edit went past the pane's
  // options into the settings.
  wb::ValuePtr end;
  ASSERT_EQ(BSCopyPropertyCFByCode(m_controller->bsRef(), MXPCode("dhEn"), &end), 0);
  EXPECT_EQ(Text(end.get()), "10.0.1.150");
}

TEST_F(NetworkPaneTest, AddressFieldsGetTheirFirstThreeOctetsAsAFixedPrefix) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  WBLPrefixFieldEditor* editor = network->fieldEditorForObject(network->ui().dhcpOnly_Beginning);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->prefixString(), "10.0.1.");
  EXPECT_EQ(network->fieldEditorForObject(network->ui().dhcpOnly_End)->prefixString(), "10.0.1.");
  // An empty default host has no prefix: the field edits as it is.
  EXPECT_EQ(network->fieldEditorForObject(network->optionsUi().natDefaultHost), nullptr);
  options().setDefaultHost("192.168.5.7");
  EXPECT_EQ(network->fieldEditorForObject(network->optionsUi().natDefaultHost)->prefixString(), "192.168.5.");
  // This field holds a lone octet, not a whole address, so it has no three octets to fix.
  EXPECT_EQ(network->fieldEditorForObject(network->optionsUi().dhcpNAT_3rdOctet), nullptr);
}

TEST_F(NetworkPaneTest, AGuestRangeProblemOpensTheSheetASecondLaterWithItsPopUpFocused) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  // Null here does not mean an unknown setting: the call has also started the delayed opening of
  // the sheet, which focuses the control itself.
  EXPECT_EQ(network->controlForSetting("bsGD"), nullptr);
  EXPECT_EQ(network->controlForSetting("dhEn"), network->optionsUi().dhcpNAT_End);
  EXPECT_EQ(network->controlForSetting("dhLe"), network->optionsUi().dhcpLeaseQuantity);
  // A key without a control in this pane gives null and opens nothing.
  EXPECT_EQ(network->controlForSetting("raNm"), nullptr);
  // Draining the loop alone must not open the sheet, because the test's clock has not moved yet.
  DrainMainLoop();
  EXPECT_EQ(network->advancedOptionsWindow(), nullptr);
  // Moves the test clock past the one-second delay, with 100 ms to spare; no real second is waited
  // for.
  m_world.advance(std::chrono::milliseconds(1100));
  SpinMainLoopPollingUntil([&] { return network->advancedOptionsWindow() != nullptr; });
  ASSERT_NE(network->advancedOptionsWindow(), nullptr);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), network->advancedOptionsWindow());
  // Asks the dialog for its own focus widget, since the window is not made active in this test.
  EXPECT_EQ(network->advancedOptionsWindow()->focusWidget(), network->optionsUi().dhcpNAT_GuestDHCPRangePopUp);
}

TEST_F(NetworkPaneTest, TheNetworkTabShowsThePane) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  EXPECT_EQ(network->title(), "Network");
  // The document and the pane must share one model object; a copy would let edits in the pane miss
  // the document.
  EXPECT_EQ(m_document->baseModel()->network(), network->networkModel());
  EXPECT_EQ(network->ui().dhcpRangeTabView->currentWidget()->objectName(), "DHCP_NAT");
  EXPECT_EQ(network->ui().dhcpNATModePopUp->currentData().toInt(), 0);
  network->networkModel()->setRouterMode(1);
  EXPECT_EQ(network->ui().dhcpRangeTabView->currentWidget()->objectName(), "DHCP_Only");
  network->networkModel()->setRouterMode(0);
  // A lease of one day names its unit in the singular.
  QComboBox* units = network->optionsUi().dhcpLeaseUnits;
  // The fixture's lease of 86400 seconds is 24 * 3600, one day, so the day unit at index 2 is
  // selected with a quantity of 1.
  EXPECT_EQ(units->currentIndex(), 2);
  EXPECT_EQ(units->itemText(2), DocumentText_Deskel("time.86400.singular"));
  // Changing the quantity to 3 retitles the same menu item in the plural, without changing the
  // unit.
  options().setDhcpLeaseLength(3);
  EXPECT_EQ(units->itemText(2), DocumentText_Settings("time.86400"));
  const std::vector<std::string> tabs = m_document->shownTabIdentifiers();
  // The tab's position is looked up among the shown identifiers, as the index depends on which
  // tabs the document shows.
  m_document->tabView()->setCurrentIndex(
      static_cast<int>(std::find(tabs.begin(), tabs.end(), "networkTab") - tabs.begin()));
  m_document->window()->resize(720, 640);
  SaveScreenshot("network_pane", RenderOnTransparency(m_document->window()));
}

TEST_F(NetworkPaneTest, AddAndEditOpenTheEntrySheetsOnlyWhileThePaneIsValid) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  // Sheets are counted relative to this number, so anything presented while the document opened
  // does not matter.
  const size_t before = m_presenter.presented.size();
  network->ui().dhcpReservationsAdd->click();
  ASSERT_EQ(m_presenter.presented.size(), before + 1);
  m_presenter.presented.back().sheet->reject();  // Cancel: nothing added
  DrainMainLoop();
  EXPECT_EQ(network->networkModel()->reservationList().size(), 2);

  // Edit without a selection is a silent no-op: no sheet is presented.
  network->ui().dhcpReservationsEdit->click();  // no selection
  network->ui().firewallEdit->click();
  EXPECT_EQ(m_presenter.presented.size(), before + 1);
  network->ui().dhcpReservationsTable->selectRow(1);
  network->ui().dhcpReservationsEdit->click();
  ASSERT_EQ(m_presenter.presented.size(), before + 2);
  m_presenter.presented.back().sheet->reject();
  DrainMainLoop();

  // An invalid range: no sheet, the failing control focused and a beep.
  options().setDhcpEnd4thOctet("1");
  // The end octet 1 lies below the start's 2, so the pane fails its check before either sheet is
  // begun.
  network->ui().firewallAdd->click();
  network->ui().dhcpReservationsAdd->click();
  EXPECT_EQ(m_presenter.presented.size(), before + 2);
  // One beep for each refused click, the port mapping's and the reservation's.
  EXPECT_EQ(m_host.beeps, 2);
}


// Adds stored access-control entries and timed access on both radios to the network fixture, again
// before the document opens.
class TimedAccessPaneTest : public NetworkPaneTest {
 protected:
  void SetUp() override {
    NetworkPaneTest::SetUp();
    BSAddFeature(m_controller->bsRef(), MXPCode("tACL"));
    setOriginal("tACL", NetworkFixture_AccessControl());
    setOriginal("WiFi.radios.[0].bsAT", wb::MakeNumber(3));  // timed access on
    setOriginal("WiFi.radios.[1].bsAT", wb::MakeNumber(3));
  }
  // Counts the entries in the controller's settings, not in the sheet's model, so a test can tell
  // a saved edit from one still pending. A missing dictionary or a value that is no array counts
  // as 0.
  size_t storedEntries() {
    wb::ValuePtr acl;
    EXPECT_EQ(BSCopyPropertyCFByCode(m_controller->bsRef(), MXPCode("tACL"), &acl), 0);
    const wb::Value* entries = acl && acl->asDictionary() ? acl->asDictionary()->get("entries") : nullptr;
    return entries && entries->asArray() ? entries->asArray()->count() : 0;
  }
};

TEST_F(TimedAccessPaneTest, CancelPutsTheCachedEntriesBackAndDoneSavesTheEdit) {
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  ASSERT_TRUE(network->ui().timedAccessButton->isEnabled());
  // Baseline for the check after Cancel: opening the sheet, removing an entry and cancelling must
  // leave this flag unset.
  ASSERT_FALSE(network->networkModel()->modelChanged());
  network->ui().timedAccessButton->click();
  WBAccessControlViewController* sheet = network->accessControlViewController();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(NSWindowModalSheetCompat::attachedSheet(network->view()->window()), sheet->window());
  WBAccessControlModel* model = sheet->accessControlModel();
  ASSERT_EQ(model->entries().size(), 2);
  EXPECT_GE(sheet->window()->minimumHeight(), sheet->view()->height() + 22);
  sheet->selectEntry(1);

  SaveScreenshot("timed_access_sheet", RenderOnTransparency(sheet->window()));
  sheet->removeEntry();
  ASSERT_EQ(model->entries().size(), 1);
  // Cancel restores the entries at once, while the model pointer is still usable; after the drain
  // below, neither sheet nor model may be touched.
  sheet->cancelSheet();
  EXPECT_EQ(model->entries().size(), 2);  // its sheet and model go once the loop is back
  EXPECT_EQ(model->entries()[1]->macAddress(), "00:11:22:33:44:bb");
  EXPECT_EQ(model->entries()[1]->description(), "Laptop");
  DrainMainLoop();
  EXPECT_EQ(network->accessControlViewController(), nullptr);
  EXPECT_EQ(storedEntries(), 2u);
  EXPECT_FALSE(network->networkModel()->modelChanged());

  network->startTimedAccessSheet();
  // Fetched again because the first sheet's controller was destroyed when the loop was drained.
  sheet = network->accessControlViewController();
  ASSERT_NE(sheet, nullptr);
  sheet->selectEntry(1);
  sheet->removeEntry();
  sheet->finishSheet();
  DrainMainLoop();
  EXPECT_EQ(network->accessControlViewController(), nullptr);
  // Done writes the shortened list to the settings, while the cancelled round above left both
  // entries stored.
  EXPECT_EQ(storedEntries(), 1u);
  EXPECT_TRUE(network->networkModel()->modelChanged());
  EXPECT_TRUE(m_document->isDocumentEdited());
}

TEST_F(NetworkPaneTest, WirelessOffHidesTimedAccess) {
  // The wireless pane has to be registered before pane() opens the document, so that the base
  // model has a wireless model to observe.
  WBWirelessViewController_Register();
  WBNetworkViewController* network = pane();
  ASSERT_NE(network, nullptr);
  WBDataModel* wireless = m_document->baseModel()->wireless();
  ASSERT_NE(wireless, nullptr);
  EXPECT_FALSE(network->ui().timedAccessButton->isHidden());
  // The document hands the wireless model's mode to the pane.
  ASSERT_TRUE(wireless->setProperty("networkMode", 3));
  // The button reacts although the test changed only the wireless model: the pane observes its
  // networkMode through the document's key path.
  EXPECT_TRUE(network->ui().timedAccessButton->isHidden());
  EXPECT_TRUE(network->ui().enableTimedAccessButton->isHidden());
  // setProperty() returns true only for a declared property, so the assertion also catches a
  // misspelt name, which would merely create a dynamic property.
  ASSERT_TRUE(wireless->setProperty("networkMode", 0));
  EXPECT_FALSE(network->ui().timedAccessButton->isHidden());
}
