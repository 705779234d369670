/*
 * Carries a firmware update through the user interface, from the double-click on the station to
 * the return of its window. Each timer tick first collects the status texts on show, then runs the
 * current step in m_step: wait for station and feed, press Update, confirm and follow the task.
 * Any step can end the run through finish(), which writes the report, a picture of the document's
 * window if there is one, and the exit code. One clock covers all steps together.
 */
#include "testing/simulated_app/simulated_probe_update.h"

#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_view.h"
#include "app/uikit/sheets.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"
#include "testing/simulated_app/simulated_probe_support.h"
#include "update/software_update_feed.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr int kPollMs = 100;

class UpdateProbe {
 public:
  explicit UpdateProbe(SimulatedUpdateProbeOptions options) : m_options(std::move(options)) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // Runs before the step, because the step may finish the run and write the phases out.
      notePhases();
      m_step();
    });
    m_step = [this] { waitForStation(); };
    m_timer.start(kPollMs);
  }

 private:
  bool timedOut() const { return m_clock.elapsed() > m_options.timeout.count(); }

  // Finds the document by its window title on every call, so no pointer is kept across ticks in
  // which the window may close. Null while no document window carries the station's title.
  WBDocument* document() const {
    for (WBDocument* document : WBDocumentController::sharedDocumentController().documents()) {
      QWidget* window = document->window();
      if (window != nullptr && window->windowTitle() == WBDocument_WindowTitle(m_options.station)) return document;
    }
    return nullptr;
  }

  // Every status text the window, its sheets or the station's layer show, once each in a row.
  void notePhases() {
    QStringList texts;
    if (WBDocument* open = document(); open != nullptr && open->window() != nullptr) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        // Takes the document's window and the windows directly parented to it, such as its sheets,
        // so status labels of other windows stay out of the report.
        if (!top->isVisible() || (top != open->window() && top->parentWidget() != open->window())) continue;
        for (QLabel* label : top->findChildren<QLabel*>()) {
          if (label->isVisible() && label->objectName().contains(QStringLiteral("Status"), Qt::CaseInsensitive)) {
            texts << label->text();
          }
        }
      }
    }
    NetTopoWaveboxDeviceLayer* layer =
        SimulatedProbe_StationLayer(SimulatedProbe_Controller(SimulatedProbe_MainWindow()), m_options.station);
    if (layer != nullptr && !layer->secondaryLabel().isEmpty()) texts << QStringLiteral("layer: ") + layer->secondaryLabel();
    for (const QString& text : texts) {
      // A text is kept once for the whole run, at its first appearance: "A", "B", "A" gives two
      // phases. One that comes and goes between two ticks is missed.
      if (!text.isEmpty() && !m_phases.contains(text)) m_phases << text;
    }
  }

  // The launch check has fetched the run's feed.
  static bool feedCached() {
    wb::Ref<wb::Dictionary> feed;
    // A refresh still running counts as not cached, even if an earlier feed could be read. The
    // feed must also hold a "firmwareUpdates" entry.
    return !SoftwareUpdateUtilities_RefreshRunning() &&
           SoftwareUpdateUtilities_ReadCachedPlist(kSUUFlag_PublicFeed, &feed) == kMXPStatus_NoError && feed &&
           feed->get("firmwareUpdates") != nullptr;
  }

  void waitForStation() {
    WBTopologyViewController* controller = SimulatedProbe_Controller(SimulatedProbe_MainWindow());
    NetTopoWaveboxDeviceLayer* layer = SimulatedProbe_StationLayer(controller, m_options.station);
    if (layer != nullptr && SimulatedProbe_ReadSettled(layer) && feedCached()) {
      // An Alt-double-click opens the settings at once.
      NetTopoView* view = controller->topoView();
      // Converted to viewport coordinates, since the double-click is sent to the viewport and not
      // to the view itself.
      const QPoint centre = view->mapFromScene(layer->sceneBoundingRect().center());
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::AltModifier, centre);
      m_step = [this] { waitForSummary(); };
      return;
    }
    // Also reached when the first read has not settled or the feed is not cached yet.
    if (timedOut()) finish(QStringLiteral("timeout: the picture did not show the station"), 1);
  }

  void waitForSummary() {
    WBDocument* open = document();
    QWidget* window = open != nullptr ? open->window() : nullptr;
    auto* update = window != nullptr ? window->findChild<QPushButton*>(QStringLiteral("versionButton")) : nullptr;
    // isHidden() is used because a button on a tab that is not in front is not visible, yet not
    // hidden itself. The tab is brought forward below.
    if (update != nullptr && open->dataIsLoaded() && !update->isHidden() && update->isEnabled()) {
      auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("tabView"));
      // Selects the tab that contains the button, so that the click reaches a widget on show.
      // Without a tab view the loop does not run.
      for (int i = 0; tabs != nullptr && i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(update)) tabs->setCurrentIndex(i);
      }
      QTest::mouseClick(update, Qt::LeftButton);
      m_pressed = true;
      m_step = [this] { followTask(); };
      return;
    }
    if (timedOut()) finish(QStringLiteral("timeout: no Update button on the station's Summary tab"), 1);
  }

  // Confirms the update, then waits for the new version and the window's return.
  void followTask() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      // Once the update is confirmed this loop skips every dialog; alerts are then caught by the
      // loop below.
      if (dialog == nullptr || !dialog->isVisible() || m_confirmed) continue;
      if (auto* alert = qobject_cast<WBAlert*>(dialog)) {
        return finish(QStringLiteral("alert: ") + alert->messageText() + ' ' + alert->informativeText(), 1);
      }
      // The update confirmation: its OK button, as a user presses it.
      auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("_ok"));
      // The dialog must also contain the restart view, so that an "_ok" button in some other
      // dialog is not pressed.
      if (ok != nullptr && dialog->findChild<QWidget*>(QStringLiteral("RestartBaseStationViewController")) != nullptr) {
        // Set before the click, so that nothing the click sets going can lead to a second one.
        m_confirmed = true;
        QTest::mouseClick(ok, Qt::LeftButton);
        // The rest waits for the next tick, as the click may have closed windows that this list
        // still points to.
        return;
      }
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* alert = qobject_cast<WBAlert*>(top);
      if (alert != nullptr && alert->isVisible()) {
        return finish(QStringLiteral("alert: ") + alert->messageText() + ' ' + alert->informativeText(), 1);
      }
    }
    WBDocument* open = document();
    // Without a stationVersion callback this stays false and the run can only end in a failure.
    const bool versionIsNew = m_options.stationVersion && m_options.stationVersion() == m_options.offeredVersion;
    // A closed document counts as back; an open one must be idle again.
    const bool windowBack = open == nullptr || open->readWriteState() == kReadWriteState_Idle;
    // The confirmation is required as well, so a station that already ran the offered version
    // would not pass before the update was accepted.
    if (m_confirmed && versionIsNew && windowBack) return finish(QString(), 0);
    if (timedOut()) {
      finish(versionIsNew ? QStringLiteral("timeout: the window did not leave its restart state")
                          : QStringLiteral("timeout: the station does not run the offered version"),
             1);
    }
  }

  // Reports the state at this moment for success and failure alike. A failure takes the first
  // line, and the document state is a number, or "closed" when no document is found.
  void finish(const QString& failure, int exitCode) {
    m_timer.stop();
    QStringList lines;
    if (!failure.isEmpty()) lines << failure;
    lines << QStringLiteral("update-pressed: ") + (m_pressed ? QStringLiteral("yes") : QStringLiteral("no"));
    lines << QStringLiteral("confirmed: ") + (m_confirmed ? QStringLiteral("yes") : QStringLiteral("no"));
    for (const QString& phase : m_phases) lines << QStringLiteral("phase: ") + phase;
    lines << QStringLiteral("station-version: ") + (m_options.stationVersion ? m_options.stationVersion() : QString());
    WBDocument* open = document();
    lines << QStringLiteral("document-state: ") +
                 (open != nullptr ? QString::number(open->readWriteState()) : QStringLiteral("closed"));
    if (open != nullptr && open->window() != nullptr) {
      open->window()->grab().save(m_options.reportPath + QStringLiteral("-updated.png"));
    }
    QFile report(m_options.reportPath);
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) report.write((lines.join('\n') + '\n').toUtf8());
    QCoreApplication::exit(exitCode);
  }

  SimulatedUpdateProbeOptions m_options;
  QElapsedTimer m_clock;
  QTimer m_timer;
  std::function<void()> m_step;
  QStringList m_phases;
  // Set once by the steps and never cleared, these two flags show in the report how far a failed
  // run came.
  bool m_pressed = false;
  bool m_confirmed = false;
};

}  // namespace

void SimulatedUpdateProbe_Start(const SimulatedUpdateProbeOptions& options) {
  static std::unique_ptr<UpdateProbe> probe;  // one per run; goes with the main loop
  // A second call would replace the probe and destroy the earlier one with its timer, which ends
  // its ticks.
  probe = std::make_unique<UpdateProbe>(options);
  // Destroys the probe, and the QTimer in it, while the application object still exists. The
  // signal comes after the main loop has ended, so finish() has returned by then.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { probe.reset(); });
}
