#pragma once
// AssistantHostWiFi: the assistant machine's host Wi-Fi over the WiFiUtils
// singleton. A rejoin's completion (the join-complete notification) is
// handed to the callback the machine's owner sets. The wait has a bound: a
// guard timer on the program's clock ends it with -6722 once the longest
// join can no longer complete, and cancelAsync ends a waited-for rejoin with
// -6723. Main thread only.
#include "host/runtime/dispatch_timer.h"
#include "host/notify/notification_center.h"
#include "setup/assistant/assistant_ui_controller.h"

#include <functional>

class AssistantHostWiFi : public AssistantHostNetwork {
 public:
  // Longer than the longest join the Wi-Fi service allows (60 s).
  static constexpr int kRestoreGuardSeconds = 90;

  AssistantHostWiFi() = default;
  ~AssistantHostWiFi() override;

  // Called once per rejoin with its status, on the main thread.
  void setJoinCompletion(std::function<void(MXPStatus)> completion) { m_completion = std::move(completion); }

  bool wifiIsOn() override;
  bool isAssociatedToInfrastructureNetwork() override;
  wb::Ref<wb::Dictionary> currentAssociationInfo() override;
  wb::Ref<wb::Array> unmergedScanInfos() override;
  void cancelAsync() override;
  void disassociateSync() override;
  wb::Ref<wb::Dictionary> scanInfoForMACAddress(const wb::String* bssid) override;
  wb::Ref<wb::Dictionary> scanInfoForName(const wb::String* name) override;
  wb::Ref<wb::String> passwordForNetwork(const wb::Dictionary* scanRecord, bool* secure) override;
  MXPStatus joinWithScanInfo(const wb::Dictionary* scanRecord, const wb::String* password) override;
  MXPStatus joinWithName(const wb::String* name) override;

 private:
  MXPStatus awaitJoin(MXPStatus started);
  void finish(MXPStatus status);

  std::function<void(MXPStatus)> m_completion;
  wb::NotificationObserverToken m_joinObserver = 0;
  DispatchTimerRef m_guard;
  bool m_waiting = false;
};
