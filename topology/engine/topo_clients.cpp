/*
 * Keeps the table of connected clients of each base station, keyed by MAC address.
 * processBaseStationClientsForNode edits a deep copy: it marks the clients in the current radio
 * list as "updated", adds lease, device and address data, drops the entries without a mark and
 * then gives the table to the node. A listed station that is itself a base station updates a
 * connection node instead of becoming a client. recursivelyUpdateChildClientLists applies the
 * leases again to the lists stored further down the tree. What is still unknown is asked for
 * through optional callbacks in the sources.
 */
#include "topology/engine/topo_clients.h"

#include "core/log/log.h"
#include "core/net/socket_address.h"
#include "core/platform/localized_strings.h"
#include "core/wifi/wifi_utils.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_radio_stations.h"
#include "topology/nodes/topo_wavebox_device_node.h"

WB_LOG_CATEGORY_DEFINE(topo_clients, "topo_clients", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;
using wb::Value;

namespace {

// Null for a missing value and for one of another type, so device input of the wrong type is
// treated as absent.
const wb::String* _String(const Value* value) { return value ? value->asString() : nullptr; }

std::string _Text(const Value* value) {
  const wb::String* text = _String(value);
  return text ? text->str() : std::string();
}

Ref<Value> _Retained(const Value* value) { return Ref<Value>::retain(const_cast<Value*>(value)); }

// When the source lacks the key, the target keeps the value it had.
void _CopyIfPresent(const Dictionary* from, const char* fromKey, Dictionary* to, const char* toKey) {
  if (const Value* value = from->get(fromKey)) to->set(toKey, _Retained(value));
}

Ref<Dictionary> _MutableCopy(const Dictionary* dictionary) {
  if (!dictionary) return Dictionary::create();
  // The copy is deep because the clients are dictionaries inside the table: with a shallow one,
  // edits to a client would show in the node's current list.
  wb::ValuePtr copy = wb::ValueDeepCopy(dictionary, wb::Mutability::MutableContainers);
  return Ref<Dictionary>::retain(copy->asDictionary());
}

// A number setting of the radios, or of the first radio when it answers one
// value per radio.
bool _RadioNumber(TopoStationReader& reader, TopoWaveboxDeviceNode& node, const char (&code)[5], int64_t* out) {
  const Ref<wb::String> path = BSSettingKeyForRadio(MXPCode(code), -1);
  wb::ValuePtr value;
  // A setting that can't be read fails without a log line; one that is read but holds no number is
  // logged below.
  if (!path || reader.copyValueForSettingPath(node, path->str().c_str(), &value) != kMXPStatus_NoError || !value) {
    return false;
  }
  const Value* number = value.get();
  // With one value per radio the first stands for all: [6, 149] gives 6.
  if (const wb::Array* perRadio = value->asArray()) number = perRadio->at(0);
  if (!number || !number->asNumber()) {
    WB_LOG(topo_clients, kLogLevelWarning, "### radio setting '%s' is no number, skipped\n", code);
    return false;
  }
  *out = number->asNumber()->int64Value();
  return true;
}

// Accepts a number or a boolean. Text such as "1" counts as false.
bool _IsNonZeroNumber(const Value* value) {
  if (!value) return false;
  if (const wb::Number* number = value->asNumber()) return number->doubleValue() != 0;
  if (const wb::Boolean* flag = value->asBoolean()) return flag->value();
  return false;
}

}  // namespace

// --- Device records ---

void TopoDeviceRecords::merge(const wb::Array* records) {
  if (!records) return;
  for (const wb::ValuePtr& item : records->items()) {
    const Dictionary* record = item->asDictionary();
    const wb::String* addresses = record ? _String(record->get("addrsV4")) : nullptr;
    // The address text is the key of the table, so a record without it can't be stored.
    if (!addresses) continue;
    Ref<Dictionary>& kept = m_byAddress[addresses->str()];
    if (!kept) kept = Dictionary::create();
    // Merges key by key: a new value replaces the old, and keys missing from the new record stay.
    // {name: A, model: M} followed by {name: B} leaves name B and model M.
    for (const Dictionary::Entry& entry : *record) kept->set(entry.key, entry.value);
  }
}

// The record stays owned by the table. The whole "addrsV4" text must match.
const Dictionary* TopoDeviceRecords::find(const std::string& addrsV4) const {
  const auto found = m_byAddress.find(addrsV4);
  return found == m_byAddress.end() ? nullptr : found->second.get();
}

// The list shares the records with the table, so a change to one shows in both.
std::vector<Ref<Dictionary>> TopoDeviceRecords::all() const {
  std::vector<Ref<Dictionary>> records;
  for (const auto& [key, record] : m_byAddress) records.push_back(record);
  return records;
}

// --- PHY mode ---

Ref<Dictionary> generateMissingPHYInfoForWirelessClientFromNode(const Dictionary* station, TopoWaveboxDeviceNode& node,
                                                                TopoStationReader& reader) {
  if (!station) return nullptr;
  // A station that already names its mode is returned itself, not as a copy. Otherwise a copy is
  // completed, and the list it came from stays as it was.
  if (station->get("phy_mode")) return Ref<Dictionary>::retain(const_cast<Dictionary*>(station));
  Ref<Dictionary> completed = _MutableCopy(station);
  int64_t channel = 0;
  // Without a channel, or without rates below, the copy goes back with no "phy_mode" and the
  // caller leaves that field alone.
  if (!_RadioNumber(reader, node, "raCh", &channel)) return completed;
  const wb::String* rates = _String(completed->get("rates"));
  if (!rates) return completed;
  const bool n = _IsNonZeroNumber(completed->get("htcaps"));
  const bool b = rates->view().find("1(b)") != std::string_view::npos;
  // Channels above 14 lie outside the 2.4 GHz band and give an "a" mode, where the "1(b)" text
  // plays no part. Channel 36 with non-zero "htcaps" gives 802.11a/n; channel 6 with zero "htcaps"
  // and "1(b)" among the rates gives 802.11b/g.
  const char* mode = channel > 14 ? (n ? "802.11a/n" : "802.11a")
                     : n          ? (b ? "802.11b/g/n" : "802.11g/n")
                                  : (b ? "802.11b/g" : "802.11g");
  completed->set("phy_mode", wb::MakeString(mode));
  return completed;
}

// --- Addresses ---

void getIPv4AddressForMACAddressWithClientInfo(const TopoClientSources& sources, const std::string& mac,
                                               Dictionary* client) {
  uint8_t bytes[6];
  uint64_t address = 0;
  if (!TopoMAC_Parse(mac, &address)) return;
  // Unpacks from the low end: the lowest eight bits go to bytes[5], the highest to bytes[0].
  // 0x001122334401 becomes 00 11 22 33 44 01.
  for (int i = 5; i >= 0; --i, address >>= 8) bytes[i] = static_cast<uint8_t>(address);
  Ref<wb::Array> addresses;
  if (ARPTable_CopyIPv4AddressesForMAC(bytes, &addresses) == kMXPStatus_NoError) {
    // Takes the first address, and only when it is text.
    if (addresses && addresses->at(0) && addresses->at(0)->asString()) client->set("addr", _Retained(addresses->at(0)));
  } else if (sources.seekInfoForMACAddress) {
    // Asked for only when the table lookup fails. A lookup that succeeds without a usable address
    // starts no search.
    sources.seekInfoForMACAddress(mac);
  }
}

// Fills "addr6" from the neighbor table. Unlike the IPv4 lookup it starts no search on failure;
// the client just stays without the field.
void getIPv6ddressForMACAddressWithClientInfo(const std::string& mac, Dictionary* client) {
  uint8_t bytes[6];
  uint64_t address = 0;
  if (!TopoMAC_Parse(mac, &address)) return;
  for (int i = 5; i >= 0; --i, address >>= 8) bytes[i] = static_cast<uint8_t>(address);
  Ref<wb::Array> addresses;
  if (NeighborTable_CopyIPv6AddressesForMAC(bytes, &addresses) == kMXPStatus_NoError && addresses &&
      addresses->at(0) && addresses->at(0)->asString()) {
    client->set("addr6", _Retained(addresses->at(0)));
  }
}

// --- Leases and records ---

void updateClientListUsingDHCPInfoForBase(const TopoClientSources& sources, Dictionary* clients) {
  WB_LOG(topo_clients, kLogLevelTrace, "updateClientListUsingDHCPInfo\n");
  // With no client to match, the gateways' leases need not be read.
  if (!clients || clients->empty()) return;
  for (const auto& [key, gateway] : sources.gateways) {
    if (!gateway || gateway->configReadStatus() != kTopoConfigRead_OK) continue;
    wb::ValuePtr leases;
    // A gateway whose leases can't be read is passed over, so the others still contribute.
    if (sources.reader.copyValueForBSSetting(*gateway, MXPCode("dhSL"), &leases) != kMXPStatus_NoError || !leases) {
      continue;
    }
    const Dictionary* table = leases->asDictionary();
    const wb::Array* leaseArray = table && table->get("leases") ? table->get("leases")->asArray() : nullptr;
    if (!leaseArray) {
      WB_LOG(topo_clients, kLogLevelWarning, "### 'dhSL' of %s holds no lease array, skipped\n", key.c_str());
      continue;
    }
    WB_LOG(topo_clients, kLogLevelTrace, "leaseArray of %zu\n", leaseArray->count());
    for (const wb::ValuePtr& item : leaseArray->items()) {
      const Dictionary* lease = item->asDictionary();
      const wb::String* mac = lease ? _String(lease->get("macAddress")) : nullptr;
      if (!mac) continue;
      WB_LOG(topo_clients, kLogLevelChatty, "processing DHCP client %s\n", mac->str().c_str());
      Value* listed = clients->get(mac->view());
      Dictionary* client = listed ? listed->asDictionary() : nullptr;
      // Leases add detail to clients already listed and never add a client: a lease may belong to
      // a device that is not connected to this station.
      if (!client) continue;
      WB_LOG(topo_clients, kLogLevelChatty, "found client %s in %s DHCP list\n", mac->str().c_str(), key.c_str());
      if (sources.stations.isBaseStation(mac->view())) {
        WB_LOG(topo_clients, kLogLevelChatty, "it's a base station, skipping\n");
        continue;
      }
      client->set("type", wb::MakeString("sta"));
      client->set("macAddress", _Retained(mac));
      // Replaces an earlier name, so when two gateways hold a lease for the same client, the one
      // visited later wins. A lease without a name keeps the earlier one.
      if (const wb::String* name = _String(lease->get("hostname"))) client->set("hostname", _Retained(name));
      if (const wb::String* address = _String(lease->get("ipAddress"))) client->set("addr", _Retained(address));
    }
  }
}

void updateClientListUsingNetworkInfoForBase(const TopoClientSources& sources, Dictionary* clients) {
  WB_LOG(topo_clients, kLogLevelTrace, "updateClientListUsingNetworkInfo\n");
  if (!clients) return;
  // The loop changes the client dictionaries and not the table itself, so the iteration stays
  // valid.
  for (const Dictionary::Entry& entry : *clients) {
    Dictionary* client = entry.value->asDictionary();
    const wb::String* address = client ? _String(client->get("addr")) : nullptr;
    const Dictionary* record = address ? sources.records.find(address->str()) : nullptr;
    if (!record) continue;
    if (const wb::String* model = _String(record->get("model"))) client->set("model", _Retained(model));
    // Runs after the lease step in processBaseStationClientsForNode, so the device's own name
    // replaces the host name from the lease.
    if (const wb::String* name = _String(record->get("name"))) client->set("hostname", _Retained(name));
  }
}

// --- The list ---

void processBaseStationClientsForNode(const TopoClientSources& sources,
                                      const std::shared_ptr<TopoWaveboxDeviceNode>& node) {
  // A node without a parent is not attached to the tree and has no connection to update.
  if (!node || node->configReadStatus() != kTopoConfigRead_OK || !node->parent()) return;
  WB_LOG(topo_clients, kLogLevelTrace, "examining clients for %s\n", node->description().c_str());
  // Starts from the previous list, so a client that is still connected keeps the address and name
  // found earlier.
  Ref<Dictionary> clients = _MutableCopy(node->connectedClients().get());
  wb::ValuePtr stationLists;
  // Returning here, or at the type check below, leaves the node's list untouched, since just the
  // copy exists so far. A failed read must not look like a station without clients.
  if (sources.reader.copyValueForBSSetting(*node, MXPCode("raSL"), &stationLists) != kMXPStatus_NoError) return;
  if (stationLists && !stationLists->asDictionary()) {
    WB_LOG(topo_clients, kLogLevelWarning, "### 'raSL' is no dictionary, kept the clients\n");
    return;
  }
  Ref<Dictionary> flattened =
      getFlattenedAndLocalizedRadioStationListForNode(stationLists ? stationLists->asDictionary() : nullptr, *node);
  // An empty list runs through the same steps. Nothing gets marked, so the earlier clients are
  // dropped.
  if (!flattened) flattened = Dictionary::create();
  for (const Dictionary::Entry& entry : *flattened) {
    const wb::String* mac = _String(entry.key.get());
    const Dictionary* listed = entry.value->asDictionary();
    if (!mac || !listed) continue;
    WB_LOG(topo_clients, kLogLevelChatty, "processing wireless client %s\n", mac->str().c_str());
    const Ref<Dictionary> station = generateMissingPHYInfoForWirelessClientFromNode(listed, *node, sources.reader);
    if (const auto base = sources.stations.find(mac->view())) {
      WB_LOG(topo_clients, kLogLevelChatty, "it's a base station (%s), updating connection stats\n",
             base->description().c_str());
      const int32_t role = node->wifiRole();
      // With role 3 the statistics go upstream on the connection above this node; with role 1 they
      // go downstream on the connection above the other base station. Other roles have no holder,
      // and the cast also rejects a parent that is not a connection.
      const TopoNodePtr holder = role == 3 ? node->parent() : role == 1 ? base->parent() : nullptr;
      if (auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(holder)) {
        if (role == 3) connection->setUpstreamConnectionInfo(station.get());
        else connection->setDownstreamConnectionInfo(station.get());
      }
      // Leaves the entry unmarked, so a device listed as a client before it was known as a base
      // station is dropped below.
      continue;
    }
    Value* known = clients->get(mac->view());
    Ref<Dictionary> client = known && known->asDictionary() ? Ref<Dictionary>::retain(known->asDictionary()) : nullptr;
    if (!client) {
      WB_LOG(topo_clients, kLogLevelChatty, "client is new\n");
      client = Dictionary::create();
    }
    // The mark separates clients in the current radio list from those left over from the previous
    // one.
    client->set("updated", wb::MakeBoolean(true));
    client->set("medium", wb::MakeString("WiFi"));
    client->set("type", wb::MakeString("sta"));
    client->set("macAddress", _Retained(mac));
    // Signal strength and bars are set together, so they always come from the same reading.
    // Without a number both keep their earlier values.
    if (const Value* rssi = station->get("rssi_local"); rssi && rssi->asNumber()) {
      client->set("rssi", _Retained(rssi));
      client->set("quality",
                  wb::MakeNumber(WiFiUtils::barsForRSSI(static_cast<int32_t>(rssi->asNumber()->int64Value()))));
    }
    _CopyIfPresent(station.get(), "noise", client.get(), "noise");
    _CopyIfPresent(station.get(), "txrate_local", client.get(), "txrate");
    _CopyIfPresent(station.get(), "guest", client.get(), "guest");
    _CopyIfPresent(station.get(), "phy_mode", client.get(), "phy_mode");
    // Needed for a new client; for a known one it stores the same dictionary again.
    clients->set(entry.key, client);
  }
  updateClientListUsingDHCPInfoForBase(sources, clients.get());
  // Finds records by "addr", which the lease step may have just set, so it has to come second.
  updateClientListUsingNetworkInfoForBase(sources, clients.get());
  // The keys are collected first and removed after the loop, because removing entries during the
  // iteration would disturb it.
  std::vector<wb::ValuePtr> gone;
  for (const Dictionary::Entry& entry : *clients) {
    Dictionary* client = entry.value->asDictionary();
    if (!client || !client->get("updated")) {
      gone.push_back(entry.key);
      continue;
    }
    // The mark must not reach the stored list: it would still be there on the next pass and keep a
    // client that has left.
    client->remove("updated");
    const std::string mac = _Text(entry.key.get());
    // A lease or earlier address has priority; the ARP table is asked only without one. This comes
    // before the name search below, which can then use the address just found.
    if (!client->get("addr")) getIPv4AddressForMACAddressWithClientInfo(sources, mac, client);
    if (!client->get("addr6")) getIPv6ddressForMACAddressWithClientInfo(mac, client);
    const wb::String* address = _String(client->get("addr"));
    if (!client->get("hostname") && address && sources.seekInfoForIPv4Address) {
      sources.seekInfoForIPv4Address(address->str());
    }
  }
  for (const wb::ValuePtr& key : gone) clients->remove(*key);
  // The node gets the table once it is complete, with marks and departed clients gone.
  node->setConnectedClients(clients.get());
}

void recursivelyUpdateChildClientLists(const TopoClientSources& sources, const TopoNodePtr& node) {
  if (!node) return;
  for (const TopoNodePtr& connection : node->children()) {
    // Goes from a node through its connections to the base stations behind them. A connection
    // without exactly one child is skipped together with everything below it.
    if (!std::dynamic_pointer_cast<TopoDeviceConnectionNode>(connection) || connection->numberOfChildren() != 1) {
      continue;
    }
    const auto base = std::dynamic_pointer_cast<TopoWaveboxDeviceNode>(connection->childAtIndex(0));
    if (!base) continue;
    // Goes down before the empty check below, so a station without clients doesn't keep those
    // beneath it from being updated.
    recursivelyUpdateChildClientLists(sources, base);
    const Ref<Dictionary> current = base->connectedClients();
    if (!current || current->empty()) continue;
    // Works on a copy and stores it afterwards, so the list the node holds is not changed while
    // leases are applied.
    Ref<Dictionary> copy = _MutableCopy(current.get());
    updateClientListUsingDHCPInfoForBase(sources, copy.get());
    base->setConnectedClients(copy.get());
  }
}
