/*
 * Carries a base station's general settings between the setup controller and notifying properties.
 * loadData reads the device values and pushes them through the setters, edits then change the
 * members, validateModel checks the password pair, and saveData writes the members back. The model
 * also observes two of its own properties, the statistics opt-in and the statistics tree, so that
 * a change to either works out the not-sent message again. What loadData learns about the device's
 * abilities steers both the rest of the load and parts of the save, so a load has to come first.
 */
#include "document/models/wb_general_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/text/hex_text.h"
#include "core/text/name_text.h"
#include "device/bsref/bsref.h"
#include "device/mxp/mxp_types.h"
#include "document/models/model_values.h"
#include "document/records/wb_flnk_user_info.h"
#include "setup/controllers/wb_setup_controller.h"

#include <QVariantMap>

#include <cstdio>

// The messages logged below hold function names and fixed text only. Keep it so: passwords and
// hardware addresses pass through these methods, and trace level can be switched on at run time.
WB_LOG_CATEGORY_DEFINE(model_general, "model_general", kLogLevelNotice, 0);

namespace {

// Registration, removal and the comparison in observeValueForKeyPath all use these exact strings,
// "self." included; a path spelled differently in one place would no longer match.
constexpr char kSendStatsPath[] = "self.sendAnonymousStatsToVanto";
constexpr char kStatsTreePath[] = "self.anonymousStats";
constexpr char kNodeTitle[] = "title";
constexpr char kNodeChildren[] = "children";
constexpr int kStatusWrongPassword = -6754;
constexpr int kStatusCantConnect = -6753;

QString _Settings(const char* key) {
  const wb::Ref<wb::String> text = LocString_FromTable(key, kStringTable_WaveboxSettings);
  return QString::fromUtf8(text->view().data(), qsizetype(text->view().size()));
}

// Statistics values are ASCII text; any other byte shows as the replacement
// character rather than losing the row's text.
QString _StatisticsText(const QVariant& data) {
  // Text passes through unchanged, so only byte data is filtered. Each byte gives exactly one
  // character: the bytes 'a', 0xff, 'b' become "a", the replacement character and "b".
  if (data.typeId() == QMetaType::QString) return data.toString();
  const QByteArray bytes = data.toByteArray();
  QString text;
  text.reserve(bytes.size());
  for (char byte : bytes) {
    // Plain char may be signed; without the cast 0xff could be -1 and pass the test below as
    // ASCII.
    const auto value = static_cast<unsigned char>(byte);
    text.append(value < 0x80 ? QChar(value) : QChar(QChar::ReplacementCharacter));
  }
  return text;
}

QString _DNSLabel(const QString& name) {
  char label[kDNSLabelBufferSize];
  // The returned QString holds its own copy, so nothing refers to the stack buffer once the
  // function is left.
  return QString::fromUtf8(DNSLabel_FromName(name.toUtf8().constData(), label));
}

// Stores first and emits second, so a slot that reads the property back gets the new value. There
// is no test for equality: assigning the same value still emits, and a reload therefore notifies
// for each property it sets.
template <typename T, typename Signal>
void _Assign(WBGeneralModel* model, T& member, const T& value, Signal signal) {
  member = value;
  emit(model->*signal)();
}

}  // namespace

WBGeneralModel::WBGeneralModel(QObject* parent) : WBValidatingModel(parent) {
  WB_LOG(model_general, kLogLevelTrace, "%s\n", __func__);
  // The New option makes the change carry the new value, which observeValueForKeyPath reads
  // instead of asking the property.
  KeyValue_AddObserver(this, this, QString::fromLatin1(kSendStatsPath), kKeyValueObservingOption_New);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kStatsTreePath), kKeyValueObservingOption_New);
  startObservingModelChangePropertiesWithIgnoreList(
      {QStringLiteral("baseStationPasswordRememberInKeychain"), QStringLiteral("showAnonymousStatsUI")});
}

