/*
 * Sets up a wireless accessory by moving the host onto the accessory's own network, handing it a
 * configuration and bringing the host back to the destination network. The start call stores the
 * records and asks for the first join; updateSettingsAsync then starts a worker thread that finds
 * the password and waits for the link. The worker touches the controller only through steps posted
 * to the main thread, and the two share a small locked state. Link changes, join results, device
 * notifications and a timer drive the rest. Failures and success after the start meet in endSetup,
 * which reports once.
 */
#include "setup/controllers/pax_setup_controller.h"

#include "core/log/log.h"
#include "core/wifi/wifi_shim.h"
#include "core/wifi/wifi_utils.h"
#include "core/net/network_link_manager.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_suggestions.h"
#include "engines/configuration/bs_configuration_setup_options.h"
#include "host/runtime/clock.h"
#include "host/runtime/executor.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/assistant_texts.h"

#include <chrono>
#include <cstring>
#include <mutex>

WB_LOG_CATEGORY_DEFINE(pax_setup_controller, "pax_setup_controller", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::MakeString;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// Selectors that reportProgress hands to the delegates: the start goes with the destination
// network's name, the configuration without a text, the search with the accessory's new name.
constexpr uint32_t kProgress_SetupStarted = 5;
constexpr uint32_t kProgress_ConfigurationStarted = 24;
constexpr uint32_t kProgress_SearchingForAccessory = 7;

const Dictionary* _Dict(const Dictionary* dict, std::string_view key) {
  const Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

const String* _Str(const Dictionary* dict, std::string_view key) {
  const Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asString() : nullptr;
}

// On a missing dictionary or key, or a value that is no number, *out stays untouched. Callers that
// ignore the result set it to 0 first and rely on that.
bool _Int(const Dictionary* dict, std::string_view key, int64_t* out) {
  const Value* value = dict ? dict->get(key) : nullptr;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  if (!number) return false;
  *out = number->int64Value();
  return true;
}

// Adds a reference to the same object instead of copying it; the const_cast is there because
// Ref<T> holds a non-const pointer.
template <class T>
Ref<T> _Retain(const T* value) {
  return Ref<T>::retain(const_cast<T*>(value));
}

// A copy for the log: every key that names a password, at any depth, left out.
Ref<Dictionary> _CopyWithoutPasswords(const Dictionary* dict) {
  Ref<Dictionary> copy = Dictionary::create();
  if (!dict) return copy;
  // The test is a case-sensitive search inside the key, so "Password" matches anywhere in a longer
  // key. Keys that are not strings are kept, and nested dictionaries go through the same filter.
  for (const Dictionary::Entry& entry : *dict) {
    const String* key = entry.key->asString();
    if (key && (key->view().find("Password") != std::string_view::npos ||
                key->view().find("PSK") != std::string_view::npos))
      continue;
    const Dictionary* inner = entry.value->asDictionary();
    copy->set(entry.key, inner ? Ref<Value>(_CopyWithoutPasswords(inner)) : entry.value);
  }
  return copy;
}

// The window's code: groups of 3, 2 and 3 ASCII digits joined by hyphens.
bool _IsSetupCode(const std::string& code) {
  // The length is tested first, so that the fixed indexes 3 and 6 exist. "123-45-678" passes with
  // its hyphens at 3 and 6; "12-345-678" fails because index 3 holds a digit.
  if (code.size() != 10 || code[3] != '-' || code[6] != '-') return false;
  for (size_t i = 0; i < code.size(); ++i)
    if (i != 3 && i != 6 && (code[i] < '0' || code[i] > '9')) return false;
  return true;
}

const char* _YesNo(bool flag) { return flag ? "Yes" : "No"; }

const char* _DeviceKindName(int kind) {
  static const char* const kNames[] = {"Unknown", "Base Station", "Vanto Sonacast Device", "Pax Sonacast Device",
                                       "Pax Device"};
  // The bound 4 is the last index of kNames and has to move with the table.
  return kind >= 0 && kind <= 4 ? kNames[kind] : "?";
}

}  // namespace

// What the worker shares with the main thread: the two semaphores (the
// user's answer to the password question, the link on the accessory's
// network) and the end that wakes both.
struct WBPaxSetupController::WorkerState {
  // The condition is waited on with this lock. Flags are set and tested under it, so an event that
  // comes before the worker waits is still seen.
  std::mutex lock;
  ClockCondition changed;
  bool passwordAnswered = false;  // guarded by lock
  Ref<String> password;           // guarded by lock; never logged
  bool linkedOnAccessory = false; // guarded by lock
  // Once set it is not cleared; a new start makes a new WorkerState instead.
  bool finished = false;          // guarded by lock; the setup ended or the controller went

  // Called by endSetup and by the destructor. It wakes both of the worker's waits, which then
  // return without posting a further step.
  void finish() {
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    changed.notifyAll();
  }
};

// The weak pointer is locked on the main thread, right before the step, and the strong reference
// lives until the step returns. A step whose controller has gone is dropped. Steps may arrive
// after the setup ended, so they test m_setupEnded themselves.
void WBPaxSetupController::onMain(std::weak_ptr<WBPaxSetupController> weak,
                                  std::function<void(WBPaxSetupController&)> step) {
  MainLoop_Post([weak = std::move(weak), step = std::move(step)] {
    if (std::shared_ptr<WBPaxSetupController> controller = weak.lock()) step(*controller);
  });
}

// The background part of the configuration: the accessory check, the
// destination password and the wait for the accessory's network.
void WBPaxSetupController::runWorker(std::shared_ptr<WorkerState> state, std::weak_ptr<WBPaxSetupController> weak,
                                     Ref<Dictionary> accessory, Ref<Dictionary> destination, bool checkAccessoryKind) {
  // An accessory that supports Kestrel but not the first Pax configuration needs the user's
  // consent. This worker ends here; the alert's first button starts another one with the check
  // switched off.
  if (checkAccessoryKind && !WiFiUtils::scanInfoSupportsPaxConfigV1(accessory.get()) &&
      WiFiUtils::scanInfoSupportsKestrel(accessory.get())) {
    onMain(weak, [](WBPaxSetupController& c) { c.showAddAccessoryAlert(); });
    return;
  }
  WB_LOG(pax_setup_controller, kLogLevelTrace, "acquireDestinationNetworkPassword\n");
  Ref<String> password;
  bool enterprise = false;
  // A network that is not secure skips this whole block and goes on with a null password.
  if (WiFiUtils::networkIsSecureSecModeIsEnterprise(destination.get(), nullptr, &enterprise)) {
    // Enterprise security needs more than the single password this setup can pass on, so the setup
    // ends before the user is asked for one.
    if (enterprise) {
      WB_LOG(pax_setup_controller, kLogLevelError, "### ERROR: Destination network has Enterprise security.\n");
      onMain(weak, [](WBPaxSetupController& c) { c.endSetup(kMXPStatus_SRPFailed); });
      return;
    }
    password = WiFiUtils::getNetworkPassword(destination.get());
    // An empty stored password counts as none, and the user is asked.
    if (!password || password->empty()) {
      onMain(weak, [](WBPaxSetupController& c) { c.askUserForNetworkPassword(); });
      // This wait has no deadline, since the user may take as long as needed. Only an answer or
      // finish() ends it, and the loop tests the flags again after each wake-up.
      std::unique_lock<std::mutex> guard(state->lock);
      while (!state->passwordAnswered && !state->finished) state->changed.wait(guard);
      // The end is tested before the answer is used: if both came, the end wins and no
      // configuration is made.
      if (state->finished) {
        WB_LOG(pax_setup_controller, kLogLevelTrace, "setup ended while waiting for the password\n");
        return;
      }
      // Taken while the lock is still held, because the main thread writes this field under it.
      // The lock is released before the logging and posting below.
      password = state->password;
      guard.unlock();
      // callbackAskUserForPasswordResultPasswordRemember accepts a null or empty password with a
      // good status; it is refused here, as a secured network cannot be joined with it.
      if (!password || password->empty()) {
        WB_LOG(pax_setup_controller, kLogLevelError,
               "### ERROR: Network is secure, but _destinationNetworkPassword is zero length!\n");
        onMain(weak, [](WBPaxSetupController& c) { c.endSetup(kMXPStatus_SRPFailed); });
        return;
      }
    }
  }
  // Posted before the wait for the link, so that the configured device is there when startTapset
  // is posted after it.
  onMain(weak, [password](WBPaxSetupController& c) { c.createTapsetDeviceConfiguration(password); });

  WB_LOG(pax_setup_controller, kLogLevelTrace, "_joinTargetSWAPCompleteSemaphore - WAITING\n");
  bool linked = false;
  {
    std::unique_lock<std::mutex> guard(state->lock);
    // The join was asked for when the setup started, so the link may already be up; the predicate
    // is then true at once. The deadline counts from here, and the time the user took for the
    // password does not use it up.
    state->changed.waitUntil(guard,
                             Clock_DeadlineAfter(std::chrono::seconds(WBPaxSetupController::kAccessoryLinkTimeoutSeconds)),
                             [&] { return state->linkedOnAccessory || state->finished; });
    if (state->finished) return;
    // Copied under the lock, so the step posted below works with the value this wait ended on.
    // False means the deadline passed.
    linked = state->linkedOnAccessory;
  }
  WB_LOG(pax_setup_controller, kLogLevelTrace, "_joinTargetSWAPCompleteSemaphore - DONE\n");
  onMain(weak, [linked](WBPaxSetupController& c) { c.startTapset(linked); });
}

// --- Creation and release ---

std::shared_ptr<WBPaxSetupController> WBPaxSetupController::setupController() {
  // Ownership by shared_ptr is required: weakSelf(), on which the observers, timers and posted
  // steps depend, yields nothing for an object that is not shared.
  auto controller = std::make_shared<WBPaxSetupController>();
  WB_LOG(pax_setup_controller, kLogLevelTrace, "setupController: %p\n", static_cast<void*>(controller.get()));
  return controller;
}

WBPaxSetupController::WBPaxSetupController() = default;

// The worker must be told to finish before the join, otherwise a thread waiting for the password
// would block the release for good. Observers and timer go first, so that none of them starts new
// work. No delegate is told of a setup that ends this way.
WBPaxSetupController::~WBPaxSetupController() {
  if (m_linkUpOnDestinationNetworkTimer) DispatchTimer_Cancel(m_linkUpOnDestinationNetworkTimer);
  stopObservingAll();
  if (m_worker) m_worker->finish();
  for (std::thread& thread : m_workerThreads) thread.join();  // woken above; none waits for the main thread
  m_tapsetDevice.reset();  // stops a run still going
}

// The base class provides weak_from_this, hence the cast. During destruction the result is empty,
// and callbacks built from it do nothing.
std::weak_ptr<WBPaxSetupController> WBPaxSetupController::weakSelf() {
  return std::static_pointer_cast<WBPaxSetupController>(weak_from_this().lock());
}

// --- Phases 1 and 2 ---

MXPStatus WBPaxSetupController::setupFromAutoguessRecommendationWithOptions(const Dictionary* recommendation,
                                                                             const Dictionary* options) {
  // The errors up to the network name check are only returned, not reported through endSetup; no
  // observer has been added and no join asked for by then.
  if (!recommendation || !options) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### setup without recommendation or options\n");
    return kMXPStatus_SRPFailed;
  }
  m_autoGuessRecommendationDict = _Retain(recommendation);
  m_setupOptionsDict = _Retain(options);
  // Options can carry passwords, so a filtered copy is logged.
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Setup Options: %@\n", _CopyWithoutPasswords(options).get());
  const String* name = _Str(options, kBSAutoGuessSetupOptionKey_BaseName);
  const Dictionary* destination = _Dict(options, kBSAutoGuessSetupOptionKey_SourceNetwork);
  const Dictionary* accessory = _Dict(options, kBSAutoGuess_UnconfiguredNetwork);
  // Each of these is needed later: the name goes to the accessory, the destination record is used
  // for the rejoin and the accessory record for the first join.
  if (!name || name->empty() || !destination || !accessory) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### setup options lack the name, the destination or the accessory\n");
    return kMXPStatus_SRPFailed;
  }
  m_postConfigTargetDeviceFriendlyName = _Retain(name);
  m_destinationNetworkScanRecord = _Retain(destination);
  m_targetPaxDeviceScanRecord = _Retain(accessory);
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Destination Network Scan Record: %@\n", destination);
  const String* ssid = WiFiUtils::scanInfoNetworkName(destination);
  if (!ssid) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### destination record without a network name\n");
    return kMXPStatus_SRPFailed;
  }
  // Later steps use this name without a null test, which the check above allows.
  m_destinationNetworkSSID = _Retain(ssid);

  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  // A second start would otherwise leave the earlier observer registered with its token lost.
  stopObserving(&m_linkObserver);
  // Observing begins before the join is asked for, so that a quick link-up is not missed. The
  // sender is null, which takes notifications from any sender; linkChangeNotification picks out
  // the awaited network by name.
  m_linkObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiShim_LinkChangeNotification, nullptr, MainThreadExecutor(), [weak](const wb::Notification& note) {
        if (auto self = weak.lock()) self->linkChangeNotification(note);
      });
  // Automatic joining is switched off so that the system does not move the host to a known network
  // while it should stay on the accessory's. endSetup switches it on again.
  WiFiUtils::sharedInstance()->setAutoJoinState(false);
  // Needed before the join, because linkUpOnSWAP uses m_worker without a null test. It also marks
  // the setup as started for updateSettingsAsync.
  m_worker = std::make_shared<WorkerState>();
  if (MXPStatus status = joinTargetSWAP()) return status;
  return reportProgress(kProgress_SetupStarted, m_destinationNetworkSSID->str().c_str());
}

