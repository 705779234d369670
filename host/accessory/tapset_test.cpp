/*
 * Runs simulated accessory setups from start to stop and checks what each one reports. A test sets
 * the script, makes a device from a scan record, attaches a recorder to that device's
 * notifications, and then starts the run, which reports from a thread of its own. The recorder and
 * the test thread share the recorder's mutex and latch. The main test walks a table of cases
 * through the pause at progress 40, and destroys the device to join its run before comparing
 * results.
 */
#include "host/accessory/tapset.h"

#include "host/notify/notification_center.h"
#include "host/runtime/bounded_test_wait.h"
#include "host/wifi/wifi_service_sim.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;

// What one device's run reported, gathered on the run's thread.
struct RunRecorder {
  std::mutex lock;
  std::vector<int64_t> progress;
  // Empty until a stop is reported. That keeps "still running" apart from a stop without an error,
  // which is stored as 0.
  std::optional<MXPStatus> stopped;
  int stoppedCount = 0;
  std::vector<uint32_t> codeFlags;
  // Starts true and is and-ed with each progress delivery, so a single delivery on the test's own
  // thread leaves it false for good.
  bool onOtherThread = true;
  // Counted down once for each progress or stop notification, after the fields are written, so a
  // woken waiter finds the new values.
  TestLatch changed;
  wb::NotificationObserverToken progressToken = 0, stoppedToken = 0;

  // Must be built before start(), or the first notifications are missed. Filtering on the device
  // pointer keeps other devices' notifications out of the record.
  explicit RunRecorder(const TapsetDevice* device) {
    std::thread::id test = std::this_thread::get_id();
    auto& center = wb::NotificationCenter::Default();
    progressToken = center.addObserver(kTapsetDeviceProgressNotification, device, {}, [this, test](const wb::Notification& note) {
      std::lock_guard<std::mutex> guard(lock);
      progress.push_back(note.userInfo->get(kTapsetKey_Progress)->asNumber()->int64Value());
      onOtherThread = onOtherThread && std::this_thread::get_id() != test;
      changed.countDown();
    });
    stoppedToken = center.addObserver(kTapsetDeviceStoppedNotification, device, {}, [this](const wb::Notification& note) {
      std::lock_guard<std::mutex> guard(lock);
      // A stop may come without user info or without the error key; both are recorded as 0.
      const wb::Value* error = note.userInfo ? note.userInfo->get(kTapsetKey_ReasonError) : nullptr;
      stopped = error ? static_cast<MXPStatus>(error->asNumber()->int64Value()) : 0;
      ++stoppedCount;
      changed.countDown();
    });
  }
  ~RunRecorder() {
    wb::NotificationCenter::Default().removeObserver(progressToken);
    wb::NotificationCenter::Default().removeObserver(stoppedToken);
  }
  // Waits for one more notification on each pass and then looks at the newest progress value only.
  // It suits a value the run rests on, such as 40 with the pause set. A value quickly followed by
  // another could be passed over. A stop seen before the value ends the wait with false.
  bool waitForProgress(int64_t value) {
    for (int seen = 0;; ++seen) {
      if (!changed.waitFor(seen + 1)) return false;
      std::lock_guard<std::mutex> guard(lock);
      if (!progress.empty() && progress.back() == value) return true;
      if (stopped) return false;
    }
  }
  bool waitForStop() {
    for (int seen = 0;; ++seen) {
      {
        // Looks before waiting, so a stop that was already recorded returns at once instead of
        // waiting for a notification that will not come.
        std::lock_guard<std::mutex> guard(lock);
        if (stopped) return true;
      }
      if (!changed.waitFor(seen + 1)) return false;
    }
  }
};

Ref<Dictionary> AccessoryRecord() {
  Ref<Dictionary> record = Dictionary::create();
  record->set("SSID_STR", MakeString("Speaker 51"));
  record->set("BSSID", MakeString("02:aa:bb:cc:dd:51"));
  return record;
}

