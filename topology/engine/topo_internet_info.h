#pragma once
// The Internet side of the topology: the host's view of its default router
// and name servers, the Internet node's data from the base station that
// routes to the Internet or else from the host, its "connected" flag, and
// the base station that is the host's default router. Engine queue only.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "topology/engine/topo_archive.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Key of the network signature read here beyond the network-configuration
// store's own (host/netconfig/netconfig_store.h).
inline constexpr char kTopoSignatureKey_RouterHardwareAddress[] = "IPv4.RouterHardwareAddress";

struct TopoRouterInfo {
  std::string routerIPv4Address;  // dotted
  std::string routerSubnetMask;   // dotted
  std::string routerMACAddress;   // upper-case, colon-separated; empty unless valid
  std::vector<std::string> dnsServers;
  std::string dnsDomainName;
};

// "key=value;key=value" as pairs, split at ';' and the first '='. The text
// is taken as it stands: no character of it has a meaning beyond the two
// separators. Pieces without '=' are skipped.
std::map<std::string, std::string> TopoNetwork_ParseSignature(std::string_view signature);

// Refreshes the router fields (cleared first) and, with an IPv4 dictionary,
// the name servers from a link status. True when the router's MAC and IPv4
// address are both known.
bool TopoRouterInfo_Refresh(const wb::Dictionary* linkStatus, TopoRouterInfo* info);

// A base station's answer to one setting code, as text.
using TopoBSSettingSource = std::function<MXPStatus(MXPPropertyCode code, std::string* outText)>;
// The source of a node's setup controller; empty without one.
TopoBSSettingSource TopoInternet_SettingSourceOf(const TopoWaveboxDeviceNode& base);

// The node's WAN address, mask, router, name servers and domain from a base
// station: an unparsable or failed answer leaves the field as it was.
void TopoInternet_SetStatsFromBase(TopoInternetNode& internet, const TopoBSSettingSource& source);
void TopoInternet_SetStatsFromSelf(TopoInternetNode& internet, const TopoRouterInfo& router);

enum class TopoInternetSource { Gateway, BaseStation, Host };
// Fills the node from the read gateways (a paused one is skipped; the
// primary NAT router ends the search), else from the first read base
// station, else from the host.
TopoInternetSource TopoInternet_UpdateStats(
    TopoInternetNode& internet, const TopoInfo& topo, const TopoRouterInfo& router,
    const std::function<TopoBSSettingSource(const TopoWaveboxDeviceNode&)>& sourceOf = TopoInternet_SettingSourceOf);

// Sets "connected" to `reachable`; true when that changed it (the engine
// then reports the node changed).
bool TopoInternet_SyncConnected(TopoInternetNode& internet, bool reachable);

// Whether the host's default router is this base station.
bool TopoInternet_IsDefaultRouter(const TopoRouterInfo& router, const TopoWaveboxDeviceNode& base);
// Makes the base station the network's router: its flags, both router
// tables, and a place right below the Internet node.
void TopoInternet_RecordAsRouter(TopoInfo& topo, const std::shared_ptr<TopoWaveboxDeviceNode>& base, int32_t medium);
