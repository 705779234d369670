/*
 * Holds what is known of the Internet side of the network and answers setting keys from it.
 * Strings are copied in and out under the node lock, while the flag and the router address are
 * atomics read without it. Zero addresses and empty strings count as unknown and are answered with
 * not found.
 */
#include "topology/nodes/topo_internet_node.h"

#include "device/bsref/bs_settings.h"

std::shared_ptr<TopoInternetNode> TopoInternetNode::create() {
  auto node = std::make_shared<TopoInternetNode>();
  node->initTopoNodeSettingsProtocolCommon();
  return node;
}

std::string TopoInternetNode::debugLine() const { return debugPrefix() + " (Internet)"; }

std::string TopoInternetNode::currentDNS(int index) const {
  // Servers are numbered from 1, the array from 0; any other index reads as an empty string.
  if (index < 1 || index > 3) return std::string();
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_dns[index - 1];
}

void TopoInternetNode::setCurrentDNS(int index, std::string server) {
  // An index outside 1 to 3 is ignored without notice.
  if (index < 1 || index > 3) return;
  std::lock_guard<std::mutex> hold(nodeLock());
  m_dns[index - 1] = std::move(server);
}

std::string TopoInternetNode::currentDomainName() const {
  std::lock_guard<std::mutex> hold(nodeLock());
  return m_domainName;
}

void TopoInternetNode::setCurrentDomainName(std::string domain) {
  std::lock_guard<std::mutex> hold(nodeLock());
  m_domainName = std::move(domain);
}

MXPStatus TopoInternetNode::copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) {
  if (!outValue || !key) return kMXPStatus_BadArgument;
  outValue->reset();
  const std::string_view name = key;
  // Always answered, because false is a real state here and not a missing value.
  if (name == "connected") {
    *outValue = wb::MakeBoolean(connected());
    return kMXPStatus_NoError;
  }
  // All three are read before the key is matched, which costs little as each is one number.
  const std::pair<const char*, uint32_t> addresses[] = {
      {"waIP", ipv4Address()}, {"waSM", ipv4Mask()}, {"waRA", ipv4WANRouterAddress()}};
  for (const auto& [code, address] : addresses) {
    if (name != code) continue;
    if (address == 0) return kMXPStatus_NotFound;
    *outValue = BSSettings_CopyIPv4String(address);
    return *outValue ? kMXPStatus_NoError : kMXPStatus_NotFound;
  }
  std::string text;
  // The digit in the key is the server number: "waC2" gives 2, which currentDNS() reads from
  // m_dns[1].
  if (name == "waC1" || name == "waC2" || name == "waC3") text = currentDNS(name[3] - '0');
  else if (name == "waCD") text = currentDomainName();
  else return kMXPStatus_NotFound;
  if (text.empty()) return kMXPStatus_NotFound;
  *outValue = wb::MakeString(text);
  return kMXPStatus_NoError;
}

MXPStatus TopoInternetNode::initWithCoder(wb::KeyedUnarchiver& coder) {
  const MXPStatus status = TopoDeviceNode::initWithCoder(coder);
  if (status != kMXPStatus_NoError) return status;
  // Set after the base class has decoded, so it replaces any read status that came from the
  // archive.
  setConfigReadStatus(kTopoConfigRead_OK);
  initTopoNodeSettingsProtocolCommon();
  return kMXPStatus_NoError;
}
