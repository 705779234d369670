/*
 * Carries the wireless settings between the device and the fields of a pane, and keeps fields that
 * depend on one another in step. loadData fills the fields and, on the first load, registers the
 * observers at the end; from then on observeValueForKeyPath sends a change to the matching
 * DidChange method, which may write to the device at once, rebuild menus or look up a name.
 * validateModel checks the passwords and saveData writes the rest in an order that matters. Code
 * that rebuilds a selection suspends change tracking, so that it does not count as an edit.
 */
#include "document/models/wb_wireless_model.h"

#include "core/crypto/wpa_key.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/platform/qstring_text.h"
#include "core/platform/user_contact_names.h"
#include "core/text/hex_text.h"
#include "core/wifi/wifi_utils.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "device/properties/property_queries.h"
#include "document/models/key_value_coding.h"
#include "document/models/model_values.h"
#include "host/runtime/main_loop.h"
#include "setup/controllers/wb_setup_controller.h"

#include <algorithm>
#include <thread>

WB_LOG_CATEGORY_DEFINE(wireless_model, "wireless_model", kLogLevelNotice, 0);

namespace {

constexpr char kNetworkModePath[] = "self.networkMode";
constexpr char kNetworkNamePath[] = "self.networkName";
constexpr char kEnableGuestPath[] = "self.enableGuestNetwork";
constexpr char k5GHzIsDifferentPath[] = "self.wirelessOptions.networkName5GHzIsDifferent";
constexpr char kRadioModePath[] = "self.wirelessOptions.radioMode";
constexpr char kRouterModePath[] = "self.baseModel.network.routerMode";
constexpr char kFiveGigaherzChannelPath[] = "self.wirelessOptions.fiveGigaherzChannel";
constexpr char kTwoPointFourGigaherzChannelPath[] = "self.wirelessOptions.twoPointFourGigaherzChannel";

// The scan records a network-name list leaves out: enterprise and guest
// networks always, legacy security and networks that cannot be extended
// where they do not apply.
constexpr uint32_t kIgnoreEnterpriseAndGuest = 0x44;
constexpr uint32_t kIgnoreLegacySecurity = 0x08;
constexpr uint32_t kIgnoreNotExtendable = 0x80;

// The longest network name a scan record may offer (an 802.11 SSID).
constexpr qsizetype kScanNameMaxBytes = 32;

const QStringList kIgnoredProperties = {
    QStringLiteral("wirelessSecurityModes"),  QStringLiteral("wirelessOptions"),
    QStringLiteral("wirelessPasswordRememberInKeychain"),
    // Rebuilt whenever a security pop-up opens: not an edit.
    QStringLiteral("guestWirelessSecurityModes"),
    // Computed on each read; reading the WEP forms writes "bsSK".
    QStringLiteral("wirelessPSKCrypt"),       QStringLiteral("wirelessPSKCrypt5GHz"),
    QStringLiteral("guestNetworkPSKCrypt"),   QStringLiteral("wirelessPSKCryptWEPHex"),
    QStringLiteral("wirelessPSKCryptWEPASCII"),
};

QString _Text(const wb::Ref<wb::String>& text) { return text ? QString::fromStdString(text->str()) : QString(); }

QString _SettingText(const char* key) { return _Text(LocString_FromTable(key, kStringTable_WaveboxSettings)); }

// The "WaveboxSettings" entry "<setting>.<value>".
QString _ValueTitle(const char* setting, int64_t value) {
  const std::string key = std::string(setting) + "." + std::to_string(value);
  return _SettingText(key.c_str());
}

// Values that do not convert to a number are left out, so positions in the result may differ from
// those in the source. The region code relies on this: loading and saving both index the list made
// here.
QList<qint64> _Numbers(const wb::Array* values) {
  QList<qint64> numbers;
  if (!values) return numbers;
  for (const wb::ValuePtr& value : values->items()) {
    const QVariant number = ModelValue_ToVariant(value.get());
    bool ok = false;
    const int64_t n = number.toLongLong(&ok);
    if (ok) numbers.append(n);
  }
  return numbers;
}

bool _InGroup(int64_t tag, std::initializer_list<int64_t> group) {
  return std::find(group.begin(), group.end(), tag) != group.end();
}

}  // namespace

WBWirelessModel::WBWirelessModel(QObject* parent) : WBValidatingModel(parent) {
  WB_LOG(wireless_model, kLogLevelTrace, "%s\n", __func__);
  m_wirelessOptions = new WBWirelessOptions(this);
  m_ungroupedNetworks = wb::Array::create(true);
  m_groupedNetworks = wb::Dictionary::create(true);
  m_flattenedScanResults = wb::Array::create(true);
  startObservingModelChangePropertiesWithIgnoreList(kIgnoredProperties);
}

WBWirelessModel::~WBWirelessModel() {
  WB_LOG(wireless_model, kLogLevelTrace, "%s\n", __func__);
  // The mark is cleared first. A guest name lookup still running holds its own reference to the
  // mark and finds it false when its answer reaches the main thread, so it leaves the destroyed
  // model alone.
  m_alive->store(false);
  stopObservingModelChangeProperties();
  unregisterObservers();
}

// --- Device access ---

bool WBWirelessModel::hasFeature(uint32_t code) const {
  return setupController() && setupController()->hasMXPFeature(code);
}

int WBWirelessModel::radio24Index() const { return BSGet24GHzRadioIndex(setupController() ? setupController()->bsRef() : nullptr); }
int WBWirelessModel::radio5Index() const { return BSGet5GHzRadioIndex(setupController() ? setupController()->bsRef() : nullptr); }

QVariant WBWirelessModel::radioValue(uint32_t code, int radioIndex, MXPStatus* status) const {
  wb::Ref<wb::String> path = BSSettingKeyForRadio(code, radioIndex);
  return valueForSettingPath(path ? path->str().c_str() : "", status);
}

MXPStatus WBWirelessModel::setRadioValue(uint32_t code, int radioIndex, const QVariant& value) {
  wb::Ref<wb::String> path = BSSettingKeyForRadio(code, radioIndex);
  return setValueForSettingPath(path ? path->str().c_str() : "", value);
}

// --- Properties ---

void WBWirelessModel::setNetworkName(const QString& name) {
  m_networkName = name;
  emit networkNameChanged();
  update5GHzName();
}

// Has to fill in the 5 GHz name as well: loadData sets the network name before buildRadioSettings
// learns whether there are two radios, and update5GHzName does nothing while dualRadio() is false.
void WBWirelessModel::setDualRadio(bool dualRadio) {
  m_dualRadio = dualRadio;
  emit dualRadioChanged();
  update5GHzName();
}

