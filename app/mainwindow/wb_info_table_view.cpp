/*
 * Decides when the rows of an info table open their hover windows. The first row entered waits for
 * the table's single timer; once that has fired for a row, further rows open theirs at once until
 * the pointer leaves the table. The rows report enter and leave to the table and own their
 * windows, while the table remembers the row it last started the timer for, so that it can hide
 * that row's hover when a popover closes or the application turns inactive.
 */
#include "app/mainwindow/wb_info_table_view.h"

#include "app/mainwindow/wb_hover_placement.h"
#include "app/uikit/application_activity.h"
#include "app/uikit/popover.h"
#include "host/runtime/main_loop.h"

#include <QCursor>
#include <QEnterEvent>
#include <QHeaderView>

// The hover form loader logs to this category too.
WB_LOG_CATEGORY_DEFINE(controller_smallsummary, "controller_smallsummary", kLogLevelNotice, 0);

WBInfoTableView::WBInfoTableView(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(1);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
  // Lowered so that the style's own minimum does not limit how small kWBInfoTableRowHeight can be.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(kWBInfoTableRowHeight);
  setShowGrid(false);
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setMouseTracking(true);
  ApplicationActivity_Watch();
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  // The callbacks hold a QPointer, so one that runs after the table is gone does nothing.
  QPointer<WBInfoTableView> self(this);
  auto observe = [&](const char* name, void (WBInfoTableView::*handler)()) {
    m_observations.push_back(
        center.addObserver(name, nullptr, {}, [self, handler](const wb::Notification&) {
          if (self) (self.data()->*handler)();
        }));
  };
  observe(kWBPopoverDidShowNotification, &WBInfoTableView::popoverDidShow);
  observe(kWBPopoverWillCloseNotification, &WBInfoTableView::popoverWillClose);
  observe(kWBApplicationWillResignActiveNotification, &WBInfoTableView::appWillBecomeInactive);
}

WBInfoTableView::~WBInfoTableView() {
  for (wb::NotificationObserverToken token : m_observations)
    wb::NotificationCenter::Default().removeObserver(token);
  invalidateInfoViewTimer();
}

void WBInfoTableView::addInfoViewTimerForTableCellView(QWidget* cell) {
  // A table has one timer, so the row entered last replaces any row still waiting.
  invalidateInfoViewTimer();
  m_waitingCell = cell;
  QPointer<WBInfoTableView> self(this);
  m_timer = MainLoop_CreateTimer(kWBInfoViewDelay, ClockDuration::zero(), [self]() {
    if (self) self->showInfoView();
  });
}

void WBInfoTableView::invalidateInfoViewTimer() {
  // The waiting row is kept on purpose: popoverWillClose and appWillBecomeInactive still need it
  // to hide its hover.
  if (m_timer) DispatchTimer_Cancel(m_timer);
  m_timer = nullptr;
}

void WBInfoTableView::setRowViews(const std::vector<QWidget*>& rows) {
  invalidateInfoViewTimer();
  m_waitingCell = nullptr;
  // Dropping to zero rows makes Qt delete the old cell widgets, so `rows` must hold new ones. The
  // table takes ownership of them through setCellWidget.
  setRowCount(0);
  setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < rowCount(); ++row) {
    setRowHeight(row, kWBInfoTableRowHeight);
    setCellWidget(row, 0, rows[static_cast<size_t>(row)]);
  }
}

QWidget* WBInfoTableView::rowView(int row) const { return cellWidget(row, 0); }

WBInfoViewDelegate* WBInfoTableView::waitingDelegate() const {
  // Null when no row waits, when the row has been destroyed, or when the widget does not implement
  // WBInfoViewDelegate.
  return m_waitingCell ? dynamic_cast<WBInfoViewDelegate*>(m_waitingCell.data()) : nullptr;
}

void WBInfoTableView::showInfoView() {
  WBInfoViewDelegate* cell = waitingDelegate();
  if (!cell) {
    WB_LOG(controller_smallsummary, kLogLevelTrace,
           "info-view timer fired without a row to show\n");
    return;
  }
  m_timer = nullptr;
  // From here on mouseEntered skips the delay, until the pointer leaves the table and mouseExited
  // clears the flag.
  m_canShowImmediately = true;
  cell->showInfoView();
}

void WBInfoTableView::mouseExited() { m_canShowImmediately = false; }

void WBInfoTableView::popoverDidShow() { m_popoverClosing = false; }

void WBInfoTableView::popoverWillClose() {
  // Set before the hover is hidden, so that rows which ask for it open nothing from enter events
  // during the close.
  m_popoverClosing = true;
  if (WBInfoViewDelegate* cell = waitingDelegate()) cell->hideInfoView();
}

void WBInfoTableView::appWillBecomeInactive() {
  invalidateInfoViewTimer();
  if (WBInfoViewDelegate* cell = waitingDelegate()) cell->hideInfoView();
  // Forgotten only after hideInfoView, because waitingDelegate finds the row through this pointer.
  m_waitingCell = nullptr;
}

void WBInfoTableView::leaveEvent(QEvent* event) {
  mouseExited();
  QTableWidget::leaveEvent(event);
}

WBInfoTableCellView::WBInfoTableCellView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
}

WBInfoTableCellView::~WBInfoTableCellView() = default;

bool WBInfoTableCellView::hoverShowing() const { return m_hover != nullptr; }

WBInfoTableView* WBInfoTableCellView::infoTableView() const {
  return WBInfoTable_Enclosing<WBInfoTableView>(this);
}

void WBInfoTableCellView::mouseEntered() {
  WBInfoTableView* table = infoTableView();
  // Returns before m_mouseInView is set, so a later enter is still treated as the first.
  if (opensNothingWhilePopoverCloses() && table && table->popoverClosing()) return;
  // A repeated enter without a leave neither restarts the delay nor opens a second window.
  if (!m_mouseInView) {
    if (table && table->canShowInformationViewImmediately()) {
      createAndDisplayWindowAtPosition(QCursor::pos());
    } else if (table) {
      table->addInfoViewTimerForTableCellView(this);
    } else {
      WB_LOG(controller_smallsummary, kLogLevelNotice,
             "### a row outside an info table opens no hover\n");
    }
  }
  m_mouseInView = true;
  update();
}

void WBInfoTableCellView::mouseExited() {
  m_mouseInView = false;
  closeInfoWindow();
  // Cancels the table's timer whichever row started it. Qt sends the leave of the old row before
  // the enter of the next, so the next row's timer is not lost.
  if (WBInfoTableView* table = infoTableView()) table->invalidateInfoViewTimer();
  update();
}

// The pointer's position is taken when the delay ends, not when the row was entered.
void WBInfoTableCellView::showInfoView() { createAndDisplayWindowAtPosition(QCursor::pos()); }

void WBInfoTableCellView::hideInfoView() {
  closeInfoWindow();
  if (WBInfoTableView* table = infoTableView()) table->invalidateInfoViewTimer();
}

void WBInfoTableCellView::closeInfoWindow() {
  if (!m_hover) return;
  m_hover->close();
  m_hover.reset();
}

void WBInfoTableCellView::displayHoverContent(QWidget* content, const QPoint& globalPoint) {
  // A row shows one hover at a time, so the old window closes before the new one is built.
  closeInfoWindow();
  m_hover = WBHoverPlacement_Show(content, globalPoint);
}

void WBInfoTableCellView::enterEvent(QEnterEvent* event) {
  mouseEntered();
  QWidget::enterEvent(event);
}

void WBInfoTableCellView::leaveEvent(QEvent* event) {
  mouseExited();
  QWidget::leaveEvent(event);
}
