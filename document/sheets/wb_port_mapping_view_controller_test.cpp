/*
 * Drives the port-mapping sheet against a network model loaded from a fake base station, and
 * checks what reaches the entry, the Save button, the arrows and the model's list. The fixture
 * puts two rows into the fake before loading, then a test opens the sheet through add() or edit().
 * Input goes either through the widgets, which also exercises their binding to the entry, or
 * straight into the entry's setters. The fixture is the sheet presenter too, so alerts open
 * without blocking and a test can end them itself. Router mode and the IPv6 block are set before
 * add(), since a new entry's type depends on them.
 */
#include "document/sheets/wb_port_mapping_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/field_editors.h"
#include "app/uikit/sheets.h"
#include "core/platform/localized_strings.h"
#include "document/sheets/network_sheets_test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>

namespace {

// The Internet model as far as the port-mapping sheet reads it.
class SheetInternetModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(QString wanIPAddress READ wanIPAddress CONSTANT)
 public:
  // Lies outside the 10.0.1 network of the other hosts, so the DHCP-only test can tell which of
  // the two a prefix came from.
  QString wanIPAddress() const { return QStringLiteral("192.168.5.20"); }
};

// Builds one raw table row as the fake device holds it. The port text serves as public and private
// ports alike; with ipv6 set, it goes under "tcpPorts" in place of "tcpPublicPorts".
wb::Ref<wb::Dictionary> Mapping(const char* tcp, bool ipv6 = false) {
  auto entry = wb::Dictionary::create();
  entry->set("firewallEntryIsIPv6", wb::MakeBoolean(ipv6));
  entry->set("description", wb::MakeString("existing"));
  entry->set("entryEnabled", wb::MakeBoolean(true));
  auto hosts = wb::Array::create();
  hosts->append(wb::MakeString("10.0.1.30"));
  entry->set("hosts", hosts);
  entry->set(ipv6 ? "tcpPorts" : "tcpPublicPorts", wb::MakeString(tcp));
  entry->set("tcpPrivatePorts", wb::MakeString(tcp));
  return entry;
}

// Looks the text up in the same table by key, so expectations hold in whatever language the
// strings load.
QString SettingsText(const char* key) {
  return QString::fromStdString(LocString_FromTable(key, kStringTable_WaveboxSettings)->str());
}

class PortMappingSheetTest : public NetworkSheetTest, public SheetPresenter {
 protected:
  // Device values and rows have to be in the fake before load(), and the table takes its objects
  // from the loaded model. Row 0 is then the IPv4 mapping of 8000-8010 and row 1 the IPv6 entry
  // for 22; the tests count on these indexes.
  void SetUp() override {
    NetworkSheetTest::SetUp();
    SheetPresenter_Install(this);
    // The device's own values the port checks read: no file sharing, SNMP on.
    setDevice("usbF", wb::MakeNumber(0));
    setDevice("snAF", wb::MakeNumber(0));
    auto entries = wb::Array::create();
    entries->append(Mapping("8000-8010"));
    entries->append(Mapping("22", true));
    fake->setValueForCode('bsFE', entries);
    load();
    table.setArrangedObjects(model.portMappings());
  }
  void TearDown() override {
    // The presenter is this fixture itself, so it is taken out before the fixture goes away.
    SheetPresenter_Install(nullptr);
    NetworkSheetTest::TearDown();
  }
  // A failed ASSERT leaves only this helper, not the calling test; the code is printed to show
  // which value was refused.
  void setDevice(const char* code, wb::ValuePtr value) {
    ASSERT_EQ(BSSetPropertyCFByCode(handle, FourCCFromNSString(code), value.get()), kMXPStatus_NoError) << code;
  }
  WBPortMappingViewController* add() {
    // The index is the list's size before the sheet adds its entry: with the two fixture rows it
    // is 2, which is where the tests look for the saved mapping.
    return WBSheetViewController::begin<WBPortMappingViewController>(
        &model, QStringLiteral("portMappings"), int(model.portMappingList().size()), &document);
  }
  WBPortMappingViewController* edit(int row) {
    return WBSheetViewController::begin<WBPortMappingViewController>(&table, &model, QStringLiteral("portMappings"),
                                                                    row, &document);
  }
  // A mapping of the given ports to host .201, typed into the sheet.
  static void Fill(WBPortMappingViewController* sheet, const char* pubTCP, const char* privTCP, const char* pubUDP,
                   const char* privUDP) {
    // Sets the entry directly and leaves the host as it is. Each setter can trigger the sheet's
    // checks, so half-filled states pass through them too; only the state after the last one
    // counts.
    WBPortMapping* entry = sheet->mapping();
    entry->setDescription(QStringLiteral("web"));
    entry->setPublicTCP(QString::fromLatin1(pubTCP));
    entry->setPrivateTCP(QString::fromLatin1(privTCP));
    entry->setPublicUDP(QString::fromLatin1(pubUDP));
    entry->setPrivateUDP(QString::fromLatin1(privUDP));
  }

