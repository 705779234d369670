/*
 * Converts a port-mapping entry between its record form and the dictionary form of the device
 * list, fills it from preset services and judges whether it is complete. The flag
 * firewallEntryIsIPv6 picks the branch in reading, saving, presets and validation, so it has to be
 * right before any of these run. The type names and preset services are built once and given to
 * each new entry, while the proposed host comes from the current document.
 */
#include "document/records/wb_port_mapping.h"

#include "core/log/log.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bs_settings.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/models/model_values.h"
#include "document/records/current_document_network.h"
#include "document/records/record_entry_values.h"

WB_LOG_CATEGORY_DEFINE(port_mapping, "port_mapping", kLogLevelNotice, 0);

namespace {

// Joins and splits host lists alike, so a list that was read is saved as the same hosts. The space
// belongs to it: "a,b" would stay one host.
const QString kHostSeparator = QStringLiteral(", ");

// The port and service texts go out empty when unset.
void _SetTextOrEmpty(wb::Dictionary* entry, const char* key, const QString& text) {
  entry->set(key, wb::MakeString(text.toStdString()));
}

// A missing entry, a missing key or a value that is not an array gives a null text, which
// saveDataDictionary() takes as no host list. Array items that are not strings are passed over.
QString _Hosts(const wb::Dictionary* entry) {
  const wb::Value* value = entry ? entry->get(kFirewallEntryKey_Hosts) : nullptr;
  const wb::Array* hosts = value ? value->asArray() : nullptr;
  if (hosts == nullptr) return QString();
  QStringList texts;
  for (const wb::ValuePtr& host : hosts->items()) {
    if (const wb::String* text = host->asString()) texts << QString::fromStdString(text->str());
  }
  return texts.join(kHostSeparator);
}

bool _BothFilled(const QString& a, const QString& b) { return !a.isEmpty() && !b.isEmpty(); }
bool _BothEmpty(const QString& a, const QString& b) { return a.isEmpty() && b.isEmpty(); }

}  // namespace

