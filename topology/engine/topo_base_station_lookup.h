#pragma once
// Finding a base station of the topology by any of its MAC addresses, and
// the one name by which tree construction knows all of a base station's
// radios and ports (its WAN MAC). Addresses compare as six bytes, never as
// text; a record's addresses are read from its TXT data and only as text.
// Pure functions over a registry; its key order is the enumeration order.
#include "topology/engine/topo_archive.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <memory>
#include <string>

// The first station whose "waMA", "raMA" or "raM2" (in that order) is `mac`;
// null for an empty `mac` or no match.
std::shared_ptr<TopoWaveboxDeviceNode> TopoBaseStations_FindUsingMACAddress(const TopoStationsByMAC& stations,
                                                                            const std::string& mac);
bool TopoBaseStations_IsThisMACAddressABaseStation(const TopoStationsByMAC& stations, const std::string& mac);
// The station's "waMA" when `mac` belongs to one (`mac` itself when its record
// has none), else `mac`; normalized to upper-case colon form. Empty when the
// result is no MAC address.
std::string TopoBaseStations_NormalizeAddressForTopo(const TopoStationsByMAC& stations, const std::string& mac);
// `mac` is one of the node's record's "raMA", "raM2", "waMA", "laMA".
bool TopoBaseStations_IsMACAddressThisBase(const std::string& mac, const TopoWaveboxDeviceNode* base);
// "WAN", "2.4 GHz" or "5.0 GHz" for the first station that has `mac` as
// its "waMA", "raMA" or "raM2"; null for an empty `mac` or no match.
const char* TopoBaseStations_GetMACAddressSource(const TopoStationsByMAC& stations, const std::string& mac);
