// The add Wi-Fi printer sheet against a simulated base station in the
// topology: the device's WPS functions change its status ("wsci"), which
// reaches the sheet through the node's setup controller and monitoring.
#include "document/sheets/wb_wps_view_controller.h"

#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "core/platform/localized_strings.h"
#include "document/sheets/sheet_document.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration_monitor.h"
#include "host/syslog/system_log.h"
#include "testing/basestation_sim/sim_wps.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <string>

namespace {

using namespace topo_testing;
using wb::testing::SimWPS;
using wb::testing::SimWPSPrinter;

constexpr char kPassword[] = "wps-pw-5k2d";
// The station is added and its password filed in the keychain under this address, so both have to
// use the same constant.
constexpr char kRadioMAC[] = "02:8D:00:00:00:11";

QString Settings(const char* key) { return QString::fromStdString(LocString_FromTable(key, kStringTable_WaveboxSettings)->str()); }

// A document window that hosts the sheet.
class HostDocument final : public WBSheetDocument {
 public:
  // The window is a plain member, so it goes with the document. The cast is needed because the
  // method is const but hands out a window that can be changed.
  QWidget* windowForSheet() const override { return const_cast<QWidget*>(&window); }
  void dismissSheetOrCloseWindowAndCommitChanges(bool) override {}
  QWidget window;
};

class WPSSheetTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    // SetUp() runs on the finished object, so a derived fixture's printer() is the one called
    // here.
    startStation(printer());
  }
  virtual SimWPSPrinter printer() const { return {}; }
  void TearDown() override {
    // Taken down from the outside in: the sheet, the node it talks through, then the WPS
    // simulation, which was built on the station and so goes before the base class clears up.
    m_sheet.reset();
    m_box.reset();
    m_wps.reset();
    LifecycleTest::TearDown();
  }
  // The station with WPS and monitoring, read, and its channel open.
  void startStation(const SimWPSPrinter& printer) {
    SimStation& station = addStation("Office", kRadioMAC, "02:8D:00:00:00:10", kPassword);
    std::vector<uint8_t> features = station.sim->propertyBytes(MXPCode("feat"));
    // The feature list is a run of four-character codes; copying from code to code + 4 leaves out
    // the terminating zero. Both codes are added before the node enters the station further down.
    for (const char* code : {"AMon", "WSC-"}) features.insert(features.end(), code, code + 4);
    ASSERT_EQ(station.sim->setProperty(MXPCode("feat"), *wb::Data::create(features)), kMXPStatus_NoError);
    m_wps = std::make_unique<SimWPS>(*station.sim, printer);
    setKeychainPassword(kRadioMAC, kPassword);
    m_box = enter(station, kTopoConfigRead_OK);
    ASSERT_TRUE(m_box);
    // The status changes travel over monitoring, so a test must not begin before that channel is
    // open.
    ASSERT_TRUE(station.sim->waitForMonitoring(1, 10000));
    m_sim = station.sim.get();
  }
  void open(WBSheetDocument* document = nullptr) {
    m_sheet = WBWPSViewController::addWiFiPrinter(document, m_box->config(), &m_mainWindow);
    ASSERT_TRUE(m_sheet);
    ASSERT_NE(m_sheet->sheetWindow(), nullptr);
    m_ended.clear();
    QObject::connect(m_sheet.get(), &WBWPSViewController::sheetEnded, &m_endReceiver,
                     [this](int code) { m_ended.push_back(code); });
  }
  // Continue on the choice with the PIN (or the button) chosen; true once
  // the device confirmed the start and the sheet saw its window open (so
  // that the device's later changes are not taken together with it).
  bool startWith(bool pin) {
    (pin ? m_sheet->pinModeButton() : m_sheet->buttonModeButton())->click();
    m_sheet->continueButton()->click();
    return waitFor([&] { return m_sheet->wpsStarted() && m_sheet->lastWPSMode() == 3; });
  }
  void type(const char* pin) {
    // The keys go through the field as a user's would, so that its input limits and textChanged
    // take part.
    m_sheet->pinTextField()->clear();
    QTest::keyClicks(m_sheet->pinTextField(), pin);
  }
  // The device's WPS status as the setup controller reports a changed setting.
  void report(Ref<Dictionary> wsci) {
    Ref<Dictionary> change = Dictionary::create();
    change->set(kBSConfigurationRefreshBSSettingKey_BSSetting, MakeString("wsci"));
    change->set(kBSConfigurationRefreshBSSettingKey_Value, wsci);
    Ref<Dictionary> params = Dictionary::create();
    params->set(kBSAssistantProgressKey_DictionaryParameter, change);
    // Calls the delegate method directly, so the effect is there on return, and it works even
    // after the sheet has left the controller's delegates.
    m_sheet->setupProgressUpdatedStatusParamDictForController(eBSConfigurationProgressSelector_SettingChanged, 0,
                                                              params.get(), m_box->config().get());
  }
  void shoot(const char* state) {
    ASSERT_TRUE(QDir().mkpath(WB_SCREENSHOT_DIR));
    EXPECT_TRUE(m_sheet->sheetWindow()->grab().save(QStringLiteral(WB_SCREENSHOT_DIR "/wps-%1.png").arg(state)));
  }
  int callsOf(const std::string& name) const {
    int count = 0;
    for (const auto& call : m_wps->calls()) count += call.first == name ? 1 : 0;
    return count;
  }

  RecordingSheetPresenter m_sheets;
  QWidget m_mainWindow;
  std::unique_ptr<SimWPS> m_wps;
  wb::testing::BaseStationSim* m_sim = nullptr;
  std::shared_ptr<TopoWaveboxDeviceNode> m_box;
  std::shared_ptr<WBWPSViewController> m_sheet;
  // Declared before m_endReceiver and so destroyed after it, which means the connection is cut
  // while the vector still exists.
  std::vector<int> m_ended;
  // The sheet may end after the test (its window closes with the program):
  // the recording goes with the test.
  QObject m_endReceiver;
};

