#pragma once
// WBWirelessModel: the pane model of the Wireless tab. It holds the network
// mode (create, join, extend, off), the network name, the security mode and
// password, the guest network, the RADIUS servers of the enterprise modes
// and, through its options object, the radio mode, channels, 5 GHz name,
// hidden-network flag and region. It loads them through the document's
// setup controller, builds the network-mode and security menus, reacts to
// edits (switching modes, picking a network to join or extend, turning the
// guest network on), checks the passwords and writes everything back when
// the document updates: a renamed network reaches every radio through
// saveData.
//
// Passwords, shared secrets and keys travel only between the device model,
// the pane and the keychain flags: never logged, never kept elsewhere; the
// equivalent keys are computed when asked.
//
// Main thread only, except the default guest name, which is looked up on a
// thread of its own (the user's contact card is read off the main thread)
// and handed back to the main thread.
#include "document/models/wb_data_model.h"
#include "document/models/wb_model_property.h"
#include "document/models/wb_menu_item.h"
#include "document/models/wb_wireless_options.h"
#include "document/records/wb_radius_settings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>

class WBWirelessModel : public WBValidatingModel {
  Q_OBJECT
  Q_PROPERTY(WBMenuItems networkModes READ networkModes WRITE setNetworkModes NOTIFY networkModesChanged)
  Q_PROPERTY(qint64 networkMode READ networkMode WRITE setNetworkMode NOTIFY networkModeChanged)
  Q_PROPERTY(qint64 selectedNetworkModeIndex READ selectedNetworkModeIndex WRITE setSelectedNetworkModeIndex NOTIFY
                 selectedNetworkModeIndexChanged)
  Q_PROPERTY(QStringList networkNames READ networkNames WRITE setNetworkNames NOTIFY networkNamesChanged)
  Q_PROPERTY(QString networkName READ networkName WRITE setNetworkName NOTIFY networkNameChanged)
  Q_PROPERTY(WBMenuItems wirelessSecurityModes READ wirelessSecurityModes WRITE setWirelessSecurityModes NOTIFY
                 wirelessSecurityModesChanged)
  Q_PROPERTY(qint64 selectedWirelessSecurityMode READ selectedWirelessSecurityMode WRITE
                 setSelectedWirelessSecurityMode NOTIFY selectedWirelessSecurityModeChanged)
  Q_PROPERTY(qint64 selectedSecurityTab READ selectedSecurityTab NOTIFY selectedSecurityTabChanged)
  Q_CLASSINFO("keyPathsForValuesAffectingSelectedSecurityTab", "self.selectedWirelessSecurityMode")
  Q_PROPERTY(QString wirelessPassword READ wirelessPassword WRITE setWirelessPassword NOTIFY wirelessPasswordChanged)
  Q_PROPERTY(QString wirelessPasswordVerify READ wirelessPasswordVerify WRITE setWirelessPasswordVerify NOTIFY
                 wirelessPasswordVerifyChanged)
  Q_PROPERTY(bool wirelessPasswordRememberInKeychain READ wirelessPasswordRememberInKeychain WRITE
                 setWirelessPasswordRememberInKeychain NOTIFY wirelessPasswordRememberInKeychainChanged)
  Q_PROPERTY(WBWirelessOptions* wirelessOptions READ wirelessOptions WRITE setWirelessOptions NOTIFY
                 wirelessOptionsChanged)
  Q_PROPERTY(bool dualRadio READ dualRadio WRITE setDualRadio NOTIFY dualRadioChanged)
  Q_PROPERTY(bool enableGuestNetwork READ enableGuestNetwork WRITE setEnableGuestNetwork NOTIFY
                 enableGuestNetworkChanged)
  Q_PROPERTY(QString guestNetworkName READ guestNetworkName WRITE setGuestNetworkName NOTIFY guestNetworkNameChanged)
  Q_PROPERTY(WBMenuItems guestWirelessSecurityModes READ guestWirelessSecurityModes WRITE
                 setGuestWirelessSecurityModes NOTIFY guestWirelessSecurityModesChanged)
  Q_PROPERTY(qint64 selectedGuestWirelessSecurityMode READ selectedGuestWirelessSecurityMode WRITE
                 setSelectedGuestWirelessSecurityMode NOTIFY selectedGuestWirelessSecurityModeChanged)
  Q_PROPERTY(QString guestNetworkPassword READ guestNetworkPassword WRITE setGuestNetworkPassword NOTIFY
                 guestNetworkPasswordChanged)
  Q_PROPERTY(QString guestNetworkPasswordVerify READ guestNetworkPasswordVerify WRITE setGuestNetworkPasswordVerify
                 NOTIFY guestNetworkPasswordVerifyChanged)
  Q_PROPERTY(bool guestNetworkPasswordRememberInKeychain READ guestNetworkPasswordRememberInKeychain WRITE
                 setGuestNetworkPasswordRememberInKeychain NOTIFY guestNetworkPasswordRememberInKeychainChanged)
  Q_PROPERTY(bool supportsGuestNetwork READ supportsGuestNetwork WRITE setSupportsGuestNetwork NOTIFY
                 supportsGuestNetworkChanged)
  Q_PROPERTY(bool supportsExtendGuestNetwork READ supportsExtendGuestNetwork WRITE setSupportsExtendGuestNetwork
                 NOTIFY supportsExtendGuestNetworkChanged)
  Q_PROPERTY(bool shouldHideGuestNetworkControls READ shouldHideGuestNetworkControls WRITE
                 setShouldHideGuestNetworkControls NOTIFY shouldHideGuestNetworkControlsChanged)
  Q_PROPERTY(WBRadiusSettings* radiusSettings READ radiusSettings WRITE setRadiusSettings NOTIFY radiusSettingsChanged)
  Q_PROPERTY(QVariantList radiusSettingsArray READ radiusSettingsArray WRITE setRadiusSettingsArray NOTIFY
                 radiusSettingsArrayChanged)
  // Read-only and computed when read: no change signal, and never observed
  // by the model's own tracking (the WEP forms write the device's "bsSK").
  Q_PROPERTY(QString wirelessPSKCrypt READ wirelessPSKCrypt)
  Q_PROPERTY(QString wirelessPSKCrypt5GHz READ wirelessPSKCrypt5GHz)
  Q_PROPERTY(QString guestNetworkPSKCrypt READ guestNetworkPSKCrypt)
  Q_PROPERTY(QString wirelessPSKCryptWEPHex READ wirelessPSKCryptWEPHex)
  Q_PROPERTY(QString wirelessPSKCryptWEPASCII READ wirelessPSKCryptWEPASCII)
  Q_CLASSINFO("secretProperties",
              "wirelessPassword,wirelessPasswordVerify,guestNetworkPassword,guestNetworkPasswordVerify,"
              "wirelessPSKCrypt,wirelessPSKCrypt5GHz,guestNetworkPSKCrypt,wirelessPSKCryptWEPHex,"
              "wirelessPSKCryptWEPASCII")

