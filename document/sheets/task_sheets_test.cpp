/*
 * Takes the modal task sheet and the task controller through their endings. The sheet tests put
 * sheets on plain widgets and end them by a direct call, by the sheet-done notification, by
 * dropping the controller or by deleting the host, while EndRecorder keeps what the end selector
 * was given. Delivery of the notification waits for the event loop, so a test must process events
 * before it looks. The task controller test needs no window: a scripted task reports to a delegate
 * that declares which operations it implements.
 */
#include "document/sheets/wb_generic_modal_task_sheet_controller.h"
#include "document/sheets/wb_task_controller.h"

#include "app/uikit/custom_controls.h"
#include "app/uikit/progress_sheet.h"
#include "app/uikit/uikit_test_support.h"
#include "document/sheets/sheet_document.h"
#include "topology/engine/topo_discovery_lifecycle.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps the arguments of each end call in order of arrival, so a test can check both how often the
// selector ran and for which sheet.
class EndRecorder : public QObject {
 public:
  void sheetDidEnd(QWidget* sheet, int code, void* context) { ends.push_back({sheet, code, context}); }
  struct End {
    QWidget* sheet;
    int code;
    void* context;
  };
  std::vector<End> ends;
};

// Builds a sheet that is ready but not begun. `recorder` is held by address and must outlive the
// sheet; `host` may be null, which the restarting phase test uses.
std::unique_ptr<WBGenericModalTaskSheetController> MakeSheet(QWidget* host, EndRecorder& recorder, void* context) {
  auto sheet = WBGenericModalTaskSheetController::wbGenericModalTaskSheetController();
  sheet->setHostingWindow(host);
  sheet->setSheetSelector(SheetDidEnd::make(&recorder, &EndRecorder::sheetDidEnd));
  sheet->setSheetContext(context);
  sheet->window()->setStatusText("Restoring defaults…");
  return sheet;
}

void PostSheetDone() {
  wb::NotificationCenter::Default().post(kTopoModalSheetDoneNotification, nullptr, nullptr);
  // The posted notification reaches its observers only when events are processed; without this the
  // checks after it would run too early.
  QCoreApplication::processEvents();
}

TEST(ModalTaskSheet, TheEndSelectorGetsTheSheetWindowTheCodeAndTheContext) {
  QWidget host;
  ASSERT_TRUE(ShowActive(&host));
  EndRecorder recorder;
  // Only the address matters: it has to come back unchanged as the context.
  int context = 0;
  auto sheet = MakeSheet(&host, recorder, &context);
  EXPECT_FALSE(sheet->progress()->isVisibleTo(sheet->window()));  // hidden until a caller shows it
  EXPECT_FALSE(sheet->isSpinnerRunning());
  sheet->beginModalTaskSheet();
  sheet->startSpinner();
  EXPECT_TRUE(sheet->isSpinnerRunning());
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), sheet->window());
  QTest::keyClick(sheet->window(), Qt::Key_Escape);  // the task goes on: Escape ends nothing
  EXPECT_TRUE(sheet->isUp());
  sheet->endModalTaskSheet();
  ASSERT_EQ(recorder.ends.size(), 1u);
  EXPECT_EQ(recorder.ends[0].sheet, sheet->window());
  // endModalTaskSheet takes no code, so the selector is expected to get this fixed one.
  EXPECT_EQ(recorder.ends[0].code, kModalResponseStop);
  EXPECT_EQ(recorder.ends[0].context, &context);
  EXPECT_FALSE(sheet->window()->isVisible());
  EXPECT_EQ(NSWindowModalSheetCompat::attachedSheet(&host), nullptr);
  // Ended, it no longer listens.
  PostSheetDone();
  EXPECT_EQ(recorder.ends.size(), 1u);
}

TEST(ModalTaskSheet, SheetDoneEndsEverySheetThatIsUpAndOnlyThose) {
  QWidget hostA, hostB, hostC;
  EndRecorder recorder;
  // Three variables give three addresses, which tell the sheets apart in the recorder.
  int a = 1, b = 2, c = 3;
  auto first = MakeSheet(&hostA, recorder, &a);
  auto second = MakeSheet(&hostB, recorder, &b);
  // Set up like the others but not begun, so the first notification must pass it by: two ends are
  // expected, not three.
  auto notBegun = MakeSheet(&hostC, recorder, &c);
  first->beginModalTaskSheet();
  second->beginModalTaskSheet();
  PostSheetDone();
  ASSERT_EQ(recorder.ends.size(), 2u);
  // The ends are expected in the order in which the sheets were begun.
  EXPECT_EQ(recorder.ends[0].context, &a);
  EXPECT_EQ(recorder.ends[1].context, &b);
  EXPECT_FALSE(first->isUp());
  EXPECT_FALSE(second->isUp());
  // The sheet not yet up still hears a later one.
  notBegun->beginModalTaskSheet();
  PostSheetDone();
  ASSERT_EQ(recorder.ends.size(), 3u);
  EXPECT_EQ(recorder.ends[2].context, &c);
}

