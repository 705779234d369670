#pragma once
// AssistantUIController: the setup assistant's state machine. It drives, one
// after another, the recommendation front, the manual (step-by-step) path
// and the setup of the device, keeps the assistant's state, turns every
// progress report into a localized status line and hands what the user must
// see to its delegate (the assistant's view controller), which answers
// through the Result operations below. When the assistant ends after a
// failure or a cancel it rejoins the Wi-Fi network the host was on at the
// start, and holds the end of the assistant until that join has finished.
//
// Main thread only; it uses no widget. The engine fronts and the host's
// Wi-Fi are reached through AssistantEngineFronts and AssistantHostNetwork,
// so that the machine can be driven by scripted fronts in tests.
#include "host/status.h"
#include "host/values/value.h"
#include "setup/assistant/net_topo_mini_static.h"
#include "setup/controllers/autoguess_controller.h"
#include "setup/controllers/step_by_step_controller.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <cstdint>
#include <memory>
#include <optional>

// The held end of the assistant (doneWithAssistant: a rejoin is on its way).
inline constexpr MXPStatus kAssistantStatus_Held = -6771;

// Keys of the recommendation parameter dictionary.
inline constexpr char kAssistantRecommendationKey_PasswordUIFlags[] = "passwordUIFlags";
inline constexpr char kAssistantRecommendationKey_PPPoEDetected[] = "pppoeDetected";
inline constexpr char kAssistantRecommendationKey_PromptString[] = "promptString";
inline constexpr char kAssistantRecommendationKey_RestoreOffer[] = "restoreOffer";
inline constexpr char kAssistantRecommendationKey_ActionKey[] = "actionKey";
inline constexpr char kAssistantRecommendationKey_PrimaryRecommendation[] = "primaryRecommendation";

// The user default that skips the Internet connection tests.
inline constexpr char kAssistantDefault_SkipConnectionTesting[] = "skipConnectionTesting";

enum AssistantUIState : int32_t {
  kAssistantUIState_Idle = 0,
  kAssistantUIState_Recommending = 1,
  kAssistantUIState_RecommendationShown = 2,
  kAssistantUIState_StepByStep = 3,
  kAssistantUIState_StepByStepDone = 4,
  kAssistantUIState_Setup = 5,
  kAssistantUIState_Verifying = 6,
  kAssistantUIState_ConfigPrompt = 7,
  kAssistantUIState_Writing = 8,
  kAssistantUIState_Succeeded = 9,
  kAssistantUIState_Failed = 10,
  kAssistantUIState_Finishing = 11,
};

// What the machine sends its view controller. Every operation is sent only
// when the delegate implements it.
class AssistantUIDelegate {
 public:
  enum class Operation {
    UpdateProgress,
    RecommendationStatus,
    RecommendationTargetInfo,
    RecommendationResult,
    StepByStepStart,
    StepByStepNextStep,
    StepByStepResult,
    SetupStatus,
    SetupResult,
    TellUserToPlugInEthernet,
    TellUserToResetBroadbandDevice,
    AskUserForPPPoECredentials,
    AskUserSwapCabling,
    AskUserPluginAudioCabling,
    ConnectionVerificationSucceeded,
    PromptToSendDiagsUsageStats,
    PromptForGuestNetConfig,
    DoneWithAssistantResult,
    PromptPreHook,
    PromptPostHook,
    SetRemovedBaseStation,
  };
  virtual ~AssistantUIDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  virtual void assistantUpdateProgressForState(const std::string& /*text*/, int32_t /*state*/) {}
  virtual void presentUIForRecommendationStatus() {}
  virtual void presentUIForRecommmendationTargetInfo(const wb::Dictionary* /*info*/) {}
  virtual void presentUIForRecommendationResultParamDict(MXPStatus, const wb::Dictionary* /*params*/) {}
  virtual void presentUIForStepByStepStart() {}
  virtual void presentUIForStepByStepNextStepParamDict(int32_t /*step*/, const wb::Dictionary*) {}
  virtual void presentUIForStepByStepResult(MXPStatus) {}
  virtual void presentUIForSetupStatusWithRecommendationDict(const wb::Dictionary*) {}
  virtual void presentUIForSetupResultBaseStationInfoWithPrompt(MXPStatus, const wb::Dictionary* /*info*/,
                                                                const std::string& /*prompt*/) {}
  virtual void showTellUserToPlugInEthernetForStatusParamDict(MXPStatus, const wb::Dictionary*) {}
  virtual void showTellUserToResetBroadbandDeviceForStatusParamDict(MXPStatus, const wb::Dictionary*) {}
  virtual void showAskUserForPPPoECredentialsForStatusParamDict(MXPStatus, const wb::Dictionary*) {}
  virtual void showAskUserSwapCablingForStatusParamDict(MXPStatus, const wb::Dictionary*) {}
  virtual void showAskUserPluginAudioCablingForStatusParamDict(MXPStatus, const wb::Dictionary*) {}
  virtual void connectionVerificationSucceededForSelector(int32_t) {}
  virtual void showUIConfigPromptToSendDiagsUsageStatsWithParamDict(const wb::Dictionary*) {}
  virtual void showUIConfigPromptForGuestNetConfigWithParamDict(const wb::Dictionary*) {}
  virtual void doneWithAssistantResult(MXPStatus) {}
  virtual void showUIConfigPromptPreHook() {}
  virtual void showUIConfigPromptPostHook() {}
  virtual void setRemovedBaseStation(const wb::Dictionary* /*browseRecord*/) {}
};

