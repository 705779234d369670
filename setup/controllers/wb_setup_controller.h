#pragma once
// WBSetupController: the object through which the program handles one base
// station. It owns the device's configuration context (the engine that
// reads, writes and runs its tasks) and its settings context (the settings
// protocol over the same device model), receives the engine's progress
// reports and questions, and fans every report out to its setup delegates
// and settings delegates. Topology nodes, configure sessions, the settings
// document and the setup assistant all work through it.
//
// Make one with setupController() (shared ownership: background work holds
// it). Its creator sets the target (setHailnetRecord, or a setup below) and
// ends it with closeAllConnections(true) or by dropping it.
//
// Threads: every operation is called on the main thread, and every delegate
// is told on the main thread. The settings copy runs on a short-lived thread
// of its own, and the keychain work on one serial queue shared by every
// controller ("com.vanto.wavebox.waveboxutility.setupcontroller.keychain");
// both take the controller's recursive lock for what they share with the
// main thread (the passwords and network names below, the contexts while
// teardown releases them). The last reference a background job holds is
// given back on the main thread, so the controller always ends there.
//
// After teardown every operation that needs a context answers -6718 (or
// none, false, 0) and no report reaches the controller.
//
// The operations the settings document and its pane models call are
// virtual, so that their tests can hand the document a scripted controller
// (testing/document_setup/).
#include "device/bsref/bsref.h"
#include "engines/configuration/bs_configuration.h"
#include "host/runtime/clock.h"
#include "host/runtime/dispatch_queue.h"
#include "host/status.h"
#include "host/values/value.h"
#include "settings/settings_context.h"
#include "setup/controllers/assistant_callback_controller.h"
#include "setup/controllers/wb_setup_controller_delegates.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Keys of the setup information dictionary (targetBaseInfoDict).
inline constexpr char kSetupBaseStationInfoKey_RadioInfo[] = "kSetupBaseStationInfoKey_RadioInfo";
inline constexpr char kSetupBaseStationInfoKey_RadioInfo5GHz[] = "kSetupBaseStationInfoKey_RadioInfo5GHz";
inline constexpr char kSetupBaseStationInfoKey_BrowseRecord[] = "kSetupBaseStationInfoKey_BrowseRecord";
inline constexpr char kSetupBaseStationInfoKey_GeneralInfo[] = "kSetupBaseStationInfoKey_GeneralInfo";
inline constexpr char kSetupBaseStationInfoKey_DiskInfo[] = "kSetupBaseStationInfoKey_DiskInfo";
inline constexpr char kSetupBaseStationInfoKey_GuestNetworkInfo[] = "kSetupBaseStationInfoKey_GuestNetworkInfo";
inline constexpr char kSetupBaseStationInfoKey_RecommendationInfo[] = "kSetupBaseStationInfoKey_RecommendationInfo";

// The shared keychain queue's name.
inline constexpr char kWBSetupController_KeychainQueueName[] =
    "com.vanto.wavebox.waveboxutility.setupcontroller.keychain";

// The settings key a monitored change of the client lists stands for.
inline constexpr char kWBSetupController_ConnectedClientsKey[] = "connectedClientsNew";

class WBSetupController : public AssistantCallbackController, public SetupUIConfigDelegateResult {
 public:
  // --- Creation and teardown ---

  // A new controller with both contexts and no target. Null when a context
  // cannot be made (the settings table not loaded, no memory).
  static std::shared_ptr<WBSetupController> setupController();
  WBSetupController();
  // closeAllConnections(true).
  ~WBSetupController() override;

  // False (with its failure logged) when creation could not make a context.
  bool valid() const { return m_configContext != nullptr && m_settingsContext != nullptr; }
  // closeAllConnections(false).
  MXPStatus closeAllConnections() { return closeAllConnections(false); }
  // Without force while activeTask is set: 0 and nothing changes. Otherwise
  // the settings delegates hear -6752 with the "syNm" settings, the
  // progress callback goes, both contexts are released (the configuration
  // context's release is bounded), both delegate sets are emptied and
  // lastHeardFromDevice is forgotten. Returns the configuration context's
  // release status.
  MXPStatus closeAllConnections(bool force);
  // True once closeAllConnections released the contexts.
  bool closed() const { return m_configContext == nullptr; }