// 1234565 is read as 01234565 and sums to 5+18+5+12+3+6+1+0 = 50, so it passes. 99999999 sums to
// 4*9 + 4*27 = 144 and fails.
TEST(WPSPINChecksum, TheLastDigitChecksTheOtherSeven) {
  const struct {
    uint32_t pin;
    bool valid;
  } pins[] = {{12345670, true}, {1234565, true}, {12345678, false}, {1234560, false}, {0, true}, {99999999, false}};
  for (const auto& row : pins) EXPECT_EQ(WBWPSViewController::WPSPINChecksum(row.pin), row.valid) << row.pin;
}

TEST_F(WPSSheetTest, WithoutADocumentTheSheetSitsOnTheMainWindowElseOnTheDocuments) {
  open();
  ASSERT_EQ(m_sheets.presented.size(), 1u);
  EXPECT_EQ(m_sheets.presented[0].host, &m_mainWindow);
  EXPECT_EQ(m_sheet->selectedTab(), "Mode");
  EXPECT_TRUE(m_sheet->continueButton()->isEnabled());
  EXPECT_EQ(m_sheet->continueButton()->text(), QString::fromStdString(LocString_FromTable("kContinue", "WaveboxUtilityDeskel")->str()));
  shoot("mode");
  // Cancel before any start ends the sheet at once; nothing reached the device.
  m_sheet->cancelButton()->click();
  // Nothing has started, so the end is signalled within the click and needs no waiting.
  EXPECT_EQ(m_ended, std::vector<int>{0});
  EXPECT_TRUE(m_wps->calls().empty());

  HostDocument document;
  open(&document);
  ASSERT_EQ(m_sheets.presented.size(), 2u);
  EXPECT_EQ(m_sheets.presented[1].host, &document.window);
  // Ends the sheet while its host window still exists: the document is local and goes at the end
  // of this body, before TearDown() lets go of the sheet.
  m_sheet->cancelSheet();
}

