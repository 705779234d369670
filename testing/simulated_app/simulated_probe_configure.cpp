/*
 * Opens one station by address through the Configure Other sheet and reports on the document that
 * results. A timer polls m_step, which moves from starting the session to filling in the sheet and
 * then to waiting for the document's data. Steps that find their window or document not ready
 * return and are tried again until one shared time limit runs out. All outcomes go through
 * finish(), which writes the report and ends the main loop.
 */
#include "testing/simulated_app/simulated_probe_configure.h"

#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/wb_configure_session.h"
#include "app/mainwindow/wb_topo_window.h"
#include "document/window/wb_document.h"
#include "document/window/wb_document_controller.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kPollMs = 100;

WBTopoWindow* MainWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WBTopoWindow*>(top); window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

// A null record, a missing key and a value that is not a string all give an empty string, so the
// report line is still written.
std::string TextAt(const wb::Dictionary* record, const char* key) {
  const wb::Value* value = record ? record->get(key) : nullptr;
  return value && value->asString() ? value->asString()->str() : std::string();
}

class ConfigureProbe {
 public:
  explicit ConfigureProbe(SimulatedConfigureProbeOptions options) : m_options(std::move(options)) {
    m_clock.start();
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_step(); });
    m_step = [this] { startSession(); };
    m_timer.start(kPollMs);
  }

 private:
  // Measured from the probe's construction, not from the start of the current step, so a slow step
  // leaves less time for the later ones.
  bool timedOut() const { return m_clock.elapsed() > m_options.timeout.count(); }

  // Configure Other on the main window, as the application's command starts it.
  void startSession() {
    WBTopoWindow* window = MainWindow();
    if (window == nullptr) {
      if (timedOut()) finish(QStringLiteral("timeout: no main window"), 1);
      return;
    }
    m_session = WBConfigureRemoteSession::configureSessionWithInfo(window, nullptr);
    // The session is registered with the application's list before it starts, and that list is
    // what the "sessions" line counts at the end. The probe keeps its own reference to reach the
    // sheet in the next step.
    WaveboxUtilityDeskelAppDelegate_Shared().configSessions().add(m_session);
    m_session->doConfigureOther();
    m_step = [this] { answerConfigureOtherSheet(); };
  }

  // The address and the password typed into the sheet, then OK.
  void answerConfigureOtherSheet() {
    const std::shared_ptr<WBConfigureOtherSheetController> sheet = m_session->configureOtherSheetController();
    // The sheet may not be up yet when this step first runs. Typing waits until it is running and
    // visible, so that the keys and the click reach live widgets.
    if (sheet == nullptr || !sheet->isRunning() || sheet->window() == nullptr || !sheet->window()->isVisible()) {
      if (timedOut()) finish(QStringLiteral("timeout: no configure-other sheet"), 1);
      return;
    }
    QTest::keyClicks(sheet->address(), m_options.address);
    QTest::keyClicks(sheet->password(), m_options.password);
    sheet->window()->grab().save(m_options.reportPath + QStringLiteral("-sheet.png"));
    // Checked after typing, because a disabled button ignores the click and the run would end
    // later with a misleading timeout about the document.
    if (!sheet->okButton()->isEnabled()) return finish(QStringLiteral("OK stays disabled with an address"), 1);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    m_step = [this] { waitForDocument(); };
  }

  void waitForDocument() {
    const std::string identifier = m_options.address.toStdString();
    // Looked up by the address exactly as it was typed, which is therefore the document's
    // identifier. The lookup is repeated at each poll, as the document appears some time after OK.
    WBDocument* document = WBDocumentController::sharedDocumentController().openDocumentWithIdentifier(identifier);
    if (document != nullptr && document->dataIsLoaded()) {
      // The timer still ticks during the delay; an empty step keeps it from scheduling the final
      // report twice.
      m_step = [] {};
      // One more pass of the loop, so that the window is painted before the grab.
      QTimer::singleShot(2 * kPollMs, [this, document] { finishWithDocument(document); });
      return;
    }
    if (timedOut()) {
      // Separates a document that did not open from one that opened but did not load its data.
      finish(document == nullptr ? QStringLiteral("timeout: no document of the address")
                                 : QStringLiteral("timeout: the document did not read the device"),
             1);
    }
  }

  void finishWithDocument(WBDocument* document) {
    QStringList lines;
    lines << QStringLiteral("configured: ") + m_options.address;
    const std::shared_ptr<WBSetupController> controller = document->setupController();
    const wb::Dictionary* record = controller ? controller->hailnetRecord() : nullptr;
    lines << QStringLiteral("document-name: ") + QString::fromStdString(TextAt(record, "name"));
    // Gives 0 only when there is a setup controller and it has edit mode; without a controller the
    // document counts as read-only.
    lines << QStringLiteral("read-only: ") + QString::number(controller && controller->hasEditMode() ? 0 : 1);
    lines << QStringLiteral("sessions: ") +
                 QString::number(WaveboxUtilityDeskelAppDelegate_Shared().configSessions().sessions().size());
    if (document->window() != nullptr) document->window()->grab().save(m_options.reportPath + QStringLiteral("-document.png"));
    finish(QString(), 0, lines);
  }

  void finish(const QString& failure, int exitCode, QStringList lines = {}) {
    m_timer.stop();
    // The failure goes in front of lines already gathered, so it is the first line of the report.
    if (!failure.isEmpty()) lines.prepend(failure);
    QFile report(m_options.reportPath);
    if (report.open(QIODevice::WriteOnly | QIODevice::Truncate)) report.write((lines.join('\n') + '\n').toUtf8());
    QCoreApplication::exit(exitCode);
  }

  SimulatedConfigureProbeOptions m_options;
  QElapsedTimer m_clock;
  QTimer m_timer;
  std::function<void()> m_step;
  std::shared_ptr<WBConfigureRemoteSession> m_session;
};

}  // namespace

void SimulatedConfigureProbe_Start(const SimulatedConfigureProbeOptions& options) {
  // Destroyed on aboutToQuit so that its timer and its session reference go while the application
  // object still exists.
  static std::unique_ptr<ConfigureProbe> probe;  // one per run; goes with the main loop
  probe = std::make_unique<ConfigureProbe>(options);
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { probe.reset(); });
}