MXPStatus WBPaxSetupController::joinTargetSWAP() {
  // Set before the join, since linkChangeNotification drops what it hears while nothing is
  // awaited.
  m_waitingForLinkState = kWaitingForAccessoryLink;
  const String* name = WiFiUtils::scanInfoNetworkName(m_targetPaxDeviceScanRecord.get());
  WB_LOG(pax_setup_controller, kLogLevelTrace, "joinTargetSWAP: %s\n", name ? name->str().c_str() : "");
  // The null password fits the accessory's network being joined without one. The call returns
  // before the link is up; success shows in linkChangeNotification, not in this status.
  MXPStatus status = WiFiUtils::sharedInstance()->joinNetworkWithScanInfoAsyncPasswordRememberChoice(
      m_targetPaxDeviceScanRecord.get(), nullptr, 1);
  if (status) WB_LOG(pax_setup_controller, kLogLevelError, "### join of the accessory's network: %#m\n", status);
  return status;
}

// Second call of the sequence, after a start that got as far as creating the worker state. It
// returns at once; the outcome reaches the delegates through endSetup.
MXPStatus WBPaxSetupController::updateSettingsAsync() {
  if (!m_worker) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### updateSettingsAsync before the setup was started\n");
    return kMXPStatus_NotInitialized;
  }
  startWorker(true);
  reportProgress(kProgress_ConfigurationStarted, nullptr);
  return kMXPStatus_NoError;
}