void WBWirelessModel::setWirelessOptions(WBWirelessOptions* options) {
  // Setting the current object again must stop here, or the code below would schedule the object
  // still in use for deletion.
  if (options == m_wirelessOptions) return;
  WBWirelessOptions* old = m_wirelessOptions.data();
  if (options) options->setParent(this);
  m_wirelessOptions = options;
  emit wirelessOptionsChanged();
  // The model owns its options through the QObject parent. The old object is deleted from the
  // event loop, not at once, so slots run by the signal above can still touch it.
  if (old) old->deleteLater();
}

// Same ownership rule as for the options: the model becomes the parent of the new record, and the
// replaced one goes when the event loop next runs deferred deletions.
void WBWirelessModel::setRadiusSettings(WBRadiusSettings* settings) {
  if (settings == m_radiusSettings) return;
  WBRadiusSettings* old = m_radiusSettings.data();
  if (settings) settings->setParent(this);
  m_radiusSettings = settings;
  emit radiusSettingsChanged();
  if (old) old->deleteLater();
}

// Returns a borrowed pointer into m_flattenedScanResults, to be used before loadNetworkNames
// replaces that array. Names are compared as UTF-8 bytes, and with several records of one name the
// first wins.
const wb::Dictionary* WBWirelessModel::scanRecordForNetworkName(const QString& name) const {
  if (!m_flattenedScanResults) return nullptr;
  const std::string wanted = name.toStdString();
  for (const wb::ValuePtr& value : m_flattenedScanResults->items()) {
    const wb::Dictionary* record = value ? value->asDictionary() : nullptr;
    const wb::String* ssid = WiFiUtils::scanInfoNetworkName(record);
    if (ssid && ssid->view() == wanted) return record;
  }
  return nullptr;
}

// --- Load ---

