/*
 * Fills the properties of a base station summary from the setup controller, the topology node and
 * the update feed, turning setting codes into table texts. loadData runs one pass: link quality,
 * then the device values or, without a device handle, the browse record, then problems, clients
 * and the connected-devices line. The steps share member state, so their order counts: the
 * firmware query falls back on the product ID and versions stored just before, and the device
 * count needs the finished client list. Properties signal only on a difference, while the problem
 * and client lists are replaced whole and announced on each rebuild.
 */
#include "document/models/wb_small_summary_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/bsref/bsref_radios.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_product_table.h"
#include "device/mxp/mxp_types.h"
#include "document/models/model_values.h"
#include "settings/settings_presentation.h"
#include "settings/settings_setting_keys.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_wavebox_device_node.h"
#include "update/software_update_feed.h"
#include "update/software_update_utilities.h"

#include <QMetaProperty>

WB_LOG_CATEGORY_DEFINE(model_smallsummary, "model_smallsummary", kLogLevelNotice, 0);

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

constexpr char kSettingsTable[] = "WaveboxSettings";
constexpr char kDeskelTable[] = "WaveboxUtilityDeskel";

QString _Text(const char* key, const char* table) {
  return QString::fromStdString(LocString_FromTable(key, table)->str());
}

// A device value as the text a field shows: a string as it stands, a
// number in decimal, anything else by its variant form.
QString _ValueText(const Value* value) {
  // Lets callers pass a dictionary lookup straight in: a missing entry becomes a null string,
  // which isEmpty() reports like an empty one.
  if (!value) return QString();
  if (const wb::String* text = value->asString()) return QString::fromStdString(text->str());
  return ModelValue_ToVariant(value).toString();
}

// If the fill yields nothing, the raw format is returned, so the field shows unfilled text instead
// of going blank.
QString _Fill(const QString& format, const QString& argument) {
  const std::string text = argument.toStdString();
  Ref<wb::String> filled = LocString_FillFormat(format.toStdString(), {text});
  return filled ? QString::fromStdString(filled->str()) : format;
}

// A format of the tables applied to a value that may be absent: without a
// placeholder the format is the whole text.
QString _Apply(const QString& format, const QString& argument) {
  // Any percent sign counts as a placeholder: "%@ dBm" with -60 gives "-60 dBm", while a text
  // without one drops the argument.
  return format.contains(QLatin1Char('%')) ? _Fill(format, argument) : format;
}

// Null for an unset value and for one that is not an array. The pointer is borrowed, so the value
// must outlive its use.
const Array* _ArrayOf(const wb::ValuePtr& value) { return value ? value->asArray() : nullptr; }

}  // namespace

WBSmallSummaryModel::WBSmallSummaryModel(QObject* parent) : WBDataModel(parent) {
  WB_LOG(model_smallsummary, kLogLevelTrace, "%s\n", __func__);
  // Starts as an empty array, not null, so firmwareVersions() has a list to give before the first
  // load; loadFirmwareOffers keeps this up when the feed returns none.
  m_firmwareVersions = Array::create();
  startObservingModelChangePropertiesWithIgnoreList(
      {QStringLiteral("node"), QStringLiteral("problemsController"), QStringLiteral("connectedDevicesController")});
}

// Ends the observation while this class's members still exist. The problem objects need no
// deletion here: they are children of the model and go with its QObject base.
WBSmallSummaryModel::~WBSmallSummaryModel() { stopObservingModelChangeProperties(); }

// The property is found by name at run time. A misspelt name still compiles, but makes a dynamic
// property and leaves the member unchanged.
void WBSmallSummaryModel::setValue(const char* property, const QVariant& value) {
  // A member property signals only when the value differs.
  setProperty(property, value);
}

