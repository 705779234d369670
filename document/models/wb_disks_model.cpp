/*
 * Reads a base station's disk, sharing and account settings through the setup controller into
 * observable properties, and writes the editable ones back. loadData takes features, accounts and
 * disks first, then the plain settings, all between the delegate's two load messages. loadDisks
 * rebuilds the partitions and ties m_internalDiskName to a built-in one, so a rename made on the
 * partition is what saveData writes. Partitions point at disks held in m_disks, so a reload and
 * the destructor both drop partitions before disks. Pointers handed out by the lists therefore
 * last only until the next load.
 */
#include "document/models/wb_disks_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "document/models/key_value_coding.h"
#include "document/models/key_value_observing.h"
#include "document/models/model_values.h"
#include "setup/controllers/wb_setup_controller.h"

#include <utility>

WB_LOG_CATEGORY_DEFINE(model_disks, "model_disks", kLogLevelNotice, 0);

namespace {

constexpr char kPartitionsKey[] = "partitions";
constexpr char kAccountsKey[] = "fileSharingAccounts";

// Positions for a change that covers a whole list: a count of 3 gives {0, 1, 2}, and 0 gives an
// empty list.
QList<int> _Indexes(size_t count) {
  QList<int> indexes;
  indexes.reserve(static_cast<qsizetype>(count));
  for (size_t i = 0; i < count; ++i) indexes << static_cast<int>(i);
  return indexes;
}

// The variants carry borrowed QObject pointers, while the vector keeps ownership. A list fetched
// before a reload must not be used after it.
template <class Record>
QVariantList _ObjectList(const std::vector<std::unique_ptr<Record>>& records) {
  QVariantList list;
  list.reserve(static_cast<qsizetype>(records.size()));
  for (const auto& record : records) list << QVariant::fromValue(static_cast<QObject*>(record.get()));
  return list;
}

// Empties a record list in place, bracketed as one removal of every index.
template <class Record>
void _RemoveAll(QObject* model, const char* key, std::vector<std::unique_ptr<Record>>& records) {
  // An empty list sends no notification, so observers of a first load see insertions only.
  if (records.empty()) return;
  const QList<int> indexes = _Indexes(records.size());
  KeyValue_WillChange(model, key, KeyValueChangeKind::Removal, indexes);
  // Moving the records aside leaves the list empty when DidChange goes out, yet keeps the old
  // objects alive until this function returns. An observer reacting to the removal can still touch
  // the pointers it held.
  std::vector<std::unique_ptr<Record>> gone = std::move(records);
  records.clear();
  KeyValue_DidChange(model, key, KeyValueChangeKind::Removal, indexes);
}

// Appends one record, bracketed as an insertion at its new index.
template <class Record>
Record* _Append(QObject* model, const char* key, std::vector<std::unique_ptr<Record>>& records,
                std::unique_ptr<Record> record) {
  // Taken before the push, while the size still equals the new record's position: with two records
  // present, the third is announced as {2}.
  const QList<int> index{static_cast<int>(records.size())};
  KeyValue_WillChange(model, key, KeyValueChangeKind::Insertion, index);
  // Saved before the move, which leaves the unique_ptr null. The address stays good when the
  // vector grows, because only the owning pointers are relocated.
  Record* added = record.get();
  records.push_back(std::move(record));
  KeyValue_DidChange(model, key, KeyValueChangeKind::Insertion, index);
  return added;
}

// A missing text becomes a null QString rather than an empty one, a difference the string setters
// below treat as a change.
QString _Text(const wb::String* text) { return text ? QString::fromStdString(text->str()) : QString(); }

}  // namespace

WBDisksModel::WBDisksModel(QObject* parent) : WBValidatingModel(parent) {
  startObservingModelChangePropertiesWithIgnoreList({QStringLiteral("rememberPasswordInKeychain")});
}

WBDisksModel::~WBDisksModel() {
  WB_LOG(model_disks, kLogLevelTrace, "%s\n", __func__);
  // Tracking and the name binding end before the lists are emptied. The vectors are cleared
  // directly, not through _RemoveAll, so observers get no removal notice from a model being
  // destroyed.
  stopObservingModelChangeProperties();
  _unbindAndRemoveObserverForInternalDiskName();
  m_partitions.clear();
  m_accounts.clear();  // the accounts go with the model, their parent
  m_disks.clear();
}

void WBDisksModel::_unbindAndRemoveObserverForInternalDiskName() {
  if (!m_nameBinding) return;
  QObject::disconnect(m_nameBinding);
  m_nameBinding = {};
}

