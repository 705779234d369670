/*
 * Turns the station lists a base station reports per interface into one dictionary keyed by MAC
 * address. For each list the interface's own entry is looked up first, since its mode decides
 * whether the list counts; each accepted station is then deep-copied, given its display texts and
 * stored. The input is only read: the added keys go into the copies.
 */
#include "topology/nodes/topo_radio_stations.h"

#include "core/platform/localized_strings.h"
#include "core/platform/mutable_deep_copy.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <string>

namespace {

constexpr char kStringsTable[] = "WaveboxSettings";

// Compared as exact text, case included: the lower-case "sta" here is a station's mode, while the
// interface check further down looks for "STA".
constexpr std::pair<const char*, const char*> kOpmodeKeys[] = {
    {"legacy wds", "RadioSTAListOpmodeWDS"},
    {"dynamic wds", "RadioSTAListOpmodeDWDS"},
    {"sta", "RadioSTAListOpmodeSTA"},
    {"proxysta", "RadioSTAListOpmodePSTA"},
};

bool _TextEquals(const wb::Value* value, const char* text) {
  return value && value->asString() && value->asString()->view() == text;
}

// Without a phy_mode text no KEY_PHYMODE is added, and without an opmode no KEY_OPMODE. The
// phy_mode text is itself the lookup key, and stays as the display text if the table yields
// nothing.
void _Localize(wb::Dictionary& station) {
  if (const wb::Value* phyMode = station.get("phy_mode"); phyMode && phyMode->asString()) {
    wb::Ref<wb::String> text = LocString_FromTable(phyMode->asString()->str().c_str(), kStringsTable);
    if (text && !text->empty()) station.set("KEY_PHYMODE", text);
    else station.set("KEY_PHYMODE", wb::ValuePtr::retain(const_cast<wb::Value*>(phyMode)));
  }
  const wb::Value* opmode = station.get("opmode");
  if (!opmode) return;
  for (const auto& [mode, key] : kOpmodeKeys) {
    if (!_TextEquals(opmode, mode)) continue;
    station.set("KEY_OPMODE", LocString_FromTable(key, kStringsTable));
    return;
  }
  // An opmode that is present but not in the list, or not a string, gets an empty text, so the key
  // still exists.
  station.set("KEY_OPMODE", wb::MakeString(""));
}

}  // namespace

// The result points into systemInterfaces and is not retained, so the caller must keep that
// dictionary alive while using it.
const wb::Dictionary* findSystemInterfaceInfoForInterface(const wb::Dictionary* systemInterfaces,
                                                          const char* interfaceName) {
  if (!systemInterfaces || !interfaceName) return nullptr;
  for (const auto& entry : *systemInterfaces) {
    const wb::Dictionary* value = entry.value->asDictionary();
    if (!value) continue;
    if (_TextEquals(entry.key.get(), interfaceName)) return value;
    const wb::Value* interfaces = value->get("interfaces");
    if (!interfaces || !interfaces->asArray()) continue;
    for (const wb::ValuePtr& item : *interfaces->asArray()) {
      const wb::Dictionary* interface = item->asDictionary();
      if (interface && _TextEquals(interface->get("name"), interfaceName)) return interface;
    }
  }
  return nullptr;
}

wb::Ref<wb::Dictionary> getFlattenedAndLocalizedRadioStationListForNode(const wb::Dictionary* stationLists,
                                                                        const TopoWaveboxDeviceNode& node) {
  wb::Ref<wb::Dictionary> result = wb::Dictionary::create();
  if (!stationLists) return result;
  // Held for the whole loop because the interface entries found below point into it.
  const wb::Ref<wb::Dictionary> systemInterfaces = node.systemInterfaces();
  for (const auto& entry : *stationLists) {
    const wb::Array* stations = entry.value->asArray();
    if (!stations || stations->empty() || !entry.key->asString()) continue;
    const wb::Dictionary* interface =
        findSystemInterfaceInfoForInterface(systemInterfaces.get(), entry.key->asString()->str().c_str());
    // A station interface lists only the access point it is associated with.
    if (interface && _TextEquals(interface->get("opmode"), "STA") && stations->count() == 1) continue;
    for (const wb::ValuePtr& item : *stations) {
      const wb::Dictionary* station = item->asDictionary();
      const wb::Value* mac = station ? station->get("macAddress") : nullptr;
      if (!mac || !mac->asString() || MACAddressString_Check(mac->asString()->str().c_str()) != kMXPStatus_NoError ||
          result->get(*mac)) {
        continue;
      }
      // A repeated MAC address was already turned away above, so a later interface can't overwrite
      // the first station's entry.
      wb::Ref<wb::Dictionary> copy = mutableCopyDeep(station);
      if (!copy) continue;
      _Localize(*copy);
      result->set(wb::ValuePtr::retain(const_cast<wb::Value*>(mac)), copy);
    }
  }
  return result;
}
