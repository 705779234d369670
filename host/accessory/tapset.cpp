/*
 * Plays an accessory setup run on a thread of its own, following a script instead of talking to
 * hardware. A device and its thread share one Run, whose lock guards the fields that both sides
 * use after the start. The device's methods only store a value or raise a flag and wake the
 * thread; the thread reads these at fixed points and posts its phases as notifications. Handler
 * and configuration must be in place by the time the run reaches the step that reads them, so they
 * are normally set before start.
 */
#include "host/accessory/tapset.h"

#include "host/hostlog/host_log.h"
#include "host/notify/notification_center.h"
#include "host/runtime/clock.h"

#include <mutex>
#include <span>
#include <thread>

namespace {

std::mutex g_scriptLock;
TapsetScript g_script;  // guarded by g_scriptLock

// The returned pointer borrows the string inside the dictionary, so the caller must keep the
// dictionary alive while using it. A null dictionary, a missing key and a value that is not a
// string all give null.
const std::string* _Text(const wb::Dictionary* dict, std::string_view key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? &text->str() : nullptr;
}

}  // namespace

void TapsetSimulation_SetScript(const TapsetScript& script) {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  g_script = script;
}

TapsetScript TapsetSimulation_Script() {
  std::lock_guard<std::mutex> lock(g_scriptLock);
  return g_script;
}

// Held by shared_ptr from both the device and the thread's closure, so the state outlives a device
// released while its run is still going.
struct TapsetDevice::Run {
  const void* sender = nullptr;  // the device, as the notifications' sender
  std::mutex lock;
  ClockCondition changed;
  SetupCodeHandler handler;                 // guarded by lock
  wb::Ref<wb::Dictionary> configuration;    // guarded by lock; immutable
  std::optional<std::string> offeredCode;   // guarded by lock
  bool pauses = false;                      // guarded by lock
  bool started = false;                     // guarded by lock
  bool ended = false;                       // guarded by lock
  bool stopRequested = false;               // guarded by lock
  bool resumed = false;                     // guarded by lock
  std::thread thread;                       // set by start, joined by the device

  // Called without the lock held: an observer that calls back into the device on this thread would
  // otherwise deadlock on the non-recursive mutex.
  void post(int64_t progress, wb::Ref<wb::Dictionary> response = nullptr) {
    wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
    info->set(kTapsetKey_Progress, wb::MakeNumber(progress));
    if (response) info->set(kTapsetKey_Response, response);
    wb::NotificationCenter::Default().post(kTapsetDeviceProgressNotification, sender, info);
  }
  void end(MXPStatus error) {
    wb::Ref<wb::Dictionary> info = wb::Dictionary::create();
    if (error != kMXPStatus_NoError) info->set(kTapsetKey_ReasonError, wb::MakeNumber(error));
    wb::NotificationCenter::Default().post(kTapsetDeviceStoppedNotification, sender, info);
    // The flag is raised after the notification is posted, so an observer called during the post
    // still reads ended() as false.
    std::lock_guard<std::mutex> guard(lock);
    ended = true;
  }
  bool stopping() {
    std::lock_guard<std::mutex> guard(lock);
    return stopRequested;
  }
  // Asks for the code until the accessory's own is given: false when the
  // run was stopped meanwhile or no one can be asked.
  bool authenticate(const std::string& expected) {
    uint32_t flags = 0;
    for (;;) {
      SetupCodeHandler ask;
      {
        std::lock_guard<std::mutex> guard(lock);
        ask = handler;
        // Cleared before asking, so a wrong code is not compared again and a code offered before
        // the question is dropped. Clearing after the call would lose a code that the handler
        // gives from within it.
        offeredCode.reset();
      }
      if (!ask) {
        HostLog_Failure("tapset: the accessory needs its setup code, but no handler is installed");
        return false;
      }
      // The lock is released here, so the handler may call trySetupCode directly. Its return value
      // is ignored.
      ask(flags);
      std::string code;
      {
        std::unique_lock<std::mutex> guard(lock);
        changed.waitUntil(guard, kClockDistantFuture, [&] { return stopRequested || offeredCode.has_value(); });
        // A stop wins over a code that arrived at the same time.
        if (stopRequested) return false;
        code = *offeredCode;
      }
      if (code == expected) return true;
      flags = kTapsetSetupCodeFlag_Retry;
    }
  }
  // The configured destination against the network the accessory reaches.
  MXPStatus checkDestination(const TapsetScript& script) {
    wb::Ref<wb::Dictionary> config;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Read only now, so a configuration set during the pause is the one checked. The copy is
      // immutable and can be read after the lock is released.
      config = configuration;
    }
    const std::string* ssid = _Text(config.get(), kTapsetKey_WiFiSSID);
    const std::string* psk = _Text(config.get(), kTapsetKey_WiFiPSK);
    // With no configuration there is no name either, which ends here as a wrong network.
    if (!ssid || (!script.networkName.empty() && *ssid != script.networkName)) {
      HostLog_Failure("tapset: the accessory cannot reach the configured network (%d)", kTapsetError_WrongNetwork);
      return kTapsetError_WrongNetwork;
    }
    std::optional<std::string> expected = script.networkPassword;
    if (!expected) {
      std::shared_ptr<wb::WiFiService> radio = script.radio ? script.radio : wb::WiFiService_Shared();
      std::string stored;
      auto bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ssid->data()), ssid->size());
      // When no password is found, expected stays empty and the network counts as open.
      if (radio && radio->findPassword(bytes, 1, &stored) == 0) expected = stored;
    }
    bool given = psk && !psk->empty();
    // Both sides must agree on whether there is a password before the texts are compared: "abc"
    // given for an open network is refused, and so is no password where one is expected.
    if (given != expected.has_value() || (given && *psk != *expected)) {
      HostLog_Failure("tapset: the configured network refused the accessory's password (%d)", kTapsetError_WrongPassword);
      return kTapsetError_WrongPassword;
    }
    return kMXPStatus_NoError;
  }

  void main(TapsetScript script) {
    post(kTapsetProgress_Search);
    if (stopping()) return end(kTapsetError_Stopped);
    post(kTapsetProgress_Authenticate);
    // A missing handler also ends the run with the stopped error, not only a real stop.
    if (!script.setupCode.empty() && !authenticate(script.setupCode)) return end(kTapsetError_Stopped);
    if (stopping()) return end(kTapsetError_Stopped);
    post(kTapsetProgress_Applying);
    // Posted at least once: a count of 0 or -2 still gives one post, 3 gives three.
    for (int i = 0; i < std::max(script.appliedRepeats, 1); ++i) post(kTapsetProgress_Applied, script.response);
    {
      std::unique_lock<std::mutex> guard(lock);
      // A resume that came before this point stays recorded, so the wait returns at once.
      if (pauses) changed.waitUntil(guard, kClockDistantFuture, [&] { return stopRequested || resumed; });
    }
    if (stopping()) return end(kTapsetError_Stopped);
    if (MXPStatus status = checkDestination(script)) return end(status);
    for (int64_t progress : {kTapsetProgress_SearchPostConfig, kTapsetProgress_PostConfigCheck,
                             kTapsetProgress_PostConfigChecked, kTapsetProgress_Complete}) {
      if (stopping()) return end(kTapsetError_Stopped);
      post(progress);
    }
    end(script.finalError);
  }
};