TEST_F(WPSSheetTest, ContinueOnThePINStepNeedsTheConfirmedStartAndAValidPIN) {
  open();
  m_sheet->pinModeButton()->click();
  m_sheet->continueButton()->click();
  EXPECT_EQ(m_sheet->selectedTab(), "PIN");
  // Typed before the device confirmed the start: still off, and Continue does nothing.
  type("12345670");
  EXPECT_FALSE(m_sheet->wpsStarted());
  EXPECT_FALSE(m_sheet->continueButton()->isEnabled());
  // Called past the disabled button, to prove that the step checks the PIN by itself.
  m_sheet->continueSheet();
  EXPECT_EQ(m_sheet->selectedTab(), "PIN");
  // The confirmation announces "valid" again: the PIN typed before it counts.
  ASSERT_TRUE(waitFor([&] { return m_sheet->wpsStarted(); }));
  EXPECT_TRUE(m_sheet->continueButton()->isEnabled());
  ASSERT_EQ(callsOf("wsc.start"), 1);
  const Dictionary& start = *m_wps->calls().front().second;
  EXPECT_EQ(start.get("timeout")->asNumber()->int64Value(), 300);
  // The lowest flag bit tells a run with a PIN from one without; the button test expects it clear.
  EXPECT_EQ(start.get("flags")->asNumber()->int64Value() & 1, 1);

  // "1234567" is too short, and "12345678" sums to 68 and fails the checksum. "123456701" passes
  // because the field takes no ninth character and keeps 12345670. The empty row comes last and
  // leaves the field clear for the check after the loop.
  const struct {
    const char* typed;
    bool enabled;
  } pins[] = {{"1234567", false}, {"12345678", false}, {"01234565", true}, {"123456701", true}, {"", false}};
  for (const auto& row : pins) {
    type(row.typed);
    EXPECT_EQ(m_sheet->continueButton()->isEnabled(), row.enabled) << row.typed;
  }
  EXPECT_EQ(m_sheet->pinValue(), "");
  type("01234565");
  shoot("pin");
}

TEST_F(WPSSheetTest, TheRightPINJoinsThePrinterAndContinueEndsTheSheet) {
  open();
  ASSERT_TRUE(startWith(true));
  type("12345670");
  m_sheet->continueButton()->click();
  EXPECT_EQ(m_sheet->selectedTab(), "Status");
  EXPECT_EQ(m_sheet->wpsStatusString(), Settings("WPS.Panel.2.WaitingForLabel.Printer"));
  EXPECT_FALSE(m_sheet->continueButton()->isEnabled());
  // isVisibleTo() asks whether the bar would show if the form did, so the check does not depend on
  // a window on screen. view() returns the existing form here.
  EXPECT_TRUE(m_sheet->statusProgress()->isVisibleTo(m_sheet->view()));
  shoot("waiting");
  // The PIN must have reached the device before the clock moves on, or the two seconds would pass
  // without an attempt to join.
  ASSERT_TRUE(waitFor([&] { return callsOf("wsc.authorize") == 1; }));
  EXPECT_EQ(m_wps->calls().back().second->get("pin")->asString()->str(), "12345670");

  // The printer joins two seconds later; the sheet stops WPS and offers Done.
  m_clock.advance(std::chrono::seconds(2));
  // done() comes with the outcome, but a button is unlocked when the stop is answered, so both
  // conditions are awaited.
  ASSERT_TRUE(waitFor([&] { return m_sheet->done() && !m_sheet->wpsStarted(); }));
  EXPECT_TRUE(m_sheet->success());
  EXPECT_EQ(m_sheet->wpsStatusDescString(), Settings("WPS.Done.Success.Printer"));
  EXPECT_EQ(m_sheet->wpsClientName(), "Office Printer");
  EXPECT_EQ(m_sheet->wpsClientMAC().toLower(), "00:1b:a9:5c:00:01");
  EXPECT_EQ(callsOf("wsc.stop"), 1);
  EXPECT_TRUE(m_sheet->continueButton()->isEnabled());
  EXPECT_FALSE(m_sheet->cancelButton()->isEnabled());
  EXPECT_FALSE(m_wps->windowOpen());
  shoot("joined");
  m_sheet->continueButton()->click();
  EXPECT_EQ(m_ended, std::vector<int>{1});
}