void WBWirelessModel::loadData() {
  WB_LOG(wireless_model, kLogLevelTrace, "%s\n", __func__);
  // The flag goes up before the work, so a load started from within this one returns at once.
  // networkModeDidChange lowers it again, which lets the next call read the device anew.
  if (loadedOnceFlag()) return;
  setLoadedOnceFlag(true);
  tellDelegate(WBModelDelegate::Operation::WillLoadData);

  const int64_t mode = radioValue('bsNM', -1).toLongLong();
  // The mode is set before the rest because buildWirelessSecurityFromSetting and loadNetworkNames
  // both filter by networkMode().
  setNetworkMode(mode);
  adjustSelectedNetworkModeTab(static_cast<int32_t>(mode));

  WBWirelessOptions* options = wirelessOptions();
  options->setSetupController(setupController());
  // Both switches must be set before buildRadioSettings, which reads showRadioMode() to decide
  // whether to fill the list of radio modes. "no8M" hides that menu even where channels are shown.
  options->setShowChannels(mode == kModeCreate || mode == kModeCreateWDS);
  options->setShowRadioMode(hasFeature('no8M') ? false : options->showChannels());

  WBMenuItems modes;
  const bool withHidden = mode == kModeJoin || mode == kModeCreateWDS;
  wb::Ref<wb::Array> allowed =
      setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("bsNM", nullptr, withHidden)
                        : nullptr;
  for (int64_t value : _Numbers(allowed.get())) {
    // kModeCreateWDS is offered only when the device is in that mode already, so the current
    // choice has an entry but nobody can newly pick it.
    if (value == kModeCreateWDS && mode != kModeCreateWDS) continue;
    // Off is set apart by a separator unless it comes first: create, join, off becomes create,
    // join, separator, off.
    if (value == kModeOff && !modes.isEmpty()) modes.append(WBMenuItem_Separator());
    modes.append(WBMenuItem{_ValueTitle("bsNM", value), value});
  }
  setNetworkModes(modes);

  setNetworkName(radioValue('raNm', radio24Index()).toString());
  // Both fields get the stored password, so validateModel sees a matching pair until one of them
  // is edited.
  const QString password = radioValue('bsSK', -1).toString();
  setWirelessPassword(password);
  setWirelessPasswordVerify(password);
  buildWirelessSecurityFromSetting(true);
  buildRadioSettings();

  setSupportsGuestNetwork(hasFeature('GstN'));
  if (supportsGuestNetwork()) {
    setSupportsExtendGuestNetwork(hasFeature('GNEx'));
    loadGuestNetworkSettings(true);
  } else {
    setSupportsExtendGuestNetwork(false);
  }
  loadRADIUSSettings();
  loadNetworkNames();

  setWirelessPasswordRememberInKeychain(setupController() ? setupController()->rememberWiFiPassword() : true);
  setGuestNetworkPasswordRememberInKeychain(true);
  loadWirelessOptions();

  const bool guestApplies = setupController() && BSSettingAppliesByCode(setupController()->bsRef(), 'bsGE');
  // Comes after loadGuestNetworkSettings, which may have switched the guest network on from the
  // stored setting. Where "bsGE" does not apply, the switch must end up off as well as hidden.
  if (!guestApplies) setEnableGuestNetwork(false);
  setShouldHideGuestNetworkControls(!guestApplies);

  wirelessOptions()->setDataLoaded(true);
  // Registered at the end so that the setters of a first load do not set off the reactions, which
  // would write "bsNM" or "bs8M" back or look up a guest name. After a reload the observers are
  // already in place.
  registerObservers();
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

void WBWirelessModel::loadNetworkNames() {
  m_flattenedScanResults = wb::Array::create(true);
  wb::Ref<wb::Array> scan;
  BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
  if (ref && BSSettings_CopyWirelessScanResults(ref, &scan) == kMXPStatus_NoError && scan) {
    // The device's own scan is outside input: a record without a usable
    // name of at most 32 bytes is passed over.
    int skipped = 0;
    for (const wb::ValuePtr& value : scan->items()) {
      const wb::Dictionary* record = value ? value->asDictionary() : nullptr;
      const wb::Value* ssid = record ? record->get("SSID_STR") : nullptr;
      // The limit counts bytes, not characters: 32 ASCII letters pass, while 31 of them and one
      // "é" make 33 bytes in UTF-8 and are skipped. An empty name passes here and is dropped from
      // the menu further down.
      if (!ssid || !ssid->asString() || static_cast<qsizetype>(ssid->asString()->view().size()) > kScanNameMaxBytes) {
        ++skipped;
        continue;
      }
      m_flattenedScanResults->append(value);
    }
    if (skipped > 0) WB_LOG(wireless_model, kLogLevelError, "### device scan: %d malformed records skipped\n", skipped);
  }
  // Fresh containers for the grouping call to fill, so groups of an earlier scan do not mix with
  // the new ones. A failure is logged and the name list is still built, as it uses the flat array.
  m_ungroupedNetworks = wb::Array::create(true);
  m_groupedNetworks = wb::Dictionary::create(true);
  if (BSSettings_GroupScanResultsByDevice(m_flattenedScanResults.get(), m_ungroupedNetworks.get(),
                                          m_groupedNetworks.get()) != kMXPStatus_NoError) {
    WB_LOG(wireless_model, kLogLevelError, "### device scan: records not grouped\n");
  }
  // The bits add up: a device with "noLS" in extend mode filters with 0x44 | 0x08 | 0x80 = 0xCC.
  uint32_t ignore = kIgnoreEnterpriseAndGuest;
  if (hasFeature('noLS')) ignore |= kIgnoreLegacySecurity;
  if (networkMode() == kModeExtend) ignore |= kIgnoreNotExtendable;
  QStringList names;
  for (const wb::ValuePtr& value : m_flattenedScanResults->items()) {
    const wb::Dictionary* record = value->asDictionary();
    // Read without checks because the loop above admitted only dictionaries with a string under
    // "SSID_STR". Whoever adds records to m_flattenedScanResults has to keep that rule.
    const QString name = QString::fromStdString(record->get("SSID_STR")->asString()->str());
    // Several base stations may announce one network, so a name enters the menu once, from the
    // first of its records that is not ignored.
    if (name.isEmpty() || names.contains(name) || WiFiUtils::networkShouldBeIgnored(record, ignore)) continue;
    names.append(name);
  }
  std::sort(names.begin(), names.end());
  setNetworkNames(names);
}

void WBWirelessModel::adjustSelectedNetworkModeTab(int32_t mode) {
  switch (mode) {
    case kModeCreate:
    case kModeCreateWDS:
      setSelectedNetworkModeIndex(0);
      break;
    case kModeJoin:
      setSelectedNetworkModeIndex(1);
      break;
    case kModeExtend:
      setSelectedNetworkModeIndex(2);
      break;
    case kModeOff:
      setSelectedNetworkModeIndex(3);
      break;
    // An unknown mode leaves the selected tab as it was.
    default:
      break;
  }
}

// --- Security menus ---

int64_t WBWirelessModel::tabForSecMode(int32_t mode) {
  // The enterprise test comes first, so a mode it claims gets tab 2 whatever the range below says.
  // Otherwise 2 to 8 and 13 give tab 1 and the rest, such as 0, give tab 0.
  if (isRadiusMode(mode)) return 2;
  if ((mode >= 2 && mode <= 8) || mode == 13) return 1;
  return 0;
}

// Compares the new item with the one before it: a separator goes in where a group ends. For modes
// 1, 4, 5, 9, one is needed before 4, since 1 belongs to no group, none before 5, and one before
// 9, which leaves group B. After an item of group C there is none, and the first item has no
// predecessor to be parted from.
bool WBWirelessModel::wirelessModeSeparatorNeededForLastMenuItemAndNewItem(const WBMenuItem* last,
                                                                          const WBMenuItem& item) {
  if (!last) return false;
  const std::initializer_list<int64_t> groupA = {2, 3, 8};
  const std::initializer_list<int64_t> groupB = {4, 5, 6, 7, 13};
  const std::initializer_list<int64_t> groupC = {9, 10, 11, 12};
  if (_InGroup(last->tag, groupA)) return !_InGroup(item.tag, groupA);
  if (_InGroup(last->tag, groupB)) return !_InGroup(item.tag, groupB);
  if (_InGroup(last->tag, groupC)) return false;
  return true;
}

WBMenuItems WBWirelessModel::buildSecurityItems(const wb::Array* values) const {
  WBMenuItems items;
  const WBMenuItem* last = nullptr;
  WBMenuItem previous;
  for (int64_t value : _Numbers(values)) {
    WBMenuItem item{_ValueTitle("bsSM", value), value};
    if (wirelessModeSeparatorNeededForLastMenuItemAndNewItem(last, item)) items.append(WBMenuItem_Separator());
    items.append(item);
    // The predecessor is kept as a copy outside the list: appending may move the list's storage,
    // which would leave a pointer into it dangling. Separators are not recorded, so the comparison
    // is between real modes.
    previous = item;
    last = &previous;
  }
  return items;
}

void WBWirelessModel::buildWirelessSecurityFromSetting(bool fromSetting) {
  // With fromSetting the device decides the selection; without it the menu is built around the
  // mode already selected, which may not have been saved yet.
  const int64_t current = fromSetting ? radioValue('bsSM', -1).toLongLong() : selectedWirelessSecurityMode();
  const bool option = WBMenuItems_OptionKeyHeld();
  auto ask = [&](bool hidden) {
    return setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("bsSM", nullptr, hidden)
                             : nullptr;
  };
  wb::Ref<wb::Array> values = ask(option);
  // A current mode missing from the ordinary values may be among the hidden ones, so the list is
  // asked for again with those included. Otherwise the menu would have no entry for what is set.
  if (!option && !_Numbers(values.get()).contains(current)) values = ask(true);
  // The enterprise modes exist only for a network the device creates.
  if (values && networkMode() != kModeCreate) {
    auto kept = wb::Array::create(true);
    for (const wb::ValuePtr& value : values->items()) {
      if (!isRadiusMode(ModelValue_ToVariant(value.get()).toLongLong())) kept->append(value);
    }
    values = kept;
  }
  const WBMenuItems items = buildSecurityItems(values.get());
  if (fromSetting) {
    setSelectedWirelessSecurityMode(current);
  } else {
    // Setting the selection again notifies observers although the user changed nothing. While this
    // guard lives, observeValueForKeyPath drops such plain property changes. The menu itself can
    // be set outside the guard, since "wirelessSecurityModes" is on the ignore list.
    const TrackingSuspension suspended(*this);
    setSelectedWirelessSecurityMode(current);
  }
  setWirelessSecurityModes(items);
}

void WBWirelessModel::loadGuestNetworkSettings(bool fromSetting) {
  int64_t current = selectedGuestWirelessSecurityMode();
  if (fromSetting) {
    // The switch is held in the low byte alone: 0x0101 reads as on, 0x0100 as off.
    setEnableGuestNetwork((radioValue('bsGE', -1).toLongLong() & 0xFF) != 0);
    setGuestNetworkName(radioValue('bsGN', -1).toString());
    current = radioValue('bsGS', -1).toLongLong();
  }
  wb::Ref<wb::Array> values =
      setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("bsGS", nullptr, false)
                        : nullptr;
  const WBMenuItems items = buildSecurityItems(values.get());
  if (!fromSetting) {
    {
      const TrackingSuspension suspended(*this);
      setSelectedGuestWirelessSecurityMode(current);
    }
    // A mere rebuild ends here, before the password is read, so a guest password the user has
    // typed but not saved survives the opening of a menu.
    setGuestWirelessSecurityModes(items);
    return;
  }
  setSelectedGuestWirelessSecurityMode(current);
  setGuestWirelessSecurityModes(items);
  const QString password = radioValue('bsGP', -1).toString();
  setGuestNetworkPassword(password);
  setGuestNetworkPasswordVerify(password);
}

void WBWirelessModel::buildWirelessSecurity() {
  buildWirelessSecurityFromSetting(false);
  loadGuestNetworkSettings(false);
}

int64_t WBWirelessModel::securityModeIndexForBSSecMode(int32_t mode) const {
  const int index = WBMenuItems_IndexOfTag(m_wirelessSecurityModes, mode);
  // A mode without a menu entry, whose search result is negative, is reported as kWBNotFound.
  return index < 0 ? kWBNotFound : index;
}

// Takes over the security modes the device model holds after the options were edited, then
// rebuilds the menus around them. A failed read ends the method with the fields as they are at
// that point. The modes are compared before they are set, because setting an equal one would still
// send a change through the observers, outside a tracking guard.
void WBWirelessModel::buildWirelessSecurityAfterWirelessOptions() {
  MXPStatus status = kMXPStatus_NoError;
  const QVariant mode = radioValue('bsSM', -1, &status);
  if (status != kMXPStatus_NoError) return;
  if (mode.toLongLong() != selectedWirelessSecurityMode()) setSelectedWirelessSecurityMode(mode.toLongLong());
  if (supportsGuestNetwork() && enableGuestNetwork()) {
    const QVariant guest = radioValue('bsGS', -1, &status);
    if (status != kMXPStatus_NoError) return;
    if (guest.toLongLong() != selectedGuestWirelessSecurityMode()) {
      setSelectedGuestWirelessSecurityMode(guest.toLongLong());
    }
  }
  buildWirelessSecurity();
}

// --- RADIUS ---

void WBWirelessModel::loadRADIUSSettings() {
  auto* record = new WBRadiusSettings(this);
  auto port = [&](uint32_t code) {
    // A stored port of 0 is shown as kWBRadiusDefaultPort.
    const int64_t value = radioValue(code, -1).toLongLong();
    return QString::number(value == 0 ? kWBRadiusDefaultPort : value);
  };
  record->setPrimaryRadiusServerIP(radioValue('raI1', -1).toString());
  const QString primarySecret = radioValue('raSe', -1).toString();
  record->setPrimaryRadiusSharedSecret(primarySecret);
  record->setPrimaryRadiusSharedSecretVerify(primarySecret);
  record->setPrimaryRadiusServerPort(port('raAu'));
  record->setSecondaryRadiusServerIP(radioValue('raI2', -1).toString());
  const QString secondarySecret = radioValue('raS2', -1).toString();
  record->setSecondaryRadiusSharedSecret(secondarySecret);
  record->setSecondaryRadiusSharedSecretVerify(secondarySecret);
  record->setSecondaryRadiusServerPort(port('raU2'));
  record->setSetupController(setupController());
  // Handed over once it is complete, so listeners of radiusSettingsChanged do not see a
  // half-filled record. The setter also disposes of the record of an earlier load.
  setRadiusSettings(record);
}

bool WBWirelessModel::saveRADIUSSettings() {
  WBRadiusSettings* record = radiusSettings();
  // There is no record until loadRADIUSSettings has run, and then nothing is written.
  if (!record) return false;
  const struct {
    uint32_t code;
    QVariant value;
  } writes[] = {
      {'raI1', record->primaryRadiusServerIP()},
      {'raSe', record->primaryRadiusSharedSecret()},
      {'raAu', record->primaryRadiusServerPort().toLongLong()},
      {'raI2', record->secondaryRadiusServerIP()},
      {'raS2', record->secondaryRadiusSharedSecret()},
      {'raU2', record->secondaryRadiusServerPort().toLongLong()},
  };
  for (const auto& write : writes) {
    // A field that was not set is a null string; it is written as an empty one, so the device gets
    // a string value in either case.
    const QVariant value = write.value.typeId() == QMetaType::QString && write.value.toString().isNull()
                               ? QVariant(QString(""))
                               : write.value;
    if (setRadioValue(write.code, -1, value) != kMXPStatus_NoError) return false;
  }
  return true;
}

// --- Options ---

void WBWirelessModel::buildRadioSettings() {
  WBWirelessOptions* options = wirelessOptions();
  // Must come before refreshChannelsForCurrentRadioMode, which adds an automatic entry on devices
  // with two radios.
  setDualRadio(hasFeature('sbDB'));
  auto allowed = [&](bool hidden) {
    wb::Ref<wb::Array> values =
        setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("bs8M", nullptr, hidden)
                          : nullptr;
    return _Numbers(values.get());
  };
  // The visible modes matter only where the menu is shown; the full list, hidden modes included,
  // is filled on every device.
  if (options->showRadioMode()) options->setRadioModes(allowed(false));
  options->setAllRadioModes(allowed(true));
  const int radioMode = static_cast<int>(radioValue('bs8M', -1).toLongLong());
  const bool legacyAuto = radioMode == 9;
  // A stored radio mode of 9 is not passed on: it becomes 6 on a device with "802n" and 2 on
  // others. The channels then count as automatic whatever "raCA" says, which is why legacyAuto is
  // tested again below.
  options->setRadioMode(legacyAuto ? (hasFeature('802n') ? 6 : 2) : radioMode);
  options->setChannelsManual(radioValue('bsRC', -1).toLongLong() != kWBChannelAutomatic);
  refreshChannelsForCurrentRadioMode();
  if (dualRadio()) {
    const int radio24 = radio24Index();
    const int radio5 = radio5Index();
    // Three reads per radio: "raCA" tells whether the channel is automatic, "bsRC" whether the
    // radio is off, and "raCh" gives the channel number to show. Automatic and off are independent
    // flags here, and saveChannels settles which one wins.
    options->setTwoPointFourGigaherzChannelAuto(legacyAuto || radioValue('raCA', radio24).toBool());
    options->setTwoPointFourGigaherzChannelOff(radioValue('bsRC', radio24).toLongLong() == kWBChannelOff);
    options->setTwoPointFourGigaherzChannel(static_cast<int>(radioValue('raCh', radio24).toLongLong()));
    options->setFiveGigaherzChannelAuto(legacyAuto || radioValue('raCA', radio5).toBool());
    options->setFiveGigaherzChannelOff(radioValue('bsRC', radio5).toLongLong() == kWBChannelOff);
    options->setFiveGigaherzChannel(static_cast<int>(radioValue('raCh', radio5).toLongLong()));
    return;
  }
  const bool automatic = legacyAuto || radioValue('raCA', -1).toBool();
  options->setTwoPointFourGigaherzChannelAuto(automatic);
  options->setFiveGigaherzChannelAuto(automatic);
  const int channel = static_cast<int>(radioValue('raCh', -1).toLongLong());
  // With one radio there is one channel, and it goes to the field of the band the radio mode
  // belongs to. saveChannels makes the same choice, so the two must stay alike.
  if (WBWirelessOptions::isFiveGigaherzRadioMode(options->radioMode())) {
    options->setFiveGigaherzChannel(channel);
  } else {
    options->setTwoPointFourGigaherzChannel(channel);
  }
}

void WBWirelessModel::refreshChannelsForCurrentRadioMode() {
  auto list = [&](const char* key) {
    QStringList channels;
    // With two radios the automatic choice leads the list: allowed values 1 and 6 give automatic,
    // 1, 6. A device with one radio gets just 1 and 6.
    if (dualRadio()) channels.append(QString::number(kWBChannelAutomatic));
    wb::Ref<wb::Array> values =
        setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey(key, nullptr, false)
                          : nullptr;
    for (int64_t value : _Numbers(values.get())) channels.append(QString::number(value));
    return channels;
  };
  wirelessOptions()->setTwoPointFourGigaherzChannels(list("radioChannel2_4GHz"));
  wirelessOptions()->setFiveGigaherzChannels(list("radioChannel5GHz"));
}

void WBWirelessModel::loadWirelessOptions() {
  WBWirelessOptions* options = wirelessOptions();
  options->setNetworkName5GHzIsDifferent(valueForBSSetting('bs5N').toBool());
  // The common name is the fallback: it stays when the 5 GHz name is not separate, and also when
  // the separate name cannot be read.
  QString name5 = networkName();
  if (options->networkName5GHzIsDifferent()) {
    const QVariant read = radioValue('raNm', radio5Index());
    if (read.isValid()) name5 = read.toString();
  }
  options->setNetworkName5GHz(name5);
  options->setClosedNetwork(radioValue('raCl', -1).toBool());
  wb::Ref<wb::Array> regions =
      setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("syRe", nullptr, false)
                        : nullptr;
  const QList<qint64> values = _Numbers(regions.get());
  QStringList names;
  for (int64_t value : values) names.append(_ValueTitle("syRe", value));
  options->setRegulatoryRegions(names);
  const QVariant current = valueForBSSetting('syRe');
  // The position is looked up in the numbers from which the names above were built, so index and
  // title agree. A region that is unreadable or not in the list becomes kWBNotFound, which
  // saveWirelessOptions leaves untouched on the device.
  const qsizetype index = current.isValid() ? values.indexOf(current.toLongLong()) : -1;
  options->setSelectedRegulatoryRegion(index < 0 ? kWBNotFound : index);
}

void WBWirelessModel::update5GHzName() {
  WBWirelessOptions* options = wirelessOptions();
  // Tests for null, not for empty: a null name has not been set yet and may be filled, while one
  // set to an empty text stays empty. Later changes of the network name therefore do not overwrite
  // a 5 GHz name that is already there.
  if (!options || !dualRadio() || options->networkName5GHzIsDifferent() || !options->networkName5GHz().isNull()) return;
  options->setNetworkName5GHz(networkName());
}

bool WBWirelessModel::saveChannels() {
  WBWirelessOptions* options = wirelessOptions();
  if (dualRadio()) {
    const struct {
      int radio;
      bool automatic;
      bool off;
      int channel;
    } bands[] = {
        {radio24Index(), options->twoPointFourGigaherzChannelAuto(), options->twoPointFourGigaherzChannelOff(),
         options->twoPointFourGigaherzChannel()},
        {radio5Index(), options->fiveGigaherzChannelAuto(), options->fiveGigaherzChannelOff(),
         options->fiveGigaherzChannel()},
    };
    for (const auto& band : bands) {
      // Automatic is written first for both kinds of choice, and a fixed channel or off follows as
      // a second write. So channel 36 takes two writes and automatic takes one. If the second
      // fails, the radio is left on automatic.
      if (setRadioValue('bsRC', band.radio, kWBChannelAutomatic) != kMXPStatus_NoError) return false;
      // Off outranks automatic: with both flags set, the code goes on and writes kWBChannelOff.
      if (band.automatic && !band.off) continue;
      if (setRadioValue('bsRC', band.radio, band.off ? kWBChannelOff : band.channel) != kMXPStatus_NoError) {
        return false;
      }
    }
    return true;
  }
  const bool five = WBWirelessOptions::isFiveGigaherzRadioMode(options->radioMode());
  const bool automatic = five ? options->fiveGigaherzChannelAuto() : options->twoPointFourGigaherzChannelAuto();
  const int channel = five ? options->fiveGigaherzChannel() : options->twoPointFourGigaherzChannel();
  // With a single radio the automatic switch is a setting of its own, "raCA", and the channel
  // number is written only when that switch is off.
  if (setRadioValue('raCA', -1, automatic) != kMXPStatus_NoError) return false;
  return automatic || setRadioValue('bsRC', -1, channel) == kMXPStatus_NoError;
}

bool WBWirelessModel::saveWirelessOptions() {
  WBWirelessOptions* options = wirelessOptions();
  // Runs after saveData has written the common name, so the separate name is the last one set. It
  // is compared with the device first, because writing a name makes the device model derive keys
  // again.
  if (dualRadio() && options->networkName5GHzIsDifferent() &&
      radioValue('raNm', radio5Index()).toString() != options->networkName5GHz() &&
      setRadioValue('raNm', radio5Index(), options->networkName5GHz()) != kMXPStatus_NoError) {
    return false;
  }
  if (setRadioValue('raCl', -1, options->closedNetwork()) != kMXPStatus_NoError) return false;
  // A device region outside the allowed values stays as it is until the
  // user picks one.
  const int64_t index = options->selectedRegulatoryRegion();
  if (index == kWBNotFound || index < 0) return true;
  wb::Ref<wb::Array> regions =
      setupController() ? setupController()->possibleValuesForSettingKeyAndMetadataKey("syRe", nullptr, false)
                        : nullptr;
  const QList<qint64> values = _Numbers(regions.get());
  // The allowed regions are asked for anew, and the list may be shorter than the one the index was
  // chosen from. An index past its end writes nothing and still counts as success.
  if (index >= values.size()) return true;
  return setValueForBSSetting('syRe', QVariant::fromValue<qint64>(values[index])) == kMXPStatus_NoError;
}

// Reads a single channel field back from the device, for example to take back one edit without a
// full load. Key paths other than these two do nothing.
void WBWirelessModel::loadDataForKeyPath(const QString& keyPath) {
  if (keyPath == QLatin1String(kFiveGigaherzChannelPath)) {
    wirelessOptions()->setFiveGigaherzChannel(static_cast<int>(radioValue('raCh', radio5Index()).toLongLong()));
  } else if (keyPath == QLatin1String(kTwoPointFourGigaherzChannelPath)) {
    wirelessOptions()->setTwoPointFourGigaherzChannel(
        static_cast<int>(radioValue('raCh', radio24Index()).toLongLong()));
  }
}

// --- Save ---

bool WBWirelessModel::saveData() {
  WB_LOG(wireless_model, kLogLevelTrace, "%s\n", __func__);
  MXPStatus status = kMXPStatus_NoError;
  const QVariant current = valueForSettingKey("bsNM", &status);
  if (status != kMXPStatus_NoError) return false;
  // The mode is compared first and written only when it differs. networkModeDidChange may have
  // written it already, at the moment of the edit.
  if (current.toLongLong() != networkMode() &&
      setValueForSettingKey("bsNM", static_cast<qint64>(networkMode())) != kMXPStatus_NoError) {
    return false;
  }
  // Must be read before "bsSM" is written just below; afterwards the comparison would hold even
  // for a changed mode, and the password would wrongly pass as kept.
  const bool securityKept = radioValue('bsSM', -1).toLongLong() == selectedWirelessSecurityMode();
  // A selection of 0 is not written, so the device keeps the mode it has.
  if (selectedWirelessSecurityMode() != 0 &&
      setRadioValue('bsSM', -1, static_cast<qint64>(selectedWirelessSecurityMode())) != kMXPStatus_NoError) {
    return false;
  }
  // A name the radios hold already is not written again: the device model
  // derives every radio's key anew for a name it is given.
  WBWirelessOptions* options = wirelessOptions();
  // The name the 5 GHz radio is expected to hold: its own on a device with two radios and a
  // separate name, otherwise the common one. Comparing it with the common name in every case would
  // rewrite the names on each save.
  const QString name5 = dualRadio() && options->networkName5GHzIsDifferent() ? options->networkName5GHz() : networkName();
  const bool nameKept = radioValue('raNm', radio24Index()).toString() == networkName() &&
                        radioValue('raNm', radio5Index()).toString() == name5;
  if (!nameKept && setRadioValue('raNm', -1, networkName()) != kMXPStatus_NoError) return false;
  const QString password = wirelessPassword().isNull() ? QString("") : wirelessPassword();
  // The device model derives a key from every password written, and a
  // renamed network has had its key derived again already: a password every
  // radio holds under an unchanged security mode is not written again.
  const bool passwordKept = securityKept && radioValue('bsSK', radio24Index()).toString() == password &&
                            radioValue('bsSK', radio5Index()).toString() == password;
  if (!passwordKept && setRadioValue('bsSK', -1, password) != kMXPStatus_NoError) return false;
  if (wirelessOptions()->showChannels() && !saveChannels()) return false;
  if (isRadiusMode(selectedWirelessSecurityMode())) saveRADIUSSettings();
  if (supportsGuestNetwork()) {
    if (setRadioValue('bsGE', -1, enableGuestNetwork()) != kMXPStatus_NoError) return false;
    // With the guest network off, only the switch is written, and the stored guest name, security
    // mode and password stay for the next time it is turned on.
    if (enableGuestNetwork()) {
      if (setRadioValue('bsGN', -1, guestNetworkName().isNull() ? QString("") : guestNetworkName()) !=
              kMXPStatus_NoError ||
          setRadioValue('bsGS', -1, static_cast<qint64>(selectedGuestWirelessSecurityMode())) != kMXPStatus_NoError ||
          setRadioValue('bsGP', -1, guestNetworkPassword().isNull() ? QString("") : guestNetworkPassword()) !=
              kMXPStatus_NoError) {
        return false;
      }
    }
  }
  return saveWirelessOptions();
}

// --- Validation ---

bool WBWirelessModel::validateModel(wb::Array* errors) {
  bool valid = true;
  // Two empty fields give 'gErE', two different ones 'gErJ', and an equal pair that is not empty
  // gives no error: ("", "") is 'gErE', ("a", "") is 'gErJ', ("a", "a") passes. Checking goes on
  // after a failure, so the caller receives the errors of all pairs at once; with errors null it
  // gets the verdict alone.
  auto check = [&](const QString& password, const QString& verify, uint32_t setting) {
    uint32_t error = 0;
    if (password.isEmpty() && verify.isEmpty()) {
      error = 'gErE';
    } else if (password != verify) {
      error = 'gErJ';
    }
    if (error == 0) return;
    valid = false;
    if (errors) errors->append(createErrorForSetting(error, setting));
  };
  const int64_t security = selectedWirelessSecurityMode();
  // Mode 1 and the enterprise modes are exempt from the network password, and so is a radio that
  // is off. The guest password has its own test, which does not depend on the network mode.
  if (networkMode() != kModeOff && security != 1 && !isRadiusMode(security)) {
    check(wirelessPassword(), wirelessPasswordVerify(), 'bsSK');
  }
  if (enableGuestNetwork() && selectedGuestWirelessSecurityMode() != 1) {
    check(guestNetworkPassword(), guestNetworkPasswordVerify(), 'bsGP');
  }
  if (isRadiusMode(security) && radiusSettings()) {
    // The record checks its own fields, and its errors are passed on as they are, so their setting
    // codes come from there.
    wb::Ref<wb::Array> radiusErrors = radiusSettings()->errors();
    if (radiusErrors && !radiusErrors->empty()) {
      valid = false;
      if (errors) {
        for (const wb::ValuePtr& error : radiusErrors->items()) errors->append(error);
      }
    }
  }
  return valid;
}

// --- Equivalent keys ---

QString WBWirelessModel::pskCryptOfForm(int form) {
  // The selected security mode decides the method: 4 to 7 derive a key from password and name, 2
  // and 3 let the device model do the conversion, and 8 spells out the password's bytes. Other
  // modes, and input that does not fit, give a null string.
  const int64_t security = selectedWirelessSecurityMode();
  if (security >= 4 && security <= 7) {
    // The network name takes part in the derivation, so the same password gives another key under
    // another name, and without a name there is no key.
    if (wirelessPassword().isEmpty() || networkName().isEmpty()) return QString();
    const QByteArray passphrase = wirelessPassword().toUtf8();
    const QByteArray name = networkName().toUtf8();
    uint8_t key[kWPAKeyLength];
    if (WPA_DerivePSK(passphrase.constData(), static_cast<size_t>(passphrase.size()),
                      reinterpret_cast<const uint8_t*>(name.constData()), static_cast<size_t>(name.size()),
                      key) != kMXPStatus_NoError) {
      return QString();
    }
    // Two hex digits for each key byte and one more for the terminator.
    char hex[2 * kWPAKeyLength + 1];
    BytesToHexCString(key, sizeof(key), hex);
    std::fill(std::begin(key), std::end(key), 0);
    const QString text = QString::fromLatin1(hex);
    std::fill(std::begin(hex), std::end(hex), 0);
    return text;
  }
  if (security == 2 || security == 3) {
    // The device model turns a password written to "bsSK" into the WEP key.
    if (setRadioValue('bsSK', -1, wirelessPassword().isNull() ? QString("") : wirelessPassword()) !=
        kMXPStatus_NoError) {
      return QString();
    }
    const QString key = radioValue('bsSK', -1).toString();
    // Form 4 asks for the key as text; other forms get it as the device model returns it.
    if (form != 4) return key;
    // A key of 10 hex digits is 5 bytes and one of 26 is 13 bytes; other lengths cannot be such a
    // key.
    if (key.size() != 10 && key.size() != 26) return QString();
    const QByteArray digits = key.toLatin1();
    // Zeroed and one byte longer than the 14 the conversion may fill, so the bytes end in a
    // terminator and the loop below stops inside the buffer.
    uint8_t bytes[15] = {};
    size_t count = 0;
    if (HexStringToBytes(digits.constData(), static_cast<size_t>(digits.size()), 14, bytes, &count) !=
        kMXPStatus_NoError) {
      return QString();
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    for (const char* c = text; *c; ++c) {
      // A byte above 0x7F is not ASCII, so this key has no text form and the result is null.
      if (static_cast<unsigned char>(*c) > 0x7F) return QString();
    }
    return QString::fromLatin1(text);
  }
  if (security == 8) {
    const QByteArray bytes = wirelessPassword().toUtf8();
    // Checking characters and bytes together admits ASCII alone: 13 characters with one "é" are 14
    // bytes in UTF-8 and give no key. The 13 bytes then fill 26 digits and a terminator, the 27 of
    // the buffer.
    if (wirelessPassword().size() != 13 || bytes.size() != 13) return QString();
    char hex[27];
    BytesToHexCString(bytes.constData(), 13, hex);
    return QString::fromLatin1(hex);
  }
  return QString();
}

// Uses none of the edited fields: the text comes from the controller's base station reference, and
// a failed call gives a null string.
QString WBWirelessModel::wirelessPSKCrypt5GHz() const {
  wb::Ref<wb::String> text;
  BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
  if (BSCopyWirelessPasswordDisplayString(ref, kBSWirelessNetwork_5GHz, nullptr, &text) != kMXPStatus_NoError) {
    return QString();
  }
  return _Text(text);
}

QString WBWirelessModel::guestNetworkPSKCrypt() const {
  wb::Ref<wb::String> text;
  BSRef ref = setupController() ? setupController()->bsRef() : nullptr;
  if (BSCopyWirelessPasswordDisplayString(ref, kBSWirelessNetwork_Guest, nullptr, &text) != kMXPStatus_NoError) {
    return QString();
  }
  return _Text(text);
}

// --- The default guest name ---

void WBWirelessModel::fillInDefaultOwnerGuestWiFiName() {
  WB_LOG(wireless_model, kLogLevelTrace, "%s\n", __func__);
  // Counts the lookups under way. The main thread lowers it when the answer arrives, whether or
  // not the names could be loaded, so it returns to 0 once the answers are in.
  ++m_guestNameLookups;
  // The worker holds only the model's address and its liveness mark: the
  // answer touches the model on the main thread, and only while it lives.
  WBWirelessModel* self = this;
  std::shared_ptr<std::atomic<bool>> alive = m_alive;
  std::thread([self, alive] {
    // The contact store is read only off the main thread.
    const MXPStatus status = UserContactNames_Load();
    QString name;
    if (status == kMXPStatus_NoError) {
      name = _Text(DefaultName_ForGuestNetwork());
    } else {
      WB_LOG(wireless_model, kLogLevelError, "### default guest name: contact names not loaded: %#m\n", status);
    }
    // The worker waits here until the main thread has run the block. The model is main-thread
    // business, so it cannot be destroyed between the check of the mark and the use of self.
    MainLoop_RunAndWait([self, alive, name, loaded = status == kMXPStatus_NoError] {
      if (!alive->load()) return;
      --self->m_guestNameLookups;
      if (loaded) self->updateWithDefaultGuestNetworkName(name);
    });
  }).detach();
}

void WBWirelessModel::updateWithDefaultGuestNetworkName(const QString& name) {
  // Checked again because the user may have typed a name while the lookup ran; that name stays.
  if (guestNetworkName().isEmpty()) setGuestNetworkName(name);
}

// --- Reactions ---

void WBWirelessModel::registerObservers() {
  // loadData can run more than once, and a second registration would deliver each change twice.
  if (m_observersRegistered) return;
  m_observersRegistered = true;
  // The old value is requested for the two paths whose handlers compare it with the new one; the
  // other three need at most the new value.
  const uint32_t kOldNew = kKeyValueObservingOption_Old | kKeyValueObservingOption_New;
  KeyValue_AddObserver(this, this, QString::fromLatin1(kNetworkModePath), kOldNew);
  KeyValue_AddObserver(this, this, QString::fromLatin1(k5GHzIsDifferentPath), kOldNew);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kRadioModePath), kKeyValueObservingOption_New);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kEnableGuestPath), kKeyValueObservingOption_New);
  KeyValue_AddObserver(this, this, QString::fromLatin1(kNetworkNamePath), kKeyValueObservingOption_New);
}

