#pragma once
// Reading a base station's own reports: the entry of one interface in its
// system-interfaces answer, and its radios' station lists flattened into one
// list by MAC address with the modes in the user's language. Plain
// functions over the values given; any thread.
#include "host/values/value.h"

class TopoWaveboxDeviceNode;

// The entry whose key is the interface name, or a dictionary of an entry's
// "interfaces" whose "name" is; the first in enumeration order; null.
const wb::Dictionary* findSystemInterfaceInfoForInterface(const wb::Dictionary* systemInterfaces,
                                                          const char* interfaceName);

// Interface name -> station list in, MAC address -> station out (mutable
// copies), with "KEY_PHYMODE" and "KEY_OPMODE" localized. A station
// interface that lists only its own access point contributes nothing; a
// MAC address is listed once, from the first interface enumerated.
wb::Ref<wb::Dictionary> getFlattenedAndLocalizedRadioStationListForNode(const wb::Dictionary* stationLists,
                                                                        const TopoWaveboxDeviceNode& node);