// The defaults go straight into the members, before observation starts, so they raise no change
// signals.
WBPortMapping::WBPortMapping(QObject* parent) : WBSubproperty(parent) {
  m_services = sharedFirewallServices();
  m_types = sharedTypes();
  if (CurrentDocument_Object() != nullptr) {
    const QString start = CurrentDocument_NetworkValue(QStringLiteral("networkOptions.dhcpStartRange")).toString();
    const QString prefix = IPv4Prefix_CopySubstring(start, 3);
    if (!prefix.isEmpty()) m_privateIP = prefix + QStringLiteral("201");
  }
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBPortMapping::~WBPortMapping() {
  WB_LOG(port_mapping, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
}

const QStringList& WBPortMapping::sharedTypes() {
  // The order matches the flag firewallEntryIsIPv6: index 0 is false, index 1 is true.
  static const QStringList types = {RecordText_Localized(QStringLiteral("IPv4PortMapping")),
                                    RecordText_Localized(QStringLiteral("IPv6Firewall"))};
  return types;
}

const QVariantList& WBPortMapping::sharedFirewallServices() {
  // The lambda runs once, on first use. Its result is kept even when it is the empty list of a
  // failure, so the presets are not tried again and the error is logged once.
  static const QVariantList services = [] {
    auto records = BSSettings_CopySharedFirewallServices();
    if (!records) {
      WB_LOG(port_mapping, kLogLevelError, "### preset services: none made\n");
      return QVariantList();
    }
    return ModelValue_ToVariant(records.get()).toList();
  }();
  return services;
}

std::unique_ptr<WBPortMapping> WBPortMapping::fromEntryDictionary(const wb::Dictionary* entry) {
  auto mapping = std::make_unique<WBPortMapping>();
  const bool isIPv6 = RecordEntry_Flag(entry, kFirewallEntryKey_IsIPv6);
  mapping->setFirewallEntryIsIPv6(isIPv6);
  mapping->setDescription(RecordEntry_Text(entry, kFirewallEntryKey_Description));
  if (isIPv6) {
    // The constructor may have proposed a host, which does not belong to an IPv6 entry; null
    // clears it. The IPv4 branch likewise replaces the proposal with the hosts that were read.
    mapping->setPrivateIP(QString());
    mapping->setIpv6Address(RecordEntry_Text(entry, kFirewallEntryKey_Host));
    mapping->setIpv6AllowAll(RecordEntry_Flag(entry, kFirewallEntryKey_AllowAll));
    mapping->setTcpPorts(RecordEntry_Text(entry, kFirewallEntryKey_TCPPorts));
    mapping->setUdpPorts(RecordEntry_Text(entry, kFirewallEntryKey_UDPPorts));
    return mapping;
  }
  mapping->setEnableMapping(RecordEntry_Flag(entry, kFirewallEntryKey_Enabled));
  mapping->setPrivateIP(_Hosts(entry));
  mapping->setAdvertiseGlobally(RecordEntry_Flag(entry, kFirewallEntryKey_Advertise));
  mapping->setPublicUDP(RecordEntry_Text(entry, kFirewallEntryKey_UDPPublicPorts));
  mapping->setPublicTCP(RecordEntry_Text(entry, kFirewallEntryKey_TCPPublicPorts));
  mapping->setPrivateUDP(RecordEntry_Text(entry, kFirewallEntryKey_UDPPrivatePorts));
  mapping->setPrivateTCP(RecordEntry_Text(entry, kFirewallEntryKey_TCPPrivatePorts));
  mapping->setServiceName(RecordEntry_Text(entry, kFirewallEntryKey_ServiceName));
  mapping->setServiceType(RecordEntry_Text(entry, kFirewallEntryKey_ServiceType));
  return mapping;
}

// Writes only the keys of the entry's own kind. Values of the other kind may still be in the
// record, for instance after the type was switched, but they do not reach the dictionary.
wb::Ref<wb::Dictionary> WBPortMapping::saveDataDictionary() const {
  auto entry = wb::Dictionary::create(true, 12);
  entry->set(kFirewallEntryKey_IsIPv6, wb::MakeBoolean(m_firewallEntryIsIPv6));
  RecordEntry_SetText(entry.get(), kFirewallEntryKey_Description, m_description);
  if (m_firewallEntryIsIPv6) {
    RecordEntry_SetText(entry.get(), kFirewallEntryKey_Host, m_ipv6Address);
    entry->set(kFirewallEntryKey_AllowAll, wb::MakeBoolean(m_ipv6AllowAll));
    _SetTextOrEmpty(entry.get(), kFirewallEntryKey_TCPPorts, m_tcpPorts);
    _SetTextOrEmpty(entry.get(), kFirewallEntryKey_UDPPorts, m_udpPorts);
    return entry;
  }
  entry->set(kFirewallEntryKey_Enabled, wb::MakeBoolean(m_enableMapping));
  if (!m_privateIP.isNull()) {
    auto hosts = wb::Array::create(true);
    for (const QString& host : m_privateIP.split(kHostSeparator, Qt::SkipEmptyParts)) {
      hosts->append(wb::MakeString(host.toStdString()));
    }
    entry->set(kFirewallEntryKey_Hosts, hosts);
  }
  entry->set(kFirewallEntryKey_Advertise, wb::MakeBoolean(m_advertiseGlobally));
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_UDPPublicPorts, m_publicUDP);
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_TCPPublicPorts, m_publicTCP);
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_UDPPrivatePorts, m_privateUDP);
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_TCPPrivatePorts, m_privateTCP);
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_ServiceName, m_serviceName);
  _SetTextOrEmpty(entry.get(), kFirewallEntryKey_ServiceType, m_serviceType);
  return entry;
}

