/*
 * Collects what the host knows about nearby base stations and Wi-Fi networks, feeds it to the
 * recommendation engine and passes progress and result to a delegate. A run starts a browse and,
 * if no scan list is at hand, a Wi-Fi scan; the end of either calls startAutoGuessIfReady, which
 * waits for both. The input is put together on its own thread from deep copies and posted to the
 * main loop, where startGuess calls the engine. Engine reports return through
 * autoGuessProgressCallback. Two status values and the token m_autoGuessThreadCancelled decide
 * whether a late call may still act.
 */
#include "setup/controllers/autoguess_controller.h"

#include "core/log/log.h"
#include "core/platform/config_change_logs.h"
#include "core/platform/localized_strings.h"
#include "core/platform/named_thread.h"
#include "core/wifi/wifi_utils.h"
#include "device/discovery/bs_utilities.h"
#include "device/discovery/mxp_browser_session.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/autoguess/bs_autoguess_input.h"
#include "setup/controllers/front_values.h"
#include "host/prefs/preferences.h"
#include "host/runtime/executor.h"
#include "host/runtime/main_loop.h"

#include <chrono>

WB_LOG_CATEGORY_DEFINE(autoguess_controller, "autoguess_controller", kLogLevelNotice, 0);

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::String;
using wb::Value;

namespace {

// The time allowed for a first record, not an upper bound on the browse. Each named update or
// removal moves the timer to a quiet period from that moment: a record after 3 s with kLongQuiet
// ends the browse at 8 s, if nothing else comes.
constexpr auto kBrowseLimit = std::chrono::seconds(15);
constexpr auto kShortQuiet = std::chrono::seconds(2);
constexpr auto kLongQuiet = std::chrono::seconds(5);

// Engine progress selectors 3 to 15 and the step each shows; 0: none.
constexpr int32_t kUISelectorOfEngineSelector[] = {
    kAutoGuessUISelector_Browsing,         0, kAutoGuessUISelector_Joining,  0, kAutoGuessUISelector_WaitingForBase, 0,
    kAutoGuessUISelector_Searching,        0, 0,
    kAutoGuessUISelector_ExaminingRestoreProfile,  // 12
    kAutoGuessUISelector_ExaminingOtherBases,      // 13
    kAutoGuessUISelector_ExaminingNewBase,         // 14
    kAutoGuessUISelector_Initializing,             // 15
};

// Selector 3 is entry 0 and selector 15 is entry 12, the last. Anything outside gives 0, just like
// the entries that mark the end of a step, so progressUpdated treats an unlisted selector as an
// end. The test for values below 3 keeps the unsigned subtraction from wrapping.
int32_t _UISelectorForEngineSelector(uint32_t selector) {
  if (selector < 3 || selector - 3 >= std::size(kUISelectorOfEngineSelector)) return 0;
  return kUISelectorOfEngineSelector[selector - 3];
}


// Null counts as empty, so a step reported once without a text and once with "" is the same step
// to progressUpdated.
bool _SameText(const String* a, const String* b) {
  return (a ? a->str() : std::string()) == (b ? b->str() : std::string());
}

// Takes a share in a string that a dictionary owns, so it stays valid when the dictionary goes.
// Null and values of another type give null, which lets callers pass the result of a lookup
// straight in.
Ref<String> _Retained(const Value* value) {
  return value && value->asString() ? Ref<String>::retain(const_cast<String*>(value->asString())) : nullptr;
}

}  // namespace

// Called before the input thread starts, so that AutoGuessController_CopyInput on that thread has
// no need to ask WiFiUtils for anything.
void AutoGuessController_AddHostWiFi(AutoGuessInputSources* sources) {
  WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
  sources->wifiOn = wifi && wifi->waveboxIsOn();
  sources->preferredNetworks = wifi ? wifi->getPreferredNetworks(false) : nullptr;
  sources->association = nullptr;
  // wifiOn can only be true with a non-null `wifi`, which is why the pointer is not tested again.
  // The association stays null unless the host is on an infrastructure network.
  if (sources->wifiOn && wifi->isCurrentlyAssociatedToAnInfrastructureNetwork(nullptr))
    sources->association = wifi->getCurrentAssociationInfo();
}

