#pragma once
// The disk records of the Disks pane: WBDisk, one disk as the base station
// reports it in "MaSt", and WBDiskPartition, one partition of such a disk.
// Both are read-only copies of the device's report: they are never written
// back (saveData is false, copySaveData null). Sizes of a partition are in
// mebibytes, as the device gives them; a value the device left out reads as
// an invalid QVariant (numbers) or a null string or data.
//
// Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class WBDisk : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QVariant blockSize READ blockSize WRITE setBlockSize NOTIFY blockSizeChanged)
  Q_PROPERTY(bool builtIn READ builtIn WRITE setBuiltIn NOTIFY builtInChanged)
  Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
  Q_PROPERTY(QString info READ info WRITE setInfo NOTIFY infoChanged)
  Q_PROPERTY(QString product READ product WRITE setProduct NOTIFY productChanged)
  Q_PROPERTY(QString revision READ revision WRITE setRevision NOTIFY revisionChanged)
  Q_PROPERTY(QVariant size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QString smartStatus READ smartStatus WRITE setSmartStatus NOTIFY smartStatusChanged)
  // Spelled so by the program's bindings; the device's key is "softDisconnected".
  Q_PROPERTY(bool softDisonnected READ softDisonnected WRITE setSoftDisonnected NOTIFY softDisonnectedChanged)
  Q_PROPERTY(QByteArray uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
  Q_PROPERTY(QString vendor READ vendor WRITE setVendor NOTIFY vendorChanged)
  Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)

 public:
  explicit WBDisk(QObject* parent = nullptr);
  ~WBDisk() override;

  // A disk from one element of "MaSt" (its partitions are not read here):
  // "builtin" missing reads as false.
  static std::unique_ptr<WBDisk> fromDictionary(const wb::Dictionary* disk);
  // Every field.
  std::unique_ptr<WBDisk> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }
  // A disk is never written back.
  bool saveData() override { return false; }
  wb::Ref<wb::Dictionary> copySaveData() const { return nullptr; }

  QVariant blockSize() const { return m_blockSize; }
  void setBlockSize(const QVariant& value);
  bool builtIn() const { return m_builtIn; }
  void setBuiltIn(bool value);
  QString deviceName() const { return m_deviceName; }
  void setDeviceName(const QString& value);
  QString info() const { return m_info; }
  void setInfo(const QString& value);
  QString product() const { return m_product; }
  void setProduct(const QString& value);
  QString revision() const { return m_revision; }
  void setRevision(const QString& value);
  QVariant size() const { return m_size; }
  void setSize(const QVariant& value);
  QString smartStatus() const { return m_smartStatus; }
  void setSmartStatus(const QString& value);
  bool softDisonnected() const { return m_softDisconnected; }
  void setSoftDisonnected(bool value);
  QByteArray uuid() const { return m_uuid; }
  void setUuid(const QByteArray& value);
  QString vendor() const { return m_vendor; }
  void setVendor(const QString& value);
  bool locked() const { return m_locked; }
  void setLocked(bool value);

 signals:
  void blockSizeChanged();
  void builtInChanged();
  void deviceNameChanged();
  void infoChanged();
  void productChanged();
  void revisionChanged();
  void sizeChanged();
  void smartStatusChanged();
  void softDisonnectedChanged();
  void uuidChanged();
  void vendorChanged();
  void lockedChanged();

 private:
  QVariant m_blockSize;
  bool m_builtIn = false;
  QString m_deviceName;
  QString m_info;
  QString m_product;
  QString m_revision;
  QVariant m_size;
  QString m_smartStatus;
  bool m_softDisconnected = false;
  QByteArray m_uuid;
  QString m_vendor;
  bool m_locked = false;
};

class WBDiskPartition : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)
  Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
  Q_PROPERTY(QString partitionName READ partitionName WRITE setPartitionName NOTIFY partitionNameChanged)
  Q_PROPERTY(QVariant size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QVariant sizeFree READ sizeFree WRITE setSizeFree NOTIFY sizeFreeChanged)
  Q_PROPERTY(QVariant sizeUsed READ sizeUsed WRITE setSizeUsed NOTIFY sizeUsedChanged)
  Q_PROPERTY(QVariant users READ users WRITE setUsers NOTIFY usersChanged)
  Q_PROPERTY(QByteArray uuid READ uuid WRITE setUuid NOTIFY uuidChanged)
  Q_PROPERTY(WBDisk* disk READ disk WRITE setDisk NOTIFY diskChanged)
  Q_PROPERTY(bool builtInDisk READ builtInDisk NOTIFY diskChanged)

 public:
  explicit WBDiskPartition(QObject* parent = nullptr);
  ~WBDiskPartition() override;

  // A partition from one element of a disk's "partitions", on `disk`.
  static std::unique_ptr<WBDiskPartition> fromDictionary(const wb::Dictionary* partition, WBDisk* disk);
  // Every field, on the same disk.
  std::unique_ptr<WBDiskPartition> copy() const;
  std::unique_ptr<WBSubproperty> copySubproperty() const override { return copy(); }
  bool saveData() override { return false; }
  wb::Ref<wb::Dictionary> copySaveData() const { return nullptr; }

  QString deviceName() const { return m_deviceName; }
  void setDeviceName(const QString& value);
  QString format() const { return m_format; }
  void setFormat(const QString& value);
  QString partitionName() const { return m_partitionName; }
  void setPartitionName(const QString& value);
  QVariant size() const { return m_size; }
  void setSize(const QVariant& value);
  QVariant sizeFree() const { return m_sizeFree; }
  void setSizeFree(const QVariant& value);
  QVariant sizeUsed() const { return m_sizeUsed; }
  void setSizeUsed(const QVariant& value);
  QVariant users() const { return m_users; }
  void setUsers(const QVariant& value);
  QByteArray uuid() const { return m_uuid; }
  void setUuid(const QByteArray& value);
  // The disk the partition lies on: not owned (the model's disk list owns
  // it); none once that disk is gone.
  WBDisk* disk() const { return m_disk.data(); }
  void setDisk(WBDisk* disk);
  // The builtIn of its disk; false without one.
  bool builtInDisk() const { return m_disk && m_disk->builtIn(); }

 signals:
  void deviceNameChanged();
  void formatChanged();
  void partitionNameChanged();
  void sizeChanged();
  void sizeFreeChanged();
  void sizeUsedChanged();
  void usersChanged();
  void uuidChanged();
  void diskChanged();

 private:
  QString m_deviceName;
  QString m_format;
  QString m_partitionName;
  QVariant m_size;
  QVariant m_sizeFree;
  QVariant m_sizeUsed;
  QVariant m_users;
  QByteArray m_uuid;
  QPointer<WBDisk> m_disk;
};
