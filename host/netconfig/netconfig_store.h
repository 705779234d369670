#pragma once
// The network configuration store: a table of keys ("State:/Network/...",
// "Setup:/Network/...") to immutable dictionaries describing links, addresses,
// services and resolvers, and watchers called once per batch of changes.
// Back ends (rtnetlink, the scripted fake) fill the table through commit().
// Thread-safe: any thread may read, watch or commit.
#include "host/runtime/executor.h"
#include "host/values/value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// Entities and the keys of their dictionaries.
inline constexpr char kNetConfigEntity_IPv4[] = "IPv4";
inline constexpr char kNetConfigEntity_IPv6[] = "IPv6";
inline constexpr char kNetConfigEntity_DNS[] = "DNS";
inline constexpr char kNetConfigEntity_Link[] = "Link";
inline constexpr char kNetConfigEntity_Interface[] = "Interface";
inline constexpr char kNetConfigKey_Addresses[] = "Addresses";  // array of address strings
inline constexpr char kNetConfigKey_Flags[] =
    "Flags";  // array of integers of an IPv6 state, one per address; 0x2: still tentative
inline constexpr char kNetConfigKey_NetworkSignature[] = "NetworkSignature";
inline constexpr char kNetConfigKey_SubnetMasks[] =
    "SubnetMasks";  // array of dotted masks of an IPv4 state, one per address
inline constexpr char kNetConfigKey_Router[] = "Router";  // the default router of an IPv4 state
inline constexpr char kNetConfigKey_InterfaceName[] = "InterfaceName";
inline constexpr char kNetConfigKey_DeviceName[] = "DeviceName";  // of an Interface setup entity
inline constexpr char kNetConfigKey_Type[] = "Type";              // "Ethernet", "IEEE80211", ...
inline constexpr char kNetConfigKey_Active[] =
    "Active";                                     // Boolean of a Link entity: up and running
inline constexpr char kNetConfigKey_Up[] = "Up";  // Boolean of a Link entity: set up
inline constexpr char kNetConfigKey_ServerAddresses[] = "ServerAddresses";
inline constexpr char kNetConfigKey_SearchDomains[] = "SearchDomains";
inline constexpr char kNetConfigKey_DomainName[] = "DomainName";  // text of a DNS state: the local domain
inline constexpr char kNetConfigKey_Routes[] =
    "Routes";  // array of route texts of a global IPv4 or IPv6 state
inline constexpr char kNetConfigType_Ethernet[] = "Ethernet";
inline constexpr char kNetConfigType_WiFi[] = "IEEE80211";

// "State:/Network/Service/<id>/<entity>", five components split at "/".
std::string NetConfigKey_ServiceState(std::string_view serviceID, std::string_view entity);
// "State:/Network/Interface/<name>/<entity>".
std::string NetConfigKey_InterfaceState(std::string_view ifName, std::string_view entity);
// "Setup:/Network/Service/<id>/<entity>".
std::string NetConfigKey_ServiceSetup(std::string_view serviceID, std::string_view entity);
// "State:/Network/Global/<entity>": the host's routes of one family (IPv4, IPv6).
std::string NetConfigKey_GlobalState(std::string_view entity);
// A pattern (whole-key regular expression) for one entity of every service or interface.
std::string NetConfigPattern_ServiceState(std::string_view entity);
std::string NetConfigPattern_InterfaceState(std::string_view entity);
std::string NetConfigPattern_ServiceSetup(std::string_view entity);

// Called with the changed keys of one batch that match the watcher's patterns.
using NetConfigChangeCallback = std::function<void(const std::vector<std::string>& changedKeys)>;
using NetConfigWatchToken = uint64_t;  // 0 is never valid

class NetConfigStore {
 public:
  NetConfigStore() = default;
  virtual ~NetConfigStore() = default;
  NetConfigStore(const NetConfigStore&) = delete;
  NetConfigStore& operator=(const NetConfigStore&) = delete;

  // The value of a key (immutable, shared), or null.
  Ref<Dictionary> copyValue(std::string_view key) const;
  // The keys that match `pattern` as a whole, in key order.
  std::vector<std::string> copyKeyList(std::string_view pattern) const;
  // Calls `callback` through `executor` once per committed batch that changes
  // a key matching one of `patterns` (whole-key regular expressions). 0 for
  // an empty callback or executor, or a pattern that does not compile.
  NetConfigWatchToken addWatcher(const std::vector<std::string>& patterns, Executor executor,
                                 NetConfigChangeCallback callback);
  // Once this returns the callback is not called again (a call running on
  // another thread is waited for). Unknown tokens are ignored.
  void removeWatcher(NetConfigWatchToken token);

 protected:
  // Applies one batch: a null value removes its key. Keys whose value does
  // not change are dropped from the batch; watchers hear of the rest.
  void commit(const std::map<std::string, Ref<Dictionary>>& changes);
  // Replaces the whole table; the difference is committed as one batch.
  void replaceAll(const std::map<std::string, Ref<Dictionary>>& table);

 private:
  struct Watcher;
  void notify(const std::vector<std::string>& changed);

  mutable std::mutex m_lock;
  std::map<std::string, Ref<Dictionary>, std::less<>> m_table;  // guarded by m_lock
  std::vector<std::shared_ptr<Watcher>> m_watchers;             // guarded by m_lock
  NetConfigWatchToken m_lastToken = 0;                          // guarded by m_lock
};

// The store the program reads. Null until a back end is registered.
std::shared_ptr<NetConfigStore> NetConfigStore_Shared();
void NetConfigStore_SetShared(std::shared_ptr<NetConfigStore> store);

}  // namespace wb