// A null psk leaves the password key out altogether. The table relies on that: "CafeOpen" with no
// password completes, while "CafeOpen" with "x" ends in a wrong-password error.
Ref<Dictionary> Configuration(const char* ssid, const char* psk) {
  Ref<Dictionary> config = Dictionary::create();
  config->set(kTapsetKey_WiFiSSID, MakeString(ssid));
  if (psk) config->set(kTapsetKey_WiFiPSK, MakeString(psk));
  config->set(kTapsetKey_Name, MakeString("Kitchen"));
  return config;
}

std::shared_ptr<wb::SimulatedWiFiService> RadioWithStoredPassword() {
  Ref<Dictionary> fixture = Dictionary::create();
  Ref<Dictionary> passwords = Dictionary::create();
  passwords->set("HomeNet", MakeString("home-pass-1"));
  fixture->set("passwords", passwords);
  std::shared_ptr<wb::SimulatedWiFiService> radio;
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  EXPECT_EQ(wb::SimulatedWiFiService::Create(*fixture, &radio), 0);
  return radio;
}

const std::vector<int64_t> kWhole = {10, 20, 30, 40, 50, 60, 70, 100};
// The first four steps of the whole run. A run that resumes and then fails to join adds nothing
// after 40, so its list is the same as that of a run stopped at the pause.
const std::vector<int64_t> kToApplied = {10, 20, 30, 40};

struct Case {
  const char* name;
  std::string setupCode;                  // the accessory's
  std::vector<std::string> codesGiven;    // answers to the handler, in order
  const char* ssid;
  const char* psk;
  std::string scriptNetwork;
  std::optional<std::string> scriptPassword;
  // The first two wait for progress 40 before acting. StopWhileAsked acts as soon as the setup
  // code handler has been called, and its run gets no further than 20.
  enum { Resume, StopAtPause, StopWhileAsked } atPause;
  MXPStatus finalError;
  std::vector<int64_t> progress;
  MXPStatus stopped;
  std::vector<uint32_t> flags;
};

