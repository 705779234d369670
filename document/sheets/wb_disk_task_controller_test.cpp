/*
 * Runs the disk task controller against a fake setup controller and a real device layer. The
 * fixture joins the two through one task object, and the tests then send it requests, reports and
 * a completion directly, without waiting for a device. What they check is the fake's write log,
 * its list of settings delegates, and the layer's label and bar. The last test goes further and
 * measures the bar in a rendered image.
 */
#include "document/sheets/wb_disk_task_controller.h"

#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/topo_badges.h"
#include "core/platform/localized_strings.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <memory>
#include <string>

namespace {

// Holds exactly the four keys an erase needs, so removing any one of them must lead to a refusal.
wb::Ref<wb::Dictionary> EraseRequest() {
  auto request = wb::Dictionary::create();
  request->set(kDiskTaskRequest_Message, wb::MakeString("Users of the disk will be disconnected."));
  request->set(kDiskTaskRequest_Method, wb::MakeNumber(1));
  request->set(kDiskTaskRequest_VolumeName, wb::MakeString("Vault"));
  request->set(kDiskTaskRequest_UUID, wb::MakeData("0123456789abcdef", 16));
  return request;
}

// The archive counterpart: it names a source and a destination where the erase has a method and
// one identifier.
wb::Ref<wb::Dictionary> ArchiveRequest() {
  auto request = wb::Dictionary::create();
  request->set(kDiskTaskRequest_Message, wb::MakeString("Users of the disk will be disconnected."));
  request->set(kDiskTaskRequest_SourceUUID, wb::MakeData("0123456789abcdef", 16));
  request->set(kDiskTaskRequest_DestinationUUID, wb::MakeData("fedcba9876543210", 16));
  request->set(kDiskTaskRequest_ArchiveName, wb::MakeString("Vaultbox archive"));
  return request;
}

// A report of selector 30: {code: {status, bytes, estimate, passes}}; a
// negative number leaves its key out.
wb::Ref<wb::Dictionary> Report(const char* code, const char* status, int64_t done, int64_t total, int64_t estimate,
                               int64_t passDone = -1, int64_t passTotal = -1) {
  auto entry = wb::Dictionary::create();
  entry->set("status", wb::MakeString(status));
  // Zero is written and only a negative number is left out, so a test can tell a count of 0 from a
  // missing one.
  if (done >= 0) entry->set("bytesDone", wb::MakeNumber(done));
  if (total >= 0) entry->set("bytesTotal", wb::MakeNumber(total));
  if (estimate >= 0) entry->set("timeEstimate", wb::MakeNumber(estimate));
  if (passDone >= 0) entry->set("passDone", wb::MakeNumber(passDone));
  if (passTotal >= 0) entry->set("passTotal", wb::MakeNumber(passTotal));
  auto report = wb::Dictionary::create();
  report->set(code, entry);
  return report;
}

// Expected texts are built with the same formatters the controller uses, so the tests check the
// sentence around a duration or size and not its exact format.
std::string Duration(uint64_t seconds) { return LocString_DurationDescription(seconds)->str(); }
std::string Size(uint64_t bytes) { return LocString_FileSizeDescription(bytes)->str(); }

// Members are destroyed in reverse order, so the layer goes first, then the task, then the
// controller; the task holds both others weakly and allows this.
class DiskTaskControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Durations and sizes are compared as text, so the default locale is fixed here and set back
    // to the system's in TearDown.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    fake = FakeSetupController::create();
    task = WBDiskTaskController::initTaskStatusWithController(fake);
    layer = std::make_unique<NetTopoWaveboxDeviceLayer>(0);
    // Set before any report, so this is the line that completion must bring back.
    layer->setSecondaryLabel("Wavebox Extreme");
    task->setTopoUIObject(layer.get());
  }
  void TearDown() override { QLocale::setDefault(QLocale::system()); }

  std::shared_ptr<FakeSetupController> fake;
  std::shared_ptr<WBDiskTaskController> task;
  std::unique_ptr<NetTopoWaveboxDeviceLayer> layer;
};

}  // namespace

