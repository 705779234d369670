/*
 * Holds the sheet's values and decides when they may be saved. The setters do no more than store a
 * value and emit its signal; the tracking started at construction turns those notifications into
 * the modelChanged state that isValid() reads. None of them checks a range or adjusts a related
 * property, so the owner has to keep mode, flags and addresses in step. copy() goes round this
 * path and writes the fields directly, which makes it the place to extend whenever a field is
 * added.
 */
#include "document/models/wb_internet_options.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(internet_options, "internet_options", kLogLevelNotice, 0);

WBInternetOptions::WBInternetOptions(QObject* parent) : WBSubproperty(parent) {
  WB_LOG(internet_options, kLogLevelTrace, "%s\n", __func__);
  // Tracking runs from construction on, but assignments count as edits only after the owner has
  // marked the record loaded, so the initial values can be filled in through the ordinary setters.
  startObservingModelChangePropertiesWithIgnoreList(kWBInternetOptionsIgnoredProperties);
}

WBInternetOptions::~WBInternetOptions() {
  WB_LOG(internet_options, kLogLevelTrace, "%s\n", __func__);
  // Stopped here, while the properties being observed still exist; by the time the base destructor
  // runs, this class's fields are gone.
  stopObservingModelChangeProperties();
}

// The caller owns the result, which has no QObject parent. Fields are listed by hand: one left out
// would compile and silently keep its default in the copy, for example true for
// m_canChangeIPv6Mode.
std::unique_ptr<WBInternetOptions> WBInternetOptions::copy() const {
  auto copy = std::make_unique<WBInternetOptions>();
  // Fields, not setters: the copy's own tracking must not take the copying
  // for edits, and nobody observes it yet.
  auto* self = const_cast<WBInternetOptions*>(this);
  // isValid() is not const, hence the cast above. This stores the result of the moment in the
  // base; the copy's own isValid() still works it out from the copied fields.
  copy->setValid(self->isValid());
  // A deep copy, so that changing the error list of one record does not alter the other's. Without
  // errors the copy keeps the state it was constructed with.
  if (const wb::Ref<wb::Array>& errors = storedErrors()) {
    copy->setErrors(wb::Ref<wb::Array>::adopt(
        wb::ValueDeepCopy(errors.get(), wb::Mutability::MutableContainers).leak()->asArray()));
  }
  copy->setSetupController(setupController());
  copy->m_pppoeConnectionStyle = m_pppoeConnectionStyle;
  copy->m_pppoeIdleDisconnect = m_pppoeIdleDisconnect;
  copy->m_ipv6Supported = m_ipv6Supported;
  copy->m_ipv6Gateway2Supported = m_ipv6Gateway2Supported;
  copy->m_ipv6RouterModeSupported = m_ipv6RouterModeSupported;
  copy->m_nativeIPv6PPPoESupported = m_nativeIPv6PPPoESupported;
  copy->m_ipv6Config = m_ipv6Config;
  copy->m_canChangeIPv6Config = m_canChangeIPv6Config;
  copy->m_ipv6Mode = m_ipv6Mode;
  copy->m_canChangeIPv6Mode = m_canChangeIPv6Mode;
  copy->m_showIPv6Mode = m_showIPv6Mode;
  copy->m_ipv6WANAddress = m_ipv6WANAddress;
  copy->m_ipv6CurrentWANAddress = m_ipv6CurrentWANAddress;
  copy->m_ipv6RouterAddress = m_ipv6RouterAddress;
  copy->m_ipv6CurrentRouterAddress = m_ipv6CurrentRouterAddress;
  copy->m_showIPv6TunnelRemoteAddress = m_showIPv6TunnelRemoteAddress;
  copy->m_ipv6TunnelRemoteAddress = m_ipv6TunnelRemoteAddress;
  copy->m_showIPv6PrefixDelegation = m_showIPv6PrefixDelegation;
  copy->m_ipV6PrefixDelegation = m_ipV6PrefixDelegation;
  copy->m_ipV6CurrentPrefixDelegation = m_ipV6CurrentPrefixDelegation;
  copy->m_showIPv6ConnectionSharing = m_showIPv6ConnectionSharing;
  copy->m_canEnableIPv6ConnectionSharing = m_canEnableIPv6ConnectionSharing;
  copy->m_shareIPv6Connection = m_shareIPv6Connection;
  copy->m_showIPv6LANIPAddress = m_showIPv6LANIPAddress;
  copy->m_canEnterIPv6LANIPAddress = m_canEnterIPv6LANIPAddress;
  copy->m_ipV6LANIPAddress = m_ipV6LANIPAddress;
  copy->m_ipV6CurrentLANIPAddress = m_ipV6CurrentLANIPAddress;
  copy->m_enableWideAreaHailnet = m_enableWideAreaHailnet;
  copy->m_wideAreaHailnetHostname = m_wideAreaHailnetHostname;
  copy->m_wideAreaHailnetUsername = m_wideAreaHailnetUsername;
  // The password is copied like the other values, so a record put back from the copy has the
  // password it had before the edits.
  copy->m_wideAreaHailnetPassword = m_wideAreaHailnetPassword;
  copy->m_resizeSheet = m_resizeSheet;
  copy->m_adjustingSeveralProperties = m_adjustingSeveralProperties;
  // The tracking state goes last, with dataLoaded at the very end: until then the copy is not
  // loaded, so no earlier step can mark it edited. A copy of an unedited record is therefore
  // unedited too, and not valid for saving.
  copy->setModelChanged(modelChanged());
  copy->setIgnoreModelChanged(ignoreModelChanged());
  copy->setDataLoaded(dataLoaded());
  return copy;
}