// Runs once for the normal case and again, with checkAccessoryKind false, after the user chose to
// add the accessory anyway. Finished threads stay in m_workerThreads until the destructor joins
// them.
void WBPaxSetupController::startWorker(bool checkAccessoryKind) {
  if (m_setupEnded) return;
  // std::thread copies these arguments, so the worker owns its references however the members
  // change later. It gets a weak pointer, since a strong one would keep the controller alive for
  // as long as a wait lasts.
  m_workerThreads.emplace_back(runWorker, m_worker, weakSelf(), m_targetPaxDeviceScanRecord,
                               m_destinationNetworkScanRecord, checkAccessoryKind);
}

// Delegates get a null dictionary when there is no text.
MXPStatus WBPaxSetupController::reportProgress(uint32_t selector, const char* stringParameter) {
  Ref<Dictionary> params;
  if (stringParameter) {
    params = Dictionary::create();
    params->set(kBSAssistantProgressKey_StringParameter, MakeString(stringParameter));
  }
  std::shared_ptr<WBPaxSetupController> self = weakSelf().lock();  // a delegate may let go of it
  bool told = false;
  // The loop goes over a snapshot, so a delegate may change the list from inside its call. Members
  // are weak, and one that has gone is skipped.
  for (const auto& member : m_paxSetupDelegates.snapshot()) {
    std::shared_ptr<SetupUIDelegate> delegate = member.lock();
    if (!delegate || !delegate->implements(SetupUIDelegate::Operation::ProgressUpdated)) continue;
    delegate->setupProgressUpdatedStatusParamDictForController(selector, kMXPStatus_NoError, params.get(), this);
    told = true;
  }
  // Tells whether a delegate heard the step. The start call returns this status to its caller,
  // while the other callers drop it.
  return told ? kMXPStatus_NoError : kMXPStatus_ConversionFailed;
}

