#pragma once
// AutoGuessController: the interface-side front of the recommendation
// engine. Given the device to set up (its MAC address, its Wi-Fi scan record
// or its DNS-SD browse record) it scans Wi-Fi and browses for base stations
// side by side, starts the guess once both are complete enough, turns the
// engine's progress into the assistant's progress steps and its result into
// the completion dictionary (autoguess_completion.cpp). The engine's other
// questions are answered by the base class.
//
// Main thread only, but for the short-lived input thread, which works on
// copies of the target and of the records it was given and hands the input
// back to the main thread, where the guess starts. From the start of a
// guess to its completion the controller keeps itself alive.
#include "engines/autoguess/bs_autoguess.h"
#include "host/runtime/dispatch_timer.h"
#include "host/status.h"
#include "host/values/value.h"
#include "setup/controllers/assistant_callback_controller.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct MXPBrowserSession;

// Keys of the completion dictionary.
inline constexpr char kAutoGuessCompletion_FullGuessResults[] = "fullGuessResults";
inline constexpr char kAutoGuessCompletion_RecommendationText[] = "recommendationText";
inline constexpr char kAutoGuessCompletion_BaseStationCanBeConfigured[] = "baseStationCanBeConfigured";
inline constexpr char kAutoGuessCompletion_PrimaryRecommendation[] = "primaryRecommendationDict";
inline constexpr char kAutoGuessCompletion_RestoreRecommendation[] = "restoreRecommendationDict";

// Keys of the target info dictionary.
inline constexpr char kRecommendationTargetInfoKey_BaseName[] = "kRecommendationTargetInfoKey_BaseName";
inline constexpr char kRecommendationTargetInfoKey_ProductID[] = "kRecommendationTargetInfoKey_ProductID";
inline constexpr char kRecommendationTargetInfoKey_MACAddress[] = "kRecommendationTargetInfoKey_MACAddress";
inline constexpr char kRecommendationTargetInfoKey_DeviceKind[] = "kRecommendationTargetInfoKey_DeviceKind";

// The notifications of the controller's browse session, and its queue.
inline constexpr char kAutoGuessController_TXTUpdatedNotification[] = "com.vanto.hailnet.txt.Updated";
inline constexpr char kAutoGuessController_TXTRemovedNotification[] = "com.vanto.hailnet.txt.Removed";
inline constexpr char kAutoGuessController_BrowseQueueLabel[] = "AutoGuess:BrowseSession";
// The suite of user defaults the assistant reads while a controller lives.
inline constexpr char kAutoGuessController_AssistantDefaultsSuite[] = "com.vanto.wavebox.waveboxassistant";
// The preference of the configured devices, in the application's domain.
inline constexpr char kAutoGuessController_ConfiguredWaveboxIDsKey[] = "configuredWaveboxIDs";

// The progress steps the assistant shows (UI selectors).
enum : int32_t {
  kAutoGuessUISelector_Browsing = 3,
  kAutoGuessUISelector_Joining = 5,        // with the network's name
  kAutoGuessUISelector_WaitingForBase = 7, // with the base station's name
  kAutoGuessUISelector_Searching = 9,      // with the network's name
  kAutoGuessUISelector_None = 12,          // no previous step
  kAutoGuessUISelector_Initializing = 13,
  kAutoGuessUISelector_ExaminingRestoreProfile = 14,
  kAutoGuessUISelector_ExaminingOtherBases = 15,
  kAutoGuessUISelector_ExaminingNewBase = 16,
  kAutoGuessUISelector_Cancelling = 17,
};

// States of the scan and of the browse.
enum : int32_t {
  kAutoGuessPart_NotStarted = 0,  // the browse also after it was stopped
  kAutoGuessPart_Running = 1,
  kAutoGuessPart_Done = 2,
  kAutoGuessPart_Cancelled = 3,
};

// The assistant: hears of the target, the progress steps and the
// completion, on the main thread. Not owned by the controller.
class AutoGuessUIDelegate {
 public:
  virtual ~AutoGuessUIDelegate() = default;
  virtual void autoguessUpdateTargetInfo(const wb::Dictionary* targetInfo) = 0;
  // `text` null when the step has none.
  virtual void autoguessProgressUpdatedParamString(int32_t uiSelector, const wb::String* text) = 0;
  virtual void autoguessProgressComplete(const wb::Dictionary* completion) = 0;
};

