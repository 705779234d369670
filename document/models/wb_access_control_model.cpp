/*
 * Turns a stored device setting into a list of entry objects and writes their dictionaries back on
 * saving. The model observes its own list; that observer starts and ends the observation of each
 * entry's validity and then recomputes the validity of the whole. Loads, insertions, removals and
 * edits of an entry therefore meet in recomputeValid, which signals only a real change. Each entry
 * carries a flag that says whether it is observed, and the code that adds or removes an
 * observation must keep that flag in step.
 */
#include "document/models/wb_access_control_model.h"

#include "core/log/log.h"
#include "device/bsref/bsref_radios.h"
#include "document/models/model_values.h"
#include "document/records/record_texts.h"
#include "document/records/wb_access_control_entry.h"
#include "document/records/wb_wireless_access_time.h"

#include <QDateTime>
#include <QLocale>

WB_LOG_CATEGORY_DEFINE(model_access_control, "model_access_control", kLogLevelNotice, 0);

namespace {

constexpr char kKeyPathEntries[] = "self.accessControlEntries";
constexpr char kKeyValid[] = "valid";
constexpr char kNeverRule[] = "days=-------;t=0-0";

// The variant map is converted to a device dictionary first, because that is what
// BSSettings_HasPSK takes.
bool _HasPSK(const QVariantMap& stored) {
  wb::ValuePtr value = ModelValue_FromVariant(stored);
  return value && value->asDictionary() && BSSettings_HasPSK(value->asDictionary());
}

}  // namespace

WBAccessControlModel::WBAccessControlModel(QObject* parent) : WBValidatingModel(parent) {
  // The old value lets a removal find the entries that left, the new value lets an insertion find
  // those that came. The initial call meets an empty list, which is valid, as m_valid already
  // says.
  KeyValue_AddObserver(this, this, kKeyPathEntries,
                       kKeyValueObservingOption_Old | kKeyValueObservingOption_New | kKeyValueObservingOption_Initial);
}

WBAccessControlModel::~WBAccessControlModel() {
  WB_LOG(model_access_control, kLogLevelTrace, "%s\n", __func__);
  KeyValue_RemoveObserver(this, this, kKeyPathEntries);
  // Must run here in the body: loaded entries are children of the model and are deleted only
  // afterwards, by QObject's destructor.
  cleanUpAccessControlEntriesObservers();
}

QList<WBAccessControlEntry*> WBAccessControlModel::entries() const {
  QList<WBAccessControlEntry*> entries;
  // Elements that are not access control entries are skipped, so a position in the result need not
  // be the index in m_entries.
  for (const QVariant& element : m_entries) {
    if (auto* entry = qobject_cast<WBAccessControlEntry*>(KeyValue_ObjectOfValue(element))) entries << entry;
  }
  return entries;
}

QVariantList* WBAccessControlModel::mutableRecordList(const QByteArray& key) {
  return key == "accessControlEntries" ? &m_entries : nullptr;
}

void WBAccessControlModel::setShowApplyToGuestNetwork(bool show) {
  m_showApplyToGuestNetwork = show;
  emit showApplyToGuestNetworkChanged();
}

// ---- loading

