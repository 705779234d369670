/*
 * Exercises sheets, alerts, the animated window resize and the toolbar measure without a user at
 * the screen. Sheets are begun with a recording presenter in place, then ended through the host,
 * the dialog, a button or a key, and EndTarget keeps what the end selector received. The resize
 * blocks its caller while it waits on the program's clock, so a second thread moves a manual clock
 * during the call, kept in step by a shared count of frames.
 */
#include "app/uikit/sheets.h"

#include "app/uikit/uikit_test_support.h"
#include "host/runtime/clock.h"

#include <QMainWindow>
#include <QPushButton>
#include <QToolBar>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Derives from QObject because SheetDidEnd holds its target in a QPointer, which turns null when
// the object is deleted.
class EndTarget : public QObject {
 public:
  void sheetDidEnd(QWidget* sheet, int returnCode, void* context) { ends.push_back({sheet, returnCode, context}); }
  struct End {
    QWidget* sheet;
    int code;
    void* context;
  };
  std::vector<End> ends;
};

TEST(Sheets, EndSelectorGetsTheSheetTheCodeAndTheContextOnce) {
  RecordingSheetPresenter presenter;
  QWidget host;
  EndTarget target;
  int context = 0;
  auto* sheet = new QDialog(&host);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      &host, sheet, SheetDidEnd::make(&target, &EndTarget::sheetDidEnd), &context);
  ASSERT_EQ(presenter.presented.size(), 1u);
  EXPECT_EQ(presenter.presented[0].sheet, sheet);
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), sheet);

  // The code is neither a button's nor kModalResponseStop, so finding it in the record proves that
  // the caller's own value came through.
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(&host, sheet, -6723);
  ASSERT_EQ(target.ends.size(), 1u);
  EXPECT_EQ(target.ends[0].sheet, sheet);
  EXPECT_EQ(target.ends[0].code, -6723);
  EXPECT_EQ(target.ends[0].context, &context);
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), nullptr);
  // Ended once: a second end and the dialog's own end reach nobody.
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(&host, sheet);
  sheet->done(5);
  EXPECT_EQ(target.ends.size(), 1u);
}

TEST(Sheets, ASheetWithoutSelectorOrTargetCallsNothingAtItsEnd) {
  RecordingSheetPresenter presenter;
  QWidget host;
  EndTarget target;
  auto* noSelector = new QDialog(&host);
  // The template argument is spelled out because a bare nullptr gives the compiler nothing to
  // deduce T from.
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      &host, noSelector, SheetDidEnd::make<EndTarget>(&target, nullptr), nullptr);
  EXPECT_EQ(presenter.presented.size(), 1u);  // shown all the same
  NSWindowModalSheetCompat::endSheetModalForSheetWindowReturnCode(&host, noSelector, 1);

  auto* noTarget = new QDialog(&host);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      &host, noTarget, SheetDidEnd::make<EndTarget>(nullptr, &EndTarget::sheetDidEnd), nullptr);
  noTarget->done(1);
  EXPECT_TRUE(target.ends.empty());

  // A target gone before the end is not called either.
  auto* gone = new EndTarget();
  auto* sheet = new QDialog(&host);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindowDidEndTargetDidEndSelectorContextInfo(
      &host, sheet, SheetDidEnd::make(gone, &EndTarget::sheetDidEnd), nullptr);
  // The stored call still captures the raw pointer, but send() checks the QPointer beside it
  // first. No expectation follows: the test passes if ending the sheet leaves the deleted object
  // alone.
  delete gone;
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(&host, sheet);
}

TEST(Sheets, AlertButtonsAnswerInTheOrderAddedAndByTheirKeys) {
  RecordingSheetPresenter presenter;
  QWidget host;
  struct {
    const char* what;
    std::function<void(WBAlert&)> answer;
    int code;
  } cases[] = {
      {"first button", [](WBAlert& a) { a.buttons()[0]->click(); }, 1000},
      {"third button", [](WBAlert& a) { a.buttons()[2]->click(); }, 1002},
      {"Return", [](WBAlert& a) { QTest::keyClick(&a, Qt::Key_Return); }, 1000},
      {"Escape on Cancel", [](WBAlert& a) { QTest::keyClick(&a, Qt::Key_Escape); }, 1001},
      {"Command-D", [](WBAlert& a) { QTest::keyClick(&a, Qt::Key_D, Qt::ControlModifier); }, 1002},
  };
  for (const auto& c : cases) {
    EndTarget target;
    auto* alert = new WBAlert(&host);
    alert->setMessageText("Save changes?");
    alert->addButtonWithTitle("Save");
    alert->addButtonWithTitle("Cancel");
    alert->setKeyEquivalent(alert->addButtonWithTitle("Don't Save"), QKeySequence(Qt::CTRL | Qt::Key_D));
    alert->beginSheetModalForHostingWindowDidEndTargetDidEndSelectorContextInfo(
        &host, SheetDidEnd::make(&target, &EndTarget::sheetDidEnd), nullptr);
    QTest::keyClick(alert, Qt::Key_X);  // no key equivalent: nothing ends
    EXPECT_TRUE(target.ends.empty()) << c.what;
    c.answer(*alert);
    ASSERT_EQ(target.ends.size(), 1u) << c.what;
    EXPECT_EQ(target.ends[0].code, c.code) << c.what;
    EXPECT_EQ(target.ends[0].sheet, alert) << c.what;
  }
  WBAlert modal;
  modal.addButtonWithTitle("OK");
  // The alert has one button, yet the presenter answers with the second button's code: runModal()
  // must hand back the presenter's answer and not work one out from its buttons.
  presenter.modalAnswer = kAlertSecondButtonReturn;
  EXPECT_EQ(modal.runModal(), kAlertSecondButtonReturn);
  EXPECT_EQ(presenter.ranModal.size(), 1u);
}

