/*
 * Drives the main window through a chain of polled steps and writes a text report with
 * screenshots. A timer calls m_step, and each step either returns to be tried again at the next
 * poll, or acts and puts the next step in its place. The path runs from resting layout to station
 * click, optional password entry, summary popover and station window, then optionally through a
 * rename and its write. Success and failure both end in finish(), which gathers what the steps
 * recorded, adds the state of the windows and ends the main loop with the exit code.
 */
#include "testing/simulated_app/simulated_probe.h"

#include "testing/simulated_app/simulated_probe_selection.h"
#include "testing/simulated_app/simulated_probe_support.h"

#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_view.h"
#include "app/uikit/popover.h"
#include "app/uikit/sheets.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_window.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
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

// Collects names depth first, a parent before its children. The depth limit admits levels 0 to 8
// and bounds the recursion; a null element ends its branch, which also covers a view without an
// accessible interface.
void CollectAccessibleNames(QAccessibleInterface* element, QStringList* out, int depth = 0) {
  if (element == nullptr || depth > 8) return;
  const QString name = element->text(QAccessible::Name);
  if (!name.isEmpty()) out->append(name);
  for (int i = 0; i < element->childCount(); ++i) CollectAccessibleNames(element->child(i), out, depth + 1);
}

class Probe {
 public:
  // The first step is set before the timer starts, so a tick always finds a callable m_step. The
  // connection needs no context object because the timer is a member and takes the connection with
  // it when the probe is destroyed.
  explicit Probe(SimulatedProbeOptions options) : m_options(std::move(options)) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_step(); });
    m_step = [this] { waitForStations(); };
    m_timer.start(kPollMs);
  }

 private:
  // One clock runs from construction across all steps. With the default 60000 ms, a layout that
  // takes 50 seconds to settle leaves about 10 seconds for everything after it.
  bool timedOut() const { return m_clock.elapsed() > m_options.timeout.count(); }

  void waitForStations() {
    WBTopologyViewController* controller = SimulatedProbe_Controller(SimulatedProbe_MainWindow());
    QList<QPointF> places;
    for (const QString& name : m_options.stations) {
      NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(controller, name);
      // Stopping at the first station that is missing or still being read leaves the list short,
      // so the size check below rejects this poll.
      if (layer == nullptr || !SimulatedProbe_ReadSettled(layer)) break;
      places.append(layer->sceneBoundingRect().center());
    }
    // An empty station list does not pass and ends in the timeout; the later steps rely on this
    // when they take stations.first().
    if (places.size() == m_options.stations.size() && !places.isEmpty()) {
      // The first complete poll differs from the empty m_places and sets the count to 0. Five more
      // polls with equal places bring it to 5, so the click comes about half a second after the
      // stations first stand still.
      m_resting = places == m_places ? m_resting + 1 : 0;
      m_places = places;
      if (m_resting >= kRestingPolls) return clickStation(controller);
    }
    if (timedOut()) finish(QStringLiteral("timeout: the picture did not show every station"), 1);
  }

  // A click at the centre of the station's layer, as a user makes it.
  void clickStation(WBTopologyViewController* controller) {
    WBTopoWindow* window = SimulatedProbe_MainWindow();
    window->grab().save(m_options.reportPath + QStringLiteral("-topology.png"));
    NetTopoView* view = controller->topoView();
    NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(controller, m_options.stations.first());
    // mapFromScene gives viewport coordinates, so the click has to go to the viewport and not to
    // the view around it. The layer was found by waitForStations() in this same poll.
    const QPoint centre = view->mapFromScene(layer->sceneBoundingRect().center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    if (!m_options.stationPassword.isEmpty()) {
      // Kept as a member after the road is done, because finish() reports the lines it has seen.
      m_passwordRoad = std::make_unique<SimulatedPasswordRoad>(m_options.stationPassword);
      m_step = [this, controller] { followPasswordRoad(controller); };
      return;
    }
    m_step = [this, controller] { waitForSummaryAndEdit(controller); };
  }

  // The password popover, the sheet and the read; then the summary.
  void followPasswordRoad(WBTopologyViewController* controller) {
    // The layer is looked up again at each poll rather than kept from the click, so the road works
    // with the layer the picture holds now.
    switch (m_passwordRoad->poll(controller, SimulatedProbe_StationLayer(controller, m_options.stations.first()))) {
      case SimulatedPasswordRoad::State::Done:
        m_step = [this, controller] { waitForSummaryAndEdit(controller); };
        return;
      case SimulatedPasswordRoad::State::Failed:
        finish(QStringLiteral("password road: ") + m_passwordRoad->failure(), 1);
        return;
      case SimulatedPasswordRoad::State::Waiting:
        if (timedOut()) finish(QStringLiteral("timeout: the password road did not end"), 1);
        return;
    }
  }

  // The station's summary popover, then its Edit button.
  void waitForSummaryAndEdit(WBTopologyViewController* controller) {
    WBPopover* popover = controller->popover();
    QPushButton* edit = nullptr;
    if (popover != nullptr && popover->isShown() && popover->contentWidget() != nullptr) {
      for (QPushButton* button : popover->contentWidget()->findChildren<QPushButton*>()) {
        // Matched by object name, so the button's visible text does not matter. Edit stays null
        // while the popover is absent, hidden or without content, and the step is then tried
        // again.
        if (button->isVisible() && button->objectName() == QStringLiteral("editButton")) edit = button;
      }
    }
    if (edit == nullptr) {
      if (timedOut()) finish(QStringLiteral("timeout: no summary popover with Edit after the click"), 1);
      return;
    }
    m_popoverShown = true;
    popover->grab().save(m_options.reportPath + QStringLiteral("-popover.png"));
    // Alt-Edit opens the settings in a window of their own; a plain Edit
    // as a sheet of the main window.
    QTest::mouseClick(edit, Qt::LeftButton, m_options.editInOwnWindow ? Qt::AltModifier : Qt::NoModifier);
    m_step = [this] { waitForDeviceWindow(); };
  }

  void waitForDeviceWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      // The station's window is recognised by the title its document would give it, so that title
      // has to be built by the same function.
      if (top->isVisible() && top->windowTitle() == WBDocument_WindowTitle(m_options.stations.first())) {
        if (!m_options.newNetworkName.isEmpty()) {
          m_step = [this, top] { renameNetwork(top); };
          return;
        }
        // The timer keeps ticking until finish(). An empty step stops the next polls from finding
        // the window again and scheduling a second finish.
        m_step = [] {};
        // One more pass of the loop, so that the new window is painted before the grabs.
        QTimer::singleShot(2 * kPollMs, [this] { finish(QString(), 0); });
        return;
      }
    }
    if (timedOut()) finish(QStringLiteral("timeout: no window of the station after Edit"), 1);
  }

  // The Wireless tab, the new name typed into its field, then Update.
  void renameNetwork(QWidget* window) {
    auto* field = window->findChild<QLineEdit*>(QStringLiteral("advanced_CreateWirelessNetwork_WirelessNetworkNameTextField"));
    auto* update = window->findChild<QPushButton*>(QStringLiteral("updateButton"));
    auto* tabs = window->findChild<QTabWidget*>();
    // Also waits while the field is disabled, since typed keys would not reach it.
    if (field == nullptr || update == nullptr || tabs == nullptr || !field->isEnabled()) {
      if (timedOut()) finish(QStringLiteral("timeout: no network name field in the station's window"), 1);
      return;
    }
    for (int i = 0; i < tabs->count(); ++i) {
      // Finds the tab page by what it contains, independent of tab order and titles. The page has
      // to be in front before the field can take the focus.
      if (tabs->widget(i)->isAncestorOf(field)) tabs->setCurrentIndex(i);
    }
    field->setFocus();
    // With the old name selected, the first typed key replaces it; otherwise the old text would
    // remain in the new name.
    field->selectAll();
    QTest::keyClicks(field, m_options.newNetworkName);
    // The station's window with the typed name, as the user sees it before Update.
    window->grab().save(m_options.reportPath + QStringLiteral("-renamed.png"));
    QTest::mouseClick(update, Qt::LeftButton);
    m_step = [this] { waitForWrite(); };
  }

  // The edited station as the picture shows it, each change once.
  void notePictureState() {
    NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(SimulatedProbe_Controller(SimulatedProbe_MainWindow()), m_options.stations.first());
    const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
    if (node == nullptr) return;
    const QString state = QStringLiteral("read %1 light %2").arg(node->configReadStatus()).arg(layer->statusLightMode());
    // Compares with the last entry only, so a state that comes back is listed again: polls showing
    // A, A, B, A are kept as A, B, A.
    if (m_pictureStates.isEmpty() || m_pictureStates.last() != state) m_pictureStates << state;
  }

  // Answers the update's sheets until the station's radios hold the name
  // and the picture shows the station read again.
  void waitForWrite() {
    // Noted before the sheets are looked at, so that states shown while a sheet is open reach the
    // report too.
    notePictureState();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      // The document's own sheet is a dialog too: only the sheets on it are answered.
      if (dialog == nullptr || !dialog->isVisible() || qobject_cast<WBDocumentWindow*>(dialog)) continue;
      // An alert is a dialog as well, so it has to be told apart before the plain done(0) below;
      // otherwise a problem would be answered as if it were the confirmation.
      if (auto* alert = qobject_cast<WBAlert*>(dialog)) {
        // A problem the device lets the user ignore: Ignore and Continue.
        if (alert->buttons().size() == 2) {
          alert->done(kAlertSecondButtonReturn);
        } else {
          finish(QStringLiteral("alert: ") + alert->messageText() + ' ' + alert->informativeText(), 1);
        }
        // One sheet is answered per poll. Closing a dialog can change the set of top-level
        // windows, so the next poll starts from a fresh list.
        return;
      }
      // The update confirmation: OK.
      dialog->done(0);
      return;
    }
    const QStringList names = m_options.stationNetworkNames ? m_options.stationNetworkNames() : QStringList();
    // Every radio must hold the new name: with three radios and two renamed, the count is 2
    // against a size of 3 and the wait goes on. An empty list, also the result when no callback
    // was given, does not count as written.
    if (!names.isEmpty() && names.count(m_options.newNetworkName) == names.size()) {
      m_written = names;
      m_step = [this] { waitForPictureAfterWrite(); };
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: the station's radios do not hold the new name"), 1);
  }

  // After the write the station pauses, then shows green once read again.
  void waitForPictureAfterWrite() {
    notePictureState();
    NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(SimulatedProbe_Controller(SimulatedProbe_MainWindow()), m_options.stations.first());
    const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
    // Both conditions are needed: the configuration read has ended well and the light drawn for
    // the station is green.
    if (node != nullptr && node->configReadStatus() == kTopoConfigRead_OK &&
        layer->statusLightMode() == kTopoStatusLight_Green) {
      m_step = [] {};
      QTimer::singleShot(2 * kPollMs, [this] { finish(QString(), 0); });
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: the station did not show green after the write"), 1);
  }

  // Stopping the timer first keeps further steps from running. A failure becomes the first line of
  // the report, and the rest is still collected, so a timed-out run also shows what was on the
  // screen. exit() takes effect when control returns to the main loop, so the report is complete
  // by then.
  void finish(const QString& failure, int exitCode) {
    m_timer.stop();
    QStringList lines;
    if (!failure.isEmpty()) lines << failure;
    if (m_passwordRoad) lines << m_passwordRoad->seen();
    if (m_popoverShown) lines << QStringLiteral("popover: summary with Edit");
    for (const QString& state : m_pictureStates) lines << QStringLiteral("picture: ") + state;
    for (const QString& name : m_written) lines << QStringLiteral("written-network-name: ") + name;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      // Qt keeps the "[*]" modified marker in the title string as it was set, so it is removed to
      // get the title as a user reads it.
      lines << QStringLiteral("window: ") + QString(top->windowTitle()).remove(QStringLiteral("[*]"));
      // Each window's own texts; a window it holds is listed by itself.
      for (QLabel* label : top->findChildren<QLabel*>()) {
        if (label->isVisible() && label->window() == top) lines << QStringLiteral("text: ") + label->text();
      }
      for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        if (button->isVisible() && button->window() == top) lines << QStringLiteral("text: ") + button->text();
      }
    }
    WBTopoWindow* window = SimulatedProbe_MainWindow();
    WBTopologyViewController* controller = SimulatedProbe_Controller(window);
    for (const QString& name : m_options.stations) {
      NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(controller, name);
      const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
      // A station without a layer or node gets "absent" in place of a status, so each expected
      // station has its line.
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
  // The current step, called once per timer tick.
  std::function<void()> m_step;
  // Station centres from the last complete poll, in the order of m_options.stations.
  QList<QPointF> m_places;
  int m_resting = 0;
  // The radios' names once the write was seen; stays empty without a rename.
  QStringList m_written;
  bool m_popoverShown = false;
  std::unique_ptr<SimulatedPasswordRoad> m_passwordRoad;
  QStringList m_pictureStates;  // the edited station's, each change once
};

}  // namespace

void SimulatedProbe_Start(const SimulatedProbeOptions& options) {
  // Released on aboutToQuit, while the application object still exists; a static destructor would
  // run the timer's clean-up only after main() has returned.
  static std::unique_ptr<Probe> probe;  // one per run; goes with the main loop
  probe = std::make_unique<Probe>(options);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { probe.reset(); });
}