void WBSmallSummaryModel::loadData() {
  WB_LOG(model_smallsummary, kLogLevelTrace, "%s\n", __func__);
  WBSetupController* controller = setupController().get();
  // Sampled before anything is read, so the choice about the problem list rests on the state the
  // load began in. Without a controller the state is 0 and the device null, which leads through
  // the record branch to an empty problem list.
  const uint32_t taskState = controller ? controller->taskState() : 0;
  const BSRef device = controller ? controller->bsRef() : nullptr;
  tellDelegate(WBModelDelegate::Operation::WillLoadData);

  QString quality;
  // The node is held weakly, so the lock keeps it alive during the query. With no node the quality
  // is empty; a node without a reading gives the unknown text.
  if (std::shared_ptr<TopoWaveboxDeviceNode> node = m_node.lock()) {
    wb::ValuePtr value;
    if (node->getValueForSettingKey(&value, "connectionStats.Quality") == kMXPStatus_NoError && value) {
      // The reading is part of the table key: 3 looks up "connectionStats.Quality.3".
      const std::string key = "connectionStats.Quality." + _ValueText(value.get()).toStdString();
      quality = _Text(key.c_str(), kSettingsTable);
    } else {
      quality = _Text("connectionStats.UnknownValue", kSettingsTable);
    }
  }
  setValue("connectionQuality", quality);

  Ref<Array> problems, ignoredProblems;
  if (device) {
    loadDeviceValues(&problems, &ignoredProblems);
  } else {
    // Cleared here because loadRecordValues returns at once when there is no record.
    setValue("wirelessInfoPresent", false);
    loadRecordValues();
  }
  // A write or another device task may change the list under way: keep the
  // one shown until the device is idle again (or only runs a disk task).
  if (taskState == 0 || taskState == 6) rebuildProblems(problems.get(), ignoredProblems.get());
  // Must run before the hook and the count below: the hook is promised a finished client list, and
  // the summary line counts it.
  loadClients();
  loadConnectedClientsIntoTree();
  const size_t count = m_clients.size();
  // Only a count of exactly 1 takes the singular text; 0 and 4 both use "connectedDevices.0".
  const QString format = _Text(count == 1 ? "connectedDevices.1" : "connectedDevices.0", kDeskelTable);
  setValue("connectedDevicesSummary", _Fill(format, QString::number(count)));
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

// Called only with a device handle, which itself came from the controller, so the controller is
// used unchecked. The out parameters stay null unless the codes are read and are arrays.
void WBSmallSummaryModel::loadDeviceValues(Ref<Array>* problems, Ref<Array>* ignoredProblems) {
  WBSetupController* controller = setupController().get();
  const BSRef device = controller->bsRef();
  const QVariant productID = valueForBSSetting(MXPCode("syWV"));
  setValue("baseStationProductID", productID);
  std::shared_ptr<TopoWaveboxDeviceNode> node = m_node.lock();
  Ref<Dictionary> record = node ? node->info() : nullptr;
  // The name lookup gets kind 0 when the node is gone or has no record. A missing product ID skips
  // the lookup and clears the name.
  const int32_t deviceKind = record ? BSUtilities_GetDeviceKind(record.get()) : 0;
  Ref<wb::String> productName =
      productID.isValid() ? ProductName_CopyLong(static_cast<uint32_t>(productID.toLongLong()), deviceKind) : nullptr;
  setValue("fullProductName", productName ? QString::fromStdString(productName->str()) : QString());

  setValue("baseStationName", valueForBSSetting(MXPCode("syNm")).toString());
  QVariant address = valueForBSSetting(MXPCode("waIP"));
  // The fallback covers only an absent value; a "waIP" that is present but blank is shown as it
  // stands.
  if (!address.isValid()) address = valueForBSSetting(MXPCode("laIP"));
  setValue("ipAddress", address.toString());
  setValue("lanIpAddress", valueForBSSetting(MXPCode("laIP")).toString());
  setValue("serialNumber", valueForBSSetting(MXPCode("sySN")).toString());
  setValue("firmwareVersion", valueForBSSetting(MXPCode("syVs")).toString());
  setValue("firmwareSourceVersion", valueForBSSetting(MXPCode("srcv")).toString());

  // Has to follow the product ID and both version strings above, since the fallback query is built
  // from those members.
  loadFirmwareOffers();

  setValue("wanMacAddress", valueForBSSetting(MXPCode("waMA")).toString());
  setValue("fiveGHzMacAddress", valueForBSSetting(MXPCode("bs5M")).toString());
  setValue("twoPointFourGHzMacAddress", valueForBSSetting(MXPCode("bs2M")).toString());
  setValue("itsADuelly", controller->hasMXPFeature(MXPCode("sbDB")));
  // Reads back the member set on the line before, so the two must stay in this order. Without the
  // feature the 5 GHz radio is not asked.
  if (m_itsADuelly) setValue("fiveChannel", channelText(BSGet5GHzRadioIndex(device), "radioChannel5GHz"));
  setValue("twoDotFourChannel", channelText(BSGet24GHzRadioIndex(device), "radioChannel2_4GHz"));
  // The one name shown is that of the 2.4 GHz radio, on devices with two bands as well.
  loadNetworkName(BSGet24GHzRadioIndex(device));

  // Outside edit mode and state 1 the codes are not read and both lists stay null.
  if (controller->hasEditMode() || controller->taskState() == 1) {
    wb::ValuePtr value;
    if (controller->getValueForSettingKey(&value, "problemCodes") == kMXPStatus_NoError && _ArrayOf(value)) {
      *problems = Ref<Array>::retain(value->asArray());
    }
    // The holder is emptied before reuse so the first list cannot pass for the ignored one. The
    // caller's reference keeps that first list alive.
    value.reset();
    if (controller->getValueForSettingKey(&value, "problemCodes.ignored") == kMXPStatus_NoError && _ArrayOf(value)) {
      *ignoredProblems = Ref<Array>::retain(value->asArray());
    }
  }
}

void WBSmallSummaryModel::loadRecordValues() {
  const Dictionary* record = setupController() ? setupController()->hailnetRecord() : nullptr;
  if (!record) return;
  const uint32_t productID = BSUtilities_GetProductIDFromBaseStation(record);
  // 0 counts as no product ID and becomes an invalid variant, not a visible zero.
  setValue("baseStationProductID", productID ? QVariant(qint64(productID)) : QVariant());
  setValue("baseStationName", _ValueText(BSUtilities_GetName(record)));
  // A fixed text, not taken from the record: this branch has no device to ask for an address.
  setValue("ipAddress", QStringLiteral("0.0.0.0"));
  setValue("firmwareVersion", _ValueText(BSUtilities_GetFirmwareVersion(record)));
  setValue("networkName", _ValueText(BSUtilities_GetNetworkName(record)));
}

// Describes the device in a dictionary, asks the feed for every version that fits it, then whether
// an update applies. The node's record is the preferred source and the loaded members are the
// fallback. The version list is fetched even for an incomplete description, but a newest version
// is named only for a complete one.
void WBSmallSummaryModel::loadFirmwareOffers() {
  Ref<Dictionary> info;
  bool complete = false;
  std::shared_ptr<TopoWaveboxDeviceNode> node = m_node.lock();
  Ref<Dictionary> record = node ? node->info() : nullptr;
  if (record) {
    info = SoftwareUpdateUtilities_CopyDeviceVersionInfo(record.get());
    // An empty dictionary counts as incomplete yet is still used; the fallback runs only when none
    // was returned.
    complete = info && info->count() != 0;
  }
  if (!info) {
    info = Dictionary::create();
    int added = 0;
    if (m_baseStationProductID.isValid()) {
      info->set("productID", ModelValue_FromVariant(m_baseStationProductID));
      ++added;
    }
    if (!m_firmwareVersion.isEmpty()) {
      info->set("currentVersion", wb::MakeString(m_firmwareVersion.toStdString()));
      ++added;
    }
    if (!m_firmwareSourceVersion.isEmpty()) {
      info->set("currentSourceVersion", wb::MakeString(m_firmwareSourceVersion.toStdString()));
      ++added;
    }
    // All three entries are needed. Product ID 120 and version 7.9.1 without a source version give
    // added == 2, so no newest version is shown.
    complete = added == 3;
  }
  // Applies to both kinds of description and has to be in place before info goes to the feed calls
  // below.
  const QVariant minimum = valueForBSSetting(MXPCode("minS"));
  if (minimum.typeId() == QMetaType::QString && !minimum.toString().isEmpty()) {
    info->set("minROMSourceVersion", wb::MakeString(minimum.toString().toStdString()));
  }
  const SUUFlags flags = SoftwareUpdateUtilities_GetFeedFlags(false);
  m_firmwareVersions = SoftwareUpdateUtilities_CopyAllFirmwareVersions(flags, info.get());
  if (!m_firmwareVersions) m_firmwareVersions = Array::create();
  QString newest;
  // The version is read from info after this call, which is handed the same dictionary; the
  // fallback above sets no "version" of its own.
  if (complete && SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(flags, info.get())) {
    newest = _ValueText(info->get("version"));
  }
  setValue("newestFirmwareVersion", newest);
}

// Reads the radio's own "bsRC" first, only to see whether it is 3000, which selects the off
// format. Otherwise the channel shown comes from channelKey: a 6 there looks up "bsRC.6" and puts
// that text into the format.
QString WBSmallSummaryModel::channelText(int radioIndex, const char* channelKey) {
  const std::string path = BSSettingKeyForRadio(MXPCode("bsRC"), radioIndex)->str();
  QVariant channel = valueForSettingPath(path.c_str());
  QString format;
  if (channel.isValid() && channel.toLongLong() == 3000) {
    format = _Text("WiFiChannelOffDetailFormat", kSettingsTable);
  } else {
    channel = valueForSettingKey(channelKey);
    format = _Text("WiFiChannelDetailFormat", kSettingsTable);
  }
  // In the off case channel still holds 3000, so the key is "bsRC.3000".
  const std::string argumentKey = "bsRC." + channel.toString().toStdString();
  return _Apply(format, _Text(argumentKey.c_str(), kSettingsTable));
}

// Mode 3 shows the off text and returns before the name is read. A missing mode counts as on, and
// an absent name then gives an empty string with wirelessInfoPresent still true.
void WBSmallSummaryModel::loadNetworkName(int radioIndex) {
  const std::string modePath = BSSettingKeyForRadio(MXPCode("bsNM"), radioIndex)->str();
  const QVariant mode = valueForSettingPath(modePath.c_str());
  if (mode.isValid() && mode.toLongLong() == 3) {
    setValue("networkName", _Text("raNm.off", kSettingsTable));
    setValue("wirelessInfoPresent", false);
    return;
  }
  const std::string namePath = BSSettingKeyForRadio(MXPCode("raNm"), radioIndex)->str();
  setValue("networkName", valueForSettingPath(namePath.c_str()).toString());
  setValue("wirelessInfoPresent", true);
}

// Deletes the old records at once, so pointers taken from arrangedProblems() are dead after this
// call; problemsChanged is the cue to fetch them again. Ignored problems count too: one reported
// and one ignored make 2 and select "Problems.2".
void WBSmallSummaryModel::rebuildProblems(const Array* problems, const Array* ignoredProblems) {
  qDeleteAll(m_problems);
  m_problems.clear();
  addProblems(problems);
  addProblems(ignoredProblems);
  const qsizetype count = m_problems.size();
  if (count < 1) {
    setValue("status", _Text("OK", kSettingsTable));
  } else {
    const QString format = _Text(count == 1 ? "Problems.1" : "Problems.2", kDeskelTable);
    setValue("status", _Fill(format, QString::number(count)));
    m_problemSelection.clear();
  }
  emit problemsChanged();
}

// Appends to the list, so the order of the two calls in rebuildProblems is the order shown.
// Entries that are no dictionary or lack a text code are skipped.
void WBSmallSummaryModel::addProblems(const Array* entries) {
  if (!entries) return;
  WBSetupController* controller = setupController().get();
  for (const wb::ValuePtr& entry : *entries) {
    const Dictionary* fields = entry ? entry->asDictionary() : nullptr;
    const Value* code = fields ? fields->get(kMetaDataKey_ProblemDesc) : nullptr;
    if (!code || !code->asString()) continue;
    const uint32_t problemCode = FourCCFromNSString(code->asString()->str().c_str());
    auto* problem = new WBProblemCode(this);
    problem->setProblemCode(problemCode);
    // The controller's state decides, not the list the entry came from: a code in the ordinary
    // list with state 1 is marked ignored.
    problem->setIgnored(controller && controller->stateForProblem(problemCode) == 1);
    problem->setIgnorable(MXPProblemCode_IsIgnorable(problemCode));
    m_problems.append(problem);
  }
}

namespace {

// The text a client field shows, from its format and value.
QString _ClientFieldText(const Dictionary& field) {
  const Value* uiType = field.get(kSettingsSettingKey_UIType);
  // A missing or non-numeric type becomes -1 and takes the last branch.
  const int64_t type = uiType && uiType->asNumber() ? uiType->asNumber()->int64Value() : -1;
  const Value* formatKey = field.get(kSettingsSettingKey_ValueFormatKey);
  const QString key = _ValueText(formatKey);
  const QString value = _ValueText(field.get(kSettingsSettingKey_Value));
  QString format;
  // Types 2 and 3 pick a text by value: "connectionStats.Quality" with 3 looks up
  // "connectionStats.Quality.3". Type 15 looks up the key alone and fills the value in. For other
  // types the key is itself the format.
  if (type == 2 || type == 3) {
    if (formatKey) format = _Text((key + QLatin1Char('.') + value).toUtf8().constData(), kSettingsTable);
  } else if (type == 15) {
    if (formatKey) format = _Text(key.toUtf8().constData(), kSettingsTable);
  } else {
    format = key;
  }
  if (format.isEmpty()) return value;
  return _Apply(format, value);
}

// Labels match exactly and unknown ones are dropped. A reported name fills both name and hostname,
// so hostname stays empty when loadClients later substitutes an address.
void _SetClientField(WBConnectedClient& client, const QString& label, const QString& text) {
  if (label == QLatin1String("connectedClient.name")) {
    client.name = text;
    client.hostname = text;
  } else if (label == QLatin1String("connectionStats.Quality")) {
    client.quality = text;
  } else if (label == QLatin1String("DataRate")) {
    client.speed = text;
  } else if (label == QLatin1String("connectedClient.ipaddress")) {
    client.ipAddress = text;
  } else if (label == QLatin1String("connectedClient.hwaddress")) {
    client.macAddress = text;
  } else if (label == QLatin1String("RSSI")) {
    client.signalStrength = text;
  } else if (label == QLatin1String("connectionStats.PHYMode")) {
    client.phyMode = text;
  }
}

}  // namespace

// Queries in two levels: the first answer has one entry per client, and each entry's
// "subPropertyInfo" goes back to the controller as the query for that client's fields. The signal
// is sent even without a controller, because the old list has been cleared.
void WBSmallSummaryModel::loadClients() {
  m_clients.clear();
  WBSetupController* controller = setupController().get();
  if (!controller) {
    emit connectedClientsChanged();
    return;
  }
  Ref<Dictionary> listInfo = Dictionary::create();
  listInfo->set("subPropID", wb::MakeString("connectedClientList"));
  Ref<Array> entries = controller->possibleValuesForSubproperty(listInfo.get(), false);
  if (entries) {
    for (const wb::ValuePtr& item : *entries) {
      const Dictionary* entry = item ? item->asDictionary() : nullptr;
      if (!entry) continue;
      const bool guest = !_ValueText(entry->get(kSettingsSettingKey_Value)).isEmpty();
      WBConnectedClient client;
      const Value* subInfo = entry->get("subPropertyInfo");
      Ref<Array> fields = subInfo && subInfo->asDictionary()
                              ? controller->possibleValuesForSubproperty(subInfo->asDictionary(), false)
                              : nullptr;
      if (fields) {
        for (const wb::ValuePtr& fieldItem : *fields) {
          const Dictionary* field = fieldItem ? fieldItem->asDictionary() : nullptr;
          if (!field) continue;
          _SetClientField(client, _ValueText(field->get(kSettingsSettingKey_LabelKey)), _ClientFieldText(*field));
          // Set inside the field loop, so an entry without field rows stays a non-guest whatever
          // its own value.
          client.guest = guest;
        }
      }
      // Waits until all fields are in, as the address may come after the name. With neither
      // address the name stays empty, but the client is still listed and counted.
      if (client.name.isEmpty()) client.name = !client.ipAddress.isEmpty() ? client.ipAddress : client.macAddress;
      m_clients.push_back(std::move(client));
    }
  }
  emit connectedClientsChanged();
}

// The scan stops at the first match, so a duplicate code is found at its lower row. The index
// holds only until the next rebuild.
int64_t WBSmallSummaryModel::indexOfProblemWithProblemCode(uint32_t code) const {
  if (code == 0) return kWBSummaryNotFound;
  for (qsizetype i = 0; i < m_problems.size(); ++i) {
    if (m_problems[i]->problemCode() == code) return i;
  }
  return kWBSummaryNotFound;
}

std::vector<WBFirmwareMenuItem> WBSmallSummaryModel::firmwareMenuItems() const {
  std::vector<WBFirmwareMenuItem> items;
  const size_t count = m_firmwareVersions ? m_firmwareVersions->count() : 0;
  for (size_t i = 0; i < count; ++i) {
    // An entry that is no dictionary still gets an item, with an empty title, so item i keeps
    // matching entry i.
    const Dictionary* entry = m_firmwareVersions->at(i) ? m_firmwareVersions->at(i)->asDictionary() : nullptr;
    items.push_back({_ValueText(entry ? entry->get("version") : nullptr), WBFirmwareMenuItem::Action::UpdateFirmware});
  }
  // Stands in for the versions, so the menu has at least three items.
  if (count == 0) items.push_back({_Text("NoUpdatesAvailable", kDeskelTable), WBFirmwareMenuItem::Action::None, false});
  items.push_back({QString(), WBFirmwareMenuItem::Action::Separator});
  items.push_back({_Text("Other...", kDeskelTable), WBFirmwareMenuItem::Action::UpdateFirmwareOther});
  return items;
}
