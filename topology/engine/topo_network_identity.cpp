/*
 * Reduces a link status to a hash and compares it with the last accepted one. An accepted hash
 * goes into memory first and from there, paired with the interface name, to the front of the
 * recent list in the preferences. That same list, handed in by the caller, ranks the interfaces
 * when a default has to be chosen. Missing or mistyped values read as absent throughout.
 */
#include "topology/engine/topo_network_identity.h"

#include "core/log/log.h"
#include "core/net/network_link_manager.h"
#include "host/prefs/preferences.h"

using wb::Array;
using wb::Dictionary;
using wb::Ref;

WB_LOG_CATEGORY_DEFINE(topo_network, "topo_network", kLogLevelNotice, 0);

namespace {

// Gives null for a null array or an item that is not a dictionary. The readers below accept null,
// so a malformed entry simply matches nothing.
const Dictionary* DictAt(const Array* array, size_t index) {
  const wb::Value* value = array ? array->at(index) : nullptr;
  return value ? value->asDictionary() : nullptr;
}

std::string StringOf(const Dictionary* dict, const char* key) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  const wb::String* text = value ? value->asString() : nullptr;
  return text ? text->str() : std::string();
}

// Leaves `out` untouched when it returns false, so callers set their own default first. A number
// that is not an integer counts as absent.
bool NumberOf(const Dictionary* dict, const char* key, uint64_t* out) {
  const wb::Value* value = dict ? dict->get(key) : nullptr;
  const wb::Number* number = value ? value->asNumber() : nullptr;
  if (!number || !number->isInteger()) return false;
  *out = number->uint64Value();
  return true;
}

// An entry without a hash never matches, not even hash 0, because the read must succeed before the
// values are compared.
bool EntryIsPair(const Dictionary* entry, uint64_t hash, const std::string& name) {
  uint64_t entryHash = 0;
  return NumberOf(entry, kTopoPrefs_RecentNetworks_Hash, &entryHash) && entryHash == hash &&
         StringOf(entry, kTopoPrefs_RecentNetworks_Interface) == name;
}

}  // namespace

// The result 0 can mean either a missing hash or a stored 0; callers cannot tell them apart.
uint32_t TopoNetwork_HashOfLinkStatus(const Dictionary* linkStatus) {
  uint64_t hash = 0;
  return NumberOf(linkStatus, kNetworkLinkManager_LinkChangeKey_HashIdentifier, &hash) ? static_cast<uint32_t>(hash) : 0;
}

std::string TopoNetwork_SignatureOfLinkStatus(const Dictionary* linkStatus) {
  return StringOf(linkStatus, kNetworkLinkManager_LinkChangeKey_NetworkSignature);
}

std::string TopoNetwork_PickDefaultInterface(const Array* linkStatuses, const Array* recentNetworks) {
  if (!linkStatuses || linkStatuses->empty()) return {};
  // A single link is taken without looking at its hash or the recent list, so a network never seen
  // before still gets an interface.
  if (linkStatuses->count() == 1) return StringOf(DictAt(linkStatuses, 0), kNetworkLinkManager_LinkChangeKey_IfName);
  const size_t recentCount = recentNetworks ? recentNetworks->count() : 0;
  // With recent entries (A, en1), (B, en0) and links en0 on B, en1 on A: en0 matches at 1, then
  // en1 searches only index 0, matches and wins. An empty list starts this at 0, so nothing is
  // chosen.
  size_t best = recentCount;  // only entries before the best match can beat it
  std::string chosen;
  for (size_t i = 0; i < linkStatuses->count(); ++i) {
    const Dictionary* status = DictAt(linkStatuses, i);
    uint64_t hash = 0;
    const std::string name = StringOf(status, kNetworkLinkManager_LinkChangeKey_IfName);
    if (name.empty() || !NumberOf(status, kNetworkLinkManager_LinkChangeKey_HashIdentifier, &hash)) continue;
    for (size_t entry = 0; entry < best; ++entry) {
      if (EntryIsPair(DictAt(recentNetworks, entry), hash, name)) {
        best = entry;
        chosen = name;
        break;
      }
    }
  }
  return chosen;
}

Ref<Array> TopoNetwork_RecentNetworksWith(const Array* recentNetworks, uint32_t hash, const std::string& interfaceName) {
  Ref<Dictionary> entry = Dictionary::create();
  entry->set(kTopoPrefs_RecentNetworks_Hash, wb::Number::createUnsigned(hash));
  entry->set(kTopoPrefs_RecentNetworks_Interface, wb::String::create(interfaceName));
  Ref<Array> list = Array::create();
  list->append(entry);
  for (size_t i = 0; recentNetworks && i < recentNetworks->count(); ++i) {
    const Dictionary* old = DictAt(recentNetworks, i);
    if (!old || EntryIsPair(old, hash, interfaceName)) continue;
    // The new list shares the old entries rather than rebuilding them; the cast is only there to
    // take a reference.
    list->append(wb::ValuePtr::retain(const_cast<Dictionary*>(old)));
  }
  return list;
}

// Writes the accepted hash, so that member must be up to date before the call. A failed write is
// logged and the hash stays accepted in memory.
void TopoNetworkIdentity::writeNetworkSelectionToPrefs(const std::string& currentInterface) {
  if (!m_prefs) return;
  wb::ValuePtr old = m_prefs->copyValue(kTopoPrefs_RecentNetworks);
  Ref<Array> list = TopoNetwork_RecentNetworksWith(old ? old->asArray() : nullptr, m_lastGoodNetworkHash, currentInterface);
  const MXPStatus status = m_prefs->setValue(kTopoPrefs_RecentNetworks, list.get());
  if (status != kMXPStatus_NoError) WB_LOG(topo_network, kLogLevelError, "### writing the recent networks failed: %#m\n", status);
}

bool TopoNetworkIdentity::isNetworkConfigurationChanged(const Dictionary* linkStatus, bool force,
                                                        const std::string& currentInterface, bool discoveryRunning,
                                                        int pausedNodes) {
  const uint32_t hash = TopoNetwork_HashOfLinkStatus(linkStatus);
  // Stored ahead of every early return, so the archive values follow the link even when the answer
  // is no change.
  m_networkHashForArchive = hash;
  m_networkIdentifierForArchive = TopoNetwork_SignatureOfLinkStatus(linkStatus);
  WB_LOG(topo_network, kLogLevelInfo,
         "link network hashes (last = '%08X', current = '%08X', active identifier = %s, numPausedNodes = %d\n",
         m_lastGoodNetworkHash, hash, m_networkIdentifierForArchive.c_str(), pausedNodes);
  if (force) {
    WB_LOG(topo_network, kLogLevelInfo, "WROTE NET HASH (forced) 0x%08X\n", hash);
  } else if (hash == 0 && !(discoveryRunning && pausedNodes == 0)) {
    return false;
  } else if (hash == m_lastGoodNetworkHash) {
    if (linkStatus) WB_LOG(topo_network, kLogLevelInfo, "hash check due to network change notify, but hashes match\n");
    return false;
  } else {
    WB_LOG(topo_network, kLogLevelInfo, "WROTE NET HASH 0x%08X\n", hash);
  }
  m_lastGoodNetworkHash = hash;
  writeNetworkSelectionToPrefs(currentInterface);
  return true;
}
