#pragma once
// The network the current interface is attached to, told by the 32-bit hash
// of its signature: which interface to start on, the list of recently used
// networks in the user defaults, and whether a link status names another
// network than the one last accepted (which drops the topology and starts
// again). Used on the engine queue only.
#include "host/values/value.h"

#include <cstdint>
#include <string>

namespace wb {
class Preferences;
}

// The user default, most recent first: {"hashKey": hash, "interfaceKey": name}.
inline constexpr char kTopoPrefs_RecentNetworks[] = "RecentNetworks";
inline constexpr char kTopoPrefs_RecentNetworks_Hash[] = "hashKey";
inline constexpr char kTopoPrefs_RecentNetworks_Interface[] = "interfaceKey";

// Among the link statuses of the host's interfaces (in the link layer's
// order), the interface to start on: the only one, or with several the one
// whose pair of hash and name comes first in `recentNetworks` (the first
// interface wins a tie). Empty when none fits.
std::string TopoNetwork_PickDefaultInterface(const wb::Array* linkStatuses, const wb::Array* recentNetworks);

// The recent list with (hash, interface) first and no other entry of that
// same pair.
wb::Ref<wb::Array> TopoNetwork_RecentNetworksWith(const wb::Array* recentNetworks, uint32_t hash,
                                                  const std::string& interfaceName);

// The hash and signature of a link status (0 and empty when absent).
uint32_t TopoNetwork_HashOfLinkStatus(const wb::Dictionary* linkStatus);
std::string TopoNetwork_SignatureOfLinkStatus(const wb::Dictionary* linkStatus);

class TopoNetworkIdentity {
 public:
  // `prefs` (not owned) keeps "RecentNetworks"; null keeps nothing.
  explicit TopoNetworkIdentity(wb::Preferences* prefs) : m_prefs(prefs) {}

  // Whether `linkStatus` names another network than the one last accepted.
  // Stores its hash and signature for the archive first. With `force` the
  // hash is accepted whatever it is. Hash 0 counts as a change only while
  // discovery runs with no node paused. Accepting a hash puts
  // (hash, currentInterface) first in "RecentNetworks".
  bool isNetworkConfigurationChanged(const wb::Dictionary* linkStatus, bool force,
                                     const std::string& currentInterface, bool discoveryRunning,
                                     int pausedNodes);

  void writeNetworkSelectionToPrefs(const std::string& currentInterface);
  // Makes the next check of any network find a new one (a forced refresh).
  void forgetAcceptedHash() { m_lastGoodNetworkHash = 0; }

  uint32_t lastGoodNetworkHash() const { return m_lastGoodNetworkHash; }
  uint32_t networkHashForArchive() const { return m_networkHashForArchive; }
  const std::string& networkIdentifierForArchive() const { return m_networkIdentifierForArchive; }

 private:
  wb::Preferences* m_prefs;
  uint32_t m_lastGoodNetworkHash = 0;
  uint32_t m_networkHashForArchive = 0;
  std::string m_networkIdentifierForArchive;
};
