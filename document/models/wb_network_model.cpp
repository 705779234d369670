/*
 * Loads router mode, address ranges, lease, firewall entries and guest network from the setup
 * controller into this model and its WBNetworkOptions, and writes them back on save. In between,
 * the model observes its own key paths: an edit of one field comes back as a notice whose handler
 * rewrites the fields that depend on it, which may raise further notices. Changes in the
 * document's internet and wireless models arrive through the same method. All this handling rests
 * while m_loadingData is set, so the load computes derived fields itself, in an order that
 * matters. Reservations and port mappings are child objects held in variant lists, with their
 * changes announced by index.
 */
#include "document/models/wb_network_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_types.h"
#include "document/core/network_modes.h"
#include "document/models/ipv4_prefix_text.h"
#include "document/models/key_value_coding.h"
#include "setup/controllers/wb_setup_controller.h"

#include <algorithm>
#include <type_traits>
#include <vector>

WB_LOG_CATEGORY_DEFINE(model_network, "model_network", kLogLevelNotice, 0);

namespace {

// Tells the model's own observations from the document's and the base's.
int kOwnTag;

// Each path here has a branch in handleOwnChange that compares against the full text, "self."
// included, so a path added here needs a branch there.
const char* const kOwnKeyPaths[] = {
    "self.routerMode",
    "self.enableNAT",
    "self.enableDHCP",
    "self.networkOptions.dhcpStartRange",
    "self.networkOptions.dhcpStartRangePrefix",
    "self.networkOptions.dhcpStart3rdOctet",
    "self.networkOptions.dhcpStart4thOctet",
    "self.networkOptions.dhcpEndRange",
    "self.networkOptions.dhcpEnd4thOctet",
    "self.networkOptions.guestDHCPStartRangePrefix",
    "self.networkOptions.guestDHCPStart3rdOctet",
    // An edit of the lease ends the keeping of a lease read in seconds.
    "self.networkOptions.dhcpLeaseLength",
    "self.networkOptions.dhcpLeaseUnits",
};
// Kept out of the list because it is registered for the new value only; its handler does not look
// at the old one.
constexpr char kIPv6BlockIncomingPath[] = "self.networkOptions.ipV6BlockIncoming";

// These five arrive under a context other than kOwnTag and are matched in handleForwardedChange.
constexpr char kWANAddressPath[] = "self.baseModel.internet.wanIPAddress";
constexpr char kGuestNetworkPath[] = "self.baseModel.wireless.enableGuestNetwork";
constexpr char kNetworkModePath[] = "self.baseModel.wireless.networkMode";
constexpr char kConnectionMethodPath[] = "self.baseModel.internet.connectionMethod";
constexpr char kShareIPv6Path[] = "self.baseModel.internet.internetOptions.shareIPv6Connection";

constexpr int kConnectionMethod_PPPoE = 2;
constexpr int kTimedAccessOn = 3;
constexpr uint64_t kSecondsPerMinute = 60;
constexpr uint64_t kSecondsPerHour = 3600;
constexpr uint64_t kSecondsPerDay = 86400;

QString _Path(const char* path) { return QString::fromLatin1(path); }

// A code without a setting path gives a null string, which the callers pass on as an empty path.
QString _RadioPath(uint32_t code) {
  auto path = BSSettingKeyForRadio(code, -1);
  return path ? QString::fromStdString(path->str()) : QString();
}

// The format comes from the string table, so the localization decides how the two ends are joined.
QString _RangeText(const QString& first, const QString& last) {
  auto format = LocString_FromTable("RangeSpecifier", "WaveboxUtilityDeskel");
  const std::string a = first.toStdString();
  const std::string b = last.toStdString();
  return QString::fromStdString(LocString_FillFormat(format->view(), {a, b})->str());
}

// Turns a null string into an empty one, so that a range or host never set is saved as empty text.
QString _OrEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

// The first three octets of two dotted addresses are equal; false when
// either does not parse.
bool _SameSubnet(const QString& a, const QString& b) {
  uint32_t first = 0;
  uint32_t second = 0;
  return IPv4Text_Parse(a, &first) && IPv4Text_Parse(b, &second) && (first >> 8) == (second >> 8);
}

// The cast is unchecked: the caller must name the type its list holds and pass an index within the
// list.
template <class Record>
Record* _RecordAt(const QVariantList& list, qsizetype index) {
  return static_cast<Record*>(KeyValue_ObjectOfValue(list.at(index)));
}

template <class Record>
QList<Record*> _Records(const QVariantList& list) {
  QList<Record*> records;
  records.reserve(list.size());
  for (qsizetype i = 0; i < list.size(); ++i) records << _RecordAt<Record>(list, i);
  return records;
}

// Moves each record's host into the /24 of `start`, its host octet kept,
// announced as one replacement of the moved records' indexes. IPv6 firewall
// entries have no IPv4 host and stay.
template <class Record>
void _RebaseHosts(QObject* model, const char* key, const QVariantList& list, const QString& start,
                  const QString& (Record::*host)() const, void (Record::*setHost)(const QString&)) {
  QList<int> indexes;
  QStringList moved;
  for (int i = 0; i < list.size(); ++i) {
    Record* record = _RecordAt<Record>(list, i);
    // Decided at compile time, so a record type without firewallEntryIsIPv6 still compiles.
    if constexpr (std::is_same_v<Record, WBPortMapping>) {
      if (record->firewallEntryIsIPv6()) continue;
    }
    const QString rebased = IPv4Text_WithHostPart(start, (record->*host)(), 3);
    if (rebased.isEmpty()) continue;
    indexes << i;
    moved << rebased;
  }
  // No record moves, so nothing is announced.
  if (indexes.isEmpty()) return;
  KeyValue_WillChange(model, key, KeyValueChangeKind::Replacement, indexes);
  for (qsizetype i = 0; i < indexes.size(); ++i) (_RecordAt<Record>(list, indexes[i])->*setHost)(moved[i]);
  KeyValue_DidChange(model, key, KeyValueChangeKind::Replacement, indexes);
}

// For example, first 3 and count 2 give 3 and 4.
QList<int> _Indexes(qsizetype first, qsizetype count) {
  QList<int> indexes(count);
  for (int i = 0; i < count; ++i) indexes[i] = int(first + i);
  return indexes;
}

// The list's records go, with one removal announcement for all; a table or
// sheet may still show them, so they go with the event loop's next turn.
void _ClearRecords(QObject* model, const char* key, QVariantList& list) {
  if (list.isEmpty()) return;
  const QList<int> indexes = _Indexes(0, list.size());
  KeyValue_WillChange(model, key, KeyValueChangeKind::Removal, indexes);
  // The list is emptied before the second announcement, so an observer that reads it then finds it
  // empty, while the records live on in the local copy.
  const QVariantList removed = std::exchange(list, {});
  KeyValue_DidChange(model, key, KeyValueChangeKind::Removal, indexes);
  for (const QVariant& record : removed) {
    QObject* object = KeyValue_ObjectOfValue(record);
    // Off the model first, so the record is no longer among its children while it waits, and the
    // model's destructor does not reach it.
    object->setParent(nullptr);
    object->deleteLater();
  }
}

// Appends the records, children of the model, with one insertion
// announcement for all their indexes.
template <class Record>
void _AppendRecords(QObject* model, const char* key, QVariantList& list, std::vector<std::unique_ptr<Record>> records) {
  if (records.empty()) return;
  // Taken before the list grows: two records added to a list of three get the indexes 3 and 4.
  const QList<int> indexes = _Indexes(list.size(), qsizetype(records.size()));
  KeyValue_WillChange(model, key, KeyValueChangeKind::Insertion, indexes);
  for (auto& record : records) {
    // The model becomes the owner before the unique_ptr lets go, so the record is never without
    // one; the list entry does not own it.
    record->setParent(model);
    list.append(WBRecordList_Value(record.release()));
  }
  KeyValue_DidChange(model, key, KeyValueChangeKind::Insertion, indexes);
}

constexpr char kReservationsKey[] = "dhcpReservations";
constexpr char kPortMappingsKey[] = "portMappings";

}  // namespace

