/*
 * Builds disk and partition records from the device's dictionaries, copies them and announces
 * changes to their properties. The helpers at the top turn a missing key, or a missing dictionary,
 * into an empty value, so reading does not fail on an incomplete report. Loading and copying write
 * the fields directly and emit nothing, while the setters go through one shared helper that emits
 * only on a real difference. Each constructor starts the base's change observation and its
 * destructor stops it. A partition refers to its disk without owning it.
 */
#include "document/records/wb_disk.h"

#include "core/log/log.h"
#include "document/models/model_values.h"

WB_LOG_CATEGORY_DEFINE(model_disk, "model_disk", kLogLevelNotice, 0);

namespace {

// Sets `field` and emits `changed` when the value differs.
template <class Object, class T, class Signal>
void _Set(Object* object, T& field, const T& value, Signal changed) {
  // Qt treats a null and an empty string or byte array as equal, so setting an empty text over a
  // null one keeps the null and emits nothing.
  if (field == value) return;
  field = value;
  // The field is stored first, so a slot that reads the property back sees the new value.
  emit(object->*changed)();
}

// A null dictionary and an absent key look the same from here on: both reach the conversion as a
// null value.
QVariant _Value(const wb::Dictionary* dictionary, const char* key) {
  return ModelValue_ToVariant(dictionary ? dictionary->get(key) : nullptr);
}

// A value of another kind gives a null string instead of being converted to text.
QString _String(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->isString() ? QString::fromStdString(value->asString()->str()) : QString();
}

QByteArray _Data(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->isData() ? ModelValue_ToVariant(value).toByteArray() : QByteArray();
}

// A number only: any other kind reads as absent.
QVariant _Number(const wb::Dictionary* dictionary, const char* key) {
  const wb::Value* value = dictionary ? dictionary->get(key) : nullptr;
  return value && value->isNumber() ? ModelValue_ToVariant(value) : QVariant();
}

// Unlike the other readers this one does not check the kind; QVariant's own conversion decides,
// and an invalid variant gives false.
bool _Bool(const wb::Dictionary* dictionary, const char* key) { return _Value(dictionary, key).toBool(); }

}  // namespace

// The empty ignore list exempts no property from the observation.
WBDisk::WBDisk(QObject* parent) : WBSubproperty(parent) { startObservingModelChangePropertiesWithIgnoreList({}); }

WBDisk::~WBDisk() {
  WB_LOG(model_disk, kLogLevelTrace, "%s\n", __func__);
  // Observation ends here, while the object is still a complete WBDisk; by the time the base
  // destructor runs, this class's fields are gone.
  stopObservingModelChangeProperties();
}

// Observation is already running once make_unique returns, so the fields are filled directly:
// going through the setters would emit a change signal for values that were merely loaded. A null
// dictionary yields a record with default values.
std::unique_ptr<WBDisk> WBDisk::fromDictionary(const wb::Dictionary* disk) {
  auto made = std::make_unique<WBDisk>();
  made->m_blockSize = _Number(disk, "blockSize");
  // The device's key is all lower case, unlike the property builtIn.
  made->m_builtIn = _Bool(disk, "builtin");
  made->m_deviceName = _String(disk, "deviceName");
  made->m_info = _String(disk, "info");
  made->m_product = _String(disk, "product");
  made->m_revision = _String(disk, "revision");
  made->m_size = _Number(disk, "size");
  made->m_smartStatus = _String(disk, "smartStatus");
  made->m_softDisconnected = _Bool(disk, "softDisconnected");
  made->m_uuid = _Data(disk, "uuid");
  made->m_vendor = _String(disk, "vendor");
  made->m_locked = _Bool(disk, "locked");
  return made;
}

// A QObject cannot be copied as a whole, so the fields are carried over one by one. A new field
// must be added here as well as in fromDictionary, or copies silently lose it. The copy has no
// parent.
std::unique_ptr<WBDisk> WBDisk::copy() const {
  auto made = std::make_unique<WBDisk>();
  made->m_blockSize = m_blockSize;
  made->m_builtIn = m_builtIn;
  made->m_deviceName = m_deviceName;
  made->m_info = m_info;
  made->m_product = m_product;
  made->m_revision = m_revision;
  made->m_size = m_size;
  made->m_smartStatus = m_smartStatus;
  made->m_softDisconnected = m_softDisconnected;
  made->m_uuid = m_uuid;
  made->m_vendor = m_vendor;
  made->m_locked = m_locked;
  return made;
}

