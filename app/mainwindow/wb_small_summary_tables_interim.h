#pragma once
// Interim until the hover-info tables land with the hover tables work
// (WBProblemTableView and WBConnectedClientsTableView with the rows'
// WBInfoViewDelegate): the summary popover's two lists as a plain column of
// rows, each 14 points tall and as wide as the table's one column, with the
// tables' resting-pointer rule (the first hover of a visit waits 1.0 second
// on the program clock, later ones open at once) and the popover-closing
// flag. Main thread only.
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_timer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class WBSummaryListTable_interim : public QWidget {
  Q_OBJECT
 public:
  explicit WBSummaryListTable_interim(QWidget* parent = nullptr);
  ~WBSummaryListTable_interim() override;
  // The table takes the rows (replacing the previous ones).
  void setRows(const std::vector<QWidget*>& rows);
  int numberOfRows() const { return static_cast<int>(m_rows.size()); }
  QWidget* rowView(int row) const;
  int columnWidth() const { return m_columnWidth; }
  void setColumnWidth(int width);

  // A hover was opened during the pointer's current visit of the table.
  bool canShowInformationViewImmediately() const { return m_canShowImmediately; }
  bool popoverClosing() const { return m_popoverClosing; }
  void setPopoverClosing(bool closing) { m_popoverClosing = closing; }
  // The 1.0-second timer for `cell`; when it fires, hovers open at once
  // from then on and `show` runs.
  void addInfoViewTimerForTableCellView(QObject* cell, std::function<void()> show);
  void invalidateInfoViewTimer();
  bool infoViewTimerPending() const { return m_timer != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void placeRows();

  std::vector<QWidget*> m_rows;  // children
  int m_columnWidth = -1;        // -1: the table's width
  DispatchTimerRef m_timer;
  QPointer<QObject> m_waitingCell;
  bool m_canShowImmediately = false;
  bool m_popoverClosing = false;
  wb::NotificationObserverToken m_didShow{};
  wb::NotificationObserverToken m_willClose{};
};
