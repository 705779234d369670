// A firmware update from end to end, in process: a document over the real
// setup controller reads a simulated dual-band base station; its Summary tab
// offers the newer firmware of a feed cached from a loopback server signed
// with a test key; Update, then the confirmation; the image is downloaded
// with its signature and verified, waits its second on the test clock, goes
// to the simulator through the setup controller's upload task, the device
// restarts and comes back with the image's version.
#include "document/window/document_world_test_support.h"

#include "device/mxp/mxp_value_codec.h"
#include "document/panes/wb_summary_view_controller.h"
#include "host/url/url_loading.h"
#include "testing/fixtures/firmware_image.h"
#include "testing/http_server/http_test_server.h"
#include "testing/http_server/test_signing_key.h"
#include "ui_WBSummaryViewController.h"
#include "update/mxp_software_update_keys.h"
#include "update/software_update_feed.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

using wb::testing_support::HTTPTestRoute;
using wb::testing_support::HTTPTestServer;
using wb::testing_support::TestSigningKey;

constexpr uint32_t kNewVersion = 70903;  // "7.9.3"

std::string BytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace

class SummaryFirmwareWorldTest : public DocumentWorldTest {
 protected:
  void SetUp() override {
    m_extraFeatures = {MXPCode("afup")};
    // One text more than the task reads: the device waits for the restart command.
    m_firmwareProgress = {"0/0", "16384/65536", "65536/65536", "65536/65536"};
    DocumentWorldTest::SetUp();
    if (HasFatalFailure()) return;
    WBSummaryViewController_Register();
    WBFirmwareUpdateTaskController::setInternetAvailableCheck([] { return true; });
    MXPSoftwareUpdate_SetKeyTable({TestSigningKey::Shared(0).publicKeyDER()});
    for (const auto& [code, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"syVs", "7.9.1"}, {"srcv", "79100.1"}}) {
      ASSERT_EQ(m_station->sim->setProperty(FourCCFromNSString(code), *wb::MakeString(value)), 0);
    }

    // The feed, cached fresh, offers 7.9.3 of the product; its image and signature on loopback.
    const uint32_t product = deviceProduct();
    ASSERT_NE(product, 0u);
    m_image = wb::testing::MakeFirmwareImage(product, kNewVersion, 512 * 1024);
    HTTPTestRoute throttled = HTTPTestRoute::Body(m_image);
    throttled.throttleBytes = 16 * 1024;
    throttled.throttlePause = std::chrono::milliseconds(15);
    m_server.setRoute("/fw/7.9.3.basebinary", throttled);
    m_server.setRoute("/fw/7.9.3.basebinary.signature", HTTPTestRoute::Body(TestSigningKey::Shared(0).sign(m_image)));
    wb::Ref<wb::Dictionary> entry = wb::Dictionary::create();
    entry->set("productID", wb::MakeNumber(product));
    entry->set("version", wb::MakeString("7.9.3"));
    entry->set("sourceVersion", wb::MakeString("79300.1"));
    entry->set("location", wb::MakeString(m_server.url("/fw/7.9.3.basebinary")));
    entry->set("internal", wb::Boolean::get(true));  // plain http on loopback
    wb::Ref<wb::Array> firmware = wb::Array::create();
    firmware->append(entry);
    wb::Ref<wb::Dictionary> feed = wb::Dictionary::create();
    feed->set("firmwareUpdates", firmware);
    feed->set("plistTimestamp", wb::Date::create(Clock_WallSecondsSince2001() - 10.0));
    ASSERT_EQ(SoftwareUpdateUtilities_WriteCachedPlist(kSUUFlag_PublicFeed, feed.get()), 0);
  }
  void TearDown() override {
    WBFirmwareUpdateTaskController::setInternetAvailableCheck({});
    MXPSoftwareUpdate_RestoreBuiltInKeys();
    DocumentWorldTest::TearDown();
  }
  // The product the device reports ("syWV").
  uint32_t deviceProduct() {
    const std::vector<uint8_t> bytes = m_station->sim->propertyBytes(MXPCode("syWV"));
    wb::ValuePtr value;
    if (bytes.empty() || MXPPropertyValue_CreateCFFromBytes(MXPCode("syWV"), bytes.data(), bytes.size(), true, &value) != 0 ||
        !value || !value->asNumber()) {
      return 0;
    }
    return static_cast<uint32_t>(value->asNumber()->int64Value());
  }
  std::string deviceText(const char* code) { return BytesText(m_station->sim->propertyBytes(FourCCFromNSString(code))); }
  bool uploaded() {
    for (const auto& request : m_station->sim->requests()) {
      for (const auto& element : request.elements) {
        if (element.code == MXPCode("fuup")) return true;
      }
    }
    return false;
  }

  HTTPTestServer m_server;
  std::vector<uint8_t> m_image;
};