void WBWirelessModel::unregisterObservers() {
  if (!m_observersRegistered) return;
  m_observersRegistered = false;
  // The list has to match the paths added in registerObservers: one left out would keep its
  // observer beyond the model's life.
  for (const char* path : {kNetworkModePath, k5GHzIsDifferentPath, kRadioModePath, kEnableGuestPath, kNetworkNamePath}) {
    KeyValue_RemoveObserver(this, this, QString::fromLatin1(path));
  }
}

void WBWirelessModel::observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                                             void* context) {
  if (object == this && keyPath == QLatin1String(kNetworkModePath)) {
    networkModeDidChange(change.newValue.toLongLong(), change.oldValue.toLongLong());
  } else if (object == this && keyPath == QLatin1String(kNetworkNamePath)) {
    networkNameDidChange(change.newValue.toString());
  } else if (object == this && keyPath == QLatin1String(kEnableGuestPath)) {
    // Looks for a default name when the guest network is switched on without one; a name that is
    // already there is kept.
    if (change.newValue.toBool() && guestNetworkName().isEmpty()) fillInDefaultOwnerGuestWiFiName();
  } else if (object == this && keyPath == QLatin1String(k5GHzIsDifferentPath)) {
    networkName5GHzIsDifferentDidChange(change.newValue.toBool(), change.oldValue.toBool());
  } else if (object == this && keyPath == QLatin1String(kRadioModePath)) {
    radioModeDidChange();
  } else if (keyPath == QLatin1String(kRouterModePath)) {
    routerModeDidChange(change.newValue);
  } else if (m_trackingSuspended > 0 && !keyPath.contains(u'.')) {
    // A selection rebuilt with the menus is no edit of the user's.
  } else {
    // What reaches the base class is ordinary change tracking. While tracking is suspended, paths
    // without a dot are swallowed by the branch above, and a dotted path still gets through.
    WBValidatingModel::observeValueForKeyPath(keyPath, object, change, context);
  }
}