  // SheetPresenter: sheets and alerts are recorded, and opened without a loop.
  void presentSheet(QWidget*, QDialog* sheet) override {
    // Held as QPointer, so a dialog that has been deleted reads as null. open() returns at once,
    // and the test goes on while the dialog is up.
    presented.push_back(sheet);
    sheet->open();
  }
  int runModal(QDialog*) override { return kModalResponseStop; }
  WBAlert* lastAlert() const {
    // Searches from the newest; deleted dialogs and plain sheets fail the cast and are skipped.
    for (auto it = presented.rbegin(); it != presented.rend(); ++it) {
      if (auto* alert = qobject_cast<WBAlert*>(it->data())) return alert;
    }
    return nullptr;
  }

  WBArrayController table;
  std::vector<QPointer<QDialog>> presented;
};

}  // namespace

TEST_F(PortMappingSheetTest, AddProposesHost201AndSavesAMappingThatIsOn) {
  QPointer<WBPortMappingViewController> sheet = add();
  // The new entry is in the model's list while the sheet is still open, before any Save.
  ASSERT_EQ(model.portMappingList().size(), 3);
  WBPortMapping* entry = sheet->mapping();
  EXPECT_FALSE(entry->firewallEntryIsIPv6()) << "NAT is on";
  EXPECT_FALSE(sheet->entryTypeCanBeChanged());
  EXPECT_FALSE(sheet->typePopup()->isEnabled());
  EXPECT_EQ(sheet->sides()->currentWidget()->objectName(), QStringLiteral("IPv4"));
  EXPECT_EQ(sheet->privateIPField()->text(), QStringLiteral("10.0.1.201"));
  EXPECT_FALSE(sheet->saveButton()->isEnabled());

  Type(sheet->descriptionCombo()->lineEdit(), QStringLiteral("web"));
  Type(sheet->publicTCPField(), QStringLiteral("80"));
  EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "no private port yet";
  Type(sheet->privateTCPField(), QStringLiteral("8080"));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  // Switched off behind the sheet's back, so the saved mapping can only be on if saving turns it
  // on.
  entry->setEnableMapping(false);
  Click(sheet->saveButton());
  ASSERT_EQ(model.portMappingList().size(), 3);
  EXPECT_TRUE(model.portMappingList().at(2)->enableMapping()) << "a saved mapping is on";
  EXPECT_EQ(model.portMappingList().at(2)->publicTCP(), QStringLiteral("80"));
  EXPECT_TRUE(model.modelChanged());
}

