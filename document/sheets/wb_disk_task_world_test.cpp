// A disk task on a simulated base station in the topology: discovery makes
// the document's follower for the station's layer when the device reports
// the running task, the layer's bar and second line follow the device's
// reports, and the end (or a cancel through the setup controller's task
// cancel, as the summary popover does it) resets them.
#include "document/sheets/wb_disk_task_controller.h"

#include "document/sheets/disk_task_world_test_support.h"

using namespace disk_task_world;

TEST_F(DiskTaskWorldTest, TheLayerFollowsAnEraseUntilItEnds) {
  ASSERT_TRUE(start(true));
  ASSERT_EQ(m_box->diskTask(), nullptr) << "made by discovery, not by the start";
  ASSERT_TRUE(advanceToReport(0));  // "starting": discovery attaches a follower to the layer
  ASSERT_TRUE(waitFor([&] { return follower() != nullptr; }));
  EXPECT_EQ(follower()->topoUIObject(), &m_layer);
  EXPECT_EQ(follower()->setupController(), m_box->config().get());
  ASSERT_EQ(m_task->requests().size(), 1u);
  EXPECT_TRUE(m_task->requests()[0]->equals(*EraseRequest()));

  ASSERT_TRUE(advanceToReport(1));
  ASSERT_TRUE(waitFor([&] { return m_layer.secondaryLabel() == "Estimating the time left…"; }));
  EXPECT_NEAR(m_layer.topoProgressValue(), 0.25f, 0.01f);
  ASSERT_TRUE(advanceToReport(2));
  const std::string half = "Erasing, " + Duration(estimateOf(2)) + " left";
  ASSERT_TRUE(waitFor([&] { return m_layer.secondaryLabel().toStdString() == half; }))
      << m_layer.secondaryLabel().toStdString();
  EXPECT_NEAR(m_layer.topoProgressValue(), 0.5f, 0.01f);

  ASSERT_TRUE(advanceToReport(4));  // the last progress report, then the completion
  ASSERT_TRUE(waitFor([&] { return m_box->config()->taskState() == 0 && m_box->diskTask() == nullptr; }));
  EXPECT_FLOAT_EQ(m_layer.topoProgressValue(), 0.0f);
  EXPECT_EQ(m_layer.secondaryLabel(), "Wavebox Extreme");
  EXPECT_EQ(m_box->configReadStatus(), kTopoConfigRead_OK);
}

TEST_F(DiskTaskWorldTest, TheLayerFollowsAnArchive) {
  ASSERT_TRUE(start(false));
  ASSERT_TRUE(advanceToReport(0));
  ASSERT_TRUE(waitFor([&] { return follower() != nullptr; }));
  ASSERT_TRUE(advanceToReport(2));
  const std::string expected =
      "Archiving " + Size(kTotal / 2) + " of " + Size(kTotal) + ", " + Duration(estimateOf(2)) + " left";
  ASSERT_TRUE(waitFor([&] { return m_layer.secondaryLabel().toStdString() == expected; }))
      << m_layer.secondaryLabel().toStdString();
  EXPECT_NEAR(m_layer.topoProgressValue(), 0.5f, 0.01f);
  ASSERT_TRUE(advanceToReport(4));
  ASSERT_TRUE(waitFor([&] { return m_box->config()->taskState() == 0 && m_box->diskTask() == nullptr; }));
  EXPECT_FLOAT_EQ(m_layer.topoProgressValue(), 0.0f);
  EXPECT_EQ(m_layer.secondaryLabel(), "Wavebox Extreme");
}

// The summary popover's Cancel Task cancels the task alone: the device ends
// it and its completion still reaches the layer and the node.
TEST_F(DiskTaskWorldTest, ACancelledTaskStillCompletes) {
  ASSERT_TRUE(start(false));
  ASSERT_TRUE(advanceToReport(0));  // the follower comes with the first report and shows the later ones
  ASSERT_TRUE(waitFor([&] { return follower() != nullptr; }));
  ASSERT_TRUE(advanceToReport(1));
  ASSERT_TRUE(waitFor([&] { return m_layer.topoProgressValue() > 0; }));
  // The engine answers that it asked the device to stop.
  EXPECT_EQ(m_box->config()->cancelTask(), kMXPStatus_AssistantCancelled);
  ASSERT_TRUE(waitFor([&] { return m_box->config()->taskState() == 0 && m_box->diskTask() == nullptr; }));
  EXPECT_FALSE(m_task->running());
  EXPECT_FLOAT_EQ(m_layer.topoProgressValue(), 0.0f);
  EXPECT_EQ(m_layer.secondaryLabel(), "Wavebox Extreme");
  EXPECT_EQ(m_box->configReadStatus(), kTopoConfigRead_OK);
  // The controller can run the next task.
  ASSERT_TRUE(start(true));
  ASSERT_TRUE(advanceToReport(4));
  ASSERT_TRUE(waitFor([&] { return m_box->config()->taskState() == 0; }));
}
