#pragma once
// A scripted network for reachability tests: a fake configuration store,
// shared while the object lives, and an address-flags reader that answers
// from that store instead of the kernel. An IPv4 address is reachable and
// direct while some service's IPv4 state lists an address of the same /24.
// Test code only.
#include "host/netconfig/netconfig_fake.h"
#include "host/netreach/network_reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <string>

class ScriptedNetwork {
 public:
  ScriptedNetwork() {
    wb::NetConfigStore_SetShared(m_store);
    std::weak_ptr<wb::NetConfigFakeStore> weak = m_store;
    m_previous = NetworkReachability_SetAddressFlagsReader([weak](const sockaddr* address) {
      auto store = weak.lock();
      return store ? _Flags(*store, address) : 0u;
    });
  }
  ~ScriptedNetwork() {
    NetworkReachability_SetAddressFlagsReader(std::move(m_previous));
    wb::NetConfigStore_SetShared(nullptr);
  }
  ScriptedNetwork(const ScriptedNetwork&) = delete;
  ScriptedNetwork& operator=(const ScriptedNetwork&) = delete;

  // One batch: the service's IPv4 state lists `address`.
  void bringUp(const char* service, const char* address) {
    auto state = wb::Dictionary::create();
    auto list = wb::Array::create();
    list->append(wb::MakeString(address));
    state->set(wb::kNetConfigKey_Addresses, list);
    m_store->setValue(wb::NetConfigKey_ServiceState(service, wb::kNetConfigEntity_IPv4), state);
    m_store->commitChanges();
  }
  // One batch: the service's IPv4 state is gone.
  void takeDown(const char* service) {
    m_store->removeValue(wb::NetConfigKey_ServiceState(service, wb::kNetConfigEntity_IPv4));
    m_store->commitChanges();
  }
  wb::NetConfigFakeStore& store() { return *m_store; }

 private:
  static uint32_t _Prefix(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 8;
  }
  static uint32_t _Flags(const wb::NetConfigStore& store, const sockaddr* address) {
    if (address->sa_family != AF_INET) return 0;
    for (const auto& key : store.copyKeyList(wb::NetConfigPattern_ServiceState(wb::kNetConfigEntity_IPv4))) {
      wb::Ref<wb::Dictionary> state = store.copyValue(key);
      const wb::Value* list = state ? state->get(wb::kNetConfigKey_Addresses) : nullptr;
      if (!list || !list->asArray()) continue;
      for (size_t i = 0; i < list->asArray()->count(); ++i) {
        const wb::Value* item = list->asArray()->at(i);
        sockaddr_in own{};
        if (!item->asString() || inet_pton(AF_INET, item->asString()->str().c_str(), &own.sin_addr) != 1) continue;
        if ((ntohl(own.sin_addr.s_addr) >> 8) == _Prefix(address)) {
          return kNetworkReachabilityFlag_Reachable | kNetworkReachabilityFlag_IsDirect;
        }
      }
    }
    return 0;
  }

  std::shared_ptr<wb::NetConfigFakeStore> m_store = std::make_shared<wb::NetConfigFakeStore>();
  NetworkReachabilityAddressFlagsReader m_previous;
};