// Runs on the input thread and reads `sources`, the stored preferences and the configuration log
// files, not the controller. Facts that are not known are left out of the dictionary. The browsed
// base stations are the exception: their key is set in any case, with an empty array if there are
// none.
Ref<Dictionary> AutoGuessController_CopyInput(const AutoGuessInputSources& sources) {
  auto input = Dictionary::create();
  if (wb::ValuePtr ids = wb::Preferences::Standard().copyDomainValue(wb::kPreferences_ApplicationDomain,
                                                                     kAutoGuessController_ConfiguredWaveboxIDsKey)) {
    input->set(kBSAutoGuessContext_HostPrevConfiguredWaveboxIDs, ids);
  }
  Ref<Dictionary> logs = ConfigChangeLogs::configChangeLogFiles();
  if (logs && !logs->empty()) input->set(kBSAutoGuessContext_HostPrevConfigFiles, logs);
  if (!sources.wifiOn) input->set(kBSAutoGuessContext_HostNotUsingWireless, wb::MakeBoolean(true));
  input->set(kBSAutoGuessContext_HostHasPreferredNetworkSupport, wb::MakeBoolean(true));
  if (sources.preferredNetworks) input->set(kBSAutoGuessContext_HostPreferredNetworks, sources.preferredNetworks);
  input->set(kBSAutoGuessContext_HostBrowsedBaseStations, sources.browsedBases ? sources.browsedBases : Array::create());
  // A chosen device is passed on only together with a MAC address, and by one record: if the
  // browse and the scan both found it, the browse record wins.
  if (sources.macAddress) {
    if (sources.targetBrowseRecord) {
      input->set(kBSAutoGuessContext_ChosenUnconfiguredBrowseRecord, sources.targetBrowseRecord);
    } else if (sources.targetScanRecord) {
      input->set(kBSAutoGuessContext_ChosenUnconfiguredScanRecord, sources.targetScanRecord);
    }
  }
  // With Wi-Fi off, neither the scan list nor the association goes in, even if the caller of the
  // run supplied a list.
  if (sources.wifiOn) {
    if (sources.scanInfos && !sources.scanInfos->empty()) {
      // The copy has mutable containers of its own, so a change made to the list in the input does
      // not reach the list in `sources`.
      wb::ValuePtr copy = wb::ValueDeepCopy(sources.scanInfos.get(), wb::Mutability::MutableContainers);
      input->set(kBSAutoGuessContext_HostScannedNetworks, copy);
    }
    if (sources.association) input->set(kBSAutoGuessContext_HostCurrentWirelessAssociation, sources.association);
  }
  return input;
}

// The object has to be owned by a shared_ptr. Otherwise weak_from_this gives an expired pointer,
// and the browse timer and the input thread's result would find no controller to act on.
std::shared_ptr<AutoGuessController> AutoGuessController::create() { return std::make_shared<AutoGuessController>(); }

// Each engine step runs only if the one before succeeded. A failure is logged and the object
// exists all the same. The engine receives the plain `this` pointer for its progress reports,
// which is why startGuess makes the controller hold itself for as long as a guess runs.
AutoGuessController::AutoGuessController() : m_browsedBases(Dictionary::create()) {
  MXPStatus status = BSAutoGuess_Create(&m_guessContext);
  if (status == kMXPStatus_NoError)
    status = BSAutoGuess_SetAssistantCallback(m_guessContext, assistantCallback(), assistantCallbackRefcon());
  if (status == kMXPStatus_NoError)
    status = BSAutoGuess_SetProgressCallback(m_guessContext, autoGuessProgressCallback, this);
  if (status != kMXPStatus_NoError)
    WB_LOG(autoguess_controller, kLogLevelError, "### recommendation engine not ready: %#m\n", status);
  // Added even when the engine steps above failed, because the destructor removes the suite
  // without asking.
  wb::Preferences::Standard().addSuite(kAutoGuessController_AssistantDefaultsSuite);
}

AutoGuessController::~AutoGuessController() {
  // Tells an input thread that has not begun gathering to give up. If it is past that check, its
  // posted result finds the weak pointer expired and is dropped.
  if (m_autoGuessThreadCancelled) m_autoGuessThreadCancelled->store(true);
  if (m_browseReadyTimer) DispatchTimer_Cancel(m_browseReadyTimer);
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  center.removeObserver(m_scanObserver);
  center.removeObserver(m_txtUpdatedObserver);
  center.removeObserver(m_txtRemovedObserver);
  // The session is released only after its browse has stopped without an error; the same rule
  // holds in stopHailnetBrowser.
  if (m_mxpBrowserSession && MXPBrowserSession_StopBrowse(m_mxpBrowserSession) == kMXPStatus_NoError)
    MXPBrowserSession_Release(m_mxpBrowserSession);
  // No guess runs: the controller keeps itself alive while one does.
  if (m_guessContext) BSAutoGuess_Release(m_guessContext);
  wb::Preferences::Standard().removeSuite(kAutoGuessController_AssistantDefaultsSuite);
}