void WBDisksModel::bindInternalDiskName(WBDiskPartition* partition) {
  // At most one partition feeds the name. Binding another one replaces the earlier connection, so
  // the partition bound last in a load is the one followed.
  _unbindAndRemoveObserverForInternalDiskName();
  setInternalDiskName(partition->partitionName());
  // The model is the context object, so Qt drops the connection when either the model or the
  // partition is destroyed. That is what lets the lambda hold a raw partition pointer.
  m_nameBinding = connect(partition, &WBDiskPartition::partitionNameChanged, this,
                          [this, partition] { setInternalDiskName(partition->partitionName()); });
}

void WBDisksModel::loadData() {
  WB_LOG(model_disks, kLogLevelTrace, "%s\n", __func__);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);

  const BSRef device = setupController() ? setupController()->bsRef() : nullptr;
  const bool erase = BSHasFeature(device, MXPCode("EraI"));
  const bool archive = BSHasFeature(device, MXPCode("ArcI"));
  if (erase != m_supportsEraseInternalDisk) {
    m_supportsEraseInternalDisk = erase;
    emit supportsEraseInternalDiskChanged();
  }
  if (archive != m_supportsArchiveInternalDisk) {
    m_supportsArchiveInternalDisk = archive;
    emit supportsArchiveInternalDiskChanged();
  }

  loadAccounts();
  loadDisks();

  QVariantList methods;
  // The three methods are listed in the order 0, 1, 2, with each number stored as a 64-bit integer
  // beside its localized name.
  for (unsigned long value = 0; value <= 2; ++value) {
    methods << QVariantMap{{QStringLiteral("value"), static_cast<qint64>(value)},
                           {QStringLiteral("name"), _Text(LocString_SettingValueNameForCode(MXPCode("bsFM"), value).get())}};
  }
  m_diskSecurityMethodValues = methods;
  emit diskSecurityMethodValuesChanged();

  // Without a controller the flag keeps its present value instead of falling back to false.
  if (setupController()) setRememberPasswordInKeychain(setupController()->rememberDiskPassword());
  setEnableFileSharing(valueForBSSetting(MXPCode("bsFS")).toBool());
  setShareDisksOverWAN(valueForBSSetting(MXPCode("bsRF")).toBool());
  // Kept as a QVariant so that an absent setting stays invalid. toLongLong then yields 0, and both
  // saveData and validateModel treat it as not method 1.
  setDiskSecurityMethod(valueForBSSetting(MXPCode("bsFM")));
  const QString password = valueForBSSetting(MXPCode("fssp")).toString();
  // Both fields receive the stored password, so the comparison in validateModel holds until the
  // user edits one of them.
  setDiskPassword(password);
  setDiskPasswordVerify(password);

  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

void WBDisksModel::loadAccounts() {
  if (!m_accounts.isEmpty()) {
    // One removal of the old contents; the records go once the event loop is back.
    const QList<int> indexes = _Indexes(size_t(m_accounts.size()));
    KeyValue_WillChange(this, kAccountsKey, KeyValueChangeKind::Removal, indexes);
    // The list is empty before DidChange is sent, while the local copy keeps the pointers needed
    // for the clean-up below.
    const QVariantList gone = std::exchange(m_accounts, {});
    KeyValue_DidChange(this, kAccountsKey, KeyValueChangeKind::Removal, indexes);
    for (const QVariant& element : gone) {
      QObject* record = KeyValue_ObjectOfValue(element);
      // Only records still parented to the model are deleted; one that has been given another
      // parent is left to it. Clearing the parent takes the record out of the model's children at
      // once, ahead of the deferred delete.
      if (record && record->parent() == this) {
        record->setParent(nullptr);
        record->deleteLater();
      }
    }
  }
  // The old accounts are already gone here, so a missing controller, a failing read or a value of
  // the wrong type leaves the list empty.
  wb::ValuePtr value;
  if (!setupController() || setupController()->copyValueForBSSetting(&value, MXPCode("usrd")) != kMXPStatus_NoError ||
      !value || !value->isDictionary()) {
    return;
  }
  const wb::Value* users = value->asDictionary()->get("users");
  if (!users || !users->isArray()) return;
  for (const wb::ValuePtr& user : users->asArray()->items()) {
    // Malformed entries are skipped without a gap, since each account is inserted at the current
    // end of the list.
    if (!user || !user->isDictionary()) continue;
    std::unique_ptr<WBFileSharingAccount> account = WBFileSharingAccount::fromDictionary(user->asDictionary());
    account->setDataLoaded(true);
    WBRecordList_Insert(this, kAccountsKey, int(m_accounts.size()), account.release());  // adopted by the model
  }
}