// Advances the manual clock one frame at a time, each time the window has
// taken the frame before, until the resize returns.
class FrameClockDriver {
 public:
  explicit FrameClockDriver(ManualClock& clock) : m_thread([this, &clock]() {
    while (!m_done) {
      // Read before the clock moves, so that a frame set right after the advance already counts as
      // new.
      const int seen = frames;
      clock.advance(std::chrono::microseconds(16667));
      // Real time, not the manual clock: if no frame arrives within 50 ms, as before the resize
      // has started, the loop advances again instead of waiting for good.
      const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
      while (frames == seen && !m_done && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    }
  }) {}
  ~FrameClockDriver() {
    m_done = true;
    m_thread.join();
  }
  std::atomic<int> frames{0};

 private:
  std::atomic<bool> m_done{false};
  // Has to stay the last member: members are initialised in order of declaration, and the thread
  // reads frames and m_done as soon as it starts.
  std::thread m_thread;
};

TEST(Sheets, ResizeKeepsTheTopEdgeAndTakesItsTimeOnTheProgramClock) {
  struct {
    double height, width;
    QRect expected;
    double seconds;
  } cases[] = {
      {100, 0, QRect(200, 150, 400, 400), 0.3},
      {0, 31, QRect(185, 150, 431, 300), 0.3},  // floor(15.5) to the left
      {0, 0, QRect(200, 150, 400, 300), 0.1},
  };
  for (const auto& c : cases) {
    ManualClock clock;
    QWidget window;
    window.setGeometry(200, 150, 400, 300);
    window.show();
    std::vector<QRect> seen;
    // Declared after the clock, so it is destroyed first and its thread has stopped before the
    // clock it advances goes away.
    FrameClockDriver driver(clock);
    const MonotonicTime start = Clock_MonotonicNow();
    NSWindowModalSheetCompat::resizeWindowByHeightDeltaWidthDelta(&window, c.height, c.width, [&](const QRect& frame) {
      seen.push_back(frame);
      ++driver.frames;
    });
    const double elapsed = std::chrono::duration<double>(Clock_MonotonicNow() - start).count();
    EXPECT_EQ(window.geometry(), c.expected) << c.height << "," << c.width;
    // At 16667 microseconds a step, 0.3 s takes 18 steps (0.300006 s) and 0.1 s takes 6 (0.100002
    // s). The upper bound leaves three frames, 0.05 s, for steps made before the resize starts or
    // after its last frame.
    EXPECT_GE(elapsed, c.seconds - 1e-6);
    EXPECT_LT(elapsed, c.seconds + 3.0 / 60);
    ASSERT_GE(seen.size(), 3u);
    // Linear: the frames move one way only, between the two frames.
    for (size_t i = 1; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].top(), 150);
      EXPECT_GE(seen[i].height(), seen[i - 1].height());
      EXPECT_GE(seen[i].width(), seen[i - 1].width());
    }
    EXPECT_EQ(seen.back(), c.expected);
  }
}

TEST(Sheets, ToolbarHeightCountsOnlyAVisibleTopToolbar) {
  QMainWindow window;
  window.setCentralWidget(new QWidget);
  QToolBar* toolbar = window.addToolBar("main");
  toolbar->addAction("Edit");
  window.resize(400, 300);
  window.show();
  EXPECT_EQ(NSWindowModalSheetCompat::toolbarHeight(&window), toolbar->height());
  // Keeps the equality above from being met by two zeros.
  EXPECT_GT(toolbar->height(), 0);
  toolbar->hide();
  EXPECT_EQ(NSWindowModalSheetCompat::toolbarHeight(&window), 0);
  QWidget plain;
  EXPECT_EQ(NSWindowModalSheetCompat::toolbarHeight(&plain), 0);
}

}  // namespace
