#pragma once
// Interim: the naming of other devices on the network, as the discovery
// engine starts and stops it. The network device naming work (DNS-SD
// services, TXT models, reverse look-ups and the subnet ping) replaces this
// class with NetworkDeviceInfoDiscovery, which keeps the same calls; until
// then a start and a stop are logged and recorded, and no device record is
// ever delivered.
#include "host/values/value.h"

#include <mutex>
#include <string>
#include <vector>

// What the naming service tells the engine: one or more device records
// ({"addrsV4", "addrsV6", "name", "model"}), on the naming service's queue.
class NetworkDeviceDiscoveryDelegate {
 public:
  virtual ~NetworkDeviceDiscoveryDelegate() = default;
  virtual void networkDeviceInfoUpdated(const wb::Array* records) = 0;
};

class TopoDiscovery_NamingService_interim {
 public:
  TopoDiscovery_NamingService_interim() = default;
  // Not owned; it outlives this object.
  NetworkDeviceDiscoveryDelegate* delegate() const;
  void setDelegate(NetworkDeviceDiscoveryDelegate* delegate);

  // Names the devices on `interfaceName`'s network (until stopped).
  void startDiscovery(const std::string& interfaceName);
  void stopDiscovery();

  // "startDiscovery:<interface>" and "stopDiscovery", in order. Any thread.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex m_lock;
  NetworkDeviceDiscoveryDelegate* m_delegate = nullptr;  // guarded by m_lock; not owned
  std::vector<std::string> m_calls;                      // guarded by m_lock
};
