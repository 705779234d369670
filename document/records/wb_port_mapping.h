#pragma once
// WBPortMapping: one entry of the Network pane's port-mapping table, either
// an IPv4 port mapping (public TCP and UDP ports of the WAN address forwarded
// to ports of a local host; NAT only) or an IPv6 firewall entry (ports, or
// everything, let through the IPv6 incoming block to one host), told apart
// by firewallEntryIsIPv6. The network model keeps them in portMappings and
// turns them into and from the device's combined firewall list "bsFE"; the
// port-mapping sheet edits one. Every property is tracked. Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

// The keys of one "bsFE" entry and of a preset service record.
inline constexpr char kFirewallEntryKey_IsIPv6[] = "firewallEntryIsIPv6";
inline constexpr char kFirewallEntryKey_Description[] = "description";
inline constexpr char kFirewallEntryKey_Enabled[] = "entryEnabled";
inline constexpr char kFirewallEntryKey_Hosts[] = "hosts";
inline constexpr char kFirewallEntryKey_Advertise[] = "advertiseService";
inline constexpr char kFirewallEntryKey_UDPPublicPorts[] = "udpPublicPorts";
inline constexpr char kFirewallEntryKey_TCPPublicPorts[] = "tcpPublicPorts";
inline constexpr char kFirewallEntryKey_UDPPrivatePorts[] = "udpPrivatePorts";
inline constexpr char kFirewallEntryKey_TCPPrivatePorts[] = "tcpPrivatePorts";
inline constexpr char kFirewallEntryKey_ServiceName[] = "serviceName";
inline constexpr char kFirewallEntryKey_ServiceType[] = "serviceType";
inline constexpr char kFirewallEntryKey_Host[] = "host";
inline constexpr char kFirewallEntryKey_AllowAll[] = "allowAll";
inline constexpr char kFirewallEntryKey_TCPPorts[] = "tcpPorts";
inline constexpr char kFirewallEntryKey_UDPPorts[] = "udpPorts";
inline constexpr char kFirewallServiceKey_Type[] = "type";

