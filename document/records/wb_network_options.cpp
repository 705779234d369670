/*
 * Starts and ends the record's change tracking and makes its independent copy. Copying goes
 * through the setters of a fresh record, which has been tracking changes since its own
 * construction; that is why the data-loaded flag is handed over only after the values.
 */
#include "document/records/wb_network_options.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(model_network_options, "model_network_options", kLogLevelNotice, 0);

WBNetworkOptions::WBNetworkOptions(QObject* parent) : WBSubproperty(parent) {
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBNetworkOptions::~WBNetworkOptions() {
  WB_LOG(model_network_options, kLogLevelTrace, "%s\n", __func__);
  // Stopped here, while this class's members still exist; they are gone by the time the base
  // destructor runs.
  stopObservingModelChangeProperties();
}

std::unique_ptr<WBNetworkOptions> WBNetworkOptions::copy() const {
  auto copy = std::make_unique<WBNetworkOptions>();
  copy->setValid(storedValid());
  const auto& errors = storedErrors();
  if (errors) {
    // A deep copy, so that later changes to one record's error array do not show in the other.
    // retain() takes its own reference to the array, which outlives the local pointer released at
    // the end of this block. A record without errors skips this.
    wb::ValuePtr copied = wb::ValueDeepCopy(errors.get(), wb::Mutability::MutableContainers);
    copy->setErrors(wb::Ref<wb::Array>::retain(copied->asArray()));
  }
  copy->setSetupController(setupController());
  copy->setDhcpStartRange(m_dhcpStartRange);
  copy->setDhcpStartRangePrefix(m_dhcpStartRangePrefix);
  copy->setDhcpStart3rdOctet(m_dhcpStart3rdOctet);
  copy->setDhcpStart4thOctet(m_dhcpStart4thOctet);
  copy->setDhcpEndRange(m_dhcpEndRange);
  copy->setDhcpEnd4thOctet(m_dhcpEnd4thOctet);
  copy->setGuestDHCPStartRange(m_guestDHCPStartRange);
  copy->setGuestDHCPStartRangePrefix(m_guestDHCPStartRangePrefix);
  copy->setGuestDHCPStart3rdOctet(m_guestDHCPStart3rdOctet);
  copy->setGuestDHCPEndRange(m_guestDHCPEndRange);
  copy->setGuestDHCPHostRange(m_guestDHCPHostRange);
  copy->setEnableNATPMP(m_enableNATPMP);
  copy->setEnableDefaultHost(m_enableDefaultHost);
  copy->setDefaultHost(m_defaultHost);
  copy->setDhcpLeaseLength(m_dhcpLeaseLength);
  copy->setDhcpLeaseUnits(m_dhcpLeaseUnits);
  copy->setSupportsIPv6BlockIncoming(m_supportsIPv6BlockIncoming);
  copy->setShowIPv6BlockIncoming(m_showIPv6BlockIncoming);
  copy->setCanEnableIPv6BlockIncoming(m_canEnableIPv6BlockIncoming);
  copy->setIpV6BlockIncoming(m_ipV6BlockIncoming);
  copy->setSupportsAllowTeredo(m_supportsAllowTeredo);
  copy->setIpV6AllowTeredo(m_ipV6AllowTeredo);
  copy->setSupportsAllowIPSec(m_supportsAllowIPSec);
  copy->setIpV6AllowIPSec(m_ipV6AllowIPSec);
  copy->setSupportsIGMPSnooping(m_supportsIGMPSnooping);
  copy->setEnableIGMPSnooping(m_enableIGMPSnooping);
  copy->setDataLoaded(dataLoaded());
  return copy;
}