TEST_F(WPSSheetTest, AWrongPINFailsAndOnlyCancelStays) {
  open();
  ASSERT_TRUE(startWith(true));
  type("01234565");  // a well-formed PIN that is not the printer's
  m_sheet->continueButton()->click();
  ASSERT_TRUE(waitFor([&] { return callsOf("wsc.authorize") == 1; }));
  m_clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitFor([&] { return m_sheet->done() && !m_sheet->wpsStarted(); }));
  EXPECT_FALSE(m_sheet->success());
  EXPECT_EQ(m_sheet->wpsStatusDescString(), Settings("WPS.Done.Failed.Printer"));
  EXPECT_FALSE(m_sheet->continueButton()->isEnabled());
  EXPECT_TRUE(m_sheet->cancelButton()->isEnabled());
  shoot("failed");
  // WPS is already stopped, so this click ends the sheet without another request.
  m_sheet->cancelButton()->click();
  EXPECT_EQ(m_ended, std::vector<int>{0});
}

TEST_F(WPSSheetTest, WithoutAPINTheButtonPressJoinsThePrinter) {
  open();
  ASSERT_TRUE(startWith(false));
  EXPECT_EQ(m_sheet->selectedTab(), "Status");
  EXPECT_EQ(m_sheet->continueButton()->text(), QString::fromStdString(LocString_FromTable("kDone", "SetupRecommendations")->str()));
  EXPECT_EQ(m_wps->calls().front().second->get("flags")->asNumber()->int64Value() & 1, 0);
  // The simulated printer follows the test's clock, so its button press is brought about by moving
  // the clock and not by waiting in real time.
  m_clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(waitFor([&] { return m_sheet->done() && !m_sheet->wpsStarted(); }));
  EXPECT_TRUE(m_sheet->success());
  m_sheet->continueButton()->click();
  EXPECT_EQ(m_ended, std::vector<int>{1});
}

// A printer whose button nobody presses.
class WPSUnattendedPrinterTest : public WPSSheetTest {
 protected:
  SimWPSPrinter printer() const override {
    SimWPSPrinter unattended;
    unattended.buttonPressAfter = ClockDuration::zero();
    return unattended;
  }
};

TEST_F(WPSUnattendedPrinterTest, TheWindowClosingAfterItsTimeWithoutAClientIsAFailure) {
  open();
  ASSERT_TRUE(startWith(false));
  // One second short of the 300-second window; the single second added below completes it and
  // closes the window.
  m_clock.advance(std::chrono::seconds(299));
  // Nothing is expected to happen, so there is no condition to wait for; pending work is run off
  // before the checks.
  drain();
  EXPECT_TRUE(m_wps->windowOpen());
  EXPECT_FALSE(m_sheet->done());
  m_clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitFor([&] { return m_sheet->done() && !m_sheet->wpsStarted(); }));
  EXPECT_FALSE(m_sheet->success());
  EXPECT_EQ(m_sheet->wpsStatusDescString(), Settings("WPS.Done.Failed.Printer"));
  EXPECT_TRUE(m_sheet->cancelButton()->isEnabled());
  EXPECT_FALSE(m_sheet->continueButton()->isEnabled());
}

TEST_F(WPSSheetTest, CancelDuringThePINStepShowsCancelingAndClosesAfterTheStop) {
  open();
  ASSERT_TRUE(startWith(true));
  m_sheet->cancelButton()->click();
  EXPECT_EQ(m_sheet->selectedPINCancelingTab(), "Canceling");
  EXPECT_TRUE(m_sheet->cancelingProgress()->isVisibleTo(m_sheet->view()));
  EXPECT_FALSE(m_sheet->cancelButton()->isEnabled());
  // The stop has been sent but not answered, and the sheet must stay until then.
  EXPECT_TRUE(m_ended.empty());
  shoot("canceling");
  ASSERT_TRUE(waitFor([&] { return !m_ended.empty(); }));
  EXPECT_EQ(m_ended, std::vector<int>{0});
  EXPECT_EQ(callsOf("wsc.stop"), 1);
}

