/*
 * Runs the start-up steps of the program one at a time rather than through WBApplication_Run, and
 * checks what they leave behind. Each test gets preferences in a temporary folder of its own, but
 * the registered services, log levels, update-check function and application style are shared by
 * the whole process, so a change made in one test can reach the next. For that reason the fixture
 * resets the log levels and the update-check test takes its function out again. The tests make
 * widgets and restyle the application, so a QApplication must exist before they run.
 */
#include "app/shell/wb_application.h"

#include "app/mainwindow/wb_topo_window.h"

#include "app/shell/launch_update_check.h"
#include "app/shell/topology_update_services.h"
#include "app/uikit/value_transformers.h"
#include "core/keychain/keychain_wrapper.h"
#include "core/log/log.h"
#include "host/keychain/keychain.h"
#include "host/keychain/keychain_fake.h"
#include "host/runtime/clock.h"
#include "core/platform/product_data_service.h"
#include "core/platform/localized_strings.h"
#include "host/notify/notification_center.h"
#include "settings/settings_table.h"
#include "setup/assistant/assistant_field_formatters.h"
#include "setup/assistant/assistant_images.h"
#include "setup/assistant/net_topo_mini_static.h"
#include "setup/controllers/monitoring_prefs.h"
#include "topology/engine/topo_software_update.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <set>

WB_LOG_CATEGORY_EXTERN(topo_view);
// The add-printer sheet's module, on (notices) by default: the table visibly turns it off.
WB_LOG_CATEGORY_EXTERN(wps_ui);

namespace {

class WBApplicationTest : public ::testing::Test {
 protected:
  // The preferences are made only once the folder is known to exist, and they report changes to
  // the process-wide notification centre.
  void SetUp() override {
    ASSERT_TRUE(m_folder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_folder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &wb::NotificationCenter::Default());
  }
  // A null "Logging" value names no module, so all of them go to "off" and a level set by one test
  // does not carry over.
  void TearDown() override { WBApplication_ApplyLoggingDefault(nullptr); }

  // The result of the check is dropped; what counts is the level the category holds after it.
  int32_t levelOf(LogCategory& category) {
    LogCategory_Check(&category, kLogLevelOff);
    return category.level.load();
  }