// --- Phase 3, main-thread steps ---

void WBPaxSetupController::showAddAccessoryAlert() {
  if (m_setupEnded) return;
  if (!m_presenter) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### no presenter for the accessory alert: taken as refused\n");
    return endSetup(kMXPStatus_Cancelled);
  }
  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  m_presenter->presentAlert(AssistantText_Localized("kAddDomokitAccessoryTitle"),
                            AssistantText_Localized("kAddDomokitAccessoryMessage"),
                            {AssistantText_Localized("kAddDomokitAccessoryAddAnyway"), AssistantText_Localized("kCancel")},
                            [weak](int button) {
                              // The alert may outlive the controller, so the answer is dropped if
                              // the weak pointer no longer locks.
                              std::shared_ptr<WBPaxSetupController> self = weak.lock();
                              if (!self) return;
                              // Buttons are counted in the order of the list above: 0 is "add
                              // anyway", and anything else cancels.
                              if (button == 0) self->startWorker(false);
                              else self->endSetup(kMXPStatus_Cancelled);
                            });
}

// The worker is waiting for the answer, so each way out must either lead to
// callbackAskUserForPasswordResultPasswordRemember or end the setup, which wakes it.
void WBPaxSetupController::askUserForNetworkPassword() {
  if (m_setupEnded) return;
  // Remembered for logSummary, which names the user instead of the keychain as the password's
  // source.
  m_promptedUserForDestinationWiFiPSK = true;
  AssistantCallbackUIDelegate* delegate = uiDelegate();
  // With this starting value, a missing delegate and one that does not implement the question take
  // the same failure path below.
  MXPStatus status = kMXPStatus_NotHandled;
  if (delegate && delegate->implements(AssistantCallbackUIDelegate::Operation::AskUserForPassword))
    status = delegate->callbackAskUserForPasswordParamForController(kAssistantCallbackPassword_Network,
                                                                    m_destinationNetworkSSID.get(), this);
  // The delegate may answer from inside the call. If that answer was a cancel, the setup has
  // already ended and must not be ended again with another status.
  if (status != kMXPStatus_NoError && !m_setupEnded) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### the destination password cannot be asked for: %#m\n", status);
    endSetup(kMXPStatus_SRPFailed);
  }
}

void WBPaxSetupController::callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const String* password,
                                                                            int32_t) {
  // An answer that comes after the end, for example after a timeout, changes nothing.
  if (m_setupEnded || !m_worker) return;
  if (status == kMXPStatus_NoError) {
    WB_LOG(pax_setup_controller, kLogLevelTrace, "Successfully obtained destination network password from user.\n");
    std::lock_guard<std::mutex> guard(m_worker->lock);
    // The password is set before the flag and under the same lock, so the worker cannot see the
    // flag without it. Null is passed on and refused by the worker.
    m_worker->password = _Retain(password);
    m_worker->passwordAnswered = true;
    m_worker->changed.notifyAll();
    return;
  }
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Did NOT get destination network password from user\n");
  // One ending for the cancel: it reports once and wakes the waiting worker,
  // which then ends without starting the framework.
  endSetup(kMXPStatus_PromptCancelled);
}