TEST_F(DiskTaskControllerTest, RequestsMissingAKeyAreRefusedBeforeTheController) {
  struct Case {
    const char* what;
    bool erase;
    const char* dropped;  // null: the whole request
    MXPStatus status;
  };
  const Case cases[] = {
      {"whole erase", true, nullptr, kMXPStatus_NoError},
      {"erase without message", true, kDiskTaskRequest_Message, kMXPStatus_BadArgument},
      {"erase without method", true, kDiskTaskRequest_Method, kMXPStatus_BadArgument},
      {"erase without volume name", true, kDiskTaskRequest_VolumeName, kMXPStatus_BadArgument},
      {"erase without identifier", true, kDiskTaskRequest_UUID, kMXPStatus_BadArgument},
      {"whole archive", false, nullptr, kMXPStatus_NoError},
      {"archive without message", false, kDiskTaskRequest_Message, kMXPStatus_BadArgument},
      {"archive without source", false, kDiskTaskRequest_SourceUUID, kMXPStatus_BadArgument},
      {"archive without destination", false, kDiskTaskRequest_DestinationUUID, kMXPStatus_BadArgument},
      {"archive without name", false, kDiskTaskRequest_ArchiveName, kMXPStatus_BadArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied for each case, so its size counts only this request.
    fake->clearWriteLog();
    auto request = c.erase ? EraseRequest() : ArchiveRequest();
    if (c.dropped) request->remove(c.dropped);
    const MXPStatus status = c.erase ? WBDiskTaskController::startDiskEraseTaskForController(request.get(), fake.get())
                                     : WBDiskTaskController::startDiskArchiveTaskForController(request.get(), fake.get());
    EXPECT_EQ(status, c.status);
    // An assertion that stops the test, because the first log entry is read below. A refused
    // request must leave no entry at all.
    ASSERT_EQ(fake->writeLog().size(), c.status == kMXPStatus_NoError ? 1u : 0u);
    if (c.status == kMXPStatus_NoError) {
      EXPECT_EQ(fake->writeLog()[0].key, c.erase ? "eraseDisk" : "archiveDisk");
      EXPECT_TRUE(fake->writeLog()[0].value->equals(*request));  // handed on unchanged
    }
  }
  EXPECT_EQ(WBDiskTaskController::startDiskEraseTaskForController(nullptr, fake.get()), kMXPStatus_BadArgument);
  EXPECT_EQ(WBDiskTaskController::startDiskArchiveTaskForController(ArchiveRequest().get(), nullptr),
            kMXPStatus_BadArgument);

  // The controller's own refusal passes through, and a refused start leaves
  // the follower where it was.
  fake->injectStatus(FakeSetupController::Operation::TaskEraseDisk, kMXPStatus_Busy);
  // The fixture's task has already joined, so it is taken off first; otherwise its presence could
  // not show which start added it.
  fake->settingsDelegates().remove(task.get());
  EXPECT_EQ(task->startDiskEraseTask(EraseRequest().get()), kMXPStatus_Busy);
  EXPECT_FALSE(fake->settingsDelegates().contains(task.get()));
  // With the injected refusal gone, the same request is accepted and the task joins again.
  fake->clearInjectedStatuses();
  EXPECT_EQ(task->startDiskEraseTask(EraseRequest().get()), kMXPStatus_NoError);
  EXPECT_TRUE(fake->settingsDelegates().contains(task.get()));
}

// The two long names sit on either side of the limit of 27 bytes. The limit counts bytes and not
// characters: "Zwölf Boxen" has 11 characters but 12 bytes.
TEST_F(DiskTaskControllerTest, ValidatesDiskNames) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"Backup Disk", true},
      {"a/b", false},
      {"a:b", false},
      {".hidden", false},
      {"tab\there", false},
      {"", false},
      {"123456789012345678901234567", true},    // 27 bytes
      {"1234567890123456789012345678", false},  // 28 bytes
      {"Zwölf Boxen", true},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    const QString answer = WBDiskTaskController::validateDiskName(name);
    // Validity is read from isNull and not from emptiness, as a null string is the sign of
    // refusal.
    EXPECT_EQ(!answer.isNull(), c.valid) << c.name;
    if (c.valid) EXPECT_EQ(answer, name);
  }
  EXPECT_TRUE(WBDiskTaskController::validateDiskName(QString()).isNull());
  EXPECT_TRUE(WBDiskTaskController::validateDiskName(QString(QChar(0xD800))).isNull());  // no UTF-8 form
}