// What the input of a guess is built from: copies taken on the main thread,
// so that the input thread shares nothing with the controller or the Wi-Fi
// service.
struct AutoGuessInputSources {
  wb::Ref<wb::String> macAddress;
  wb::Ref<wb::Dictionary> targetScanRecord;
  wb::Ref<wb::Dictionary> targetBrowseRecord;
  wb::Ref<wb::Array> browsedBases;
  wb::Ref<wb::Array> scanInfos;
  // The host's Wi-Fi: whether it is on, its preferred networks, and its
  // association with an infrastructure network (null: none).
  bool wifiOn = false;
  wb::Ref<wb::Array> preferredNetworks;
  wb::Ref<wb::Dictionary> association;
};
// Fills in the host's Wi-Fi from the Wi-Fi service. Main thread.
void AutoGuessController_AddHostWiFi(AutoGuessInputSources* sources);
// The engine's input: the sources and what the host keeps on disk (the
// configured-devices preference, the change logs). Blocks on files: any
// thread but the main one in the program.
wb::Ref<wb::Dictionary> AutoGuessController_CopyInput(const AutoGuessInputSources& sources);

class AutoGuessController : public AssistantCallbackController {
 public:
  static std::shared_ptr<AutoGuessController> create();
  AutoGuessController();
  ~AutoGuessController() override;

  void setTargetMACAddress(wb::Ref<wb::String> address) { m_targetMACAddress = std::move(address); }
  void setTargetScanRecord(wb::Ref<wb::Dictionary> record) { m_targetScanRecord = std::move(record); }
  void setTargetBrowseRecord(wb::Ref<wb::Dictionary> record) { m_targetBrowseRecord = std::move(record); }
  const wb::String* targetMACAddress() const { return m_targetMACAddress.get(); }
  const wb::Dictionary* targetScanRecord() const { return m_targetScanRecord.get(); }
  const wb::Dictionary* targetBrowseRecord() const { return m_targetBrowseRecord.get(); }
  void setDelegate(AutoGuessUIDelegate* delegate) { m_delegate = delegate; }
  AutoGuessUIDelegate* delegate() const { return m_delegate; }

  int32_t lastAutoGuessUISelector() const { return m_lastAutoGuessUISelector; }
  int32_t currentAutoGuessUISelector() const { return m_currentAutoGuessUISelector; }
  const wb::String* lastParamString() const { return m_lastParamString.get(); }
  const wb::String* currentParamString() const { return m_currentParamString.get(); }
  const wb::Dictionary* guessCompletionDict() const { return m_guessCompletionDict.get(); }
  // The input of the last guess the controller started; null before one.
  const wb::Dictionary* guessInput() const { return m_guessInput.get(); }
  int32_t wifiScanStatus() const;
  int32_t hailnetBrowseStatus() const;

  // Starts a run: -6705 without any target or without a MAC address (none
  // given, none in the target info); a failing browse start's status.
  // `scanInfos` (may be null or empty): scan records the host has already.
  MXPStatus runAutoGuessWithWifiScanInfos(const wb::Array* scanInfos);
  // Shows the cancelling step, stops what runs and cancels the engine; the
  // engine's cancel status. Neither part starts the engine afterwards.
  MXPStatus cancelAutoGuess();
  // The target's name, product, device kind and MAC address; null without
  // a target record, a name or an address.
  wb::Ref<wb::Dictionary> targetInfo() const;

  // The completion dictionary of an engine result (progress 16).
  static wb::Ref<wb::Dictionary> createCompletionDictFromAutoGuessResults(const wb::Dictionary* results);