WBNetworkModel::WBNetworkModel(QObject* parent)
    : WBValidatingModel(parent), m_networkOptions(std::make_unique<WBNetworkOptions>()) {
  WB_LOG(model_network, kLogLevelTrace, "%s\n", __func__);
  observeOwnKeyPaths(true);
  startObservingModelChangePropertiesWithIgnoreList({QStringLiteral("networkOptions")});
}

WBNetworkModel::~WBNetworkModel() {
  WB_LOG(model_network, kLogLevelTrace, "%s\n", __func__);
  // Both observations end here, while m_networkOptions still exists, since most of the own key
  // paths run through it.
  stopObservingModelChangeProperties();
  observeOwnKeyPaths(false);
  // The records are children: they go with the model, newest first, since
  // the observation registry finds the newest observations first.
  const QObjectList records = children();
  // Walks a copy of the child list, because each delete takes the record off the model's own list.
  for (qsizetype i = records.size() - 1; i >= 0; --i) delete records[i];
}

// Adding and removing share one method so that the two stay in step: the same paths with the same
// tag as context.
void WBNetworkModel::observeOwnKeyPaths(bool add) {
  const uint32_t oldNew = kKeyValueObservingOption_New | kKeyValueObservingOption_Old;
  for (const char* path : kOwnKeyPaths) {
    if (add) KeyValue_AddObserver(this, this, _Path(path), oldNew, &kOwnTag);
    else KeyValue_RemoveObserver(this, this, _Path(path), &kOwnTag);
  }
  if (add) KeyValue_AddObserver(this, this, _Path(kIPv6BlockIncomingPath), kKeyValueObservingOption_New, &kOwnTag);
  else KeyValue_RemoveObserver(this, this, _Path(kIPv6BlockIncomingPath), &kOwnTag);
}

// --- Device access ---

QVariant WBNetworkModel::documentValue(const char* keyPath) const {
  // Paths given here start at the document and carry no "self.", unlike the observed ones.
  return KeyValue_ValueForKeyPath(document(), QString::fromLatin1(keyPath));
}

// Without a setup controller this and deviceSupports answer false, so the settings that depend on
// a feature are skipped rather than read.
bool WBNetworkModel::deviceHas(uint32_t feature) const {
  return setupController() && setupController()->hasMXPFeature(feature);
}

bool WBNetworkModel::deviceSupports(uint32_t property) const {
  return setupController() && BSIsPropertySupported(setupController()->bsRef(), property);
}

// --- Loading ---