  // Declared before the preferences so that it is destroyed after them: the folder must still be
  // there while they go away.
  QTemporaryDir m_folder;
  std::unique_ptr<wb::Preferences> m_prefs;
};

// WBApplication_SetUp works once per process, so these checks rely on this being the first call;
// after an earlier one with other back ends, neither this keychain nor this "Logging" value would
// be taken up.
TEST_F(WBApplicationTest, StartUpLeavesEveryServiceRegistered) {
  wb::Ref<wb::Dictionary> logging = wb::Dictionary::create();
  logging->set("topo_view", wb::MakeString("verbose"));
  // Stored before the set-up call, which reads it. Only topo_view is named, so wps_ui has to end
  // up off although its own default is on.
  m_prefs->setValue("Logging", logging.get());
  // The keychain given becomes the program's (it lives as long as the process).
  WBApplicationBackEnds backEnds;
  backEnds.keychain = new wb::KeychainFake();
  WBApplication_SetUp(backEnds, *m_prefs, QStringLiteral(WB_SOURCE_DIR "/resources"));

  EXPECT_TRUE(ProductDataService_IsProductIDSupported(108));
  // Only the status -6735 is ruled out, so the empty record may still be refused with another
  // status.
  EXPECT_NE(MonitoringPrefs_RecordConfiguredDevice(wb::Dictionary::create().get(), false), -6735);
  // Reuses product number 108, which was just found to be supported, so the lookup has a product
  // to describe.
  wb::Ref<wb::Dictionary> record = wb::Dictionary::create();
  record->set("syAP", wb::MakeNumber(108));
  EXPECT_TRUE(FirmwareVersionService_CopyDeviceVersionInfo(record.get()));
  // The cast gives null both for a missing feed and for a feed of another type, so one check
  // covers the two.
  EXPECT_TRUE(std::dynamic_pointer_cast<SoftwareUpdateFeed>(UpdateFeed_Get()));
  EXPECT_TRUE(AssistantImageService_Slot().load());
  EXPECT_TRUE(NetTopoMiniStatic_IsRegistered());
  QLineEdit field;
  EXPECT_TRUE(AssistantFieldFormatters_Attach(&field, AssistantFieldFormatter::WBSystemNameFormatter));
  EXPECT_TRUE(SettingsProtocol_CopyTable());
  EXPECT_EQ(LocString_CopyResourceFolder()->str(), WB_SOURCE_DIR "/resources");
  EXPECT_EQ(levelOf(gLogCategory_topo_view), kLogLevelVerbose);
  EXPECT_EQ(levelOf(gLogCategory_wps_ui), kLogLevelOff);
  // The keychain wrapper hears of unlocks, from the keychain given.
  EXPECT_EQ(wb::KeychainBackend_Get(), backEnds.keychain);
  // Success in removing the callback is taken as the sign that start-up had installed it. The
  // removal undoes that part of start-up, hence the initialise call after it.
  EXPECT_EQ(wb::Keychain_RemoveCallback(KeychainWrapper_EventCallback), kMXPStatus_NoError);
  KeychainWrapper::keychainWrapperInitialize();

  // The launch's value transformers, every one by its name.
  for (const char* name : {"WBLocalizingSettingTransformer", "WBLocalizingDeskelTransformer", "WBDiskFreeSpaceTransformer",
                           "InternalExternalDiskIconFromBool", "IgnoredValueToGemImage"}) {
    EXPECT_NE(ValueTransformer_ForName(name), nullptr) << name;
  }
}

// Each case applies a dictionary of two entries, one under test and one that is not text. With
// topo_view "loud" and wps_ui 1 both entries are dropped, both modules end at off, and the status
// is still kMXPStatus_NoError.
TEST_F(WBApplicationTest, LoggingDefaultSetsOnlyNamedModulesToValidLevels) {
  struct Case {
    const char* label;
    const char* key;
    const char* level;
    int32_t topoView;
  } cases[] = {
      {"named module", "topo_view", "verbose", kLogLevelVerbose},
      {"invalid level", "topo_view", "loud", kLogLevelOff},
      {"key differing in case", "Topo_View", "verbose", kLogLevelOff},
      {"unknown module", "no_such_module", "verbose", kLogLevelOff},
  };
  // Pins the size of the module table: adding or removing a module means changing this number too.
  EXPECT_EQ(kWBApplication_LogModuleCount, 70u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    wb::Ref<wb::Dictionary> logging = wb::Dictionary::create();
    logging->set(c.key, wb::MakeString(c.level));
    logging->set("wps_ui", wb::MakeNumber(1));  // not text: ignored
    EXPECT_EQ(WBApplication_ApplyLoggingDefault(logging.get()), kMXPStatus_NoError);
    // The cases run in one process without a reset between them, so the second also shows that the
    // verbose level left by the first is taken back.
    EXPECT_EQ(levelOf(gLogCategory_topo_view), c.topoView);
    EXPECT_EQ(levelOf(gLogCategory_wps_ui), kLogLevelOff);
  }
  // A value that is not a dictionary sets every module off.
  EXPECT_EQ(WBApplication_ApplyLoggingDefault(wb::MakeString("verbose").get()), kMXPStatus_NoError);
  EXPECT_EQ(levelOf(gLogCategory_topo_view), kLogLevelOff);
}

TEST_F(WBApplicationTest, CheckPrefsForcesVersionAndDropsAppSleepKeys) {
  // Starts from no version, an older number, a value of the wrong type and the right number; all
  // four must end as the number 1536.
  for (wb::ValuePtr before : {wb::ValuePtr(), wb::ValuePtr(wb::MakeNumber(12)), wb::ValuePtr(wb::MakeString("x")),
                              wb::ValuePtr(wb::MakeNumber(1536))}) {
    m_prefs->setValue("version", before.get());
    m_prefs->setValue("WBDisabledAppSleep", wb::MakeBoolean(true).get());
    m_prefs->setValue("NSAppSleepDisabled", wb::MakeBoolean(true).get());
    WBApplication_CheckPrefs(*m_prefs);
    wb::ValuePtr version = m_prefs->copyValue("version");
    // Stops the test here if the version is missing or still text, because the next line
    // dereferences the number.
    ASSERT_TRUE(version && version->asNumber());
    EXPECT_EQ(version->asNumber()->int64Value(), 1536);
    EXPECT_FALSE(m_prefs->copyValue("WBDisabledAppSleep"));
    EXPECT_FALSE(m_prefs->copyValue("NSAppSleepDisabled"));
  }
}

TEST_F(WBApplicationTest, DontCheckForUpdatesStartsNoCheck) {
  // Atomic because the check runs on a detached thread while the test reads the count.
  std::atomic<int> checks{0};
  LaunchUpdateCheck_SetCheckFunction([&](SUUFlags, wb::Dictionary*) {
    checks.fetch_add(1);
    return false;
  });
  m_prefs->setValue("dontCheckForUpdates", wb::MakeBoolean(true).get());
  EXPECT_FALSE(WBApplication_StartLaunchUpdateCheck(*m_prefs));
  // That nothing happens can only be shown by waiting a while; 50 ms is the time given to a check
  // that should not have started.
  Clock_SleepFor(std::chrono::milliseconds(50));
  EXPECT_EQ(checks.load(), 0);

  m_prefs->setValue("dontCheckForUpdates", wb::MakeBoolean(false).get());
  EXPECT_TRUE(WBApplication_StartLaunchUpdateCheck(*m_prefs));
  // Polls for up to 200 times 10 ms, about two seconds, and leaves the loop as soon as the check
  // has run.
  for (int i = 0; i < 200 && checks.load() == 0; ++i) Clock_SleepFor(std::chrono::milliseconds(10));
  EXPECT_EQ(checks.load(), 1);
  // The installed function refers to the local counter, so it must be taken out before the test
  // returns.
  LaunchUpdateCheck_SetCheckFunction({});
}

TEST_F(WBApplicationTest, ResourceFolderPrefersTheInstalledTree) {
  QTemporaryDir prefix;
  ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
  const QString bin = prefix.path() + QStringLiteral("/bin");
  // With no share folder beside bin yet, the answer is the resources of the source tree.
  EXPECT_EQ(WBApplication_FindResourceFolder(bin), QStringLiteral(WB_SOURCE_DIR "/resources"));
  ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/wavebox-utility")));
  // An empty settings table is enough here, since the test looks at the path chosen and not at the
  // contents.
  QFile table(prefix.path() + QStringLiteral("/share/wavebox-utility/") + QString::fromUtf8(kSettingsTable_ResourceFile));
  ASSERT_TRUE(table.open(QIODevice::WriteOnly));
  table.close();
  // The expected path is a cleaned one: "bin/../share" must come back without the "bin/.." step.
  EXPECT_EQ(WBApplication_FindResourceFolder(bin), QDir::cleanPath(prefix.path() + QStringLiteral("/share/wavebox-utility")));
}

TEST_F(WBApplicationTest, TheAppearanceIsDarkForEveryWindow) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  WBApplication_SetDarkAppearance(app);
  QWidget later;  // a window made afterwards takes it too
  const QPalette colours = later.palette();
  // Lightness runs from 0 to 255, so below 80 is clearly dark, and the texts checked next must be
  // above 200. Disabled text has to be darker than enabled text, or the two states would look
  // alike.
  for (QPalette::ColorRole background : {QPalette::Window, QPalette::Base, QPalette::Button}) {
    EXPECT_LT(colours.color(background).lightness(), 80) << background;
  }
  for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    EXPECT_GT(colours.color(text).lightness(), 200) << text;
    EXPECT_LT(colours.color(QPalette::Disabled, text).lightness(), colours.color(text).lightness()) << text;
  }
  EXPECT_EQ(app->style()->name().toLower(), QStringLiteral("fusion"));
}

// Read by the quit guard at the moment of closing, so the test can change the answer after the
// guard is installed.
bool gMayQuit = false;

TEST_F(WBApplicationTest, ClosingWhileTooBusyDoesNothing) {
  EXPECT_TRUE(WBApplication_CanQuit(nullptr));
  // The guarded pointer becomes null when the window is destroyed, which is how the end of the
  // test sees the deletion.
  QPointer<WBTopoWindow> window = new WBTopoWindow();
  // Without this attribute an accepted close would merely hide the window.
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->setQuitGuard([] { return gMayQuit; });
  window->show();
  gMayQuit = false;
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  gMayQuit = true;
  EXPECT_TRUE(window->close());
  // Deletion on close is deferred to the event loop, which does not run here, so the pending
  // delete events are sent by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

}  // namespace