// m_statusLock covers single reads and writes of the two status values. It does not make a pair
// consistent: startAutoGuessIfReady reads them one after the other and takes the lock twice.
int32_t AutoGuessController::wifiScanStatus() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return m_wifiScanStatus;
}

int32_t AutoGuessController::hailnetBrowseStatus() const {
  std::lock_guard<std::mutex> lock(m_statusLock);
  return m_hailnetBrowseStatus;
}

void AutoGuessController::setWiFiScanStatus(int32_t status) {
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_wifiScanStatus = status;
}

void AutoGuessController::setHailnetBrowseStatus(int32_t status) {
  std::lock_guard<std::mutex> lock(m_statusLock);
  m_hailnetBrowseStatus = status;
}

// --- Starting a run ---

// Without a target scan record, the scan record whose BSSID is the target's MAC address.
void AutoGuessController::pickTargetScanRecord(const Array* scanInfos) {
  // A record that is already chosen stays. In a run without a scan list the first call has nothing
  // to search, and wirelessScanDone calls again once the scan has brought a list.
  if (m_targetScanRecord || !m_targetMACAddress || !scanInfos) return;
  const int32_t index = BSUtilities_IndexOfScanRecordWithBSSID(m_targetMACAddress->str().c_str(), 0, scanInfos);
  const Value* record = index >= 0 ? scanInfos->at(static_cast<size_t>(index)) : nullptr;
  if (record && record->asDictionary())
    m_targetScanRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(record->asDictionary()));
}

MXPStatus AutoGuessController::runAutoGuessWithWifiScanInfos(const Array* scanInfos) {
  // One of the three is enough to tell which device the run is about; the missing address or
  // record is looked for later.
  if (!m_targetMACAddress && !m_targetScanRecord && !m_targetBrowseRecord) return kMXPStatus_BadArgument;
  // Lets startAutoGuessIfReady send the target info to the delegate once more, for this run.
  m_updatedTargetInfo = false;
  // An empty list is treated as no list given, so it does not stand in for a scan.
  Ref<Array> infos = scanInfos && !scanInfos->empty() ? Ref<Array>::retain(const_cast<Array*>(scanInfos)) : nullptr;
  pickTargetScanRecord(infos.get());
  // The address is taken from the chosen record by way of targetInfo. That also demands a name, so
  // a record with an address but no name is refused here.
  if (!m_targetMACAddress) {
    Ref<Dictionary> info = targetInfo();
    if (!info) return kMXPStatus_BadArgument;
    m_targetMACAddress = _Retained(info->get(kRecommendationTargetInfoKey_MACAddress));
    if (!m_targetMACAddress) return kMXPStatus_BadArgument;
  }
  // Goes straight to the delegate. The current and the last step are left alone, as they follow
  // the engine's reports only.
  sendProgress(kAutoGuessUISelector_Initializing, nullptr);
  m_guessCompletionDict = nullptr;
  return startAutoGuessForUnconfiguredMACAddressWithWifiScanInfos(m_targetMACAddress.get(), infos.get());
}

MXPStatus AutoGuessController::startAutoGuessForUnconfiguredMACAddressWithWifiScanInfos(const String* macAddress,
                                                                                        const Array* scanInfos) {
  WB_LOG(autoguess_controller, kLogLevelTrace, "macAddress: %s [scanInfos count]: %d\n",
         macAddress ? macAddress->str().c_str() : "", scanInfos ? static_cast<int>(scanInfos->count()) : 0);
  if (!macAddress || macAddress->empty()) return kMXPStatus_BadArgument;
  m_browsedBases = Dictionary::create();
  // Without a new list, one kept from before stays in use, and the check further down then starts
  // no scan.
  if (scanInfos) m_wifiScanInfos = Ref<Array>::retain(const_cast<Array*>(scanInfos));
  if (m_targetScanRecord && WiFiUtils::scanInfoIsSTAOnly(m_targetScanRecord.get())) {
    // A device that can only be a Wi-Fi client is no base station to browse for.
    setHailnetBrowseStatus(kAutoGuessPart_Done);
  } else {
    const MXPStatus status = startHailnetBrowser();
    if (status != kMXPStatus_NoError) return status;
  }
  if (!m_wifiScanInfos && wifiScanStatus() == kAutoGuessPart_NotStarted) {
    const MXPStatus status = startWiFiScanner();
    if (status != kMXPStatus_NoError) return status;
  }
  // Starts the input thread at once if both parts are settled, as with a given list and a device
  // that is only a client. Otherwise it can do no more than send the target info, and the end of
  // the browse or the scan calls it again.
  startAutoGuessIfReady();
  return kMXPStatus_NoError;
}