void WBNetworkModel::loadData() {
  WB_LOG(model_network, kLogLevelTrace, "%s\n", __func__);
  if (loadedOnceFlag()) return;
  // Set before the delegate hears anything, so a call to loadData from within the load returns at
  // once.
  setLoadedOnceFlag(true);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  // From here to the matching false, the setters below still announce, but observeValueForKeyPath
  // does not react to them.
  setLoadingData(true);
  _ClearRecords(this, kReservationsKey, m_reservations);

  setRouterMode(int(valueForBSSetting(MXPCode("bsRM")).toLongLong()));
  // Derives m_enableNAT and m_enableDHCP from the mode just set. loadRanges and the firewall table
  // switch read them, so this comes first.
  adjustRouterModes();
  loadRanges();

  WBNetworkOptions& options = *m_networkOptions;
  const QString defaultHost = valueForBSSetting(MXPCode("nDMZ")).toString();
  options.setDefaultHost(defaultHost);
  // Only bit 0 belongs to this switch: flags of 5 read as on, 4 as off. The other bits are kept by
  // saveData.
  options.setEnableNATPMP((valueForBSSetting(MXPCode("naFl")).toLongLong() & 1) != 0);
  // The switch has no setting of its own: a stored host means on, and saveData writes an empty
  // host for off.
  options.setEnableDefaultHost(!defaultHost.isEmpty());
  loadLease();
  loadIPv6();

  wb::ValuePtr entries;
  if (setupController()) setupController()->copyValueForBSSetting(&entries, MXPCode("bsFE"));
  // A missing value, or one that is not an array, comes in as null and leaves the list empty.
  setFirewallEntries(entries ? entries->asArray() : nullptr);
  // Depends on the block-incoming value that loadIPv6 has just set and on NAT from the router
  // mode.
  setEnableFirewallTable(options.ipV6BlockIncoming() || m_enableNAT);
  setFirewallEnabled(true);

  loadReservations();
  loadGuestNetwork();

  options.setSupportsIGMPSnooping(deviceHas(MXPCode("IGMP")));
  if (options.supportsIGMPSnooping()) options.setEnableIGMPSnooping(valueForBSSetting(MXPCode("IGMP")).toBool());
  // Comes after loadIPv6 and the IGMP test because it reads what both of them set.
  setEnableNetworkOptions(m_enableNAT || m_enableDHCP || options.showIPv6BlockIncoming() ||
                          options.supportsIGMPSnooping());
  setShouldHideNATOnlySettings(!m_enableNAT);
  setEnableTimedAccessControl(
      valueForSettingPath(_RadioPath(MXPCode("bsAT")).toUtf8().constData()).toLongLong() == kTimedAccessOn);

  options.setDataLoaded(true);
  // Loading ends before the delegate is told, so a change the delegate makes in response is
  // handled like any other edit.
  setLoadingData(false);
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

void WBNetworkModel::loadRanges() {
  WBNetworkOptions& options = *m_networkOptions;
  const QString start = valueForBSSetting(MXPCode("dhBg")).toString();
  options.setDhcpStartRange(start);
  options.setDhcpStartRangePrefix(IPv4Prefix_CopySubstring(start, 2));
  uint32_t address = 0;
  if (IPv4Text_Parse(start, &address)) {
    options.setDhcpStart3rdOctet(QString::number((address >> 8) & 0xFF));
    options.setDhcpStart4thOctet(QString::number(address & 0xFF));
  }
  const QString end = valueForBSSetting(MXPCode("dhEn")).toString();
  options.setDhcpEndRange(end);
  // The end has a field for its last octet only; its first three are shared with the start.
  if (IPv4Text_Parse(end, &address)) options.setDhcpEnd4thOctet(QString::number(address & 0xFF));
  // The model's reactions are off during the load, so the step that a mode change would run is
  // called directly. The empty address makes adjustDHCPOnlyRange read the WAN address from the
  // device.
  if (m_enableDHCP) {
    if (m_enableNAT) adjustDHCPNATRange();
    else adjustDHCPOnlyRange(QString());
  }
}

void WBNetworkModel::loadLease() {
  WBNetworkOptions& options = *m_networkOptions;
  const uint64_t seconds = valueForBSSetting(MXPCode("dhLe")).toULongLong();
  m_keptLeaseSeconds.reset();
  const struct {
    uint64_t unitSeconds;
    int unit;
  } units[] = {{kSecondsPerDay, kLeaseUnit_Days}, {kSecondsPerHour, kLeaseUnit_Hours}, {kSecondsPerMinute, kLeaseUnit_Minutes}};
  // Largest unit first, so the lease shows in the biggest unit that divides it: 86400 seconds give
  // 1 day, 7200 give 2 hours and 5400 give 90 minutes. Zero divides by everything and shows as 0
  // days. 90 seconds match nothing and fall through.
  for (const auto& unit : units) {
    if (seconds % unit.unitSeconds == 0) {
      options.setDhcpLeaseUnits(unit.unit);
      options.setDhcpLeaseLength(QVariant::fromValue<qulonglong>(seconds / unit.unitSeconds));
      return;
    }
  }
  // No whole number of minutes: the length and unit stay as they are, and
  // the seconds go back as read unless the lease is edited.
  m_keptLeaseSeconds = seconds;
}

void WBNetworkModel::loadIPv6() {
  WBNetworkOptions& options = *m_networkOptions;
  const qint64 config = valueForBSSetting(MXPCode("6cfg")).toLongLong();
  options.setSupportsIPv6BlockIncoming(deviceSupports(MXPCode("6sfw")));
  // When the property is not supported, the three fields keep their values, and saveSwitches tests
  // the same flag before it writes.
  if (options.supportsIPv6BlockIncoming()) {
    options.setShowIPv6BlockIncoming(config == 3 || config == 5);
    options.setCanEnableIPv6BlockIncoming(options.showIPv6BlockIncoming());
    // The stored value is read only when the switch can be used; under any config other than 3 or
    // 5 it shows as off.
    options.setIpV6BlockIncoming(options.canEnableIPv6BlockIncoming() && valueForBSSetting(MXPCode("6sfw")).toBool());
  }
  options.setSupportsAllowTeredo(deviceSupports(MXPCode("6trd")));
  if (options.supportsAllowTeredo()) options.setIpV6AllowTeredo(valueForBSSetting(MXPCode("6trd")).toBool());
  options.setSupportsAllowIPSec(deviceSupports(MXPCode("6sec")));
  if (options.supportsAllowIPSec()) options.setIpV6AllowIPSec(valueForBSSetting(MXPCode("6sec")).toBool());
}

void WBNetworkModel::loadReservations() {
  wb::ValuePtr value;
  if (setupController()) setupController()->copyValueForBSSetting(&value, MXPCode("DRes"));
  const wb::Dictionary* settings = value ? value->asDictionary() : nullptr;
  const wb::Value* list = settings ? settings->get("dhcpReservations") : nullptr;
  // Each missing link, from the controller down to the array, ends here with the list empty, as
  // loadData cleared it beforehand.
  if (list == nullptr || list->asArray() == nullptr) return;
  std::vector<std::unique_ptr<WBDHCPReservation>> reservations;
  reservations.reserve(list->asArray()->count());
  for (const wb::ValuePtr& entry : list->asArray()->items()) {
    // An entry that is not a dictionary is passed over and does not cost the others; the next save
    // writes the list without it.
    if (entry->asDictionary()) reservations.push_back(WBDHCPReservation::fromDictionary(entry->asDictionary()));
  }
  _AppendRecords(this, kReservationsKey, m_reservations, std::move(reservations));
}

void WBNetworkModel::loadGuestNetwork() {
  if (!deviceHas(MXPCode("GstN"))) {
    // Without the feature just the switch is set; the guest range fields are not touched, and
    // saveData skips them on the same test.
    setGuestNetworkEnabled(false);
    return;
  }
  WBNetworkOptions& options = *m_networkOptions;
  setGuestNetworkEnabled(valueForSettingPath(_RadioPath(MXPCode("bsGE")).toUtf8().constData()).toLongLong() != 0);
  const QString start = valueForBSSetting(MXPCode("gnBg")).toString();
  options.setGuestDHCPStartRange(start);
  options.setGuestDHCPStartRangePrefix(IPv4Prefix_CopySubstring(start, 2));
  uint32_t address = 0;
  // The guest range has no field for a fourth octet: its host parts follow the main range, as
  // dhcpStartRangeDidChange and dhcpEndRangeDidChange show.
  if (IPv4Text_Parse(start, &address)) options.setGuestDHCPStart3rdOctet(QString::number((address >> 8) & 0xFF));
  options.setGuestDHCPEndRange(valueForBSSetting(MXPCode("gnEn")).toString());
  adjustGuestHostRange();
}

// --- Saving ---

bool WBNetworkModel::saveData() {
  WB_LOG(model_network, kLogLevelTrace, "%s\n", __func__);
  const WBNetworkOptions& options = *m_networkOptions;
  // True means the write failed and has been logged, so each call site can return at once.
  const auto failed = [](MXPStatus status, const char* what) {
    if (status == kMXPStatus_NoError) return false;
    WB_LOG(model_network, kLogLevelError, "### save %s: %#m\n", what, status);
    return true;
  };
  if (failed(setValueForBSSetting(MXPCode("bsRM"), m_routerMode), "router mode")) return false;

  const QByteArray timedAccessPath = _RadioPath(MXPCode("bsAT")).toUtf8();
  if (m_enableTimedAccessControl) {
    if (failed(setValueForSettingPath(timedAccessPath.constData(), kTimedAccessOn), "timed access")) return false;
  } else if (valueForSettingPath(timedAccessPath.constData()).toLongLong() == kTimedAccessOn) {
    if (failed(setValueForSettingPath(timedAccessPath.constData(), 0), "timed access")) return false;
  }

  // Replaces bit 0 and keeps the rest as stored at this moment: 6 with the switch on becomes 7,
  // and 7 with it off becomes 6.
  const qint64 natFlags = (valueForBSSetting(MXPCode("naFl")).toLongLong() & ~qint64(1)) + (options.enableNATPMP() ? 1 : 0);
  if (failed(setValueForBSSetting(MXPCode("naFl"), natFlags), "NAT flags")) return false;
  const QString defaultHost = options.enableDefaultHost() ? _OrEmpty(options.defaultHost()) : QStringLiteral("");
  if (failed(setValueForBSSetting(MXPCode("nDMZ"), defaultHost), "default host")) return false;
  if (failed(setValueForBSSetting(MXPCode("dhBg"), _OrEmpty(options.dhcpStartRange())), "range start")) return false;
  if (failed(setValueForBSSetting(MXPCode("dhEn"), _OrEmpty(options.dhcpEndRange())), "range end")) return false;
  // With the guest network off, the range stored on the device stays as it is.
  if (deviceHas(MXPCode("GstN")) && m_guestNetworkEnabled) {
    if (failed(setValueForBSSetting(MXPCode("gnBg"), _OrEmpty(options.guestDHCPStartRange())), "guest start")) return false;
    if (failed(setValueForBSSetting(MXPCode("gnEn"), _OrEmpty(options.guestDHCPEndRange())), "guest end")) return false;
  }
  if (failed(saveLease(), "lease")) return false;

  saveSwitches();

  // Written even when empty, so that removing the last reservation also reaches the device.
  auto reservations = wb::Array::create(true, size_t(m_reservations.size()));
  for (const WBDHCPReservation* reservation : reservationList()) reservations->append(reservation->saveDataDictionary());
  auto settings = wb::Dictionary::create(true, 1);
  settings->set("dhcpReservations", reservations);
  // Without a setup controller the status is an error, and the save reports failure.
  const MXPStatus status = setupController() ? setupController()->setValueForBSSetting(settings.get(), MXPCode("DRes"))
                                             : kMXPStatus_NotInitialized;
  return !failed(status, "reservations");
}

MXPStatus WBNetworkModel::saveLease() {
  // A lease that fits no whole minute goes back unchanged, 90 seconds as 90, instead of being
  // computed from fields that do not describe it.
  if (m_keptLeaseSeconds) return setValueForBSSetting(MXPCode("dhLe"), QVariant::fromValue<qulonglong>(*m_keptLeaseSeconds));
  const WBNetworkOptions& options = *m_networkOptions;
  uint64_t unitSeconds = 1;
  // A unit never set counts as minutes, and an unknown one leaves the factor at 1, so the length
  // is then taken as seconds. A length of 2 with hours gives 7200.
  switch (options.dhcpLeaseUnits().isValid() ? options.dhcpLeaseUnits().toInt() : kLeaseUnit_Minutes) {
    case kLeaseUnit_Minutes: unitSeconds = kSecondsPerMinute; break;
    case kLeaseUnit_Hours: unitSeconds = kSecondsPerHour; break;
    case kLeaseUnit_Days: unitSeconds = kSecondsPerDay; break;
    default: break;
  }
  const uint64_t length = options.dhcpLeaseLength().toULongLong();
  return setValueForBSSetting(MXPCode("dhLe"), QVariant::fromValue<qulonglong>(length * unitSeconds));
}

void WBNetworkModel::saveSwitches() {
  const WBNetworkOptions& options = *m_networkOptions;
  // The device ignores what it does not apply; these statuses do not decide.
  const bool blockApplies = options.canEnableIPv6BlockIncoming();
  if (options.supportsIPv6BlockIncoming() && blockApplies) setValueForBSSetting(MXPCode("6sfw"), options.ipV6BlockIncoming());
  // This switch and the next are written only while incoming blocking applies and is on; otherwise
  // the device keeps its stored values.
  if (options.supportsAllowTeredo() && blockApplies && options.ipV6BlockIncoming()) {
    setValueForBSSetting(MXPCode("6trd"), options.ipV6AllowTeredo());
  }
  if (options.supportsAllowIPSec() && blockApplies && options.ipV6BlockIncoming()) {
    setValueForBSSetting(MXPCode("6sec"), options.ipV6AllowIPSec());
  }
  if (options.supportsIGMPSnooping()) setValueForBSSetting(MXPCode("IGMP"), options.enableIGMPSnooping());
  if (setupController()) {
    // The local reference keeps the array alive for the length of the call.
    auto entries = firewallEntries();
    setupController()->setValueForBSSetting(entries.get(), MXPCode("bsFE"));
  }
}

// --- Checks ---

bool WBNetworkModel::validateModel(wb::Array* errors) {
  // With DHCP off the model passes without looking at the range, the lease or the default host.
  if (!m_enableDHCP) return true;
  const WBNetworkOptions& options = *m_networkOptions;
  // The list may be null when the caller wants only the answer. The first problem ends the check,
  // so a call adds at most one error.
  const auto fail = [errors](uint32_t problem, uint32_t setting) {
    if (errors) errors->append(createErrorForSetting(problem, setting));
    return false;
  };
  // A lease kept in seconds counts as set even though the length field may hold nothing. Zero is
  // refused in both forms.
  const bool leaseSet = m_keptLeaseSeconds ? *m_keptLeaseSeconds != 0
                                           : options.dhcpLeaseLength().isValid() &&
                                                 options.dhcpLeaseLength().toLongLong() != 0;
  if (!leaseSet) return fail(MXPCode("gErE"), MXPCode("dhLe"));
  uint32_t start = 0;
  uint32_t end = 0;
  if (!IPv4Text_Parse(options.dhcpStartRange(), &start)) return fail(MXPCode("gErE"), MXPCode("dhBg"));
  if (!IPv4Text_Parse(options.dhcpEndRange(), &end)) return fail(MXPCode("gErE"), MXPCode("dhEn"));
  if ((start & 0xFF) < 2 || (end & 0xFF) < 3) return fail(MXPCode("gErE"), MXPCode("dhBg"));
  // Compares whole addresses, so an end in a higher subnet would pass. Equal ends are refused,
  // which leaves a range of at least two addresses.
  if (end <= start) return fail(MXPCode("gErF"), MXPCode("dhBg"));
  // The null result pointer asks only whether the text parses.
  if (options.enableDefaultHost() && !IPv4Text_Parse(options.defaultHost(), nullptr)) return fail(MXPCode("gErE"), MXPCode("nDMZ"));
  return true;
}

// Refuses a prefix or third octet that would put the guest and main ranges in the same subnet.
// True means acceptable, and the error is filled only on refusal. The new value is not stored yet,
// so the address it would lead to is put together here.
bool WBNetworkModel::validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) {
  if (value == nullptr || error == nullptr) return true;
  const WBNetworkOptions& options = *m_networkOptions;
  const QString newValue = value->toString();
  const QString guestPrefix = options.guestDHCPStartRangePrefix();
  const QString mainPrefix = options.dhcpStartRangePrefix();
  struct Row {
    const char* keyPath;
    bool applies;
    QString guest;
    QString main;
    const char* messageKey;
  };
  const Row rows[] = {
      {"self.networkOptions.guestDHCPStartRangePrefix", true,
       newValue + options.guestDHCPStart3rdOctet() + QStringLiteral(".0"), options.dhcpStartRange(), "vErr.gnDh"},
      {"self.networkOptions.guestDHCPStart3rdOctet", true, guestPrefix + newValue + QStringLiteral(".0"),
       options.dhcpStartRange(), "vErr.gnDh"},
      {"self.networkOptions.dhcpStartRangePrefix", m_guestNetworkEnabled, options.guestDHCPStartRange(),
       newValue + options.dhcpStart3rdOctet() + QStringLiteral(".0"), "vErr.dhGN"},
      {"self.networkOptions.dhcpStart3rdOctet", m_guestNetworkEnabled, options.guestDHCPStartRange(),
       mainPrefix + newValue + QStringLiteral(".0"), "vErr.dhGN"},
  };
  for (const Row& row : rows) {
    // Matching the end lets a caller leave out the leading parts of the path. An empty path would
    // match every row, hence the first test. Case matters: "dhcpStart3rdOctet" does not end the
    // guest path, which spells DHCP in capitals.
    if (keyPath.isEmpty() || !QString::fromLatin1(row.keyPath).endsWith(keyPath)) continue;
    // The first matching row decides, and an address that does not parse counts as no collision.
    if (!row.applies || !_SameSubnet(row.guest, row.main)) return true;
    error->domain = QString::fromLatin1(kWBErrorDomain);
    error->code = 0;
    error->description = QString::fromStdString(LocString_FromTable(row.messageKey, kStringTable_WaveboxSettings)->str());
    return false;
  }
  return true;
}

