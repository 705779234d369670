#pragma once
// WBInternetModel: the model of the settings document's Internet tab: how the
// base station reaches the Internet ("bsIC": 6 DHCP, 7 static, 2 PPPoE; other
// values the device offers pass through), its WAN IPv4 addresses, DNS servers
// and domain, the PPPoE account, and through its WBInternetOptions the PPPoE
// connection style, IPv6 and the wide-area DNS-SD registration.
//
// The document hands it the setup controller and sends loadData after every
// read; the pane's saveSettings sends saveData before every write. Every
// device value goes through the setup controller by setting code, except the
// radios' network mode (by setting path) and the wide-area switch "wbEn" (by
// settings key). A few values are written through at once so that the
// settings protocol and the other panes see them: "bsIC" when the method
// changes, "waIP" whenever it takes a valid IPv4 text, the three WAN values
// (emptied) when static becomes DHCP, and "bs6M" when the radios start to
// join a network. While loadingData the model's own reactions are off, so a
// load never writes.
//
// The Internet popover fills its own model from the Internet topology node
// with loadDataFromDataSource (router, DNS servers, domain, "connected").
//
// The model checks nothing itself (valid, no errors): the device's validators
// check what it wrote, and the advanced sheet validates
// internetOptionsSettingsToValidate. The two passwords pass only between the
// fields and the device model; the observation trace masks them.
//
// Main thread only. Log category "model_internet".
#include "document/models/wb_data_model.h"
#include "document/models/wb_internet_options.h"
#include "document/models/wb_menu_item.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>

// The connection methods ("bsIC") the code relies on.
inline constexpr qint64 kInternetConnectionMethod_PPPoE = 2;
inline constexpr qint64 kInternetConnectionMethod_DHCP = 6;
inline constexpr qint64 kInternetConnectionMethod_Static = 7;
// IPv6 configurations ("bs6C") and modes ("bs6M").
inline constexpr quint32 kIPv6Config_LinkLocal = 0;
inline constexpr quint32 kIPv6Config_Automatic = 1;
inline constexpr quint32 kIPv6Config_Manual = 2;
inline constexpr quint32 kIPv6Mode_Native = 0;
inline constexpr quint32 kIPv6Mode_Tunnel = 1;
inline constexpr quint32 kIPv6Mode_Fixed = 2;

// The key path the document registers the model for.
inline constexpr char kInternetModel_NetworkModePath[] = "self.baseModel.wireless.networkMode";

