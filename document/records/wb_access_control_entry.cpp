/*
 * Keeps an access control entry's validity and table text in step with its name, address and
 * rules. Setters store and announce; the constructor's connections and key-path observation turn
 * the relevant announcements into revalidate. A changed rules list first passes through
 * followAccessTimes, so a change inside a rule leads there too. setLoadedValues writes the members
 * silently and therefore runs these steps itself.
 */
#include "document/records/wb_access_control_entry.h"

#include "core/log/log.h"
#include "device/bsref/bs_settings.h"
#include "document/records/record_texts.h"
#include "document/records/wb_wireless_access_time.h"

WB_LOG_CATEGORY_DEFINE(access_control_entry, "access_control_entry", kLogLevelNotice, 0);

namespace {

constexpr char kKeyPathAccessTimes[] = "self.wirelessAccessTimes";

}  // namespace

WBAccessControlEntry::WBAccessControlEntry(QObject* parent) : WBSubproperty(parent) {
  // The rule goes into the list before the observation below is added, so a notification sent on
  // registering finds it and connects to it.
  auto* allDay = new WBWirelessAccessTime;
  allDay->setCoarseTimeSelection(0);
  allDay->setParent(this);
  m_wirelessAccessTimes << WBRecordList_Value(allDay);
  // Its own name, address and rules decide its validity. The name and the
  // address announce themselves; the rules list also changes in place,
  // which only a key-path observation hears.
  connect(this, &WBAccessControlEntry::descriptionChanged, this, [this]() {
    updateTableCellDescription();
    revalidate();
  });
  connect(this, &WBAccessControlEntry::macAddressChanged, this, [this]() { revalidate(); });
  KeyValue_AddObserver(this, this, kKeyPathAccessTimes,
                       kKeyValueObservingOption_Old | kKeyValueObservingOption_New | kKeyValueObservingOption_Initial);
  startObservingModelChangePropertiesWithIgnoreList({});
}

WBAccessControlEntry::~WBAccessControlEntry() {
  WB_LOG(access_control_entry, kLogLevelTrace, "%s\n", __func__);
  // The rules are children, deleted by QObject's destructor after this class's members are gone; a
  // late signal must not reach revalidate.
  for (const auto& connection : m_timeConnections) disconnect(connection);
  stopObservingModelChangeProperties();
  KeyValue_RemoveAllObservations(this);
}

std::unique_ptr<WBAccessControlEntry> WBAccessControlEntry::copy() const {
  auto copied = std::make_unique<WBAccessControlEntry>();
  copied->setErrors(storedErrors());
  copied->setSetupController(setupController());
  // Set before the name: updateTableCellDescription runs on the name's signal and reads this flag.
  copied->setIsDefaultEntry(m_isDefaultEntry);
  copied->setDescription(m_description);
  copied->setExpiryTime(m_expiryTime);
  copied->setMacAddress(m_macAddress);
  QList<WBWirelessAccessTime*> times;
  // Nothing owns a released copy until setAccessTimes adopts it; that call also drops the rule the
  // constructor made.
  for (WBWirelessAccessTime* time : accessTimes()) times << time->copy().release();
  copied->setAccessTimes(times);
  copied->setExplanation(m_explanation);
  copied->m_tableCellDescription = m_tableCellDescription;
  copied->setRawTACLEntry(m_rawTACLEntry);
  copied->setAppliesToGuestNetwork(m_appliesToGuestNetwork);
  return copied;
}

void WBAccessControlEntry::setLoadedValues(WBAccessControlEntryValues values) {
  m_rawTACLEntry = std::move(values.rawTACLEntry);
  m_macAddress = std::move(values.macAddress);
  m_isDefaultEntry = values.isDefaultEntry;
  m_description = std::move(values.description);
  m_expiryTime = std::move(values.expiryTime);
  m_explanation = std::move(values.explanation);
  // The old rules are deleted at once below, so values.accessTimes must not contain a rule this
  // entry already holds. Their handles in m_timeConnections stay stale until followAccessTimes
  // clears them.
  const QVariantList old = std::exchange(m_wirelessAccessTimes, {});
  for (WBWirelessAccessTime* time : values.accessTimes) {
    time->setParent(this);
    m_wirelessAccessTimes << WBRecordList_Value(time);
  }
  for (const QVariant& element : old) delete KeyValue_ObjectOfValue(element);
  followAccessTimes();
  updateTableCellDescription();
  revalidate();
}

bool WBAccessControlEntry::isValid() {
  if (m_description.isEmpty()) return false;
  wb::Ref<wb::String> address = wb::String::create(m_macAddress.toStdString());
  // Six pairs and five separators make 17 characters, as in "00:00:00:00:00:00"; an empty address
  // fails on its size.
  if (m_macAddress.size() != 17 || !BSSettings_IsValidMACAddress(address.get())) return false;
  const QList<WBWirelessAccessTime*> times = accessTimes();
  if (times.isEmpty()) return false;
  for (const WBWirelessAccessTime* time : times) {
    // Begin and end matter only under selection 1, where begin must come first: 09:00 to 17:00
    // passes, while 22:00 to 06:00 or 08:00 to 08:00 makes the whole entry invalid.
    if (time->coarseTimeSelection() == 1 &&
        WBWirelessAccessTime::compareSecondsOfDay(time->beginSecondsOfDay(), time->endSecondsOfDay()) != 1) {
      return false;
    }
  }
  return true;
}

