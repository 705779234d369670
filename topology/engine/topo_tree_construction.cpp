#include "topology/engine/topo_tree_construction.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "topology/nodes/topo_connection_node.h"
#include "topology/nodes/topo_tree.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <new>

WB_LOG_CATEGORY_DEFINE(topo_tree_construction, "topo_tree_construction", kLogLevelNotice, 0);

using wb::Dictionary;
using wb::Ref;

struct TopoTreeBuilder::Pass {
  const TopoTreeInputs& inputs;
  const TopoStationIndex& stations;
  std::vector<uint8_t> matrix;
  size_t count = 0;
};

namespace {

const char* _MediumName(int32_t medium) {
  switch (medium) {
    case kTopoConnectionMedium_None: return "Unknown";
    case kTopoConnectionMedium_WiFi: return "WiFi";
    case kTopoConnectionMedium_Ethernet: return "Ethernet";
  }
  return "invalid";
}

// The valid MAC keys of one interface's dictionary.
template <class Visit>
void _ForEachDevice(const Dictionary* list, Visit visit) {
  for (const Dictionary::Entry& entry : *list) {
    const wb::String* key = entry.key->asString();
    uint64_t address = 0;
    if (key && TopoMAC_Parse(key->view(), &address)) visit(key->str());
  }
}

}  // namespace

void TopoTreeBuilder::index(const std::string& address) {
  if (address.empty() || m_addressToIndex.count(address)) return;
  m_addressToIndex.emplace(address, m_indexToAddress.size());
  m_indexToAddress.push_back(address);
}

