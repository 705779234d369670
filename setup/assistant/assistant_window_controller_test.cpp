// The assistant's window controller: which parameters open a window, the
// window as a sheet on a host, its end told to its delegate in the next
// pass of the main loop, and its helpers over scan records.
#include "setup/assistant/assistant_window_controller.h"

#include "setup/assistant/assistant_window_test_support.h"

#include <QCoreApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Keeps the results in the order they arrive, so a test sees both how often the window told its
// end and with which status.
class RecordingAssistantDelegate : public WaveboxAssistantControllerDelegate {
 public:
  std::vector<MXPStatus> results;
  void waveboxAssistantCompleteResult(WaveboxAssistantController*, MXPStatus status) override {
    results.push_back(status);
  }
};

// The members are destroyed in reverse order: the window goes first, while the network and the
// delegate it points to still exist.
struct Opened {
  ScriptedHostNetwork network;
  RecordingAssistantDelegate delegate;
  std::unique_ptr<WaveboxAssistantController> window;

  explicit Opened(const char* key, QWidget* host = nullptr) {
    wb::Ref<wb::Dictionary> params = wb::Dictionary::create();
    // The MAC address key takes a string and any other key an empty dictionary, which is enough
    // for the factory, as it tests for presence. The key "hostWindow" thus fills the parameters
    // without naming a target.
    if (key) params->set(key, std::string(key) == kWaveboxAssistantParam_DeviceMACAddr
                                  ? wb::ValuePtr(wb::MakeString("02:81:00:00:00:01"))
                                  : wb::ValuePtr(wb::Dictionary::create()));
    AssistantViewControllerServices services;
    services.fronts = [](AssistantCallbackUIDelegate*) { return std::make_unique<ScriptedEngineFronts>(); };
    services.network = &network;
    window = WaveboxAssistantController::controllerWithParametersDelegate(params.get(), &delegate, host,
                                                                          std::move(services));
  }
};

TEST(WaveboxAssistantController, OpensForAnyOfTheThreeTargetsOnly) {
  EXPECT_EQ(WaveboxAssistantController::controllerWithParametersDelegate(nullptr, nullptr), nullptr);
  EXPECT_EQ(Opened("hostWindow").window, nullptr);
  for (const char* key :
       {kWaveboxAssistantParam_BrowseRecord, kWaveboxAssistantParam_ScanRecord, kWaveboxAssistantParam_DeviceMACAddr}) {
    SCOPED_TRACE(key);
    Opened opened(key);
    ASSERT_TRUE(opened.window);
    EXPECT_TRUE(opened.window->isVisible());
    // The factory sizes the window from the view and resizeEvent keeps the view filling it, so the
    // sizes agree after the window is shown.
    EXPECT_EQ(opened.window->size(), opened.window->viewController()->size());
    // The assistant started: it is checking out the network.
    EXPECT_EQ(opened.window->viewController()->assistantUIController()->state(), kAssistantUIState_Recommending);
  }
}

TEST(WaveboxAssistantController, ASheetIsModalToItsHostWhichDoesNotOwnIt) {
  auto host = std::make_unique<QWidget>();
  host->resize(900, 700);
  host->show();
  Opened opened(kWaveboxAssistantParam_DeviceMACAddr, host.get());
  ASSERT_TRUE(opened.window);
  EXPECT_EQ(opened.window->hostWindow(), host.get());
  EXPECT_EQ(opened.window->windowModality(), Qt::WindowModal);
  ASSERT_TRUE(opened.window->windowHandle());
  EXPECT_EQ(opened.window->windowHandle()->transientParent(), host->windowHandle());
  // With no QObject parent the window is not deleted along with the host below; the transient
  // parent link carries no ownership.
  EXPECT_EQ(opened.window->parent(), nullptr);
  host.reset();  // the window outlives its host
  EXPECT_TRUE(opened.window->viewController());
}

TEST(WaveboxAssistantController, TheEndClosesTheWindowAndTellsTheDelegateInTheNextPass) {
  Opened opened(kWaveboxAssistantParam_DeviceMACAddr);
  ASSERT_TRUE(opened.window);
  opened.window->assistantCompleteWithResult(kMXPStatus_Cancelled);
  EXPECT_FALSE(opened.window->isVisible());
  // The window is already hidden, but the delegate call is a queued one: it waits for
  // processEvents() below.
  EXPECT_TRUE(opened.delegate.results.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.delegate.results, std::vector<MXPStatus>{kMXPStatus_Cancelled});
}

TEST(WaveboxAssistantController, TheCloseBoxCancelsTheAssistant) {
  Opened opened(kWaveboxAssistantParam_DeviceMACAddr);
  ASSERT_TRUE(opened.window);
  // close() sends a close event as the close box does; closeEvent turns it into a cancel, and the
  // single result below shows that the end is told once.
  opened.window->close();
  QCoreApplication::processEvents();
  // Nothing to rejoin: the cancelled assistant ends at once.
  EXPECT_EQ(opened.delegate.results, std::vector<MXPStatus>{kMXPStatus_Cancelled});
  EXPECT_FALSE(opened.window->isVisible());
}

TEST(WaveboxAssistantController, UniqueNamesTakeTheLastThreeOctetsOfTheBSSID) {
  // The empty BSSID keeps the separating space, as mid(9) of an empty string is empty.
  struct {
    const char* name;
    const char* bssid;
    const char* unique;
  } cases[] = {{"Wavebox Hub", "02:11:22:a3:4b:5c", "Wavebox Hub a34b5c"}, {"Hub", "", "Hub "}};
  for (const auto& c : cases) {
    EXPECT_EQ(WaveboxAssistantController::uniqueBaseStationNameWithBssid(c.name, c.bssid), c.unique);
  }
  // A null output pointer is answered with false before the record is looked at.
  EXPECT_FALSE(WaveboxAssistantController::isUnconfiguredBaseStationProductID(nullptr, nullptr));
}

}  // namespace