WBGeneralModel::~WBGeneralModel() {
  WB_LOG(model_general, kLogLevelTrace, "%s\n", __func__);
  // Observation ends before the lists are emptied. The clears send no notifications and delete no
  // user record, since the variants hold plain object pointers; the records go with the model as
  // its children.
  stopObservingModelChangeProperties();
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kSendStatsPath));
  KeyValue_RemoveObserver(this, this, QString::fromLatin1(kStatsTreePath));
  m_flnkUsers.clear();
  m_anonymousStats.clear();
  m_previousEntries.clear();
}

// ---- properties

void WBGeneralModel::setIsUnconfigured(bool v) { _Assign(this, m_isUnconfigured, v, &WBGeneralModel::isUnconfiguredChanged); }
void WBGeneralModel::setIsAudioDevice(bool v) { _Assign(this, m_isAudioDevice, v, &WBGeneralModel::isAudioDeviceChanged); }
void WBGeneralModel::setBaseStationName(const QString& v) {
  _Assign(this, m_baseStationName, v, &WBGeneralModel::baseStationNameChanged);
}
void WBGeneralModel::setBaseStationPassword(const QString& v) {
  _Assign(this, m_baseStationPassword, v, &WBGeneralModel::baseStationPasswordChanged);
}
void WBGeneralModel::setBaseStationPasswordVerify(const QString& v) {
  _Assign(this, m_baseStationPasswordVerify, v, &WBGeneralModel::baseStationPasswordVerifyChanged);
}
void WBGeneralModel::setBaseStationPasswordRememberInKeychain(bool v) {
  _Assign(this, m_remember, v, &WBGeneralModel::baseStationPasswordRememberInKeychainChanged);
}
void WBGeneralModel::setAllowSetupOverWAN(bool v) {
  _Assign(this, m_allowSetupOverWAN, v, &WBGeneralModel::allowSetupOverWANChanged);
}
void WBGeneralModel::setSupportsNimbra(bool v) { _Assign(this, m_supportsNimbra, v, &WBGeneralModel::supportsNimbraChanged); }
void WBGeneralModel::setShowFLNKUsers(bool v) { _Assign(this, m_showFLNKUsers, v, &WBGeneralModel::showFLNKUsersChanged); }
void WBGeneralModel::setAllowMultipleFLNKUsers(bool v) {
  _Assign(this, m_allowMultipleFLNKUsers, v, &WBGeneralModel::allowMultipleFLNKUsersChanged);
}
void WBGeneralModel::setCanShowAnonymousStatsUI(bool v) {
  _Assign(this, m_canShowAnonymousStatsUI, v, &WBGeneralModel::canShowAnonymousStatsUIChanged);
}
void WBGeneralModel::setShowAnonymousStatsUI(bool v) {
  _Assign(this, m_showAnonymousStatsUI, v, &WBGeneralModel::showAnonymousStatsUIChanged);
}
// The model observes this property, so the assignment also updates the not-sent message through
// observeValueForKeyPath.
void WBGeneralModel::setSendAnonymousStatsToVanto(bool v) {
  _Assign(this, m_sendAnonymousStats, v, &WBGeneralModel::sendAnonymousStatsToVantoChanged);
}
void WBGeneralModel::setShowAnonymousDataNotSentMessage(bool v) {
  _Assign(this, m_showNotSentMessage, v, &WBGeneralModel::showAnonymousDataNotSentMessageChanged);
}

QList<WBFLNKUserInfo*> WBGeneralModel::users() const {
  QList<WBFLNKUserInfo*> users;
  users.reserve(m_flnkUsers.size());
  for (const QVariant& element : m_flnkUsers) {
    // An element that is not a user record casts to null and is left out, so positions in the
    // result match those in m_flnkUsers only while the list holds nothing else.
    if (auto* user = qobject_cast<WBFLNKUserInfo*>(element.value<QObject*>())) users.append(user);
  }
  return users;
}

// ---- loading

