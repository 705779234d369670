#pragma once
// The fixture of the settings document's end-to-end tests in the simulated
// network world: one simulated dual-band base station on loopback with its
// password and DHCP range, joined and discovered, and a document over the
// real setup controller that reads it. Test code only.
#include "document/window/document_test_support.h"

#include "device/discovery/bs_utilities.h"
#include "engines/assistant/bs_assistant_requests.h"

#include <QLineEdit>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using wb::testing::NetworkWorld;
using wb::testing::StationConfig;

class DocumentWorldTest : public DocumentTest {
 protected:
  static constexpr std::chrono::milliseconds kDeviceBound{60000};

  void SetUp() override {
    SetupControllerTest::SetUp();
    LocString_SetResourceFolder(WB_SOURCE_DIR "/resources");
    m_appDelegate.setPausedNodeCount([this] { return m_pausedNodes; });
    WaveboxUtilityDeskelAppDelegate_Install(&m_appDelegate);
    StationConfig config;
    config.fixture = "basestation_dualband";
    config.features = {MXPCode("minr"), MXPCode("AMon")};
    config.features.insert(config.features.end(), m_extraFeatures.begin(), m_extraFeatures.end());
    config.firmwareProgress = m_firmwareProgress;
    m_station = &m_world.addStation(config);
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("syPW"), *wb::MakeString(config.adminPassword)), 0);
    ASSERT_EQ(m_station->sim->setProperty(MXPCode("waMA"), *wb::MakeString(config.wanMAC)), 0);
    for (const char* code : {"dhBg", "dhEn", "dhSN"}) {
      const char* value = code[2] == 'B' ? "10.0.1.2" : code[2] == 'E' ? "10.0.1.200" : "255.255.255.0";
      ASSERT_EQ(m_station->sim->setProperty(FourCCFromNSString(code), *wb::MakeString(value)), 0);
    }
    ASSERT_EQ(m_world.joinHost(config.networkName, ""), 0);
    m_record = discoveredRecord();
    ASSERT_TRUE(m_record);
    recordingPanes();
  }
  wb::Ref<wb::Dictionary> discoveredRecord() {
    wb::Ref<wb::Array> found;
    Worker browse([&] {
      return _CopyBrowsedDevicesWithTimeout(assistant(), wb::MakeString(m_station->config.radioMAC).get(), nullptr,
                                            false, 30, &found);
    });
    EXPECT_TRUE(advanceUntil([&] { return browse.done(); }));
    for (const wb::ValuePtr& entry : found ? found->items() : std::span<const wb::ValuePtr>()) {
      wb::Dictionary* record = entry ? entry->asDictionary() : nullptr;
      if (record && BSUtilities_RecordHasMACAddress(record, m_station->config.radioMAC.c_str()))
        return wb::Ref<wb::Dictionary>::retain(record);
    }
    return nullptr;
  }
  bool advanceUntil(const std::function<bool()>& done) {
    for (int seconds = 0; seconds < 600; ++seconds) {
      if (SpinMainLoopUntilDoneOrClockWait(done)) return true;
      m_world.advance(std::chrono::seconds(1));
    }
    return SpinMainLoopPollingUntil(done);
  }
  // The document as the topology opens it: the node's controller, a window,
  // the reading state with the device's name; then the read.
  WBDocument* openAndRead() {
    m_controller->setHailnetRecord(m_record.get());
    m_document = std::make_unique<WBDocument>();
    m_document->setSetupController(m_controller);
    m_document->setDisplayedAsASheet(false);
    m_document->setTopoViewController(&m_mainWindow);
    m_document->setReadWriteStateWithName(kReadWriteState_Reading, "Box");
    EXPECT_EQ(m_controller->readAllPropertiesFromBaseAsync(), 0);
    return m_document.get();
  }

  // Answers the read's password question with the station's password and
  // waits until the document shows the data read.
  void answerPasswordAndWaitForData(WBDocument* document) {
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
    WBPasswordSheetController* sheet = document->passwordSheetController();
    sheet->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
    sheet->ok();
    ASSERT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
    ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));
    DrainMainLoop();
  }
  // Update: every problem the device reports is ignored (each must be
  // ignorable), the confirmation accepted, and the write waited for.
  void updateIgnoringProblems(WBDocument* document) {
    document->saveToBase();
    for (WBAlert* problem : newAlerts()) {
      ASSERT_EQ(problem->buttons().size(), 2u) << problem->informativeText().toStdString();
      press(problem, kAlertSecondButtonReturn);  // Ignore and Continue
    }
    ASSERT_FALSE(m_presenter.presented.empty());
    QDialog* confirmation = m_presenter.presented.back().sheet;
    ASSERT_EQ(qobject_cast<WBAlert*>(confirmation), nullptr);
    confirmation->done(0);
    DrainMainLoop();
    auto writing = [&] { return document->readWriteState() == kReadWriteState_Writing; };
    ASSERT_TRUE(SpinMainLoopPollingUntil(
        [&] { return !writing() || progressed(eBSConfigurationProgressSelector_SettingsCommitted); }, kDeviceBound));
    ASSERT_TRUE(advanceUntil([&] { return !writing(); }));
  }

  bool progressed(uint32_t selector) {
    for (const ScriptedUser::Report& report : m_user->reports(ScriptedUser::Report::Kind::Progress))
      if (report.selector == selector) return true;
    return false;
  }

  NetworkWorld::Station* m_station = nullptr;
  // Capabilities a test adds to the station before SetUp makes it.
  std::vector<uint32_t> m_extraFeatures;
  // What the station's firmware progress reads give during an update.
  std::vector<std::string> m_firmwareProgress;
};