// --- Wi-Fi scan ---

MXPStatus AutoGuessController::startWiFiScanner() {
  WiFiUtils* wifi = WiFiUtils::sharedInstance();
  // No usable Wi-Fi counts as a finished scan without a list, so the run goes on with the browse
  // alone.
  if (!wifi || !wifi->waveboxIsOn()) {
    setWiFiScanStatus(kAutoGuessPart_Done);
    return kMXPStatus_NoError;
  }
  setWiFiScanStatus(kAutoGuessPart_Running);
  // An observer left from an earlier start would make one scan completion be handled twice. The
  // new one is in place before scanning is switched on, so the completion cannot slip past it.
  wb::NotificationCenter::Default().removeObserver(m_scanObserver);
  m_scanObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_ScanCompleteNotification, nullptr, MainThreadExecutor(),
      [this](const wb::Notification&) { wirelessScanDone(); });
  wifi->activateScanning(true);
  return kMXPStatus_NoError;
}

void AutoGuessController::wirelessScanDone() {
  // Stopping first removes the observer, so later scan completions are ignored, and sets the
  // status to Done. With that status the run can go on even if no list could be fetched.
  stopWiFiScanner();
  if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) m_wifiScanInfos = wifi->unmergedScanInfoArray();
  pickTargetScanRecord(m_wifiScanInfos.get());
  startAutoGuessIfReady();
}

void AutoGuessController::stopWiFiScanner() {
  wb::NotificationCenter::Default().removeObserver(m_scanObserver);
  m_scanObserver = 0;
  if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->activateScanning(false);
  setWiFiScanStatus(kAutoGuessPart_Done);
}

void AutoGuessController::cancelWiFiScanner() {
  if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->cancelAsync();
  stopWiFiScanner();
  // stopWiFiScanner leaves the status at Done, which startAutoGuessIfReady takes as ready.
  // Cancelled therefore has to be written after it.
  setWiFiScanStatus(kAutoGuessPart_Cancelled);
}

// --- DNS-SD browse ---

MXPStatus AutoGuessController::startHailnetBrowser() {
  // Drops the session, timer and observers of an earlier browse and sets the status to NotStarted,
  // so an early return below leaves nothing half set up.
  stopHailnetBrowser();
  MXPBrowserSessionRef session = nullptr;
  MXPStatus status = MXPBrowserSession_Create(kAutoGuessController_TXTUpdatedNotification,
                                              kAutoGuessController_TXTRemovedNotification,
                                              kAutoGuessController_BrowseQueueLabel, &session);
  if (status != kMXPStatus_NoError) return status;
  if (!session) return kMXPStatus_NotFound;
  m_mxpBrowserSession = session;
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  // Both observers are added before the browse starts, so its first records are not missed. They
  // capture `this` directly and must not outlive the controller: stopHailnetBrowser and the
  // destructor remove them.
  m_txtUpdatedObserver = center.addObserver(kAutoGuessController_TXTUpdatedNotification, nullptr, MainThreadExecutor(),
                                            [this](const wb::Notification& note) {
                                              hailnetTXTUpdated(note.userInfo ? note.userInfo->asDictionary() : nullptr);
                                            });
  m_txtRemovedObserver = center.addObserver(kAutoGuessController_TXTRemovedNotification, nullptr, MainThreadExecutor(),
                                            [this](const wb::Notification& note) {
                                              hailnetTXTRemoved(note.userInfo ? note.userInfo->asDictionary() : nullptr);
                                            });
  // The choice of the quiet period is made anew for each browse.
  m_onShortTimer = false;
  status = MXPBrowserSession_StartBrowse(session, nullptr);
  if (status != kMXPStatus_NoError) {
    WB_LOG(autoguess_controller, kLogLevelError, "### browse start: %#m\n", status);
    stopHailnetBrowser();
    return status;
  }
  // The timer must not keep the controller alive, so it gets a weak pointer. The pointer is to the
  // base class, which is why the callback casts it back.
  std::weak_ptr<AssistantCallbackController> weak = weak_from_this();
  m_browseReadyTimer = MainLoop_CreateTimer(kBrowseLimit, ClockDuration::zero(), [weak] {
    if (auto self = std::static_pointer_cast<AutoGuessController>(weak.lock())) self->browseReadyTimerCallback();
  });
  setHailnetBrowseStatus(kAutoGuessPart_Running);
  return kMXPStatus_NoError;
}

