// The Internet tab from end to end in the simulated network world: a document
// over the real setup controller reads a simulated base station on loopback
// with the Internet pane in its tab; a change of method made in the pane is
// written to the device by Update, and the pane's lease renewal reaches the
// device's function and reports its failure.
#include "document/window/document_world_test_support.h"

#include "device/mxp/mxp_value_codec.h"
#include "document/panes/wb_internet_view_controller.h"
#include "ui_WBInternetViewController.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>

namespace {


// The device's own value of a code, decoded; null when it has none.
wb::ValuePtr DeviceValue(const NetworkWorld::Station& station, const char* code) {
  const MXPPropertyCode property = FourCCFromNSString(code);
  const std::vector<uint8_t> bytes = station.sim->propertyBytes(property);
  wb::ValuePtr value;
  if (bytes.empty() ||
      MXPPropertyValue_CreateCFFromBytes(property, bytes.data(), bytes.size(), true, &value) != 0)
    return nullptr;
  return value;
}

std::string Text(const wb::ValuePtr& value) {
  if (!value) return "<none>";
  if (value->asString()) return value->asString()->str();
  if (value->asNumber()) return std::to_string(value->asNumber()->int64Value());
  return "<other>";
}

}  // namespace

class InternetPaneWorldTest : public DocumentWorldTest {
 protected:
  void SetUp() override {
    DocumentWorldTest::SetUp();
    PaneRegistry_Register(kTabInternet, [this] {
      auto pane = std::make_unique<WBInternetViewController>();
      m_internet = pane.get();
      return pane;
    });
  }
  // The document read through its password sheet, with the Internet pane loaded.
  WBDocument* openAndReadWithPassword() {
    WBDocument* document = openAndRead();
    EXPECT_TRUE(SpinMainLoopPollingUntil(
        [&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
    if (WBPasswordSheetController* sheet = document->passwordSheetController()) {
      sheet->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
      sheet->ok();
    }
    EXPECT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
    EXPECT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));
    DrainMainLoop();
    return document;
  }

  WBInternetViewController* m_internet = nullptr;
};

TEST_F(InternetPaneWorldTest, StaticAddressesChosenInThePaneReachTheDevice) {
  WBDocument* document = openAndReadWithPassword();
  ASSERT_NE(m_internet, nullptr);
  ASSERT_EQ(document->tabIdentifierToViewController(kTabInternet), m_internet);
  const Ui::WBInternetViewController& ui = m_internet->ui();
  ASSERT_EQ(ui.configureViaPopUpButton->count(), 3);
  EXPECT_EQ(m_internet->internetModel()->connectionMethod(), kInternetConnectionMethod_DHCP);

  ui.configureViaPopUpButton->setCurrentIndex(1);  // Static
  ASSERT_EQ(m_internet->internetModel()->connectionMethod(), kInternetConnectionMethod_Static);
  for (const auto& [field, text] : {std::pair{ui.staticIPAddress, "192.168.50.9"},
                                    std::pair{ui.staticSubnetMask, "255.255.255.0"},
                                    std::pair{ui.staticRouterAddress, "192.168.50.1"}}) {
    field->setText(text);
    emit field->editingFinished();
  }
  ASSERT_TRUE(document->isDocumentEdited());
  // Against the real device model every write of a save passes, the wide-area
  // switch included (the settings protocol applies it and answers -7790).
  EXPECT_TRUE(m_internet->internetModel()->saveData());
  // The read leaves the network's key to the Wireless pane, which this
  // document lacks: an open network instead, an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"),
            0);

