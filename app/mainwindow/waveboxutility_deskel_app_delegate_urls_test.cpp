// The setup assistant's start and end through the application delegate:
// the retries while the main window or the topology view is missing (on
// the manual clock), the requests it drops, and the end's discovery steps.
#include "app/mainwindow/waveboxutility_deskel_app_delegate.h"
#include "app/mainwindow/waveboxutility_deskel_app_delegate_urls_test_support.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/uikit/sheets.h"
#include "app/uikit/uikit_test_support.h"
#include "host/prefs/preferences.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/runtime/clock.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A delegate with recording steps, a shown host window and a topology view
// controller that is set up (discovery not started) only when asked.
class AssistantStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_prefsFolder.isValid());
    m_prefs = std::make_unique<wb::Preferences>(m_prefsFolder.path().toStdString(), wb::kPreferences_ApplicationDomain,
                                                &m_center);
    m_steps.installIn(m_delegate);
    m_window.resize(800, 600);
    m_window.show();
  }
  void setUpTopology() {
    WBTopologyViewController::SetupOptions options;
    options.prefs = m_prefs.get();
    options.startDiscovery = [](TopoDiscovery*) {};
    m_topology->setup(&m_delegate, options);
  }
  void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }

  ManualClock m_clock;
  QTemporaryDir m_prefsFolder;
  wb::NotificationCenter m_center;
  std::unique_ptr<wb::Preferences> m_prefs;
  RecordingURLAssistantSteps m_steps;
  // Goes after the topology view controller, which tells it at its end.
  WaveboxUtilityDeskelAppDelegate m_delegate;
  QWidget m_window;
  std::unique_ptr<WBTopologyViewController> m_topology = std::make_unique<WBTopologyViewController>(&m_window);
};

TEST_F(AssistantStartTest, WaitsForTheWindowThenForTheTopologyViewEveryTenthOfASecond) {
  m_delegate.startAssistantWithMAC("02:00:00:00:01:01");
  settle();  // no window: tried again on each pass
  EXPECT_TRUE(m_steps.assistantsStarted.empty());
  m_delegate.setMainWindow(&m_window, m_topology.get());
  settle();  // the window is there, the view is not set up: 0.1 s later
  m_clock.advance(std::chrono::milliseconds(99));
  settle();
  EXPECT_TRUE(m_steps.assistantsStarted.empty());
  m_clock.advance(std::chrono::milliseconds(1));
  settle();
  EXPECT_TRUE(m_steps.assistantsStarted.empty());
  setUpTopology();
  m_clock.advance(std::chrono::milliseconds(100));
  SpinMainLoopPollingUntil([&] { return !m_steps.assistantsStarted.empty(); });
  EXPECT_EQ(m_steps.assistantsStarted, Strings{"02:00:00:00:01:01"});
  EXPECT_EQ(m_steps.discoverySteps, Strings{"pause"});
  EXPECT_TRUE(m_delegate.runningAssistant());
  EXPECT_TRUE(m_delegate.userInteractedWithApp());
  ASSERT_TRUE(m_delegate.assistantController());
  EXPECT_EQ(m_delegate.assistantController()->hostWindow(), &m_window);
}

// Requests while an assistant runs or a sheet is up, and texts that are no
// MAC address, start nothing, now or later.
TEST_F(AssistantStartTest, DropsRequestsWhileBusyAndTextsThatAreNoMACAddress) {
  setUpTopology();
  m_delegate.setMainWindow(&m_window, m_topology.get());
  for (const char* text : {"", "not a mac", "02:00:00:00:01", "02:00:00:00:01:01\n"}) {
    m_delegate.startAssistantWithMAC(text);
  }
  m_delegate.startAssistantWithMAC("02:00:00:00:01:01");
  m_delegate.startAssistantWithMAC("02:00:00:00:01:02");
  m_clock.advance(std::chrono::seconds(1));
  settle();
  EXPECT_EQ(m_steps.assistantsStarted, Strings{"02:00:00:00:01:01"});

  // The assistant ends; a sheet on the main window now holds requests off.
  m_delegate.assistantController()->assistantCompleteWithResult(kMXPStatus_Cancelled);
  settle();
  ASSERT_FALSE(m_delegate.runningAssistant());
  RecordingSheetPresenter sheets;
  auto* sheet = new QDialog(&m_window);
  NSWindowModalSheetCompat::beginSheetModalForSheetWindow(&m_window, sheet);
  m_delegate.startAssistantWithMAC("02:00:00:00:01:03");
  m_clock.advance(std::chrono::seconds(1));
  settle();
  EXPECT_EQ(m_steps.assistantsStarted, Strings{"02:00:00:00:01:01"});
  NSWindowModalSheetCompat::endSheetModalForSheetWindow(&m_window, sheet);
  m_delegate.startAssistantWithMAC("02:00:00:00:01:03");
  EXPECT_EQ(m_steps.assistantsStarted, (Strings{"02:00:00:00:01:01", "02:00:00:00:01:03"}));
}

// The end releases the controller, clears runningAssistant, tells the
// engine of the base station the setup replaced and restarts discovery.
TEST_F(AssistantStartTest, TheEndReportsTheReplacedBaseStationAndRestartsDiscovery) {
  setUpTopology();
  m_delegate.setMainWindow(&m_window, m_topology.get());
  struct Case {
    const char* what;
    MXPStatus result;
    const char* removedMAC;  // null: none replaced
    Strings steps;
  };
  const Case cases[] = {
      {"success replacing one", kMXPStatus_NoError, "02:00:00:00:00:09", {"pause", "removed 02:00:00:00:00:09", "restart"}},
      {"cancelled", kMXPStatus_Cancelled, nullptr, {"pause", "restart"}},
  };
  for (const Case& c : cases) {
    m_steps.discoverySteps.clear();
    m_delegate.startAssistantWithMAC("02:00:00:00:01:01");
    QPointer<WaveboxAssistantController> controller = m_delegate.assistantController();
    ASSERT_TRUE(controller) << c.what;
    if (c.removedMAC) {
      wb::Ref<wb::Dictionary> removed = wb::Dictionary::create();
      removed->set("raMA", wb::MakeString(c.removedMAC));
      controller->setRemovedBaseStation(removed.get());
    }
    controller->assistantCompleteWithResult(c.result);
    EXPECT_TRUE(m_delegate.runningAssistant()) << c.what;  // told in the next pass
    settle();
    EXPECT_FALSE(m_delegate.runningAssistant()) << c.what;
    EXPECT_FALSE(m_delegate.assistantController()) << c.what;
    EXPECT_FALSE(controller) << c.what;
    EXPECT_EQ(m_steps.discoverySteps, c.steps) << c.what;
  }
}

}  // namespace