void TopoTreeBuilder::processDeviceConnectionsDueToNode(const TopoTreeInputs& inputs, const NodePtr& node) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered with %s\n", node ? node->description().c_str() : "(none)");
  const TopoStationIndex stations(inputs.stations);

  // Collect.
  TopoDeviceListCollector collector(stations, inputs.reader);
  for (const auto& [key, base] : inputs.stations) {
    if (!base) continue;
    const Ref<Dictionary> answer =
        base == node || base->discoveryStatus() == kTopoDiscovery_Complete ? base->systemInterfaces() : nullptr;
    WB_LOG(topo_tree_construction, kLogLevelTrace, "processing base %s\n", base->description().c_str());
    WB_LOG(topo_tree_construction, kLogLevelTrace, "base %s systemInterfaces info\n", answer ? "has" : "does not have");
    if (!answer) continue;
    base->setConnectedDeviceInfo(Dictionary::create());
    const wb::Value* lanValue = answer->get("LAN");
    const Dictionary* lan = lanValue ? lanValue->asDictionary() : nullptr;
    wb::ValuePtr stationLists;
    if (inputs.reader.copyValueForBSSetting(*base, MXPCode("raSL"), &stationLists) != kMXPStatus_NoError ||
        (stationLists && !stationLists->asDictionary())) {
      stationLists = nullptr;
    }
    WB_LOG(topo_tree_construction, kLogLevelTrace, "base %s lanInterface info\n", lan ? "has" : "does not have");
    const wb::Value* interfacesValue = lan ? lan->get("interfaces") : nullptr;
    const wb::Array* interfaces = interfacesValue ? interfacesValue->asArray() : nullptr;
    if (!interfaces) continue;
    for (const wb::ValuePtr& item : interfaces->items()) {
      const Dictionary* interface = item->asDictionary();
      if (!interface) continue;
      const wb::Value* nameValue = interface->get("name");
      const std::string name = nameValue && nameValue->asString() ? nameValue->asString()->str() : std::string();
      const wb::Value* type = interface->get("type");
      WB_LOG(topo_tree_construction, kLogLevelTrace, "cur interface type = %s\n",
             type && type->asString() ? type->asString()->str().c_str() : "(null)");
      collector.processSwitchCacheForBase(interface, *base, name);
      collector.processBridgeCacheForBase(interface, *base, stationLists ? stationLists->asDictionary() : nullptr);
    }
  }

  // Index.
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done collecting per-interface MACs, building connection matrix\n");
  m_indexToAddress.clear();
  m_addressToIndex.clear();
  bool capped = false;
  for (const auto& [key, base] : inputs.stations) {
    if (!base || base->configReadStatus() == kTopoConfigRead_NotFound ||
        base->configReadStatus() == kTopoConfigRead_Paused) {
      continue;
    }
    const std::string wan = stations.wanAddressOf(*base);
    index(wan.empty() ? TopoMAC_Normalize(key) : wan);
    const Ref<Dictionary> lists = base->connectedDeviceInfo();
    if (!lists) continue;
    for (const Dictionary::Entry& entry : *lists) {
      const Dictionary* list = entry.value->asDictionary();
      if (!list) continue;
      _ForEachDevice(list, [&](const std::string& mac) {
        if (m_indexToAddress.size() >= kTopoMatrixAddressCap && !stations.isBaseStation(mac)) {
          if (!capped && !m_addressToIndex.count(mac)) {
            WB_LOG(topo_tree_construction, kLogLevelError,
                   "### more than %zu device addresses, further client addresses left out of the matrix\n",
                   kTopoMatrixAddressCap);
            capped = true;
          }
          return;
        }
        index(mac);
      });
    }
  }
  const std::string router = TopoMAC_Normalize(inputs.routerMACAddress);
  if (!router.empty()) index(stations.normalizeAddressForTopo(router));

  // Matrix.
  Pass pass{inputs, stations, {}, m_indexToAddress.size()};
  const size_t count = pass.count;
  try {
    pass.matrix.assign(count * count, 1);
  } catch (const std::bad_alloc&) {
    WB_LOG(topo_tree_construction, kLogLevelError, "### no memory for a matrix of %zu addresses\n", count);
    return;
  }
  for (size_t i = 0; i < count; ++i) pass.matrix[i * count + i] = 0;
  const auto cut = [&](size_t a, size_t b) {
    pass.matrix[a * count + b] = 0;
    pass.matrix[b * count + a] = 0;
  };

  // Break connections.
  for (const auto& [key, base] : inputs.stations) {
    const Ref<Dictionary> lists = base ? base->connectedDeviceInfo() : nullptr;
    if (!lists) continue;
    // Each interface's indexed devices, once.
    std::vector<std::vector<size_t>> indexed;
    std::vector<const Dictionary*> interfaceLists;
    for (const Dictionary::Entry& entry : *lists) {
      const Dictionary* list = entry.value->asDictionary();
      if (!list) continue;
      std::vector<size_t> devices;
      _ForEachDevice(list, [&](const std::string& mac) {
        if (const auto found = m_addressToIndex.find(mac); found != m_addressToIndex.end()) {
          devices.push_back(found->second);
        }
      });
      indexed.push_back(std::move(devices));
      interfaceLists.push_back(list);
    }
    for (size_t x = 0; x < indexed.size(); ++x) {
      for (size_t y = x + 1; y < indexed.size(); ++y) {
        for (size_t a : indexed[x]) {
          for (size_t b : indexed[y]) cut(a, b);
        }
      }
    }
    const auto self = m_addressToIndex.find(stations.normalizeAddressForTopo(key));
    if (self == m_addressToIndex.end()) continue;
    for (size_t x = 0; x < interfaceLists.size(); ++x) {
      const wb::Value* peerValue = interfaceLists[x]->get("interfacePeer");
      const wb::String* peer = peerValue ? peerValue->asString() : nullptr;
      if (!peer || !stations.isBaseStation(peer->view())) continue;
      const auto peerIndex = m_addressToIndex.find(peer->str());
      for (size_t m : indexed[x]) {
        if (peerIndex != m_addressToIndex.end() && m == peerIndex->second) continue;
        cut(self->second, m);
      }
    }
  }

  // Root.
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done breaking connections, selecting tree root\n");
  ++m_currentTopoSequence;
  std::string root;
  if (!router.empty()) {
    root = stations.normalizeAddressForTopo(router);
    WB_LOG(topo_tree_construction, kLogLevelTrace, "router %s chosen as root\n", root.c_str());
  } else {
    std::string lowest = "FF:FF:FF:FF:FF:FF";
    for (const auto& [key, base] : inputs.stations) {
      const Ref<Dictionary> record = base ? base->info() : nullptr;
      const wb::Value* wan = BSUtilities_GetWANMACAddress(record.get());
      if (wan && wan->asString() && TopoNode_LocalizedCompare(wan->asString()->str(), lowest) < 0) {
        lowest = wan->asString()->str();
      }
    }
    root = TopoMAC_Normalize(lowest);
    WB_LOG(topo_tree_construction, kLogLevelTrace, "no router, chose %s as root\n", root.c_str());
  }
  // A root base station hangs below the Internet node, so that no base
  // station an earlier pass hung below it can end up above it.
  if (const auto base = stations.find(root); base && inputs.internetNode && m_addressToIndex.count(root)) {
    const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent());
    if (!base->parent() || (connection && connection->parent() != inputs.internetNode)) {
      attachChildDeviceToParentWithConnectionMedium(base, inputs.internetNode, kTopoConnectionMedium_None);
    }
  }

  // Walk.
  constructTopoTreeRecursivelyFromNode(pass, root);
}