QVariantMap WBAccessControlEntry::entryDictionary() const {
  QVariantMap entry = m_rawTACLEntry;
  entry.insert("description", m_description);
  entry.insert("macAddress", m_macAddress);
  QVariantList rules;
  for (const WBWirelessAccessTime* time : accessTimes()) rules << time->description();
  entry.insert("wirelessAccessTimes", rules);
  // Without an expiry time the key is left alone, so one from the stored dictionary stays.
  if (m_expiryTime.isValid() && !m_expiryTime.isNull()) entry.insert("expiryTime", m_expiryTime);
  return entry;
}

QList<WBWirelessAccessTime*> WBAccessControlEntry::accessTimes() const {
  QList<WBWirelessAccessTime*> times;
  for (const QVariant& element : m_wirelessAccessTimes) {
    if (auto* time = qobject_cast<WBWirelessAccessTime*>(KeyValue_ObjectOfValue(element))) times << time;
  }
  return times;
}

void WBAccessControlEntry::setAccessTimes(const QList<WBWirelessAccessTime*>& times) {
  const QVariantList old = m_wirelessAccessTimes;
  m_wirelessAccessTimes.clear();
  for (WBWirelessAccessTime* time : times) {
    // A rule that has another parent keeps it, and the clean-up below will not delete it later.
    if (!time->parent()) time->setParent(this);
    m_wirelessAccessTimes << WBRecordList_Value(time);
  }
  emit wirelessAccessTimesChanged();
  // Runs after the signal, so direct listeners see the new list while the old rules still exist.
  // Going from rules A, B to B, C deletes A and keeps B.
  for (const QVariant& element : old) {
    QObject* time = KeyValue_ObjectOfValue(element);
    if (time && time->parent() == this && !m_wirelessAccessTimes.contains(element)) time->deleteLater();
  }
}

QVariantList* WBAccessControlEntry::mutableRecordList(const QByteArray& key) {
  return key == "wirelessAccessTimes" ? &m_wirelessAccessTimes : nullptr;
}

// ---- plain properties

void WBAccessControlEntry::setIsDefaultEntry(bool isDefault) {
  m_isDefaultEntry = isDefault;
  emit isDefaultEntryChanged();
}

void WBAccessControlEntry::setRawTACLEntry(const QVariantMap& entry) {
  m_rawTACLEntry = entry;
  emit rawTACLEntryChanged();
}

void WBAccessControlEntry::setDescription(const QString& description) {
  // Equal values are announced too; the steps that follow compare for themselves and stay quiet
  // when nothing differs.
  m_description = description;
  emit descriptionChanged();
}

void WBAccessControlEntry::setExpiryTime(const QVariant& expiryTime) {
  m_expiryTime = expiryTime;
  emit expiryTimeChanged();
}

void WBAccessControlEntry::setMacAddress(const QString& address) {
  m_macAddress = address;
  emit macAddressChanged();
}

void WBAccessControlEntry::setExplanation(const QString& explanation) {
  m_explanation = explanation;
  emit explanationChanged();
}

void WBAccessControlEntry::setBeingObserved(bool observed) {
  m_beingObserved = observed;
  emit beingObservedChanged();
}

void WBAccessControlEntry::setShowingAppliesToGuestNetwork(bool showing) {
  m_showingAppliesToGuestNetwork = showing;
  emit showingAppliesToGuestNetworkChanged();
}

void WBAccessControlEntry::setAppliesToGuestNetwork(bool applies) {
  m_appliesToGuestNetwork = applies;
  emit appliesToGuestNetworkChanged();
}

// ---- its own observations

void WBAccessControlEntry::observeValueForKeyPath(const QString& keyPath, QObject* object,
                                                  const KeyValueChange& change, void* context) {
  if (object == this && keyPath == QLatin1String(kKeyPathAccessTimes)) {
    followAccessTimes();
    revalidate();
  }
  WBSubproperty::observeValueForKeyPath(keyPath, object, change, context);
}

void WBAccessControlEntry::updateTableCellDescription() {
  QString text = m_description;
  if (m_isDefaultEntry) {
    const QString everyoneElse = RecordText_FromTable("EveryoneElse", kStringTable_WaveboxSettings);
    // A default entry named "Others" shows "Others", a space and the table's text; without a name,
    // that text alone.
    text = m_description.isEmpty() ? everyoneElse : m_description + ' ' + everyoneElse;
  }
  if (text == m_tableCellDescription) return;
  m_tableCellDescription = text;
  emit tableCellDescriptionChanged();
}

void WBAccessControlEntry::revalidate() {
  const bool now = isValid();
  // setValid is called only when the result flips, so repeated triggers cost a check and no more.
  if (now != storedValid()) setValid(now);
}

void WBAccessControlEntry::followAccessTimes() {
  // Runs again for each list change; without dropping the old connections, a rule that stays would
  // be connected twice and revalidate twice per change.
  for (const auto& connection : m_timeConnections) disconnect(connection);
  m_timeConnections.clear();
  // A rule's times decide the entry's validity as much as the list does.
  for (WBWirelessAccessTime* time : accessTimes()) {
    m_timeConnections << connect(time, &WBWirelessAccessTime::descriptionChanged, this, [this]() { revalidate(); });
  }
}