class WBInternetModel : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(qint64 connectionMethod READ connectionMethod WRITE setConnectionMethod NOTIFY
                 connectionMethodChanged)
  Q_PROPERTY(QStringList configureViaValues READ configureViaValues WRITE setConfigureViaValues
                 NOTIFY configureViaValuesChanged)
  Q_PROPERTY(
      QString wanIPAddress READ wanIPAddress WRITE setWanIPAddress NOTIFY wanIPAddressChanged)
  Q_PROPERTY(QString subnetMask READ subnetMask WRITE setSubnetMask NOTIFY subnetMaskChanged)
  Q_PROPERTY(
      QString routerAddress READ routerAddress WRITE setRouterAddress NOTIFY routerAddressChanged)
  Q_PROPERTY(QString dynamicWanIPAddress READ dynamicWanIPAddress WRITE setDynamicWanIPAddress
                 NOTIFY dynamicWanIPAddressChanged)
  Q_PROPERTY(QString dynamicSubnetMask READ dynamicSubnetMask WRITE setDynamicSubnetMask NOTIFY
                 dynamicSubnetMaskChanged)
  Q_PROPERTY(QString dynamicRouterAddress READ dynamicRouterAddress WRITE setDynamicRouterAddress
                 NOTIFY dynamicRouterAddressChanged)
  Q_PROPERTY(QString primaryDNSServer READ primaryDNSServer WRITE setPrimaryDNSServer NOTIFY
                 primaryDNSServerChanged)
  Q_PROPERTY(QString secondaryDNSServer READ secondaryDNSServer WRITE setSecondaryDNSServer NOTIFY
                 secondaryDNSServerChanged)
  Q_PROPERTY(
      QString wanDomainName READ wanDomainName WRITE setWanDomainName NOTIFY wanDomainNameChanged)
  Q_PROPERTY(QString currentPrimaryDNSServer READ currentPrimaryDNSServer WRITE
                 setCurrentPrimaryDNSServer NOTIFY currentPrimaryDNSServerChanged)
  Q_PROPERTY(QString currentSecondaryDNSServer READ currentSecondaryDNSServer WRITE
                 setCurrentSecondaryDNSServer NOTIFY currentSecondaryDNSServerChanged)
  Q_PROPERTY(QString currentWANDomainName READ currentWANDomainName WRITE setCurrentWANDomainName
                 NOTIFY currentWANDomainNameChanged)
  Q_PROPERTY(QString ipv6PrimaryDNSAddress READ ipv6PrimaryDNSAddress WRITE setIpv6PrimaryDNSAddress
                 NOTIFY ipv6PrimaryDNSAddressChanged)
  Q_PROPERTY(QString ipv6SecondaryDNSAddress READ ipv6SecondaryDNSAddress WRITE
                 setIpv6SecondaryDNSAddress NOTIFY ipv6SecondaryDNSAddressChanged)
  Q_PROPERTY(QString ipv6CurrentPrimaryDNSAddress READ ipv6CurrentPrimaryDNSAddress WRITE
                 setIpv6CurrentPrimaryDNSAddress NOTIFY ipv6CurrentPrimaryDNSAddressChanged)
  Q_PROPERTY(QString ipv6CurrentSecondaryDNSAddress READ ipv6CurrentSecondaryDNSAddress WRITE
                 setIpv6CurrentSecondaryDNSAddress NOTIFY ipv6CurrentSecondaryDNSAddressChanged)
  Q_PROPERTY(QString ipv6WANAddressToDisplay READ ipv6WANAddressToDisplay WRITE
                 setIpv6WANAddressToDisplay NOTIFY ipv6WANAddressToDisplayChanged)
  Q_PROPERTY(QString pppoeAccountName READ pppoeAccountName WRITE setPppoeAccountName NOTIFY
                 pppoeAccountNameChanged)
  Q_PROPERTY(QString pppoeAccountPassword READ pppoeAccountPassword WRITE setPppoeAccountPassword
                 NOTIFY pppoeAccountPasswordChanged)
  Q_PROPERTY(QString pppoeServiceName READ pppoeServiceName WRITE setPppoeServiceName NOTIFY
                 pppoeServiceNameChanged)
  // The menus of the sheet: one item per allowed value.
  Q_PROPERTY(WBMenuItems pppoeConnectionStyleValues READ pppoeConnectionStyleValues WRITE
                 setPppoeConnectionStyleValues NOTIFY pppoeConnectionStyleValuesChanged)
  Q_PROPERTY(WBMenuItems pppoeIdleDisconnectValues READ pppoeIdleDisconnectValues WRITE
                 setPppoeIdleDisconnectValues NOTIFY pppoeIdleDisconnectValuesChanged)
  Q_PROPERTY(WBMenuItems ipv6ConfigurationMethods READ ipv6ConfigurationMethods WRITE
                 setIpv6ConfigurationMethods NOTIFY ipv6ConfigurationMethodsChanged)
  Q_PROPERTY(
      WBMenuItems ipv6WANModes READ ipv6WANModes WRITE setIpv6WANModes NOTIFY ipv6WANModesChanged)
  Q_PROPERTY(WBInternetOptions* internetOptions READ internetOptions WRITE setInternetOptions NOTIFY
                 internetOptionsChanged)
  Q_PROPERTY(bool wideAreaHailnetSupported READ wideAreaHailnetSupported WRITE
                 setWideAreaHailnetSupported NOTIFY wideAreaHailnetSupportedChanged)
  Q_PROPERTY(bool canShowWideAreaHailnetUI READ canShowWideAreaHailnetUI WRITE
                 setCanShowWideAreaHailnetUI NOTIFY canShowWideAreaHailnetUIChanged)
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(bool loadingData READ loadingData WRITE setLoadingData NOTIFY loadingDataChanged)

 public:
  explicit WBInternetModel(QObject* parent = nullptr);
  ~WBInternetModel() override;

  // A new model with copies of the menus, the configured and current
  // values, the PPPoE account, a copy of the options and `connected`; the
  // dynamic addresses, the displayed IPv6 address and the two wide-area
  // flags are not copied.
  std::unique_ptr<WBInternetModel> copy() const;

  // --- The model protocol ---

  // The full load from the setup controller, between the delegate's will-
  // and did-load, with loadingData set.
  void loadData() override;
  // Only the node load: the setup controller's full load is loadData.
  bool implements(WBDataModel::Operation operation) const override;
  // The node load by settings key: "waRA", "waC1" (else "waD1"), "waC2"
  // (else "waD2"), "waCD" and "connected"; nothing else is touched. Nothing
  // for no source.
  void loadDataFromDataSource(WBModelDataSource* source) override;
  // Writes everything back; false at the first tested write that fails
  // (what was written stays) and when "wbEn" does not answer -7790.
  bool saveData() override;
  bool valid() override { return true; }
  wb::Ref<wb::Array> errors() override { return nullptr; }

  // The settings the advanced sheet validates, as four-character-code
  // numbers: "bs6C", "bs6M", "bs6S", "6Lad", "6Wad", "6Wgw", "bs6P", "6Wte",
  // "bsPC", "peID", "wbEn", "wbHN", "wbHU", "wbHP".
  wb::Ref<wb::Array> internetOptionsSettingsToValidate();

  // --- The steps of a load, also used on their own ---

  // The method menu's titles from the allowed "bsIC" values; the method from
  // "bsIC", or DHCP for a device that extends a wireless network and whose
  // method is neither DHCP nor static.
  void setUpConfigureViaValues();
  // The IPv6 configuration and mode with their menus, and whether the mode
  // may change.
  void setUpIPv6ConfigurationMethods();
  void adjustShowIPv6ConnectionSharingForIPv6ConfigIpv6Mode(uint32_t config, uint32_t mode);
  void adjustShowIPv6TunnelRemoteAddressForIPv6ConfigIpv6Mode(uint32_t config, uint32_t mode);
  void adjustShowEditIPv6LANIPAddressForIPv6ConfigIpv6ModeShareIPConnection(uint32_t config,
                                                                            uint32_t mode,
                                                                            bool share);
  void adjustIPv6WANAddressToDisplayForIPv6ConfigIpv6WANAddressIpv6CurrentWANAddress(
      uint32_t config, const QString& configured, const QString& current);

  // KeyValueObserving: the model's own reactions, then the base's tracking.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

  // --- Properties ---

  qint64 connectionMethod() const { return m_connectionMethod; }
  void setConnectionMethod(qint64 value);
  QStringList configureViaValues() const { return m_configureViaValues; }
  void setConfigureViaValues(const QStringList& value);
  QString wanIPAddress() const { return m_wanIPAddress; }
  void setWanIPAddress(const QString& value);
  QString subnetMask() const { return m_subnetMask; }
  void setSubnetMask(const QString& value);
  QString routerAddress() const { return m_routerAddress; }
  void setRouterAddress(const QString& value);
  QString dynamicWanIPAddress() const { return m_dynamicWanIPAddress; }
  void setDynamicWanIPAddress(const QString& value);
  QString dynamicSubnetMask() const { return m_dynamicSubnetMask; }
  void setDynamicSubnetMask(const QString& value);
  QString dynamicRouterAddress() const { return m_dynamicRouterAddress; }
  void setDynamicRouterAddress(const QString& value);
  QString primaryDNSServer() const { return m_primaryDNSServer; }
  void setPrimaryDNSServer(const QString& value);
  QString secondaryDNSServer() const { return m_secondaryDNSServer; }
  void setSecondaryDNSServer(const QString& value);
  QString wanDomainName() const { return m_wanDomainName; }
  void setWanDomainName(const QString& value);
  QString currentPrimaryDNSServer() const { return m_currentPrimaryDNSServer; }
  void setCurrentPrimaryDNSServer(const QString& value);
  QString currentSecondaryDNSServer() const { return m_currentSecondaryDNSServer; }
  void setCurrentSecondaryDNSServer(const QString& value);
  QString currentWANDomainName() const { return m_currentWANDomainName; }
  void setCurrentWANDomainName(const QString& value);
  QString ipv6PrimaryDNSAddress() const { return m_ipv6PrimaryDNSAddress; }
  void setIpv6PrimaryDNSAddress(const QString& value);
  QString ipv6SecondaryDNSAddress() const { return m_ipv6SecondaryDNSAddress; }
  void setIpv6SecondaryDNSAddress(const QString& value);
  QString ipv6CurrentPrimaryDNSAddress() const { return m_ipv6CurrentPrimaryDNSAddress; }
  void setIpv6CurrentPrimaryDNSAddress(const QString& value);
  QString ipv6CurrentSecondaryDNSAddress() const { return m_ipv6CurrentSecondaryDNSAddress; }
  void setIpv6CurrentSecondaryDNSAddress(const QString& value);
  QString ipv6WANAddressToDisplay() const { return m_ipv6WANAddressToDisplay; }
  void setIpv6WANAddressToDisplay(const QString& value);
  QString pppoeAccountName() const { return m_pppoeAccountName; }
  void setPppoeAccountName(const QString& value);
  QString pppoeAccountPassword() const { return m_pppoeAccountPassword; }
  void setPppoeAccountPassword(const QString& value);
  QString pppoeServiceName() const { return m_pppoeServiceName; }
  void setPppoeServiceName(const QString& value);
  WBMenuItems pppoeConnectionStyleValues() const { return m_pppoeConnectionStyleValues; }
  void setPppoeConnectionStyleValues(const WBMenuItems& value);
  WBMenuItems pppoeIdleDisconnectValues() const { return m_pppoeIdleDisconnectValues; }
  void setPppoeIdleDisconnectValues(const WBMenuItems& value);
  WBMenuItems ipv6ConfigurationMethods() const { return m_ipv6ConfigurationMethods; }
  void setIpv6ConfigurationMethods(const WBMenuItems& value);
  WBMenuItems ipv6WANModes() const { return m_ipv6WANModes; }
  void setIpv6WANModes(const WBMenuItems& value);
  // Owned: the setter takes `options` over (the sheet's undo puts a copy
  // back by key) and destroys the previous one once its observers moved on.
  // Bind through the model ("self.internetOptions.ipv6Mode"), not to the
  // options object itself, so that bindings follow a replacement.
  WBInternetOptions* internetOptions() const { return m_internetOptions.get(); }
  void setInternetOptions(WBInternetOptions* options);
  bool wideAreaHailnetSupported() const { return m_wideAreaHailnetSupported; }
  void setWideAreaHailnetSupported(bool value);
  bool canShowWideAreaHailnetUI() const { return m_canShowWideAreaHailnetUI; }
  void setCanShowWideAreaHailnetUI(bool value);
  bool connected() const { return m_connected; }
  void setConnected(bool value);
  bool loadingData() const { return m_loadingData; }
  void setLoadingData(bool value);

 signals:
  void connectionMethodChanged();
  void configureViaValuesChanged();
  void wanIPAddressChanged();
  void subnetMaskChanged();
  void routerAddressChanged();
  void dynamicWanIPAddressChanged();
  void dynamicSubnetMaskChanged();
  void dynamicRouterAddressChanged();
  void primaryDNSServerChanged();
  void secondaryDNSServerChanged();
  void wanDomainNameChanged();
  void currentPrimaryDNSServerChanged();
  void currentSecondaryDNSServerChanged();
  void currentWANDomainNameChanged();
  void ipv6PrimaryDNSAddressChanged();
  void ipv6SecondaryDNSAddressChanged();
  void ipv6CurrentPrimaryDNSAddressChanged();
  void ipv6CurrentSecondaryDNSAddressChanged();
  void ipv6WANAddressToDisplayChanged();
  void pppoeAccountNameChanged();
  void pppoeAccountPasswordChanged();
  void pppoeServiceNameChanged();
  void pppoeConnectionStyleValuesChanged();
  void pppoeIdleDisconnectValuesChanged();
  void ipv6ConfigurationMethodsChanged();
  void ipv6WANModesChanged();
  void internetOptionsChanged();
  void wideAreaHailnetSupportedChanged();
  void canShowWideAreaHailnetUIChanged();
  void connectedChanged();
  void loadingDataChanged();

 private:
  template <typename T>
  void assign(T& field, const T& value, void (WBInternetModel::*changed)()) {
    field = value;
    emit(this->*changed)();
  }
  void fullLoad();
  bool hasFeature(const char* code) const;
  // One menu item per allowed value of the settings key; with
  // `fallBackToHidden`, the list with hidden values when the plain one
  // lacks `current`.
  WBMenuItems menuItemsForSetting(const char* key, bool fallBackToHidden, qint64 current) const;
  QString textForBSSetting(const char* code) const;
  // The writes of saveData; a null text is written as the empty string.
  MXPStatus writeText(const char* code, const QString& text);
  MXPStatus writeValue(const char* code, const QVariant& value);
  // The reactions of observeValueForKeyPath.
  void networkModeChanged(const QVariant& mode);
  void connectionMethodChangedFrom(qint64 oldMethod, qint64 newMethod);
  void ipv6ConfigChanged(uint32_t config);
  void ipv6ModeChanged(uint32_t mode);
  void shareIPv6ConnectionChanged(bool share);
  void requestResizeUnlessAdjusting();

  qint64 m_connectionMethod = 0;
  QStringList m_configureViaValues;
  QString m_wanIPAddress;
  QString m_subnetMask;
  QString m_routerAddress;
  QString m_dynamicWanIPAddress;
  QString m_dynamicSubnetMask;
  QString m_dynamicRouterAddress;
  QString m_primaryDNSServer;
  QString m_secondaryDNSServer;
  QString m_wanDomainName;
  QString m_currentPrimaryDNSServer;
  QString m_currentSecondaryDNSServer;
  QString m_currentWANDomainName;
  QString m_ipv6PrimaryDNSAddress;
  QString m_ipv6SecondaryDNSAddress;
  QString m_ipv6CurrentPrimaryDNSAddress;
  QString m_ipv6CurrentSecondaryDNSAddress;
  QString m_ipv6WANAddressToDisplay;
  QString m_pppoeAccountName;
  QString m_pppoeAccountPassword;
  QString m_pppoeServiceName;
  WBMenuItems m_pppoeConnectionStyleValues;
  WBMenuItems m_pppoeIdleDisconnectValues;
  WBMenuItems m_ipv6ConfigurationMethods;
  WBMenuItems m_ipv6WANModes;
  std::unique_ptr<WBInternetOptions> m_internetOptions;
  wb::Ref<wb::Array> m_settingsToValidate;
  bool m_wideAreaHailnetSupported = false;
  bool m_canShowWideAreaHailnetUI = false;
  bool m_connected = false;
  bool m_loadingData = false;
};