class WBPortMapping : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(bool firewallEntryIsIPv6 READ firewallEntryIsIPv6 WRITE setFirewallEntryIsIPv6 NOTIFY firewallEntryIsIPv6Changed)
  Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
  Q_PROPERTY(bool enableMapping READ enableMapping WRITE setEnableMapping NOTIFY enableMappingChanged)
  Q_PROPERTY(QString publicUDP READ publicUDP WRITE setPublicUDP NOTIFY publicUDPChanged)
  Q_PROPERTY(QString publicTCP READ publicTCP WRITE setPublicTCP NOTIFY publicTCPChanged)
  Q_PROPERTY(QString privateIP READ privateIP WRITE setPrivateIP NOTIFY privateIPChanged)
  Q_PROPERTY(QString privateUDP READ privateUDP WRITE setPrivateUDP NOTIFY privateUDPChanged)
  Q_PROPERTY(QString privateTCP READ privateTCP WRITE setPrivateTCP NOTIFY privateTCPChanged)
  Q_PROPERTY(bool advertiseGlobally READ advertiseGlobally WRITE setAdvertiseGlobally NOTIFY advertiseGloballyChanged)
  Q_PROPERTY(QString serviceName READ serviceName WRITE setServiceName NOTIFY serviceNameChanged)
  Q_PROPERTY(QString serviceType READ serviceType WRITE setServiceType NOTIFY serviceTypeChanged)
  Q_PROPERTY(QString ipv6Address READ ipv6Address WRITE setIpv6Address NOTIFY ipv6AddressChanged)
  Q_PROPERTY(bool ipv6AllowAll READ ipv6AllowAll WRITE setIpv6AllowAll NOTIFY ipv6AllowAllChanged)
  Q_PROPERTY(QString tcpPorts READ tcpPorts WRITE setTcpPorts NOTIFY tcpPortsChanged)
  Q_PROPERTY(QString udpPorts READ udpPorts WRITE setUdpPorts NOTIFY udpPortsChanged)
  Q_PROPERTY(QStringList types READ types WRITE setTypes NOTIFY typesChanged)
  Q_PROPERTY(QVariantList services READ services WRITE setServices NOTIFY servicesChanged)
  Q_PROPERTY(bool beingObserved READ beingObserved WRITE setBeingObserved NOTIFY beingObservedChanged)

 public:
  // An entry with the shared types and services; in a current document it
  // proposes host .201 of the document's DHCP network as its privateIP.
  explicit WBPortMapping(QObject* parent = nullptr);
  ~WBPortMapping() override;

  // An entry from one "bsFE" element: IPv6 when its "firewallEntryIsIPv6"
  // is true; absent keys give null texts and false flags.
  static std::unique_ptr<WBPortMapping> fromEntryDictionary(const wb::Dictionary* entry);
  // The "bsFE" element: every port, service-name and service-type value that
  // is unset is written as ""; other unset values are left out. The
  // dictionary is mutable, as the port-conflict checks switch entries off in
  // place. (saveData in the record protocol answers a Boolean.)
  wb::Ref<wb::Dictionary> saveDataDictionary() const;

  // Fills the ports and service type from a preset service record and, with
  // `withTitle`, the title from its localized "firewall.service.<type>".
  void setWithServiceDictionary(const QVariantMap& service, bool withTitle = true);

  // A description; an IPv6 entry needs a valid IPv6 address and allow-all or
  // a port list; an IPv4 mapping a valid or empty host, and both TCP fields
  // with both UDP fields filled or both empty, or both UDP fields without TCP.
  bool isValid() override;

  // A new entry with the same services and copies of every value.
  std::unique_ptr<WBPortMapping> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  // Made on first use and kept for the process.
  static const QStringList& sharedTypes();
  static const QVariantList& sharedFirewallServices();

  // false: an IPv4 port mapping; true: an IPv6 firewall entry
  bool firewallEntryIsIPv6() const { return m_firewallEntryIsIPv6; }
  void setFirewallEntryIsIPv6(bool value) {
    m_firewallEntryIsIPv6 = value;
    emit firewallEntryIsIPv6Changed();
  }
  const QString& description() const { return m_description; }
  void setDescription(const QString& value) {
    m_description = value;
    emit descriptionChanged();
  }
  // the mapping is on (IPv4)
  bool enableMapping() const { return m_enableMapping; }
  void setEnableMapping(bool value) {
    m_enableMapping = value;
    emit enableMappingChanged();
  }
  // port lists of an IPv4 mapping ("5900", "137-138", "139, 445")
  const QString& publicUDP() const { return m_publicUDP; }
  void setPublicUDP(const QString& value) {
    m_publicUDP = value;
    emit publicUDPChanged();
  }
  const QString& publicTCP() const { return m_publicTCP; }
  void setPublicTCP(const QString& value) {
    m_publicTCP = value;
    emit publicTCPChanged();
  }
  // the local host; several are joined with ", "
  const QString& privateIP() const { return m_privateIP; }
  void setPrivateIP(const QString& value) {
    m_privateIP = value;
    emit privateIPChanged();
  }
  const QString& privateUDP() const { return m_privateUDP; }
  void setPrivateUDP(const QString& value) {
    m_privateUDP = value;
    emit privateUDPChanged();
  }
  const QString& privateTCP() const { return m_privateTCP; }
  void setPrivateTCP(const QString& value) {
    m_privateTCP = value;
    emit privateTCPChanged();
  }
  // the service is advertised ("advertiseService")
  bool advertiseGlobally() const { return m_advertiseGlobally; }
  void setAdvertiseGlobally(bool value) {
    m_advertiseGlobally = value;
    emit advertiseGloballyChanged();
  }
  const QString& serviceName() const { return m_serviceName; }
  void setServiceName(const QString& value) {
    m_serviceName = value;
    emit serviceNameChanged();
  }
  const QString& serviceType() const { return m_serviceType; }
  void setServiceType(const QString& value) {
    m_serviceType = value;
    emit serviceTypeChanged();
  }
  // host of an IPv6 entry
  const QString& ipv6Address() const { return m_ipv6Address; }
  void setIpv6Address(const QString& value) {
    m_ipv6Address = value;
    emit ipv6AddressChanged();
  }
  // every port of that host is let through
  bool ipv6AllowAll() const { return m_ipv6AllowAll; }
  void setIpv6AllowAll(bool value) {
    m_ipv6AllowAll = value;
    emit ipv6AllowAllChanged();
  }
  // port lists of an IPv6 entry
  const QString& tcpPorts() const { return m_tcpPorts; }
  void setTcpPorts(const QString& value) {
    m_tcpPorts = value;
    emit tcpPortsChanged();
  }
  const QString& udpPorts() const { return m_udpPorts; }
  void setUdpPorts(const QString& value) {
    m_udpPorts = value;
    emit udpPortsChanged();
  }
  // the localized "IPv4PortMapping" and "IPv6Firewall"
  const QStringList& types() const { return m_types; }
  void setTypes(const QStringList& value) {
    m_types = value;
    emit typesChanged();
  }
  // the preset services (maps of the service record keys)
  const QVariantList& services() const { return m_services; }
  void setServices(const QVariantList& value) {
    m_services = value;
    emit servicesChanged();
  }
  bool beingObserved() const { return m_beingObserved; }
  void setBeingObserved(bool value) {
    m_beingObserved = value;
    emit beingObservedChanged();
  }

 signals:
  void firewallEntryIsIPv6Changed();
  void descriptionChanged();
  void enableMappingChanged();
  void publicUDPChanged();
  void publicTCPChanged();
  void privateIPChanged();
  void privateUDPChanged();
  void privateTCPChanged();
  void advertiseGloballyChanged();
  void serviceNameChanged();
  void serviceTypeChanged();
  void ipv6AddressChanged();
  void ipv6AllowAllChanged();
  void tcpPortsChanged();
  void udpPortsChanged();
  void typesChanged();
  void servicesChanged();
  void beingObservedChanged();

 private:
  bool m_firewallEntryIsIPv6 = false;
  QString m_description;
  bool m_enableMapping = false;
  QString m_publicUDP;
  QString m_publicTCP;
  QString m_privateIP;
  QString m_privateUDP;
  QString m_privateTCP;
  bool m_advertiseGlobally = false;
  QString m_serviceName;
  QString m_serviceType;
  QString m_ipv6Address;
  bool m_ipv6AllowAll = false;
  QString m_tcpPorts;
  QString m_udpPorts;
  QStringList m_types;
  QVariantList m_services;
  bool m_beingObserved = false;
};