TEST_F(PortMappingSheetTest, PortListsMustHaveTheSameShape) {
  QPointer<WBPortMappingViewController> sheet = add();
  // Shape means the same items in the same form, not the same numbers: 137-138 to 237-238 pairs
  // two ranges, while 137-138 to 137 sets a range against a single port and 80,90 to 80 has two
  // items against one. 0-10 matches itself but contains port 0.
  const struct {
    const char *pubTCP, *privTCP, *pubUDP, *privUDP;
    bool valid;
  } rows[] = {
      {"80", "8080", "", "", true},       {"", "", "137-138", "137", false},  {"", "", "137-138", "237-238", true},
      {"80,90", "80", "", "", false},     {"0-10", "0-10", "", "", false},     {"80", "8080", "53", "", false},
      {"", "", "53", "", false},          {"80", "x", "", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pubTCP) + "/" + row.privTCP + " " + row.pubUDP + "/" + row.privUDP);
    Fill(sheet, row.pubTCP, row.privTCP, row.pubUDP, row.privUDP);
    EXPECT_EQ(sheet->valid(), row.valid);
    EXPECT_EQ(sheet->saveButton()->isEnabled(), row.valid);
    EXPECT_TRUE(sheet->explanation()->text().isEmpty()) << "shapes are refused without a reason";
  }
  // The host: one to three characters after the network part, not .0 or .255.
  Fill(sheet, "80", "80", "", "");
  // The ports just filled in are good, so the host alone decides. The last two have four
  // characters and none after the prefix.
  for (const char* host : {"10.0.1.0", "10.0.1.255", "10.0.1.2555", "10.0.1."}) {
    SCOPED_TRACE(host);
    sheet->mapping()->setPrivateIP(QString::fromLatin1(host));
    EXPECT_FALSE(sheet->valid());
  }
  Click(sheet->cancelButton());
  // Back from three to two: Cancel takes out the entry that opening the sheet had added.
  EXPECT_EQ(model.portMappingList().size(), 2);
}

TEST_F(PortMappingSheetTest, DHCPOnlyHostsLiveInTheWANNetwork) {
  SheetInternetModel internet;
  document.baseModel()->setInternet(&internet);
  model.setRouterMode(WBNetworkModel::kRouterMode_DHCPOnly);
  QPointer<WBPortMappingViewController> sheet = add();
  EXPECT_TRUE(sheet->mapping()->firewallEntryIsIPv6()) << "without NAT a new entry is an IPv6 one";
  // The network-part rule applies to IPv4 mappings only, so the entry is switched over before the
  // host is tested.
  sheet->mapping()->setFirewallEntryIsIPv6(false);
  EXPECT_EQ(sheet->getDhcpPrefixForRouterMode(), QStringLiteral("192.168.5."));
  Fill(sheet, "80", "80", "", "");
  sheet->mapping()->setPrivateIP(QStringLiteral("10.0.1.201"));
  EXPECT_FALSE(sheet->valid());
  sheet->mapping()->setPrivateIP(QStringLiteral("192.168.5.201"));
  EXPECT_TRUE(sheet->valid());
  // The document is given a pointer to a local object, so it is cleared before that object goes
  // out of scope.
  document.baseModel()->setInternet(nullptr);
  EXPECT_TRUE(sheet->getDhcpPrefixForRouterMode().isNull()) << "no Internet model";
  Click(sheet->cancelButton());
}