TEST_F(WPSSheetTest, ASingleJoinerIsAModeReportAndAFailureAfterTheEndIsIgnored) {
  open();
  ASSERT_TRUE(startWith(false));
  // One joiner entry: only "mode" counts, and WPS still runs.
  Ref<Dictionary> single = SimWPS::Status(3, nullptr, 0);
  Ref<wb::Array> one = wb::Array::create();
  Ref<Dictionary> joiner = Dictionary::create();
  // Status 3 would count as joined in the second place of a list, so done() staying false shows
  // that the lone entry is passed over.
  joiner->set("status", MakeNumber(3));
  one->append(joiner);
  single->set("joiners", one);
  report(single);
  EXPECT_FALSE(m_sheet->done());
  // A joiner status outside 2, 3 and 4 is ignored.
  SimWPSPrinter printer;
  report(SimWPS::Status(3, &printer, 1));
  EXPECT_FALSE(m_sheet->done());
  // The window closes: failure.
  report(SimWPS::Status(0, nullptr, 0));
  EXPECT_TRUE(m_sheet->done());
  EXPECT_FALSE(m_sheet->success());
  // The report was made up, but the stop it caused goes to the simulated device, whose answer
  // clears wpsStarted().
  ASSERT_TRUE(waitFor([&] { return !m_sheet->wpsStarted(); }));
  const int stops = callsOf("wsc.stop");
  // Again after the end: nothing changes and no second stop is sent.
  report(SimWPS::Status(0, nullptr, 0));
  drain();
  EXPECT_EQ(callsOf("wsc.stop"), stops);
  // A later joiner report is taken again.
  report(SimWPS::Status(3, &printer, 3));
  // The joiner branch does not test m_done, so this outcome replaces the failure shown before.
  EXPECT_TRUE(m_sheet->success());
  EXPECT_EQ(m_sheet->wpsClientName(), "Office Printer");
}

TEST_F(WPSSheetTest, TheProgressTraceMasksTheSecretsOfAMonitoredSetting) {
  open();
  SystemLogCapture log;
  // The category logs from notice upwards by default, so the trace line has to be switched on
  // first; the level is put back below.
  LogUtils_ApplyConfigString("wps_ui:level=trace");
  Ref<Dictionary> radio = Dictionary::create();
  radio->set("bsSK", MakeString("printer-secret-81"));
  radio->set("raNm", MakeString("Home"));
  Ref<Dictionary> change = Dictionary::create();
  // A setting other than "wsci" is traced and then dropped, so the form stays as it was.
  change->set(kBSConfigurationRefreshBSSettingKey_BSSetting, MakeString("bsSK"));
  change->set(kBSConfigurationRefreshBSSettingKey_Value, radio);
  Ref<Dictionary> params = Dictionary::create();
  params->set(kBSAssistantProgressKey_DictionaryParameter, change);
  m_sheet->setupProgressUpdatedStatusParamDictForController(eBSConfigurationProgressSelector_SettingChanged, 0,
                                                            params.get(), m_box->config().get());
  LogUtils_ApplyConfigString("wps_ui:level=notice");
  bool traced = false;
  for (const std::string& line : log.texts()) {
    EXPECT_EQ(line.find("printer-secret-81"), std::string::npos) << line;
    traced = traced || line.find("paramDict:") != std::string::npos;
  }
  // Without this the search for the secret would pass even if nothing had been logged.
  EXPECT_TRUE(traced);
  EXPECT_FALSE(m_sheet->done());
}

TEST_F(WPSSheetTest, ADocumentClosedUnderTheSheetEndsItAndClosesTheDevicesWindow) {
  auto document = std::make_unique<HostDocument>();
  open(document.get());
  ASSERT_TRUE(startWith(false));
  // With the fixture's reference gone the sheet lives by its own hold, so the weak pointer shows
  // when that is released.
  std::weak_ptr<WBWPSViewController> sheet = m_sheet;
  m_sheet.reset();
  // The sheet goes with the document's window.
  delete m_sheets.presented.back().sheet;
  // The end is signalled while the window is being destroyed. The release follows in a later pass
  // of the main loop, hence the wait below.
  EXPECT_EQ(m_ended, std::vector<int>{0});
  ASSERT_TRUE(waitFor([&] { return callsOf("wsc.stop") == 1 && sheet.expired(); }));
  EXPECT_FALSE(m_wps->windowOpen());
}

}  // namespace