void WBDisksModel::loadDisks() {
  // The old partitions go first: the name binding must not outlive its partition.
  _RemoveAll(this, kPartitionsKey, m_partitions);
  if (!m_disks.empty()) {
    m_disks.clear();
    emit disksChanged();
  }
  wb::ValuePtr value;
  if (!setupController() || setupController()->copyValueForBSSetting(&value, MXPCode("MaSt")) != kMXPStatus_NoError ||
      !value || !value->isArray()) {
    // The name itself stays as it was; only its link to a partition ends.
    _unbindAndRemoveObserverForInternalDiskName();
    return;
  }
  for (const wb::ValuePtr& entry : value->asArray()->items()) {
    if (!entry || !entry->isDictionary()) continue;
    const wb::Dictionary* diskInfo = entry->asDictionary();
    std::unique_ptr<WBDisk> disk = WBDisk::fromDictionary(diskInfo);
    disk->setDataLoaded(true);
    // The partitions keep this address. It survives the move into m_disks at the end of the loop,
    // but until then an observer of an insertion can meet a partition whose disk is not yet in
    // diskList().
    WBDisk* owner = disk.get();
    const wb::Value* partitions = diskInfo->get("partitions");
    size_t partitionCount = 0;
    if (partitions && partitions->isArray()) {
      for (const wb::ValuePtr& item : partitions->asArray()->items()) {
        if (!item || !item->isDictionary()) continue;
        auto partition = WBDiskPartition::fromDictionary(item->asDictionary(), owner);
        // Must come before the binding, which copies the partition's name back into the model. If
        // the user renamed "Vault" to "Archive" and the device still reports "Vault", the
        // partition becomes "Archive" first and the binding then confirms it. In the other order
        // the edit would be lost.
        if (owner->builtIn() && !m_internalDiskName.isEmpty()) partition->setPartitionName(m_internalDiskName);
        partition->setDataLoaded(true);
        WBDiskPartition* added = _Append(this, kPartitionsKey, m_partitions, std::move(partition));
        if (owner->builtIn()) bindInternalDiskName(added);
        // Counts usable entries only, so an array holding nothing but malformed items is treated
        // like no partitions at all.
        ++partitionCount;
      }
    }
    if (partitionCount == 0 && owner->builtIn()) {
      // A built-in disk the device reports without partitions still gets a
      // name to edit and an identifier for the disk tasks.
      // A name the user gave it earlier stays, as a partition's does.
      if (m_internalDiskName.isEmpty()) {
        setInternalDiskName(_Text(LocString_FromTable("InternalDiskDefaultPartitionName", "WaveboxSettings").get()));
      }
      auto placeholder = std::make_unique<WBDiskPartition>();
      placeholder->setPartitionName(m_internalDiskName);
      placeholder->setUuid(QByteArray(16, '\0'));
      placeholder->setDisk(owner);
      placeholder->setDataLoaded(true);
      WBDiskPartition* added = _Append(this, kPartitionsKey, m_partitions, std::move(placeholder));
      bindInternalDiskName(added);
    }
    m_disks.push_back(std::move(disk));
  }
  emit disksChanged();
}

bool WBDisksModel::saveData() {
  WB_LOG(model_disks, kLogLevelTrace, "%s\n", __func__);
  MXPStatus status = setValueForBSSetting(MXPCode("bsFS"), m_enableFileSharing);
  if (status == kMXPStatus_NoError) status = setValueForBSSetting(MXPCode("bsRF"), m_shareDisksOverWAN);
  // With sharing off, the stored method and password are left untouched.
  if (status == kMXPStatus_NoError && m_enableFileSharing) {
    status = setValueForBSSetting(MXPCode("bsFM"), m_diskSecurityMethod);
    if (status == kMXPStatus_NoError && m_diskSecurityMethod.toLongLong() == 1) {
      status = setValueForBSSetting(MXPCode("fssp"), m_diskPassword.isNull() ? QString("") : m_diskPassword);
    }
  }
  if (status == kMXPStatus_NoError) {
    status = setValueForBSSetting(MXPCode("bsDN"), m_internalDiskName.isNull() ? QString("") : m_internalDiskName);
  }
  // An empty account list is still written, as an empty "users" array, so removing the last
  // account reaches the controller.
  if (status == kMXPStatus_NoError) {
    auto users = wb::Array::create(true, size_t(m_accounts.size()));
    for (const WBFileSharingAccount* account : accountList()) users->append(account->copySaveData());
    auto accounts = wb::Dictionary::create(true, 1);
    accounts->set("users", users);
    status = setupController() ? setupController()->setValueForBSSetting(accounts.get(), MXPCode("usrd"))
                               : kMXPStatus_NotInitialized;
    if (status != kMXPStatus_NoError) WB_LOG(model_disks, kLogLevelError, "### set usrd: %#m\n", status);
  }
  return status == kMXPStatus_NoError;
}

