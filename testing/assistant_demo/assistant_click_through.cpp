/*
 * Drives the real assistant window over the simulated network world: addNewBase() and scenario()
 * shape the devices, open() makes the window, and the waits, clicks and screenshots then work on
 * it. Time has two sides, real time for sockets and threads and the world's test clock for what is
 * scheduled, and runUntil() moves between them. The world is set up before the window and torn
 * down after it, so a pointer or reference taken from a run is good only as long as the run. The
 * window reports its end through the delegate method, which collects the statuses for the caller
 * to compare.
 */
#include "testing/assistant_demo/assistant_click_through.h"

#include "core/log/log.h"
#include "app/topoview/net_topo_mini_static_layout.h"
#include "document/formatters/formatter_validator.h"
#include "update/image_store.h"
#include "core/platform/localized_strings.h"
#include "device/mxp/mxp_header.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/assistant/assistant_test_support.h"
#include "app/uikit/custom_controls.h"
#include "host/runtime/bounded_test_wait.h"
#include "settings/settings_table.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

using wb::testing::NetworkWorld;
using wb::testing::SimScenario;
using wb::testing::StationConfig;

namespace {

QString _Text(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "SetupRecommendations");
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

}  // namespace

AssistantClickThrough::AssistantClickThrough(QString folder, QString prefix)
    : m_folder(std::move(folder)), m_prefix(std::move(prefix)) {
  if (!m_folder.isEmpty()) QDir().mkpath(m_folder);
  if (const char* level = std::getenv("WB_CLICK_THROUGH_LOG")) LogUtils_ApplyConfigString(level);
  m_world.setUp();
  // As the application does at start-up.
  SettingsProtocol_Initialize();
  WVFormatter_RegisterAssistantFormatters();
  NetTopoMiniStatic_RegisterTopologyLayers();
  ImageStore_RegisterAssistantImageService();
  // Only the networks a click-through adds: none of the radio fixture's.
  for (const char* bssid : {"02:11:22:33:44:01", "02:11:22:33:44:02", "02:11:22:33:44:10", "02:11:22:33:44:20",
                            "02:11:22:33:44:30", "02:11:22:33:44:40"}) {
    m_world.wifi().radio->removeNetwork(bssid);
  }
}

AssistantClickThrough::~AssistantClickThrough() {
  // A setup still running ends first: its engine's worker may be waiting
  // for the main loop, which releasing the window mid-setup would block.
  if (AssistantNSViewController* content = view()) {
    // Waits only in the states from Setup to Writing, both included; no machine or another state
    // ends it at once. The answer is not used: after 600 seconds of the clock the teardown goes
    // on.
    runUntil([content] {
      const AssistantUIController* machine = content->assistantUIController();
      return !machine || machine->state() < kAssistantUIState_Setup || machine->state() > kAssistantUIState_Writing;
    });
  }
  // The window goes first and the loop is drained while the scenarios and the world still stand.
  // The scenarios were built on the stations' simulators, so they go before the world is torn
  // down.
  m_window.reset();
  DrainMainLoop();
  m_scenarios.clear();
  m_world.tearDown();
  NetTopoMiniStatic_Register(nullptr);
}

NetworkWorld::Station& AssistantClickThrough::addNewBase(uint32_t wanFlags, bool diagnostics) {
  StationConfig config;
  config.name = "New";
  config.networkName = "Wavebox 81";
  config.radioMAC = "02:20:00:00:4a:01";
  config.wanMAC = "02:20:00:00:4a:00";
  config.adminPassword = MXPDefaultDevicePassword();
  config.systemFlags = kBSSystemFlag_Unconfigured | wanFlags;
  config.seed = 11;
  config.fixture = "basestation_dualband";
  config.features = {MXPCode("minr"), MXPCode("AMon"), MXPCode("WPA-"), MXPCode("AES-"), MXPCode("GstN")};
  if (diagnostics) config.features.push_back(MXPCode("AnSt"));
  config.hostAddress = "10.77." + std::to_string(++m_networks) + ".20";
  NetworkWorld::Station& station = m_world.addStation(config);
  station.sim->setProperty(MXPCode("raNA"), *wb::MakeBoolean(true));
  // Its status lists no problem.
  wb::Ref<wb::Dictionary> status = wb::Dictionary::create();
  status->set("problems", wb::Array::create());
  station.sim->setProperty(MXPCode("sySt"), *status);
  return station;
}

