// Tasks and setups that pause base stations, the activity held meanwhile,
// the watchdog, firmware availability, disk tasks, and unconfigured base
// stations, on the engine with simulated base stations.
#include "topology/engine/topo_discovery_lifecycle_test_support.h"

#include "settings/settings_context.h"
#include "topology/engine/topo_setup_progress.h"

namespace {

using namespace topo_testing;

constexpr char kPassword[] = "task-pw-5r2w";

// Nests the state one level down, in the place where setupProgressUpdated looks for a task's
// details.
Ref<Dictionary> TaskStart(int64_t state) {
  return Params({{kTopoProgressKey_DictionaryParameter, Params({{kTopoTaskStartKey_TaskState, MakeNumber(state)}})}});
}

// The disk dictionary goes inside the inner one, next to the state; left out, the report looks
// like one of a task without disk details.
Ref<Dictionary> TaskComplete(int64_t state, Ref<Dictionary> disk = nullptr) {
  Ref<Dictionary> inner = Params({{kTopoTaskCompleteKey_TaskState, MakeNumber(state)}});
  if (disk) inner->set(kTopoTaskCompleteKey_DiskTaskDict, disk);
  return Params({{kTopoProgressKey_DictionaryParameter, inner}});
}

// Adds to the engine fixture a way to get a station that is already read, and counters for
// notifications sent by the discovery object. observe() hands out an index that posted() takes, so
// a test can follow several names at once.
class LifecycleTasks : public LifecycleTest {
 protected:
  std::shared_ptr<TopoWaveboxDeviceNode> readStation(const char* name, const char* radioMAC, const char* wanMAC) {
    SimStation& station = addStation(name, radioMAC, wanMAC, kPassword);
    // The keychain gets the station's own password before the station enters, so that the first
    // read can succeed.
    setKeychainPassword(radioMAC, kPassword);
    return enter(station, kTopoConfigRead_OK);
  }
  // Notifications of `name` posted on the main thread.
  int observe(const char* name) {
    // Shared with the observer's closure, so the counter stays valid for as long as either side
    // holds it.
    auto count = std::make_shared<std::atomic<int>>(0);
    m_tokens.push_back(wb::NotificationCenter::Default().addObserver(
        name, m_discovery.get(), Executor(), [count](const wb::Notification&) { ++*count; }));
    m_counts.push_back(count);
    // The index of the counter just added, to be passed to posted().
    return static_cast<int>(m_counts.size()) - 1;
  }
  int posted(int which) {
    // The notifications are posted through the main loop, so pending events must run before the
    // count means anything.
    QCoreApplication::processEvents();
    return m_counts[which]->load();
  }
  void TearDown() override {
    // Observers go before the base class clears up, as they are registered for the discovery
    // object as sender.
    for (auto token : m_tokens) wb::NotificationCenter::Default().removeObserver(token);
    LifecycleTest::TearDown();
  }
  std::vector<wb::NotificationObserverToken> m_tokens;
  std::vector<std::shared_ptr<std::atomic<int>>> m_counts;
};

// Each completion by task state and status: what becomes of the node and
// what the delegate hears. Every start pauses the node but a disk task's.
TEST_F(LifecycleTasks, CompletionsByTaskAndStatus) {
  auto box = readStation("Box", "02:80:00:00:00:01", "02:80:00:00:00:00");
  ASSERT_TRUE(box);
  const std::string id = "02:80:00:00:00:01";
  // One key each, so that each dictionary matches a single entry of the handler's table of disk
  // tasks.
  const Ref<Dictionary> erase = Params({{"deSt", MakeNumber(1)}});
  const Ref<Dictionary> archive = Params({{"daSt", MakeNumber(1)}});
  const Ref<Dictionary> migrate = Params({{"dmSt", MakeNumber(1)}});
  // The expected statuses are numbers: 0 is read and OK, 1 is paused and 6 is not found. A row
  // such as 1, 6 thus means paused by the start and missing after the completion.
  struct Case {
    const char* what;
    int64_t state;
    MXPStatus status;
    Ref<Dictionary> disk;
    int32_t paused;  // status after the start
    int32_t after;
    std::vector<std::string> heard;  // beyond "changed"
  } cases[] = {
      {"write succeeds", kTopoTaskState_WriteSettings, 0, nullptr, 1, 0, {}},
      {"write cancelled counts as success", kTopoTaskState_WriteSettings, kMXPStatus_Cancelled, nullptr, 1, 0, {}},
      {"write fails", kTopoTaskState_WriteSettings, -6753, nullptr, 1, 6, {"writeError " + id + " -6753", "missing " + id}},
      {"restart fails", kTopoTaskState_Restart, -6722, nullptr, 1, 6, {}},
      {"firmware upload fails: read again", kTopoTaskState_UploadFirmware, -6722, nullptr, 1, 0, {}},
      {"erase fails", kTopoTaskState_DiskTask, -36, erase, 0, 0, {"taskError " + id + " 1165123913 -36"}},
      {"archive fails", kTopoTaskState_DiskTask, -36, archive, 0, 0, {"taskError " + id + " 1098015561 -36"}},
      {"migration fails", kTopoTaskState_DiskTask, -36, migrate, 0, 0, {"taskError " + id + " 1298753353 -36"}},
      {"disk task fails without its code", kTopoTaskState_DiskTask, -36, Params({}), 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left the node at 6, so each one starts again from OK.
    onEngine([&] { engine().setConfigReadStatusForNode(kTopoConfigRead_OK, box); });
    report(box, kTopoSetupProgress_TaskStart, 0, TaskStart(c.state));
    EXPECT_EQ(box->configReadStatus(), c.paused);
    // The pause itself reports a change. Clearing here makes the count of one below stand for the
    // completion alone.
    m_delegate.clear();
    report(box, kTopoSetupProgress_TaskComplete, c.status, TaskComplete(c.state, c.disk));
    EXPECT_EQ(box->configReadStatus(), c.after);
    std::vector<std::string> heard;
    for (const std::string& line : m_delegate.events()) {
      // A rebuild's answers (added, discovery complete) may come meanwhile.
      if (line.rfind("changed", 0) != 0 && line.rfind("added", 0) != 0 && line.rfind("discoveryComplete", 0) != 0) {
        heard.push_back(line);
      }
    }
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(m_delegate.count("changed " + id), 1u);
    // Holds for disk tasks too, which began no activity but still pass through its end.
    EXPECT_EQ(m_discovery->numPausedNodes(), 0);
    EXPECT_FALSE(lifecycle().taskActivity().holdsActivity());
    EXPECT_FALSE(engine().m_suddenTerminationDisabled);
  }
}

// A restore removes the station, whether it succeeded or not, and ends the
// task sheet.
TEST_F(LifecycleTasks, ARestoreRemovesTheStationAndEndsTheSheet) {
  // With status 0 it is the removal mark set at the start that keeps the node from returning to
  // OK; both rounds must end alike.
  for (MXPStatus status : {kMXPStatus_NoError, kMXPStatus_TimedOut}) {
    SCOPED_TRACE(status);
    // The first station is gone after its round, so the second round uses other addresses.
    const std::string mac = status == 0 ? "02:81:00:00:00:01" : "02:82:00:00:00:01";
    auto box = readStation(status == 0 ? "Restored" : "Failed", mac.c_str(), status == 0 ? "02:81:00:00:00:00" : "02:82:00:00:00:00");
    ASSERT_TRUE(box);
    // Registered before the start, because the start already posts one of the two. Each round has
    // counters of its own, which begin at 0.
    const int sheetDone = observe(kTopoModalSheetDoneNotification);
    const int pausedUpdated = observe(kTopoDiscoveryPausedNodesUpdatedNotification);
    report(box, kTopoSetupProgress_TaskStart, 0, TaskStart(kTopoTaskState_RestoreDefaults));
    EXPECT_EQ(m_discovery->numNodesWaitingForRemoval(), 1);
    report(box, kTopoSetupProgress_TaskComplete, status, TaskComplete(kTopoTaskState_RestoreDefaults));
    EXPECT_EQ(node(mac), nullptr);
    EXPECT_EQ(m_delegate.count("willDelete " + mac), 1u);
    EXPECT_EQ(m_discovery->numNodesWaitingForRemoval(), 0);
    // The paused-nodes notification comes twice, once from the pause and once from the completion;
    // the sheet notification comes from the completion alone.
    EXPECT_TRUE(waitFor([&] { return posted(sheetDone) == 1 && posted(pausedUpdated) == 2; }));
  }
}

// The mend of the shared activity: overlapping tasks on two stations hold
// one activity, which ends with the last completion, not the first.
TEST_F(LifecycleTasks, OverlappingTasksHoldOneActivityUntilTheLastEnds) {
  auto first = readStation("First", "02:83:00:00:00:01", "02:83:00:00:00:00");
  auto second = readStation("Second", "02:84:00:00:00:01", "02:84:00:00:00:00");
  report(first, kTopoSetupProgress_TaskStart, 0, TaskStart(kTopoTaskState_UploadFirmware));
  // A setup on another controller overlaps the upload. It joins the activity already held, so one
  // is begun in all and the reason remains that of the upload, state 5.
  report(second, kTopoSetupProgress_SetupStart, 0, Params({}));
  EXPECT_EQ(m_activities->begun(), 1u);
  EXPECT_EQ(m_activities->reasons(), std::vector<std::string>{"Uninterruptible Base Station Task (5)"});
  // Sharing one activity does not merge the nodes: each is paused for itself.
  EXPECT_EQ(m_discovery->numPausedNodes(), 2);
  // Without a task state this completion counts as idle and, with status 0, as a success.
  report(second, kTopoSetupProgress_SetupComplete, 0, Params({}));
  EXPECT_EQ(m_activities->held(), 1u) << "the firmware upload still runs";
  // The flag follows the shared activity, so the end of the setup must not clear it.
  EXPECT_TRUE(engine().m_suddenTerminationDisabled);
  report(first, kTopoSetupProgress_TaskComplete, 0, TaskComplete(kTopoTaskState_UploadFirmware));
  EXPECT_EQ(m_activities->held(), 0u);
  EXPECT_FALSE(engine().m_suddenTerminationDisabled);
}

// A setup that replaced another base station marks that one missing before
// its own station is handled.
TEST_F(LifecycleTasks, ASetupMarksTheReplacedStationMissingFirst) {
  auto setUpNode = readStation("New", "02:85:00:00:00:01", "02:85:00:00:00:00");
  auto replaced = readStation("Old", "02:86:00:00:00:01", "02:86:00:00:00:00");
  report(setUpNode, kTopoSetupProgress_SetupStart, 0, Params({}));
  // Drops the events of the reads and the start, so that events[0] is the first event of the
  // completion.
  m_delegate.clear();
  // The replaced station is named by its own info dictionary, nested where handleSetupComplete
  // looks for it.
  Ref<Dictionary> done = Params({{kTopoProgressKey_DictionaryParameter,
                                  Params({{kTopoSetupCompleteKey_RemovedBase, replaced->info()}})}});
  report(setUpNode, kTopoSetupProgress_SetupComplete, 0, done);
  const auto events = m_delegate.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[0], "missing 02:86:00:00:00:01");
  EXPECT_EQ(replaced->configReadStatus(), kTopoConfigRead_NotFound);
  EXPECT_EQ(setUpNode->configReadStatus(), kTopoConfigRead_OK);
}

// Pins down how the list treats duplicates: busy reports add up, and a single idle report clears
// them all.
TEST_F(LifecycleTasks, BusyTwiceThenIdleEmptiesTheTooBusyList) {
  auto box = readStation("Box", "02:87:00:00:00:01", "02:87:00:00:00:00");
  for (int64_t busy : {2, 2}) {
    report(box, kTopoSetupProgress_BusyStateChanged, 0, Params({{kTopoProgressKey_NumberParameter, MakeNumber(busy)}}));
  }
  // Two entries for one and the same station, as the list does not look for an existing one.
  EXPECT_EQ(m_discovery->numNodesTooBusyToCancel(), 2);
  report(box, kTopoSetupProgress_BusyStateChanged, 0, Params({{kTopoProgressKey_NumberParameter, MakeNumber(0)}}));
  EXPECT_EQ(m_discovery->numNodesTooBusyToCancel(), 0);
  // A report of another type is skipped, not taken as busy.
  report(box, kTopoSetupProgress_BusyStateChanged, 0, Params({{kTopoProgressKey_NumberParameter, MakeString("2")}}));
  // The text "2" is not a number, so the default of 0 applies and the report acts like an idle one
  // on an empty list.
  EXPECT_EQ(m_discovery->numNodesTooBusyToCancel(), 0);
}

// Goes through the refusals in the order of the checks: no dictionary, no function selector, a
// delegate without the interface, and no delegate at all.
TEST_F(LifecycleTasks, SettingsFunctionsNeedADelegateThatPerformsThem) {
  const Ref<Dictionary> restart = Params({{kSettingsCallbackParamKey_FunctionSelector, MakeString("restart")}});
  EXPECT_EQ(lifecycle().callbackFunctionWithParamDict(nullptr), kMXPStatus_BadArgument);
  EXPECT_EQ(lifecycle().callbackFunctionWithParamDict(Params({}).get()), kMXPStatus_BadArgument);
  EXPECT_EQ(lifecycle().callbackFunctionWithParamDict(restart.get()), kMXPStatus_Unsupported) << "the delegate performs none";
  m_discovery->setDelegate(nullptr);
  EXPECT_EQ(lifecycle().callbackFunctionWithParamDict(restart.get()), kMXPStatus_Unsupported);
}

// --- Watchdog ---

// A station heard from 59 s ago is not reconfirmed, one heard 61 s ago is,
// and one open for editing never is.
TEST_F(LifecycleTasks, TheWatchdogReconfirmsStationsQuietForOverAMinute) {
  onEngine([&] { engine().startBrowsingForWaveboxBaseStations(); });
  auto quiet = readStation("Quiet", "02:88:00:00:00:01", "02:88:00:00:00:00");
  auto edited = readStation("Edited", "02:89:00:00:00:01", "02:89:00:00:00:00");
  ASSERT_TRUE(quiet && edited);
  // Both stations are heard from at the same moment of the test clock, so any difference later is
  // due to the open edit.
  TopoDiscoveryEngine::runOnMainAndWait([&] {
    quiet->config()->updateLastHeardFromDevice();
    edited->config()->updateLastHeardFromDevice();
    ASSERT_EQ(edited->config()->setSettingsLevel(3), kMXPStatus_NoError);
    ASSERT_EQ(edited->config()->beginEdit(), kMXPStatus_NoError);
  });
  // The clock is moved by hand and the watchdog called directly: 59 s stays under the minute, and
  // 2 s more make 61.
  m_clock.advance(std::chrono::seconds(59));
  onEngine([&] { lifecycle().watchdogTimer(); });
  EXPECT_EQ(reconfirmedOf("Quiet"), 0u);
  m_clock.advance(std::chrono::seconds(2));
  onEngine([&] { lifecycle().watchdogTimer(); });
  // Checks that it happened, not how often.
  EXPECT_GT(reconfirmedOf("Quiet"), 0u);
  EXPECT_EQ(reconfirmedOf("Edited"), 0u);
}

// --- Firmware and disk tasks ---

class ScriptedFeed final : public UpdateFeed {
 public:
  uint32_t getFeedFlags(bool) override { return 0; }
  // The answer follows the script alone and no versions are compared. info is written just when
  // the answer is true.
  bool isFirmwareUpdateAvailable(uint32_t, Dictionary* info) override {
    if (!newest) return false;
    info->set("version", MakeString(newest));
    return true;
  }
  Ref<Dictionary> copyRetiredFirmwareUpdateInfo(uint32_t, const Dictionary*) override {
    return retired ? Params({{"version", MakeString("7.7.1")}}) : nullptr;
  }
  // Null means that no update is offered. The pointer is not copied here, so it must refer to text
  // that outlives the feed's use; the test sets literals.
  const char* newest = nullptr;
  bool retired = false;
};

// Gives the same product and version for any record, so the outcome depends on the feed alone.
Ref<Dictionary> _RecordVersions(const Dictionary* record) {
  return Params({{"productID", MakeNumber(106)}, {"currentVersion", MakeString("7.9.1")}});
}
const FirmwareVersionService kRecordVersions = {_RecordVersions, nullptr};

TEST_F(LifecycleTasks, ANewerVersionReachesTheControllerAndOnlyRetiredFirmwareTellsTheDelegate) {
  // Registered before the station is read, because a first good read already runs the firmware
  // check.
  FirmwareVersionService_Register(&kRecordVersions);
  auto feed = std::make_shared<ScriptedFeed>();
  UpdateFeed_Register(feed);
  auto box = readStation("Box", "02:8A:00:00:00:01", "02:8A:00:00:00:00");
  feed->newest = "7.10.2";
  // Starts the count at zero after that first check.
  m_delegate.clear();
  onEngine([&] { lifecycle().checkFirmwareUpdateAvailability(box); });
  EXPECT_EQ(Text(box->config()->newestFirmwareVersion().get()), "7.10.2");
  EXPECT_EQ(m_delegate.count("requiredFirmwareUpdate"), 0u);
  feed->newest = nullptr;
  feed->retired = true;
  // The same check now has to do two things: drop the version offered before and report the
  // retired firmware.
  onEngine([&] { lifecycle().checkFirmwareUpdateAvailability(box); });
  EXPECT_EQ(box->config()->newestFirmwareVersion(), nullptr) << "no newer version clears it";
  EXPECT_EQ(m_delegate.count("requiredFirmwareUpdate"), 1u);
  // Firmware that is no longer retired tells the delegate nothing more.
  feed->retired = false;
  onEngine([&] { lifecycle().checkFirmwareUpdateAvailability(box); });
  EXPECT_EQ(m_delegate.count("requiredFirmwareUpdate"), 1u);
  EXPECT_EQ(box->config()->newestFirmwareVersion(), nullptr);
  // Both registrations are process-wide, so they are taken back for the tests that follow.
  UpdateFeed_Register(nullptr);
  FirmwareVersionService_Register(nullptr);
}

// The disk-task controller is an interface object: made once per running
// disk task, on the main thread, and dropped at the task's end.
TEST_F(LifecycleTasks, TheDiskTaskControllerIsMadeOnceOnTheMainThread) {
  SimStation& station = addStation("Disk", "02:8B:00:00:00:01", "02:8B:00:00:00:00", kPassword);
  setKeychainPassword(station.radioMAC, kPassword);
  auto box = enter(station, kTopoConfigRead_OK);
  ASSERT_TRUE(box);
  RecordingLayer layer;
  // Set before the task begins, since the disk-task controller is expected to carry this layer as
  // its interface object.
  box->setContext(&layer);
  TopoDiscoveryEngine::runOnMainAndWait([&] { box->config()->taskArchiveDiskAsync(Params({}).get()); });
  // The task starts asynchronously, so the test waits until the controller shows it before sending
  // progress.
  ASSERT_TRUE(waitFor([&] { return box->config()->taskState() == kTopoTaskState_DiskTask; }));
  // The first report makes the disk-task controller and the next two must find it on the node. The
  // node is at OK, without which handleDiskTaskProgress would skip all three.
  for (int progress = 0; progress < 3; ++progress) report(box, kTopoSetupProgress_DiskTaskProgress, 0, Params({}));
  const auto made = RecordingDiskTaskController::made();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0].onMainThread);
  EXPECT_EQ(made[0].controller, box->config().get());
  auto task = std::dynamic_pointer_cast<RecordingDiskTaskController>(box->diskTask());
  ASSERT_TRUE(task);
  EXPECT_EQ(task->topoUIObject(), &layer);
  // The same step that a task's successful completion takes, called here on its own.
  onEngine([&] { lifecycle().completeInProgressDiskTasks(box); });
  EXPECT_EQ(box->diskTask(), nullptr);
  // The layer is a local of this test, so the node must let go of its address before the test
  // returns.
  box->setContext(nullptr);
}

}  // namespace
