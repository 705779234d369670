#include "document/sheets/wb_dhcp_reservation_view_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/field_editors.h"
#include "document/sheets/network_sheets_test_support.h"

#include <QComboBox>
#include <QDialog>
#include <QFocusEvent>

namespace {

// The settings keep the address under ipv4Address, while the record offers it as the property
// ipAddress.
wb::Ref<wb::Dictionary> Reservation(const char* description, const char* mac, const char* address) {
  auto entry = wb::Dictionary::create();
  entry->set("description", wb::MakeString(description));
  entry->set("type", wb::MakeNumber(2));
  entry->set("macAddress", wb::MakeString(mac));
  entry->set("ipv4Address", wb::MakeString(address));
  return entry;
}

class DHCPReservationSheetTest : public NetworkSheetTest {
 protected:
  void SetUp() override {
    NetworkSheetTest::SetUp();
    auto list = wb::Array::create();
    list->append(Reservation("printer", "00:11:22:33:44:01", "10.0.1.2"));
    list->append(Reservation("tv", "00:11:22:33:44:02", "10.0.1.5"));
    auto settings = wb::Dictionary::create();
    settings->set("dhcpReservations", list);
    // The settings have to be in the fake before load, and the table is filled after it, because
    // its rows come from the loaded model.
    fake->setValueForCode('DRes', settings);
    load();
    table.setArrangedObjects(model.dhcpReservations());
  }
  // The pane's add: in place, at the end of the list.
  WBDHCPReservationViewController* add() {
    // The index is the list's size, here 2, one past the last entry, so the new reservation is
    // appended.
    return WBSheetViewController::begin<WBDHCPReservationViewController>(
        &model, QStringLiteral("dhcpReservations"), int(model.reservationList().size()), &document);
  }
  // The pane's edit: a copy of the table's row.
  WBDHCPReservationViewController* edit(int row) {
    // The same row number serves the table and the model's list, which works because the table was
    // filled from that list in its order.
    return WBSheetViewController::begin<WBDHCPReservationViewController>(&table, &model,
                                                                        QStringLiteral("dhcpReservations"), row,
                                                                        &document);
  }

  WBArrayController table;
};

}  // namespace

TEST_F(DHCPReservationSheetTest, AddProposesTheFreeAddressAndSavesOnlyWhenValid) {
  QPointer<WBDHCPReservationViewController> sheet = add();
  // The new entry is in the model as soon as the sheet begins, before any Save.
  ASSERT_EQ(model.reservationList().size(), 3);
  EXPECT_EQ(sheet->ipAddressField()->text(), QStringLiteral("10.0.1.3"));
  EXPECT_EQ(sheet->reserveByPopUp()->currentIndex(), 1) << "by MAC address";
  EXPECT_FALSE(sheet->clientIDField()->isEnabled());
  EXPECT_FALSE(sheet->saveButton()->isEnabled());

  Type(sheet->descriptionField(), QStringLiteral("laptop"));
  EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "no MAC address yet";
  // Typed without separators; the record receives the form with colons.
  Type(sheet->macAddressField(), QStringLiteral("0011223344aa"));
  EXPECT_EQ(sheet->reservation()->macAddress(), QStringLiteral("00:11:22:33:44:aa"));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  // The address's own entry is the one being added: the same text elsewhere is not compared.
  Type(sheet->ipAddressField(), QStringLiteral("5"), false);
  Type(sheet->ipAddressField(), QStringLiteral("10.0.1.5"));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  Type(sheet->ipAddressField(), QStringLiteral("10.0.1.9"));

  Click(sheet->saveButton());
  ASSERT_EQ(model.reservationList().size(), 3);
  EXPECT_EQ(model.reservationList().at(2)->description(), QStringLiteral("laptop"));
  EXPECT_EQ(model.reservationList().at(2)->ipAddress(), QStringLiteral("10.0.1.9"));
  EXPECT_TRUE(model.modelChanged());
  // The sheet is deleted through a deferred delete, which no running event loop handles here, so
  // it is delivered by hand before the QPointer is expected to be null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sheet, nullptr);
}

