/*
 * Resolves a MAC address to a registered station by walking the registry in key order and
 * comparing the address with those in each node's record. _Find does the search and tells which
 * address matched; the lookups by registry turn its answer into a node, a yes or no, a source name
 * or the station's WAN address. The registry's keys are not compared, so a station is found by
 * what its record says.
 */
#include "topology/engine/topo_base_station_lookup.h"

#include "core/platform/localized_strings.h"
#include "device/bsref/bs_settings.h"
#include "device/discovery/bs_utilities.h"

namespace {

// The record's address of one kind ("waMA", "raMA", "raM2") when it is
// text; device input of another type names no address.
enum class Which { WAN = 0, Radio = 1, SecondRadio = 2 };
const wb::String* _RecordMAC(const wb::Dictionary* record, Which which) {
  const wb::Value* value = which == Which::WAN     ? BSUtilities_GetWANMACAddress(record)
                           : which == Which::Radio ? BSUtilities_GetRadioMACAddress(record)
                                                   : BSUtilities_GetSecondRadioMACAddress(record);
  return value ? value->asString() : nullptr;
}

bool _Same(const wb::String* address, const wb::String& mac) {
  return address && BSSettings_MACAddressStringsEqual(address, &mac);
}

// The station and which of "waMA", "raMA", "raM2" matched (0, 1, 2).
std::shared_ptr<TopoWaveboxDeviceNode> _Find(const TopoStationsByMAC& stations, const std::string& mac,
                                             int* outWhich) {
  if (mac.empty()) return nullptr;
  const wb::Ref<wb::String> wanted = wb::String::create(mac);
  for (const auto& [key, node] : stations) {
    if (!node) continue;
    // Holds the record while the strings borrowed from it are compared.
    const wb::Ref<wb::Dictionary> record = node->info();
    // The numbers follow Which, and kSources below uses the same order. The WAN address is tried
    // first, so an address that a record holds as both "waMA" and "raMA" is reported as 0.
    for (int which = 0; which < 3; ++which) {
      if (_Same(_RecordMAC(record.get(), static_cast<Which>(which)), *wanted)) {
        if (outWhich) *outWhich = which;
        return node;
      }
    }
  }
  return nullptr;
}

std::string _Normalized(const std::string& mac) {
  const wb::Ref<wb::String> normalized = MACAddressString_Normalize(mac.c_str(), true);
  return normalized ? normalized->str() : std::string();
}

}  // namespace

std::shared_ptr<TopoWaveboxDeviceNode> TopoBaseStations_FindUsingMACAddress(const TopoStationsByMAC& stations,
                                                                            const std::string& mac) {
  return _Find(stations, mac, nullptr);
}

bool TopoBaseStations_IsThisMACAddressABaseStation(const TopoStationsByMAC& stations, const std::string& mac) {
  return _Find(stations, mac, nullptr) != nullptr;
}

std::string TopoBaseStations_NormalizeAddressForTopo(const TopoStationsByMAC& stations, const std::string& mac) {
  if (const auto node = _Find(stations, mac, nullptr)) {
    const wb::Ref<wb::Dictionary> record = node->info();
    // A station at WAN 02:30:00:00:00:00 and radio 02:30:00:00:00:01 gives the former for either
    // address. Without a WAN address the code falls through and normalizes the address asked for.
    if (const wb::String* wan = _RecordMAC(record.get(), Which::WAN)) return _Normalized(wan->str());
  }
  return _Normalized(mac);
}

bool TopoBaseStations_IsMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode* base) {
  if (!base) return false;
  const wb::Ref<wb::Dictionary> record = base->info();
  return record && BSUtilities_RecordHasMACAddress(record.get(), mac.c_str());
}

const char* TopoBaseStations_GetMACAddressSource(const TopoStationsByMAC& stations, const std::string& mac) {
  int which = -1;
  if (!_Find(stations, mac, &which)) return nullptr;
  static const char* const kSources[] = {"WAN", "2.4 GHz", "5.0 GHz"};
  // _Find sets the number whenever it returns a station, so the initial -1 never becomes an index.
  return kSources[which];
}