  // Readers of the completion dictionary and of one suggestion; null (false)
  // for a missing argument or value. Borrowed from the argument.
  static const wb::Dictionary* primaryRecommendationDictionaryFromCompletionDict(const wb::Dictionary* completion);
  static const wb::Dictionary* restoreRecommendationDictionaryFromCompletionDict(const wb::Dictionary* completion);
  static const wb::Dictionary* fullAutoGuessDictionaryFromCompletionDict(const wb::Dictionary* completion);
  static const wb::String* recommendationStringFromCompletionDict(const wb::Dictionary* completion);
  static std::optional<bool> unconfiguredBaseStationCanBeConfiguredFromCompletionDict(
      const wb::Dictionary* completion);
  static const wb::String* restoreOfferFromCompletionDict(const wb::Dictionary* completion);
  static const wb::Dictionary* unconfiguredBaseStationFromGuessCompleteDict(const wb::Dictionary* completion);
  static const wb::Dictionary* unconfiguredBaseStationFromRecommendation(const wb::Dictionary* suggestion);
  static const wb::Dictionary* sourceBaseStationFromRecommendation(const wb::Dictionary* suggestion);
  static const wb::Dictionary* sourceNetworkFromRecommendation(const wb::Dictionary* suggestion);
  // The recommendation's text in the assistant's current string table.
  static wb::Ref<wb::String> recommendationToActionChoice(const wb::Dictionary* suggestion);
  static bool isRestoreAnOptionForTheRecommendations(const wb::Dictionary* results);
  static bool shouldShowPasswordUIForRecommendation(const wb::String* recommendation);
  static wb::Ref<wb::String> shortProductNameFromBaseStationDictionary(const wb::Dictionary* record);
  static wb::Ref<wb::String> shortProductNameForUnconfiguredDeviceFromAutoGuessResults(const wb::Dictionary* results);

  // The engine's progress callback; refcon: the controller.
  static void autoGuessProgressCallback(uint32_t selector, MXPStatus status, const wb::Dictionary* params,
                                        void* refcon);

  // The parts of a run, for the assistant and the tests.
  void wirelessScanDone();
  void hailnetTXTUpdated(const wb::Dictionary* record);
  void hailnetTXTRemoved(const wb::Dictionary* record);
  void browseReadyTimerCallback();

 private:
  MXPStatus startAutoGuessForUnconfiguredMACAddressWithWifiScanInfos(const wb::String* macAddress,
                                                                     const wb::Array* scanInfos);
  void startAutoGuessIfReady();
  void startGuess(wb::Ref<wb::Dictionary> input);
  void reportStartFailure(MXPStatus status);
  void autoGuessEngineComplete();
  void progressUpdated(uint32_t selector, const wb::Dictionary* params);
  void sendProgress(int32_t uiSelector, const wb::String* text);
  bool okToSwitchToShortHailnetTimeout(const wb::Dictionary* record);
  MXPStatus startWiFiScanner();
  void stopWiFiScanner();
  void cancelWiFiScanner();
  MXPStatus startHailnetBrowser();
  void stopHailnetBrowser();
  void cancelHailnetBrowser();
  void setWiFiScanStatus(int32_t status);
  void setHailnetBrowseStatus(int32_t status);
  void pickTargetScanRecord(const wb::Array* scanInfos);

  int32_t m_lastAutoGuessUISelector = 0;
  int32_t m_currentAutoGuessUISelector = 0;
  wb::Ref<wb::String> m_lastParamString;
  wb::Ref<wb::String> m_currentParamString;
  bool m_onShortTimer = false;
  MXPBrowserSession* m_mxpBrowserSession = nullptr;  // owned while browsing
  AutoGuessContextRef m_guessContext = nullptr;      // owned
  DispatchTimerRef m_browseReadyTimer;
  mutable std::mutex m_statusLock;
  int32_t m_wifiScanStatus = kAutoGuessPart_NotStarted;       // guarded by m_statusLock
  int32_t m_hailnetBrowseStatus = kAutoGuessPart_NotStarted;  // guarded by m_statusLock
  std::optional<bool> m_autoJoinState;  // the host's auto-join state while the engine runs
  bool m_updatedTargetInfo = false;
  wb::Ref<wb::String> m_targetMACAddress;
  wb::Ref<wb::Dictionary> m_targetScanRecord;
  wb::Ref<wb::Dictionary> m_targetBrowseRecord;
  wb::Ref<wb::Dictionary> m_browsedBases;  // by the records' "name"
  wb::Ref<wb::Array> m_wifiScanInfos;
  AutoGuessUIDelegate* m_delegate = nullptr;  // not owned
  wb::Ref<wb::Dictionary> m_guessCompletionDict;
  wb::Ref<wb::Dictionary> m_guessInput;
  // The input thread while it runs: set by the main thread when cancelled.
  std::shared_ptr<std::atomic<bool>> m_autoGuessThreadCancelled;
  std::shared_ptr<AutoGuessController> m_keepAlive;  // from the engine's start to its completion
  wb::NotificationObserverToken m_scanObserver = 0;
  wb::NotificationObserverToken m_txtUpdatedObserver = 0;
  wb::NotificationObserverToken m_txtRemovedObserver = 0;
};
