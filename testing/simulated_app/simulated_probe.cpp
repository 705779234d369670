#include "testing/simulated_app/simulated_probe.h"

#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_view.h"
#include "app/uikit/progress_sheet.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kPollMs = 100;
// Polls in a row with every station at the same place: the layout is at rest.
constexpr int kRestingPolls = 5;

QString SizeText(const QSize& size) { return QString::number(size.width()) + 'x' + QString::number(size.height()); }

WBTopoWindow* MainWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WBTopoWindow*>(top); window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

WBTopologyViewController* Controller(WBTopoWindow* window) {
  return window != nullptr ? window->findChild<WBTopologyViewController*>() : nullptr;
}

NetTopoWaveboxDeviceLayer* StationLayer(WBTopologyViewController* controller, const QString& name) {
  if (controller == nullptr || controller->topoManager() == nullptr) return nullptr;
  for (const auto& row : controller->topoManager()->rows()) {
    for (NetTopoObjectLayer* layer : row) {
      if (layer->label() == name) {
        if (auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer)) return device;
      }
    }
  }
  return nullptr;
}

// The station's first read has ended, one way or the other.
bool ReadSettled(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer->waveboxNode();
  const int32_t status = node != nullptr ? node->configReadStatus() : kTopoConfigRead_NotAttempted;
  return status != kTopoConfigRead_NotAttempted && status != kTopoConfigRead_InProgress;
}

void CollectAccessibleNames(QAccessibleInterface* element, QStringList* out, int depth = 0) {
  if (element == nullptr || depth > 8) return;
  const QString name = element->text(QAccessible::Name);
  if (!name.isEmpty()) out->append(name);
  for (int i = 0; i < element->childCount(); ++i) CollectAccessibleNames(element->child(i), out, depth + 1);
}

