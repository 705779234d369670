#pragma once
// WBNetworkModel: the pane model behind the Network pane. It holds how the
// base station shares its Internet connection (the router mode), the DHCP
// ranges of the main and guest networks, the lease time, the NAT options,
// the IPv6 firewall switches and IGMP snooping (in its networkOptions), the
// timed-access switch, the DHCP reservations and the IPv4 port mappings with
// the IPv6 firewall entries. It keeps the values that follow one another
// consistent (the range ends, the guest range, the hosts of reservations,
// mappings and the default host, the enable flags the pane binds to) and
// follows the Internet and Wireless models' values that the document
// forwards to it.
//
// Other panes switch conflicting port mappings off through firewallEntries
// and setFirewallEntries. The two lists ("dhcpReservations", "portMappings")
// are record lists (wb_record_list_owner.h): changed in place, each change
// announced for its key at its indexes, their records children of the model.
// Main thread only.
#include "document/models/wb_data_model.h"
#include "document/records/wb_dhcp_reservation.h"
#include "document/records/wb_record_list_owner.h"
#include "document/records/wb_network_options.h"
#include "document/records/wb_port_mapping.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class WBNetworkModel : public WBValidatingModel, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(bool loadingData READ loadingData WRITE setLoadingData NOTIFY loadingDataChanged)
  Q_PROPERTY(int routerMode READ routerMode WRITE setRouterMode NOTIFY routerModeChanged)
  Q_PROPERTY(QVariantList routerModes READ routerModes NOTIFY routerModesChanged)
  Q_PROPERTY(bool canChangeRouterMode READ canChangeRouterMode WRITE setCanChangeRouterMode NOTIFY
                 canChangeRouterModeChanged)
  Q_PROPERTY(bool enableDHCP READ enableDHCP WRITE setEnableDHCP NOTIFY enableDHCPChanged)
  Q_PROPERTY(bool enableNAT READ enableNAT WRITE setEnableNAT NOTIFY enableNATChanged)
  Q_PROPERTY(bool shouldHideNATOnlySettings READ shouldHideNATOnlySettings WRITE setShouldHideNATOnlySettings NOTIFY
                 shouldHideNATOnlySettingsChanged)
  Q_PROPERTY(QString dhcpNATRange READ dhcpNATRange WRITE setDhcpNATRange NOTIFY dhcpNATRangeChanged)
  Q_PROPERTY(bool guestNetworkEnabled READ guestNetworkEnabled WRITE setGuestNetworkEnabled NOTIFY
                 guestNetworkEnabledChanged)
  Q_PROPERTY(bool showGuestDHCPRange READ showGuestDHCPRange WRITE setShowGuestDHCPRange NOTIFY
                 showGuestDHCPRangeChanged)
  Q_PROPERTY(bool firewallEnabled READ firewallEnabled WRITE setFirewallEnabled NOTIFY firewallEnabledChanged)
  Q_PROPERTY(bool enableFirewallTable READ enableFirewallTable WRITE setEnableFirewallTable NOTIFY
                 enableFirewallTableChanged)
  Q_PROPERTY(bool enableNetworkOptions READ enableNetworkOptions WRITE setEnableNetworkOptions NOTIFY
                 enableNetworkOptionsChanged)
  Q_PROPERTY(bool enableTimedAccessControl READ enableTimedAccessControl WRITE setEnableTimedAccessControl NOTIFY
                 enableTimedAccessControlChanged)
  // The records as objects, in device order; changed in place.
  Q_PROPERTY(QVariantList dhcpReservations READ dhcpReservations NOTIFY dhcpReservationsChanged)
  Q_PROPERTY(QVariantList portMappings READ portMappings NOTIFY portMappingsChanged)
  // The filter of the IPv4 port mappings among portMappings.
  Q_PROPERTY(QString portMappingIPv6Predicate READ portMappingIPv6Predicate CONSTANT)
  Q_PROPERTY(WBNetworkOptions* networkOptions READ networkOptions NOTIFY networkOptionsChanged)

 public:
  // Router modes: DHCP and NAT, DHCP only (in the WAN address's network),
  // NAT only, off (bridge mode).
  enum RouterMode { kRouterMode_DHCPAndNAT = 0, kRouterMode_DHCPOnly = 1, kRouterMode_NATOnly = 2, kRouterMode_Off = 3 };
  // Lease units of the options: minutes, hours, days.
  enum LeaseUnit { kLeaseUnit_Minutes = 0, kLeaseUnit_Hours = 1, kLeaseUnit_Days = 2 };

  explicit WBNetworkModel(QObject* parent = nullptr);
  ~WBNetworkModel() override;

  // --- The model protocol ---

  // Once until loadedOnceFlag is cleared.
  void loadData() override;
  // Stops at the first failing write of the router mode, timed access, NAT,
  // default host, ranges and lease; answers the reservations' write.
  bool saveData() override;
  // Valid while DHCP is off; else the lease, the range ends, their host
  // octets, their order and the default host, the first failure deciding.
  bool validateModel(wb::Array* errors) override;
  // Refuses a guest network in the main network's /24 and back.
  bool validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) override;

  // --- The port-mapping list as the device's "bsFE" entries ---

  // One mutable entry dictionary per element of portMappings, in order.
  wb::Ref<wb::Array> firewallEntries() const;
  // Replaces portMappings with one new entry per dictionary, in order.
  void setFirewallEntries(const wb::Array* entries);

  // --- Adjustments (also run by the change handling) ---

  void adjustRouterModes();
  void adjustDHCPNATForRouterMode(int mode);
  void adjustDHCPNATRange();
  // Moves the range into the /24 of `address` (none: the WAN address "waIP")
  // and writes its ends at once; unchanged without a valid address.
  void adjustDHCPOnlyRange(const QString& address);
  void adjustGuestHostRange();

  // --- The record lists ---

  QList<WBDHCPReservation*> reservationList() const;
  QList<WBPortMapping*> portMappingList() const;
  // Insert (index = count appends), remove and take out, each announced at
  // its index; a removed record goes once the event loop is back, a taken
  // one is handed to the caller (null for an index outside the list).
  void insertDhcpReservation(int index, std::unique_ptr<WBDHCPReservation> reservation);
  void removeDhcpReservation(int index);
  std::unique_ptr<WBDHCPReservation> takeDhcpReservation(int index);
  void insertPortMapping(int index, std::unique_ptr<WBPortMapping> mapping);
  void removePortMapping(int index);
  std::unique_ptr<WBPortMapping> takePortMapping(int index);

  // WBRecordListOwner: "dhcpReservations" and "portMappings".
  QVariantList* mutableRecordList(const QByteArray& key) override;
  QList<QByteArray> recordListKeys() const override;

  // --- Properties ---

  bool loadingData() const { return m_loadingData; }
  void setLoadingData(bool loading);
  int routerMode() const { return m_routerMode; }
  void setRouterMode(int mode);
  // {"title", "tag"} per mode offered, in the settings protocol's order.
  const QVariantList& routerModes() const { return m_routerModes; }
  bool canChangeRouterMode() const { return m_canChangeRouterMode; }
  void setCanChangeRouterMode(bool can);
  bool enableDHCP() const { return m_enableDHCP; }
  void setEnableDHCP(bool enable);
  bool enableNAT() const { return m_enableNAT; }
  void setEnableNAT(bool enable);
  bool shouldHideNATOnlySettings() const { return m_shouldHideNATOnlySettings; }
  void setShouldHideNATOnlySettings(bool hide);
  const QString& dhcpNATRange() const { return m_dhcpNATRange; }
  void setDhcpNATRange(const QString& range);
  bool guestNetworkEnabled() const { return m_guestNetworkEnabled; }
  void setGuestNetworkEnabled(bool enabled);
  bool showGuestDHCPRange() const { return m_showGuestDHCPRange; }
  void setShowGuestDHCPRange(bool show);
  bool firewallEnabled() const { return m_firewallEnabled; }
  void setFirewallEnabled(bool enabled);
  bool enableFirewallTable() const { return m_enableFirewallTable; }
  void setEnableFirewallTable(bool enable);
  bool enableNetworkOptions() const { return m_enableNetworkOptions; }
  void setEnableNetworkOptions(bool enable);
  bool enableTimedAccessControl() const { return m_enableTimedAccessControl; }
  void setEnableTimedAccessControl(bool enable);
  QVariantList dhcpReservations() const { return m_reservations; }
  QVariantList portMappings() const { return m_portMappings; }
  QString portMappingIPv6Predicate() const;
  WBNetworkOptions* networkOptions() const { return m_networkOptions.get(); }
  // Replaces the record (the advanced sheet's Cancel puts a copy back); the
  // old one goes once observers have moved to the new one.
  void setNetworkOptions(std::unique_ptr<WBNetworkOptions> options);

  // The model's own key paths, the document's forwarded ones and, passed
  // on, the change tracking of the base.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void loadingDataChanged();
  void routerModeChanged();
  void routerModesChanged();
  void canChangeRouterModeChanged();
  void enableDHCPChanged();
  void enableNATChanged();
  void shouldHideNATOnlySettingsChanged();
  void dhcpNATRangeChanged();
  void guestNetworkEnabledChanged();
  void showGuestDHCPRangeChanged();
  void firewallEnabledChanged();
  void enableFirewallTableChanged();
  void enableNetworkOptionsChanged();
  void enableTimedAccessControlChanged();
  void dhcpReservationsChanged();
  void portMappingsChanged();
  void networkOptionsChanged();

 private:
  void observeOwnKeyPaths(bool add);
  void handleOwnChange(const QString& keyPath, const KeyValueChange& change);
  void handleForwardedChange(const QString& keyPath, const KeyValueChange& change);
  void routerModeDidChange(int mode);
  void networkModeDidChange(int mode);
  void connectionMethodDidChange(int method);
  void dhcpStartRangeDidChange(const QString& start);
  void dhcpEndRangeDidChange(const QString& end);
  void loadRanges();
  void loadLease();
  void loadIPv6();
  void loadReservations();
  void loadGuestNetwork();
  MXPStatus saveLease();
  void saveSwitches();
  void rebuildRangeFromOctets(bool withRangeText);
  void recomputeEnableNetworkOptions();
  void recomputeShowGuestDHCPRange();
  QVariant documentValue(const char* keyPath) const;
  bool deviceHas(uint32_t feature) const;
  bool deviceSupports(uint32_t property) const;

  bool m_loadingData = false;
  int m_routerMode = 0;
  QVariantList m_routerModes;
  bool m_canChangeRouterMode = false;
  bool m_enableDHCP = false;
  bool m_enableNAT = false;
  bool m_shouldHideNATOnlySettings = false;
  QString m_dhcpNATRange;
  bool m_guestNetworkEnabled = false;
  bool m_showGuestDHCPRange = false;
  bool m_firewallEnabled = false;
  bool m_enableFirewallTable = false;
  bool m_enableNetworkOptions = false;
  bool m_enableTimedAccessControl = false;
  QVariantList m_reservations;  // WBDHCPReservation children
  QVariantList m_portMappings;  // WBPortMapping children
  std::unique_ptr<WBNetworkOptions> m_networkOptions;
  // A lease read that is no whole number of minutes, written back as read
  // until the lease is edited.
  std::optional<uint64_t> m_keptLeaseSeconds;
};
