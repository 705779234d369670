/*
 * Answers which values a setting can take: fixed number lists, values allowed by the device model,
 * names of scanned networks, and rows describing connected clients. Ordinary keys are turned into
 * a device-model path, the device is asked for its allowed values, and these are reduced to plain
 * numbers. Client rows work in steps: a row carries a small dictionary with an ID and a hardware
 * address, and passing it back yields the rows one level deeper. Lists built here are frozen
 * before they are handed out. Not-found is an ordinary answer, so the logging wrappers report only
 * other failures.
 */
#include "settings/settings_possible_values.h"

#include "core/text/ip_address_text.h"
#include "core/values/cf_typed_value.h"
#include "core/wifi/wifi_scan_info.h"
#include "core/wifi/wifi_utils_bridge.h"
#include "device/bsref/bs_dhcp_portmap.h"
#include "device/bsref/bs_radios.h"
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_radios.h"
#include "settings/settings_context_internal.h"
#include "settings/settings_setting_keys.h"
#include "settings/settings_values.h"

#include <QString>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

using wb::Array;
using wb::Dictionary;
using wb::Ref;
using wb::ValuePtr;

namespace {

// Keys of a client-list row.
constexpr char kRowKey_SubPropertyInfo[] = "subPropertyInfo";
constexpr char kInfoKey_SubPropID[] = "subPropID";
// Written by _SubPropertyInfo and read back by _CopyClientDetails. It differs from "macAddress",
// the field inside a client's own dictionary.
constexpr char kInfoKey_MACAddress[] = "macAddr";

// The menu separator of the device model's lists.
constexpr int64_t kGroupDivider = 8888;

// Returns the status it was given, so a caller can log and return in one statement.
MXPStatus _Fail(const char* what, const char* key, MXPStatus status) {
  WB_LOG(settings_protocol, kLogLevelWarning, "### %s %s: %d\n", what, key ? key : "(none)", status);
  return status;
}

// The order of the arguments is the order in which the choices are offered, which is why some
// callers pass {1, 0} or {2, 1}.
Ref<Array> _IntegerList(std::initializer_list<int64_t> values) {
  Ref<Array> list = Array::create(true, values.size());
  for (int64_t value : values) list->append(wb::MakeNumber(value));
  list->freeze();
  return list;
}

// The "type" of every predefined port-mapping service, in table order.
MXPStatus _CopyFirewallServiceTypes(Ref<Array>* outValues) {
  Ref<Array> services = BSSettings_CopySharedFirewallServices();
  if (!services) return kMXPStatus_NoMemory;
  Ref<Array> types = Array::create(true, services->count());
  for (const ValuePtr& service : *services) {
    const Dictionary* record = service ? service->asDictionary() : nullptr;
    const wb::Value* type = record ? record->get("type") : nullptr;
    // One record without a type fails the whole list. Skipping it would shift the later types away
    // from their places in the service table.
    if (!type) return kMXPStatus_NoMemory;
    types->append(ValuePtr::retain(const_cast<wb::Value*>(type)));
  }
  types->freeze();
  *outValues = std::move(types);
  return kMXPStatus_NoError;
}

// The values of one field of a setting's list entries.
MXPStatus _CopyFieldValues(std::string_view key, std::string_view field, Ref<Array>* outValues) {
  // The key only selects the kind of list; the field selects the values. The day values further
  // down are sums of single-day bits: 31 is 1+2+4+8+16, 96 is 32+64, and 127 is both together.
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  const bool firewall = code == MXPCode("6fwl") || code == MXPCode("bsFE") || code == MXPCode("fire");
  if (firewall && field == "allowAll") {
    *outValues = _IntegerList({0, 1});
  } else if (firewall && field == "firewallEntryIsIPv6") {
    *outValues = _IntegerList({1, 0});
  } else if (firewall && (field == "type" || field == "description")) {
    // Both fields offer the service types, so "description" gets the same list as "type" and not a
    // list of texts.
    return _CopyFirewallServiceTypes(outValues);
  } else if (code == MXPCode("DRes") && field == "type") {
    *outValues = _IntegerList({2, 1});
  } else if (code == MXPCode("usrd") && field == "fileSharingAccess") {
    *outValues = _IntegerList({0, 1, 2});
  } else if (key == "wirelessAccessTimes" && field == "timedesc.day") {
    // No day, each single day, then Monday to Friday, the weekend and every day.
    *outValues = _IntegerList({0, 1, 2, 4, 8, 16, 32, 64, 31, 96, 127});
  } else {
    return kMXPStatus_NotFound;
  }
  return kMXPStatus_NoError;
}

// "WiFi.radios.[<index>].<code>", "[*]" for a negative index; empty when it does not fit.
std::string _RadioKeyPath(int radioIndex, MXPPropertyCode code) {
  // A path such as "WiFi.radios.[*].bsNM" has 20 characters and needs 21 bytes with its
  // terminator. A one-digit index takes the same room as the star. The zero fill makes the result
  // an empty string when nothing is written.
  char path[21] = {};
  BSBuildRadioKeyPath(path, sizeof(path), radioIndex, code);
  return path;
}

// The band-specific keys: the property they stand for and their band.
struct BandKey {
  std::string_view key;
  MXPPropertyCode code;
  bool fiveGHz;
};
constexpr std::array<BandKey, 4> kBandKeys = {{
    {"80211Mode5GHz", MXPCode("raMd"), true},
    {"80211Mode2_4GHz", MXPCode("raMd"), false},
    {"radioChannel5GHz", MXPCode("bsRC"), true},
    {"radioChannel2_4GHz", MXPCode("bsRC"), false},
}};

// The device-model path whose allowed values a key offers, with its code;
// an empty path for a key that has none.
struct AllowedPath {
  std::string path;
  // Zero means the key stands for no property. A code with an empty path means that the path could
  // not be built, and _CopyPossibleValues reports the two cases differently.
  MXPPropertyCode code = 0;
};

AllowedPath _AllowedPath(BSRef target, std::string_view key) {
  // Band keys are matched by their full name before the general lookup, because their path must be
  // built from the property they stand for and not from the key.
  for (const BandKey& band : kBandKeys) {
    if (band.key != key) continue;
    // Stays -1 on a device without "sbDB", which makes the path cover all radios. With "sbDB" and
    // the 5 GHz radio at index 1, "radioChannel5GHz" becomes "WiFi.radios.[1].bsRC"; without it,
    // "WiFi.radios.[*].bsRC".
    int radioIndex = -1;
    if (BSHasFeature(target, MXPCode("sbDB"))) {
      radioIndex = band.fiveGHz ? BSGet5GHzRadioIndex(target) : BSGet24GHzRadioIndex(target);
    }
    return {_RadioKeyPath(radioIndex, band.code), band.code};
  }
  const MXPPropertyCode code = SettingKey_GetPropertyCode(key);
  if (!code) return {};
  // A radio property given by its bare code names no radio, so it too gets the path with the star.
  // Other keys already are their own path.
  if (BSIsRadioPropertyCode(code)) return {_RadioKeyPath(-1, code), code};
  return {std::string(key), code};
}

// The networks a device in network mode "bsNM" may join or extend.
MXPStatus _CopyNetworkNameChoices(SettingsContextRef context, Ref<Array>* outValues) {
  BSRef target = SettingsContext_GetTarget(context);
  int32_t networkMode = 0;
  const std::string path = _RadioKeyPath(-1, MXPCode("bsNM"));
  const MXPStatus status = BSGetPropertyInt(target, path.c_str(), &networkMode);
  if (status != kMXPStatus_NoError) return status;
  // Only mode 20 asks for networks to extend; every other mode lists networks to join. The choice
  // matters because extending filters out more networks, as _IgnoreOptions shows.
  const uint32_t mode = networkMode == 20 ? kSettingsScannedNetworks_Extend : kSettingsScannedNetworks_Join;
  // This goes through the public function, which logs its own failures, so a failed scan is logged
  // there and once more for the key.
  return SettingsContext_CopyScannedNetworks(context, mode, outValues, nullptr);
}

MXPStatus _CopyPossibleValues(SettingsContextRef context, const char* key, const char* metadataKey,
                              bool includeHidden, Ref<Array>* outValues) {
  if (!context || !key || !outValues) return kMXPStatus_BadArgument;
  // Cleared before any work, so a caller never finds an earlier list in place after a failure.
  outValues->reset();
  const std::string_view name = key;
  // A metadata key asks about one field of a list entry. Those lists are fixed or shared, so
  // neither the device nor includeHidden plays a part.
  if (metadataKey) return _CopyFieldValues(name, metadataKey, outValues);
  if (name == "DHCPRange.selector" || name == "DHCPGuestRange.selector") {
    *outValues = _IntegerList({0, 1, 2});
    return kMXPStatus_NoError;
  }
  if (name == "raNm.choose") return _CopyNetworkNameChoices(context, outValues);

  BSRef target = SettingsContext_GetTarget(context);
  const AllowedPath allowed = _AllowedPath(target, name);
  // No code means the key simply has no list, which is not logged. A code without a path is a real
  // failure.
  if (!allowed.code) return kMXPStatus_NotFound;
  if (allowed.path.empty()) return kMXPStatus_NoMemory;
  // The channel menus always offer every channel the device allows.
  if (allowed.code == MXPCode("bsRC")) includeHidden = true;
  Ref<Array> values;
  const MXPStatus status = BSCopyAllowedValues(target, allowed.path.c_str(), &values, includeHidden);
  if (status != kMXPStatus_NoError) return status;
  if (!values) return kMXPStatus_NotFound;
  // The "bsTZ" list goes out just as the device model gave it. Other lists pass through
  // SettingsContext_CopyIntegerChoices, which fails on an entry that is not a number and drops the
  // dividers.
  if (allowed.code == MXPCode("bsTZ")) {
    *outValues = std::move(values);
    return kMXPStatus_NoError;
  }
  return SettingsContext_CopyIntegerChoices(values.get(), outValues);
}

// Scanned networks.

// The ignore options of the Wi-Fi layer for the device and the mode.
uint32_t _IgnoreOptions(BSRef target, uint32_t mode) {
  // Enterprise and guest networks are left out in both modes. The other bits are added to these,
  // so a device with "noLS" that extends a network filters by all four.
  uint32_t options = kWiFiIgnore_Enterprise | kWiFiIgnore_GuestNetwork;
  if (BSHasFeature(target, MXPCode("noLS"))) options |= kWiFiIgnore_LegacySecurity;
  if (mode == kSettingsScannedNetworks_Extend) options |= kWiFiIgnore_DWDSIncapable;
  return options;
}

// The length is passed along, so the text need not end in a null character. A null string gives an
// empty QString, which sorts before any other text.
QString _Text(const wb::String* text) {
  return text ? QString::fromUtf8(text->view().data(), static_cast<qsizetype>(text->size())) : QString();
}

// Texts that differ only in case count as equal, so the stable sorts that use this keep them in
// the order they came.
bool _LessNoCase(const wb::String* a, const wb::String* b) {
  return QString::compare(_Text(a), _Text(b), Qt::CaseInsensitive) < 0;
}

MXPStatus _CopyScannedNetworks(SettingsContextRef context, uint32_t mode, Ref<Array>* outNames,
                               Ref<Array>* outRecords) {
  // Either output may be null when the caller wants only the other, but not both.
  if (!context || (!outNames && !outRecords)) return kMXPStatus_BadArgument;
  BSRef target = SettingsContext_GetTarget(context);
  Ref<Array> scan;
  MXPStatus status = BSSettings_CopyWirelessScanResults(target, &scan);
  // Having no scan results is folded into not-found, so it is passed on without a log entry.
  if (status == kMXPStatus_NotFound || status == kMXPStatus_Absent) return kMXPStatus_NotFound;
  if (status != kMXPStatus_NoError) return status;
  if (!scan) return kMXPStatus_NoMemory;

  // The grouping is made aside and then replaces the cache whole, so that a
  // settings copy on another thread never sees it half-built.
  Ref<Dictionary> groups = Dictionary::create();
  // The grouping call needs a place for records that belong to no group. Only the groups are kept.
  Ref<Array> ungrouped = Array::create();
  status = BSSettings_GroupScanResultsByDevice(scan.get(), ungrouped.get(), groups.get());
  // Returning here leaves the previous grouping in the cache untouched.
  if (status != kMXPStatus_NoError) return status;
  {
    // The lock covers only the swap, so other threads do not wait for the grouping work. The cache
    // is replaced even if the filter below leaves no network to offer.
    std::lock_guard<std::mutex> lock(context->lock);
    context->scanGroupingCache = std::move(groups);
  }

  const uint32_t options = _IgnoreOptions(target, mode);
  // These pointers borrow from the scan records, so the scan must stay alive until the names are
  // retained in the sorted array.
  std::vector<const wb::String*> names;
  Ref<Array> records = Array::create(true, scan->count());
  for (const ValuePtr& item : *scan) {
    const Dictionary* record = item ? item->asDictionary() : nullptr;
    const wb::String* name = record ? WiFiUtilsBridge_ScanInfoNetworkName(record) : nullptr;
    if (!name || name->empty()) continue;
    // Names are compared exactly, so "Home" and "home" are both listed. An ignored record does not
    // enter its name here, so a later acceptable record of the same name can still be listed.
    const bool listed = std::any_of(names.begin(), names.end(),
                                    [&](const wb::String* other) { return other->view() == name->view(); });
    if (listed || WiFiUtilsBridge_NetworkShouldBeIgnored(record, options)) continue;
    names.push_back(name);
    records->append(item);
  }
  // A scan in which every network was nameless or ignored counts as not found, the same as no
  // scan.
  if (names.empty()) return kMXPStatus_NotFound;
  if (outNames) {
    // Only the names are sorted. The records keep the order of the scan, so an index into one list
    // does not fit the other.
    std::stable_sort(names.begin(), names.end(), _LessNoCase);
    Ref<Array> sorted = Array::create(true, names.size());
    for (const wb::String* name : names) sorted->append(ValuePtr::retain(const_cast<wb::String*>(name)));
    sorted->freeze();
    *outNames = std::move(sorted);
  }
  if (outRecords) {
    records->freeze();
    *outRecords = std::move(records);
  }
  return kMXPStatus_NoError;
}

// Client rows.

ValuePtr _Retained(const wb::Value* value) { return ValuePtr::retain(const_cast<wb::Value*>(value)); }

// Missing, non-text and empty fields all give null, which lets ConnectedClients_AppendRow fall
// through to its next choice with a single test. The text still belongs to the client.
const wb::String* _NonEmptyText(const Dictionary* client, const char* field) {
  const wb::Value* value = client ? client->get(field) : nullptr;
  const wb::String* text = value ? value->asString() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

// Builds what a row passes back through SettingsContext_CopyPossibleSubpropertyValues: the ID
// chooses the kind of rows and the address chooses the client.
Ref<Dictionary> _SubPropertyInfo(const char* id, const wb::Value* macAddress) {
  Ref<Dictionary> info = Dictionary::create(true, 2);
  info->set(kInfoKey_SubPropID, wb::MakeString(id));
  info->set(kInfoKey_MACAddress, _Retained(macAddress));
  info->freeze();
  return info;
}

Ref<Dictionary> _Row(ValuePtr label, ValuePtr value, int64_t uiType, const char* formatKey,
                     Ref<Dictionary> subPropertyInfo) {
  // Room for five entries: three that are always set and two that are left out when their argument
  // is null.
  Ref<Dictionary> row = Dictionary::create(true, 5);
  row->set(kSettingsSettingKey_LabelKey, std::move(label));
  row->set(kSettingsSettingKey_Value, std::move(value));
  row->set(kSettingsSettingKey_UIType, wb::MakeNumber(uiType));
  if (formatKey) row->set(kSettingsSettingKey_ValueFormatKey, wb::MakeString(formatKey));
  if (subPropertyInfo) row->set(kRowKey_SubPropertyInfo, std::move(subPropertyInfo));
  row->freeze();
  return row;
}

// A client's row in the list it belongs to: named clients, clients known
// by address, and clients known only by their hardware address.
struct ClientRow {
  Ref<Dictionary> row;
  // Borrowed, and used only for sorting. It is null when the client has no usable text and its key
  // is not text either, so the comparisons must accept null.
  const wb::String* label;
};
struct ClientRows {
  // Kept apart because the addresses are sorted by a different rule, and because the groups follow
  // one another in the final list.
  std::vector<ClientRow> named, addressed, hardware;
};

void ConnectedClients_AppendRow(const wb::Value* macKey, const Dictionary* client, ClientRows* rows) {
  std::vector<ClientRow>* list = &rows->hardware;
  const wb::String* label = _NonEmptyText(client, "hostname");
  if (label) {
    list = &rows->named;
  } else if ((label = _NonEmptyText(client, "addr"))) {
    list = &rows->addressed;
  } else if (!(label = _NonEmptyText(client, "macAddress"))) {
    label = macKey->asString();
  }
  int64_t guest = 0;
  const wb::Value* guestValue = client ? client->get("guest") : nullptr;
  // A guest value that is missing or cannot be read as a number means the client is no guest; it
  // does not fail the list.
  const bool isGuest = guestValue && CFGetInt64(guestValue, &guest) == kMXPStatus_NoError && guest != 0;
  ValuePtr labelValue = label ? _Retained(label) : _Retained(macKey);
  // The row passes on the dictionary key and not the client's "macAddress" field, because
  // _CopyClientDetails finds the client again by that key.
  list->push_back({_Row(std::move(labelValue), wb::MakeString(""), 16, isGuest ? "guestLabel" : "",
                        _SubPropertyInfo("connectedClientInfo", macKey)),
                   label});
}

bool ConnectedClients_CompareLabels(const ClientRow& a, const ClientRow& b) { return _LessNoCase(a.label, b.label); }

// A label's IPv4 address when the whole label is one.
std::optional<uint32_t> _LabelAddress(const wb::String* label) {
  if (!label || label->size() > 15) return std::nullopt;
  char text[16] = {};
  label->view().copy(text, label->size());
  uint32_t address = 0;
  const char* end = nullptr;
  // Parsing must also stop at the end of the text, so a label that merely begins with an address
  // is not taken for one. Ports and prefixes are refused by the flags.
  if (StringToIPv4Address(text, kStringToIPFlag_NoPort | kStringToIPFlag_NoPrefix, &address, nullptr, nullptr,
                          nullptr, &end) != kMXPStatus_NoError ||
      !end || *end != '\0') {
    return std::nullopt;
  }
  return address;
}

// Addresses by their octets in order; labels that are not addresses after
// them, by text.
bool ConnectedClients_CompareAddresses(const ClientRow& a, const ClientRow& b) {
  const std::optional<uint32_t> first = _LabelAddress(a.label);
  const std::optional<uint32_t> second = _LabelAddress(b.label);
  if (first && second) return *first < second;
  // Exactly one of the two is an address here, and it goes first. This keeps the order consistent,
  // as the sort requires.
  if (first || second) return first.has_value();
  return (a.label ? a.label->view() : std::string_view()) < (b.label ? b.label->view() : std::string_view());
}

// The delegate's connected clients, keyed by hardware address.
MXPStatus _CopyConnectedClients(SettingsContextRef context, ValuePtr* outClients) {
  const MXPStatus status = SettingsContext_CopyDelegateValue(context, "connectedClients", outClients);
  if (status != kMXPStatus_NoError) return status;
  // Checking the type here lets both callers use asDictionary() on the result without testing it
  // again.
  return (*outClients)->asDictionary() ? kMXPStatus_NoError : kMXPStatus_ConversionFailed;
}

MXPStatus _CopyClientList(SettingsContextRef context, Ref<Array>* outRows) {
  ValuePtr clients;
  const MXPStatus status = _CopyConnectedClients(context, &clients);
  if (status != kMXPStatus_NoError) return status;
  // The rows hold labels borrowed from the clients, so that dictionary must outlive the sorting
  // below.
  ClientRows rows;
  for (const auto& entry : *clients->asDictionary()) {
    ConnectedClients_AppendRow(entry.key.get(), entry.value->asDictionary(), &rows);
  }
  std::stable_sort(rows.named.begin(), rows.named.end(), ConnectedClients_CompareLabels);
  std::stable_sort(rows.addressed.begin(), rows.addressed.end(), ConnectedClients_CompareAddresses);
  std::stable_sort(rows.hardware.begin(), rows.hardware.end(), ConnectedClients_CompareLabels);
  Ref<Array> list = Array::create(true, rows.named.size() + rows.addressed.size() + rows.hardware.size());
  for (const auto* group : {&rows.named, &rows.addressed, &rows.hardware}) {
    for (const ClientRow& row : *group) list->append(row.row);
  }
  list->freeze();
  *outRows = std::move(list);
  return kMXPStatus_NoError;
}

// The rows of one client's details.
struct DetailRow {
  // The key looked up in the client's dictionary. The label, type and format beside it describe
  // how the value is shown.
  const char* field;
  const char* label;
  int64_t uiType;
  const char* formatKey;
  const char* subPropID;  // the row opens further details
};
constexpr DetailRow kRow_Name = {"hostname", "connectedClient.name", 9, nullptr, nullptr};
// The only detail row that leads further: its ID brings up the rate, signal and PHY mode rows of
// the same client.
constexpr DetailRow kRow_Quality = {"quality", "connectionStats.Quality", 2, "connectionStats.Quality",
                                    "connectedClientConnectionQuality"};
constexpr DetailRow kRow_Rate = {"txrate", "DataRate", 15, "connectionStats.XmitSpeed.format", nullptr};
constexpr DetailRow kRow_Signal = {"rssi", "RSSI", 15, "connectionStats.SignalStrength.format", nullptr};
constexpr DetailRow kRow_PHYMode = {"phy_mode", "connectionStats.PHYMode", 9, nullptr, nullptr};
constexpr DetailRow kRow_Address = {"addr", "connectedClient.ipaddress", 9, nullptr, nullptr};
constexpr DetailRow kRow_HardwareAddress = {"macAddress", "connectedClient.hwaddress", 10, nullptr, nullptr};

// The table decides which rows appear and in what order. Fields the client lacks are skipped, so
// the call can succeed with fewer rows than the table, or with none.
MXPStatus _CopyClientDetails(SettingsContextRef context, const Dictionary* info,
                             std::initializer_list<const DetailRow*> table, Ref<Array>* outRows) {
  const wb::Value* macAddress = info->get(kInfoKey_MACAddress);
  if (!macAddress) return kMXPStatus_NotFound;
  ValuePtr clients;
  const MXPStatus status = _CopyConnectedClients(context, &clients);
  if (status != kMXPStatus_NoError) return status;
  const wb::Value* clientValue = clients->asDictionary()->get(*macAddress);
  // The client may have left since its row was made, so a missing key is not found and is not
  // logged.
  if (!clientValue) return kMXPStatus_NotFound;
  const Dictionary* client = clientValue->asDictionary();
  if (!client) return kMXPStatus_ConversionFailed;
  Ref<Array> rows = Array::create(true, table.size());
  for (const DetailRow* entry : table) {
    const wb::Value* value = client->get(entry->field);
    if (!value) continue;
    // A deep, immutable copy keeps the row as it is even if the delegate's client data changes
    // later.
    rows->append(_Row(wb::MakeString(entry->label), wb::ValueDeepCopy(value, wb::Mutability::Immutable),
                      entry->uiType, entry->formatKey,
                      entry->subPropID ? _SubPropertyInfo(entry->subPropID, macAddress) : nullptr));
  }
  rows->freeze();
  *outRows = std::move(rows);
  return kMXPStatus_NoError;
}

// The IDs form a chain. "connectedClientList" gives one row for each client, those rows carry
// "connectedClientInfo", and the quality row among the details carries
// "connectedClientConnectionQuality". An unknown ID is not found, while info without a text ID is
// a bad argument.
MXPStatus _CopyPossibleSubpropertyValues(SettingsContextRef context, const Dictionary* info, Ref<Array>* outRows) {
  if (!context || !info || !outRows) return kMXPStatus_BadArgument;
  outRows->reset();
  const wb::Value* idValue = info->get(kInfoKey_SubPropID);
  const wb::String* id = idValue ? idValue->asString() : nullptr;
  if (!id) return kMXPStatus_BadArgument;
  if (id->view() == "connectedClientList") return _CopyClientList(context, outRows);
  if (id->view() == "connectedClientInfo") {
    return _CopyClientDetails(
        context, info,
        {&kRow_Name, &kRow_Quality, &kRow_Rate, &kRow_Signal, &kRow_PHYMode, &kRow_Address, &kRow_HardwareAddress},
        outRows);
  }
  if (id->view() == "connectedClientConnectionQuality") {
    return _CopyClientDetails(context, info, {&kRow_Rate, &kRow_Signal, &kRow_PHYMode}, outRows);
  }
  return kMXPStatus_NotFound;
}

}  // namespace

MXPStatus SettingsContext_CopyPossibleValues(SettingsContextRef context, const char* key, const char* metadataKey,
                                             bool includeHidden, Ref<Array>* outValues) {
  const MXPStatus status = _CopyPossibleValues(context, key, metadataKey, includeHidden, outValues);
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return _Fail("possible values of", key, status);
  return status;
}

// Copies the numbers and drops the dividers, so {1, 8888, 36} becomes {1, 36}. One entry that is
// not a number fails the whole list, and a list of dividers alone is not found. The output is
// reset before the input is read, so it must not hold the only reference to the input.
MXPStatus SettingsContext_CopyIntegerChoices(const Array* values, Ref<Array>* outValues) {
  if (!values || !outValues) return kMXPStatus_BadArgument;
  outValues->reset();
  Ref<Array> choices = Array::create(true, values->count());
  for (const ValuePtr& value : *values) {
    int64_t number = 0;
    const MXPStatus status = CFGetInt64(value.get(), &number);
    if (status != kMXPStatus_NoError) return status;
    if (number != kGroupDivider) choices->append(wb::MakeNumber(number));
  }
  if (choices->empty()) return kMXPStatus_NotFound;
  choices->freeze();
  *outValues = std::move(choices);
  return kMXPStatus_NoError;
}

// Both outputs are written only on success and otherwise keep what they held, so a caller that
// reuses them must check the status. A successful call also renews the scan grouping of the
// context.
MXPStatus SettingsContext_CopyScannedNetworks(SettingsContextRef context, uint32_t mode, Ref<Array>* outNames,
                                              Ref<Array>* outRecords) {
  const MXPStatus status = _CopyScannedNetworks(context, mode, outNames, outRecords);
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return _Fail("scanned networks", "", status);
  return status;
}

MXPStatus SettingsContext_CopyPossibleSubpropertyValues(SettingsContextRef context, const Dictionary* info,
                                                        bool includeHidden, Ref<Array>* outRows) {
  (void)includeHidden;
  const MXPStatus status = _CopyPossibleSubpropertyValues(context, info, outRows);
  // An unknown ID or a client that has gone stays out of the log; a missing ID or client data of
  // the wrong type is logged.
  if (status != kMXPStatus_NoError && status != kMXPStatus_NotFound) return _Fail("client rows", "", status);
  return status;
}