class Probe {
 public:
  explicit Probe(SimulatedProbeOptions options) : m_options(std::move(options)) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_step(); });
    m_step = [this] { waitForStations(); };
    m_timer.start(kPollMs);
  }

 private:
  bool timedOut() const { return m_clock.elapsed() > m_options.timeout.count(); }

  void waitForStations() {
    WBTopologyViewController* controller = Controller(MainWindow());
    QList<QPointF> places;
    for (const QString& name : m_options.stations) {
      NetTopoWaveboxDeviceLayer* layer = StationLayer(controller, name);
      if (layer == nullptr || !ReadSettled(layer)) break;
      places.append(layer->sceneBoundingRect().center());
    }
    if (places.size() == m_options.stations.size() && !places.isEmpty()) {
      m_resting = places == m_places ? m_resting + 1 : 0;
      m_places = places;
      if (m_resting >= kRestingPolls) return doubleClick(controller);
    }
    if (timedOut()) finish(QStringLiteral("timeout: the picture did not show every station"), 1);
  }

  void doubleClick(WBTopologyViewController* controller) {
    WBTopoWindow* window = MainWindow();
    window->grab().save(m_options.reportPath + QStringLiteral("-topology.png"));
    NetTopoView* view = controller->topoView();
    NetTopoWaveboxDeviceLayer* layer = StationLayer(controller, m_options.stations.first());
    const QPoint centre = view->mapFromScene(layer->sceneBoundingRect().center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    m_step = [this] { waitForDeviceWindow(); };
  }

  void waitForDeviceWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && top->windowTitle() == m_options.stations.first()) {
        if (m_options.updateFirmware) {
          m_deviceWindow = top;
          m_step = [this] { clickUpdate(); };
          return;
        }
        m_step = [] {};
        // One more pass of the loop, so that the new window is painted before the grabs.
        QTimer::singleShot(2 * kPollMs, [this] { finish(QString(), 0); });
        return;
      }
    }
    if (timedOut()) finish(QStringLiteral("timeout: no window of the station after the double-click"), 1);
  }

  // The Summary tab's update button, once the feed's offer shows it.
  void clickUpdate() {
    auto* button = m_deviceWindow ? m_deviceWindow->findChild<QPushButton*>(QStringLiteral("versionButton")) : nullptr;
    if (button != nullptr && button->isVisible()) {
      m_firmwareBefore = StationFirmware();
      button->click();
      m_step = [this] { confirm(); };
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: no update button"), 1);
  }

  void confirm() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* ok = top->isVisible() ? top->findChild<QPushButton*>(QStringLiteral("_ok")) : nullptr;
      if (ok != nullptr && ok->isVisible()) {
        ok->click();
        m_step = [this] { followUpdate(); };
        return;
      }
    }
    if (timedOut()) finish(QStringLiteral("timeout: no confirmation"), 1);
  }

  // The progress sheet's texts until the station's controller reads the new version.
  void followUpdate() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* sheet = qobject_cast<WBProgressSheet*>(top);
      if (sheet != nullptr && sheet->isVisible()) {
        const QString text = sheet->statusTextField()->text();
        if (!text.isEmpty() && (m_updateTexts.isEmpty() || m_updateTexts.last() != text)) m_updateTexts << text;
      }
    }
    m_firmware = StationFirmware();
    if (!m_updateTexts.isEmpty() && m_firmware != m_firmwareBefore && !m_firmware.isEmpty()) {
      return finish(QString(), 0);
    }
    if (timedOut()) finish(QStringLiteral("timeout: the update did not end"), 1);
  }

  QString StationFirmware() const {
    NetTopoWaveboxDeviceLayer* layer = StationLayer(Controller(MainWindow()), m_options.stations.first());
    const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
    std::shared_ptr<WBSetupController> controller = node != nullptr ? node->config() : nullptr;
    wb::ValuePtr version;
    if (!controller || controller->copyValueForBSSetting(&version, MXPCode("syVs")) != 0 || !version ||
        !version->asString()) {
      return QString();
    }
    return QString::fromStdString(version->asString()->str());
  }

  void finish(const QString& failure, int exitCode) {
    m_timer.stop();
    QStringList lines;
    if (!failure.isEmpty()) lines << failure;
    for (const QString& text : m_updateTexts) lines << QStringLiteral("update: ") + text;
    if (m_options.updateFirmware) lines << QStringLiteral("firmware: ") + m_firmware;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      lines << QStringLiteral("window: ") + top->windowTitle();
      // Each window's own texts; a window it holds is listed by itself.
      for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->isVisible() && label->window() == top) lines << QStringLiteral("text: ") + label->text();
      }
      for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->window() == top) lines << QStringLiteral("text: ") + button->text();
      }
    }
    WBTopoWindow* window = MainWindow();
    WBTopologyViewController* controller = Controller(window);
    for (const QString& name : m_options.stations) {
      NetTopoWaveboxDeviceLayer* layer = StationLayer(controller, name);
      const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
      lines << QStringLiteral("station: ") + name + QStringLiteral(" read ") +
                   (node != nullptr ? QString::number(node->configReadStatus()) : QStringLiteral("absent"));
    }
    if (controller != nullptr) {
      QStringList names;
      CollectAccessibleNames(QAccessible::queryAccessibleInterface(controller->topoView()), &names);
      for (const QString& name : names) lines << QStringLiteral("accessible: ") + name;
    }
    if (window != nullptr) {
      lines << QStringLiteral("main-window-size: ") + SizeText(window->size());
      window->grab().save(m_options.reportPath + QStringLiteral("-window.png"));
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr && QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      lines << QStringLiteral("screen-size: ") + SizeText(screen->size());
      screen->grabWindow(0).save(m_options.reportPath + QStringLiteral("-screen.png"));
    }
    QFile report(m_options.reportPath);
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) report.write((lines.join('\n') + '\n').toUtf8());
    QCoreApplication::exit(exitCode);
  }

  SimulatedProbeOptions m_options;
  QElapsedTimer m_clock;
  QTimer m_timer;
  std::function<void()> m_step;
  QList<QPointF> m_places;
  int m_resting = 0;
  QPointer<QWidget> m_deviceWindow;
  QStringList m_updateTexts;
  QString m_firmware, m_firmwareBefore;
};

}  // namespace

void SimulatedProbe_Start(const SimulatedProbeOptions& options) {
  static std::unique_ptr<Probe> probe;  // one per run; goes with the main loop
  probe = std::make_unique<Probe>(options);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { probe.reset(); });
}