// Each row is one report on a fresh bar; it names the second line and the
// bar's value afterwards (the bar starts at 0.5).
TEST_F(DiskTaskControllerTest, ReportsSetTheSecondLineAndTheBar) {
  const int64_t MiB = 1 << 20;
  struct Case {
    const char* what;
    wb::Ref<wb::Dictionary> report;
    std::string line;
    float bar;
  };
  // The expected bar is done divided by total, such as 25 / 100 = 0.25. The starting rows have no
  // bytes done, so they expect the 0.5 set beforehand. One pass and no pass count must give the
  // same line.
  const Case cases[] = {
      {"erase starting, no bytes yet", Report("deSt", "starting", 0, 0, 0), "Starting the erase…", 0.5f},
      {"erase, one pass", Report("deSt", "erasing", 10, 100, 90, 0, 1), "Erasing, " + Duration(90) + " left", 0.1f},
      {"erase, no pass count", Report("deSt", "erasing", 10, 100, 90), "Erasing, " + Duration(90) + " left", 0.1f},
      {"erase, three passes", Report("deSt", "erasing", 50, 100, 600, 0, 3),
       "Erasing, pass 1 of 3, " + Duration(600) + " left", 0.5f},
      {"erase, no estimate", Report("deSt", "erasing", 25, 100, 0, 1, 3), "Estimating the time left…", 0.25f},
      {"archive starting", Report("daSt", "starting", 0, 2048 * MiB, 0), "Starting the archive…", 0.5f},
      {"archive a quarter through", Report("daSt", "archiving", 512 * MiB, 2048 * MiB, 120),
       "Archiving " + Size(512 * MiB) + " of " + Size(2048 * MiB) + ", " + Duration(120) + " left", 0.25f},
      {"archive, no estimate", Report("daSt", "archiving", 512 * MiB, 2048 * MiB, 0), "Estimating the time left…",
       0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each row, since the same layer serves all of them and would otherwise carry
    // over the previous row's value.
    layer->setTopoProgressValue(0.5f);
    task->updateDiskTaskProgress(c.report.get());
    EXPECT_EQ(layer->secondaryLabel().toStdString(), c.line);
    EXPECT_FLOAT_EQ(layer->topoProgressValue(), c.bar);
  }

  // Neither entry: nothing changes.
  layer->setSecondaryLabel("kept");
  const float before = layer->topoProgressValue();
  // An entry under another code has valid numbers but must be ignored, as must a null report.
  task->updateDiskTaskProgress(Report("dmSt", "migrating", 1, 2, 3).get());
  task->updateDiskTaskProgress(nullptr);
  EXPECT_EQ(layer->secondaryLabel(), "kept");
  EXPECT_FLOAT_EQ(layer->topoProgressValue(), before);
}

TEST_F(DiskTaskControllerTest, FollowsTheControllerUntilTheTaskCompletes) {
  ASSERT_TRUE(fake->settingsDelegates().contains(task.get()));
  auto params = wb::Dictionary::create();
  // 1 of 4 bytes, hence the bar of 0.25 expected below.
  params->set(kBSAssistantProgressKey_DictionaryParameter, Report("daSt", "archiving", 1, 4, 60));
  // Other selectors are not disk progress.
  task->settingsTaskProgressUpdatedTaskStatusParamDictForController(29, 6, 0, params.get(), fake.get());
  EXPECT_EQ(layer->secondaryLabel(), "Wavebox Extreme");
  task->settingsTaskProgressUpdatedTaskStatusParamDictForController(eBSConfigurationProgressSelector_DiskTaskProgress,
                                                                    6, 0, params.get(), fake.get());
  EXPECT_FLOAT_EQ(layer->topoProgressValue(), 0.25f);
  EXPECT_NE(layer->secondaryLabel(), "Wavebox Extreme");

  // Completion has to undo all three effects at once: the bar, the label and the registration.
  task->settingsTaskCompleteWithResultResponseDictForController(0, nullptr, fake.get());
  EXPECT_FLOAT_EQ(layer->topoProgressValue(), 0.0f);
  EXPECT_EQ(layer->secondaryLabel(), "Wavebox Extreme");  // the line before the task
  EXPECT_FALSE(fake->settingsDelegates().contains(task.get()));

  // A layer that went away is none.
  layer.reset();
  EXPECT_EQ(task->topoUIObject(), nullptr);
  task->updateDiskTaskProgress(Report("deSt", "starting", 0, 0, 0).get());
  EXPECT_EQ(task->lastStatusText(), "Starting the erase…");

  // Without a controller the object is registered nowhere.
  auto lone = WBDiskTaskController::initTaskStatusWithController(nullptr);
  EXPECT_EQ(lone->setupController(), nullptr);
  EXPECT_EQ(lone->startDiskEraseTask(EraseRequest().get()), kMXPStatus_BadArgument);
}

TEST_F(DiskTaskControllerTest, TopologyMakesTheDocumentsController) {
  WBDiskTaskController_Register();
  // Goes through the topology's own creation function, so the registered factory has to supply the
  // object.
  std::shared_ptr<DiskTaskController> made = DiskTaskController_InitTaskStatusWithController(fake);
  // The factory is shared by the whole process. It is removed before the first assertion, so a
  // failure here cannot leave it installed for other tests.
  DiskTaskController_RegisterFactory(nullptr);
  auto follower = std::dynamic_pointer_cast<WBDiskTaskController>(made);
  ASSERT_NE(follower, nullptr);
  EXPECT_EQ(follower->setupController(), fake.get());
  EXPECT_TRUE(fake->settingsDelegates().contains(follower.get()));
  follower->setTopoUIObject(layer.get());  // the node's context is the device layer
  EXPECT_EQ(follower->topoUIObject(), layer.get());
}

TEST_F(DiskTaskControllerTest, TheBarIsDrawnAtItsFraction) {
  // 512 of 2048 puts the bar at 0.25, so a quarter of the track should be filled.
  task->updateDiskTaskProgress(Report("daSt", "archiving", 512, 2048, 120).get());
  TopoProgressBar* bar = layer->topoProgressBar();
  ASSERT_NE(bar, nullptr);
  // No view lays the bar out here, so it gets its frame and layout by hand before it is rendered.
  bar->setFrame(QRectF(QPointF(0, 0), bar->preferredFrameSize()));
  bar->layoutSublayers();
  const QImage image = TopoLayer_RenderToImage(bar, 1.0);
  ASSERT_FALSE(image.isNull());
  // Along the middle row: where the grey track shows, and where the blue fill does.
  const int row = image.height() / 2;
  int trackLeft = -1, trackRight = -1, fillRight = -1;
  for (int x = 0; x < image.width(); ++x) {
    const QColor pixel = image.pixelColor(x, row);
    // Transparent pixels lie outside the bar; the first and last others mark the ends of the
    // track.
    if (pixel.alpha() == 0) continue;
    if (trackLeft < 0) trackLeft = x;
    trackRight = x;
    // Grey has about equal red and blue, so a clear surplus of blue marks the fill. The last such
    // pixel is its right end.
    if (pixel.blue() > pixel.red() + 40) fillRight = x;
  }
  // Both positions start at -1, so these checks stop the test before widths are computed from
  // pixels that were not found.
  ASSERT_GE(trackLeft, 0);
  ASSERT_GT(fillRight, trackLeft);
  // Both end pixels count, hence the 1 added: pixels 2 to 101 make a width of 100.
  const double trackWidth = trackRight - trackLeft + 1;
  const double fillWidth = fillRight - trackLeft + 1;
  // The tolerance allows for partly covered pixels at the ends: a track of 100 accepts a fill from
  // 23.5 to 26.5.
  EXPECT_NEAR(fillWidth, trackWidth / 4, 1.5) << "fill " << fillWidth << " of " << trackWidth;
}