void WBAccessControlModel::loadData() {
  WB_LOG(model_access_control, kLogLevelTrace, "%s\n", __func__);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  const QVariantMap setting = valueForBSSetting(kAccessControlSetting).toMap();

  // Comes before the list is emptied, since it finds the entries through m_entries. It also clears
  // their flags, so the removal notification below finds nothing left to detach.
  cleanUpAccessControlEntriesObservers();
  m_firstWeekday = WBWirelessAccessTime_CalendarFirstWeekday();
  if (!m_entries.isEmpty()) {
    QList<int> all;
    for (int i = 0; i < m_entries.size(); ++i) all << i;
    KeyValue_WillChange(this, "accessControlEntries", KeyValueChangeKind::Removal, all);
    // `old` keeps the elements at hand for deletion after the observers have been told of the
    // removal.
    const QVariantList old = std::exchange(m_entries, {});
    KeyValue_DidChange(this, "accessControlEntries", KeyValueChangeKind::Removal, all);
    for (const QVariant& element : old) {
      QObject* entry = KeyValue_ObjectOfValue(element);
      // Only entries this model owns are deleted, and not before control returns to the event
      // loop, so code still handling the removal can use them.
      if (entry && entry->parent() == this) entry->deleteLater();
    }
  }
  setShowApplyToGuestNetwork(false);

  // The new entries go in with one insertion notification for all their
  // indexes; the list's validity is worked out once, after the last.
  QVariantList loaded;
  for (const QVariant& stored : setting.value("entries").toList()) {
    // Ownership passes from the unique_ptr to the QObject parent set on the next line.
    WBAccessControlEntry* entry = makeEntry(stored.toMap()).release();
    entry->setParent(this);
    loaded << WBRecordList_Value(entry);
  }
  if (!loaded.isEmpty()) {
    QList<int> indexes;
    for (int i = 0; i < loaded.size(); ++i) indexes << i;
    m_loading = true;
    KeyValue_WillChange(this, "accessControlEntries", KeyValueChangeKind::Insertion, indexes);
    m_entries = loaded;
    KeyValue_DidChange(this, "accessControlEntries", KeyValueChangeKind::Insertion, indexes);
    m_loading = false;
  }
  // Runs for an empty setting too, where no insertion is announced.
  recomputeValid();
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

std::unique_ptr<WBAccessControlEntry> WBAccessControlModel::makeEntry(const QVariantMap& stored) const {
  WBAccessControlEntryValues values;
  // The whole stored dictionary travels with the entry, so that keys this model does not know
  // survive a save.
  values.rawTACLEntry = stored;
  values.macAddress = stored.value("macAddress").toString();
  values.isDefaultEntry = values.macAddress == QLatin1String(kAccessControlDefaultEntryMACAddress);
  // The keywords show, and are written back, as their texts.
  values.description = stored.value("description").toString();
  if (values.description == QLatin1String("FullAccess") || values.description == QLatin1String("NoAccess")) {
    values.description = RecordText_FromTable(values.description.toUtf8().constData(), kStringTable_WaveboxSettings);
  }
  values.expiryTime = stored.value("expiryTime");
  const QVariantList rules = stored.value("wirelessAccessTimes").toList();
  for (const QVariant& rule : rules) {
    auto* time = new WBWirelessAccessTime(m_firstWeekday);
    time->parseString(rule.toString());
    values.accessTimes << time;
  }
  // An expiryTime of -1 counts as no expiry, just like a missing key.
  const bool hasExpiry = stored.contains("expiryTime") && stored.value("expiryTime").toLongLong() != -1;
  // The first match wins. The default entry gets its text whatever else it holds; an entry with a
  // key and an expiryTime of 1893456000 names that date, past or future; one with a key,
  // expiryTime -1 and kNeverRule as its single rule shows as expired. Others keep an empty
  // explanation.
  if (values.isDefaultEntry) {
    values.explanation = RecordText_FromTable("TimedAccessDefaultEntry", "WaveboxUtilityDeskel");
  } else if (_HasPSK(stored) && hasExpiry) {
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(stored.value("expiryTime").toLongLong()).toLocalTime();
    values.explanation = RecordText_Fill("TimedAccessWillExpireOn", "WaveboxUtilityDeskel",
                                         {QLocale::system().toString(expiry, QLocale::LongFormat)});
  } else if (_HasPSK(stored) && rules.size() == 1 && rules.first().toString() == QLatin1String(kNeverRule)) {
    values.explanation = RecordText_FromTable("TimedAccessDidExpire", "WaveboxUtilityDeskel");
  }
  auto entry = std::make_unique<WBAccessControlEntry>();
  entry->setSetupController(setupController());
  entry->setLoadedValues(std::move(values));
  return entry;
}

// ---- observing the entries

void WBAccessControlModel::cleanUpAccessControlEntriesObservers() {
  for (WBAccessControlEntry* entry : entries()) {
    if (!entry->beingObserved()) continue;
    KeyValue_RemoveObserver(entry, this, kKeyValid);
    entry->setBeingObserved(false);
  }
}

void WBAccessControlModel::updateValidObserversForEntries(bool add, const QVariantList& list) {
  for (const QVariant& element : list) {
    auto* entry = qobject_cast<WBAccessControlEntry*>(KeyValue_ObjectOfValue(element));
    // Skipping entries already in the wanted state makes repeated calls harmless and keeps each
    // entry at one observation by this model.
    if (!entry || entry->beingObserved() == add) continue;
    if (add) {
      KeyValue_AddObserver(entry, this, kKeyValid, kKeyValueObservingOption_New);
    } else {
      KeyValue_RemoveObserver(entry, this, kKeyValid);
    }
    entry->setBeingObserved(add);
  }
}

void WBAccessControlModel::observeValueForKeyPath(const QString& keyPath, QObject* object,
                                                  const KeyValueChange& change, void* context) {
  if (object == this && keyPath == QLatin1String(kKeyPathEntries)) {
    switch (change.kind) {
      case KeyValueChangeKind::Setting:
      case KeyValueChangeKind::Replacement:
        // Old entries are detached before new ones are attached, so an entry found in both lists
        // ends up observed once. The reverse order would leave it unobserved.
        updateValidObserversForEntries(false, change.oldValue.toList());
        updateValidObserversForEntries(true, change.newValue.toList());
        break;
      case KeyValueChangeKind::Insertion: updateValidObserversForEntries(true, change.newValue.toList()); break;
      case KeyValueChangeKind::Removal: updateValidObserversForEntries(false, change.oldValue.toList()); break;
    }
    recomputeValid();
  } else if (keyPath == QLatin1String(kKeyValid)) {
    recomputeValid();
  }
  WBValidatingModel::observeValueForKeyPath(keyPath, object, change, context);
}

void WBAccessControlModel::recomputeValid() {
  // While loadData inserts, the notification still attaches the observers but stops here.
  if (m_loading) return;
  const bool now = validateModel(nullptr);
  // With two invalid entries, repairing one leaves the result false and nothing is emitted.
  if (now == m_valid) return;
  m_valid = now;
  emit validChanged();
}

bool WBAccessControlModel::validateModel(wb::Array* errors) {
  for (WBAccessControlEntry* entry : entries()) {
    if (entry->isValid()) continue;
    if (errors) errors->append(createErrorForSetting('gErE', kAccessControlSetting));
    return false;
  }
  return true;
}

// ---- saving

bool WBAccessControlModel::saveData() {
  WB_LOG(model_access_control, kLogLevelTrace, "%s\n", __func__);
  QVariantList list;
  for (const WBAccessControlEntry* entry : entries()) list << entry->entryDictionary();
  const QVariantMap setting{{"entries", list}};
  const QVariant current = valueForBSSetting(kAccessControlSetting);
  // Compared before the write, which would make both sides equal. An unedited list can differ too:
  // a description loaded as the keyword "FullAccess" is saved as its text.
  if (!current.isValid() || current.toMap() != setting) {
    // m_baseModel is a QPointer and turns null once the base model is deleted; the setting is
    // still written then.
    if (WBDataModel* network = m_baseModel ? m_baseModel->network() : nullptr) {
      network->setModelChanged(true);
    } else {
      WB_LOG(model_access_control, kLogLevelNotice, "### access control changed without a Network model to mark\n");
    }
  }
  const MXPStatus status = setValueForBSSetting(kAccessControlSetting, setting);
  if (status != kMXPStatus_NoError) {
    WB_LOG(model_access_control, kLogLevelNotice, "### tACL not written: %d\n", int(status));
  }
  return status == kMXPStatus_NoError;
}
