#pragma once
// WBFileSharingAccount: one file-sharing account of the base station's disks
// (one element of the "users" array of "usrd"): its name, password (with a
// confirmation field for the account sheet), access level and the device's
// identifier of the account, which an account made in the program lacks.
// The password only passes between the account sheet, the model and the
// device model: it is never logged (the trace masks every property whose
// name says password).
//
// Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class WBFileSharingAccount : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString accountName READ accountName WRITE setAccountName NOTIFY accountNameChanged)
  Q_PROPERTY(QString accountPassword READ accountPassword WRITE setAccountPassword NOTIFY accountPasswordChanged)
  Q_PROPERTY(QString verifyPassword READ verifyPassword WRITE setVerifyPassword NOTIFY verifyPasswordChanged)
  Q_PROPERTY(int fileSharingAccess READ fileSharingAccess WRITE setFileSharingAccess NOTIFY fileSharingAccessChanged)
  Q_PROPERTY(QByteArray uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
  Q_PROPERTY(QStringList fileSharingAccessValues READ fileSharingAccessValues WRITE setFileSharingAccessValues NOTIFY
                 fileSharingAccessValuesChanged)

 public:
  // The localized names of the three access levels ("usrd.fileSharingAccess.0" to ".2").
  explicit WBFileSharingAccount(QObject* parent = nullptr);
  ~WBFileSharingAccount() override;

  // An account from one element of "users": the password fills both fields.
  static std::unique_ptr<WBFileSharingAccount> fromDictionary(const wb::Dictionary* account);
  // The name, both passwords, the access level, the identifier and the value names.
  std::unique_ptr<WBFileSharingAccount> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }

  // The account dictionary: "name", "password", "fileSharingAccess" (a
  // number) and "uuid", each present when the account has it: an account
  // made here is saved without "uuid", and one read without a password
  // still keeps its access level and identifier.
  wb::Ref<wb::Dictionary> copySaveData() const;

  QString accountName() const { return m_accountName; }
  void setAccountName(const QString& value);
  QString accountPassword() const { return m_accountPassword; }
  void setAccountPassword(const QString& value);
  QString verifyPassword() const { return m_verifyPassword; }
  void setVerifyPassword(const QString& value);
  int fileSharingAccess() const { return m_fileSharingAccess; }
  void setFileSharingAccess(int value);
  // Null for an account the device has not given an identifier.
  QByteArray uuid() const { return m_uuid; }
  void setUuid(const QByteArray& value);
  QStringList fileSharingAccessValues() const { return m_fileSharingAccessValues; }
  void setFileSharingAccessValues(const QStringList& value);

 signals:
  void accountNameChanged();
  void accountPasswordChanged();
  void verifyPasswordChanged();
  void fileSharingAccessChanged();
  void uuidChanged();
  void fileSharingAccessValuesChanged();

 private:
  QString m_accountName;
  QString m_accountPassword;
  QString m_verifyPassword;
  int m_fileSharingAccess = 0;
  QByteArray m_uuid;
  QStringList m_fileSharingAccessValues;
};
