// A disk task on a simulated base station in the topology: discovery makes
// the document's follower for the station's layer when the device reports
// the running task, the layer's bar and second line follow the device's
// reports, and the end (or a cancel through the setup controller's task
// cancel, as the summary popover does it) resets them.
#include "document/sheets/wb_disk_task_controller.h"

#include "app/topoview/net_topo_device_layers.h"
#include "core/platform/localized_strings.h"
#include "testing/basestation_sim/sim_disk_task.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"
#include "topology/engine/topo_setup_progress.h"

#include <QLocale>

#include <string>

namespace {

using namespace topo_testing;
using wb::testing::SimDiskTask;
using wb::testing::SimDiskTaskPlan;

constexpr char kPassword[] = "disk-pw-7t1q";
constexpr char kRadioMAC[] = "02:8D:00:00:00:01";
constexpr uint64_t kTotal = 2048ull << 20;
using wb::testing::SimDiskTask;

std::string Duration(uint64_t seconds) { return LocString_DurationDescription(seconds)->str(); }
std::string Size(uint64_t bytes) { return LocString_FileSizeDescription(bytes)->str(); }

Ref<Dictionary> EraseRequest() {
  auto request = Dictionary::create();
  request->set(kDiskTaskRequest_Message, MakeString("Users of the disk will be disconnected."));
  request->set(kDiskTaskRequest_Method, MakeNumber(0));
  request->set(kDiskTaskRequest_VolumeName, MakeString("Vault"));
  request->set(kDiskTaskRequest_UUID, wb::Data::create(std::vector<uint8_t>(16, 0x11)));
  return request;
}

Ref<Dictionary> ArchiveRequest() {
  auto request = Dictionary::create();
  request->set(kDiskTaskRequest_Message, MakeString("Users of the disk will be disconnected."));
  request->set(kDiskTaskRequest_SourceUUID, wb::Data::create(std::vector<uint8_t>(16, 0x11)));
  request->set(kDiskTaskRequest_DestinationUUID, wb::Data::create(std::vector<uint8_t>(16, 0x22)));
  request->set(kDiskTaskRequest_ArchiveName, MakeString("Vaultbox archive"));
  return request;
}

class DiskTaskWorldTest : public LifecycleTest {
 protected:
  void SetUp() override {
    LifecycleTest::SetUp();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    WBDiskTaskController_Register();  // the program's follower in place of topology's recording one
    SimStation& station = addStation("Disk", kRadioMAC, "02:8D:00:00:00:00", kPassword);
    // A device with a disk that it can erase and archive, followed by monitoring.
    std::vector<uint8_t> features = station.sim->propertyBytes(MXPCode("feat"));
    for (const char* code : {"AMon", "MSto", "IntD", "EraI", "ArcI"}) features.insert(features.end(), code, code + 4);
    ASSERT_EQ(station.sim->setProperty(MXPCode("feat"), *wb::Data::create(features)), kMXPStatus_NoError);
    m_plan.bytesTotal = kTotal;
    m_plan.duration = std::chrono::seconds(40);
    m_plan.progressReports = 3;  // a quarter (no estimate yet), half and three quarters through
    m_plan.erasePasses = 1;
    m_task = std::make_unique<SimDiskTask>(*station.sim, m_plan);
    setKeychainPassword(kRadioMAC, kPassword);
    m_box = enter(station, kTopoConfigRead_OK);
    ASSERT_TRUE(m_box);
    m_layer.setSecondaryLabel("Wavebox Extreme");
    m_box->setContext(&m_layer);
  }
  void TearDown() override {
    if (m_box) m_box->setContext(nullptr);
    m_box.reset();
    m_task.reset();
    QLocale::setDefault(QLocale::system());
    LifecycleTest::TearDown();
  }
  // Moves the clock to the time of the task's report `index` and waits
  // until the device has pushed it.
  bool advanceToReport(size_t index) {
    const ClockDuration target = m_reports.at(index).at;
    if (target > m_elapsed) {
      m_clock.advance(target - m_elapsed);
      m_elapsed = target;
    }
    // The main loop goes on meanwhile: the program takes each report there.
    return waitFor([&] { return m_task->reportsPushed() >= m_reportsBefore + int(index) + 1; });
  }
  // The time left that report `index` gives.
  uint64_t estimateOf(size_t index) const {
    const wb::Value* entry = m_reports.at(index).event->get(m_erase ? "deSt" : "daSt");
    return entry->asDictionary()->get("timeEstimate")->asNumber()->uint64Value();
  }
  WBDiskTaskController* follower() { return dynamic_cast<WBDiskTaskController*>(m_box->diskTask().get()); }
  bool start(bool erase) {
    MXPStatus status = kMXPStatus_NotInitialized;
    const auto controller = m_box->config();
    auto request = erase ? EraseRequest() : ArchiveRequest();
    status = erase ? WBDiskTaskController::startDiskEraseTaskForController(request.get(), controller.get())
                   : WBDiskTaskController::startDiskArchiveTaskForController(request.get(), controller.get());
    m_elapsed = {};
    m_reportsBefore = m_task->reportsPushed();
    m_erase = erase;
    m_reports = SimDiskTask::ReportsOf(erase, m_plan);
    // The device's reports reach the program once its monitoring channel is open.
    return status == kMXPStatus_NoError &&
           waitFor([&] { return controller->taskState() == kTopoTaskState_DiskTask && m_task->running(); }) &&
           m_stations.back()->sim->waitForMonitoring(1, 10000);
  }

  std::unique_ptr<SimDiskTask> m_task;
  std::shared_ptr<TopoWaveboxDeviceNode> m_box;
  NetTopoWaveboxDeviceLayer m_layer{0};
  SimDiskTaskPlan m_plan;
  std::vector<SimDiskTask::Report> m_reports;  // of the task started last
  bool m_erase = true;
  ClockDuration m_elapsed{0};
  int m_reportsBefore = 0;  // pushed by earlier tasks
};

}  // namespace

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