void WBWirelessModel::networkModeDidChange(int64_t newMode, int64_t oldMode) {
  if (dataLoaded()) {
    // Written as soon as the user switches, before buildWirelessSecurity asks for the allowed
    // security modes, so the question comes after the device model has the new mode. Lowering the
    // flag makes the next loadData read the fields again.
    setValueForSettingKey("bsNM", static_cast<qint64>(newMode));
    setLoadedOnceFlag(false);
    if (oldMode == kModeCreate && (newMode == kModeJoin || newMode == kModeExtend)) {
      // The name of a network the device created is of no use when it joins or extends another, so
      // both the field and the device's copy are emptied. The resulting name change ends early in
      // networkNameDidChange, because the name is empty.
      setNetworkName(QString());
      setRadioValue('raNm', -1, QString(""));
    }
  }
  adjustSelectedNetworkModeTab(static_cast<int32_t>(newMode));
  buildWirelessSecurity();
}

void WBWirelessModel::networkNameDidChange(const QString& name) {
  // Guessing security and password makes sense only for a network that exists already. In the
  // create modes the name is the user's own choice and sets off nothing.
  if (name.isEmpty() || (networkMode() != kModeJoin && networkMode() != kModeExtend)) return;
  const wb::Dictionary* record = scanRecordForNetworkName(name);
  // Stays at 1 when the name is not in the scan, as with one typed by hand, and then no password
  // is looked up.
  int mode = 1;
  if (record) WiFiUtils::networkIsSecureSecModeIsEnterprise(record, &mode, nullptr);
  setSelectedWirelessSecurityMode(mode);
  if (mode == 1 || isRadiusMode(mode)) return;
  auto lookup = wb::Dictionary::create(true, 1);
  lookup->set("SSID_STR", wb::MakeString(name.toStdString()));
  const QString password = _Text(WiFiUtils::getNetworkPassword(lookup.get()));
  // Both fields are replaced even when no password was found, so one meant for the previously
  // chosen network does not remain.
  setWirelessPassword(password);
  setWirelessPasswordVerify(password);
}