void WBPaxSetupController::createTapsetDeviceConfiguration(Ref<String> password) {
  if (m_setupEnded) return;
  const Dictionary* record = _Dict(m_autoGuessRecommendationDict.get(), kBSAutoGuess_UnconfiguredNetwork);
  // The recommendation's own record of the accessory is preferred; the one from the options serves
  // when the recommendation has none.
  m_tapsetDevice = TapsetDevice::deviceWithScanRecord(record ? record : m_targetPaxDeviceScanRecord.get());
  if (!m_tapsetDevice) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### no accessory device for the scan record\n");
    return endSetup(kMXPStatus_SRPFailed);
  }
  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  // The handler posts the question and returns 0 at once. The code itself comes later through
  // trySetupCode, so the device is not held up while the user types.
  m_tapsetDevice->setPromptForSetupCodeHandler([weak](uint32_t flags) {
    onMain(weak, [flags](WBPaxSetupController& c) { c.promptForSetupCode(flags); });
    return 0;
  });
  // Kept because the host needs the same password for its own return to the destination network.
  m_destinationNetworkPassword = password;
  Ref<Dictionary> config = Dictionary::create();
  config->set(kTapsetKey_WiFiSSID, m_destinationNetworkSSID);
  // The key is left out for an open network, so the accessory is not given an empty password.
  if (password && !password->empty()) config->set(kTapsetKey_WiFiPSK, password);
  config->set(kTapsetKey_Name, m_postConfigTargetDeviceFriendlyName);
  const String* speaker = _Str(m_setupOptionsDict.get(), kBSAutoGuessSetupOptionKey_SonacastPassword);
  if (speaker && !speaker->empty()) config->set(kTapsetKey_PlayPassword, _Retain(speaker));
  m_tapsetDevice->setConfiguration(config);
  // The accessory is looked for on the destination network after it took the configuration, and
  // the host has to be back there first. The device therefore pauses after applying, until
  // linkUpOnDestinationAP calls resumePostConfig.
  m_tapsetDevice->setPausesAfterApply(true);
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Config dict: %@\n", _CopyWithoutPasswords(config.get()).get());
}

// The worker's last step. The device exists unless createTapsetDeviceConfiguration ended the
// setup.
void WBPaxSetupController::startTapset(bool linked) {
  if (m_setupEnded || !m_tapsetDevice) return;
  if (!linked) {
    WB_LOG(pax_setup_controller, kLogLevelError,
           "### ERROR: Did not successfully join target device SWAP. Hit %d sec timeout\n", kAccessoryLinkTimeoutSeconds);
    return endSetup(kMXPStatus_TimedOut);
  }
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Successfully joined target device SWAP\n");
  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  auto& center = wb::NotificationCenter::Default();
  // Both observers are limited to this device as sender and are added before start(), so that the
  // first progress and an immediate stop are heard.
  m_progressObserver = center.addObserver(kTapsetDeviceProgressNotification, m_tapsetDevice.get(), MainThreadExecutor(),
                                          [weak](const wb::Notification& note) {
                                            if (auto self = weak.lock()) self->handleTapsetProgress(note);
                                          });
  m_stoppedObserver = center.addObserver(kTapsetDeviceStoppedNotification, m_tapsetDevice.get(), MainThreadExecutor(),
                                         [weak](const wb::Notification& note) {
                                           if (auto self = weak.lock()) self->handleTapsetStopped(note);
                                         });
  m_tapsetDevice->start();
}

void WBPaxSetupController::promptForSetupCode(uint32_t flags) {
  if (m_setupEnded || !m_tapsetDevice) return;
  if (!m_presenter) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### no presenter for the setup code: the accessory is stopped\n");
    // The device is stopped without calling endSetup here; handleTapsetStopped ends the setup with
    // the error the device gives as its reason.
    m_tapsetDevice->stop();
    return;
  }
  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  m_presenter->presentSetupCodeWindow(
      (flags & kTapsetSetupCodeFlag_Retry) != 0,
      [weak](const std::string& code) {
        std::shared_ptr<WBPaxSetupController> self = weak.lock();
        // The window can be answered late, so both the controller and its device are looked up
        // again at that moment.
        if (!self || !self->m_tapsetDevice) return;
        if (!_IsSetupCode(code)) {
          WB_LOG(pax_setup_controller, kLogLevelError, "### a setup code not of the form 000-00-000 is not passed on\n");
          // A malformed code ends the run instead of showing the window again.
          return self->m_tapsetDevice->stop();
        }
        self->m_tapsetDevice->trySetupCode(code);
      },
      [weak] {
        std::shared_ptr<WBPaxSetupController> self = weak.lock();
        // Closing the window without a code stops the device, and the end again comes by way of
        // handleTapsetStopped.
        if (self && self->m_tapsetDevice) self->m_tapsetDevice->stop();
      });
}

// --- Phase 4 ---

const char* WBPaxSetupController::progressName(int64_t value) {
  switch (value) {
    case 1: return "Start";
    case 2: return "Final";
    case 3: return "Error";
    case 10: return "Search for pre-config device";
    case 20: return "Authenticating pre-config device";
    case 30: return "Applying configuration to device";
    case 40: return "Applied configuration to device";
    case 50: return "Searching for post-config device";
    case 60: return "Performing post-config check of device";
    case 70: return "Performed post-config check of device";
    case 100: return "Configuration complete";
    default: return "?";
  }
}

