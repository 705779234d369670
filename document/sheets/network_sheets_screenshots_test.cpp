// Pictures of the DHCP reservation and port-mapping sheets for review: the
// reservation sheet adding a client, both sides of the port-mapping sheet
// (one showing a refused port) and the SNMP alert, in the build's
// screenshots folder.
#include "app/uikit/sheets.h"
#include "document/sheets/network_sheets_test_support.h"
#include "document/sheets/wb_dhcp_reservation_view_controller.h"
#include "document/sheets/wb_port_mapping_view_controller.h"

#include "core/platform/localized_strings.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>

namespace {

class NetworkSheetsScreenshots : public NetworkSheetTest {
 protected:
  void SetUp() override {
    NetworkSheetTest::SetUp();
    // The base class's SetUp has to come first, as it creates the handle these properties are
    // written to; load() comes last so that the model is read with both already zero.
    for (const char* code : {"usbF", "snAF"}) {
      auto zero = wb::MakeNumber(0);
      ASSERT_EQ(BSSetPropertyCFByCode(handle, FourCCFromNSString(code), zero.get()), kMXPStatus_NoError);
    }
    load();
  }
  // Events are processed between showing and grabbing so that pending layout and painting are done
  // before the picture is taken.
  static QImage Picture(QWidget* window) {
    window->show();
    QCoreApplication::processEvents();
    return window->grab().toImage();
  }
};

}  // namespace

TEST_F(NetworkSheetsScreenshots, DHCPReservationSheet) {
  QPointer<WBDHCPReservationViewController> sheet = WBSheetViewController::begin<WBDHCPReservationViewController>(
      &model, QStringLiteral("dhcpReservations"), 0, &document);
  Type(sheet->descriptionField(), QStringLiteral("Living-room printer"));
  Type(sheet->macAddressField(), QStringLiteral("001122aabbcc"));
  const QImage picture = Picture(sheet->sheet());
  EXPECT_FALSE(picture.isNull());
  SaveScreenshot(QStringLiteral("dhcp_reservation_sheet"), picture);
  Click(sheet->cancelButton());
}

TEST_F(NetworkSheetsScreenshots, PortMappingSheetBothSidesAndTheSNMPAlert) {
  model.networkOptions()->setIpV6BlockIncoming(true);
  QPointer<WBPortMappingViewController> sheet = WBSheetViewController::begin<WBPortMappingViewController>(
      &model, QStringLiteral("portMappings"), 0, &document);
  sheet->descriptionCombo()->setCurrentIndex(2);
  // 5009 stands for a refused port: the explanation must have text before the picture is taken, or
  // the picture would not show the refusal.
  Type(sheet->publicTCPField(), QStringLiteral("5009"));
  EXPECT_FALSE(sheet->explanation()->text().isEmpty());
  SaveScreenshot(QStringLiteral("port_mapping_sheet_ipv4"), Picture(sheet->sheet()));

  // Type selects the old text first, so this replaces 5009 and does not make 50098080.
  Type(sheet->publicTCPField(), QStringLiteral("8080"));
  // UDP 161 is the SNMP port. Both sides are set on the mapping directly, not typed, and the alert
  // must exist afterwards, since the next steps use it.
  sheet->mapping()->setPublicUDP(QStringLiteral("161"));
  sheet->mapping()->setPrivateUDP(QStringLiteral("161"));
  ASSERT_NE(sheet->snmpAlert(), nullptr);
  SaveScreenshot(QStringLiteral("port_mapping_snmp_alert"), Picture(sheet->snmpAlert()));
  // Ends the alert with its second button's code, without a click, before the sheet is used again.
  sheet->snmpAlert()->done(kAlertSecondButtonReturn);

  sheet->typePopup()->setCurrentIndex(1);
  Type(sheet->ipv6DescriptionField(), QStringLiteral("Home server"));
  // 2001:db8:: is the address range reserved for documentation.
  Type(sheet->ipv6AddressField(), QStringLiteral("2001:db8::20"));
  Type(sheet->ipv6TCPPortsField(), QStringLiteral("22, 443"));
  SaveScreenshot(QStringLiteral("port_mapping_sheet_ipv6"), Picture(sheet->sheet()));
  Click(sheet->cancelButton());
}