TEST(ModalTaskSheet, ASheetDroppedByItsEndSelectorIsHarmlessAndAGoneSheetHearsNothing) {
  QWidget host;
  struct Dropper : QObject {
    std::unique_ptr<WBGenericModalTaskSheetController> sheet;
    int ends = 0;
    void sheetDidEnd(QWidget*, int, void*) {
      ++ends;
      // Destroys the controller from inside its own end call, so the controller must not touch its
      // members after the selector returns.
      sheet.reset();
    }
  } dropper;
  dropper.sheet = WBGenericModalTaskSheetController::wbGenericModalTaskSheetController();
  dropper.sheet->setHostingWindow(&host);
  dropper.sheet->setSheetSelector(SheetDidEnd::make(&dropper, &Dropper::sheetDidEnd));
  dropper.sheet->beginModalTaskSheet();
  PostSheetDone();
  EXPECT_EQ(dropper.ends, 1);
  EXPECT_EQ(dropper.sheet, nullptr);
  // A notification posted just before a sheet goes does not reach it.
  EndRecorder recorder;
  auto sheet = MakeSheet(&host, recorder, nullptr);
  sheet->beginModalTaskSheet();
  wb::NotificationCenter::Default().post(kTopoModalSheetDoneNotification, nullptr, nullptr);
  // The controller goes between the post and its delivery, so the event loop finds the
  // notification pending with its observer gone.
  sheet.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(recorder.ends.empty());
}

TEST(ModalTaskSheet, AHostingWindowClosedUnderTheSheetLeavesItsCreatorAnEmptyController) {
  auto host = std::make_unique<QWidget>();
  EndRecorder recorder;
  auto sheet = MakeSheet(host.get(), recorder, nullptr);
  sheet->beginModalTaskSheet();
  // Deleting the host deletes the sheet's window too, while the controller lives on with a null
  // window. The calls below must all cope with that, and none of them may report an end.
  host.reset();  // the sheet's window was the host's child
  EXPECT_EQ(sheet->window(), nullptr);
  EXPECT_FALSE(sheet->isUp());
  sheet->deviceRestartingPhase();
  sheet->endModalTaskSheet();
  PostSheetDone();
  sheet.reset();
  EXPECT_TRUE(recorder.ends.empty());
}

TEST(ModalTaskSheet, TheRestartingPhaseNeedsAHostingWindow) {
  const QString restarting = SheetDocument_DeskelText("SoftwareUpdateRestarting");
  // An unknown key would come back as itself, and the text comparison below would then prove
  // little.
  ASSERT_NE(restarting, "SoftwareUpdateRestarting");
  for (bool withHost : {false, true}) {
    QWidget host;
    EndRecorder recorder;
    auto sheet = MakeSheet(withHost ? &host : nullptr, recorder, nullptr);
    // isVisible is true only when the window is visible too, so the window is shown directly,
    // without beginning the sheet.
    sheet->window()->show();
    sheet->progress()->show();
    sheet->window()->setFraction(0.6);
    sheet->deviceRestartingPhase();
    EXPECT_EQ(sheet->progress()->isVisible(), !withHost) << withHost;
    EXPECT_EQ(sheet->description()->text(), withHost ? restarting : QString("Restoring defaults…")) << withHost;
    EXPECT_EQ(sheet->isSpinnerRunning(), withHost) << withHost;
    // The fraction 0.6 stands as 600 on the bar. The phase hides the bar when there is a host but
    // leaves its value alone in both runs.
    EXPECT_EQ(sheet->progress()->value(), 600) << withHost;
  }
}

// Declares just the operations it was constructed with, yet overrides both calls, so a call sent
// without asking implements would show up in `calls`.
class RecordingTaskDelegate : public WBTaskControllerDelegate {
 public:
  explicit RecordingTaskDelegate(std::vector<Operation> implemented) : m_implemented(std::move(implemented)) {}
  bool implements(Operation operation) const override {
    return std::find(m_implemented.begin(), m_implemented.end(), operation) != m_implemented.end();
  }
  void taskControllerTaskBegin(WBTaskController*) override { calls.push_back("begin"); }
  void taskControllerTaskCompleteTaskInfo(WBTaskController*, MXPStatus status, const WBTaskInfo& info) override {
    // Status -19 with `updating` true gives "complete -19 updating"; an unset or false flag adds
    // nothing after the number.
    calls.push_back("complete " + std::to_string(status) + (info.updating.value_or(false) ? " updating" : ""));
  }
  std::vector<std::string> calls;

 private:
  std::vector<Operation> m_implemented;
};

// Sends begin and complete back to back, which lets a test drive the base class without a real
// task.
class ScriptedTask : public WBTaskController {
 public:
  void run(MXPStatus status) {
    sendTaskBegin();
    WBTaskInfo info;
    info.updating = true;
    info.originalLabel = "Office";
    sendTaskComplete(status, info);
  }
};

TEST(TaskController, SendsADelegateOnlyWhatItImplements) {
  using Op = WBTaskControllerDelegate::Operation;
  // Each row pairs the declared operations with the calls expected from the same run; the last
  // declares none and expects silence.
  struct {
    std::vector<Op> implemented;
    std::vector<std::string> calls;
  } cases[] = {
      {{Op::TaskBegin, Op::TaskComplete}, {"begin", "complete -19 updating"}},
      {{Op::TaskComplete}, {"complete -19 updating"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    RecordingTaskDelegate delegate(c.implemented);
    ScriptedTask task;
    task.setDelegate(&delegate);
    task.run(-19);
    EXPECT_EQ(delegate.calls, c.calls);
  }
  ScriptedTask alone;
  alone.run(0);  // no delegate: nothing is sent
}

}  // namespace
