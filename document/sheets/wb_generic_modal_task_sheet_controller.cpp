/*
 * Shows a modal progress window over a hosting window while a device task runs, and takes it down
 * on request or when the sheet-done notification arrives. Both endings meet in endModalTaskSheet,
 * whose call into the sheet toolkit comes back through sheetDidEnd, where the window is hidden and
 * the creator's selector is sent. The flag m_up ties the steps together: it is set just before the
 * sheet begins and cleared when the sheet ends or its window is destroyed. The selector may
 * destroy the controller, so endModalTaskSheet checks a guarded pointer afterwards.
 */
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/progress_sheet.h"
#include "app/uikit/sheets.h"
#include "core/log/log.h"
#include "document/sheets/sheet_document.h"
#include "host/runtime/executor.h"
#include "topology/engine/topo_discovery_lifecycle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

WB_LOG_CATEGORY_DEFINE(modal_task_sheet, "modal_task_sheet", kLogLevelNotice, 0);

namespace {

// Escape and the close box do not end a task's sheet: the task goes on.
class TaskSheetWindow final : public WBProgressSheet {
 public:
  void reject() override {}
};

}  // namespace

std::unique_ptr<WBGenericModalTaskSheetController> WBGenericModalTaskSheetController::wbGenericModalTaskSheetController() {
  return std::make_unique<WBGenericModalTaskSheetController>();
}

WBGenericModalTaskSheetController::WBGenericModalTaskSheetController() {
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s\n", __func__);
  auto* window = new TaskSheetWindow;
  m_window = window;
  // A hosting window closed under the sheet takes the sheet's window with it.
  connect(window, &QObject::destroyed, this, [this]() { m_up = false; });
  m_spinner = new WBProgressIndicator(window);
  // The spinner sits where the toolkit's sheet keeps its buttons, at the left.
  if (auto* buttonRow = window->findChild<QHBoxLayout*>("buttonRow")) buttonRow->insertWidget(0, m_spinner);
  m_spinner->hide();
  window->progressBar()->hide();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Subtracting the window's own centre gives its top-left corner: a centre of (719, 449) on the
    // screen and (199, 59) in the window give (520, 390).
    window->move(screen->availableGeometry().center() - window->rect().center());
  }
  // The notification is delivered through the main-thread executor; if a delivery comes up after
  // the controller is gone, the guarded pointer turns it into nothing.
  const QPointer<WBGenericModalTaskSheetController> self(this);
  m_sheetDoneObserver = wb::NotificationCenter::Default().addObserver(
      kTopoModalSheetDoneNotification, nullptr, MainThreadExecutor(), [self](const wb::Notification&) {
        if (self) self->endModalTaskNotification();
      });
}

WBGenericModalTaskSheetController::~WBGenericModalTaskSheetController() {
  stopObserving();
  // With the selector emptied before the sheet is ended, sheetDidEnd can still hide the window but
  // reaches no target while the controller is being destroyed.
  m_sheetSelector = SheetDidEnd();
  m_sheetContext = nullptr;
  if (m_up) NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, m_window);
  // The end selector may drop the controller while the window ends its sheet.
  if (m_window) m_window->deleteLater();
}

QLabel* WBGenericModalTaskSheetController::description() const {
  return m_window ? m_window->statusTextField() : nullptr;
}

QProgressBar* WBGenericModalTaskSheetController::progress() const {
  return m_window ? m_window->progressBar() : nullptr;
}

void WBGenericModalTaskSheetController::startSpinner() {
  if (m_spinner) m_spinner->show();
}

void WBGenericModalTaskSheetController::stopSpinner() {
  if (m_spinner) m_spinner->hide();
}

// isHidden tells whether the spinner itself was hidden, so one started before the sheet is on
// screen already counts as running; isVisible would say no until the window shows.
bool WBGenericModalTaskSheetController::isSpinnerRunning() const { return m_spinner && !m_spinner->isHidden(); }

void WBGenericModalTaskSheetController::beginModalTaskSheet() {
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s\n", __func__);
  if (!m_window) {
    WB_LOG(modal_task_sheet, kLogLevelNotice, "### progress sheet without its window; not shown\n");
    return;
  }
  if (m_up) {
    WB_LOG(modal_task_sheet, kLogLevelNotice, "### progress sheet begun twice; the first stays\n");
    return;
  }
  m_up = true;
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      m_hostingWindow, m_window, SheetDidEnd::make(this, &WBGenericModalTaskSheetController::sheetDidEnd),
      m_sheetContext);
}

void WBGenericModalTaskSheetController::endModalTaskSheet() {
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s\n", __func__);
  const QPointer<WBGenericModalTaskSheetController> self(this);
  if (m_up) NSWindowModalSheetCompat::endSheetModalForSheetWindow(m_hostingWindow, m_window);
  if (self) stopObserving();  // the end selector may have dropped the sheet
}

void WBGenericModalTaskSheetController::endModalTaskNotification() {
  // Going on regardless would also drop the observer, and a sheet begun later would then miss the
  // notification.
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s\n", __func__);
  // A sheet not up (not begun yet, or ended) has nothing to end.
  if (m_up) endModalTaskSheet();
}

void WBGenericModalTaskSheetController::sheetDidEnd(QWidget* sheet, int returnCode, void* contextInfo) {
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s %d\n", __func__, returnCode);
  m_up = false;
  if (sheet) sheet->hide();
  // The send comes last because its receiver may destroy this controller; no member is used after
  // it.
  m_sheetSelector.send(sheet, returnCode, contextInfo);
}

void WBGenericModalTaskSheetController::deviceRestartingPhase() {
  WB_LOG(modal_task_sheet, kLogLevelTrace, "%s\n", __func__);
  if (!m_hostingWindow || !m_window) return;
  m_window->progressBar()->hide();
  m_window->setStatusText(SheetDocument_DeskelText("SoftwareUpdateRestarting"));
  startSpinner();
}

void WBGenericModalTaskSheetController::stopObserving() {
  // A zero token means no observer is registered, so the destructor's call after endModalTaskSheet
  // does nothing. Only the constructor registers one: once endModalTaskSheet has run, the
  // controller no longer reacts to the notification.
  if (!m_sheetDoneObserver) return;
  wb::NotificationCenter::Default().removeObserver(m_sheetDoneObserver);
  m_sheetDoneObserver = 0;
}