void WBWirelessModel::networkName5GHzIsDifferentDidChange(bool isDifferent, bool wasDifferent) {
  if (isDifferent == wasDifferent) return;
  WBWirelessOptions* options = wirelessOptions();
  if (!isDifferent) {
    // Without a separate name the 5 GHz radio follows the common one, so an earlier separate name
    // is given up here.
    options->setNetworkName5GHz(networkName());
    return;
  }
  // A 5 GHz name that already differs was chosen before and is kept; the suffix is added only to a
  // plain copy of the common name.
  if (options->networkName5GHz() != networkName()) return;
  const QString suffix = _SettingText("bs5S.extension");
  // A lookup that hands back the key itself means there is no such text, and the key must not end
  // up in a network name.
  const QString suffixText = suffix == QLatin1String("bs5S.extension") ? QString() : suffix;
  const PropertyInfo* row = nullptr;
  const size_t limit = PropertyInfo_Lookup('raNm', &row) == kMXPStatus_NoError && row ? row->maximum : 32;
  const size_t suffixBytes = static_cast<size_t>(UTF8ByteCount(suffixText));
  // The common name is cut so that name and suffix fit together: with a limit of 32 and a suffix
  // of 5 bytes, a 30-byte name keeps at most 27. A suffix as long as the limit gives 0, where the
  // unsigned subtraction would otherwise wrap.
  const size_t budget = limit > suffixBytes ? limit - suffixBytes : 0;
  options->setNetworkName5GHz(prefixStringWithByteCount(networkName(), budget) + suffixText);
}

void WBWirelessModel::radioModeDidChange() {
  WBWirelessOptions* options = wirelessOptions();
  if (!options->showRadioMode()) return;
  // The radio mode goes to the device model at once, because the channel lists are asked from
  // there. If the write fails, the old lists stay.
  if (setValueForSettingKey("bs8M", static_cast<qint64>(options->radioMode())) == kMXPStatus_NoError &&
      options->showChannels()) {
    refreshChannelsForCurrentRadioMode();
  }
}

void WBWirelessModel::routerModeDidChange(const QVariant& routerMode) {
  if (!setupController()) return;
  bool show = false;
  if (supportsGuestNetwork()) {
    const int64_t router = routerMode.toLongLong();
    // The controls show in two cases: the device creates the network with router mode 0 or 3, or
    // it extends one and has "GNEx". In other cases the guest network is also switched off, so
    // that a hidden switch cannot stay on.
    show = (networkMode() == kModeCreate && (router == 0 || router == 3)) ||
           (networkMode() == kModeExtend && supportsExtendGuestNetwork());
  }
  if (!show) setEnableGuestNetwork(false);
  setShouldHideGuestNetworkControls(!show);
}
