#pragma once
// WBFLNKUserInfo: one remote-access user of a base station, an element of the
// general model's "flnkUsers" list (the device setting "bsBT"). It holds the
// online account's name, the password as typed (only until the sign-in has
// turned it into a token bag), the token bag the base station keeps, and the
// account status the device reports with its text. The password and the
// token bag are secrets: the observation trace masks both and no log line
// carries them. The sheets always edit a copy. Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The keys of a user dictionary of "bsBT".
inline constexpr char kFLNKUserKey_VantoID[] = "vantoID";
inline constexpr char kFLNKUserKey_Password[] = "password";
inline constexpr char kFLNKUserKey_NCBag[] = "ncBag";
inline constexpr char kFLNKUserKey_Status[] = "status";

// The status a device without the online-account capability gets.
inline constexpr int kFLNKStatus_RequiresNewerFirmware = -6770;

class WBFLNKUserInfo : public WBSubproperty {
  Q_OBJECT
  Q_CLASSINFO("secretProperties", "password,ncBagInfo")
  Q_PROPERTY(QString vantoID READ vantoID WRITE setVantoID NOTIFY vantoIDChanged)
  Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
  Q_PROPERTY(QVariantMap ncBagInfo READ ncBagInfo WRITE setNcBagInfo NOTIFY ncBagInfoChanged)
  // A number, or invalid when the device reported none.
  Q_PROPERTY(QVariant status READ status WRITE setStatus NOTIFY statusChanged)
  Q_PROPERTY(QString statusMessage READ statusMessage WRITE setStatusMessage NOTIFY statusMessageChanged)

 public:
  Q_INVOKABLE explicit WBFLNKUserInfo(QObject* parent = nullptr);
  ~WBFLNKUserInfo() override;

  const QString& vantoID() const { return m_vantoID; }
  void setVantoID(const QString& vantoID);
  const QString& password() const { return m_password; }
  void setPassword(const QString& password);
  const QVariantMap& ncBagInfo() const { return m_ncBagInfo; }
  void setNcBagInfo(const QVariantMap& bag);
  const QVariant& status() const { return m_status; }
  void setStatus(const QVariant& status);
  const QString& statusMessage() const { return m_statusMessage; }
  void setStatusMessage(const QString& message);

  // Both the account name and the password are given; stored as the valid flag.
  bool isValid() override;
  // The account name, or a null string when it is empty.
  QString description() const;
  // The entry as "bsBT" holds it: {"vantoID", "ncBag"} with a token bag
  // (when `withTokenBag`), else {"vantoID", "password"}; a key whose value
  // is empty is left out. "status" is the device's and never written.
  wb::Ref<wb::Dictionary> copySavedDictionary(bool withTokenBag = true) const;

 signals:
  void vantoIDChanged();
  void passwordChanged();
  void ncBagInfoChanged();
  void statusChanged();
  void statusMessageChanged();

 private:
  void credentialsChanged();

  QString m_vantoID;
  QString m_password;
  QVariantMap m_ncBagInfo;
  QVariant m_status;
  QString m_statusMessage;
};
