// The network model in a settings document over the simulated base station:
// its edits of the router mode, the DHCP network, a reservation and a port
// mapping reach the station through the document's update.
#include "document/window/document_world_test_support.h"

#include "core/values/cfl_binary.h"
#include "device/mxp/mxp_types.h"
#include "document/models/wb_network_model.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// The Network tab's pane as far as the document sees it: the model and a view.
class NetworkModelPane final : public WBSettingsViewController {
 public:
  NetworkModelPane() : m_view(new QWidget) {}
  ~NetworkModelPane() override {
    if (m_view && m_view->parent() == nullptr) delete m_view;
  }
  WBDataModel* dataModel() const override { return const_cast<WBNetworkModel*>(&m_model); }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override { return m_view; }
  QString title() const override { return QStringLiteral("Network"); }
  WBNetworkModel& model() { return m_model; }

 private:
  WBNetworkModel m_model;
  QPointer<QWidget> m_view;
};

wb::ValuePtr Decoded(const std::vector<uint8_t>& bytes) {
  wb::ValuePtr value;
  return CFLBinary_CreateObject(bytes.data(), bytes.size(), &value) == kMXPStatus_NoError ? value : nullptr;
}

// A Boolean property as stored: any byte not zero.
bool Switch(const std::vector<uint8_t>& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](uint8_t byte) { return byte != 0; });
}

}  // namespace

class NetworkModelWorldTest : public DocumentWorldTest {
 protected:
  // Without them the device model ignores writes of reservations and of the firewall.
  NetworkModelWorldTest() { m_extraFeatures = {MXPCode("DRes"), MXPCode("FrWl")}; }
  void SetUp() override {
    DocumentWorldTest::SetUp();
    PaneRegistry_Register(kTabNetwork, [this] {
      auto pane = std::make_unique<NetworkModelPane>();
      m_networkPane = pane.get();
      return pane;
    });
  }

  NetworkModelPane* m_networkPane = nullptr;
};

TEST_F(NetworkModelWorldTest, EditsReachTheStation) {
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));
  ASSERT_NE(m_networkPane, nullptr);
  WBNetworkModel& model = m_networkPane->model();
  // The frontmost document, whose range the new records follow.
  SheetDocument_SetCurrentDocumentLookup([document]() -> WBSheetDocument* { return document; });
  ASSERT_EQ(model.networkOptions()->dhcpStartRange(), QStringLiteral("10.0.1.2"));

  const int newMode = model.routerMode() == WBNetworkModel::kRouterMode_DHCPAndNAT ? WBNetworkModel::kRouterMode_NATOnly
                                                                                   : WBNetworkModel::kRouterMode_DHCPAndNAT;
  model.setRouterMode(newMode);
  model.networkOptions()->setDhcpStartRangePrefix(QStringLiteral("192.168."));
  auto reservation = std::make_unique<WBDHCPReservation>();
  ASSERT_EQ(reservation->ipAddress(), QStringLiteral("192.168.1.2")) << "the first free address of the new range";
  reservation->setDescription(QStringLiteral("printer"));
  reservation->setMacAddress(QStringLiteral("00:11:22:33:44:55"));
  model.insertDhcpReservation(int(model.reservationList().size()), std::move(reservation));
  auto mapping = std::make_unique<WBPortMapping>();
  EXPECT_EQ(mapping->privateIP(), QStringLiteral("192.168.1.201"));
  mapping->setDescription(QStringLiteral("web"));
  mapping->setEnableMapping(true);
  mapping->setPublicTCP(QStringLiteral("8080"));
  mapping->setPrivateTCP(QStringLiteral("80"));
  model.insertPortMapping(int(model.portMappingList().size()), std::move(mapping));
  model.setModelChanged(true);
  ASSERT_TRUE(document->isDocumentEdited());

  // The device reports the open Wi-Fi network as an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  ASSERT_NO_FATAL_FAILURE(updateIgnoringProblems(document));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);

  // The router mode reaches the device as its switches: the fixture's is the
  // DHCP server's ("raDS").
  EXPECT_EQ(Switch(m_station->sim->propertyBytes(MXPCode("raDS"))), newMode == WBNetworkModel::kRouterMode_DHCPAndNAT);
  // Addresses travel as four bytes.
  EXPECT_EQ(m_station->sim->propertyBytes(MXPCode("dhBg")), (std::vector<uint8_t>{192, 168, 1, 2}));
  EXPECT_EQ(m_station->sim->propertyBytes(MXPCode("dhEn")), (std::vector<uint8_t>{192, 168, 1, 200}));

  wb::ValuePtr reservations = Decoded(m_station->sim->propertyBytes(MXPCode("DRes")));
  ASSERT_TRUE(reservations && reservations->asDictionary());
  const wb::Value* list = reservations->asDictionary()->get("dhcpReservations");
  ASSERT_TRUE(list && list->asArray() && !list->asArray()->empty());
  const wb::Dictionary* added = list->asArray()->at(list->asArray()->count() - 1)->asDictionary();
  ASSERT_TRUE(added);
  EXPECT_EQ(added->get("ipv4Address")->asString()->str(), "192.168.1.2");
  EXPECT_EQ(added->get("macAddress")->asString()->str(), "00:11:22:33:44:55");

  // The device model splits the combined list: the IPv4 mapping goes to "fire".
  wb::ValuePtr firewall = Decoded(m_station->sim->propertyBytes(MXPCode("fire")));
  ASSERT_TRUE(firewall && firewall->asDictionary());
  const wb::Value* entries = firewall->asDictionary()->get("entries");
  ASSERT_TRUE(entries && entries->asArray() && !entries->asArray()->empty());
  const wb::Dictionary* entry = entries->asArray()->at(entries->asArray()->count() - 1)->asDictionary();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->get("tcpPublicPorts")->asString()->str(), "8080");
  EXPECT_FALSE(entry->contains("firewallEntryIsIPv6"));
  const wb::Value* hosts = entry->get("hosts");
  ASSERT_TRUE(hosts && hosts->asArray() && hosts->asArray()->count() == 1);
  EXPECT_EQ(hosts->asArray()->at(0)->asString()->str(), "192.168.1.201");
  SheetDocument_SetCurrentDocumentLookup({});
}
