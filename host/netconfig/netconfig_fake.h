#pragma once
// A scripted network configuration store for tests and for machines without
// rtnetlink: the script sets and removes values, then commits them as one
// batch, which watchers hear of once. Thread-safe like the store.
#include "host/netconfig/netconfig_store.h"

namespace wb {

class NetConfigFakeStore final : public NetConfigStore {
 public:
  // Stage a change; nothing is seen until commitChanges().
  void setValue(std::string_view key, Ref<Dictionary> value);
  void removeValue(std::string_view key);
  void commitChanges();

  // Stages the entries of a service bound to an interface: its Interface
  // setup entity ({"DeviceName", "Type"}).
  void addService(std::string_view serviceID, std::string_view ifName, std::string_view type);

 private:
  std::mutex m_stageLock;
  std::map<std::string, Ref<Dictionary>> m_staged;  // guarded by m_stageLock; null removes
};

}  // namespace wb
