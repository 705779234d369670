#pragma once
// WBInternetOptions: what the Internet pane's advanced sheet edits (the
// PPPoE connection style and idle disconnect, the IPv6 configuration, mode,
// addresses, prefix delegation and connection sharing, the wide-area DNS-SD
// registration), with the flags that say which of them the device supports
// and which controls are shown or editable.
//
// The Internet model owns one, loads and saves it by setting code and keeps
// its flags consistent (wb_internet_model.h); the pane binds the sheet's
// controls to it and keeps a copy to put back when the sheet is cancelled.
// The record itself reads and writes nothing on the device: it holds values
// and says whether the sheet may be saved (valid).
//
// Change tracking is a record's (WBSubproperty): once its owner marks it
// loaded, every assignment of a property but "resizeSheet" and
// "adjustingSeveralProperties" marks it changed, also one that stores the
// value it already had. Every setter notifies, whatever the value.
//
// Main thread only.
#include "document/records/wb_subproperty.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class WBInternetOptions : public WBSubproperty {
  Q_OBJECT
  // The sheet's Save button follows "valid".
  Q_CLASSINFO(
      "keyPathsForValuesAffectingValid",
      "enableWideAreaHailnet,wideAreaHailnetHostname,ipv6Config,showIPv6Mode,ipv6WANAddress,"
      "ipv6RouterAddress,showIPv6PrefixDelegation,ipV6PrefixDelegation,showIPv6LANIPAddress,"
      "ipV6LANIPAddress,showIPv6TunnelRemoteAddress,ipv6TunnelRemoteAddress,modelChanged")
  Q_PROPERTY(qint64 pppoeConnectionStyle READ pppoeConnectionStyle WRITE setPppoeConnectionStyle
                 NOTIFY pppoeConnectionStyleChanged)
  // "peID" as read: a number, or invalid when absent.
  Q_PROPERTY(QVariant pppoeIdleDisconnect READ pppoeIdleDisconnect WRITE setPppoeIdleDisconnect
                 NOTIFY pppoeIdleDisconnectChanged)
  Q_PROPERTY(
      bool ipv6Supported READ ipv6Supported WRITE setIpv6Supported NOTIFY ipv6SupportedChanged)
  Q_PROPERTY(bool ipv6Gateway2Supported READ ipv6Gateway2Supported WRITE setIpv6Gateway2Supported
                 NOTIFY ipv6Gateway2SupportedChanged)
  Q_PROPERTY(bool ipv6RouterModeSupported READ ipv6RouterModeSupported WRITE
                 setIpv6RouterModeSupported NOTIFY ipv6RouterModeSupportedChanged)
  Q_PROPERTY(bool nativeIPv6PPPoESupported READ nativeIPv6PPPoESupported WRITE
                 setNativeIPv6PPPoESupported NOTIFY nativeIPv6PPPoESupportedChanged)
  Q_PROPERTY(quint32 ipv6Config READ ipv6Config WRITE setIpv6Config NOTIFY ipv6ConfigChanged)
  Q_PROPERTY(bool canChangeIPv6Config READ canChangeIPv6Config WRITE setCanChangeIPv6Config NOTIFY
                 canChangeIPv6ConfigChanged)
  Q_PROPERTY(quint32 ipv6Mode READ ipv6Mode WRITE setIpv6Mode NOTIFY ipv6ModeChanged)
  Q_PROPERTY(bool canChangeIPv6Mode READ canChangeIPv6Mode WRITE setCanChangeIPv6Mode NOTIFY
                 canChangeIPv6ModeChanged)
  Q_PROPERTY(bool showIPv6Mode READ showIPv6Mode WRITE setShowIPv6Mode NOTIFY showIPv6ModeChanged)
  Q_PROPERTY(QString ipv6WANAddress READ ipv6WANAddress WRITE setIpv6WANAddress NOTIFY
                 ipv6WANAddressChanged)
  Q_PROPERTY(QString ipv6CurrentWANAddress READ ipv6CurrentWANAddress WRITE setIpv6CurrentWANAddress
                 NOTIFY ipv6CurrentWANAddressChanged)
  Q_PROPERTY(QString ipv6RouterAddress READ ipv6RouterAddress WRITE setIpv6RouterAddress NOTIFY
                 ipv6RouterAddressChanged)
  Q_PROPERTY(QString ipv6CurrentRouterAddress READ ipv6CurrentRouterAddress WRITE
                 setIpv6CurrentRouterAddress NOTIFY ipv6CurrentRouterAddressChanged)
  Q_PROPERTY(bool showIPv6TunnelRemoteAddress READ showIPv6TunnelRemoteAddress WRITE
                 setShowIPv6TunnelRemoteAddress NOTIFY showIPv6TunnelRemoteAddressChanged)
  Q_PROPERTY(QString ipv6TunnelRemoteAddress READ ipv6TunnelRemoteAddress WRITE
                 setIpv6TunnelRemoteAddress NOTIFY ipv6TunnelRemoteAddressChanged)
  Q_PROPERTY(bool showIPv6PrefixDelegation READ showIPv6PrefixDelegation WRITE
                 setShowIPv6PrefixDelegation NOTIFY showIPv6PrefixDelegationChanged)
  Q_PROPERTY(QString ipV6PrefixDelegation READ ipV6PrefixDelegation WRITE setIpV6PrefixDelegation
                 NOTIFY ipV6PrefixDelegationChanged)
  Q_PROPERTY(QString ipV6CurrentPrefixDelegation READ ipV6CurrentPrefixDelegation WRITE
                 setIpV6CurrentPrefixDelegation NOTIFY ipV6CurrentPrefixDelegationChanged)
  Q_PROPERTY(bool showIPv6ConnectionSharing READ showIPv6ConnectionSharing WRITE
                 setShowIPv6ConnectionSharing NOTIFY showIPv6ConnectionSharingChanged)
  Q_PROPERTY(bool canEnableIPv6ConnectionSharing READ canEnableIPv6ConnectionSharing WRITE
                 setCanEnableIPv6ConnectionSharing NOTIFY canEnableIPv6ConnectionSharingChanged)
  Q_PROPERTY(bool shareIPv6Connection READ shareIPv6Connection WRITE setShareIPv6Connection NOTIFY
                 shareIPv6ConnectionChanged)
  Q_PROPERTY(bool showIPv6LANIPAddress READ showIPv6LANIPAddress WRITE setShowIPv6LANIPAddress
                 NOTIFY showIPv6LANIPAddressChanged)
  Q_PROPERTY(bool canEnterIPv6LANIPAddress READ canEnterIPv6LANIPAddress WRITE
                 setCanEnterIPv6LANIPAddress NOTIFY canEnterIPv6LANIPAddressChanged)
  Q_PROPERTY(QString ipV6LANIPAddress READ ipV6LANIPAddress WRITE setIpV6LANIPAddress NOTIFY
                 ipV6LANIPAddressChanged)
  Q_PROPERTY(QString ipV6CurrentLANIPAddress READ ipV6CurrentLANIPAddress WRITE
                 setIpV6CurrentLANIPAddress NOTIFY ipV6CurrentLANIPAddressChanged)
  Q_PROPERTY(bool enableWideAreaHailnet READ enableWideAreaHailnet WRITE setEnableWideAreaHailnet
                 NOTIFY enableWideAreaHailnetChanged)
  Q_PROPERTY(QString wideAreaHailnetHostname READ wideAreaHailnetHostname WRITE
                 setWideAreaHailnetHostname NOTIFY wideAreaHailnetHostnameChanged)
  Q_PROPERTY(QString wideAreaHailnetUsername READ wideAreaHailnetUsername WRITE
                 setWideAreaHailnetUsername NOTIFY wideAreaHailnetUsernameChanged)
  // Passes only between the sheet's field and the device model.
  Q_PROPERTY(QString wideAreaHailnetPassword READ wideAreaHailnetPassword WRITE
                 setWideAreaHailnetPassword NOTIFY wideAreaHailnetPasswordChanged)
  // A request to the pane: lay the sheet out again (each time it becomes true).
  Q_PROPERTY(bool resizeSheet READ resizeSheet WRITE setResizeSheet NOTIFY resizeSheetChanged)
  // True while the model changes several flags in one step, so that only
  // the last change asks for a layout.
  Q_PROPERTY(bool adjustingSeveralProperties READ adjustingSeveralProperties WRITE
                 setAdjustingSeveralProperties NOTIFY adjustingSeveralPropertiesChanged)

 public:
  // canChangeIPv6Config and canChangeIPv6Mode true, every other flag false,
  // numbers 0, texts null; tracking on.
  explicit WBInternetOptions(QObject* parent = nullptr);
  ~WBInternetOptions() override;

  // A new record with this one's base state (validity, errors, setup
  // controller, modelChanged, the one-shot flag, dataLoaded) and every value;
  // copying notifies nobody and counts as no edit.
  std::unique_ptr<WBInternetOptions> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  // Whether the sheet's edits may be saved: edited (modelChanged), the
  // wide-area host name present while registration is on, and with manual
  // IPv6 every shown address present (presence only: the field formatters
  // and the device's validators check the form).
  bool isValid() override;

  qint64 pppoeConnectionStyle() const { return m_pppoeConnectionStyle; }
  void setPppoeConnectionStyle(qint64 value);
  QVariant pppoeIdleDisconnect() const { return m_pppoeIdleDisconnect; }
  void setPppoeIdleDisconnect(const QVariant& value);
  bool ipv6Supported() const { return m_ipv6Supported; }
  void setIpv6Supported(bool value);
  bool ipv6Gateway2Supported() const { return m_ipv6Gateway2Supported; }
  void setIpv6Gateway2Supported(bool value);
  bool ipv6RouterModeSupported() const { return m_ipv6RouterModeSupported; }
  void setIpv6RouterModeSupported(bool value);
  bool nativeIPv6PPPoESupported() const { return m_nativeIPv6PPPoESupported; }
  void setNativeIPv6PPPoESupported(bool value);
  quint32 ipv6Config() const { return m_ipv6Config; }
  void setIpv6Config(quint32 value);
  bool canChangeIPv6Config() const { return m_canChangeIPv6Config; }
  void setCanChangeIPv6Config(bool value);
  quint32 ipv6Mode() const { return m_ipv6Mode; }
  void setIpv6Mode(quint32 value);
  bool canChangeIPv6Mode() const { return m_canChangeIPv6Mode; }
  void setCanChangeIPv6Mode(bool value);
  bool showIPv6Mode() const { return m_showIPv6Mode; }
  void setShowIPv6Mode(bool value);
  QString ipv6WANAddress() const { return m_ipv6WANAddress; }
  void setIpv6WANAddress(const QString& value);
  QString ipv6CurrentWANAddress() const { return m_ipv6CurrentWANAddress; }
  void setIpv6CurrentWANAddress(const QString& value);
  QString ipv6RouterAddress() const { return m_ipv6RouterAddress; }
  void setIpv6RouterAddress(const QString& value);
  QString ipv6CurrentRouterAddress() const { return m_ipv6CurrentRouterAddress; }
  void setIpv6CurrentRouterAddress(const QString& value);
  bool showIPv6TunnelRemoteAddress() const { return m_showIPv6TunnelRemoteAddress; }
  void setShowIPv6TunnelRemoteAddress(bool value);
  QString ipv6TunnelRemoteAddress() const { return m_ipv6TunnelRemoteAddress; }
  void setIpv6TunnelRemoteAddress(const QString& value);
  bool showIPv6PrefixDelegation() const { return m_showIPv6PrefixDelegation; }
  void setShowIPv6PrefixDelegation(bool value);
  QString ipV6PrefixDelegation() const { return m_ipV6PrefixDelegation; }
  void setIpV6PrefixDelegation(const QString& value);
  QString ipV6CurrentPrefixDelegation() const { return m_ipV6CurrentPrefixDelegation; }
  void setIpV6CurrentPrefixDelegation(const QString& value);
  bool showIPv6ConnectionSharing() const { return m_showIPv6ConnectionSharing; }
  void setShowIPv6ConnectionSharing(bool value);
  bool canEnableIPv6ConnectionSharing() const { return m_canEnableIPv6ConnectionSharing; }
  void setCanEnableIPv6ConnectionSharing(bool value);
  bool shareIPv6Connection() const { return m_shareIPv6Connection; }
  void setShareIPv6Connection(bool value);
  bool showIPv6LANIPAddress() const { return m_showIPv6LANIPAddress; }
  void setShowIPv6LANIPAddress(bool value);
  bool canEnterIPv6LANIPAddress() const { return m_canEnterIPv6LANIPAddress; }
  void setCanEnterIPv6LANIPAddress(bool value);
  QString ipV6LANIPAddress() const { return m_ipV6LANIPAddress; }
  void setIpV6LANIPAddress(const QString& value);
  QString ipV6CurrentLANIPAddress() const { return m_ipV6CurrentLANIPAddress; }
  void setIpV6CurrentLANIPAddress(const QString& value);
  bool enableWideAreaHailnet() const { return m_enableWideAreaHailnet; }
  void setEnableWideAreaHailnet(bool value);
  QString wideAreaHailnetHostname() const { return m_wideAreaHailnetHostname; }
  void setWideAreaHailnetHostname(const QString& value);
  QString wideAreaHailnetUsername() const { return m_wideAreaHailnetUsername; }
  void setWideAreaHailnetUsername(const QString& value);
  QString wideAreaHailnetPassword() const { return m_wideAreaHailnetPassword; }
  void setWideAreaHailnetPassword(const QString& value);
  bool resizeSheet() const { return m_resizeSheet; }
  void setResizeSheet(bool value);
  bool adjustingSeveralProperties() const { return m_adjustingSeveralProperties; }
  void setAdjustingSeveralProperties(bool value);

 signals:
  void pppoeConnectionStyleChanged();
  void pppoeIdleDisconnectChanged();
  void ipv6SupportedChanged();
  void ipv6Gateway2SupportedChanged();
  void ipv6RouterModeSupportedChanged();
  void nativeIPv6PPPoESupportedChanged();
  void ipv6ConfigChanged();
  void canChangeIPv6ConfigChanged();
  void ipv6ModeChanged();
  void canChangeIPv6ModeChanged();
  void showIPv6ModeChanged();
  void ipv6WANAddressChanged();
  void ipv6CurrentWANAddressChanged();
  void ipv6RouterAddressChanged();
  void ipv6CurrentRouterAddressChanged();
  void showIPv6TunnelRemoteAddressChanged();
  void ipv6TunnelRemoteAddressChanged();
  void showIPv6PrefixDelegationChanged();
  void ipV6PrefixDelegationChanged();
  void ipV6CurrentPrefixDelegationChanged();
  void showIPv6ConnectionSharingChanged();
  void canEnableIPv6ConnectionSharingChanged();
  void shareIPv6ConnectionChanged();
  void showIPv6LANIPAddressChanged();
  void canEnterIPv6LANIPAddressChanged();
  void ipV6LANIPAddressChanged();
  void ipV6CurrentLANIPAddressChanged();
  void enableWideAreaHailnetChanged();
  void wideAreaHailnetHostnameChanged();
  void wideAreaHailnetUsernameChanged();
  void wideAreaHailnetPasswordChanged();
  void resizeSheetChanged();
  void adjustingSeveralPropertiesChanged();

 private:
  // Stores the value and notifies, whatever the value was.
  template <typename T>
  void assign(T& field, const T& value, void (WBInternetOptions::*changed)()) {
    field = value;
    emit(this->*changed)();
  }

  qint64 m_pppoeConnectionStyle = 0;
  QVariant m_pppoeIdleDisconnect;
  bool m_ipv6Supported = false;
  bool m_ipv6Gateway2Supported = false;
  bool m_ipv6RouterModeSupported = false;
  bool m_nativeIPv6PPPoESupported = false;
  quint32 m_ipv6Config = 0;
  bool m_canChangeIPv6Config = true;
  quint32 m_ipv6Mode = 0;
  bool m_canChangeIPv6Mode = true;
  bool m_showIPv6Mode = false;
  QString m_ipv6WANAddress;
  QString m_ipv6CurrentWANAddress;
  QString m_ipv6RouterAddress;
  QString m_ipv6CurrentRouterAddress;
  bool m_showIPv6TunnelRemoteAddress = false;
  QString m_ipv6TunnelRemoteAddress;
  bool m_showIPv6PrefixDelegation = false;
  QString m_ipV6PrefixDelegation;
  QString m_ipV6CurrentPrefixDelegation;
  bool m_showIPv6ConnectionSharing = false;
  bool m_canEnableIPv6ConnectionSharing = false;
  bool m_shareIPv6Connection = false;
  bool m_showIPv6LANIPAddress = false;
  bool m_canEnterIPv6LANIPAddress = false;
  QString m_ipV6LANIPAddress;
  QString m_ipV6CurrentLANIPAddress;
  bool m_enableWideAreaHailnet = false;
  QString m_wideAreaHailnetHostname;
  QString m_wideAreaHailnetUsername;
  QString m_wideAreaHailnetPassword;
  bool m_resizeSheet = false;
  bool m_adjustingSeveralProperties = false;
};
