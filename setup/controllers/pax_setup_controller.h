#pragma once
// WBPaxSetupController: sets up a certified accessory (device kinds 3 and 4
// of a scan record) with the accessory-setup framework instead of the
// management protocol. It joins the host to the accessory's temporary
// network, hands the framework the configuration (the accessory's new name,
// an optional speaker password, the destination network's name and
// password), lets it apply it, joins the host back to the destination
// network so that the framework can check the accessory there, and reports
// the end once to its own setup delegates. It uses none of the base class's
// engine work.
//
// Threads: every operation, every handler (framework notifications, link
// changes, join completions, the 60-second timer, the alert and the
// setup-code window) and every delegate call runs on the main thread. One
// worker at a time waits off the main thread for the destination password
// (without limit) and for the link on the accessory's network (30 s); it
// touches only the shared wait state and hands each step back to the main
// thread. Ending the setup or releasing the controller wakes its waits.
#include "host/accessory/tapset.h"
#include "host/notify/notification_center.h"
#include "host/runtime/dispatch_timer.h"
#include "setup/controllers/pax_setup_presenter.h"
#include "setup/controllers/wb_setup_controller.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The accessory's answer to the configuration, in the information dictionary.
inline constexpr char kSetupBaseStationInfoKey_PaxAccessoryResponse[] = "kSetupBaseStationInfoKey_PaxAccessoryResponse";

class WBPaxSetupController : public WBSetupController {
 public:
  // Waiting states of the link changes.
  enum : int32_t { kWaitingForNothing = 0, kWaitingForAccessoryLink = 1, kWaitingForDestinationLink = 2 };
  static constexpr int kAccessoryLinkTimeoutSeconds = 30;
  static constexpr int kDestinationLinkTimeoutSeconds = 60;

  static std::shared_ptr<WBPaxSetupController> setupController();
  WBPaxSetupController();
  // Cancels the timer, stops observing, wakes and ends the worker, stops the
  // device, then closeAllConnections().
  ~WBPaxSetupController() override;

  // Its own setup delegates (the base class's stay unused).
  DelegateSet<SetupUIDelegate>& setupDelegates() { return m_paxSetupDelegates; }
  // Not owned; without one the alert counts as refused and a setup-code
  // request stops the device.
  void setPresenter(PaxSetupPresenter* presenter) { m_presenter = presenter; }

  // Phase 1: keeps the recommendation and options, joins the accessory's
  // network and reports progress 5. -6762 for missing parts; the join's
  // status when it cannot start; else the report's status.
  MXPStatus setupFromAutoguessRecommendationWithOptions(const wb::Dictionary* recommendation,
                                                        const wb::Dictionary* options);
  // Phase 2: the worker starts; progress 24; 0.
  MXPStatus updateSettingsAsync();
  // The recommendation, the accessory's record, {"raNm": destination name}
  // and the accessory's response when it gave one. No password.
  wb::Ref<wb::Dictionary> targetBaseInfoDict() const;
  // The user's answer to the destination-password question.
  void callbackAskUserForPasswordResultPasswordRemember(MXPStatus status, const wb::String* password,
                                                        int32_t remember) override;

  // Ends the setup: reports `status` once to the setup delegates, then in
  // every case switches auto-join back on and stops the device.
  void endSetup(MXPStatus status);

  // State, for the interface and tests.
  bool setupEnded() const { return m_setupEnded; }
  int32_t waitingForLinkState() const { return m_waitingForLinkState; }
  bool promptedUserForDestinationWiFiPSK() const { return m_promptedUserForDestinationWiFiPSK; }
  bool destinationNetworkPasswordAccepted() const { return m_destinationNetworkPasswordAccepted; }
  int64_t lastHeardTapsetProgressNotification() const { return m_lastHeardTapsetProgressNotification; }
  const std::shared_ptr<TapsetDevice>& tapsetDevice() const { return m_tapsetDevice; }
  // The summary lines of the last ending (no secret in them).
  const std::string& summary() const { return m_summary; }
  // Joins the rejoins started.
  int destinationJoinsStarted() const { return m_destinationJoinsStarted; }

  // The log name of a framework progress value ("?" for an unknown one).
  static const char* progressName(int64_t value);

  struct WorkerState;

 private:
  std::weak_ptr<WBPaxSetupController> weakSelf();
  // Runs `step` on the main thread with the controller, if it still lives.
  static void onMain(std::weak_ptr<WBPaxSetupController> weak, std::function<void(WBPaxSetupController&)> step);
  static void runWorker(std::shared_ptr<WorkerState> state, std::weak_ptr<WBPaxSetupController> weak,
                        wb::Ref<wb::Dictionary> accessory, wb::Ref<wb::Dictionary> destination, bool checkAccessoryKind);
  MXPStatus reportProgress(uint32_t selector, const char* stringParameter);
  MXPStatus joinTargetSWAP();
  void startWorker(bool checkAccessoryKind);
  // Worker steps, each handed to the main thread.
  void askUserForNetworkPassword();
  void createTapsetDeviceConfiguration(wb::Ref<wb::String> password);
  void startTapset(bool linked);
  void showAddAccessoryAlert();
  void promptForSetupCode(uint32_t flags);
  // Handlers.
  void handleTapsetProgress(const wb::Notification& note);
  void handleTapsetStopped(const wb::Notification& note);
  void handleTapsetProgressAppliedConfigurationToDevice(const wb::Dictionary* userInfo);
  void joinDestinationAPDone(const wb::Notification& note);
  void linkChangeNotification(const wb::Notification& note);
  void linkUpOnSWAP();
  void linkUpOnDestinationAP();
  void joinDestinationNetworkTimeoutFired();
  void stopObserving(wb::NotificationObserverToken* token);
  void stopObservingAll();
  void logSummary(MXPStatus status);

  DelegateSet<SetupUIDelegate> m_paxSetupDelegates;
  std::shared_ptr<TapsetDevice> m_tapsetDevice;
  wb::Ref<wb::Dictionary> m_accessoryResponseDict;
  wb::Ref<wb::Dictionary> m_autoGuessRecommendationDict;
  wb::Ref<wb::Dictionary> m_setupOptionsDict;
  wb::Ref<wb::Dictionary> m_destinationNetworkScanRecord;
  wb::Ref<wb::Dictionary> m_targetPaxDeviceScanRecord;
  wb::Ref<wb::String> m_destinationNetworkSSID;
  wb::Ref<wb::String> m_destinationNetworkPassword;  // never logged
  DispatchTimerRef m_linkUpOnDestinationNetworkTimer;
  wb::Ref<wb::String> m_postConfigTargetDeviceFriendlyName;
  std::shared_ptr<WorkerState> m_worker;  // the waits the worker shares
  std::vector<std::thread> m_workerThreads;
  PaxSetupPresenter* m_presenter = nullptr;  // not owned
  int32_t m_waitingForLinkState = kWaitingForNothing;
  bool m_setupEnded = false;
  bool m_successfullyEstablishedLinkOnTargetDeviceSWAP = false;
  bool m_successfullyEstablishedLinkOnDestinationAP = false;
  bool m_promptedUserForDestinationWiFiPSK = false;
  bool m_destinationNetworkPasswordAccepted = false;
  int64_t m_lastHeardTapsetProgressNotification = 0;
  int m_destinationJoinsStarted = 0;
  std::string m_summary;
  wb::NotificationObserverToken m_linkObserver = 0;
  wb::NotificationObserverToken m_joinObserver = 0;
  wb::NotificationObserverToken m_progressObserver = 0;
  wb::NotificationObserverToken m_stoppedObserver = 0;
};