bool WBDisksModel::validateModel(wb::Array* errors) {
  if (!m_enableFileSharing) return true;
  if (m_diskSecurityMethod.toLongLong() != 1) return true;
  // isEmpty covers null and empty text alike. With only one field filled, such as "" against "pw",
  // control falls through to the mismatch error.
  if (m_diskPassword.isEmpty() && m_diskPasswordVerify.isEmpty()) {
    if (errors) errors->append(createErrorForSetting(MXPCode("gErE"), MXPCode("fssp")));
    return false;
  }
  if (!m_diskPassword.isNull() && m_diskPassword == m_diskPasswordVerify) return true;
  if (errors) errors->append(createErrorForSetting(MXPCode("gErJ"), MXPCode("fssp")));
  return false;
}

QList<WBFileSharingAccount*> WBDisksModel::accountList() const {
  QList<WBFileSharingAccount*> accounts;
  accounts.reserve(m_accounts.size());
  for (const QVariant& element : m_accounts) {
    // Elements that are not accounts are dropped, in which case positions here would differ from
    // those in m_accounts.
    if (auto* account = qobject_cast<WBFileSharingAccount*>(KeyValue_ObjectOfValue(element))) accounts << account;
  }
  return accounts;
}

QVariantList* WBDisksModel::mutableRecordList(const QByteArray& key) {
  // Partitions are refused here: they live in a vector of unique_ptr and change only through
  // loadDisks.
  return key == kAccountsKey ? &m_accounts : nullptr;
}

QList<QByteArray> WBDisksModel::recordListKeys() const { return {QByteArray(kAccountsKey)}; }

int WBDisksModel::indexOfInternalPartition() const {
  for (size_t i = 0; i < m_partitions.size(); ++i) {
    if (m_partitions[i]->builtInDisk()) return static_cast<int>(i);
  }
  return -1;
}

WBDiskPartition* WBDisksModel::internalPartition() const {
  const int index = indexOfInternalPartition();
  return index < 0 ? nullptr : m_partitions[static_cast<size_t>(index)].get();
}

QVariantList WBDisksModel::partitionsVariant() const { return _ObjectList(m_partitions); }
QVariantList WBDisksModel::disksVariant() const { return _ObjectList(m_disks); }

void WBDisksModel::setInternalDiskName(const QString& name) {
  // QString compares null and empty as equal, so the second test is needed for a step from no
  // value to "" to be stored and announced.
  if (m_internalDiskName == name && m_internalDiskName.isNull() == name.isNull()) return;
  m_internalDiskName = name;
  emit internalDiskNameChanged();
}

void WBDisksModel::setEnableFileSharing(bool enable) {
  if (m_enableFileSharing == enable) return;
  m_enableFileSharing = enable;
  emit enableFileSharingChanged();
}

void WBDisksModel::setShareDisksOverWAN(bool share) {
  if (m_shareDisksOverWAN == share) return;
  m_shareDisksOverWAN = share;
  emit shareDisksOverWANChanged();
}

void WBDisksModel::setDiskSecurityMethod(const QVariant& method) {
  // The validity test keeps "no value" apart from a real value, should the two compare equal.
  if (m_diskSecurityMethod == method && m_diskSecurityMethod.isValid() == method.isValid()) return;
  m_diskSecurityMethod = method;
  emit diskSecurityMethodChanged();
}

void WBDisksModel::setDiskPassword(const QString& password) {
  if (m_diskPassword == password && m_diskPassword.isNull() == password.isNull()) return;
  m_diskPassword = password;
  emit diskPasswordChanged();
}

void WBDisksModel::setDiskPasswordVerify(const QString& password) {
  if (m_diskPasswordVerify == password && m_diskPasswordVerify.isNull() == password.isNull()) return;
  m_diskPasswordVerify = password;
  emit diskPasswordVerifyChanged();
}

void WBDisksModel::setRememberPasswordInKeychain(bool remember) {
  if (m_rememberPasswordInKeychain == remember) return;
  m_rememberPasswordInKeychain = remember;
  emit rememberPasswordInKeychainChanged();
}