TEST_F(PortMappingSheetTest, PortsTheStationUsesAndDuplicatesShowWhy) {
  QPointer<WBPortMappingViewController> sheet = add();
  // A null errow marks a row that expects no conflict; its null explanation compares equal to the
  // label's empty text.
  struct Row {
    const char* what;
    const char *pubTCP, *pubUDP;
    const char* errow;
    QString explanation;
  };
  const Row rows[] = {
      {"management port", "5009", "", "publicTCPErrow", SettingsText("ConflictingPortTCPMXP")},
      {"another mapping's range", "8005", "", "publicTCPErrow", SettingsText("duplicatePortMapping")},
      {"device's UDP ports", "80", "5353", "publicUDPErrow", SettingsText("ConflictingPortUDP")},
      {"an IPv6 entry's port", "22", "", nullptr, QString()},
      {"free", "8080", "", nullptr, QString()},
  };
  // All rows run in one open sheet, so each also checks that the previous row's arrow and reason
  // are gone. 8005 is refused because it falls inside row 0's 8000-8010, whereas 22 belongs to an
  // IPv6 entry and stays free for an IPv4 mapping.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Fill(sheet, row.pubTCP, row.pubTCP, row.pubUDP, row.pubUDP);
    EXPECT_EQ(sheet->saveButton()->isEnabled(), row.errow == nullptr);
    EXPECT_EQ(sheet->explanation()->text(), row.explanation);
    for (const char* name : {"publicTCPErrow", "publicUDPErrow"}) {
      EXPECT_EQ(!sheet->errow(name)->isHidden(), row.errow && qstrcmp(row.errow, name) == 0) << name;
    }
  }
  // File sharing that can be on holds 548 as well.
  BSAddFeature(handle, MXPCode("MSto"));
  Fill(sheet, "548", "548", "", "");
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_EQ(sheet->explanation()->text(), SettingsText("ConflictingPortTCPFileSharingNoDisable"));
  Click(sheet->cancelButton());

  // Editing the existing mapping does not meet itself.
  QPointer<WBPortMappingViewController> editing = edit(0);
  // The copy still carries 8000-8010, the very ports its own row holds in the table.
  EXPECT_TRUE(editing->saveButton()->isEnabled());
  EXPECT_TRUE(editing->explanation()->text().isEmpty());
  Click(editing->cancelButton());
}

TEST_F(PortMappingSheetTest, SNMPAlertTurnsSNMPOffOrEmptiesTheField) {
  QPointer<WBPortMappingViewController> sheet = add();
  // The private port goes in first, so that setting the public one alone raises the alert, and 161
  // to 161 is a complete mapping once the conflict is gone.
  Fill(sheet, "", "", "", "161");
  sheet->mapping()->setPublicUDP(QStringLiteral("161"));
  WBAlert* alert = lastAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert, sheet->snmpAlert());
  EXPECT_EQ(alert->messageText(), SettingsText("ConflictingPortUDPSNMP"));
  ASSERT_EQ(alert->buttons().size(), 2u);
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  EXPECT_FALSE(sheet->errow("publicUDPErrow")->isHidden());

  // Other button: the field is emptied.
  alert->done(kAlertSecondButtonReturn);
  EXPECT_EQ(sheet->mapping()->publicUDP(), QString());
  EXPECT_EQ(sheet->snmpAlert(), nullptr);

  // First button: SNMP goes off (the device model then reports it off) and the port is free.
  sheet->mapping()->setPublicUDP(QStringLiteral("161"));
  alert = sheet->snmpAlert();
  ASSERT_NE(alert, nullptr);
  // The ports are checked again as the alert ends, so the device has to report the new state
  // before the button is pressed.
  setDevice("snAF", wb::MakeNumber(2));
  // Emptied here so that the single write counted below comes from the button.
  fake->clearWriteLog();
  alert->done(kAlertFirstButtonReturn);
  // ASSERT rather than EXPECT, since the next lines read the first log element.
  ASSERT_EQ(fake->writeLog().size(), 1u);
  EXPECT_EQ(fake->writeLog()[0].key, "bsSN");
  EXPECT_FALSE(fake->writeLog()[0].value->asBoolean()->value());
  EXPECT_EQ(sheet->snmpAlert(), nullptr);
  EXPECT_TRUE(sheet->errow("publicUDPErrow")->isHidden());
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  Click(sheet->cancelButton());
}

TEST_F(PortMappingSheetTest, PresetFillsPortsAndKeepsTheTitle) {
  QPointer<WBPortMappingViewController> sheet = add();
  const QString title = sheet->descriptionCombo()->itemText(2);
  EXPECT_FALSE(title.startsWith(QStringLiteral("firewall.service."))) << "localized titles";
  sheet->descriptionCombo()->setCurrentIndex(2);  // Personal Web Sharing
  WBPortMapping* entry = sheet->mapping();
  EXPECT_EQ(entry->description(), title);
  EXPECT_EQ(entry->publicTCP(), QStringLiteral("80"));
  EXPECT_EQ(entry->privateTCP(), QStringLiteral("80"));
  EXPECT_EQ(entry->serviceType(), QStringLiteral("_http._tcp"));
  EXPECT_EQ(sheet->publicTCPField()->text(), QStringLiteral("80"));
  // Nothing was typed: the preset gives title and ports, and the host is the one proposed for a
  // new mapping.
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  Click(sheet->cancelButton());
}

