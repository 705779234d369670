/*
 * Turns the connected clients into a two-level outline of display text. loadData lets the base
 * class load first and then picks the source: the station list read from the controller, or the
 * records of arrangedClients(). Both ways end in setTree, which replaces the whole tree and
 * signals the change, and the selection is cleared afterwards because its index paths belong to
 * the old tree.
 */
#include "document/models/wb_summary_model.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "document/models/model_values.h"
#include "setup/controllers/wb_setup_controller.h"

WB_LOG_CATEGORY_DEFINE(model_summary, "model_summary", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Value;

namespace {

constexpr char kSettingsTable[] = "WaveboxSettings";

QString _Text(const std::string& key) { return QString::fromStdString(LocString_FromTable(key.c_str(), kSettingsTable)->str()); }

// When the argument cannot be filled in, the unfilled format text is returned, so the row still
// shows something.
QString _Fill(const char* formatKey, const Value* argument) {
  const std::string format = LocString_FromTable(formatKey, kSettingsTable)->str();
  const std::string text = ModelValue_ToVariant(argument).toString().toStdString();
  wb::Ref<wb::String> filled = LocString_FillFormat(format, {text});
  return QString::fromStdString(filled ? filled->str() : format);
}

// Accepts a boolean or a number, so true and 1 both count. A missing value or one of another type
// is false, which keeps a station without "dwds" in the list.
bool _IsTrue(const Value* value) {
  if (!value) return false;
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value();
  if (const wb::Number* number = value->asNumber()) return number->int64Value() != 0;
  return false;
}

}  // namespace

const WBConnectedClientNode& WBConnectedClientNode::rootItem() {
  // The node is allocated once and not deleted, so the reference stays good even while static
  // objects are destroyed at exit.
  static const WBConnectedClientNode* root = new WBConnectedClientNode();
  return *root;
}

WBConnectedClientNode WBConnectedClientNode::child(const char* factKey, const QString& text) {
  WBConnectedClientNode node;
  node.key = _Text(factKey);
  // A null text becomes an empty one that is not null, so a fact without a value has the same form
  // as a top-level node's value.
  node.value = text.isNull() ? QString(QLatin1String("")) : text;
  node.isLeaf = true;
  return node;
}

// Accepts a null entry: the node then has an empty key and the quality row alone. The other rows
// appear when their value is present.
WBConnectedClientNode WBConnectedClientNode::nodeWithClientDict(const Dictionary* entry) {
  WBConnectedClientNode node;
  const Value* mac = entry ? entry->get("macAddress") : nullptr;
  const Value* rssi = entry ? entry->get("rssi_local") : nullptr;
  const Value* rate = entry ? entry->get("txrate_local") : nullptr;
  const Value* phy = entry ? entry->get("phy_mode") : nullptr;
  node.key = mac ? ModelValue_ToVariant(mac).toString() : QString(QLatin1String(""));
  node.value = QLatin1String("");
  // A missing or non-numeric strength is rated as 0, since the quality row is added in every case.
  // The number of bars then completes the key: 3 bars look up "connectionStats.Quality.3".
  const int strength = rssi && rssi->asNumber() ? static_cast<int>(rssi->asNumber()->int64Value()) : 0;
  const std::string qualityKey = "connectionStats.Quality." + std::to_string(WiFiUtils::barsForRSSI(strength));
  node.children.push_back(child("connectionStats.Quality", _Text(qualityKey)));
  if (rate) node.children.push_back(child("connectionStats.XmitSpeed", _Fill("connectionStats.XmitSpeed.format", rate)));
  if (mac) node.children.push_back(child("connectedClient.hwaddress", ModelValue_ToVariant(mac).toString()));
  if (rssi) {
    node.children.push_back(
        child("connectionStats.SignalStrength", _Fill("connectionStats.SignalStrength.format", rssi)));
  }
  if (phy) node.children.push_back(child("connectionStats.PHYMode", ModelValue_ToVariant(phy).toString()));
  return node;
}

WBConnectedClientNode WBConnectedClientNode::nodeWithClient(const WBConnectedClient& client) {
  WBConnectedClientNode node;
  node.key = client.name.isNull() ? QString(QLatin1String("")) : client.name;
  node.value = QLatin1String("");
  // The rows are fixed, so a record with an empty speed still gets its speed row, unlike a station
  // list entry, where the row would be left out.
  node.children = {child("connectionStats.Quality", client.quality),
                   child("connectionStats.XmitSpeed", client.speed),
                   child("connectedClient.ipaddress", client.ipAddress),
                   child("connectedClient.hwaddress", client.macAddress),
                   child("connectionStats.SignalStrength", client.signalStrength),
                   child("connectionStats.PHYMode", client.phyMode)};
  return node;
}

WBSummaryModel::WBSummaryModel(QObject* parent) : WBSmallSummaryModel(parent) {
  WB_LOG(model_summary, kLogLevelTrace, "-[WBSummaryModel init]\n");
}

WBSummaryModel::~WBSummaryModel() = default;

void WBSummaryModel::loadData() {
  WBSmallSummaryModel::loadData();
  tellDelegate(WBModelDelegate::Operation::WillLoadData);
  wb::ValuePtr stations;
  // The status is not looked at: without a controller or a list, stations stays null and the
  // remote branch below sets an empty tree.
  if (setupController()) setupController()->getValueForSettingKey(&stations, "raSL");
  // The document tells whether it edits a remote device or one opened by address.
  const bool remote = document() && document()->property("isRemoteOrConfigOther").toBool();
  if (remote) {
    std::vector<WBConnectedClientNode> nodes;
    if (const wb::Array* list = stations ? stations->asArray() : nullptr) {
      for (const wb::ValuePtr& item : *list) {
        const Dictionary* entry = item ? item->asDictionary() : nullptr;
        // Entries that are not dictionaries are passed over together with the peer base stations,
        // so a tree index need not match the index in "raSL".
        if (!entry || _IsTrue(entry->get("dwds"))) continue;
        nodes.push_back(WBConnectedClientNode::nodeWithClientDict(entry));
      }
    }
    setTree(std::move(nodes));
  } else {
    loadTopoConnectedClientsIntoTree();
  }
  m_treeSelection.clear();
  tellDelegate(WBModelDelegate::Operation::DidLoadData);
}

void WBSummaryModel::loadTopoConnectedClientsIntoTree() {
  std::vector<WBConnectedClientNode> nodes;
  for (const WBConnectedClient& client : arrangedClients()) nodes.push_back(WBConnectedClientNode::nodeWithClient(client));
  setTree(std::move(nodes));
  // Cleared here as well as in loadData, because this public method can replace the tree without a
  // load.
  m_treeSelection.clear();
}

void WBSummaryModel::setTree(std::vector<WBConnectedClientNode> nodes) {
  // The new nodes are in place before the signal, so a slot that reads connectedDeviceTree() gets
  // them.
  m_tree = std::move(nodes);
  emit connectedDeviceTreeChanged();
}