// --- Port mappings as entries ---

wb::Ref<wb::Array> WBNetworkModel::firewallEntries() const {
  auto entries = wb::Array::create(true, size_t(m_portMappings.size()));
  for (const WBPortMapping* mapping : portMappingList()) entries->append(mapping->saveDataDictionary());
  return entries;
}

// Replaces the whole list: one removal announcement for the old entries, then one insertion for
// the new. Null, or an array without dictionaries, leaves it empty.
void WBNetworkModel::setFirewallEntries(const wb::Array* entries) {
  _ClearRecords(this, kPortMappingsKey, m_portMappings);
  if (entries == nullptr) return;
  std::vector<std::unique_ptr<WBPortMapping>> mappings;
  mappings.reserve(entries->count());
  for (const wb::ValuePtr& entry : entries->items()) {
    if (entry->asDictionary()) mappings.push_back(WBPortMapping::fromEntryDictionary(entry->asDictionary()));
  }
  _AppendRecords(this, kPortMappingsKey, m_portMappings, std::move(mappings));
}

// --- Adjustments ---

void WBNetworkModel::adjustRouterModes() {
  // Assigns the value it already has, for the announcement alone: observers hear of it again with
  // each rebuild of the menu.
  setCanChangeRouterMode(m_canChangeRouterMode);
  const QString key = WBDataModel_CodeText(MXPCode("bsRM"));
  const QByteArray keyText = key.toLatin1();
  wb::Ref<wb::Array> values;
  if (setupController()) {
    values = setupController()->possibleValuesForSettingKeyAndMetadataKey(keyText.constData(), nullptr, false);
    const auto holdsMode = [this](const wb::Array* list) {
      if (list == nullptr) return false;
      return std::any_of(list->begin(), list->end(), [this](const wb::ValuePtr& value) {
        return value->asNumber() && value->asNumber()->int64Value() == m_routerMode;
      });
    };
    // The mode in use must have an item in the menu. If the first list lacks it, the values are
    // asked for again with the last argument true.
    if (!holdsMode(values.get())) {
      values = setupController()->possibleValuesForSettingKeyAndMetadataKey(keyText.constData(), nullptr, true);
    }
  }
  QVariantList items;
  if (values) {
    for (const wb::ValuePtr& value : values->items()) {
      if (!value->asNumber()) continue;
      const qint64 mode = value->asNumber()->int64Value();
      // The title is looked up by code and mode, so mode 2 of bsRM uses the key "bsRM.2".
      const QByteArray titleKey = QStringLiteral("%1.%2").arg(key).arg(mode).toLatin1();
      const QString title = QString::fromStdString(LocString_FromTable(titleKey.constData(), kStringTable_WaveboxSettings)->str());
      items << QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("tag"), mode}};
    }
  }
  // The switches follow the mode before the new menu is announced; during a load this is the step
  // that first sets them.
  adjustDHCPNATForRouterMode(m_routerMode);
  m_routerModes = items;
  emit routerModesChanged();
}

