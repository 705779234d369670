/*
 * Places a popover beside a rectangle of a view and closes it on a mouse press in that view's
 * window, and shows a hover window after a timed delay. Showing a popover stores the host window
 * and installs an application-wide event filter; closing undoes both, so the two go together. The
 * hover window keeps its timer in m_pending, and each new request cancels the one before.
 */
#include "app/uikit/popover.h"

#include "host/notify/notification_center.h"
#include "host/runtime/main_loop.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr int kPopoverGap = 4;
}

WBPopover::WBPopover(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
}

WBPopover::~WBPopover() {
  if (m_hostWindow) qApp->removeEventFilter(this);
}

// Deletes the previous content, so the early return for the same pointer is needed: without it the
// widget would be deleted and then added again. Null leaves the popover empty.
void WBPopover::setContentWidget(QWidget* content) {
  if (m_content == content) return;
  delete m_content;
  m_content = content;
  if (m_content) layout()->addWidget(m_content);
  adjustSize();
}

void WBPopover::showRelativeToRectOfViewPreferredEdge(const QRect& rect, QWidget* view, Qt::Edge preferredEdge) {
  if (!view) return;
  adjustSize();
  const QRect anchor(view->mapToGlobal(rect.topLeft()), rect.size());
  const QRect screen = view->screen() ? view->screen()->availableGeometry() : QRect();
  const int y = anchor.center().y() - height() / 2;
  // QRect::right() is the last pixel inside, hence the + 1: a rectangle at 100 with width 20 ends
  // at 119, and the popover starts at 124.
  const int right = anchor.right() + 1 + kPopoverGap;
  const int left = anchor.left() - kPopoverGap - width();
  // The preferred side is given up only when it does not fit and the other one does; when neither
  // fits, the preference stands.
  bool useRight = preferredEdge != Qt::LeftEdge;
  if (useRight && !screen.isEmpty() && right + width() > screen.right() + 1 && left >= screen.left()) useRight = false;
  if (!useRight && !screen.isEmpty() && left < screen.left() && right + width() <= screen.right() + 1) useRight = true;
  m_shownEdge = useRight ? Qt::RightEdge : Qt::LeftEdge;
  move(useRight ? right : left, y);
  // Presses reach the widget under the mouse, so the whole application is
  // watched for presses in the host window.
  if (!m_hostWindow) qApp->installEventFilter(this);
  m_hostWindow = view->window();
  // Showing an already visible popover again just moves it and posts nothing.
  const bool wasShown = isVisible();
  show();
  raise();
  if (!wasShown) wb::NotificationCenter::Default().post(kWBPopoverDidShowNotification, this, nullptr);
}

void WBPopover::performClose() {
  if (!isVisible()) return;
  // Posted before hide(), while the popover is still visible and its host window still set.
  wb::NotificationCenter::Default().post(kWBPopoverWillCloseNotification, this, nullptr);
  if (m_hostWindow) qApp->removeEventFilter(this);
  m_hostWindow = nullptr;
  hide();
}

bool WBPopover::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && isVisible() && m_hostWindow) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The press is not consumed: it goes on to the widget that was hit, even when it closes the
    // popover.
    if (widget && widget->window() == m_hostWindow) performClose();
  }
  return QWidget::eventFilter(watched, event);
}

WBHoverWindow::WBHoverWindow(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {}

WBHoverWindow::~WBHoverWindow() { cancel(); }

void WBHoverWindow::showAtAfterDelay(const QPoint& globalPosition, ClockDuration delay) {
  cancel();
  QPointer<WBHoverWindow> self(this);
  m_fired = false;
  // The timer reference stays set after firing, so m_fired is what tells isPending() that the
  // delay is over.
  m_pending = MainLoop_CreateTimer(delay, ClockDuration::zero(), [self, globalPosition]() {
    if (!self) return;
    self->m_fired = true;
    self->move(globalPosition);
    self->show();
  });
}

void WBHoverWindow::cancel() {
  if (m_pending) DispatchTimer_Cancel(m_pending);
  m_pending = nullptr;
}