// Once the short period is chosen it holds for the rest of the browse. It is chosen if the host
// has no Wi-Fi switched on or the record shows a Wi-Fi service. With Wi-Fi on, three records
// without, with and without the service give waits of 5 s, 2 s and 2 s.
bool AutoGuessController::okToSwitchToShortHailnetTimeout(const Dictionary* record) {
  if (!m_onShortTimer) {
    WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
    m_onShortTimer = !wifi || !wifi->waveboxIsOn() || BSUtilities_HasWiFiService(record);
  }
  const Value* mac = BSUtilities_GetRadioMACAddress(record);
  WB_LOG(autoguess_controller, kLogLevelTrace, "_onShortTimer: %d inBaseStation: %@\n", m_onShortTimer ? 1 : 0, mac);
  return m_onShortTimer;
}

void AutoGuessController::hailnetTXTUpdated(const Dictionary* record) {
  const String* name = FrontValue_String(record, "name");
  // A record without a name has no key to be stored under. It is ignored and does not move the
  // timer either.
  if (!name) return;
  // Stored by name, so a later update of a base station replaces its earlier record instead of
  // adding a second one.
  m_browsedBases->set(name->view(), Ref<Dictionary>::retain(const_cast<Dictionary*>(record)));
  if (m_browseReadyTimer)
    DispatchTimer_SetNextFire(m_browseReadyTimer, okToSwitchToShortHailnetTimeout(record) ? kShortQuiet : kLongQuiet);
  WB_LOG(autoguess_controller, kLogLevelTrace, "MAC: %@\n", BSUtilities_GetRadioMACAddress(record));
}

void AutoGuessController::hailnetTXTRemoved(const Dictionary* record) {
  const String* name = FrontValue_String(record, "name");
  if (!name) return;
  m_browsedBases->remove(name->view());
  // A removal starts the long period even after the short one was chosen. The choice itself is
  // kept, so the next update goes back to 2 s.
  if (m_browseReadyTimer) DispatchTimer_SetNextFire(m_browseReadyTimer, kLongQuiet);
  WB_LOG(autoguess_controller, kLogLevelTrace, "MAC: %@\n", BSUtilities_GetRadioMACAddress(record));
}

void AutoGuessController::browseReadyTimerCallback() {
  if (m_browseReadyTimer) DispatchTimer_Cancel(m_browseReadyTimer);
  m_browseReadyTimer = nullptr;
  // After a cancel, this callback must not turn Cancelled into Done and let the run go on.
  if (hailnetBrowseStatus() == kAutoGuessPart_Cancelled) return;
  // The browse has been quiet long enough, so the target is now looked up by MAC address among the
  // records collected. Finding none is no error: the run continues with the scan record or the
  // address alone.
  if (!m_targetBrowseRecord && m_targetMACAddress) {
    Ref<Array> records;
    BSUtilities_CopyDictionaryValues(m_browsedBases.get(), &records);
    const int32_t index = records ? BSUtilities_IndexOfRecordWithMACAddress(records.get(), m_targetMACAddress->str().c_str()) : -1;
    const Value* record = index >= 0 ? records->at(static_cast<size_t>(index)) : nullptr;
    if (record && record->asDictionary())
      m_targetBrowseRecord = Ref<Dictionary>::retain(const_cast<Dictionary*>(record->asDictionary()));
  }
  // The stop leaves NotStarted, hence Done is written after it. m_browsedBases is untouched by the
  // stop and is still needed for the input.
  stopHailnetBrowser();
  setHailnetBrowseStatus(kAutoGuessPart_Done);
  startAutoGuessIfReady();
}

// Works from any state, also when no timer or session exists. It ends in NotStarted; a caller that
// means Done or Cancelled has to set that afterwards, as browseReadyTimerCallback and
// cancelHailnetBrowser do.
void AutoGuessController::stopHailnetBrowser() {
  if (m_browseReadyTimer) DispatchTimer_Cancel(m_browseReadyTimer);
  m_browseReadyTimer = nullptr;
  wb::NotificationCenter& center = wb::NotificationCenter::Default();
  center.removeObserver(m_txtUpdatedObserver);
  center.removeObserver(m_txtRemovedObserver);
  m_txtUpdatedObserver = m_txtRemovedObserver = 0;
  if (m_mxpBrowserSession) {
    if (MXPBrowserSession_StopBrowse(m_mxpBrowserSession) == kMXPStatus_NoError)
      MXPBrowserSession_Release(m_mxpBrowserSession);
    m_mxpBrowserSession = nullptr;
  }
  setHailnetBrowseStatus(kAutoGuessPart_NotStarted);
}

void AutoGuessController::cancelHailnetBrowser() {
  stopHailnetBrowser();
  setHailnetBrowseStatus(kAutoGuessPart_Cancelled);
}

// --- The input thread and the engine ---