void WBNetworkModel::adjustDHCPNATForRouterMode(int mode) {
  // Indexed by the mode number: 0 is both, 1 DHCP only, 2 NAT only and 3 neither. The order of the
  // rows must match the numbers.
  static const struct {
    bool dhcp, nat;
  } kModes[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  // A mode outside the table leaves both switches alone. NAT is announced while m_enableDHCP still
  // holds its old value, so the network options state may be passing at first; the second set
  // settles it.
  if (mode >= 0 && mode < 4) {
    setEnableNAT(kModes[mode].nat);
    setEnableDHCP(kModes[mode].dhcp);
  }
  setShouldHideNATOnlySettings(!m_enableNAT);
}

void WBNetworkModel::adjustDHCPNATRange() {
  const WBNetworkOptions& options = *m_networkOptions;
  // With one end missing, the last text stays rather than showing half a range.
  if (options.dhcpStartRange().isEmpty() || options.dhcpEndRange().isEmpty()) return;
  setDhcpNATRange(_RangeText(options.dhcpStartRange(), options.dhcpEndRange()));
}

void WBNetworkModel::adjustDHCPOnlyRange(const QString& address) {
  const QString wanAddress = address.isEmpty() ? valueForBSSetting(MXPCode("waIP")).toString() : address;
  const QString prefix = IPv4Prefix_CopySubstring(wanAddress, 3);
  if (prefix.isEmpty()) return;
  WBNetworkOptions& options = *m_networkOptions;
  const struct {
    QString current;
    void (WBNetworkOptions::*set)(const QString&);
    uint32_t code;
  } ends[] = {{options.dhcpStartRange(), &WBNetworkOptions::setDhcpStartRange, MXPCode("dhBg")},
              {options.dhcpEndRange(), &WBNetworkOptions::setDhcpEndRange, MXPCode("dhEn")}};
  for (const auto& end : ends) {
    const QStringList parts = end.current.split(u'.');
    // The prefix ends in a dot, so "192.168.4." does not match 192.168.40.9. Text with fewer than
    // four parts has no host octet to keep and is left alone.
    if (end.current.startsWith(prefix) || parts.size() < 4) continue;
    const QString moved = prefix + parts.at(3);
    (options.*end.set)(moved);
    // Written to the controller right away, not left for saveData. This also happens when the load
    // calls this method.
    setValueForBSSetting(end.code, moved);
  }
}

void WBNetworkModel::adjustGuestHostRange() {
  const WBNetworkOptions& options = *m_networkOptions;
  const QString first = IPv4Suffix_CopySubstring(options.guestDHCPStartRange(), 1);
  const QString last = IPv4Suffix_CopySubstring(options.guestDHCPEndRange(), 1);
  if (first.isEmpty() || last.isEmpty() || first == QLatin1String("0") || last == QLatin1String("0")) return;
  m_networkOptions->setGuestDHCPHostRange(_RangeText(first, last));
}

// Puts the range together again from its edit fields: "10.0.", "1" and "2" give 10.0.1.2. Without
// a prefix or third octet nothing changes, and each end is rebuilt only if its own last octet is
// known.
void WBNetworkModel::rebuildRangeFromOctets(bool withRangeText) {
  WBNetworkOptions& options = *m_networkOptions;
  const QString prefix = options.dhcpStartRangePrefix();
  const QString third = options.dhcpStart3rdOctet();
  if (prefix.isEmpty() || third.isEmpty()) return;
  const QString network = prefix + third + QStringLiteral(".");
  if (!options.dhcpStart4thOctet().isEmpty()) options.setDhcpStartRange(network + options.dhcpStart4thOctet());
  if (!options.dhcpEnd4thOctet().isEmpty()) options.setDhcpEndRange(network + options.dhcpEnd4thOctet());
  if (withRangeText) adjustDHCPNATRange();
}

void WBNetworkModel::recomputeEnableNetworkOptions() {
  const WBNetworkOptions& options = *m_networkOptions;
  const bool enable =
      m_enableNAT || m_enableDHCP || options.showIPv6BlockIncoming() || options.supportsIGMPSnooping();
  // The setter announces every call, so an unchanged state is not set again.
  if (enable != m_enableNetworkOptions) setEnableNetworkOptions(enable);
}

void WBNetworkModel::recomputeShowGuestDHCPRange() {
  setShowGuestDHCPRange(m_guestNetworkEnabled && m_enableDHCP && m_enableNAT);
}

// --- Change handling ---

void WBNetworkModel::observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                                            void* context) {
  // The tag marks the model's own registrations, and the path prefix picks out those on the
  // document. The base class gets each notice afterwards, even during a load.
  if (!m_loadingData) {
    if (context == &kOwnTag) handleOwnChange(keyPath, change);
    else if (keyPath.startsWith(QLatin1String("self.baseModel."))) handleForwardedChange(keyPath, change);
  }
  WBValidatingModel::observeValueForKeyPath(keyPath, object, change, context);
}