// Overwrites rather than merges: a key the preset lacks gives a null text, which clears what the
// field held before. The host and the on/off switch are left alone.
void WBPortMapping::setWithServiceDictionary(const QVariantMap& service, bool withTitle) {
  if (withTitle) {
    const QString type = service.value(QString::fromLatin1(kFirewallServiceKey_Type)).toString();
    setDescription(type.isEmpty() ? QString() : RecordText_Localized(QStringLiteral("firewall.service.") + type));
  }
  const auto text = [&service](const char* key) {
    const QVariant value = service.value(QString::fromLatin1(key));
    return value.isValid() ? value.toString() : QString();
  };
  // An IPv6 entry has no port translation, so it takes the preset's public ports as its port lists
  // and ignores the private ports and the service name and type.
  if (m_firewallEntryIsIPv6) {
    setUdpPorts(text(kFirewallEntryKey_UDPPublicPorts));
    setTcpPorts(text(kFirewallEntryKey_TCPPublicPorts));
    return;
  }
  setPublicUDP(text(kFirewallEntryKey_UDPPublicPorts));
  setPublicTCP(text(kFirewallEntryKey_TCPPublicPorts));
  setPrivateUDP(text(kFirewallEntryKey_UDPPrivatePorts));
  setPrivateTCP(text(kFirewallEntryKey_TCPPrivatePorts));
  setServiceName(text(kFirewallEntryKey_ServiceName));
  setServiceType(text(kFirewallEntryKey_ServiceType));
}

bool WBPortMapping::isValid() {
  if (m_description.isEmpty()) return false;
  if (m_firewallEntryIsIPv6) {
    // The empty test comes first and spares the call. The temporary string lives until the whole
    // condition has been evaluated, so the raw pointer stays good during the call.
    if (m_ipv6Address.isEmpty() || !BSSettings_IsValidIPv6Address(wb::MakeString(m_ipv6Address.toStdString()).get())) {
      return false;
    }
    return m_ipv6AllowAll || !m_tcpPorts.isEmpty() || !m_udpPorts.isEmpty();
  }
  if (!m_privateIP.isEmpty() && !IPv4Text_IsValid(m_privateIP)) return false;
  const bool tcpFilled = _BothFilled(m_publicTCP, m_privateTCP);
  const bool udpFilled = _BothFilled(m_publicUDP, m_privateUDP);
  // TCP "80" to "8080" with both UDP fields empty passes. TCP "80" with no private port fails even
  // when UDP is complete, because a half-filled pair is neither filled nor empty. Four empty
  // fields fail too. The port texts are not parsed here.
  return (tcpFilled && (udpFilled || _BothEmpty(m_publicUDP, m_privateUDP))) ||
         (udpFilled && _BothEmpty(m_publicTCP, m_privateTCP));
}

std::unique_ptr<WBPortMapping> WBPortMapping::copy() const {
  auto copy = std::make_unique<WBPortMapping>();
  copy->setFirewallEntryIsIPv6(m_firewallEntryIsIPv6);
  copy->setDescription(m_description);
  copy->setEnableMapping(m_enableMapping);
  copy->setPublicUDP(m_publicUDP);
  copy->setPublicTCP(m_publicTCP);
  // Set even when null, as it has to replace the host that the new entry's constructor may have
  // proposed.
  copy->setPrivateIP(m_privateIP);
  copy->setPrivateUDP(m_privateUDP);
  copy->setPrivateTCP(m_privateTCP);
  copy->setAdvertiseGlobally(m_advertiseGlobally);
  copy->setServiceName(m_serviceName);
  copy->setServiceType(m_serviceType);
  copy->setIpv6Address(m_ipv6Address);
  copy->setIpv6AllowAll(m_ipv6AllowAll);
  copy->setTcpPorts(m_tcpPorts);
  copy->setUdpPorts(m_udpPorts);
  copy->setServices(m_services);
  copy->setBeingObserved(m_beingObserved);  return copy;
}