// The engine fronts the machine owns one after another: the recommendation,
// the manual path and the setup. "Drop" releases a front (at the end of the
// current pass of the main loop when the drop happens in its own callback).
class AssistantEngineFronts {
 public:
  virtual ~AssistantEngineFronts() = default;

  // --- Recommendation ---
  virtual bool hasRecommendation() const = 0;
  // Hands the target to the front and starts it with the host's scan list.
  virtual MXPStatus runRecommendation(const wb::String* macAddress, const wb::Dictionary* scanRecord,
                                      const wb::Dictionary* browseRecord, const wb::Array* scanInfos,
                                      AutoGuessUIDelegate* machine) = 0;
  virtual MXPStatus cancelRecommendation() = 0;
  virtual void detachRecommendation() = 0;  // clears its delegate
  virtual void dropRecommendation() = 0;

  // --- Manual path ---
  virtual bool hasStepByStep() const = 0;
  virtual bool createStepByStep(StepByStepUIDelegate* machine) = 0;  // false: none made
  virtual MXPStatus startStepByStep(const wb::Dictionary* restoreRecommendation,
                                    const wb::Dictionary* recommendation, const wb::Dictionary* options) = 0;
  virtual void stepByStepNextStepResult(MXPStatus status, const wb::Dictionary* answer) = 0;
  virtual MXPStatus cancelStepByStep() = 0;
  virtual MXPStatus resumeStepByStep() = 0;
  virtual void detachStepByStep() = 0;
  virtual void dropStepByStep() = 0;

  // --- Setup ---
  virtual bool hasSetup() const = 0;
  // `accessory`: the certified-accessory setup controller. Registers the
  // machine as a setup delegate and as the configuration delegate.
  virtual bool createSetup(bool accessory, SetupUIDelegate* machine, SetupUIConfigDelegate* configMachine) = 0;
  virtual MXPStatus startSetup(const wb::Dictionary* recommendation, const wb::Dictionary* options) = 0;
  virtual MXPStatus updateSettingsAsync() = 0;
  virtual void setupUIConfigResult(MXPStatus status, const wb::Dictionary* options) = 0;
  virtual MXPStatus cancelSetup() = 0;
  // Clears the configuration delegate and removes the machine from the setup delegates.
  virtual void detachSetup(SetupUIDelegate* machine) = 0;
  virtual void dropSetup() = 0;
};