// Two values matter for the sequence: the applied configuration starts the host's way back, and
// the search after it is reported to the delegates. The others are only logged.
void WBPaxSetupController::handleTapsetProgress(const wb::Notification& note) {
  int64_t value = 0;
  if (!_Int(note.userInfo.get(), kTapsetKey_Progress, &value)) return;
  // Read before it is overwritten, because the cases below compare the new value with the one
  // before it.
  const int64_t previous = m_lastHeardTapsetProgressNotification;
  m_lastHeardTapsetProgressNotification = value;
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Tapset progress: %s\n", progressName(value));
  switch (value) {
    case kTapsetProgress_SearchPostConfig:
      reportProgress(kProgress_SearchingForAccessory, m_postConfigTargetDeviceFriendlyName->str().c_str());
      break;
    case kTapsetProgress_Applied:
      // Only a step up to "applied" starts the rejoin. With 30 before and 40 now it runs; a second
      // 40 finds 40 as the previous value and is ignored, so one notification does not start two
      // joins and two timers.
      if (previous < kTapsetProgress_Applied) handleTapsetProgressAppliedConfigurationToDevice(note.userInfo.get());
      else WB_LOG(pax_setup_controller, kLogLevelTrace, "Ignoring duplicate %s\n", progressName(value));
      break;
    case kTapsetProgress_Search:
      // A search heard after a later stage, such as 10 after 20, means that the device began
      // again. It goes on by itself, so this is only noted.
      if (previous >= 11) WB_LOG(pax_setup_controller, kLogLevelTrace, "RETRY: Tapset backed up states\n");
      break;
    default:
      WB_LOG(pax_setup_controller, kLogLevelTrace, "Unhandled: %s\n", progressName(value));
      break;
  }
}

// The accessory has its configuration and the device is paused. This brings the host back to the
// destination network, with three ways on: the link comes up, the join reports a wrong password,
// or the timer fires.
void WBPaxSetupController::handleTapsetProgressAppliedConfigurationToDevice(const Dictionary* userInfo) {
  if (m_setupEnded) return;
  // From here linkChangeNotification compares names with the destination record instead of the
  // accessory's.
  m_waitingForLinkState = kWaitingForDestinationLink;
  std::weak_ptr<WBPaxSetupController> weak = weakSelf();
  stopObserving(&m_joinObserver);
  // Added before the join is asked for, so that its result cannot come unheard.
  m_joinObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_JoinCompleteNotification, nullptr, MainThreadExecutor(), [weak](const wb::Notification& note) {
        if (auto self = weak.lock()) self->joinDestinationAPDone(note);
      });
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Asking WiFiUtils to join destination network: %s\n",
         m_destinationNetworkSSID->str().c_str());
  ++m_destinationJoinsStarted;
  MXPStatus status = WiFiUtils::sharedInstance()->joinNetworkWithNameAsyncPasswordRememberChoice(
      m_destinationNetworkSSID.get(), m_destinationNetworkPassword.get(), kJoinNetworkRememberChoice_Remember);
  // A join that fails at once does not end the setup here; the link may still come up, and if it
  // does not, the timer below ends the wait.
  if (status) WB_LOG(pax_setup_controller, kLogLevelError, "### join of the destination network: %#m\n", status);
  // Limits the wait for the destination link. The handle also serves as a marker: while it is set,
  // a timeout still counts.
  m_linkUpOnDestinationNetworkTimer =
      DispatchTimer_Create(MainThreadExecutor(), std::chrono::seconds(kDestinationLinkTimeoutSeconds), ClockDuration(0),
                           [weak] {
                             if (auto self = weak.lock()) self->joinDestinationNetworkTimeoutFired();
                           });
  const Dictionary* response = _Dict(userInfo, kTapsetKey_Response);
  // The accessory's answer is kept for targetBaseInfoDict, which hands it to the delegates at the
  // end.
  if (response) m_accessoryResponseDict = _Retain(response);
}

// Hears one join result and then stops listening. The link itself is followed separately by
// linkChangeNotification, and either of the two may come first.
void WBPaxSetupController::joinDestinationAPDone(const wb::Notification& note) {
  stopObserving(&m_joinObserver);
  int64_t status = 0;
  if (!_Int(note.userInfo.get(), kWiFiUtils_OSStatusKey, &status)) return;
  if (status == kMXPStatus_NoError) {
    m_destinationNetworkPasswordAccepted = true;
  } else if (status == kMXPStatus_AuthRequired) {
    WB_LOG(pax_setup_controller, kLogLevelError, "### ERROR: Incorrect destination network password for %s\n",
           m_destinationNetworkSSID->str().c_str());
    // A wrong password will not get better by waiting, so the setup ends now instead of at the
    // timeout.
    endSetup(kMXPStatus_SRPFailed);
  } else {
    // Other failures are only logged; the link may still come up before the timer ends the setup.
    WB_LOG(pax_setup_controller, kLogLevelError, "### ERROR: %#m\n", static_cast<MXPStatus>(status));
  }
}