std::shared_ptr<TapsetDevice> TapsetDevice::deviceWithScanRecord(const wb::Dictionary* record) {
  if (!_Text(record, "SSID_STR")) return nullptr;
  wb::ValuePtr copy = wb::ValueDeepCopy(record, wb::Mutability::Immutable);
  // The copy keeps the record independent of later changes to the caller's dictionary.
  return std::shared_ptr<TapsetDevice>(new TapsetDevice(wb::Ref<wb::Dictionary>::retain(copy->asDictionary())));
}

TapsetDevice::TapsetDevice(wb::Ref<wb::Dictionary> record) : m_record(std::move(record)), m_run(std::make_shared<Run>()) {
  m_run->sender = this;
}

TapsetDevice::~TapsetDevice() {
  stop();
  if (!m_run->thread.joinable()) return;
  // A thread cannot join itself, and destroying a joinable std::thread would terminate the
  // process.
  if (m_run->thread.get_id() == std::this_thread::get_id())
    m_run->thread.detach();  // released from its own handler: the run holds its state
  else
    m_run->thread.join();
}

void TapsetDevice::setPromptForSetupCodeHandler(SetupCodeHandler handler) {
  std::lock_guard<std::mutex> guard(m_run->lock);
  m_run->handler = std::move(handler);
}

void TapsetDevice::trySetupCode(const std::string& code) {
  std::lock_guard<std::mutex> guard(m_run->lock);
  m_run->offeredCode = code;
  m_run->changed.notifyAll();
}

void TapsetDevice::setConfiguration(wb::Ref<wb::Dictionary> configuration) {
  wb::ValuePtr copy = wb::ValueDeepCopy(configuration.get(), wb::Mutability::Immutable);
  std::lock_guard<std::mutex> guard(m_run->lock);
  m_run->configuration = copy ? wb::Ref<wb::Dictionary>::retain(copy->asDictionary()) : nullptr;
}

void TapsetDevice::setPausesAfterApply(bool pauses) {
  std::lock_guard<std::mutex> guard(m_run->lock);
  m_run->pauses = pauses;
}

void TapsetDevice::start() {
  {
    std::lock_guard<std::mutex> guard(m_run->lock);
    if (m_run->started) return;
    // Set under the lock before the thread exists, so two simultaneous starts create only one
    // thread, and a stop from here on is seen at the run's first check.
    m_run->started = true;
  }
  std::shared_ptr<Run> run = m_run;
  m_run->thread = std::thread([run, script = TapsetSimulation_Script()] { run->main(script); });
}

void TapsetDevice::resumePostConfig() {
  std::lock_guard<std::mutex> guard(m_run->lock);
  m_run->resumed = true;
  m_run->changed.notifyAll();
}

void TapsetDevice::stop() {
  std::lock_guard<std::mutex> guard(m_run->lock);
  // A stop before the start is not remembered: a later start runs normally.
  if (!m_run->started || m_run->ended) return;
  m_run->stopRequested = true;
  m_run->changed.notifyAll();
}

wb::Ref<wb::Dictionary> TapsetDevice::configuration() const {
  std::lock_guard<std::mutex> guard(m_run->lock);
  return m_run->configuration;
}

bool TapsetDevice::started() const {
  std::lock_guard<std::mutex> guard(m_run->lock);
  return m_run->started;
}

bool TapsetDevice::ended() const {
  std::lock_guard<std::mutex> guard(m_run->lock);
  return m_run->ended;
}
