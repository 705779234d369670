#pragma once
// Popovers and hover windows. A popover is a frameless window anchored to a
// rectangle of a view, beside its right edge when the screen has room, else
// beside its left edge; a press anywhere in the view's window closes it. It
// posts kWBPopoverDidShowNotification and kWBPopoverWillCloseNotification
// (the popover as sender) on the local notification center. A hover window
// is frameless at tool-tip level and shows after a delay on the program's
// clock. Main thread only.
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_timer.h"

#include <QPointer>
#include <QWidget>

inline constexpr char kWBPopoverDidShowNotification[] = "WBPopoverDidShowNotification";
inline constexpr char kWBPopoverWillCloseNotification[] = "WBPopoverWillCloseNotification";

class WBPopover : public QWidget {
  Q_OBJECT
 public:
  explicit WBPopover(QWidget* parent = nullptr);
  ~WBPopover() override;
  // The popover takes the content (and its size).
  void setContentWidget(QWidget* content);
  QWidget* contentWidget() const { return m_content; }
  // `rect` in `view`'s coordinates; the preferred edge is the right one or the left one.
  void showRelativeToRectOfViewPreferredEdge(const QRect& rect, QWidget* view, Qt::Edge preferredEdge = Qt::RightEdge);
  bool isShown() const { return isVisible(); }
  // The edge of the rectangle the popover stands beside while shown.
  Qt::Edge shownEdge() const { return m_shownEdge; }
  void performClose();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* m_content = nullptr;    // a child: the popover owns it
  QPointer<QWidget> m_hostWindow;  // not owned; watched while shown
  Qt::Edge m_shownEdge = Qt::RightEdge;
};

class WBHoverWindow : public QWidget {
  Q_OBJECT
 public:
  explicit WBHoverWindow(QWidget* parent = nullptr);
  ~WBHoverWindow() override;
  // Shows the window at the global position once `delay` has passed on the
  // program's clock; a later call or cancel() replaces the pending one.
  void showAtAfterDelay(const QPoint& globalPosition, ClockDuration delay);
  void cancel();
  bool isPending() const { return m_pending != nullptr && !m_fired; }

 private:
  DispatchTimerRef m_pending;
  bool m_fired = false;
};