SimScenario& AssistantClickThrough::scenario(NetworkWorld::Station& station) {
  // Held by pointer, so the reference handed out stays good when a later call grows the list.
  m_scenarios.push_back(std::make_unique<SimScenario>(*station.sim));
  const ClockDuration start = m_world.elapsed();
  // The start is read once, in this call: with 40 s elapsed, an action at 5 s is set for 45 s.
  m_scenarios.back()->handOver(
      [this, start](ClockDuration at, std::function<void()> action) { m_world.at(start + at, std::move(action)); });
  return *m_scenarios.back();
}

bool AssistantClickThrough::open(const NetworkWorld::Station& station) {
  wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
  if (wb::Ref<wb::Dictionary> scan = m_world.scanRecord(station.config.networkName)) {
    params->set(kWaveboxAssistantParam_ScanRecord, scan);
  }
  params->set(kWaveboxAssistantParam_DeviceMACAddr, wb::MakeString(station.config.radioMAC));
  m_window = WaveboxAssistantController::controllerWithParametersDelegate(params.get(), this);
  return m_window != nullptr;
}

AssistantNSViewController* AssistantClickThrough::view() const {
  return m_window ? m_window->viewController() : nullptr;
}

bool AssistantClickThrough::runUntil(const std::function<bool()>& done, int limit) {
  // The condition is tried before each step, so one that already holds costs no time of the clock.
  // A limit of 600 allows 600 steps and about 30 s of real time, 50 ms a step, before the last try
  // below.
  for (int seconds = 0; seconds < limit; ++seconds) {
    // Real time for the devices' sockets and threads before the clock moves on.
    if (SpinMainLoopPollingUntil(done, std::chrono::milliseconds(50))) return true;
    m_world.advance(std::chrono::seconds(1));
  }
  return SpinMainLoopPollingUntil(done);
}

bool AssistantClickThrough::waitForButton(QPushButton* button, const char* key, int limit) {
  const QString title = _Text(key);
  return runUntil([&] { return button->text() == title && button->isEnabled() && !button->isHidden(); }, limit);
}

bool AssistantClickThrough::click(QPushButton* button) {
  if (!button->isEnabled() || button->isHidden()) return false;
  button->click();
  // The condition never holds, so the loop runs for the full 20 ms; the clock stands still
  // meanwhile.
  SpinMainLoopPollingUntil([] { return false; }, std::chrono::milliseconds(20));
  return true;
}

void AssistantClickThrough::shot(const QString& what) {
  if (m_folder.isEmpty() || !m_window) return;
  if (AssistantNSViewController* content = view()) content->finishWindowAnimation();
  const QImage image = m_window->grab().toImage();
  // The counter is shared with shotOf(), so the names sort in the order taken, as in
  // "PPPoEOffer-01-pppoe-typed.png".
  image.save(QStringLiteral("%1/%2-%3-%4.png").arg(m_folder, m_prefix).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(what));
}

void AssistantClickThrough::shotOf(QWidget* window, const QString& what) {
  if (m_folder.isEmpty() || !window) return;
  const QImage image = window->grab().toImage();
  image.save(QStringLiteral("%1/%2-%3-%4.png").arg(m_folder, m_prefix).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(what));
}

std::string AssistantClickThrough::state() const {
  AssistantNSViewController* content = view();
  if (!content) return "no window";
  AssistantUIController* machine = content->assistantUIController();
  return "state " + std::to_string(machine ? machine->state() : -1) + ", headline \"" +
         content->topTextField()->text().toStdString() + "\", progress \"" +
         content->mainProgressText()->text().toStdString() + "\", right \"" +
         content->rightNavButton()->text().toStdString() + "\"";
}

void AssistantClickThrough::waveboxAssistantCompleteResult(WaveboxAssistantController*, MXPStatus status) {
  m_completions.push_back(status);
}

std::string AssistantClickThrough::logTail(size_t count) const {
  const std::vector<std::string> texts = m_log.texts();
  std::string tail;
  // With 5 texts and a count of 2 this starts at index 3 and gives the last two. The comparison
  // comes first because the sizes are unsigned: 2 texts less a count of 5 would wrap to a huge
  // index instead of starting at 0.
  for (size_t index = texts.size() > count ? texts.size() - count : 0; index < texts.size(); ++index) {
    tail += texts[index] + "\n";
  }
  return tail;
}