 public:
  // Network mode numbers ("bsNM").
  enum : int64_t { kModeCreate = 0, kModeJoin = 1, kModeOff = 3, kModeCreateWDS = 10, kModeExtend = 20 };

  explicit WBWirelessModel(QObject* parent = nullptr);
  ~WBWirelessModel() override;

  // --- The model protocol ---
  void loadData() override;
  bool saveData() override;
  bool validateModel(wb::Array* errors) override;
  // "self.wirelessOptions.fiveGigaherzChannel" and
  // "self.wirelessOptions.twoPointFourGigaherzChannel" reload that band's
  // channel from the device; other paths do nothing.
  void loadDataForKeyPath(const QString& keyPath) override;

  // --- Menus ---
  // Both security menus rebuilt, keeping the selections (a pop-up is about to open).
  void buildWirelessSecurity();
  void buildWirelessSecurityFromSetting(bool fromSetting);
  void loadGuestNetworkSettings(bool fromSetting);
  // After a saved options edit: adopts the device's security modes.
  void buildWirelessSecurityAfterWirelessOptions();
  // The index of the first security item tagged `mode`; kWBNotFound when none.
  int64_t securityModeIndexForBSSecMode(int32_t mode) const;
  // 0 nothing, 1 the password fields, 2 the RADIUS configuration.
  static int64_t tabForSecMode(int32_t mode);
  static bool wirelessModeSeparatorNeededForLastMenuItemAndNewItem(const WBMenuItem* last, const WBMenuItem& item);
  void adjustSelectedNetworkModeTab(int32_t mode);
  static bool isRadiusMode(int64_t mode) { return mode >= 9 && mode <= 12; }

  // --- RADIUS ---
  void loadRADIUSSettings();
  bool saveRADIUSSettings();