// What the machine needs of the host's Wi-Fi.
class AssistantHostNetwork {
 public:
  virtual ~AssistantHostNetwork() = default;
  virtual bool wifiIsOn() = 0;
  virtual bool isAssociatedToInfrastructureNetwork() = 0;
  // The current association ("SSID_STR", "BSSID"); null when not associated.
  virtual wb::Ref<wb::Dictionary> currentAssociationInfo() = 0;
  virtual wb::Ref<wb::Array> unmergedScanInfos() = 0;
  virtual void cancelAsync() = 0;
  virtual void disassociateSync() = 0;
  virtual wb::Ref<wb::Dictionary> scanInfoForMACAddress(const wb::String* bssid) = 0;
  virtual wb::Ref<wb::Dictionary> scanInfoForName(const wb::String* name) = 0;
  // The keychain's password of a secure, non-enterprise network; `secure`
  // tells whether one is needed. Null when none is stored.
  virtual wb::Ref<wb::String> passwordForNetwork(const wb::Dictionary* scanRecord, bool* secure) = 0;
  // Asynchronous joins that remember the network; the completion reaches
  // the machine through AssistantUIController::restoreNetworkDone.
  virtual MXPStatus joinWithScanInfo(const wb::Dictionary* scanRecord, const wb::String* password) = 0;
  virtual MXPStatus joinWithName(const wb::String* name) = 0;
};

// One device of the assistant's topology picture.
struct AssistantTopoDevice {
  uint32_t productID = 0;
  int32_t deviceKind = 0;
  const wb::String* name = nullptr;      // the device's name; may be null
  const wb::String* wifiName = nullptr;  // its Wi-Fi network's name; may be null
};

