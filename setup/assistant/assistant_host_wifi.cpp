/*
 * Passes the assistant's Wi-Fi queries to the WiFiUtils singleton and turns its asynchronous joins
 * into a single status callback. Both kinds of join go through awaitJoin, which sets up a
 * notification observer and a guard timer. The notification, the timer or cancelAsync then ends
 * the wait in finish. m_waiting marks the wait as open, so the first of them to arrive reports and
 * later ones do nothing.
 */
#include "setup/assistant/assistant_host_wifi.h"

#include "core/log/log.h"
#include "core/wifi/wifi_utils.h"
#include "host/runtime/executor.h"
#include "setup/controllers/front_values.h"

#include <chrono>

WB_LOG_CATEGORY_DEFINE(assistant_host_wifi, "assistant_host_wifi", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::String;

namespace {
// The remember choice the assistant's rejoin passes to the Wi-Fi service.
constexpr JoinNetworkRememberChoice kRestoreRememberChoice = 1;
}  // namespace

// The observer and the timer both capture `this`, so neither may outlive the object. A join still
// waited for here ends without a callback.
AssistantHostWiFi::~AssistantHostWiFi() {
  wb::NotificationCenter::Default().removeObserver(m_joinObserver);
  if (m_guard) DispatchTimer_Cancel(m_guard);
}

bool AssistantHostWiFi::wifiIsOn() { return WiFiUtils::sharedInstance()->waveboxIsOn(); }

bool AssistantHostWiFi::isAssociatedToInfrastructureNetwork() {
  return WiFiUtils::sharedInstance()->isCurrentlyAssociatedToAnInfrastructureNetwork(nullptr);
}

Ref<Dictionary> AssistantHostWiFi::currentAssociationInfo() {
  return WiFiUtils::sharedInstance()->getCurrentAssociationInfoOrNil();
}

Ref<wb::Array> AssistantHostWiFi::unmergedScanInfos() { return WiFiUtils::sharedInstance()->unmergedScanInfoArray(); }

// With a join waited for, the callback runs before this returns.
void AssistantHostWiFi::cancelAsync() {
  WiFiUtils::sharedInstance()->cancelAsync();
  if (m_waiting) finish(-6723);  // a cancelled join posts no completion
}

void AssistantHostWiFi::disassociateSync() { WiFiUtils::sharedInstance()->dissassociateSync(); }

Ref<Dictionary> AssistantHostWiFi::scanInfoForMACAddress(const String* bssid) {
  return bssid ? WiFiUtils::sharedInstance()->scanInfoForMACAddress(bssid) : nullptr;
}

Ref<Dictionary> AssistantHostWiFi::scanInfoForName(const String* name) {
  return WiFiUtils::sharedInstance()->scanInfoForName(name, kWiFiType_Both);
}

// `secure` must not be null. Enterprise networks come back as not secure, so no password is looked
// up for them.
Ref<String> AssistantHostWiFi::passwordForNetwork(const Dictionary* record, bool* secure) {
  int mode = 0;
  bool enterprise = false;
  *secure = WiFiUtils::networkIsSecureSecModeIsEnterprise(record, &mode, &enterprise) && !enterprise;
  return *secure ? WiFiUtils::getNetworkPassword(record) : nullptr;
}

MXPStatus AssistantHostWiFi::joinWithScanInfo(const Dictionary* record, const String* password) {
  return awaitJoin(
      WiFiUtils::sharedInstance()->joinNetworkWithScanInfoAsyncPasswordRememberChoice(record, password,
                                                                                      kRestoreRememberChoice));
}

MXPStatus AssistantHostWiFi::joinWithName(const String* name) {
  return awaitJoin(
      WiFiUtils::sharedInstance()->joinNetworkWithNameAsyncPasswordRememberChoice(name, nullptr, kRestoreRememberChoice));
}

MXPStatus AssistantHostWiFi::awaitJoin(MXPStatus started) {
  // A join that did not start is reported by the return value alone; the callback is not called
  // for it.
  if (started != 0) {
    WB_LOG(assistant_host_wifi, kLogLevelError, "### rejoin did not start: %#m\n", started);
    return started;
  }
  m_waiting = true;
  // A join started while another is waited for takes over the wait: the old observer and guard go,
  // and one callback serves both.
  wb::NotificationCenter::Default().removeObserver(m_joinObserver);
  m_joinObserver = wb::NotificationCenter::Default().addObserver(
      kWiFiUtils_JoinCompleteNotification, nullptr, MainThreadExecutor(), [this](const wb::Notification& note) {
        const wb::Value* value = note.userInfo ? note.userInfo->get(kWiFiUtils_OSStatusKey) : nullptr;
        const wb::Number* number = value ? value->asNumber() : nullptr;
        // A notification without a numeric status ends the wait as -6705, not as a success.
        finish(number ? static_cast<MXPStatus>(number->int64Value()) : -6705);
      });
  if (m_guard) DispatchTimer_Cancel(m_guard);
  m_guard = DispatchTimer_Create(MainThreadExecutor(), std::chrono::seconds(kRestoreGuardSeconds), ClockDuration(0),
                                 [this] {
                                   WB_LOG(assistant_host_wifi, kLogLevelError, "### rejoin never completed\n");
                                   finish(-6722);
                                 });
  return 0;
}

void AssistantHostWiFi::finish(MXPStatus status) {
  if (!m_waiting) return;
  // The wait is fully cleared before the callback runs, so the callback may start another join
  // without this call removing its observer or guard.
  m_waiting = false;
  wb::NotificationCenter::Default().removeObserver(m_joinObserver);
  m_joinObserver = 0;
  if (m_guard) {
    DispatchTimer_Cancel(m_guard);
    m_guard.reset();
  }
  if (m_completion) m_completion(status);
}