  // --- Options ---
  void loadWirelessOptions();
  void buildRadioSettings();
  void refreshChannelsForCurrentRadioMode();
  bool saveWirelessOptions();
  void update5GHzName();

  // --- The default guest name ---
  // Looks the name up on a thread of its own; the answer comes back through
  // updateWithDefaultGuestNetworkName on the main thread.
  void fillInDefaultOwnerGuestWiFiName();
  // Sets the guest name only while it is still empty.
  void updateWithDefaultGuestNetworkName(const QString& name);
  // Lookups started and not yet answered (tests).
  int pendingGuestNameLookups() const { return m_guestNameLookups.load(); }

  // --- Equivalent keys: secrets, computed on each read ---
  QString wirelessPSKCrypt() { return pskCryptOfForm(0); }
  QString wirelessPSKCryptWEPHex() { return pskCryptOfForm(3); }
  QString wirelessPSKCryptWEPASCII() { return pskCryptOfForm(4); }
  QString wirelessPSKCrypt5GHz() const;
  QString guestNetworkPSKCrypt() const;

  // --- Properties ---
  WB_MODEL_PROPERTY(WBMenuItems, networkModes, setNetworkModes)
  WB_MODEL_PROPERTY(qint64, networkMode, setNetworkMode)
  WB_MODEL_PROPERTY(qint64, selectedNetworkModeIndex, setSelectedNetworkModeIndex)
  WB_MODEL_PROPERTY(QStringList, networkNames, setNetworkNames)
  WB_MODEL_PROPERTY(WBMenuItems, wirelessSecurityModes, setWirelessSecurityModes)
  WB_MODEL_PROPERTY(qint64, selectedWirelessSecurityMode, setSelectedWirelessSecurityMode)
  WB_MODEL_PROPERTY(QString, wirelessPassword, setWirelessPassword)
  WB_MODEL_PROPERTY(QString, wirelessPasswordVerify, setWirelessPasswordVerify)
  WB_MODEL_PROPERTY(bool, wirelessPasswordRememberInKeychain, setWirelessPasswordRememberInKeychain)
  WB_MODEL_PROPERTY(bool, enableGuestNetwork, setEnableGuestNetwork)
  WB_MODEL_PROPERTY(QString, guestNetworkName, setGuestNetworkName)
  WB_MODEL_PROPERTY(WBMenuItems, guestWirelessSecurityModes, setGuestWirelessSecurityModes)
  WB_MODEL_PROPERTY(qint64, selectedGuestWirelessSecurityMode, setSelectedGuestWirelessSecurityMode)
  WB_MODEL_PROPERTY(QString, guestNetworkPassword, setGuestNetworkPassword)
  WB_MODEL_PROPERTY(QString, guestNetworkPasswordVerify, setGuestNetworkPasswordVerify)
  WB_MODEL_PROPERTY(bool, guestNetworkPasswordRememberInKeychain, setGuestNetworkPasswordRememberInKeychain)
  WB_MODEL_PROPERTY(bool, supportsGuestNetwork, setSupportsGuestNetwork)
  WB_MODEL_PROPERTY(bool, supportsExtendGuestNetwork, setSupportsExtendGuestNetwork)
  WB_MODEL_PROPERTY(bool, shouldHideGuestNetworkControls, setShouldHideGuestNetworkControls)
  WB_MODEL_PROPERTY(QVariantList, radiusSettingsArray, setRadiusSettingsArray)
  QString networkName() const { return m_networkName; }
  // Both also fill an empty 5 GHz name (update5GHzName).
  void setNetworkName(const QString& name);
  bool dualRadio() const { return m_dualRadio; }
  void setDualRadio(bool dualRadio);
  qint64 selectedSecurityTab() const { return tabForSecMode(static_cast<int32_t>(m_selectedWirelessSecurityMode)); }
  WBWirelessOptions* wirelessOptions() const { return m_wirelessOptions.data(); }
  // The model takes the options object (a restored copy replaces the old one).
  void setWirelessOptions(WBWirelessOptions* options);
  WBRadiusSettings* radiusSettings() const { return m_radiusSettings.data(); }
  // The model takes the record (a cancelled RADIUS sheet puts back a copy).
  void setRadiusSettings(WBRadiusSettings* settings);