TEST_F(DHCPReservationSheetTest, CancelTakesTheAddedEntryOut) {
  QPointer<WBDHCPReservationViewController> sheet = add();
  Type(sheet->descriptionField(), QStringLiteral("laptop"));
  Click(sheet->cancelButton());
  EXPECT_EQ(model.reservationList().size(), 2);
  // Inserting the entry and typing into it must not count as a change once Cancel has taken it
  // out.
  EXPECT_FALSE(model.modelChanged());
}

TEST_F(DHCPReservationSheetTest, EditRefusesAnotherReservationsAddressText) {
  QPointer<WBDHCPReservationViewController> sheet = edit(0);
  EXPECT_TRUE(sheet->saveButton()->isEnabled()) << "its own address is skipped";
  const struct {
    const char* address;
    bool enabled;
  } rows[] = {{"10.0.1.5", false}, {"10.0.1.05", true}, {"10.0.1.1", false}, {"10.0.1.6", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.address);
    sheet->reservation()->setIpAddress(QString::fromLatin1(row.address));
    EXPECT_EQ(sheet->saveButton()->isEnabled(), row.enabled);
  }
  Type(sheet->descriptionField(), QStringLiteral("office printer"));
  Click(sheet->saveButton());
  EXPECT_EQ(model.reservationList().at(0)->description(), QStringLiteral("office printer"));
  EXPECT_EQ(model.reservationList().at(0)->ipAddress(), QStringLiteral("10.0.1.6"));
  EXPECT_EQ(model.reservationList().at(1)->description(), QStringLiteral("tv"));

  // Cancel leaves the list as it was.
  QPointer<WBDHCPReservationViewController> second = edit(1);
  // The text goes into the copy, so row 1 of the model still reads tv after Cancel.
  Type(second->descriptionField(), QStringLiteral("radio"));
  Click(second->cancelButton());
  EXPECT_EQ(model.reservationList().at(1)->description(), QStringLiteral("tv"));
}

TEST_F(DHCPReservationSheetTest, ClientIdentifierReservation) {
  QPointer<WBDHCPReservationViewController> sheet = add();
  Type(sheet->descriptionField(), QStringLiteral("console"));
  // Entered before the type is switched, so that the saved dictionary has a MAC address to leave
  // out.
  Type(sheet->macAddressField(), QStringLiteral("0011223344bb"));
  sheet->reserveByPopUp()->setCurrentIndex(0);
  EXPECT_EQ(sheet->reservation()->reservationType(), WBDHCPReservation::kTypeClientID);
  EXPECT_TRUE(sheet->clientIDField()->isEnabled());
  EXPECT_FALSE(sheet->macAddressField()->isEnabled());
  // Name and proposed address are already there, so only the empty client identifier holds Save
  // back.
  EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "a client identifier is needed";
  Type(sheet->clientIDField(), QStringLiteral("console-1"));
  EXPECT_TRUE(sheet->saveButton()->isEnabled());
  Click(sheet->saveButton());
  auto saved = model.reservationList().at(2)->saveDataDictionary();
  EXPECT_FALSE(saved->contains("macAddress"));
  EXPECT_EQ(saved->get("clientID")->asString()->str(), "console-1");
}

TEST_F(DHCPReservationSheetTest, AddressEditorKeepsTheNetworkPart) {
  QPointer<WBDHCPReservationViewController> sheet = add();
  EXPECT_EQ(sheet->windowWillReturnFieldEditor(sheet->descriptionField()), nullptr);
  QLineEdit* address = sheet->ipAddressField();
  // The field's editing begins (its focus-in), as the window would start it.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  // Sent straight to the field, so the sheet's event filter sees a focus-in even if the window is
  // not active.
  QCoreApplication::sendEvent(address, &focusIn);
  EXPECT_EQ(sheet->prefixFieldEditor()->prefixString(), QStringLiteral("10.0.1."));
  address->end(false);
  for (int i = 0; i < 6; ++i) QTest::keyClick(address, Qt::Key_Backspace);
  QTest::keyClicks(address, "77");
  EXPECT_EQ(address->text(), QStringLiteral("10.0.1.77"));
  EXPECT_EQ(sheet->reservation()->ipAddress(), QStringLiteral("10.0.1.77"));

  sheet->reservation()->setIpAddress(QStringLiteral("none"));
  EXPECT_EQ(sheet->windowWillReturnFieldEditor(address), nullptr) << "no network part: the default editor";
  Click(sheet->cancelButton());
}