TEST_F(PortMappingSheetTest, IPv6EntryNeedsPortsOrAllowAll) {
  model.setRouterMode(WBNetworkModel::kRouterMode_Off);
  QPointer<WBPortMappingViewController> sheet = add();
  WBPortMapping* entry = sheet->mapping();
  EXPECT_TRUE(entry->firewallEntryIsIPv6()) << "no NAT: an IPv6 entry";
  EXPECT_EQ(sheet->sides()->currentWidget()->objectName(), QStringLiteral("IPv6"));
  Type(sheet->ipv6DescriptionField(), QStringLiteral("ssh"));
  Type(sheet->ipv6AddressField(), QStringLiteral("fe80::1"));
  EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "neither ports nor allow-all";
  sheet->ipv6AllowAllChoice()->setChecked(true);
  EXPECT_TRUE(entry->ipv6AllowAll());
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  // The port fields are still empty, so leaving allow-all makes the entry invalid again.
  sheet->ipv6AllowPortsChoice()->setChecked(true);
  EXPECT_FALSE(sheet->saveButton()->isEnabled());
  // Row 1 already has 22, which would matter if IPv6 entries were checked for duplicates.
  Type(sheet->ipv6TCPPortsField(), QStringLiteral("22"));
  EXPECT_TRUE(sheet->saveButton()->isEnabled()) << "an IPv6 entry never conflicts";
  Click(sheet->saveButton());
  EXPECT_TRUE(model.portMappingList().at(2)->firewallEntryIsIPv6());
}

TEST_F(PortMappingSheetTest, TypeChangesWithNATAndTheIPv6Block) {
  model.networkOptions()->setIpV6BlockIncoming(true);
  QPointer<WBPortMappingViewController> sheet = add();
  EXPECT_TRUE(sheet->entryTypeCanBeChanged());
  EXPECT_TRUE(sheet->typePopup()->isEnabled());
  sheet->typePopup()->setCurrentIndex(1);
  EXPECT_TRUE(sheet->mapping()->firewallEntryIsIPv6());
  EXPECT_EQ(sheet->sides()->currentWidget()->objectName(), QStringLiteral("IPv6"));
  Click(sheet->cancelButton());

  // NAT and the block are both still on, so the type is fixed only because the entry exists
  // already.
  QPointer<WBPortMappingViewController> editing = edit(0);
  EXPECT_FALSE(editing->entryTypeCanBeChanged()) << "an existing entry keeps its type";
  Click(editing->cancelButton());
}

TEST_F(PortMappingSheetTest, HostEditorKeepsTheNetworkPart) {
  QPointer<WBPortMappingViewController> sheet = add();
  QLineEdit* host = sheet->privateIPField();
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  // Sent straight to the field, so the prefix editor is set up without the window having to be
  // active.
  QCoreApplication::sendEvent(host, &focusIn);
  EXPECT_EQ(sheet->prefixFieldEditor()->prefixString(), QStringLiteral("10.0.1."));
  host->end(false);
  for (int i = 0; i < 6; ++i) QTest::keyClick(host, Qt::Key_Backspace);
  QTest::keyClicks(host, "44");
  EXPECT_EQ(sheet->mapping()->privateIP(), QStringLiteral("10.0.1.44"));
  EXPECT_EQ(sheet->windowWillReturnFieldEditor(sheet->publicTCPField()), nullptr);
  Click(sheet->cancelButton());
}

#include "wb_port_mapping_view_controller_test.moc"