void WBNetworkModel::handleOwnChange(const QString& keyPath, const KeyValueChange& change) {
  WBNetworkOptions& options = *m_networkOptions;
  const QString newText = change.newValue.toString();
  // An emptied field does not count as text, so clearing an octet leaves the address as it was.
  const bool hasNewText = change.newValue.isValid() && !change.newValue.isNull();
  // A notice without an old value counts as a change.
  const bool differs = !change.oldValue.isValid() || change.oldValue.isNull() || change.oldValue != change.newValue;
  const auto is = [&keyPath](const char* path) { return keyPath == QLatin1String(path); };

  if (is("self.routerMode")) {
    routerModeDidChange(change.newValue.toInt());
  } else if (is("self.enableNAT") || is("self.enableDHCP")) {
    // The notice brings the new value of one switch; the other is read from its member.
    const bool other = is("self.enableNAT") ? m_enableDHCP : m_enableNAT;
    setEnableNetworkOptions(change.newValue.toBool() || other || options.showIPv6BlockIncoming() ||
                            options.supportsIGMPSnooping());
  } else if (is("self.networkOptions.dhcpStartRangePrefix")) {
    const QString network = newText + QStringLiteral("0.0");
    const QString start = IPv4Text_WithHostPart(network, options.dhcpStartRange(), 2);
    if (!start.isEmpty()) options.setDhcpStartRange(start);
    const QString end = IPv4Text_WithHostPart(network, options.dhcpEndRange(), 2);
    if (!end.isEmpty()) options.setDhcpEndRange(end);
  } else if (is("self.networkOptions.dhcpStart3rdOctet") && hasNewText) {
    options.setDhcpStartRange(IPv4Text_ReplacingOctet(options.dhcpStartRange(), 3, newText));
    options.setDhcpEndRange(IPv4Text_ReplacingOctet(options.dhcpEndRange(), 3, newText));
  } else if (is("self.networkOptions.dhcpStart4thOctet") && hasNewText) {
    options.setDhcpStartRange(IPv4Text_ReplacingOctet(options.dhcpStartRange(), 4, newText));
  } else if (is("self.networkOptions.dhcpEnd4thOctet") && hasNewText && differs) {
    options.setDhcpEndRange(IPv4Text_ReplacingOctet(options.dhcpEndRange(), 4, newText));
  } else if (is("self.networkOptions.guestDHCPStartRangePrefix")) {
    const QString network = newText + QStringLiteral("0.0");
    const QString start = IPv4Text_WithHostPart(network, options.guestDHCPStartRange(), 2);
    if (!start.isEmpty()) options.setGuestDHCPStartRange(start);
    const QString end = IPv4Text_WithHostPart(network, options.guestDHCPEndRange(), 2);
    if (!end.isEmpty()) options.setGuestDHCPEndRange(end);
  } else if (is("self.networkOptions.guestDHCPStart3rdOctet") && hasNewText && differs) {
    options.setGuestDHCPStartRange(IPv4Text_ReplacingOctet(options.guestDHCPStartRange(), 3, newText));
    options.setGuestDHCPEndRange(IPv4Text_ReplacingOctet(options.guestDHCPEndRange(), 3, newText));
  } else if (is("self.networkOptions.dhcpStartRange")) {
    // The chain ends with the two range handlers: they do not write the prefix or octet fields, so
    // an edit of an octet cannot come back round to itself.
    dhcpStartRangeDidChange(newText);
  } else if (is("self.networkOptions.dhcpEndRange")) {
    dhcpEndRangeDidChange(newText);
  } else if (is("self.networkOptions.dhcpLeaseLength") || is("self.networkOptions.dhcpLeaseUnits")) {
    m_keptLeaseSeconds.reset();
  } else if (is(kIPv6BlockIncomingPath)) {
    // The table is usable while NAT is on or incoming IPv6 is blocked, whichever of the two was
    // changed.
    const bool enable = change.newValue.toBool() || m_enableNAT;
    if (enable != m_enableFirewallTable) setEnableFirewallTable(enable);
  }
}