TEST(TapsetSimulation, RunsFollowTheFrameworkRules) {
  // With a wrong code first, the handler is called with flags 0 and answers "111-11-111", then is
  // called again with the retry flag and answers "123-45-678". In the last row finalError comes
  // after the full progress list, so reaching 100 does not by itself mean success.
  const Case cases[] = {
      {"stored password, no code", "", {}, "HomeNet", "home-pass-1", "", {}, Case::Resume, 0, kWhole, 0, {}},
      {"wrong code, then the right one", "123-45-678", {"111-11-111", "123-45-678"}, "HomeNet", "home-pass-1", "",
       {}, Case::Resume, 0, kWhole, 0, {0, kTapsetSetupCodeFlag_Retry}},
      {"open network", "", {}, "CafeOpen", nullptr, "", {}, Case::Resume, 0, kWhole, 0, {}},
      {"open network given a password", "", {}, "CafeOpen", "x", "", {}, Case::Resume, 0, kToApplied,
       kTapsetError_WrongPassword, {}},
      {"wrong network name", "", {}, "HomeNet", "home-pass-1", "Office", {}, Case::Resume, 0, kToApplied,
       kTapsetError_WrongNetwork, {}},
      {"wrong password", "", {}, "HomeNet", "guess", "", {}, Case::Resume, 0, kToApplied, kTapsetError_WrongPassword, {}},
      {"scripted password", "", {}, "Office", "office-pass", "Office", "office-pass", Case::Resume, 0, kWhole, 0, {}},
      {"stop at the pause", "", {}, "HomeNet", "home-pass-1", "", {}, Case::StopAtPause, 0, kToApplied,
       kTapsetError_Stopped, {}},
      {"stop while the code is asked", "123-45-678", {}, "HomeNet", "home-pass-1", "", {}, Case::StopWhileAsked, 0,
       {10, 20}, kTapsetError_Stopped, {0}},
      {"stops with an error", "", {}, "HomeNet", "home-pass-1", "", {}, Case::Resume, kMXPStatus_ConnectionFailed,
       kWhole, kMXPStatus_ConnectionFailed, {}},
  };
  std::shared_ptr<wb::SimulatedWiFiService> radio = RadioWithStoredPassword();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TapsetScript script;
    script.setupCode = c.setupCode;
    script.networkName = c.scriptNetwork;
    script.networkPassword = c.scriptPassword;
    script.radio = radio;
    script.finalError = c.finalError;
    // The script is shared by the whole simulation, so it is set before this case's device is
    // made.
    TapsetSimulation_SetScript(script);

    std::shared_ptr<TapsetDevice> device = TapsetDevice::deviceWithScanRecord(AccessoryRecord().get());
    ASSERT_TRUE(device);
    RunRecorder recorder(device.get());
    TestLatch asked;
    std::vector<std::string> answers = c.codesGiven;
    // The handler gets a plain pointer, so it holds no reference that would keep the device alive
    // past device.reset().
    TapsetDevice* raw = device.get();
    device->setPromptForSetupCodeHandler([&, raw](uint32_t flags) {
      {
        // The lock is dropped before trySetupCode, because the notification observers take the
        // same mutex and would deadlock if one ran on this thread inside that call.
        std::lock_guard<std::mutex> guard(recorder.lock);
        recorder.codeFlags.push_back(flags);
      }
      // With no answers left the handler returns without giving a code, which leaves the run
      // waiting; the StopWhileAsked case depends on this.
      if (!answers.empty()) {
        raw->trySetupCode(answers.front());
        answers.erase(answers.begin());
      }
      asked.countDown();
      return 0;
    });
    device->setConfiguration(Configuration(c.ssid, c.psk));
    device->setPausesAfterApply(true);
    device->start();

    if (c.atPause == Case::StopWhileAsked) {
      ASSERT_TRUE(asked.waitFor(1));
      device->stop();
    } else {
      ASSERT_TRUE(recorder.waitForProgress(40));
      EXPECT_FALSE(device->ended());  // paused until told to go on
      if (c.atPause == Case::Resume) device->resumePostConfig();
      else device->stop();
    }
    ASSERT_TRUE(recorder.waitForStop());
    device->stop();  // after the end: nothing more
    device.reset();  // joins the run
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.progress, c.progress);
    EXPECT_EQ(recorder.stopped, c.stopped);
    EXPECT_EQ(recorder.stoppedCount, 1);
    EXPECT_EQ(recorder.codeFlags, c.flags);
    EXPECT_TRUE(recorder.onOtherThread);
  }
  TapsetSimulation_SetScript(TapsetScript());
}

TEST(TapsetSimulation, ReleasingARunningDeviceStopsItsRun) {
  TapsetSimulation_SetScript(TapsetScript());
  std::shared_ptr<TapsetDevice> device = TapsetDevice::deviceWithScanRecord(AccessoryRecord().get());
  RunRecorder recorder(device.get());
  device->setConfiguration(Configuration("CafeOpen", nullptr));
  device->setPausesAfterApply(true);
  device->start();
  ASSERT_TRUE(recorder.waitForProgress(40));
  // The run is paused here, so only the release can end it. The recorder is still subscribed, and
  // the stop is already recorded when reset() returns, so no wait is needed.
  device.reset();
  std::lock_guard<std::mutex> guard(recorder.lock);
  EXPECT_EQ(recorder.stopped, kTapsetError_Stopped);
}

TEST(TapsetSimulation, NeedsARecordWithANetworkName) {
  EXPECT_FALSE(TapsetDevice::deviceWithScanRecord(nullptr));
  // An empty dictionary is refused just like a null record.
  EXPECT_FALSE(TapsetDevice::deviceWithScanRecord(Dictionary::create().get()));
}

}  // namespace
