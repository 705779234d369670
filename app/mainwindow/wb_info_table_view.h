#pragma once
// The two lists of the summary popover (problems and connected clients) are
// tables of one-column rows in which every row can open a small hover
// window. The table keeps the resting-pointer rule: the first hover of a
// visit of the table waits 1.0 second (a one-shot timer on the program's
// clock); once one opened, the next row's hover opens at once; leaving the
// table makes hovers wait again. A closing popover and the program resigning
// active close the waiting row's hover. While a popover closes,
// popoverClosing() is set; rows that must open nothing then (the problem
// rows) say so with opensNothingWhilePopoverCloses().
//
// WBInfoTableCellView is the row side of the rule, shared by the client row
// and the problem row: it follows the pointer in and out, asks its table
// whether to open at once or to wait, and keeps its hover window. Main
// thread only.
#include "core/log/log.h"
#include "host/notify/notification_center.h"
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_timer.h"

#include <QPointer>
#include <QTableWidget>

#include <chrono>
#include <memory>
#include <vector>

class WBHoverWindow;

WB_LOG_CATEGORY_EXTERN(controller_smallsummary);

// Every list row is this tall.
inline constexpr int kWBInfoTableRowHeight = 14;
// How long the pointer rests on a row before the first hover of a visit opens.
inline constexpr ClockDuration kWBInfoViewDelay = std::chrono::seconds(1);

// A row that opens a hover window; both operations are required.
class WBInfoViewDelegate {
 public:
  virtual ~WBInfoViewDelegate() = default;
  // Opens the row's hover window now, at the pointer.
  virtual void showInfoView() = 0;
  // Closes it and cancels any pending timer.
  virtual void hideInfoView() = 0;
};

class WBInfoTableView : public QTableWidget {
  Q_OBJECT
 public:
  explicit WBInfoTableView(QWidget* parent = nullptr);
  ~WBInfoTableView() override;

  // A hover was opened during the pointer's current visit of the table.
  bool canShowInformationViewImmediately() const { return m_canShowImmediately; }
  void setCanShowInformationViewImmediately(bool value) { m_canShowImmediately = value; }
  // Set between a popover's will-close and did-show notifications.
  bool popoverClosing() const { return m_popoverClosing; }

  // Remembers the cell as the waiting cell and starts the one-shot timer
  // (a pending one is replaced).
  void addInfoViewTimerForTableCellView(QWidget* cell);
  void invalidateInfoViewTimer();
  bool hasInfoViewTimer() const { return m_timer != nullptr; }
  QWidget* waitingCell() const { return m_waitingCell; }

  // The rows, one view per row in column 0, each kWBInfoTableRowHeight tall;
  // the table owns them. Replaces the previous rows.
  void setRowViews(const std::vector<QWidget*>& rows);
  QWidget* rowView(int row) const;

  // The timer fired: hovers of this visit open at once from now on, and the
  // waiting cell opens its hover.
  void showInfoView();
  // The pointer left the table.
  void mouseExited();
  void popoverDidShow();
  void popoverWillClose();
  // The program resigns active: the timer is cancelled and the waiting
  // cell's hover closes.
  void appWillBecomeInactive();

 protected:
  void leaveEvent(QEvent* event) override;

 private:
  WBInfoViewDelegate* waitingDelegate() const;

  bool m_canShowImmediately = false;
  bool m_popoverClosing = false;
  DispatchTimerRef m_timer;
  QPointer<QWidget> m_waitingCell;
  std::vector<wb::NotificationObserverToken> m_observations;
};

// The problem table and the client table: no members of their own.
class WBProblemTableView : public WBInfoTableView {
  Q_OBJECT
 public:
  using WBInfoTableView::WBInfoTableView;
};

class WBConnectedClientsTableView : public WBInfoTableView {
  Q_OBJECT
 public:
  using WBInfoTableView::WBInfoTableView;
};

// A row of an info table: its object value, its hover and the pointer.
class WBInfoTableCellView : public QWidget, public WBInfoViewDelegate {
  Q_OBJECT
 public:
  explicit WBInfoTableCellView(QWidget* parent = nullptr);
  ~WBInfoTableCellView() override;

  bool mouseInView() const { return m_mouseInView; }
  bool hoverShowing() const;
  WBHoverWindow* hoverWindow() const { return m_hover.get(); }

  // The pointer entered or left the row (the row's tracking of the pointer).
  virtual void mouseEntered();
  virtual void mouseExited();

  void showInfoView() override;
  void hideInfoView() override;
  // Closes and forgets the hover window when it shows.
  virtual void closeInfoWindow();

  // The nearest enclosing table (of any info-table class).
  WBInfoTableView* infoTableView() const;

 protected:
  // Opens the row's hover at the global point; the subclass makes the content.
  virtual void createAndDisplayWindowAtPosition(const QPoint& globalPoint) = 0;
  // YES for rows that open nothing while a popover closes.
  virtual bool opensNothingWhilePopoverCloses() const { return false; }
  // Shows `content` (taken) in a new hover window placed for the point.
  void displayHoverContent(QWidget* content, const QPoint& globalPoint);

  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void setMouseInView(bool inside) { m_mouseInView = inside; }

 private:
  bool m_mouseInView = false;
  std::unique_ptr<WBHoverWindow> m_hover;
};

// The nearest enclosing view of the class, or null.
template <class Table>
Table* WBInfoTable_Enclosing(const QWidget* row) {
  for (QWidget* view = row ? row->parentWidget() : nullptr; view; view = view->parentWidget()) {
    if (auto* table = qobject_cast<Table*>(view)) return table;
  }
  return nullptr;
}