  document->saveToBase();
  // Each ignorable problem the device reports (the open network, a WAN
  // problem of the new addresses) is ignored, and the update goes on.
  for (int round = 0; round < 5; ++round) {
    std::vector<WBAlert*> problems = newAlerts();
    if (problems.empty()) break;
    ASSERT_EQ(problems.back()->buttons().size(), 2u)
        << problems.back()->informativeText().toStdString();
    press(problems.back(), kAlertSecondButtonReturn);  // Ignore and Continue
  }
  QDialog* confirmation = m_presenter.presented.back().sheet;
  ASSERT_EQ(qobject_cast<WBAlert*>(confirmation), nullptr);
  m_seenSheets = m_presenter.presented.size();
  confirmation->done(0);  // OK
  DrainMainLoop();
  ASSERT_EQ(document->readWriteState(), kReadWriteState_Writing);
  auto writing = [&] { return document->readWriteState() == kReadWriteState_Writing; };
  ASSERT_TRUE(SpinMainLoopPollingUntil(
      [&] { return !writing() || progressed(eBSConfigurationProgressSelector_SettingsCommitted); },
      kDeviceBound));
  ASSERT_TRUE(advanceUntil([&] { return !writing(); }));
  EXPECT_FALSE(document->isDocumentEdited());
  EXPECT_EQ(Text(DeviceValue(*m_station, "waIP")), "192.168.50.9");
  EXPECT_EQ(Text(DeviceValue(*m_station, "waSM")), "255.255.255.0");
  EXPECT_EQ(Text(DeviceValue(*m_station, "waRA")), "192.168.50.1");
  // The method is the device's WAN configuration word: static addresses
  // are 0x400 in its method bits, and the settings read back say 7.
  wb::ValuePtr config = DeviceValue(*m_station, "waCV");
  ASSERT_TRUE(config && config->asNumber());
  EXPECT_EQ(config->asNumber()->int64Value() & 0xF00, 0x400);
  wb::ValuePtr method;
  ASSERT_EQ(m_controller->copyValueForBSSetting(&method, MXPCode("bsIC")), 0);
  EXPECT_EQ(Text(method), "7");
}

TEST_F(InternetPaneWorldTest, RenewAsksTheDeviceForANewLease) {
  std::mutex lock;
  std::vector<std::string> actions;
  m_station->sim->setRPCHandler(
      "dhcp.client.lease.action", [&](const wb::Dictionary& inputs, wb::ValuePtr* outputs) {
        const wb::Value* action = inputs.get("action");
        std::lock_guard<std::mutex> guard(lock);
        actions.push_back(action && action->asString() ? action->asString()->str() : "<none>");
        auto lease = wb::Dictionary::create();
        lease->set("ipAddress", wb::MakeString("203.0.113.77"));
        lease->set("leaseTime", wb::MakeNumber(86400));
        *outputs = lease;
        return kMXPStatus_NoError;
      });
  openAndReadWithPassword();
  ASSERT_NE(m_internet, nullptr);
  const size_t sheetsBefore = m_presenter.presented.size();
  m_internet->ui().renewDHCPLeaseButton->click();
  auto heard = [&] {
    std::lock_guard<std::mutex> guard(lock);
    return !actions.empty();
  };
  ASSERT_TRUE(advanceUntil(heard));
  DrainMainLoop();
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(actions, std::vector<std::string>{"renew"});
  }
  EXPECT_EQ(m_internet->lastRenewStatus(), kMXPStatus_NoError);
  EXPECT_EQ(m_presenter.presented.size(), sheetsBefore);
}

TEST_F(InternetPaneWorldTest, RenewFailureIsReported) {
  m_station->sim->scriptRPC("dhcp.client.lease.action", kMXPStatus_DeviceNoMemory);
  openAndReadWithPassword();
  ASSERT_NE(m_internet, nullptr);
  m_internet->ui().renewDHCPLeaseButton->click();
  ASSERT_TRUE(advanceUntil([&] { return m_internet->lastRenewStatus() != kMXPStatus_NoError; }));
  std::vector<WBAlert*> alerts = newAlerts();
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back()->messageText().toStdString(), "The DHCP lease could not be renewed.");
  press(alerts.back(), kAlertFirstButtonReturn);
}
