#pragma once
// A simulated base station in the topology with a disk it can erase and
// archive: the station's node, the layer its follower shows the task on,
// and steps that start a task and move the clock to each of its reports.
// The disk task world tests and the summary popover's Cancel Task share it.
// Test code only; main thread only.
#include "app/topoview/net_topo_device_layers.h"
#include "core/platform/localized_strings.h"
#include "document/sheets/wb_disk_task_controller.h"
#include "testing/basestation_sim/sim_disk_task.h"
#include "topology/engine/topo_discovery_lifecycle_test_support.h"
#include "topology/engine/topo_setup_progress.h"

#include <QLocale>

#include <string>

namespace disk_task_world {

using namespace topo_testing;
using wb::testing::SimDiskTask;
using wb::testing::SimDiskTaskPlan;

constexpr char kPassword[] = "disk-pw-7t1q";
constexpr char kRadioMAC[] = "02:8D:00:00:00:01";
constexpr uint64_t kTotal = 2048ull << 20;
using wb::testing::SimDiskTask;

inline std::string Duration(uint64_t seconds) { return LocString_DurationDescription(seconds)->str(); }
inline std::string Size(uint64_t bytes) { return LocString_FileSizeDescription(bytes)->str(); }

inline Ref<Dictionary> EraseRequest() {
  auto request = Dictionary::create();
  request->set(kDiskTaskRequest_Message, MakeString("Users of the disk will be disconnected."));
  request->set(kDiskTaskRequest_Method, MakeNumber(0));
  request->set(kDiskTaskRequest_VolumeName, MakeString("Vault"));
  request->set(kDiskTaskRequest_UUID, wb::Data::create(std::vector<uint8_t>(16, 0x11)));
  return request;
}

inline Ref<Dictionary> ArchiveRequest() {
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

}  // namespace disk_task_world