TEST_F(SummaryFirmwareWorldTest, UpdateFromTheSummaryTabDownloadsVerifiesUploadsAndTheDeviceComesBackNewer) {
  WBDocument* document = openAndRead();
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->passwordSheetController() != nullptr; }, kDeviceBound));
  document->passwordSheetController()->passwordField()->setText(QString::fromStdString(m_station->config.adminPassword));
  document->passwordSheetController()->ok();
  ASSERT_TRUE(advanceUntil([&] { return document->readWriteState() == kReadWriteState_Idle; }));
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return document->dataIsLoaded(); }, kDeviceBound));
  DrainMainLoop();

  auto* tab = dynamic_cast<WBSummaryViewController*>(document->tabIdentifierToViewController(kTabSummary));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->summaryModel()->firmwareVersion(), "7.9.1");
  EXPECT_EQ(tab->ui()->versionValue->text(), "7.9.1");
  ASSERT_EQ(tab->summaryModel()->newestFirmwareVersion(), "7.9.3");
  ASSERT_FALSE(tab->versionButton()->isHidden());

  // Update, then the confirmation.
  tab->versionButton()->click();
  ASSERT_NE(tab->lastConfirmation(), nullptr);
  EXPECT_EQ(tab->lastConfirmation()->firmwareIndex(), 0);
  tab->lastConfirmation()->finishSheet();
  std::shared_ptr<WBFirmwareUpdateTaskController> task = tab->lastTask();
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(task->modalTaskController()->isUp());
  EXPECT_EQ(task->modalTaskController()->description()->text(), DocumentText_Deskel("SoftwareUpdateDownloading"));

  // The download in real time, with its progress on the sheet, then its
  // second on the test clock before anything reaches the device.
  std::vector<int> fractions;
  QObject::connect(task->modalTaskController()->progress(), &QProgressBar::valueChanged, [&](int value) {
    if (fractions.empty() || fractions.back() != value) fractions.push_back(value);
  });
  // Progress samples come at most every interval of the program's clock:
  // while the bytes arrive, the test clock moves a fraction of an interval
  // every 20 ms, never so far past the last bytes that the transfer would
  // count as idle.
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    if (!task->waitingToUpload()) m_world.advance(kURLLoading_ProgressInterval / 2);
  });
  ticks.start(20);
  ASSERT_TRUE(SpinMainLoopUntil([&] { return task->waitingToUpload() || task->errorAlert() || !task->isActive(); },
                                kDeviceBound));
  ticks.stop();
  ASSERT_TRUE(task->waitingToUpload()) << "the download or its verification failed: "
                                       << (task->errorAlert() ? task->errorAlert()->messageText().toStdString() : "");
  EXPECT_GE(fractions.size(), 3u);
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_FALSE(uploaded());
  m_world.advance(std::chrono::milliseconds(999));
  DrainMainLoop();
  EXPECT_FALSE(uploaded());
  EXPECT_FALSE(m_controller->settingsDelegates().contains(task.get()));
  m_world.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(SpinMainLoopPollingUntil([&] { return m_controller->settingsDelegates().contains(task.get()); },
                                       kDeviceBound));

  // The upload, the restart phase and the device back with the new version.
  bool restartingPhase = false;
  ASSERT_TRUE(advanceUntil([&] {
    if (task->modalTaskController()->description()->text() == DocumentText_Deskel("SoftwareUpdateRestarting")) {
      restartingPhase = true;
    }
    return !task->isActive();
  }));
  EXPECT_TRUE(uploaded());
  EXPECT_TRUE(restartingPhase);
  EXPECT_TRUE(task->updating() || !task->isActive());
  EXPECT_FALSE(task->modalTaskController()->isUp());
  EXPECT_EQ(deviceText("syVs"), "7.9.3");
  EXPECT_EQ(deviceText("srcv"), "79300.1");
  // The task ends once the device runs the new firmware and was read
  // again: the window is idle again and its Summary tab shows the version.
  EXPECT_EQ(document->readWriteState(), kReadWriteState_Idle);
  EXPECT_TRUE(tab->ui()->versionValue->isEnabled());
  wb::ValuePtr version;
  ASSERT_EQ(m_controller->copyValueForBSSetting(&version, MXPCode("syVs")), 0);
  ASSERT_TRUE(version && version->asString());
  EXPECT_EQ(version->asString()->str(), "7.9.3");
}
