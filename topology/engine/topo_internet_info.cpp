/*
 * Fills the topology's Internet node from a gateway, another base station or the host, and records
 * which station is the router. TopoRouterInfo_Refresh turns a link status into a TopoRouterInfo;
 * TopoInternet_UpdateStats falls back on it and TopoInternet_IsDefaultRouter compares its MAC, so
 * it has to be refreshed before either. Base station values come through a callable that answers
 * one setting code with text, which keeps the filling code independent of the setup controller.
 */
#include "topology/engine/topo_internet_info.h"

#include "core/log/log.h"
#include "core/net/network_link_manager.h"
#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "host/netconfig/netconfig_store.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/engine/topo_base_station_lookup.h"
#include "topology/nodes/topo_tree.h"

using wb::Dictionary;

WB_LOG_CATEGORY_DEFINE(topo_internet, "topo_internet", kLogLevelNotice, 0);

namespace {

constexpr size_t kMACBytes = 6;

// A null dictionary, a missing key and a value of another type all give null, so lookups can be
// chained without checks in between.
const Dictionary* DictIn(const Dictionary* dict, const char* key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

std::string TextIn(const Dictionary* dict, const char* key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? text->str() : std::string();
}

// Items that are not strings are dropped and later ones move up, so an index here need not match
// the index in the source array.
std::vector<std::string> TextsIn(const Dictionary* dict, const char* key) {
  std::vector<std::string> texts;
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  if (const wb::Array* array = value ? value->asArray() : nullptr) {
    for (const wb::ValuePtr& item : array->items()) {
      if (const wb::String* text = item->asString()) texts.push_back(text->str());
    }
  }
  return texts;
}

bool ParseIPv4(const std::string& text, uint32_t* out) {
  uint8_t bytes[4];
  const char* end = nullptr;
  if (text.empty() || IPv4Address_ParseDotted(text.c_str(), bytes, &end) != kMXPStatus_NoError || *end != '\0') {
    return false;
  }
  *out = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  return true;
}

// Upper-case colon form of a whole MAC text; empty when it is none.
std::string NormalizedMAC(const std::string& text) {
  uint8_t bytes[kMACBytes];
  if (!HardwareAddress_IsWholeText(text.data(), text.size(), kMACBytes) ||
      HardwareAddressFromString(text.data(), text.size(), kMACBytes, bytes) != kMXPStatus_NoError) {
    return {};
  }
  // Two digits and a separator for each byte, with the terminator in place of the last separator:
  // 3 * 6 = 18 for a text of 17 characters.
  char buffer[3 * kMACBytes];
  return HardwareAddressToCString(bytes, kMACBytes, buffer);
}

// The array reference takes exactly four characters and the terminator, so a literal of another
// length does not compile.
MXPPropertyCode Code(const char (&fourChars)[5]) { return FourCharCode_FromText(fourChars, 4); }

bool Answer(const TopoBSSettingSource& source, const char (&code)[5], std::string* out) {
  return source(Code(code), out) == kMXPStatus_NoError;
}

}  // namespace

std::map<std::string, std::string> TopoNetwork_ParseSignature(std::string_view signature) {
  std::map<std::string, std::string> pairs;
  while (!signature.empty()) {
    // Without a further ';' find returns npos, and the minimum turns it into the remaining length:
    // the last piece needs no separator.
    const size_t end = std::min(signature.find(';'), signature.size());
    const std::string_view piece = signature.substr(0, end);
    if (const size_t equals = piece.find('='); equals != std::string_view::npos) {
      // A key that occurs twice keeps its last value.
      pairs[std::string(piece.substr(0, equals))] = std::string(piece.substr(equals + 1));
    }
    // The last piece has no ';' to step over, and removing more than the size is undefined. In
    // "a=1;b=2" the first round has end 3 and removes 4; the second has end 3 of 3 and removes
    // min(4, 3) = 3, which ends the loop.
    signature.remove_prefix(std::min(end + 1, signature.size()));
  }
  return pairs;
}

bool TopoRouterInfo_Refresh(const Dictionary* linkStatus, TopoRouterInfo* info) {
  // The name servers and the domain are not cleared here. Without an IPv4 dictionary they keep
  // their earlier values; with one they are replaced, by empty ones if there is no DNS dictionary.
  info->routerIPv4Address.clear();
  info->routerSubnetMask.clear();
  info->routerMACAddress.clear();
  if (const Dictionary* ipv4 = DictIn(linkStatus, kNetworkLinkManager_LinkChangeKey_IPv4Dict)) {
    info->routerIPv4Address = TextIn(ipv4, wb::kNetConfigKey_Router);
    const auto signature = TopoNetwork_ParseSignature(TextIn(ipv4, wb::kNetConfigKey_NetworkSignature));
    // The field was cleared above, so a missing key and an invalid MAC both end as empty text and
    // make the result false.
    if (auto mac = signature.find(kTopoSignatureKey_RouterHardwareAddress); mac != signature.end()) {
      info->routerMACAddress = NormalizedMAC(mac->second);
    }
    const std::vector<std::string> masks = TextsIn(ipv4, wb::kNetConfigKey_SubnetMasks);
    if (!masks.empty()) info->routerSubnetMask = masks.front();
    const Dictionary* dns = DictIn(linkStatus, kNetworkLinkManager_LinkChangeKey_DNSDict);
    info->dnsServers = TextsIn(dns, wb::kNetConfigKey_ServerAddresses);
    info->dnsDomainName = TextIn(dns, wb::kNetConfigKey_DomainName);
  }
  WB_LOG(topo_internet, kLogLevelTrace, "_routerMACAddress = %s  _routerIPv4Address = %s  _routerSubnetMask = %s\n",
         info->routerMACAddress.c_str(), info->routerIPv4Address.c_str(), info->routerSubnetMask.c_str());
  return !info->routerMACAddress.empty() && !info->routerIPv4Address.empty();
}

TopoBSSettingSource TopoInternet_SettingSourceOf(const TopoWaveboxDeviceNode& base) {
  std::shared_ptr<WBSetupController> controller = base.config();
  if (!controller) return {};
  // The lambda holds its own shared reference, so the controller lives at least as long as the
  // source, even if the node lets go of it.
  return [controller](MXPPropertyCode code, std::string* outText) {
    wb::ValuePtr value;
    MXPStatus status = controller->copyValueForBSSetting(&value, code);
    if (status != kMXPStatus_NoError) return status;
    const wb::String* text = value ? value->asString() : nullptr;
    // A value that is no string counts as a failure, and outText stays unwritten.
    if (!text) return kMXPStatus_Unsupported;
    *outText = text->str();
    return kMXPStatus_NoError;
  };
}

void TopoInternet_SetStatsFromBase(TopoInternetNode& internet, const TopoBSSettingSource& source) {
  if (!source) return;
  std::string text;
  uint32_t address = 0;
  if (Answer(source, "waIP", &text) && ParseIPv4(text, &address)) internet.setIpv4Address(address);
  if (Answer(source, "waSM", &text) && ParseIPv4(text, &address)) internet.setIpv4Mask(address);
  if (Answer(source, "waRA", &text) && ParseIPv4(text, &address)) internet.setIpv4WANRouterAddress(address);
  static const char kFirstChoice[3][5] = {"waD1", "waD2", "waD3"};
  static const char kSecondChoice[3][5] = {"waC1", "waC2", "waC3"};
  for (int i = 0; i < 3; ++i) {
    if (Answer(source, kFirstChoice[i], &text) && !text.empty()) {
      internet.setCurrentDNS(i + 1, text);
    } else if (Answer(source, kSecondChoice[i], &text)) {
      internet.setCurrentDNS(i + 1, text);
    }
  }
  if (Answer(source, "waCD", &text)) internet.setCurrentDomainName(text);
  internet.refreshSettings();
}

void TopoInternet_SetStatsFromSelf(TopoInternetNode& internet, const TopoRouterInfo& router) {
  uint32_t address = 0;
  // The router's address is used twice, as the node's address and as its WAN router, because
  // TopoRouterInfo carries no separate WAN address.
  if (ParseIPv4(router.routerIPv4Address, &address)) {
    internet.setIpv4Address(address);
    internet.setIpv4WANRouterAddress(address);
  }
  if (ParseIPv4(router.routerSubnetMask, &address)) internet.setIpv4Mask(address);
  // Servers after the third are ignored, and slots beyond a shorter list keep what they held.
  for (size_t i = 0; i < router.dnsServers.size() && i < 3; ++i) {
    internet.setCurrentDNS(static_cast<int>(i) + 1, router.dnsServers[i]);
  }
  if (!router.dnsDomainName.empty()) internet.setCurrentDomainName(router.dnsDomainName);
  internet.refreshSettings();
}

TopoInternetSource TopoInternet_UpdateStats(
    TopoInternetNode& internet, const TopoInfo& topo, const TopoRouterInfo& router,
    const std::function<TopoBSSettingSource(const TopoWaveboxDeviceNode&)>& sourceOf) {
  bool fromGateway = false;
  for (const auto& [mac, gateway] : topo.gatewayDeviceNodes) {
    WB_LOG(topo_internet, kLogLevelVerbose, "got a router %s\n", mac.c_str());
    if (gateway->configReadStatus() == kTopoConfigRead_Paused) {
      WB_LOG(topo_internet, kLogLevelVerbose, "router %s is paused\n", mac.c_str());
      continue;
    }
    if (gateway->configReadStatus() != kTopoConfigRead_OK) continue;
    // Without a primary NAT router the loop goes on, and a gateway visited later overwrites the
    // fields it answers while the rest stay from the earlier one.
    TopoInternet_SetStatsFromBase(internet, sourceOf(*gateway));
    // Set for a read gateway even if it answered nothing: the result names the source that was
    // asked, not whether a field changed.
    fromGateway = true;
    if (gateway->isPrimaryNATRouter()) break;
  }
  if (fromGateway) return TopoInternetSource::Gateway;
  // The station table is optional; when it is unset the host fills the node.
  if (topo.baseStationNodes) {
    for (const auto& [mac, base] : *topo.baseStationNodes) {
      if (base->configReadStatus() != kTopoConfigRead_OK) continue;
      TopoInternet_SetStatsFromBase(internet, sourceOf(*base));
      return TopoInternetSource::BaseStation;
    }
  }
  TopoInternet_SetStatsFromSelf(internet, router);
  return TopoInternetSource::Host;
}

bool TopoInternet_SyncConnected(TopoInternetNode& internet, bool reachable) {
  if (internet.connected() == reachable) return false;
  internet.setConnected(reachable);
  return true;
}

bool TopoInternet_IsDefaultRouter(const TopoRouterInfo& router, const TopoWaveboxDeviceNode& base) {
  // An invalid router MAC is stored as empty text, so this test keeps an unknown router from being
  // compared with a station at all.
  if (router.routerMACAddress.empty() ||
      !TopoBaseStations_IsMACAddressThisBase(router.routerMACAddress, &base)) {
    return false;
  }
  WB_LOG(topo_internet, kLogLevelInfo, "input base is default router\n");
  return true;
}

void TopoInternet_RecordAsRouter(TopoInfo& topo, const std::shared_ptr<TopoWaveboxDeviceNode>& base, int32_t medium) {
  base->setIsNATRouter(true);
  base->setIsPrimary(true);
  topo.primaryBaseStationNodes[base->deviceIdentifier()] = base;
  // This entry makes the station a candidate in the next TopoInternet_UpdateStats. Assigning by
  // identifier lets a repeated call replace the entry instead of adding one.
  topo.gatewayDeviceNodes[base->deviceIdentifier()] = base;
  // Without an Internet node the flags and tables are still set, but the station keeps its place
  // in the tree.
  if (topo.internetNode) attachChildDeviceToParentWithConnectionMedium(base, topo.internetNode, medium);
}
