// The summary popover of a simulated base station running a disk erase: the
// Cancel Task button carries the erase's title while Edit hides, a click
// cancels the task through the setup controller's task cancel, and the
// task's completion still arrives, so the node leaves its task state and
// Edit returns with the next settings change.
#include "app/mainwindow/wb_small_summary_test_support.h"
#include "document/sheets/disk_task_world_test_support.h"
#include "ui_WBSmallSummaryViewControllerFancy.h"

using namespace disk_task_world;

namespace {

class SummaryDiskTaskTest : public DiskTaskWorldTest {
 protected:
  std::unique_ptr<WBSmallSummaryViewController> makeSummary() {
    auto summary = std::make_unique<WBSmallSummaryViewController>();
    summary->dataModel()->setNode(m_box);
    summary->dataModel()->setSetupController(m_box->config());
    summary->setNode(m_box);
    summary->loadData();
    summary->setTopoViewController(&host);
    summary->setTopoObjectLayer(&m_layer);
    return summary;
  }
  summary_popover_test::RecordingHost host;
};

QString Deskel(const char* key) { return QString::fromStdString(LocString_FromTable(key, "WaveboxUtilityDeskel")->str()); }

TEST_F(SummaryDiskTaskTest, CancelTaskStopsTheEraseAndTheCompletionStillEndsTheTask) {
  {
    std::unique_ptr<WBSmallSummaryViewController> idle = makeSummary();
    idle->view();
    EXPECT_TRUE(idle->showEditButton()) << "a read station at settings level 3";
    EXPECT_FALSE(idle->showCancelTaskButton());
    idle->cancelDiskTaskButtonClicked();  // nothing runs: nothing is cancelled
    EXPECT_EQ(host.dismissals, 0);
  }
  ASSERT_TRUE(start(true));
  ASSERT_TRUE(advanceToReport(0));
  std::unique_ptr<WBSmallSummaryViewController> summary = makeSummary();
  ASSERT_TRUE(summary->isViewLoaded()) << "the Cancel Task title needs the view";
  Ui::WBSmallSummaryViewControllerFancy& ui = *summary->ui();
  EXPECT_TRUE(summary->showCancelTaskButton());
  EXPECT_FALSE(summary->showEditButton());
  EXPECT_EQ(ui.cancelTaskButton->text(), Deskel("CancelErase"));
  EXPECT_TRUE(ui.editButton->isHidden());
  EXPECT_FALSE(ui.cancelTaskButton->isHidden());

  ASSERT_TRUE(advanceToReport(1));
  ui.cancelTaskButton->click();
  EXPECT_EQ(host.dismissals, 1);
  ASSERT_TRUE(waitFor([&] { return m_box->config()->taskState() == 0 && m_box->diskTask() == nullptr; }));
  EXPECT_FALSE(m_task->running());
  EXPECT_EQ(m_box->configReadStatus(), kTopoConfigRead_OK);
  // The next settings change brings Edit back.
  ASSERT_EQ(m_box->config()->refreshSettings(), kMXPStatus_NoError);
  ASSERT_TRUE(waitFor([&] { return summary->showEditButton(); }));
  EXPECT_FALSE(summary->showCancelTaskButton());
  EXPECT_FALSE(ui.editButton->isHidden());
  // A click on Edit opens the station's document on its setup controller, as a sheet.
  summary_popover_test::RecordingDocuments documents;
  ui.editButton->click();
  ASSERT_EQ(documents.made.size(), 1u);
  EXPECT_EQ(documents.made[0]->setup, m_box->config());
  EXPECT_TRUE(documents.made[0]->asSheet);
  EXPECT_EQ(documents.made[0]->layer, &m_layer);
}

}  // namespace