void AutoGuessController::startAutoGuessIfReady() {
  // The token exists while the result of an input thread is awaited. The scan and the browse both
  // call in here, and a second call during that time must not start a second thread.
  if (m_autoGuessThreadCancelled) return;
  const int32_t scan = wifiScanStatus();
  const int32_t browse = hailnetBrowseStatus();
  if (scan == kAutoGuessPart_Cancelled || browse == kAutoGuessPart_Cancelled) return;
  // The name or address may only turn up with the scan or the browse, so this is tried on each
  // call until it succeeds. From then on the flag keeps the delegate from being told again in the
  // same run.
  if (!m_updatedTargetInfo) {
    if (Ref<Dictionary> info = targetInfo()) {
      if (m_delegate) m_delegate->autoguessUpdateTargetInfo(info.get());
      m_updatedTargetInfo = true;
    }
  }
  // A given list with the browse done goes ahead. A running scan without a list waits. A scan
  // marked Done without a list, as when Wi-Fi is off, goes ahead without one.
  if (!((m_wifiScanInfos || scan == kAutoGuessPart_Done) && browse == kAutoGuessPart_Done)) return;
  // The thread works on copies taken here.
  AutoGuessInputSources sources;
  sources.macAddress = m_targetMACAddress;
  if (m_targetScanRecord)
    sources.targetScanRecord = Ref<Dictionary>::retain(
        wb::ValueDeepCopy(m_targetScanRecord.get(), wb::Mutability::Immutable)->asDictionary());
  if (m_targetBrowseRecord)
    sources.targetBrowseRecord = Ref<Dictionary>::retain(
        wb::ValueDeepCopy(m_targetBrowseRecord.get(), wb::Mutability::Immutable)->asDictionary());
  BSUtilities_CopyDictionaryValues(m_browsedBases.get(), &sources.browsedBases);
  if (sources.browsedBases)
    sources.browsedBases = Ref<Array>::retain(
        wb::ValueDeepCopy(sources.browsedBases.get(), wb::Mutability::Immutable)->asArray());
  if (m_wifiScanInfos)
    sources.scanInfos =
        Ref<Array>::retain(wb::ValueDeepCopy(m_wifiScanInfos.get(), wb::Mutability::Immutable)->asArray());
  AutoGuessController_AddHostWiFi(&sources);
  // A new token for each run, shared with the thread and its post. The pointer itself identifies
  // the run: after a cancel and a new start, the old post finds a different token in the member
  // and drops its input.
  auto cancelled = std::make_shared<std::atomic<bool>>(false);
  m_autoGuessThreadCancelled = cancelled;
  std::weak_ptr<AssistantCallbackController> weak = weak_from_this();
  const MXPStatus status = NamedThread_Detach("AutoGuessInput", [weak, cancelled, sources] {
    if (cancelled->load()) return;
    Ref<Dictionary> input = AutoGuessController_CopyInput(sources);
    // The guess is started on the main loop, not on the input thread. The locked pointer keeps the
    // controller alive until startGuess returns.
    MainLoop_Post([weak, cancelled, input] {
      auto self = std::static_pointer_cast<AutoGuessController>(weak.lock());
      if (!self || self->m_autoGuessThreadCancelled != cancelled) return;
      // Cleared before the guess starts, or the check at the top of startAutoGuessIfReady would
      // turn away every later run.
      self->m_autoGuessThreadCancelled = nullptr;
      if (!cancelled->load()) self->startGuess(input);
    });
  });
  // This failure reaches the assistant as a completion only. The caller of
  // runAutoGuessWithWifiScanInfos still gets kMXPStatus_NoError.
  if (status != kMXPStatus_NoError) {
    m_autoGuessThreadCancelled = nullptr;
    reportStartFailure(status);
  }
}

void AutoGuessController::startGuess(Ref<Dictionary> input) {
  if (WB_LOG_ENABLED(autoguess_controller, kLogLevelChatty)) {
    // The log is given a redacted copy in place of the input, and the copy is made only if the
    // level is enabled.
    wb::ValuePtr shown = AssistantRedaction_CopyForLog(input.get(), kAssistantRedaction_Default);
    WB_LOG(autoguess_controller, kLogLevelChatty, "input: %@\n", shown.get());
  }
  // A question of an earlier run is no longer this run's.
  forgetPendingQuestion();
  const MXPStatus status = BSAutoGuess_PerformGuess(m_guessContext, input.get());
  // Returning here leaves nothing to undo: the auto-join setting and the keep-alive are touched
  // only once the engine has accepted the guess.
  if (status != kMXPStatus_NoError) return reportStartFailure(status);
  m_guessInput = input;
  WiFiUtils* wifi = WiFiUtils::sharedInstanceRef();
  if (wifi) {
    // Remembered even when it is off, so autoGuessEngineComplete can write it back without a case
    // of its own.
    m_autoJoinState = wifi->getAutoJoinState();
    // The engine joins networks itself meanwhile.
    if (*m_autoJoinState) wifi->setAutoJoinState(false);
  }
  // The engine holds only a plain pointer to the controller. This reference keeps it valid until
  // autoGuessEngineComplete lets it go, even if every other owner drops the controller.
  m_keepAlive = std::static_pointer_cast<AutoGuessController>(shared_from_this());
}