void TopoTreeBuilder::constructTopoTreeRecursivelyFromNode(Pass& pass, const std::string& address) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered with %s\n", address.c_str());
  const auto found = m_addressToIndex.find(address);
  if (found == m_addressToIndex.end()) return;
  const size_t i = found->second;
  WB_LOG(topo_tree_construction, kLogLevelTrace, "processing parent %s with index %d\n", address.c_str(),
         static_cast<int>(i));
  m_addressToIndex.erase(found);

  TopoNodePtr parent;
  const NodePtr parentBase = pass.stations.find(address);
  if (parentBase) {
    parentBase->setTopoSequenceNumber(m_currentTopoSequence);
    if (!parentBase->systemInterfaces()) {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "base has no systemInterfaces info, skipping for now\n");
      return;
    }
    WB_LOG(topo_tree_construction, kLogLevelTrace, "base has systemInterfaces info, processing children\n");
    parent = parentBase;
  } else {
    parent = pass.inputs.internetNode;
    if (parent) parent->setTopoSequenceNumber(m_currentTopoSequence);
  }

  std::vector<std::string> children;
  const size_t count = pass.count;
  for (size_t j = 0; j < count; ++j) {
    if (!pass.matrix[i * count + j]) continue;
    pass.matrix[i * count + j] = 0;
    pass.matrix[j * count + i] = 0;
    const std::string& child = m_indexToAddress[j];
    const NodePtr childBase = pass.stations.find(child);
    const bool visited = !m_addressToIndex.count(child);
    if (!visited && childBase && childBase->topoSequenceNumber() != m_currentTopoSequence) {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "child %s is a base node %s, attaching to parent\n",
             child.c_str(), childBase->description().c_str());
      const Dictionary* downstream =
          parentBase ? findDeviceInfoInDeviceListByMACWithInterface(*parentBase, child, nullptr) : nullptr;
      const Dictionary* upstream = findDeviceInfoInDeviceListByMACWithInterface(*childBase, address, nullptr);
      if (parent) {
        attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(childBase, parent, downstream,
                                                                                       upstream);
      }
      children.push_back(child);
      childBase->setTopoSequenceNumber(m_currentTopoSequence);
    } else if (visited || childBase) {
      WB_LOG(topo_tree_construction, kLogLevelChatty, "%s is connected to something else, not adding again\n",
             child.c_str());
    }
  }
  for (const std::string& child : children) constructTopoTreeRecursivelyFromNode(pass, child);
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done with %s\n", address.c_str());
}

void TopoTreeBuilder::fixupUnknownConnectionMediumsIfPossibleDueToNode(const TopoTreeInputs& inputs,
                                                                       const NodePtr& node) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "fixupUnknownConnectionMediumsIfPossibleDueToNode\n");
  for (const auto& [key, base] : inputs.stations) {
    if (!base || base->configReadStatus() != kTopoConfigRead_OK) continue;
    WB_LOG(topo_tree_construction, kLogLevelChatty, "examinging node %s\n", base->description().c_str());
    const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent());
    if (!connection || connection->medium() != kTopoConnectionMedium_None) continue;
    WB_LOG(topo_tree_construction, kLogLevelTrace, "connection medium is still unknown\n");
    const Ref<wb::String> path = BSSettingKeyForRadio(MXPCode("bsNM"), -1);
    wb::ValuePtr value;
    if (!path || inputs.reader.copyValueForSettingPath(*base, path->str().c_str(), &value) != kMXPStatus_NoError ||
        !value) {
      continue;
    }
    const wb::Value* number = value->asArray() ? value->asArray()->at(0) : value.get();
    if (!number || !number->asNumber()) {
      WB_LOG(topo_tree_construction, kLogLevelWarning, "### 'bsNM' is no number, skipped\n");
      continue;
    }
    const int64_t mode = number->asNumber()->int64Value();
    WB_LOG(topo_tree_construction, kLogLevelTrace, "BSSimpleNetworkMode = %d\n", static_cast<int>(mode));
    const bool wifi = mode == 1 || mode == 10 || mode == 20;
    connection->setMedium(wifi ? kTopoConnectionMedium_WiFi : kTopoConnectionMedium_Ethernet);
    WB_LOG(topo_tree_construction, kLogLevelTrace, "set connection medium to %s\n",
           _MediumName(connection->medium()));
  }
}
