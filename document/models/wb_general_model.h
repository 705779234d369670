#pragma once
// WBGeneralModel: the pane model of the Base Station tab, reached by the
// document as "baseModel.general". It holds the base station's name, its
// password with the confirmation copy and the remember-in-keychain flag, the
// switch that allows setup over the Internet, the remote-access users
// ("bsBT", WBFLNKUserInfo records) and the anonymous diagnostics-and-usage
// statistics ("stat") with their opt-in ("sttE"), as the two-level tree the
// diagnostics sheet shows. Every device value goes through the document's
// setup controller by setting code; the name is written by settings key.
//
// The remember flag and the request to show the diagnostics sheet never
// mark the document edited. The users are children of the model: a user
// taken out of the list is deleted once the event loop is back, so a sheet
// or table still showing it keeps a valid object until then.
//
// Main thread only.
#include "document/models/wb_data_model.h"
#include "document/records/wb_record_list_owner.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

class WBFLNKUserInfo;

class WBGeneralModel : public WBValidatingModel, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(bool isUnconfigured READ isUnconfigured WRITE setIsUnconfigured NOTIFY isUnconfiguredChanged)
  Q_PROPERTY(bool isAudioDevice READ isAudioDevice WRITE setIsAudioDevice NOTIFY isAudioDeviceChanged)
  Q_PROPERTY(QString baseStationName READ baseStationName WRITE setBaseStationName NOTIFY baseStationNameChanged)
  Q_PROPERTY(QString baseStationPassword READ baseStationPassword WRITE setBaseStationPassword NOTIFY
                 baseStationPasswordChanged)
  Q_PROPERTY(QString baseStationPasswordVerify READ baseStationPasswordVerify WRITE setBaseStationPasswordVerify
                 NOTIFY baseStationPasswordVerifyChanged)
  Q_PROPERTY(bool baseStationPasswordRememberInKeychain READ baseStationPasswordRememberInKeychain WRITE
                 setBaseStationPasswordRememberInKeychain NOTIFY baseStationPasswordRememberInKeychainChanged)
  Q_PROPERTY(bool allowSetupOverWAN READ allowSetupOverWAN WRITE setAllowSetupOverWAN NOTIFY allowSetupOverWANChanged)
  Q_PROPERTY(bool supportsNimbra READ supportsNimbra WRITE setSupportsNimbra NOTIFY supportsNimbraChanged)
  Q_PROPERTY(bool showFLNKUsers READ showFLNKUsers WRITE setShowFLNKUsers NOTIFY showFLNKUsersChanged)
  Q_PROPERTY(bool allowMultipleFLNKUsers READ allowMultipleFLNKUsers WRITE setAllowMultipleFLNKUsers NOTIFY
                 allowMultipleFLNKUsersChanged)
  // WBFLNKUserInfo objects, in the device's order; changed in place.
  Q_PROPERTY(QVariantList flnkUsers READ flnkUsers NOTIFY flnkUsersChanged)
  Q_PROPERTY(bool flnkUsersNeedToReAuthed READ flnkUsersNeedToReAuthed NOTIFY flnkUsersNeedToReAuthedChanged)
  Q_PROPERTY(bool canShowAnonymousStatsUI READ canShowAnonymousStatsUI WRITE setCanShowAnonymousStatsUI NOTIFY
                 canShowAnonymousStatsUIChanged)
  Q_PROPERTY(bool showAnonymousStatsUI READ showAnonymousStatsUI WRITE setShowAnonymousStatsUI NOTIFY
                 showAnonymousStatsUIChanged)
  Q_PROPERTY(bool sendAnonymousStatsToVanto READ sendAnonymousStatsToVanto WRITE setSendAnonymousStatsToVanto NOTIFY
                 sendAnonymousStatsToVantoChanged)
  Q_PROPERTY(bool showAnonymousDataNotSentMessage READ showAnonymousDataNotSentMessage WRITE
                 setShowAnonymousDataNotSentMessage NOTIFY showAnonymousDataNotSentMessageChanged)
  Q_PROPERTY(bool showNoDataCollectedLabel READ showNoDataCollectedLabel NOTIFY showNoDataCollectedLabelChanged)
  // Tree nodes {"title", "children": [{"title"}]}; the identifier row has "title" only.
  Q_PROPERTY(QVariantList anonymousStats READ anonymousStats NOTIFY anonymousStatsChanged)
  Q_PROPERTY(QVariantList previousAnonymousStatsEntries READ previousAnonymousStatsEntries NOTIFY
                 previousAnonymousStatsEntriesChanged)

 public:
  explicit WBGeneralModel(QObject* parent = nullptr);
  ~WBGeneralModel() override;

  // --- The model protocol ---
  void loadData() override;
  // Name, password and WAN switch, each stopping the save on failure; then
  // the users and the opt-in, whose failures are ignored.
  bool saveData() override;
  // "gErE" for "syPW" when password and confirmation are both empty, "gErJ"
  // when they differ.
  bool validateModel(wb::Array* errors) override;

  // Rebuilds anonymousStats from "stat" unless its entries equal those the
  // tree was built from.
  void loadAnonymousStatsIntoTree();
  // "syDN"; else a DNS label of the name; else one made from the product
  // kind and the last three bytes of "raMA".
  QString getInitialDNSHostname() const;

  // The status text of a user's "status" (a number, or invalid when absent):
  // a null string when absent.
  static QString statusMessageForStatus(const QVariant& status);

  // --- Properties ---
  bool isUnconfigured() const { return m_isUnconfigured; }
  void setIsUnconfigured(bool value);
  bool isAudioDevice() const { return m_isAudioDevice; }
  void setIsAudioDevice(bool value);
  const QString& baseStationName() const { return m_baseStationName; }
  void setBaseStationName(const QString& value);
  const QString& baseStationPassword() const { return m_baseStationPassword; }
  void setBaseStationPassword(const QString& value);
  const QString& baseStationPasswordVerify() const { return m_baseStationPasswordVerify; }
  void setBaseStationPasswordVerify(const QString& value);
  bool baseStationPasswordRememberInKeychain() const { return m_remember; }
  void setBaseStationPasswordRememberInKeychain(bool value);
  bool allowSetupOverWAN() const { return m_allowSetupOverWAN; }
  void setAllowSetupOverWAN(bool value);
  bool supportsNimbra() const { return m_supportsNimbra; }
  void setSupportsNimbra(bool value);
  bool showFLNKUsers() const { return m_showFLNKUsers; }
  void setShowFLNKUsers(bool value);
  bool allowMultipleFLNKUsers() const { return m_allowMultipleFLNKUsers; }
  void setAllowMultipleFLNKUsers(bool value);
  QVariantList flnkUsers() const { return m_flnkUsers; }
  // The users as records, in order.
  QList<WBFLNKUserInfo*> users() const;
  // WBRecordListOwner: "flnkUsers", changed through the WBRecordList_ functions.
  QVariantList* mutableRecordList(const QByteArray& key) override;
  QList<QByteArray> recordListKeys() const override { return {QByteArrayLiteral("flnkUsers")}; }
  bool flnkUsersNeedToReAuthed() const { return false; }
  bool canShowAnonymousStatsUI() const { return m_canShowAnonymousStatsUI; }
  void setCanShowAnonymousStatsUI(bool value);
  bool showAnonymousStatsUI() const { return m_showAnonymousStatsUI; }
  void setShowAnonymousStatsUI(bool value);
  bool sendAnonymousStatsToVanto() const { return m_sendAnonymousStats; }
  void setSendAnonymousStatsToVanto(bool value);
  bool showAnonymousDataNotSentMessage() const { return m_showNotSentMessage; }
  void setShowAnonymousDataNotSentMessage(bool value);
  bool showNoDataCollectedLabel() const { return false; }
  const QVariantList& anonymousStats() const { return m_anonymousStats; }
  const QVariantList& previousAnonymousStatsEntries() const { return m_previousEntries; }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void isUnconfiguredChanged();
  void isAudioDeviceChanged();
  void baseStationNameChanged();
  void baseStationPasswordChanged();
  void baseStationPasswordVerifyChanged();
  void baseStationPasswordRememberInKeychainChanged();
  void allowSetupOverWANChanged();
  void supportsNimbraChanged();
  void showFLNKUsersChanged();
  void allowMultipleFLNKUsersChanged();
  void flnkUsersChanged();
  void flnkUsersNeedToReAuthedChanged();
  void canShowAnonymousStatsUIChanged();
  void showAnonymousStatsUIChanged();
  void sendAnonymousStatsToVantoChanged();
  void showAnonymousDataNotSentMessageChanged();
  void showNoDataCollectedLabelChanged();
  void anonymousStatsChanged();
  void previousAnonymousStatsEntriesChanged();

 private:
  void loadUsers();
  void removeAllUsers();
  void appendStatsNode(const QVariant& node);

  bool m_isUnconfigured = false;
  bool m_isAudioDevice = false;
  QString m_baseStationName;
  QString m_baseStationPassword;
  QString m_baseStationPasswordVerify;
  bool m_remember = false;
  bool m_allowSetupOverWAN = false;
  bool m_supportsNimbra = false;
  bool m_showFLNKUsers = false;
  bool m_allowMultipleFLNKUsers = false;
  QVariantList m_flnkUsers;  // WBFLNKUserInfo children of the model
  bool m_canShowAnonymousStatsUI = false;
  bool m_showAnonymousStatsUI = false;
  bool m_sendAnonymousStats = false;
  bool m_showNotSentMessage = false;
  QVariantList m_anonymousStats;
  QVariantList m_previousEntries;
  bool m_hasPreviousEntries = false;
};
