/*
 * Checks where a popover lands, which presses close it and what it posts, and when a hover window
 * appears. The popover tests use real windows and compare global coordinates. The hover test
 * drives a ManualClock by hand, so the delay is measured in steps the test chooses.
 */
#include "app/uikit/popover.h"

#include "host/notify/notification_center.h"

#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Collects the names of both popover notifications in the order they arrive, for as long as the
// object lives.
struct PopoverNotes {
  PopoverNotes() {
    for (const char* name : {kWBPopoverDidShowNotification, kWBPopoverWillCloseNotification}) {
      tokens.push_back(wb::NotificationCenter::Default().addObserver(
          name, nullptr, {}, [this](const wb::Notification& n) { seen.push_back(n.name); }));
    }
  }
  // The observers capture `this`, so they have to be removed before the vector they write to is
  // destroyed.
  ~PopoverNotes() {
    for (auto token : tokens) wb::NotificationCenter::Default().removeObserver(token);
  }
  std::vector<std::string> seen;
  std::vector<wb::NotificationObserverToken> tokens;
};

TEST(Popover, StandsBesideTheRectangleAndClosesOnAPressInTheWindow) {
  PopoverNotes notes;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* view = new QLabel("topology", &window);
  layout->addWidget(view);
  window.setGeometry(20, 20, 300, 200);
  window.show();
  WBPopover popover;
  popover.setContentWidget(new QLabel("summary"));
  EXPECT_TRUE(popover.windowFlags() & Qt::FramelessWindowHint);
  const QRect anchor(40, 30, 20, 20);
  popover.showRelativeToRectOfViewPreferredEdge(anchor, view);
  ASSERT_TRUE(popover.isShown());
  EXPECT_EQ(popover.shownEdge(), Qt::RightEdge);
  EXPECT_GT(popover.x(), view->mapToGlobal(anchor.topRight()).x());
  EXPECT_EQ(notes.seen, std::vector<std::string>({kWBPopoverDidShowNotification}));

  QTest::mousePress(&popover, Qt::LeftButton, {}, QPoint(5, 5));  // inside the popover: stays
  EXPECT_TRUE(popover.isShown());
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(5, 5));  // anywhere in the window: closes
  EXPECT_FALSE(popover.isShown());
  EXPECT_EQ(notes.seen.back(), kWBPopoverWillCloseNotification);
  // Two in all: the press inside the popover posted nothing.
  EXPECT_EQ(notes.seen.size(), 2u);
}

TEST(Popover, TakesTheLeftEdgeWhenTheScreenEndsOnTheRight) {
  QWidget window;
  const QRect screen = window.screen()->availableGeometry();
  // The rectangle at x 100 in this window ends about 30 pixels before the screen does, too little
  // for content 200 wide, so the default right edge has to be given up.
  window.setGeometry(screen.right() - 150, 100, 140, 100);
  window.show();
  WBPopover popover;
  auto* content = new QLabel("summary");
  content->setFixedSize(200, 100);
  popover.setContentWidget(content);
  popover.showRelativeToRectOfViewPreferredEdge(QRect(100, 40, 20, 20), &window);
  EXPECT_EQ(popover.shownEdge(), Qt::LeftEdge);
  EXPECT_LT(popover.geometry().right(), window.mapToGlobal(QPoint(100, 0)).x());
  popover.performClose();
}

TEST(Popover, HoverWindowsShowAfterTheirDelayOnTheProgramClock) {
  ManualClock clock;
  WBHoverWindow hover;
  EXPECT_TRUE(hover.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(hover.windowType(), Qt::ToolTip);
  hover.resize(50, 20);
  hover.showAtAfterDelay(QPoint(30, 40), std::chrono::seconds(1));
  EXPECT_TRUE(hover.isPending());
  // 900 of the 1000 milliseconds: even with events processed the window must stay hidden.
  clock.advance(std::chrono::milliseconds(900));
  QCoreApplication::processEvents();
  EXPECT_FALSE(hover.isVisible());
  clock.advance(std::chrono::milliseconds(100));
  // The clock has now reached the full second; the wait gives the event loop up to 2000 ms of real
  // time to run the callback.
  EXPECT_TRUE(QTest::qWaitFor([&]() { return hover.isVisible(); }, 2000));
  EXPECT_EQ(hover.pos(), QPoint(30, 40));
  EXPECT_FALSE(hover.isPending());

  hover.hide();
  hover.showAtAfterDelay(QPoint(0, 0), std::chrono::seconds(1));
  hover.cancel();
  // Goes well past the one-second delay, so a timer that had survived cancel() would have shown
  // the window.
  clock.advance(std::chrono::seconds(2));
  QCoreApplication::processEvents();
  EXPECT_FALSE(hover.isVisible());
}

}  // namespace