QString WBGeneralModel::statusMessageForStatus(const QVariant& status) {
  if (!status.isValid() || status.isNull()) return QString();
  const qlonglong value = status.toLongLong();
  // The specific codes are negative and must be tested before the range check, which would give
  // them the general sign-in text. A status that does not convert to a number counts as 0.
  if (value == kFLNKStatus_RequiresNewerFirmware) return _Settings("FLNKNimbraRequiresNewerFirmware");
  if (value == kStatusWrongPassword) return _Settings("nmPW.description");
  if (value == kStatusCantConnect) return _Settings("FLNKCantConnectToNimbra");
  // -1 and 2 get the failure text; 0 and 1 fall through to an empty string that is not null, which
  // keeps "no problem" apart from "no status".
  if (value < 0 || value >= 2) return _Settings("FLNKSignInFailed");
  return QStringLiteral("");
}

void WBGeneralModel::loadData() {
  WB_LOG(model_general, kLogLevelTrace, "%s\n", __func__);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  // A missing stamp converts to 0 as well, so an absent "ctim" also means unconfigured.
  setIsUnconfigured(valueForBSSetting(MXPCode("ctim")).toLongLong() == 0);
  setIsAudioDevice(false);
  setBaseStationName(valueForBSSetting(MXPCode("syNm")).toString());
  const QString password = valueForBSSetting(MXPCode("syPW")).toString();
  setBaseStationPassword(password);
  // The confirmation starts as a copy of the device password, so an untouched non-empty password
  // passes validateModel.
  setBaseStationPasswordVerify(password);
  setBaseStationPasswordRememberInKeychain(setupController() ? setupController()->rememberBasePassword() : true);
  setAllowSetupOverWAN(valueForBSSetting(MXPCode("bsWC")).toBool());

  const BSRef device = setupController() ? setupController()->bsRef() : nullptr;
  setSupportsNimbra(BSHasFeature(device, MXPCode("nMBR")));
  // Support for the feature is only the first answer; with it, the flag is narrowed below to
  // whether the device lists any users.
  setShowFLNKUsers(m_supportsNimbra);
  QVariantList deviceUsers;
  if (m_supportsNimbra) {
    deviceUsers = valueForBSSetting(MXPCode("bsBT")).toList();
    setShowFLNKUsers(!deviceUsers.isEmpty());
  }
  setAllowMultipleFLNKUsers(true);
  if (m_showFLNKUsers) {
    // The old records go first, otherwise a second load would append the same users again.
    removeAllUsers();
    for (const QVariant& element : deviceUsers) {
      const QVariantMap entry = element.toMap();
      // The record is filled before it is inserted, so whoever is notified of the new row finds it
      // complete. Inserting at the current size keeps the device's order.
      auto* user = new WBFLNKUserInfo;
      user->setVantoID(entry.value(kFLNKUserKey_VantoID).toString());
      user->setPassword(entry.value(kFLNKUserKey_Password).toString());
      user->setNcBagInfo(entry.value(kFLNKUserKey_NCBag).toMap());
      user->setStatus(entry.value(kFLNKUserKey_Status));
      user->setStatusMessage(statusMessageForStatus(user->status()));
      WBRecordList_Insert(this, QStringLiteral("flnkUsers"), int(m_flnkUsers.size()), user);
    }
  }

  setShowAnonymousStatsUI(false);
  setCanShowAnonymousStatsUI(BSSettingAppliesByCode(device, MXPCode("sttE")));
  if (m_canShowAnonymousStatsUI) {
    setSendAnonymousStatsToVanto(valueForBSSetting(MXPCode("sttE")).toBool());
    loadAnonymousStatsIntoTree();
  } else {
    setSendAnonymousStatsToVanto(false);
  }
  // Set once more from the final state, because the notifications during the load saw the opt-in
  // and the tree at intermediate stages, or saw no tree change when the entries were the same.
  setShowAnonymousDataNotSentMessage(!m_sendAnonymousStats && !m_anonymousStats.isEmpty());
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

void WBGeneralModel::removeAllUsers() {
  // Runs from the end so that a removal does not shift the indexes still to be visited.
  for (int index = int(m_flnkUsers.size()) - 1; index >= 0; --index) {
    WBRecordList_Remove(this, QStringLiteral("flnkUsers"), index);
  }
}

QVariantList* WBGeneralModel::mutableRecordList(const QByteArray& key) {
  // The key must stay equal to the list name passed to WBRecordList_Insert and
  // WBRecordList_Remove.
  return key == "flnkUsers" ? &m_flnkUsers : nullptr;
}

// The index is taken before the append and is the new node's position; both notifications must
// name the same one. Nodes are announced singly, so three nodes mean three insertions.
void WBGeneralModel::appendStatsNode(const QVariant& node) {
  const int index = int(m_anonymousStats.size());
  KeyValue_WillChange(this, "anonymousStats", KeyValueChangeKind::Insertion, {index});
  m_anonymousStats.append(node);
  KeyValue_DidChange(this, "anonymousStats", KeyValueChangeKind::Insertion, {index});
}

void WBGeneralModel::loadAnonymousStatsIntoTree() {
  WB_LOG(model_general, kLogLevelTrace, "%s\n", __func__);
  const QVariantMap stats = valueForBSSetting(MXPCode("stat")).toMap();
  const QVariantList entries = stats.value(QStringLiteral("entries")).toList();
  // The flag tells "not loaded yet" from "loaded with no entries". Without it a first load with an
  // empty list would equal the initial m_previousEntries and return before the identifier row is
  // added.
  if (m_hasPreviousEntries && m_previousEntries == entries) return;
  // Remembered before anything is announced, so a listener that calls this method again with the
  // same statistics returns at once.
  m_previousEntries = entries;
  m_hasPreviousEntries = true;
  emit previousAnonymousStatsEntriesChanged();

  if (!m_anonymousStats.isEmpty()) {
    // One removal covers the whole tree: four nodes give the indexes 0 to 3. An empty tree skips
    // the step and sends no removal without indexes.
    QList<int> indexes;
    for (int i = 0; i < m_anonymousStats.size(); ++i) indexes.append(i);
    KeyValue_WillChange(this, "anonymousStats", KeyValueChangeKind::Removal, indexes);
    m_anonymousStats.clear();
    KeyValue_DidChange(this, "anonymousStats", KeyValueChangeKind::Removal, indexes);
  }
  const QString identifier = stats.value(QStringLiteral("anonUUID")).toString();
  if (!identifier.isEmpty()) {
    const wb::Ref<wb::String> format = LocString_FromTable("DiagsAndUsageAnonUUIDFormat", kStringTable_WaveboxSettings);
    const std::string label = _Settings("DiagsAndUsageAnonUUID").toStdString();
    const std::string id = identifier.toStdString();
    const wb::Ref<wb::String> title = LocString_FillFormat(format->view(), {label, id});
    appendStatsNode(QVariantMap{{kNodeTitle, QString::fromUtf8(title->view().data(), qsizetype(title->view().size()))}});
  }
  for (const QVariant& element : entries) {
    const QVariantMap entry = element.toMap();
    // Empty data still produces a child with an empty title, so an entry row has exactly one
    // child.
    const QVariantMap child{{kNodeTitle, _StatisticsText(entry.value(QStringLiteral("data")))}};
    appendStatsNode(QVariantMap{{kNodeTitle, entry.value(QStringLiteral("title")).toString()},
                                {kNodeChildren, QVariantList{child}}});
  }
}

// ---- saving and checks

bool WBGeneralModel::saveData() {
  WB_LOG(model_general, kLogLevelTrace, "%s\n", __func__);
  // A null name or password is replaced by an empty string, so clearing the field is written as
  // empty text. A failure returns at once, and writes already made in this call are not taken
  // back.
  MXPStatus status = setValueForSettingKey("syNm", m_baseStationName.isNull() ? QStringLiteral("") : m_baseStationName);
  if (status != kMXPStatus_NoError) return false;
  status = setValueForBSSetting(MXPCode("syPW"), m_baseStationPassword.isNull() ? QStringLiteral("")
                                                                                : m_baseStationPassword);
  if (status != kMXPStatus_NoError) return false;
  status = setValueForBSSetting(MXPCode("bsWC"), m_allowSetupOverWAN);
  if (status != kMXPStatus_NoError) return false;

  const BSRef device = setupController() ? setupController()->bsRef() : nullptr;
  // The device is asked again here instead of relying on the flag from the last load, so nothing
  // is written to a device that lacks the feature.
  if (BSHasFeature(device, MXPCode("nMBR"))) {
    // An empty list is written too, which is how removing the last user reaches the device.
    QVariantList saved;
    for (WBFLNKUserInfo* user : users()) {
      saved.append(ModelValue_ToVariant(user->copySavedDictionary(m_supportsNimbra).get()));
    }
    (void)setValueForBSSetting(MXPCode("bsBT"), saved);
  }
  if (m_canShowAnonymousStatsUI) (void)setValueForBSSetting(MXPCode("sttE"), m_sendAnonymousStats);
  return true;
}

bool WBGeneralModel::validateModel(wb::Array* errors) {
  // Must precede the comparison, since two empty strings are equal and would pass as valid. The
  // result does not depend on errors, which may be null.
  if (m_baseStationPassword.isEmpty() && m_baseStationPasswordVerify.isEmpty()) {
    if (errors) errors->append(createErrorForSetting(MXPCode("gErE"), MXPCode("syPW")));
    return false;
  }
  if (m_baseStationPassword == m_baseStationPasswordVerify) return true;
  if (errors) errors->append(createErrorForSetting(MXPCode("gErJ"), MXPCode("syPW")));
  return false;
}

QString WBGeneralModel::getInitialDNSHostname() const {
  const QString domainName = valueForBSSetting(MXPCode("syDN")).toString();
  if (!domainName.isEmpty()) return domainName;
  // Without a name the search ends with an empty result, even if a hardware address is known. The
  // address serves only names that give no label, such as "!!!".
  if (m_baseStationName.isEmpty()) return domainName;
  const QString fromName = _DNSLabel(m_baseStationName);
  if (!fromName.isEmpty()) return fromName;
  const QByteArray address = valueForBSSetting(MXPCode("raMA")).toString().toUtf8();
  if (address.isEmpty()) return domainName;
  uint8_t bytes[6] = {};
  if (HardwareAddressFromString(address.constData(), size_t(address.size()), 6, bytes) != kMXPStatus_NoError) {
    WB_LOG(model_general, kLogLevelError, "### initial DNS host name: the MAC address does not parse\n");
    return QStringLiteral("");
  }
  const bool internalDisk = setupController() && setupController()->hasMXPFeature(MXPCode("IntD"));
  char text[64];
  // For 00:11:22:aa:bb:cc this gives "Base Station aabbcc", which the label step turns into
  // "Base-Station-aabbcc". The longer product text needs 16 + 1 + 6 characters and the terminator,
  // 24 of the 64 bytes.
  std::snprintf(text, sizeof(text), "%s %02x%02x%02x", internalDisk ? "Wavebox Vaultbox" : "Base Station", bytes[3],
                bytes[4], bytes[5]);
  return _DNSLabel(QString::fromLatin1(text));
}

// ---- observation

void WBGeneralModel::observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                                            void* context) {
  if (keyPath == QLatin1String(kSendStatsPath)) {
    setShowAnonymousDataNotSentMessage(!change.newValue.toBool() && !m_anonymousStats.isEmpty());
  } else if (keyPath == QLatin1String(kStatsTreePath) && !m_sendAnonymousStats) {
    // Looked at only while sending is off. A change with no new value, or with an empty list,
    // hides the message; inserted nodes show it.
    const bool inserted = change.hasNew && change.newValue.isValid() && !change.newValue.toList().isEmpty();
    setShowAnonymousDataNotSentMessage(inserted);
  }
  // The two paths handled above are passed on as well; returning early would cut the base class
  // off from its notifications.
  WBDataModel::observeValueForKeyPath(keyPath, object, change, context);
}