bool WBInternetOptions::isValid() {
  // A null text counts as empty. User name and password are not looked at, so registration without
  // them passes.
  const bool wideAreaComplete = !m_enableWideAreaHailnet || !m_wideAreaHailnetHostname.isEmpty();
  // 2 is the manual configuration. With another value the address fields are ignored, even those
  // that are shown and empty.
  if (m_ipv6Config != 2) return wideAreaComplete && modelChanged();
  bool present = true;
  // One flag governs both addresses. With configuration 2, this flag on, a WAN address of
  // "2001:db8::2" and an empty router address, present becomes false and the record is invalid
  // although it was edited. With all four show flags off, present stays true.
  if (m_showIPv6Mode)
    present = present && !m_ipv6WANAddress.isEmpty() && !m_ipv6RouterAddress.isEmpty();
  if (m_showIPv6PrefixDelegation) present = present && !m_ipV6PrefixDelegation.isEmpty();
  // Being shown is enough to make the address required; canEnterIPv6LANIPAddress plays no part.
  if (m_showIPv6LANIPAddress) present = present && !m_ipV6LANIPAddress.isEmpty();
  if (m_showIPv6TunnelRemoteAddress) present = present && !m_ipv6TunnelRemoteAddress.isEmpty();
  return wideAreaComplete && present && modelChanged();
}

