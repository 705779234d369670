#pragma once
// WBDisksModel: the model of the Disks pane of a base station with a disk,
// built in or attached. It holds the disks and their partitions as the
// device reports them ("MaSt", read-only), the file-sharing switches
// ("bsFS", "bsRF"), how shared disks are protected ("bsFM") with the shared
// disk password ("fssp"), the file-sharing accounts ("usrd"), the name of
// the built-in disk's partition ("bsDN"), and whether the device can erase
// ("EraI") and archive ("ArcI") its built-in disk.
//
// internalDiskName follows the built-in partition's partitionName (a
// one-way binding made by each load), so renaming that partition renames
// the disk; a reload before the write keeps the new name.
//
// The record lists change in place: every change is bracketed with the
// key-value change notifications of "partitions" or "fileSharingAccounts"
// (removal of the old contents, insertion at each new index), so that bound
// tables follow. The model owns its records; the accounts are a record list
// (wb_record_list_owner.h) that the account sheet and the pane change with
// the WBRecordList_ functions.
//
// Passwords only pass between the fields, the model and the device model;
// they are never logged (the trace masks them by name).
//
// Main thread only.
#include "document/models/wb_data_model.h"
#include "document/records/wb_disk.h"
#include "document/records/wb_file_sharing_account.h"
#include "document/records/wb_record_list_owner.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class WBDisksModel : public WBValidatingModel, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(QString internalDiskName READ internalDiskName WRITE setInternalDiskName NOTIFY internalDiskNameChanged)
  // Every partition of every disk, disk by disk (WBDiskPartition objects).
  Q_PROPERTY(QVariantList partitions READ partitionsVariant NOTIFY partitionsChanged)
  Q_PROPERTY(QVariantList disks READ disksVariant NOTIFY disksChanged)
  Q_PROPERTY(bool enableFileSharing READ enableFileSharing WRITE setEnableFileSharing NOTIFY enableFileSharingChanged)
  Q_PROPERTY(bool shareDisksOverWAN READ shareDisksOverWAN WRITE setShareDisksOverWAN NOTIFY shareDisksOverWANChanged)
  // 0 accounts, 1 one shared disk password, 2 the device's own password.
  Q_PROPERTY(QVariant diskSecurityMethod READ diskSecurityMethod WRITE setDiskSecurityMethod NOTIFY
                 diskSecurityMethodChanged)
  // {"value": number, "name": string} for each method, in value order.
  Q_PROPERTY(QVariantList diskSecurityMethodValues READ diskSecurityMethodValues NOTIFY diskSecurityMethodValuesChanged)
  // WBFileSharingAccount objects, in the device's order.
  Q_PROPERTY(QVariantList fileSharingAccounts READ fileSharingAccountsVariant NOTIFY fileSharingAccountsChanged)
  Q_PROPERTY(QString diskPassword READ diskPassword WRITE setDiskPassword NOTIFY diskPasswordChanged)
  Q_PROPERTY(QString diskPasswordVerify READ diskPasswordVerify WRITE setDiskPasswordVerify NOTIFY
                 diskPasswordVerifyChanged)
  // Never written by saveData and never marks the model changed: the
  // document carries it to the setup controller.
  Q_PROPERTY(bool rememberPasswordInKeychain READ rememberPasswordInKeychain WRITE setRememberPasswordInKeychain NOTIFY
                 rememberPasswordInKeychainChanged)
  Q_PROPERTY(bool supportsEraseInternalDisk READ supportsEraseInternalDisk NOTIFY supportsEraseInternalDiskChanged)
  Q_PROPERTY(bool supportsArchiveInternalDisk READ supportsArchiveInternalDisk NOTIFY
                 supportsArchiveInternalDiskChanged)

 public:
  explicit WBDisksModel(QObject* parent = nullptr);
  // Stops change tracking and the name binding, then drops every record.
  ~WBDisksModel() override;

  void loadData() override;
  // "bsFS", "bsRF", then while file sharing is on "bsFM" (and "fssp" for
  // method 1), "bsDN", "usrd"; the first failing write ends it with false.
  bool saveData() override;
  // Only the shared disk password: "gErE" when method 1 has no password in
  // either field, "gErJ" when the two differ, both for "fssp".
  bool validateModel(wb::Array* errors) override;

  // --- Records ---
  const std::vector<std::unique_ptr<WBDiskPartition>>& partitionList() const { return m_partitions; }
  const std::vector<std::unique_ptr<WBDisk>>& diskList() const { return m_disks; }
  QList<WBFileSharingAccount*> accountList() const;
  // WBRecordListOwner: "fileSharingAccounts".
  QVariantList* mutableRecordList(const QByteArray& key) override;
  QList<QByteArray> recordListKeys() const override;
  // The index of the first partition of a built-in disk, or -1.
  int indexOfInternalPartition() const;
  WBDiskPartition* internalPartition() const;

  // If internalDiskName is bound, ends the binding; otherwise nothing.
  void _unbindAndRemoveObserverForInternalDiskName();
  bool internalDiskNameIsBound() const { return static_cast<bool>(m_nameBinding); }

  // --- Properties ---
  QString internalDiskName() const { return m_internalDiskName; }
  void setInternalDiskName(const QString& name);
  QVariantList partitionsVariant() const;
  QVariantList disksVariant() const;
  QVariantList fileSharingAccountsVariant() const { return m_accounts; }
  bool enableFileSharing() const { return m_enableFileSharing; }
  void setEnableFileSharing(bool enable);
  bool shareDisksOverWAN() const { return m_shareDisksOverWAN; }
  void setShareDisksOverWAN(bool share);
  QVariant diskSecurityMethod() const { return m_diskSecurityMethod; }
  void setDiskSecurityMethod(const QVariant& method);
  QVariantList diskSecurityMethodValues() const { return m_diskSecurityMethodValues; }
  QString diskPassword() const { return m_diskPassword; }
  void setDiskPassword(const QString& password);
  QString diskPasswordVerify() const { return m_diskPasswordVerify; }
  void setDiskPasswordVerify(const QString& password);
  bool rememberPasswordInKeychain() const { return m_rememberPasswordInKeychain; }
  void setRememberPasswordInKeychain(bool remember);
  bool supportsEraseInternalDisk() const { return m_supportsEraseInternalDisk; }
  bool supportsArchiveInternalDisk() const { return m_supportsArchiveInternalDisk; }

 signals:
  void internalDiskNameChanged();
  void partitionsChanged();
  void disksChanged();
  void enableFileSharingChanged();
  void shareDisksOverWANChanged();
  void diskSecurityMethodChanged();
  void diskSecurityMethodValuesChanged();
  void fileSharingAccountsChanged();
  void diskPasswordChanged();
  void diskPasswordVerifyChanged();
  void rememberPasswordInKeychainChanged();
  void supportsEraseInternalDiskChanged();
  void supportsArchiveInternalDiskChanged();

 private:
  void loadAccounts();
  void loadDisks();
  // internalDiskName takes the partition's name now and on every change.
  void bindInternalDiskName(WBDiskPartition* partition);

  QString m_internalDiskName;
  std::vector<std::unique_ptr<WBDiskPartition>> m_partitions;
  std::vector<std::unique_ptr<WBDisk>> m_disks;
  QVariantList m_accounts;  // WBFileSharingAccount children of the model
  bool m_enableFileSharing = false;
  bool m_shareDisksOverWAN = false;
  QVariant m_diskSecurityMethod;
  QVariantList m_diskSecurityMethodValues;
  QString m_diskPassword;
  QString m_diskPasswordVerify;
  bool m_rememberPasswordInKeychain = false;
  bool m_supportsEraseInternalDisk = false;
  bool m_supportsArchiveInternalDisk = false;
  QMetaObject::Connection m_nameBinding;
};