void WBNetworkModel::routerModeDidChange(int mode) {
  // Read before the next line overwrites it.
  const bool natWasOn = m_enableNAT;
  adjustDHCPNATForRouterMode(mode);
  const WBNetworkOptions& options = *m_networkOptions;
  switch (mode) {
    case kRouterMode_DHCPAndNAT:
      // Coming from a mode without NAT, the range may have been moved into the WAN subnet by
      // adjustDHCPOnlyRange. That method leaves the octet fields alone, so they still hold the
      // range to go back to.
      if (!natWasOn) rebuildRangeFromOctets(false);
      adjustDHCPNATRange();
      setEnableFirewallTable(true);
      setEnableNetworkOptions(true);
      break;
    case kRouterMode_DHCPOnly:
      adjustDHCPOnlyRange(QString());
      // Without NAT, blocking incoming IPv6 is the one remaining reason to use the table.
      setEnableFirewallTable(options.ipV6BlockIncoming());
      setEnableNetworkOptions(true);
      break;
    case kRouterMode_NATOnly:
      if (!natWasOn) rebuildRangeFromOctets(false);
      setEnableFirewallTable(true);
      setEnableNetworkOptions(true);
      break;
    default:
      setEnableFirewallTable(options.ipV6BlockIncoming());
      setEnableNetworkOptions(options.showIPv6BlockIncoming() || options.supportsIGMPSnooping());
      break;
  }
}

void WBNetworkModel::dhcpStartRangeDidChange(const QString& start) {
  // Text that is not yet a whole address moves nothing.
  if (!IPv4Text_IsValid(start)) return;
  WBNetworkOptions& options = *m_networkOptions;
  _RebaseHosts<WBDHCPReservation>(this, kReservationsKey, m_reservations, start, &WBDHCPReservation::ipAddress,
               &WBDHCPReservation::setIpAddress);
  _RebaseHosts<WBPortMapping>(this, kPortMappingsKey, m_portMappings, start, &WBPortMapping::privateIP,
                              &WBPortMapping::setPrivateIP);
  if (m_guestNetworkEnabled) {
    const QString guestStart = IPv4Text_WithHostPart(options.guestDHCPStartRange(), start, 3);
    if (!guestStart.isEmpty()) options.setGuestDHCPStartRange(guestStart);
    adjustGuestHostRange();
  }
  if (options.enableDefaultHost()) {
    const QString host = IPv4Text_WithHostPart(start, options.defaultHost(), 3);
    if (!host.isEmpty()) options.setDefaultHost(host);
  }
  if (m_routerMode == kRouterMode_DHCPAndNAT) adjustDHCPNATRange();
}

void WBNetworkModel::dhcpEndRangeDidChange(const QString& end) {
  WBNetworkOptions& options = *m_networkOptions;
  // Validity guards the guest range only; the range text below is refreshed either way.
  if (IPv4Text_IsValid(end) && m_guestNetworkEnabled) {
    const QString guestEnd = IPv4Text_WithHostPart(options.guestDHCPEndRange(), end, 3);
    if (!guestEnd.isEmpty()) options.setGuestDHCPEndRange(guestEnd);
    adjustGuestHostRange();
  }
  if (m_routerMode == kRouterMode_DHCPAndNAT) adjustDHCPNATRange();
}

void WBNetworkModel::handleForwardedChange(const QString& keyPath, const KeyValueChange& change) {
  const auto is = [&keyPath](const char* path) { return keyPath == QLatin1String(path); };
  if (is(kGuestNetworkPath)) {
    const bool enabled = change.newValue.toBool();
    setGuestNetworkEnabled(enabled);
    recomputeShowGuestDHCPRange();
    // Only a real change is written, at once and not with the save. The menu is rebuilt after the
    // write, since it asks the controller for the possible values.
    if (!change.oldValue.isValid() || change.oldValue.toBool() != enabled) {
      setValueForSettingPath(_RadioPath(MXPCode("bsGE")).toUtf8().constData(), enabled);
      adjustRouterModes();
    }
  } else if (is(kWANAddressPath)) {
    const QString address = change.newValue.toString();
    // Only in this mode does the range live in the WAN subnet and have to follow its address.
    if (m_routerMode == kRouterMode_DHCPOnly && IPv4Text_IsValid(address)) adjustDHCPOnlyRange(address);
  } else if (is(kNetworkModePath)) {
    // An invalid value would read as mode 0, so it is dropped here, as it is for the connection
    // method.
    if (change.newValue.isValid()) networkModeDidChange(change.newValue.toInt());
  } else if (is(kConnectionMethodPath)) {
    if (change.newValue.isValid()) connectionMethodDidChange(change.newValue.toInt());
  } else if (is(kShareIPv6Path)) {
    WBNetworkOptions& options = *m_networkOptions;
    const bool share = change.newValue.toBool();
    options.setShowIPv6BlockIncoming(share);
    options.setCanEnableIPv6BlockIncoming(share);
    // Blocking must not stay on once its switch is hidden. This set raises its own notice, which
    // updates the firewall table.
    if (!share) options.setIpV6BlockIncoming(false);
    recomputeEnableNetworkOptions();
  }
}

