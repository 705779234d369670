#pragma once
// NetworkDeviceInfoDiscovery: names, models and addresses of the other
// devices on the network (computers, phones, streaming receivers,
// screen-sharing hosts), so that the clients of a base station carry a name
// and a model. It browses a fixed set of DNS-SD service types in "local.",
// resolves each service found, watches TXT records for a "model", sends PTR
// look-ups for single addresses and pings the hosts of a small subnet. Each
// time it learns something about a device it hands one device record to its
// delegate. All of its work runs on the process's netinfo queue; the DNS-SD
// objects call back on the main thread, which hands their news to that queue.
// Any thread may call; the main thread never waits for the netinfo queue.
#include "host/runtime/executor.h"
#include "host/values/value.h"

#include <functional>
#include <memory>
#include <string>

// Keys of a device record. The addresses are texts separated by ",".
inline constexpr char kNetworkDeviceInfoKey_IPv4Addresses[] = "addrsV4";
inline constexpr char kNetworkDeviceInfoKey_IPv6Addresses[] = "addrsV6";
inline constexpr char kNetworkDeviceInfoKey_Name[] = "name";
inline constexpr char kNetworkDeviceInfoKey_Model[] = "model";

// How long a service found is resolved for.
inline constexpr double kNetworkDeviceInfoResolveSeconds = 30.0;

class NetworkDeviceDiscoveryDelegate {
 public:
  enum class Operation { NetworkDeviceInfoUpdated };

  virtual ~NetworkDeviceDiscoveryDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  // Optional. On the netinfo queue: an array holding one device record with
  // at least one address, the receiver's own copy.
  virtual void networkDeviceInfoUpdated(const wb::Ref<wb::Array>& devices);
};

class NetworkDeviceInfoDiscovery {
 public:
  NetworkDeviceInfoDiscovery();
  // Clears the delegate (waiting for a delivery running on the netinfo
  // queue) and queues a stop; nothing reaches the delegate afterwards.
  ~NetworkDeviceInfoDiscovery();
  NetworkDeviceInfoDiscovery(const NetworkDeviceInfoDiscovery&) = delete;
  NetworkDeviceInfoDiscovery& operator=(const NetworkDeviceInfoDiscovery&) = delete;

  NetworkDeviceDiscoveryDelegate* delegate() const;
  // Not owned. Once this returns the delegate it replaced hears nothing more.
  void setDelegate(NetworkDeviceDiscoveryDelegate* delegate);

  // Queued. On a host interface (as the DNS-SD back end knows them): opens
  // the ICMP echo socket, pings the interface's subnets, starts the searches
  // (once until a stop) and the PTR listener. An empty or unknown name does
  // nothing.
  void startDiscovery(const std::string& interfaceName);
  // Queued. Ends every search and the PTR listener and forgets every record;
  // the ICMP echo socket stays open.
  void stopDiscovery();
  // Queued. One PTR look-up of the dotted address (the interface is not used).
  void seekInfoForIPv4AddressOnInterface(const std::string& address, const std::string& interfaceName);
  // Has no effect.
  void seekInfoForMACAddressOnInterface(const std::string& macAddress, const std::string& interfaceName);
  // At once, on the caller's thread: one echo request to each host address of
  // a subnet of fewer than 256 host addresses, then to "224.0.0.1",
  // "225.255.255.255" and the subnet's broadcast address. Only for private
  // addresses and those that are not usable (link-local, loopback, below
  // 1.0.0.0); replies are only logged.
  static void pingNetworkWithSubnet(const std::string& address, const std::string& subnetMask);

  // From a start on a host interface until the next stop, as far as the
  // work queued so far has run. Any thread; answers at once.
  bool isDiscovering() const;

  // Hands `done` to `where` once the work queued so far has run.
  void notifyWhenQueuedWorkDone(Executor where, std::function<void()> done);

  struct Impl;

 private:
  std::shared_ptr<Impl> m_impl;  // shared with the work queued and the DNS-SD objects' calls
};