// A guess that does not start is reported as a completion with its status,
// so that the assistant does not wait for one.
void AutoGuessController::reportStartFailure(MXPStatus status) {
  WB_LOG(autoguess_controller, kLogLevelError, "### guess not started: %#m\n", status);
  // Built in the shape of an engine result, so the usual conversion turns the status into a user
  // text, and the delegate handles it like a guess that failed later.
  auto results = Dictionary::create();
  results->set(kBSAutoGuessComplete_ErrorResult, wb::MakeNumber(status));
  results->set(kBSAutoGuessComplete_Suggestions, Array::create());
  m_guessCompletionDict = createCompletionDictFromAutoGuessResults(results.get());
  if (m_delegate) m_delegate->autoguessProgressComplete(m_guessCompletionDict.get());
}

void AutoGuessController::autoGuessEngineComplete() {
  // Holds a value only from startGuess until here. A second call, or a guess begun without Wi-Fi,
  // changes no setting.
  if (m_autoJoinState) {
    if (WiFiUtils* wifi = WiFiUtils::sharedInstanceRef()) wifi->setAutoJoinState(*m_autoJoinState);
    m_autoJoinState.reset();
  }
  // Released at the end of this pass of the main loop, not under the caller.
  if (std::shared_ptr<AutoGuessController> keep = std::move(m_keepAlive)) MainLoop_Post([keep] {});
}

MXPStatus AutoGuessController::cancelAutoGuess() {
  WB_LOG(autoguess_controller, kLogLevelTrace, "cancelAutoGuess\n");
  sendProgress(kAutoGuessUISelector_Cancelling, nullptr);
  // Both steps are needed. The flag stops a thread that has not begun gathering and a post already
  // waiting; dropping the token lets a later run start and makes the old post fail its comparison.
  if (m_autoGuessThreadCancelled) m_autoGuessThreadCancelled->store(true);
  m_autoGuessThreadCancelled = nullptr;
  // A part that is not running has nothing to stop, but it is marked all the same: either mark
  // makes startAutoGuessIfReady return before it starts a thread.
  if (wifiScanStatus() == kAutoGuessPart_Running) cancelWiFiScanner();
  else setWiFiScanStatus(kAutoGuessPart_Cancelled);
  if (hailnetBrowseStatus() == kAutoGuessPart_Running) cancelHailnetBrowser();
  else setHailnetBrowseStatus(kAutoGuessPart_Cancelled);
  // The auto-join setting and the keep-alive are not put back here. That happens in
  // autoGuessEngineComplete, when the engine reports its completion.
  return BSAutoGuess_Cancel(m_guessContext);
}

// --- Progress ---

void AutoGuessController::sendProgress(int32_t uiSelector, const String* text) {
  WB_LOG(autoguess_controller, kLogLevelTrace, "progress step: %d\n", uiSelector);
  if (m_delegate) m_delegate->autoguessProgressUpdatedParamString(uiSelector, text);
}

// The refcon is the plain pointer given in the constructor. The status argument is not used: a
// failed guess tells its error inside the results dictionary of the completion.
void AutoGuessController::autoGuessProgressCallback(uint32_t selector, MXPStatus, const Dictionary* params,
                                                    void* refcon) {
  auto* controller = static_cast<AutoGuessController*>(refcon);
  if (!controller) return;
  // Alive while it handles the report, also when its delegate drops it.
  std::shared_ptr<AssistantCallbackController> keep = controller->weak_from_this().lock();
  controller->progressUpdated(selector, params);
}