// Turns link changes into steps of the setup, but only while a link is awaited. Between reaching
// the accessory's network and the applied configuration nothing is awaited, and changes are
// ignored.
void WBPaxSetupController::linkChangeNotification(const wb::Notification& note) {
  const Dictionary* link = note.userInfo.get();
  if (m_waitingForLinkState == kWaitingForNothing || !link) return;
  WB_LOG(pax_setup_controller, kLogLevelTrace, "linkDict: %@\n", link);
  // Stays 0 when the key is missing, which is then treated as a link that is down.
  int64_t state = 0;
  _Int(link, kNetworkLinkManager_LinkChangeKey_LinkState, &state);
  const String* name = _Str(link, kNetworkLinkManager_LinkChangeKey_WiFiName);
  if (state != 1) {
    WB_LOG(pax_setup_controller, kLogLevelTrace, "Link Down\n");
    return;
  }
  if (!name) return;
  WB_LOG(pax_setup_controller, kLogLevelTrace, "Link Up on SSID: %s\n", name->str().c_str());
  const Dictionary* awaited = m_waitingForLinkState == kWaitingForAccessoryLink ? m_targetPaxDeviceScanRecord.get()
                                                                                : m_destinationNetworkScanRecord.get();
  const String* expected = WiFiUtils::scanInfoNetworkName(awaited);
  WB_LOG(pax_setup_controller, kLogLevelTrace, "eWaitingForLinkState: %d\n", m_waitingForLinkState);
  // A link-up on another network is no failure: the host may pass through one on its way. If
  // "Home" comes up while the accessory's network is awaited, the wait goes on until the right
  // name or the timeout.
  if (!expected || expected->str() != name->str()) {
    WB_LOG(pax_setup_controller, kLogLevelTrace, "ERROR: Currently associated to: %s, expected: %s\n",
           name->str().c_str(), expected ? expected->str().c_str() : "");
    return;
  }
  if (m_waitingForLinkState == kWaitingForAccessoryLink) linkUpOnSWAP();
  else linkUpOnDestinationAP();
}

// Lets the worker go on to startTapset. If the worker has not reached its wait yet, the flag stays
// set and it passes straight through.
void WBPaxSetupController::linkUpOnSWAP() {
  {
    std::lock_guard<std::mutex> guard(m_worker->lock);
    m_worker->linkedOnAccessory = true;
    m_worker->changed.notifyAll();
  }
  m_successfullyEstablishedLinkOnTargetDeviceSWAP = true;
  // Later link changes are ignored until the configuration has been applied.
  m_waitingForLinkState = kWaitingForNothing;
}

// The host is back on its network, so the timeout is called off and the paused device may look for
// the accessory there. The setup is not over yet; it ends when the device stops.
void WBPaxSetupController::linkUpOnDestinationAP() {
  if (m_linkUpOnDestinationNetworkTimer) DispatchTimer_Cancel(m_linkUpOnDestinationNetworkTimer);
  // The empty handle also stops a timeout that was already on its way to the main thread, as
  // joinDestinationNetworkTimeoutFired returns on it.
  m_linkUpOnDestinationNetworkTimer.reset();
  // This was the last link the setup waits for.
  stopObserving(&m_linkObserver);
  if (m_tapsetDevice) m_tapsetDevice->resumePostConfig();
  // The link is up on the network this setup asked to rejoin: the join took
  // the password, though its result may still be on its way (and a setup
  // that ends first hears it no more).
  m_destinationNetworkPasswordAccepted = true;
  m_successfullyEstablishedLinkOnDestinationAP = true;
  m_waitingForLinkState = kWaitingForNothing;
}

void WBPaxSetupController::joinDestinationNetworkTimeoutFired() {
  // An empty handle means that the link came up or the setup ended before this call got its turn.
  if (!m_linkUpOnDestinationNetworkTimer) return;
  DispatchTimer_Cancel(m_linkUpOnDestinationNetworkTimer);
  m_linkUpOnDestinationNetworkTimer.reset();
  if (m_successfullyEstablishedLinkOnDestinationAP) return;
  WB_LOG(pax_setup_controller, kLogLevelError,
         "### ERROR: Did not successfully join destination network. Hit %d sec timeout.\n",
         kDestinationLinkTimeoutSeconds);
  endSetup(kMXPStatus_TimedOut);
}

// --- Phase 5 ---

void WBPaxSetupController::handleTapsetStopped(const wb::Notification& note) {
  int64_t error = 0;
  _Int(note.userInfo.get(), kTapsetKey_ReasonError, &error);
  endSetup(static_cast<MXPStatus>(error));
}

// The common end for success, failure and cancel, on the main thread. It can be called again: the
// clean-up repeats, but m_setupEnded lets the delegates be told and the summary be written only
// the first time.
void WBPaxSetupController::endSetup(MXPStatus status) {
  WB_LOG(pax_setup_controller, kLogLevelTrace, "endSetup: %#m\n", status);
  std::shared_ptr<WBPaxSetupController> self = weakSelf().lock();  // a delegate may let go of it
  // Observers go first, so that stopping the device at the end does not come back through
  // handleTapsetStopped.
  stopObservingAll();
  if (m_linkUpOnDestinationNetworkTimer) DispatchTimer_Cancel(m_linkUpOnDestinationNetworkTimer);
  m_linkUpOnDestinationNetworkTimer.reset();
  // Wakes a worker that still waits for a password or a link. Its thread is joined in the
  // destructor, not here, so the main thread does not block.
  if (m_worker) m_worker->finish();
  if (!m_setupEnded) {
    // Set before the delegates are called: one of them may cause another endSetup from inside its
    // call, which must not report again.
    m_setupEnded = true;
    // Built once, so that all delegates get the same dictionary.
    Ref<Dictionary> info = targetBaseInfoDict();
    for (const auto& member : m_paxSetupDelegates.snapshot()) {
      std::shared_ptr<SetupUIDelegate> delegate = member.lock();
      if (!delegate || !delegate->implements(SetupUIDelegate::Operation::SetupComplete)) continue;
      WB_LOG(pax_setup_controller, kLogLevelTrace, "setupCompleteWithResult: %#m\n", status);
      delegate->setupCompleteWithResultBaseStationInfoForController(status, info.get(), this);
    }
    logSummary(status);
  }
  // Undoes the switch made at the start. This accessor's result is tested for null, as the end may
  // come when there is no shared instance to restore.
  if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->setAutoJoinState(true);
  // The device is stopped but kept, since this call may come from one of its own notifications;
  // the destructor releases it.
  if (m_tapsetDevice) m_tapsetDevice->stop();
}

