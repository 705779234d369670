// The main road through the Wireless pane, in process: a document over the
// real setup controller reads the simulated dual-band base station, the
// user renames its Wi-Fi network in the pane and presses Update, the write
// reaches the station in every radio, and the read that follows shows it.
// (The world follows a station's network by the first radio renamed, so a
// separate 5 GHz name is shown over the read device model in
// wb_wireless_model_device_test.cpp.)
#include "document/panes/wb_wireless_view_controller.h"

#include "core/values/cfl_binary.h"
#include "document/window/document_world_test_support.h"
#include "ui_WBWirelessViewController.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// The radios' network names of the station's stored "WiFi" property.
std::vector<std::string> RadioNames(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> names;
  wb::ValuePtr wifi;
  if (CFLBinary_CreateObject(bytes.data(), bytes.size(), &wifi) != kMXPStatus_NoError || !wifi) return names;
  const wb::Dictionary* root = wifi->asDictionary();
  const wb::Value* radios = root ? root->get("radios") : nullptr;
  for (const wb::ValuePtr& radio : radios && radios->asArray() ? radios->asArray()->items()
                                                               : std::span<const wb::ValuePtr>()) {
    const wb::Value* name = radio && radio->asDictionary() ? radio->asDictionary()->get("raNm") : nullptr;
    names.push_back(name && name->asString() ? name->asString()->str() : "<none>");
  }
  return names;
}

std::string RadioName(WBSetupController& controller, int radio) {
  wb::ValuePtr value;
  controller.copyValueForSettingPath(&value, BSSettingKeyForRadio('raNm', radio)->str().c_str());
  return value && value->asString() ? value->asString()->str() : "<none>";
}

}  // namespace

class WirelessWorldTest : public DocumentWorldTest {
 protected:
  void SetUp() override {
    DocumentWorldTest::SetUp();
    PaneRegistry_Register(kTabWireless, [this] {
      auto pane = std::make_unique<WBWirelessViewController>();
      m_pane = pane.get();
      return pane;
    });
  }
  WBWirelessViewController* m_pane = nullptr;
};

TEST_F(WirelessWorldTest, ARenamedNetworkReachesEveryRadioOfTheStation) {
  WBDocument* document = openAndRead();
  ASSERT_NO_FATAL_FAILURE(answerPasswordAndWaitForData(document));
  ASSERT_NE(m_pane, nullptr);
  ASSERT_EQ(m_pane->wirelessModel()->networkName().toStdString(), m_station->config.networkName);

  // The user types the new name; this station has one name for both bands.
  ASSERT_FALSE(m_pane->wirelessModel()->wirelessOptions()->networkName5GHzIsDifferent());
  m_pane->ui().advanced_CreateWirelessNetwork_WirelessNetworkNameTextField->setText("Attic Net");
  ASSERT_TRUE(document->isDocumentEdited());
  EXPECT_TRUE(document->updateButton()->isEnabled());

  // The device reports the open Wi-Fi network as an ignorable problem.
  ASSERT_EQ(m_controller->setValueForSettingPath(wb::MakeNumber(0).get(), "WiFi.radios.[*].raWM"), 0);
  m_seenSheets = m_presenter.presented.size();
  document->updateButton()->click();
  for (WBAlert* problem : newAlerts()) {
    ASSERT_EQ(problem->buttons().size(), 2u) << problem->informativeText().toStdString();
    press(problem, kAlertSecondButtonReturn);  // Ignore and Continue
  }
  ASSERT_FALSE(m_presenter.presented.empty());
  QDialog* confirmation = m_presenter.presented.back().sheet;
  ASSERT_EQ(qobject_cast<WBAlert*>(confirmation), nullptr);
  confirmation->done(0);
  DrainMainLoop();

  // The write's progress shows in the footer until the device has it.
  ASSERT_EQ(document->readWriteState(), kReadWriteState_Writing);
  EXPECT_FALSE(document->lrtStatusText()->isHidden());
  EXPECT_FALSE(document->lrtStatusText()->text().isEmpty());
  auto writing = [&] { return document->readWriteState() == kReadWriteState_Writing; };
  ASSERT_TRUE(SpinMainLoopPollingUntil(
      [&] { return !writing() || progressed(eBSConfigurationProgressSelector_SettingsCommitted); }, kDeviceBound));
  ASSERT_TRUE(advanceUntil([&] { return !writing(); }));
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_FALSE(document->isDocumentEdited());

  // Every radio of the station holds the new name, and the read after the write shows it.
  EXPECT_EQ(RadioNames(m_station->sim->propertyBytes(MXPCode("WiFi"))),
            (std::vector<std::string>{"Attic Net", "Attic Net"}));
  EXPECT_EQ(RadioName(*m_controller, 0), "Attic Net");
  EXPECT_EQ(RadioName(*m_controller, 1), "Attic Net");
}