  // --- Observers and owners ---

  void* context() const { return m_context; }  // not owned
  void setContext(void* owner) { m_context = owner; }
  DelegateSet<SetupUIDelegate>& setupDelegates() { return m_setupDelegates; }
  DelegateSet<SettingsUIDelegate>& settingsDelegates() { return m_settingsDelegates; }
  SetupUIConfigDelegate* uiConfigDelegate() const { return m_uiConfigDelegate; }
  void setUiConfigDelegate(SetupUIConfigDelegate* delegate) { m_uiConfigDelegate = delegate; }  // not owned

  // --- Target, state and bookkeeping ---

  // The target's browse record (borrowed until the target changes), or null.
  virtual const wb::Dictionary* hailnetRecord() const;
  // No record: during a write, restart, restore or firmware task the
  // clearing waits for the task's end; otherwise the engine is cancelled
  // (questions, connections; bounded) and the target dropped. A record:
  // becomes the target unless such a task runs. Nothing without context.
  void setHailnetRecord(const wb::Dictionary* record);
  // Seconds since 2001 of the last status-0 report, or none.
  std::optional<double> lastHeardFromDevice() const { return m_lastHeardFromDevice; }
  void updateLastHeardFromDevice();
  bool activeTask() const { return m_activeTask; }
  void setActiveTask(bool active) { m_activeTask = active; }
  bool performingManualRead() const { return m_performingManualRead; }
  bool busy() const { return m_busy; }
  void handleBusyStart();
  void handleBusyComplete();
  void handleSetupComplete(MXPStatus status);
  void handleTaskComplete();
  // Saves the host's auto-join and periodic-scanning state and turns both
  // off; resetWiFiState turns back on what was on.
  void setupWiFiState();
  void resetWiFiState();

  // The engine's progress callback; refcon is the controller.
  static void setupControllerProgressCallback(uint32_t selector, MXPStatus status, const wb::Dictionary* params,
                                              void* refcon);

  // --- Settings surface ---

  virtual MXPStatus setSettingsLevel(int32_t level);
  int32_t settingsLevel() const;
  bool hasSettingsLevel(int32_t level) const;
  virtual bool hasEditMode() const;
  // Editing on; then a refresh. Its status (-6739 without edit mode).
  virtual MXPStatus beginEdit();
  // Editing off. Without changes 0; commit: the write's start status; no
  // commit: the changes are reverted and the settings refreshed.
  virtual MXPStatus endEdit(bool commit);
  virtual bool hasChanges() const;
  virtual bool isEditing() const;