// Describes the setup for the completion call, also after a failure. Parts that were not reached
// are left out, such as the accessory's response before the configuration was applied. The radio
// dictionary is always present, though it may be empty.
Ref<Dictionary> WBPaxSetupController::targetBaseInfoDict() const {
  Ref<Dictionary> info = Dictionary::create();
  const Value* recommendation =
      m_autoGuessRecommendationDict ? m_autoGuessRecommendationDict->get(kBSAutoGuess_Recommendation) : nullptr;
  if (recommendation) info->set(kBSAutoGuess_Recommendation, _Retain(recommendation));
  if (m_autoGuessRecommendationDict) info->set(kSetupBaseStationInfoKey_RecommendationInfo, m_autoGuessRecommendationDict);
  if (m_targetPaxDeviceScanRecord) info->set(kSetupBaseStationInfoKey_BrowseRecord, m_targetPaxDeviceScanRecord);
  Ref<Dictionary> radio = Dictionary::create();
  if (m_destinationNetworkSSID) radio->set("raNm", m_destinationNetworkSSID);
  info->set(kSetupBaseStationInfoKey_RadioInfo, radio);
  if (m_accessoryResponseDict) info->set(kSetupBaseStationInfoKey_PaxAccessoryResponse, m_accessoryResponseDict);
  return info;
}

// Writes the state at the end as one block of "label: value" lines. Passwords appear only as known
// or assigned, never as text.
void WBPaxSetupController::logSummary(MXPStatus status) {
  const Dictionary* accessory = m_targetPaxDeviceScanRecord.get();
  const Dictionary* destination = m_destinationNetworkScanRecord.get();
  auto text = [](const String* s) { return s ? s->str() : std::string(); };
  Ref<String> friendly = WiFiUtils::scanInfoFriendlyName(accessory);
  const String* speaker = _Str(m_setupOptionsDict.get(), kBSAutoGuessSetupOptionKey_SonacastPassword);
  // The member is filled by createTapsetDeviceConfiguration, so a setup that ended earlier shows
  // "No" even if the user was asked.
  const bool passwordKnown = m_destinationNetworkPassword && !m_destinationNetworkPassword->empty();
  std::string summary;
  auto line = [&summary](const std::string& label, const std::string& value) {
    summary += label + ": " + value + "\n";
  };
  line("Accessory kind", _DeviceKindName(WiFiUtils::scanInfoDeviceKind(accessory)));
  line("Accessory friendly name", text(friendly.get()));
  line("Accessory network", text(WiFiUtils::scanInfoNetworkName(accessory)));
  line("Accessory BSSID", text(WiFiUtils::scanInfoBSSIDStr(accessory)));
  line("Assigned name", text(m_postConfigTargetDeviceFriendlyName.get()));
  line("Speaker password assigned", _YesNo(speaker && !speaker->empty()));
  line("Destination network", text(m_destinationNetworkSSID.get()));
  line("Destination BSSID", text(WiFiUtils::scanInfoBSSIDStr(destination)));
  line("Destination secured", _YesNo(WiFiUtils::networkIsSecureSecModeIsEnterprise(destination, nullptr, nullptr)));
  line("Destination password known",
       passwordKnown ? std::string("Yes (") + (m_promptedUserForDestinationWiFiPSK ? "User" : "Keychain") + ")" : "No");
  line("Last progress", progressName(m_lastHeardTapsetProgressNotification));
  line("Link on accessory network", _YesNo(m_successfullyEstablishedLinkOnTargetDeviceSWAP));
  line("Link on destination network", _YesNo(m_successfullyEstablishedLinkOnDestinationAP));
  line("Destination password accepted", _YesNo(m_destinationNetworkPasswordAccepted));
  line("Result", std::to_string(status));
  // Kept in the member as well, so the summary is there even when the log level hides the line
  // below.
  m_summary = summary;
  WB_LOG(pax_setup_controller, kLogLevelTrace, "\n****************************************\n%s****************************************\n",
         summary.c_str());
}

// A token of 0 means that nothing is observed. Resetting it here lets the clean-up run repeatedly
// without removing an observer twice.
void WBPaxSetupController::stopObserving(wb::NotificationObserverToken* token) {
  if (*token) wb::NotificationCenter::Default().removeObserver(*token);
  *token = 0;
}

void WBPaxSetupController::stopObservingAll() {
  stopObserving(&m_progressObserver);
  stopObserving(&m_stoppedObserver);
  stopObserving(&m_linkObserver);
  stopObserving(&m_joinObserver);
}
