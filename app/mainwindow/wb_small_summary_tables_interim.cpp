/*
 * Stacks row widgets in a column and holds the delay before a row's hover opens. Rows given to
 * setRows() become owned children, and each change of rows, column width or table size goes
 * through placeRows(). One timer serves the whole table, so asking for another cell drops the
 * earlier request. Popover notifications set the closing flag and cancel a waiting hover.
 */
#include "app/mainwindow/wb_small_summary_tables_interim.h"

#include "app/mainwindow/wb_autoresizing.h"
#include "app/uikit/popover.h"
#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"

namespace {
constexpr int kRowHeight = 14;
}

WBSummaryListTable_interim::WBSummaryListTable_interim(QWidget* parent) : QWidget(parent) {
  // A closing popover: problem rows open nothing until a popover shows again.
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  // Becomes null when the table is destroyed, so a late callback does nothing.
  QPointer<WBSummaryListTable_interim> self(this);
  m_didShow = center.addObserver(kWBPopoverDidShowNotification, nullptr, {}, [self](const wb::Notification&) {
    if (self) self->m_popoverClosing = false;
  });
  m_willClose = center.addObserver(kWBPopoverWillCloseNotification, nullptr, {}, [self](const wb::Notification&) {
    if (!self) return;
    self->m_popoverClosing = true;
    self->invalidateInfoViewTimer();
  });
}

WBSummaryListTable_interim::~WBSummaryListTable_interim() {
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  // The tokens are given back so that the centre does not keep callbacks for a destroyed table.
  center.removeObserver(m_didShow);
  center.removeObserver(m_willClose);
  invalidateInfoViewTimer();
}

void WBSummaryListTable_interim::addInfoViewTimerForTableCellView(QObject* cell, std::function<void()> show) {
  invalidateInfoViewTimer();
  // Held weakly: if the cell is deleted during the wait, for instance by setRows(), show does not
  // run.
  m_waitingCell = cell;
  QPointer<WBSummaryListTable_interim> self(this);
  m_timer = MainLoop_CreateTimer(std::chrono::seconds(1), ClockDuration::zero(), [self, show = std::move(show)] {
    if (!self || !self->m_waitingCell) return;
    self->m_timer = nullptr;
    self->m_canShowImmediately = true;
    show();
  });
}

void WBSummaryListTable_interim::invalidateInfoViewTimer() {
  if (m_timer) DispatchTimer_Cancel(m_timer);
  m_timer = nullptr;
}

void WBSummaryListTable_interim::leaveEvent(QEvent* event) {
  // The visit is over, so the next one starts with the full wait again.
  m_canShowImmediately = false;
  QWidget::leaveEvent(event);
}

void WBSummaryListTable_interim::setRows(const std::vector<QWidget*>& rows) {
  // The old rows are deleted first, so the new list must not contain any of them.
  for (QWidget* row : m_rows) delete row;
  m_rows = rows;
  for (QWidget* row : m_rows) {
    row->setParent(this);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    row->show();
  }
  placeRows();
}

QWidget* WBSummaryListTable_interim::rowView(int row) const {
  return row >= 0 && row < numberOfRows() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

void WBSummaryListTable_interim::setColumnWidth(int width) {
  m_columnWidth = width;
  placeRows();
}

void WBSummaryListTable_interim::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeRows();
}

void WBSummaryListTable_interim::placeRows() {
  // A negative column width means the table's own width. Row n starts at n * 14, so the third row
  // is at y 28.
  const int width = m_columnWidth < 0 ? this->width() : m_columnWidth;
  for (size_t row = 0; row < m_rows.size(); ++row) {
    // The rows' own subviews follow at once, shown or not.
    m_rows[row]->move(0, static_cast<int>(row) * kRowHeight);
    WBAutoresizing_Resize(m_rows[row], QSize(width, kRowHeight));
  }
}