  // The settings protocol's value of the key: -6705 for a null argument,
  // -6727 for no value, else the protocol's status.
  virtual MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key);
  // -7790 (other settings changed) also starts a refresh.
  virtual MXPStatus setValueForSettingKey(const wb::Value* value, const char* key);
  // The device model by property code or dotted path: -6718 without
  // context, -6727 without device handle, -6705 for a null argument.
  virtual MXPStatus setValueForBSSetting(wb::Value* value, MXPPropertyCode code);
  virtual MXPStatus copyValueForBSSetting(wb::ValuePtr* outValue, MXPPropertyCode code);
  virtual MXPStatus setValueForSettingPath(wb::Value* value, const char* path);
  virtual MXPStatus copyValueForSettingPath(wb::ValuePtr* outValue, const char* path);
  MXPStatus copyValueNewForSettingPath(wb::ValuePtr* outValue, const char* path);
  MXPStatus copyValueOrigForSettingPath(wb::ValuePtr* outValue, const char* path);
  virtual bool hasMXPFeature(MXPPropertyCode code) const;
  bool dirty() const;
  virtual BSRef bsRef() const;  // none without context or target
  SettingsContextRef settingsContext() const { return m_settingsContext; }

  virtual wb::Ref<wb::Array> possibleValuesForSettingKeyAndMetadataKey(const char* key, const char* metadataKey,
                                                                      bool includeHiddenValues);
  virtual wb::Ref<wb::Array> possibleValuesForSubproperty(const wb::Dictionary* info, bool includeHiddenValues);
  // The validation errors of every setting, or of the codes; null for none.
  virtual wb::Ref<wb::Array> validateAllSettingsAndGetErrors();
  virtual wb::Ref<wb::Array> validateSettingsAndGetErrors(const wb::Array* codes);

  // 0 not listed (or no handle, or no "SySt"), 1 listed and ignored, 2 listed.
  virtual int32_t stateForProblem(MXPPropertyCode problem) const;
  int32_t unignoredProblemCount() const;
  virtual MXPStatus ignoreProblemCode(MXPPropertyCode problem);
  virtual MXPStatus unIgnoreProblemCode(MXPPropertyCode problem);

  // Snapshots around a sheet that can be cancelled: pop with `revert`
  // brings back what the panes showed when it was pushed. Each pop refreshes.
  virtual MXPStatus snapshotPush();
  virtual MXPStatus snapshotPop(bool revert);
  bool snapshotDirty() const;
  wb::Ref<wb::Array> snapshotChangedKeys() const;
  void snapshotResetAll();

  // Registers the settings callback with the object as the value or
  // function delegate of the settings context; null removes it. Not owned:
  // the object stays registered until it is replaced or removed.
  void setSettingsValueDelegate(SettingsValueDelegate* delegate);
  void setSettingsFunctionDelegate(SettingsFunctionDelegate* delegate);
  // The settings context's callback; refcon is the registration above.
  static MXPStatus setupControllerSettingsCallback(void* refcon, uint32_t selector, const wb::Dictionary* params,
                                                   wb::ValuePtr* outValue);
  // The settings functions that need the device (restart, restore, WPS,
  // lease renewal); others go to the settings context. -7791 starts a write
  // and gives -7790; -7790 refreshes.
  virtual MXPStatus performFunctionWithParamDict(const wb::Dictionary* params);

  // Rebuilds the settings of the current level on the copy thread and hands
  // them to the settings delegates; returns 0 at once. Refreshes are
  // ordered: a dictionary older than one delivered is dropped.
  virtual MXPStatus refreshSettings();
  // The status of a read or write: -16 and -6723 still deliver the
  // settings (with 0); other failures deliver none with the status.
  void handleSettingsUpdate(MXPStatus status);
  // The refreshes started (copies begun) and the newest one delivered.
  uint64_t refreshesStarted() const { return m_refreshesStarted; }
  uint64_t refreshesDelivered() const { return m_lastRefreshDelivered; }
  // A monitored change: "raSL" and "dhSL" refresh when the current level
  // shows "connectedClientsNew".
  void handleSettingRefresh(const wb::Dictionary* change, MXPStatus status);

  wb::Ref<wb::String> newestFirmwareVersion() const;
  void setNewestFirmwareVersion(const wb::String* version);
  wb::Ref<wb::Dictionary> retiredFWInfo() const;
  virtual void setRetiredFWInfo(const wb::Dictionary* info);
  wb::Ref<wb::Dictionary> retiredOverrides() const;
  virtual int32_t ethernetPortCount() const;
  // "<model> <firmware;source>", device values as arguments only.
  virtual wb::Ref<wb::String> nimbraKitClientString() const;
  MXPStatus logChangesToCCL();
  const std::string& settingsKeyToEdit() const { return m_settingsKeyToEdit; }
  void setSettingsKeyToEdit(std::string key) { m_settingsKeyToEdit = std::move(key); }
  static void settingsProtocolInitialize();
  static void settingsProtocolFinalize();

  // --- Passwords ---
  //
  // The passwords last read from or written to the keychain, held in memory
  // only. Loads, saves and deletes read the device on the main thread and
  // do their keychain work on the keychain queue; the cached passwords and
  // flags change only when the keychain work succeeded.

  wb::Ref<wb::String> keychainBasePassword() const;
  wb::Ref<wb::String> keychainWiFiPassword() const;
  wb::Ref<wb::String> keychainDiskPassword() const;
  wb::Ref<wb::String> wifiNameTwoFour() const;
  wb::Ref<wb::String> wifiNameFive() const;
  // An empty or missing password turns its remember flag off; the Wi-Fi
  // setter turns it on for a first non-empty password.
  void setKeychainBasePassword(const wb::String* password);
  void setKeychainWiFiPassword(const wb::String* password);
  void setKeychainDiskPassword(const wb::String* password);
  void setWifiNameTwoFour(const wb::String* name);
  void setWifiNameFive(const wb::String* name);
  // The device- and Wi-Fi flags live in the configuration context (true
  // without one); the disk flag is the controller's.
  virtual bool rememberBasePassword() const;
  virtual void setRememberBasePassword(bool remember);
  virtual bool rememberWiFiPassword() const;
  virtual void setRememberWiFiPassword(bool remember);
  virtual bool rememberDiskPassword() const;
  virtual void setRememberDiskPassword(bool remember);
  // The first of "waMA", "raMA", "laMA" that reads as an address other than
  // all zeros (the account the engine stores under), or null; and all such.
  wb::Ref<wb::String> bestKeychainMACAddress() const;
  wb::Ref<wb::Array> allKeychainMACAddresses() const;
  void loadKeychainBasePassword();
  void saveKeychainBasePassword();
  virtual void deleteKeychainBasePassword();
  void loadKeychainWirelessPassword();
  void saveKeychainWirelessPassword();
  virtual void deleteKeychainWirelessPassword();
  void loadKeychainDiskPassword();
  void saveKeychainDiskPassword();
  virtual void deleteKeychainDiskPassword();
  virtual MXPStatus updateKeychainWithPasswords();
  // -16: the device password is deleted; else updateKeychainWithPasswords.
  MXPStatus updateKeychainWithPasswordsWithStatus(MXPStatus status);
  void updateRememberKeychainFlagsIfInitializing();
  void updateRememberKeychainFlagsButSkipBasePassword(bool skip);
  // The shared keychain queue, for tests that wait for it to drain.
  static DispatchQueueRef keychainQueue();

  // --- Tasks and setups --- (-6718 without context)

  MXPStatus joinAsync();
  MXPStatus joinAndBrowseAsync();
  MXPStatus readAllPropertiesFromBaseAsync() { return readPropertyListFromBaseAsync(nullptr); }
  // Codes as four-character strings, or null for every property.
  MXPStatus readPropertyListFromBaseAsync(const wb::Array* properties);
  MXPStatus updateSettingsAsync();
  virtual MXPStatus cancelSetup();  // -6720 without context
  MXPStatus cancelTask();   // -6720 without context
  MXPStatus setMonitorForChanges(bool monitor);
  bool isMonitoring() const;
  virtual uint32_t taskState() const;
  MXPTaskCode taskCode() const;
  uint32_t busyState() const;
  // A start that fails clears activeTask again.
  virtual MXPStatus taskRestartAsync();
  virtual MXPStatus taskRestoreDefaultsAsync(bool waitAndJoin);
  virtual MXPStatus taskUploadFirmwareAsync(const wb::Data* image);
  virtual MXPStatus taskEraseDiskAsync(const wb::Dictionary* options);
  virtual MXPStatus taskArchiveDiskAsync(const wb::Dictionary* options);
  MXPStatus rpcSystemInterfacesAsync();
  MXPStatus rpcStartRemoteBrowseWithService(const char* domain, const char* service);
  MXPStatus rpcRefreshBSSettingAsync(MXPPropertyCode code);
  MXPStatus rpcDisconnectAllDiskUsersWithMessageAsync(const char* message);
  virtual MXPStatus rpcRenewDHCPLeaseAsync();
  virtual MXPStatus rpcWPSStartAsyncDayPassTimeout(bool usePIN, bool dayPass, uint32_t timeoutSecs);
  virtual MXPStatus rpcWPSStopAsync();
  virtual MXPStatus rpcWPSAllowClientAsync(const char* pin);
  MXPStatus setupWithTargetNetwork(const wb::Dictionary* scanRecord);
  MXPStatus setupWithTargetBaseStationAndSettings(const wb::Dictionary* record, const wb::Dictionary* settings);
  // The recommendation's target, name and configuration mode go to the
  // engine (-6727 for a missing part, -6735 for an unknown recommendation);
  // the write is started separately with updateSettingsAsync.
  MXPStatus setupFromAutoguessRecommendationWithOptions(const wb::Dictionary* recommendation,
                                                        const wb::Dictionary* options);
  const std::string& autoGuessSetupRecommendation() const { return m_autoGuessSetupRecommendation; }
  // Question 1 of the configuration engine, handed to the uiConfigDelegate.
  MXPStatus subclassAssistantCallback(AssistantCallbackContextRef question) override;
  void setupUIConfigResultWithOptions(MXPStatus status, const wb::Dictionary* results) override;
  // The configured device: radios, record, name and passwords, disk and
  // guest network, and the recommendation carried out. Filled in order and
  // returned as far as it got; null without context. Holds passwords: never
  // log or store it.
  wb::Ref<wb::Dictionary> targetBaseInfoDict() const;

  BSConfigurationContextRef configContext() const { return m_configContext; }

 private:
  // The refcon of the settings callback: which delegate it stands for.
  struct SettingsBinding {
    SettingsValueDelegate* value = nullptr;        // not owned
    SettingsFunctionDelegate* function = nullptr;  // not owned
  };
  std::shared_ptr<WBSetupController> sharedSelf();
  // Hands `self` back to the main thread, so the last release happens there.
  static void releaseOnMainThread(std::shared_ptr<WBSetupController> self);
  void handleRefreshDelegates(uint64_t sequence, wb::Ref<wb::Dictionary> settings, MXPStatus status);
  void handleSettingsDelegatesClosed();
  void copyAllSettings(uint64_t sequence, MXPStatus status);
  MXPStatus startTask(MXPStatus (*start)(BSConfigurationContextRef, const void*), const void* argument);
  // Reads a string property; null when it cannot be read or is no string.
  wb::Ref<wb::String> stringProperty(MXPPropertyCode code) const;
  wb::Ref<wb::String> stringAtPath(const char* path) const;
  // Runs `work` on the keychain queue with the controller held.
  void onKeychainQueue(const char* what, std::function<void(WBSetupController&)> work);

  void* m_context = nullptr;  // not owned
  SettingsContextRef m_settingsContext = nullptr;
  DelegateSet<SettingsUIDelegate> m_settingsDelegates;
  std::string m_settingsKeyToEdit;
  bool m_autoJoinState = false;
  bool m_scanningState = false;
  bool m_busy = false;
  bool m_initializedBasePasswordFlag = false;
  bool m_performingManualRead = false;
  bool m_needToNilHailnet = false;
  BSConfigurationContextRef m_configContext = nullptr;
  DelegateSet<SetupUIDelegate> m_setupDelegates;
  SetupUIConfigDelegate* m_uiConfigDelegate = nullptr;  // not owned
  std::string m_autoGuessSetupRecommendation;
  bool m_rememberDiskPassword = true;
  std::optional<double> m_lastHeardFromDevice;
  bool m_activeTask = false;
  std::unique_ptr<SettingsBinding> m_valueBinding;
  std::unique_ptr<SettingsBinding> m_functionBinding;

  // Guards the contexts while teardown releases them, the settings copy,
  // each settings delivery and the fields below.
  mutable std::recursive_mutex m_lock;
  wb::Ref<wb::String> m_lastSystemName;        // guarded by m_lock
  wb::Ref<wb::String> m_lastDNSName;           // guarded by m_lock
  wb::Ref<wb::String> m_keychainBasePassword;  // guarded by m_lock
  wb::Ref<wb::String> m_keychainWiFiPassword;  // guarded by m_lock
  wb::Ref<wb::String> m_keychainDiskPassword;  // guarded by m_lock
  wb::Ref<wb::String> m_wifiNameTwoFour;       // guarded by m_lock
  wb::Ref<wb::String> m_wifiNameFive;          // guarded by m_lock
  uint64_t m_refreshesStarted = 0;             // main thread
  uint64_t m_lastRefreshDelivered = 0;         // main thread

  // Settings copies whose thread has not ended its work yet: a forced close
  // waits for them, so that none still reads the device model once the
  // controller's owner has let it go (or the program ends).
  std::mutex m_copiesLock;
  ClockCondition m_copiesEnded;
  int m_copiesInFlight = 0;  // guarded by m_copiesLock
  void copyEnded();
  void waitForCopies();
};
