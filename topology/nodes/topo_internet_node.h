#pragma once
// TopoInternetNode: the root of the topology, carrying the Internet side of
// the network: the WAN address and mask (the device node's fields), the
// router, the name servers and domain, and whether the Internet is
// reachable. Only the keys of TopoNode and TopoDeviceNode are archived.
// Threads as every node (topo_node.h).
#include "topology/nodes/topo_node.h"

#include <string>

class TopoInternetNode final : public TopoDeviceNode {
 public:
  // Read status 0, also after decoding.
  static std::shared_ptr<TopoInternetNode> create();

  const char* className() const override { return kTopoInternetNodeClass; }
  std::string deviceIdentifier() const override { return "Internet"; }
  int32_t settingsDevice() const override { return 2; }
  bool adoptsSettingsValueDelegate() const override { return true; }
  std::string debugLine() const override;

  bool connected() const { return m_connected.load(std::memory_order_relaxed); }
  void setConnected(bool connected) { m_connected.store(connected, std::memory_order_relaxed); }
  uint32_t ipv4WANRouterAddress() const { return m_router.load(std::memory_order_relaxed); }
  void setIpv4WANRouterAddress(uint32_t address) { m_router.store(address, std::memory_order_relaxed); }
  // The name servers (1 to 3) and the domain name; empty when unknown.
  std::string currentDNS(int index) const;
  void setCurrentDNS(int index, std::string server);
  std::string currentDomainName() const;
  void setCurrentDomainName(std::string domain);

  // "connected", and "waIP", "waSM", "waRA", "waC1" to "waC3", "waCD" while
  // known; -6705 without key or out, -6727 otherwise.
  MXPStatus copyValueForSettingKey(wb::ValuePtr* outValue, const char* key) override;

  MXPStatus initWithCoder(wb::KeyedUnarchiver& coder) override;

  TopoInternetNode() = default;  // use create(); public for make_shared

 private:
  std::atomic<bool> m_connected{false};
  std::atomic<uint32_t> m_router{0};
  std::string m_dns[3];         // guarded by nodeLock()
  std::string m_domainName;     // guarded by nodeLock()
};