// Each setter must name the signal of its own property. The signals all have the same type, so a
// mismatched one would compile and notify the wrong bindings. The field and the argument must also
// have exactly the same type for the template to match.
void WBDisk::setBlockSize(const QVariant& value) { _Set(this, m_blockSize, value, &WBDisk::blockSizeChanged); }
void WBDisk::setBuiltIn(bool value) { _Set(this, m_builtIn, value, &WBDisk::builtInChanged); }
void WBDisk::setDeviceName(const QString& value) { _Set(this, m_deviceName, value, &WBDisk::deviceNameChanged); }
void WBDisk::setInfo(const QString& value) { _Set(this, m_info, value, &WBDisk::infoChanged); }
void WBDisk::setProduct(const QString& value) { _Set(this, m_product, value, &WBDisk::productChanged); }
void WBDisk::setRevision(const QString& value) { _Set(this, m_revision, value, &WBDisk::revisionChanged); }
void WBDisk::setSize(const QVariant& value) { _Set(this, m_size, value, &WBDisk::sizeChanged); }
void WBDisk::setSmartStatus(const QString& value) { _Set(this, m_smartStatus, value, &WBDisk::smartStatusChanged); }
void WBDisk::setSoftDisonnected(bool value) {
  _Set(this, m_softDisconnected, value, &WBDisk::softDisonnectedChanged);
}
void WBDisk::setUuid(const QByteArray& value) { _Set(this, m_uuid, value, &WBDisk::uuidChanged); }
void WBDisk::setVendor(const QString& value) { _Set(this, m_vendor, value, &WBDisk::vendorChanged); }
void WBDisk::setLocked(bool value) { _Set(this, m_locked, value, &WBDisk::lockedChanged); }

WBDiskPartition::WBDiskPartition(QObject* parent) : WBSubproperty(parent) {
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBDiskPartition::~WBDiskPartition() {
  WB_LOG(model_disk, kLogLevelTrace, "%s\n", __func__);
  stopObservingModelChangeProperties();
}

std::unique_ptr<WBDiskPartition> WBDiskPartition::fromDictionary(const wb::Dictionary* partition, WBDisk* disk) {
  auto made = std::make_unique<WBDiskPartition>();
  made->m_deviceName = _String(partition, "deviceName");
  made->m_format = _String(partition, "format");
  // The key "name" fills partitionName; the device name has a key of its own.
  made->m_partitionName = _String(partition, "name");
  made->m_size = _Number(partition, "size");
  made->m_sizeFree = _Number(partition, "sizeFree");
  made->m_sizeUsed = _Number(partition, "sizeUsed");
  made->m_users = _Number(partition, "users");
  made->m_uuid = _Data(partition, "uuid");
  // Held through a QPointer, which becomes null when the disk is destroyed. That clearing does not
  // emit diskChanged.
  made->m_disk = disk;
  return made;
}

std::unique_ptr<WBDiskPartition> WBDiskPartition::copy() const {
  auto made = std::make_unique<WBDiskPartition>();
  made->m_deviceName = m_deviceName;
  made->m_format = m_format;
  made->m_partitionName = m_partitionName;
  made->m_size = m_size;
  made->m_sizeFree = m_sizeFree;
  made->m_sizeUsed = m_sizeUsed;
  made->m_users = m_users;
  made->m_uuid = m_uuid;
  // The copy points at the original disk object. A caller that duplicates the disk too has to
  // point the copied partition at the new one with setDisk.
  made->m_disk = m_disk;
  return made;
}

void WBDiskPartition::setDeviceName(const QString& value) {
  _Set(this, m_deviceName, value, &WBDiskPartition::deviceNameChanged);
}
void WBDiskPartition::setFormat(const QString& value) { _Set(this, m_format, value, &WBDiskPartition::formatChanged); }
void WBDiskPartition::setPartitionName(const QString& value) {
  _Set(this, m_partitionName, value, &WBDiskPartition::partitionNameChanged);
}
void WBDiskPartition::setSize(const QVariant& value) { _Set(this, m_size, value, &WBDiskPartition::sizeChanged); }
void WBDiskPartition::setSizeFree(const QVariant& value) {
  _Set(this, m_sizeFree, value, &WBDiskPartition::sizeFreeChanged);
}
void WBDiskPartition::setSizeUsed(const QVariant& value) {
  _Set(this, m_sizeUsed, value, &WBDiskPartition::sizeUsedChanged);
}
void WBDiskPartition::setUsers(const QVariant& value) { _Set(this, m_users, value, &WBDiskPartition::usersChanged); }
void WBDiskPartition::setUuid(const QByteArray& value) { _Set(this, m_uuid, value, &WBDiskPartition::uuidChanged); }
// Written out instead of using _Set, because the field is a QPointer and the argument a plain
// pointer, which the template cannot deduce as one type. After the disk has been destroyed the
// field already compares equal to null, so setDisk(nullptr) then returns without a signal.
void WBDiskPartition::setDisk(WBDisk* disk) {
  if (m_disk == disk) return;
  m_disk = disk;
  // builtInDisk shares this signal, so its readers refresh too when the partition moves to another
  // disk.
  emit diskChanged();
}