  // The scan of the base station itself (records shared, immutable).
  const wb::Ref<wb::Array>& flattenedScanResults() const { return m_flattenedScanResults; }
  const wb::Ref<wb::Array>& ungroupedNetworks() const { return m_ungroupedNetworks; }
  const wb::Ref<wb::Dictionary>& groupedNetworks() const { return m_groupedNetworks; }
  // The first record of the scan whose network name is `name`, or null.
  const wb::Dictionary* scanRecordForNetworkName(const QString& name) const;

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void networkModesChanged();
  void networkModeChanged();
  void selectedNetworkModeIndexChanged();
  void networkNamesChanged();
  void networkNameChanged();
  void wirelessSecurityModesChanged();
  void selectedWirelessSecurityModeChanged();
  void selectedSecurityTabChanged();
  void wirelessPasswordChanged();
  void wirelessPasswordVerifyChanged();
  void wirelessPasswordRememberInKeychainChanged();
  void wirelessOptionsChanged();
  void dualRadioChanged();
  void enableGuestNetworkChanged();
  void guestNetworkNameChanged();
  void guestWirelessSecurityModesChanged();
  void selectedGuestWirelessSecurityModeChanged();
  void guestNetworkPasswordChanged();
  void guestNetworkPasswordVerifyChanged();
  void guestNetworkPasswordRememberInKeychainChanged();
  void supportsGuestNetworkChanged();
  void supportsExtendGuestNetworkChanged();
  void shouldHideGuestNetworkControlsChanged();
  void radiusSettingsChanged();
  void radiusSettingsArrayChanged();

 private:
  // While one lives, changes of the model's own properties do not count as edits.
  struct TrackingSuspension {
    explicit TrackingSuspension(WBWirelessModel& model) : m_model(model) { ++m_model.m_trackingSuspended; }
    ~TrackingSuspension() { --m_model.m_trackingSuspended; }
    WBWirelessModel& m_model;
  };
  void registerObservers();
  void unregisterObservers();
  WBMenuItems buildSecurityItems(const wb::Array* values) const;
  void loadNetworkNames();
  // Radio paths: index -1 is "[*]" (reads the 2.4 GHz radio, writes every one).
  QVariant radioValue(uint32_t code, int radioIndex, MXPStatus* status = nullptr) const;
  MXPStatus setRadioValue(uint32_t code, int radioIndex, const QVariant& value);
  int radio24Index() const;
  int radio5Index() const;
  bool hasFeature(uint32_t code) const;
  bool saveChannels();
  QString pskCryptOfForm(int form);
  void networkModeDidChange(int64_t newMode, int64_t oldMode);
  void networkNameDidChange(const QString& name);
  void networkName5GHzIsDifferentDidChange(bool isDifferent, bool wasDifferent);
  void radioModeDidChange();
  void routerModeDidChange(const QVariant& routerMode);

  QString m_networkName;
  bool m_dualRadio = false;
  WBMenuItems m_networkModes;
  qint64 m_networkMode = 0;
  qint64 m_selectedNetworkModeIndex = 0;
  QStringList m_networkNames;
  WBMenuItems m_wirelessSecurityModes;
  qint64 m_selectedWirelessSecurityMode = 0;
  QString m_wirelessPassword;
  QString m_wirelessPasswordVerify;
  bool m_wirelessPasswordRememberInKeychain = false;
  bool m_enableGuestNetwork = false;
  QString m_guestNetworkName;
  WBMenuItems m_guestWirelessSecurityModes;
  qint64 m_selectedGuestWirelessSecurityMode = 0;
  QString m_guestNetworkPassword;
  QString m_guestNetworkPasswordVerify;
  bool m_guestNetworkPasswordRememberInKeychain = false;
  bool m_supportsGuestNetwork = false;
  bool m_supportsExtendGuestNetwork = false;
  bool m_shouldHideGuestNetworkControls = false;
  QVariantList m_radiusSettingsArray;
  QPointer<WBWirelessOptions> m_wirelessOptions;  // owned (a child)
  QPointer<WBRadiusSettings> m_radiusSettings;    // owned (a child)
  wb::Ref<wb::Array> m_flattenedScanResults;
  wb::Ref<wb::Array> m_ungroupedNetworks;
  wb::Ref<wb::Dictionary> m_groupedNetworks;
  bool m_observersRegistered = false;
  int m_trackingSuspended = 0;
  // Shared with the lookup threads, which answer only while the model lives.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
  std::atomic<int> m_guestNameLookups{0};
};