void WBNetworkModel::networkModeDidChange(int mode) {
  switch (mode) {
    case kNetworkMode_Create:
      // PPPoE fixes the mode to DHCP and NAT. Setting the mode raises its own notice, so
      // routerModeDidChange brings the ranges and switches along.
      if (documentValue("baseModel.internet.connectionMethod").toInt() == kConnectionMethod_PPPoE) {
        setRouterMode(kRouterMode_DHCPAndNAT);
        setCanChangeRouterMode(false);
      } else {
        setCanChangeRouterMode(true);
      }
      // Taken from the document again, because the join, extend and wireless-off cases turn it off
      // in this model.
      setGuestNetworkEnabled(documentValue("baseModel.wireless.enableGuestNetwork").toBool());
      recomputeShowGuestDHCPRange();
      break;
    case kNetworkMode_Join:
    case kNetworkMode_Extend:
      setRouterMode(kRouterMode_Off);
      setCanChangeRouterMode(false);
      setGuestNetworkEnabled(false);
      setShowGuestDHCPRange(false);
      break;
    case kNetworkMode_WirelessOff:
      // With the wireless off and a single port, the mode is fixed to off; with another port count
      // the user may choose.
      if (setupController() && setupController()->ethernetPortCount() == 1) {
        setRouterMode(kRouterMode_Off);
        setCanChangeRouterMode(false);
      } else {
        setCanChangeRouterMode(true);
      }
      setGuestNetworkEnabled(false);
      setShowGuestDHCPRange(false);
      break;
    default:
      setCanChangeRouterMode(true);
      break;
  }
}

void WBNetworkModel::connectionMethodDidChange(int method) {
  if (method == kConnectionMethod_PPPoE) {
    setRouterMode(kRouterMode_DHCPAndNAT);
    setCanChangeRouterMode(false);
    return;
  }
  // Asked from the settings because the notice carries only the connection method. While joining
  // or extending neither branch below applies, and the mode stays locked.
  const qint64 networkMode = valueForSettingPath(_RadioPath(MXPCode("bsNM")).toUtf8().constData()).toLongLong();
  // Leaving PPPoE with the wireless off follows the wireless-off rule, so a
  // one-port device stays a bridge either way.
  if (networkMode == kNetworkMode_Create) setCanChangeRouterMode(true);
  else if (networkMode == kNetworkMode_WirelessOff) networkModeDidChange(kNetworkMode_WirelessOff);
}

// --- Record lists ---

QList<WBDHCPReservation*> WBNetworkModel::reservationList() const { return _Records<WBDHCPReservation>(m_reservations); }
QList<WBPortMapping*> WBNetworkModel::portMappingList() const { return _Records<WBPortMapping>(m_portMappings); }

void WBNetworkModel::insertDhcpReservation(int index, std::unique_ptr<WBDHCPReservation> reservation) {
  // Ownership passes on only if the insertion succeeded; otherwise the record is deleted when the
  // pointer goes out of scope. insertPortMapping works the same way.
  if (WBRecordList_Insert(this, QString::fromLatin1(kReservationsKey), index, reservation.get())) reservation.release();
}
void WBNetworkModel::removeDhcpReservation(int index) {
  WBRecordList_Remove(this, QString::fromLatin1(kReservationsKey), index);
}
namespace {

template <class Record>
std::unique_ptr<Record> _TakeRecord(QObject* model, const char* key, QVariantList& list, int index) {
  // An index outside the list gives null and no announcement.
  if (index < 0 || index >= list.size()) return nullptr;
  KeyValue_WillChange(model, key, KeyValueChangeKind::Removal, {index});
  // Removed from the list between the two announcements, so observers see it before and after the
  // change.
  std::unique_ptr<Record> taken(static_cast<Record*>(KeyValue_ObjectOfValue(list.takeAt(index))));
  KeyValue_DidChange(model, key, KeyValueChangeKind::Removal, {index});
  // Off the model, so that the caller is the only owner and the model's destructor does not delete
  // the record as well.
  taken->setParent(nullptr);
  return taken;
}

}  // namespace

std::unique_ptr<WBDHCPReservation> WBNetworkModel::takeDhcpReservation(int index) {
  return _TakeRecord<WBDHCPReservation>(this, kReservationsKey, m_reservations, index);
}
std::unique_ptr<WBPortMapping> WBNetworkModel::takePortMapping(int index) {
  return _TakeRecord<WBPortMapping>(this, kPortMappingsKey, m_portMappings, index);
}

void WBNetworkModel::insertPortMapping(int index, std::unique_ptr<WBPortMapping> mapping) {
  if (WBRecordList_Insert(this, QString::fromLatin1(kPortMappingsKey), index, mapping.get())) mapping.release();
}
void WBNetworkModel::removePortMapping(int index) {
  WBRecordList_Remove(this, QString::fromLatin1(kPortMappingsKey), index);
}

// Gives access to a list by its key; a key that is not one of the two gives null. recordListKeys
// must name the same keys.
QVariantList* WBNetworkModel::mutableRecordList(const QByteArray& key) {
  if (key == kReservationsKey) return &m_reservations;
  if (key == kPortMappingsKey) return &m_portMappings;
  return nullptr;
}

QList<QByteArray> WBNetworkModel::recordListKeys() const { return {kReservationsKey, kPortMappingsKey}; }

// --- Properties ---

QString WBNetworkModel::portMappingIPv6Predicate() const {
  return QStringLiteral("self.%1 == NO").arg(QStringLiteral("firewallEntryIsIPv6"));
}

void WBNetworkModel::setNetworkOptions(std::unique_ptr<WBNetworkOptions> options) {
  // Null is refused, which keeps m_networkOptions non-null for the methods that use it without a
  // test.
  if (!options) return;
  // The old options stay alive in the local until the signal has gone out, so observers can still
  // let go of them.
  std::unique_ptr<WBNetworkOptions> old = std::exchange(m_networkOptions, std::move(options));
  emit networkOptionsChanged();
}

// There is no comparison with the old value: setting the same value again still announces it and
// runs the handlers.
#define WB_SETTER(Type, name, Name)                \
  void WBNetworkModel::set##Name(Type value) {     \
    m_##name = value;                              \
    emit name##Changed();                          \
  }
WB_SETTER(bool, loadingData, LoadingData)
WB_SETTER(int, routerMode, RouterMode)
WB_SETTER(bool, canChangeRouterMode, CanChangeRouterMode)
WB_SETTER(bool, enableDHCP, EnableDHCP)
WB_SETTER(bool, enableNAT, EnableNAT)
WB_SETTER(bool, shouldHideNATOnlySettings, ShouldHideNATOnlySettings)
WB_SETTER(const QString&, dhcpNATRange, DhcpNATRange)
WB_SETTER(bool, guestNetworkEnabled, GuestNetworkEnabled)
WB_SETTER(bool, showGuestDHCPRange, ShowGuestDHCPRange)
WB_SETTER(bool, firewallEnabled, FirewallEnabled)
WB_SETTER(bool, enableFirewallTable, EnableFirewallTable)
WB_SETTER(bool, enableNetworkOptions, EnableNetworkOptions)
WB_SETTER(bool, enableTimedAccessControl, EnableTimedAccessControl)
#undef WB_SETTER