class AssistantUIController : public AutoGuessUIDelegate,
                              public SetupUIDelegate,
                              public SetupUIConfigDelegate,
                              public StepByStepUIDelegate {
 public:
  AssistantUIController(std::unique_ptr<AssistantEngineFronts> fronts, AssistantHostNetwork* network);
  ~AssistantUIController() override;

  void setDelegate(AssistantUIDelegate* delegate) { m_delegate = delegate; }  // not owned
  int32_t state() const { return m_state; }
  const wb::Dictionary* setupOptions() const { return m_setupOptions.get(); }
  const wb::Dictionary* guessCompleteDict() const { return m_guessCompleteDict.get(); }
  const wb::Dictionary* lastAssociatedInfo() const { return m_lastAssociatedInfo.get(); }
  void setTargetMACAddress(wb::Ref<wb::String> address) { m_targetMACAddress = std::move(address); }
  void setTargetScanRecord(wb::Ref<wb::Dictionary> record) { m_targetScanRecord = std::move(record); }
  void setTargetBrowseRecord(wb::Ref<wb::Dictionary> record) { m_targetBrowseRecord = std::move(record); }
  AssistantEngineFronts& fronts() { return *m_fronts; }

  MXPStatus startAutoGuess();
  // `pageResults`: step-by-step result keys, may be null.
  MXPStatus startSetupFromAutoGuessRecommendation(const wb::Dictionary* pageResults);
  MXPStatus startStepByStepFromAutoGuessRecommendation();
  MXPStatus cancelCurrentAssistantState(bool force);
  MXPStatus doneWithAssistant(bool forceQuit);

  // --- The view controller's answers ---
  void presentUIForConnectionVerificationResultWithOptions(MXPStatus status, const wb::Dictionary* options);
  void showUIConfigPromptResultWithOptions(MXPStatus status, const wb::Dictionary* options);
  void presentUIForStepByStepNextStepResultWithOptions(MXPStatus status, const wb::Dictionary* options);

  // --- The fronts' reports ---
  void autoguessUpdateTargetInfo(const wb::Dictionary* targetInfo) override;
  void autoguessProgressUpdatedParamString(int32_t uiSelector, const wb::String* text) override;
  void autoguessProgressComplete(const wb::Dictionary* completion) override;

  bool implements(SetupUIDelegate::Operation operation) const override;
  void setupProgressUpdatedStatusParamDictForController(uint32_t selector, MXPStatus status,
                                                        const wb::Dictionary* params,
                                                        WBSetupController* controller) override;
  void setupCompleteWithResultBaseStationInfoForController(MXPStatus status, const wb::Dictionary* info,
                                                           WBSetupController* controller) override;

  bool implements(SetupUIConfigDelegate::Operation operation) const override;
  void setupUIConfigConnectionStatusUpdatedStatusParamDictForController(int32_t selector, MXPStatus status,
                                                                        const wb::Dictionary* params,
                                                                        WBSetupController* controller) override;
  void setupUIConfigPromptParamDictForController(int32_t selector, const wb::Dictionary* params,
                                                 WBSetupController* controller) override;

  void stepByStepNextStepParamDict(int32_t step, const wb::Dictionary* params) override;
  void stepByStepProgressUpdatedStatusParamString(uint32_t selector, MXPStatus status,
                                                  const wb::String* text) override;
  void stepByStepCompleteWithResultParamDict(MXPStatus status, const wb::Dictionary* result) override;

  // The rejoin of the previous network finished with `status`.
  void restoreNetworkDone(MXPStatus status);
  // Whether the machine waits for a rejoin to finish.
  bool awaitingRestore() const { return m_awaitingRestore; }

  // The assistant's topology picture: `layout` (its container replaced by
  // `layer` when one is given) or, without one, a new layout over `layer`;
  // given the assistant's options, the owning view and the devices (a
  // source only when `sourceProductID` is given). Null with neither a
  // layout nor a layer, or when no picture is registered.
  std::unique_ptr<NetTopoMiniStaticLayout>
  modifyTopoUIInLayerWithLayoutAndOwningViewTargetProductIDTargetDeviceKindTargetNameTargetWiFiNameSourceProductIDSourceDeviceKindSourceNameSourceWiFiNameConnectionType(
      QObject* layer, std::unique_ptr<NetTopoMiniStaticLayout> layout, QObject* owningView, uint32_t targetProductID,
      int32_t targetDeviceKind, const wb::String* targetName, const wb::String* targetWiFiName,
      std::optional<uint32_t> sourceProductID, int32_t sourceDeviceKind, const wb::String* sourceName,
      const wb::String* sourceWiFiName, const wb::String* connectionType) const;

  // The device descriptors of the assistant's topology picture: the source
  // first when there is one, then the target, which carries the link's
  // `connectionType` ("medium") only after a source. A device's Wi-Fi name
  // is its label ("name"), its own name the second line ("secondaryName").
  static wb::Ref<wb::Array> topoDevicesForTargetSourceConnectionType(const AssistantTopoDevice& target,
                                                                     const AssistantTopoDevice* source,
                                                                     const wb::String* connectionType);

  // The completion text of a setup, in the current string table.
  std::string setupPromptStringForBaseInfoAndResult(const wb::Dictionary* info, MXPStatus result) const;

 private:
  bool sends(AssistantUIDelegate::Operation operation) const;
  void sendProgress(const std::string& text);
  void handlePresentAutoGuessUIFromAutoGuessCompleteResult(bool reset);
  MXPStatus startSetupFromStepByStepResults(const wb::Dictionary* results);
  MXPStatus registerAndStartSetup(const wb::Dictionary* recommendation);
  void presentUIForConnectionVerification(int32_t selector, MXPStatus status, const wb::Dictionary* params);
  void deliverSetupUIConfigResult(MXPStatus status, const wb::Dictionary* options);
  bool restoreNetworkIfNeeded(bool disassociate, bool forceQuit);
  MXPStatus startRestoreNetwork(const wb::String* name);

  std::unique_ptr<AssistantEngineFronts> m_fronts;
  AssistantHostNetwork* m_network;  // not owned
  AssistantUIDelegate* m_delegate = nullptr;
  wb::Ref<wb::Dictionary> m_setupOptions;  // holds passwords: log only through the redaction
  int32_t m_state = kAssistantUIState_Idle;
  bool m_canceling = false;
  bool m_awaitingRestore = false;
  wb::Ref<wb::Dictionary> m_guessCompleteDict;
  wb::Ref<wb::Dictionary> m_lastAssociatedInfo;
  wb::Ref<wb::String> m_targetMACAddress;
  wb::Ref<wb::Dictionary> m_targetScanRecord;
  wb::Ref<wb::Dictionary> m_targetBrowseRecord;
};
