/*
 * Drives the new-devices pull-down from a repeating timer on the main loop and reports through a
 * text file, a picture and the exit code. Each tick runs the callable held in m_step: first the
 * wait for the station to be listed, later the wait for the assistant. The tick that finds the
 * station opens the menu, records it and clicks the item in between. Both waits share one clock
 * started in the constructor, so the timeout covers the whole run. The address returned when the
 * station is added is what listing, menu item and assistant are matched against.
 */
#include "testing/simulated_app/simulated_probe_newdevices.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "testing/network_world/network_world.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

constexpr int kPollMs = 100;
constexpr char kStationMAC[] = "02:10:00:00:0a:01";

// Looked up afresh on each waiting tick, so the probe keeps no pointer to a window that is not
// there yet. Null while no WBTopoWindow is visible.
WBTopologyViewController* MainController() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WBTopoWindow*>(top); window != nullptr && window->isVisible()) {
      return window->findChild<WBTopologyViewController*>();
    }
  }
  return nullptr;
}

// The setup assistant runs for the address.
bool AssistantStartedFor(const std::string& mac) {
  const WaveboxUtilityDeskelAppDelegate& delegate = WaveboxUtilityDeskelAppDelegate_Shared();
  // The address is compared too, so an assistant running for another device does not end the wait.
  return delegate.runningAssistant() && delegate.assistantController() != nullptr && delegate.assistantDeviceMAC() == mac;
}

class NewDevicesProbe {
 public:
  explicit NewDevicesProbe(SimulatedProbeNewDevicesOptions options) : m_options(std::move(options)) {
    m_clock.start();
    // The callable is read at each tick, so assigning another one to m_step moves the probe on
    // without touching the timer.
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_step(); });
    m_step = [this] { waitForTheStation(); };
    m_timer.start(kPollMs);
  }

 private:
  bool timedOut() const { return m_clock.elapsed() > m_options.timeout.count(); }

  void waitForTheStation() {
    WBTopologyViewController* controller = MainController();
    bool listed = false;
    // A hidden pull-down counts as not listing the station, even if the controller already holds
    // its record.
    if (controller != nullptr && !controller->newDevicesPopUp()->isHidden()) {
      for (const auto& record : controller->uniquedUnconfiguredWaveboxNetwork()) listed = listed || IsStation(record.get());
    }
    // Tested before the timeout, so a station that appears on the last tick still counts.
    if (listed) {
      openAndChoose(controller);
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: the pull-down did not list the unconfigured station"), 1);
  }

  // False for a null record and for a BSSID that is missing or not a string. The comparison is
  // exact, letter case included: "02:10:00:00:0A:01" would not match "02:10:00:00:0a:01".
  bool IsStation(const wb::Dictionary* record) const {
    const wb::Value* bssid = record != nullptr ? record->get("BSSID") : nullptr;
    return bssid != nullptr && bssid->asString() != nullptr && bssid->asString()->str() == m_options.stationMAC;
  }

  void openAndChoose(WBTopologyViewController* controller) {
    QPushButton* pullDown = controller->newDevicesPopUp();
    m_lines << QStringLiteral("pull-down: ") + pullDown->text();
    QMenu* menu = pullDown->menu();
    // popup() returns at once, whereas exec() would hold this tick until the menu closed.
    menu->popup(pullDown->mapToGlobal(QPoint(0, pullDown->height())));
    if (!QTest::qWaitForWindowExposed(menu)) {
      finish(QStringLiteral("the pull-down's menu did not open"), 1);
      return;
    }
    QAction* station = nullptr;
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      m_lines << (item->isEnabled() ? QStringLiteral("item: ") : QStringLiteral("header: ")) + item->text();
      // The loop goes on after a match so that the report lists the remaining items too.
      if (item->isEnabled() && item->property("tag").toInt() == 1 && IsStation(controller->representedObject(item))) {
        station = item;
      }
    }
    QWidget* window = controller->window();
    // The menu is a window of its own and is missing from this grab, so it is painted on at its
    // position relative to the main window.
    QImage shot = window->grab().toImage();
    {
      // The block ends the painter before the image is saved.
      QPainter painter(&shot);
      painter.drawPixmap(window->mapFromGlobal(menu->mapToGlobal(QPoint(0, 0))), menu->grab());
    }
    shot.save(m_options.reportPath + QStringLiteral("-menu.png"));
    // Tested only after the picture is saved, so this failure leaves both the picture and the item
    // lines behind.
    if (station == nullptr) {
      menu->hide();
      finish(QStringLiteral("no enabled item for the station"), 1);
      return;
    }
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(station).center());
    m_step = [this] { waitForTheAssistant(); };
  }

  void waitForTheAssistant() {
    if (AssistantStartedFor(m_options.stationMAC)) {
      m_lines << QStringLiteral("assistant: ") + QString::fromStdString(m_options.stationMAC);
      finish(QString(), 0);
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: the assistant did not start for the station"), 1);
  }

  // Writes the lines gathered so far, with a failure placed above them, and asks the main loop to
  // end. Stopping the timer first keeps another tick from running a step after the report.
  void finish(const QString& failure, int exitCode) {
    m_timer.stop();
    if (!failure.isEmpty()) m_lines.prepend(failure);
    QFile report(m_options.reportPath);
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) report.write((m_lines.join('\n') + '\n').toUtf8());
    QCoreApplication::exit(exitCode);
  }

  SimulatedProbeNewDevicesOptions m_options;
  QElapsedTimer m_clock;
  QTimer m_timer;
  std::function<void()> m_step;
  QStringList m_lines;
};

}  // namespace

std::string SimulatedProbeNewDevices_AddStation(wb::testing::NetworkWorld& world) {
  wb::testing::StationConfig config;
  config.name = "New Base";
  config.networkName = "Wavebox Setup 0a01";
  config.radioMAC = kStationMAC;
  config.wanMAC = "02:10:00:00:0a:00";
  config.systemFlags = 0x40;  // unconfigured
  config.hostAddress = "10.77.9.20";
  world.addStation(config);
  return kStationMAC;
}

void SimulatedProbeNewDevices_Start(const SimulatedProbeNewDevicesOptions& options) {
  static NewDevicesProbe* probe = nullptr;
  // Only the first call creates a probe; a later call does nothing and its options are ignored.
  if (probe == nullptr) probe = new NewDevicesProbe(options);
}