void AutoGuessController::progressUpdated(uint32_t selector, const Dictionary* params) {
  const Value* parameter = params ? params->get(kBSAssistantProgressKey_DictionaryParameter) : nullptr;
  const Dictionary* dictionary = parameter ? parameter->asDictionary() : nullptr;
  if (selector == kBSAutoGuessProgress_Complete) {
    // A completion without a dictionary gives an empty one, so the delegate is told of the end in
    // that case too.
    m_guessCompletionDict = createCompletionDictFromAutoGuessResults(dictionary);
    if (WB_LOG_ENABLED(autoguess_controller, kLogLevelChatty)) {
      wb::ValuePtr shown = AssistantRedaction_CopyForLog(m_guessCompletionDict.get(), kAssistantRedaction_Default);
      WB_LOG(autoguess_controller, kLogLevelChatty, "completion: %@\n", shown.get());
    }
    if (m_delegate) m_delegate->autoguessProgressComplete(m_guessCompletionDict.get());
    // Comes after the delegate, so auto-join is still as the engine needed it, and the controller
    // still holds itself, while the delegate handles the result.
    autoGuessEngineComplete();
    return;
  }
  Ref<String> text;
  // Selectors 5 and 6 name a network from its scan record, 7 and 8 a base station from its browse
  // record. If the dictionary is missing, they use the plain string parameter like the rest.
  if ((selector == 5 || selector == 6) && dictionary) text = DisplayName_ForScanInfo(dictionary, true);
  else if ((selector == 7 || selector == 8) && dictionary) text = DisplayName_ForBrowseRecord(dictionary, true);
  else text = _Retained(params ? params->get(kBSAssistantProgressKey_StringParameter) : nullptr);
  if (const int32_t uiSelector = _UISelectorForEngineSelector(selector)) {
    // A start reported twice (a join's own and its caller's) shows the step once.
    if (uiSelector == m_currentAutoGuessUISelector && _SameText(text.get(), m_currentParamString.get())) return;
    // Only one step is remembered. Searching (9) followed by joining “Home” (5) stores Searching
    // as the last step; the end of the join (6) then shows Searching again and clears the memory,
    // so steps nested deeper are not unwound.
    m_lastAutoGuessUISelector = m_currentAutoGuessUISelector;
    m_lastParamString = m_currentParamString;
    m_currentAutoGuessUISelector = uiSelector;
    m_currentParamString = text;
    sendProgress(m_currentAutoGuessUISelector, m_currentParamString.get());
    return;
  }
  // An end puts the step before back; a second end finds none and changes nothing.
  if (m_lastAutoGuessUISelector == kAutoGuessUISelector_None) return;
  m_currentAutoGuessUISelector = m_lastAutoGuessUISelector;
  m_currentParamString = m_lastParamString;
  sendProgress(m_currentAutoGuessUISelector, m_currentParamString.get());
  m_lastAutoGuessUISelector = kAutoGuessUISelector_None;
  m_lastParamString = wb::MakeString("");
}

// --- Target info ---

Ref<Dictionary> AutoGuessController::targetInfo() const {
  const Dictionary* scan = m_targetScanRecord.get();
  const Dictionary* browse = m_targetBrowseRecord.get();
  if (!scan && !browse) return nullptr;
  uint32_t productID = browse ? BSUtilities_GetProductIDFromBaseStation(browse) : 0;
  int32_t kind = 0;
  // A product ID of 0 counts as unknown. ID and kind are then both read from the scan record, so
  // that the two come from the same source.
  if (productID == 0) {
    productID = static_cast<uint32_t>(WiFiUtils::scanInfoVantoProductID(scan));
    kind = WiFiUtils::scanInfoDeviceKind(scan);
  } else {
    kind = BSUtilities_GetDeviceKindFromBaseStation(browse);
  }
  Ref<String> name;
  // Kinds 3 and 4 take the name from the scan record even if a browse record exists. The last
  // branch is reached only without a browse record, so the test at the top guarantees a scan
  // record there.
  if (kind == 3 || kind == 4) name = WiFiUtils::scanInfoFriendlyName(scan);
  else if (browse) name = _Retained(BSUtilities_GetName(browse));
  else name = _Retained(scan->get("SSID_STR"));
  Ref<String> mac = browse ? _Retained(BSUtilities_GetRadioMACAddress(browse)) : nullptr;
  // The BSSID of the scan record stands in if the browse record is missing or has no address.
  if (!mac) mac = _Retained(scan ? scan->get("BSSID") : nullptr);
  // Half an answer is not given. runAutoGuessWithWifiScanInfos turns the null into
  // kMXPStatus_BadArgument, while startAutoGuessIfReady simply tries again at its next call.
  if (!name || !mac) return nullptr;
  auto info = Dictionary::create();
  info->set(kRecommendationTargetInfoKey_BaseName, name);
  info->set(kRecommendationTargetInfoKey_ProductID, wb::MakeNumber(productID));
  info->set(kRecommendationTargetInfoKey_MACAddress, mac);
  info->set(kRecommendationTargetInfoKey_DeviceKind, wb::MakeNumber(kind));
  return info;
}
