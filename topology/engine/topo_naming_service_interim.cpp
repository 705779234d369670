/*
 * Keeps a delegate pointer and an ordered list of calls behind one mutex, so several threads can
 * use both. The delegate is only stored and handed back here.
 */
#include "topology/engine/topo_naming_service_interim.h"

#include "core/log/log.h"

WB_LOG_CATEGORY_DEFINE(topo_naming_interim, "topo_naming_interim", kLogLevelNotice, 0);

NetworkDeviceDiscoveryDelegate* TopoDiscovery_NamingService_interim::delegate() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_delegate;
}

void TopoDiscovery_NamingService_interim::setDelegate(NetworkDeviceDiscoveryDelegate* delegate) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_delegate = delegate;
}

void TopoDiscovery_NamingService_interim::startDiscovery(const std::string& interfaceName) {
  WB_LOG(topo_naming_interim, kLogLevelTrace, "interim: startDiscovery on '%s'\n", interfaceName.c_str());
  std::lock_guard<std::mutex> lock(m_lock);
  m_calls.push_back("startDiscovery:" + interfaceName);
}

void TopoDiscovery_NamingService_interim::stopDiscovery() {
  WB_LOG(topo_naming_interim, kLogLevelTrace, "interim: stopDiscovery\n");
  std::lock_guard<std::mutex> lock(m_lock);
  m_calls.emplace_back("stopDiscovery");
}

// Returns a copy made under the lock, so the caller can walk it without locking while other
// threads go on appending.
std::vector<std::string> TopoDiscovery_NamingService_interim::calls() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_calls;
}