// As in the setters below, the value is stored before the signal goes out, so a slot that calls
// the getter sees the new one. Equal values are not filtered: a slot that sets the same property
// again in answer to its signal would recurse without end.
void WBInternetOptions::setPppoeConnectionStyle(qint64 value) {
  assign(m_pppoeConnectionStyle, value, &WBInternetOptions::pppoeConnectionStyleChanged);
}
void WBInternetOptions::setPppoeIdleDisconnect(const QVariant& value) {
  assign(m_pppoeIdleDisconnect, value, &WBInternetOptions::pppoeIdleDisconnectChanged);
}
void WBInternetOptions::setIpv6Supported(bool value) {
  assign(m_ipv6Supported, value, &WBInternetOptions::ipv6SupportedChanged);
}
void WBInternetOptions::setIpv6Gateway2Supported(bool value) {
  assign(m_ipv6Gateway2Supported, value, &WBInternetOptions::ipv6Gateway2SupportedChanged);
}
void WBInternetOptions::setIpv6RouterModeSupported(bool value) {
  assign(m_ipv6RouterModeSupported, value, &WBInternetOptions::ipv6RouterModeSupportedChanged);
}
void WBInternetOptions::setNativeIPv6PPPoESupported(bool value) {
  assign(m_nativeIPv6PPPoESupported, value, &WBInternetOptions::nativeIPv6PPPoESupportedChanged);
}
// Changing to 2 makes isValid() demand the shown addresses at once. The show flags are not updated
// here.
void WBInternetOptions::setIpv6Config(quint32 value) {
  assign(m_ipv6Config, value, &WBInternetOptions::ipv6ConfigChanged);
}
void WBInternetOptions::setCanChangeIPv6Config(bool value) {
  assign(m_canChangeIPv6Config, value, &WBInternetOptions::canChangeIPv6ConfigChanged);
}
void WBInternetOptions::setIpv6Mode(quint32 value) {
  assign(m_ipv6Mode, value, &WBInternetOptions::ipv6ModeChanged);
}
void WBInternetOptions::setCanChangeIPv6Mode(bool value) {
  assign(m_canChangeIPv6Mode, value, &WBInternetOptions::canChangeIPv6ModeChanged);
}
void WBInternetOptions::setShowIPv6Mode(bool value) {
  assign(m_showIPv6Mode, value, &WBInternetOptions::showIPv6ModeChanged);
}
void WBInternetOptions::setIpv6WANAddress(const QString& value) {
  assign(m_ipv6WANAddress, value, &WBInternetOptions::ipv6WANAddressChanged);
}
// The "current" addresses are kept apart from the editable ones, and isValid() does not consult
// them; filling one in does not satisfy a missing entry.
void WBInternetOptions::setIpv6CurrentWANAddress(const QString& value) {
  assign(m_ipv6CurrentWANAddress, value, &WBInternetOptions::ipv6CurrentWANAddressChanged);
}
void WBInternetOptions::setIpv6RouterAddress(const QString& value) {
  assign(m_ipv6RouterAddress, value, &WBInternetOptions::ipv6RouterAddressChanged);
}
void WBInternetOptions::setIpv6CurrentRouterAddress(const QString& value) {
  assign(m_ipv6CurrentRouterAddress, value, &WBInternetOptions::ipv6CurrentRouterAddressChanged);
}
void WBInternetOptions::setShowIPv6TunnelRemoteAddress(bool value) {
  assign(m_showIPv6TunnelRemoteAddress, value,
         &WBInternetOptions::showIPv6TunnelRemoteAddressChanged);
}
void WBInternetOptions::setIpv6TunnelRemoteAddress(const QString& value) {
  assign(m_ipv6TunnelRemoteAddress, value, &WBInternetOptions::ipv6TunnelRemoteAddressChanged);
}
void WBInternetOptions::setShowIPv6PrefixDelegation(bool value) {
  assign(m_showIPv6PrefixDelegation, value, &WBInternetOptions::showIPv6PrefixDelegationChanged);
}
void WBInternetOptions::setIpV6PrefixDelegation(const QString& value) {
  assign(m_ipV6PrefixDelegation, value, &WBInternetOptions::ipV6PrefixDelegationChanged);
}
void WBInternetOptions::setIpV6CurrentPrefixDelegation(const QString& value) {
  assign(m_ipV6CurrentPrefixDelegation, value,
         &WBInternetOptions::ipV6CurrentPrefixDelegationChanged);
}
void WBInternetOptions::setShowIPv6ConnectionSharing(bool value) {
  assign(m_showIPv6ConnectionSharing, value, &WBInternetOptions::showIPv6ConnectionSharingChanged);
}
void WBInternetOptions::setCanEnableIPv6ConnectionSharing(bool value) {
  assign(m_canEnableIPv6ConnectionSharing, value,
         &WBInternetOptions::canEnableIPv6ConnectionSharingChanged);
}
void WBInternetOptions::setShareIPv6Connection(bool value) {
  assign(m_shareIPv6Connection, value, &WBInternetOptions::shareIPv6ConnectionChanged);
}
void WBInternetOptions::setShowIPv6LANIPAddress(bool value) {
  assign(m_showIPv6LANIPAddress, value, &WBInternetOptions::showIPv6LANIPAddressChanged);
}
void WBInternetOptions::setCanEnterIPv6LANIPAddress(bool value) {
  assign(m_canEnterIPv6LANIPAddress, value, &WBInternetOptions::canEnterIPv6LANIPAddressChanged);
}
void WBInternetOptions::setIpV6LANIPAddress(const QString& value) {
  assign(m_ipV6LANIPAddress, value, &WBInternetOptions::ipV6LANIPAddressChanged);
}
void WBInternetOptions::setIpV6CurrentLANIPAddress(const QString& value) {
  assign(m_ipV6CurrentLANIPAddress, value, &WBInternetOptions::ipV6CurrentLANIPAddressChanged);
}
// Switching on with no host name makes the record invalid until one is set. Switching off keeps
// host name, user name and password, so they are still there when it is switched on again.
void WBInternetOptions::setEnableWideAreaHailnet(bool value) {
  assign(m_enableWideAreaHailnet, value, &WBInternetOptions::enableWideAreaHailnetChanged);
}
void WBInternetOptions::setWideAreaHailnetHostname(const QString& value) {
  assign(m_wideAreaHailnetHostname, value, &WBInternetOptions::wideAreaHailnetHostnameChanged);
}
void WBInternetOptions::setWideAreaHailnetUsername(const QString& value) {
  assign(m_wideAreaHailnetUsername, value, &WBInternetOptions::wideAreaHailnetUsernameChanged);
}
void WBInternetOptions::setWideAreaHailnetPassword(const QString& value) {
  assign(m_wideAreaHailnetPassword, value, &WBInternetOptions::wideAreaHailnetPasswordChanged);
}
// The value stays true until somebody sets it back, yet setting true a second time still emits the
// signal.
void WBInternetOptions::setResizeSheet(bool value) {
  assign(m_resizeSheet, value, &WBInternetOptions::resizeSheetChanged);
}
// A plain flag, not a counter: a nested step that sets false ends the outer one as well. Signals
// are not held back while it is true; whoever handles them has to read it.
void WBInternetOptions::setAdjustingSeveralProperties(bool value) {
  assign(m_adjustingSeveralProperties, value,
         &WBInternetOptions::adjustingSeveralPropertiesChanged);
}
