#pragma once
// WBProblemTableCellView: one row of the summary popover's problem list,
// showing a WBProblemCode by its title. Resting on the row opens a hover
// with the problem's title and description (after the table's 1.0 second,
// or at once once the table opened one during this visit); while the
// pointer is on the row's bubble the text sits on a dark rounded bubble
// with a pop-down arrow, and a press opens the problem's menu (ignore, fix,
// more information) from the popover's controller. Nothing opens while the
// device runs a task or while base stations may not be written. Mirrored
// for a right-to-left writing direction. Main thread only.
#include "app/mainwindow/wb_info_table_view.h"
#include "host/notify/notification_center.h"

#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>

class ProblemInfoViewController;
class QMenu;
class WBProblemCode;
class WBSmallSummaryViewController;

class WBProblemTableCellView : public WBInfoTableCellView {
  Q_OBJECT
 public:
  explicit WBProblemTableCellView(QWidget* parent = nullptr);
  ~WBProblemTableCellView() override;

  // The row's text and arrow (made by the row; `popdownImage` shows only in the bubble).
  QLabel* textField() const { return m_textField; }
  QLabel* popdownImage() const { return m_popdownImage; }
  WBProblemCode* objectValue() const { return m_objectValue; }
  void setObjectValue(WBProblemCode* problem);
  // The owner of the menus and the actions (not retained).
  void setController(WBSmallSummaryViewController* controller) { m_controller = controller; }

  bool isPressed() const { return m_mouseDown; }
  // The bubble in the row's own (Qt) coordinates; tracked for the pointer.
  QRect bubbleRect() const;
  // The device is idle and base stations may be written.
  bool canEditProblems() const;

  // Pointer events as the platform names them (the Qt handlers end here):
  // the row's table keeps the resting-pointer rule.
  void mouseEntered() override;
  void mouseExited() override;
  void mouseDown();
  void showMenu();
  void problemViewWillBeRemoved();

 protected:
  void createAndDisplayWindowAtPosition(const QPoint& globalPoint) override;
  bool opensNothingWhilePopoverCloses() const override { return true; }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // The pointer is followed over the bubble only (mouseMoveEvent).
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  WBProblemTableView* tableView() const;
  void updateTrackingArea();
  void redraw();
  void popUp(QMenu* menu);
  void menuDidClose();

  QLabel* m_textField;
  QLabel* m_popdownImage;
  QPointer<WBProblemCode> m_objectValue;
  QPointer<WBSmallSummaryViewController> m_controller;
  QRect m_trackingRect;
  bool m_mouseDown = false;
  std::unique_ptr<ProblemInfoViewController> m_hoverController;
  QMetaObject::Connection m_menuClosed;
  QMetaObject::Connection m_codeChanged;
  wb::NotificationObserverToken m_removedObserver{};
  wb::NotificationObserverToken m_updatedObserver{};
};
