/*
 * Turns what base stations report seeing on their interfaces into parent links between their
 * nodes. A pass refreshes the kept device lists, numbers the addresses, fills a square matrix with
 * ones, clears the pairs the lists rule out and then walks what is left from the root. Each stage
 * relies on the one before it. The lists, the index tables and the pass number stay in the
 * builder, while the matrix goes away with the pass. A separate entry point fills in link mediums
 * that are still unknown.
 */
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

// The working state of a single pass. It refers to the inputs and to a station index on the
// caller's stack, so it must not outlive the call that made it. An index is a position in macs,
// and bases, unvisited and both sides of matrix share it.
struct TopoTreeBuilder::Pass {
  const TopoTreeInputs& inputs;
  const TopoStationIndex& stations;
  // The addresses by matrix index, the index of each, the base station of
  // each (or null) and whether the walk has yet to visit it.
  std::vector<TopoMAC> macs;
  std::unordered_map<TopoMAC, size_t> indexOf;
  std::vector<std::shared_ptr<TopoWaveboxDeviceNode>> bases;
  std::vector<char> unvisited;
  // Row-major, one byte per ordered pair, 1 while the two may be directly connected. With a count
  // of 3, the pair 0 and 2 sits at offsets 2 and 6.
  std::vector<uint8_t> matrix;
  size_t count = 0;

  // A known address keeps its first index, as emplace leaves an existing entry alone. New
  // addresses must be in before the matrix is sized.
  void index(TopoMAC mac) {
    if (indexOf.emplace(mac, macs.size()).second) macs.push_back(mac);
  }
  const size_t* find(TopoMAC mac) const {
    const auto found = indexOf.find(mac);
    return found == indexOf.end() ? nullptr : &found->second;
  }
  // Clears both directions, because the walk reads just the row of the address it stands on.
  void cut(size_t a, size_t b) {
    matrix[a * count + b] = 0;
    matrix[b * count + a] = 0;
  }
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

}  // namespace

void TopoTreeBuilder::processDeviceConnectionsDueToNode(const TopoTreeInputs& inputs, const NodePtr& node) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered with %s\n", node ? node->description().c_str() : "(none)");
  const TopoStationIndex stations(inputs.stations);

  // Collect.
  m_lists.forgetDeparted();
  TopoDeviceListCollector collector(stations, inputs.reader);
  for (const auto& [key, base] : inputs.stations) {
    if (!base) continue;
    // The node that caused the pass is read whatever its discovery status, the others once their
    // discovery is complete. A base station without an answer here keeps its earlier lists, and
    // those still count below.
    const Ref<Dictionary> answer =
        base == node || base->discoveryStatus() == kTopoDiscovery_Complete ? base->systemInterfaces() : nullptr;
    WB_LOG(topo_tree_construction, kLogLevelTrace, "processing base %s\n", base->description().c_str());
    WB_LOG(topo_tree_construction, kLogLevelTrace, "base %s systemInterfaces info\n", answer ? "has" : "does not have");
    if (!answer) continue;
    // The old lists go only when there is an answer to replace them. An answer without usable
    // interfaces therefore leaves empty lists, not those of an earlier pass.
    TopoDeviceLists& lists = m_lists.restart(base);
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
      collector.processSwitchCacheForBase(interface, *base, name, lists);
      collector.processBridgeCacheForBase(interface, *base, stationLists ? stationLists->asDictionary() : nullptr,
                                          lists);
    }
  }

  // Index.
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done collecting per-interface MACs, building connection matrix\n");
  Pass pass{inputs, stations};
  indexAddresses(pass);
  TopoMAC router = 0;
  const bool hasRouter = TopoMAC_Parse(inputs.routerMACAddress, &router);
  // Indexed after the device lists and outside their cap, so a known router has a row even when
  // clients were left out. The root lookup below normalizes it the same way, or the walk would not
  // find it.
  if (hasRouter) pass.index(stations.normalizeAddressForTopo(router));
  // The walk erases each address it visits from m_addressToIndex, so that map ends up naming the
  // unvisited ones, while m_indexToAddress stays complete.
  m_indexToAddress.clear();
  m_addressToIndex.clear();
  for (TopoMAC mac : pass.macs) {
    m_addressToIndex.emplace(TopoMAC_Text(mac), m_indexToAddress.size());
    m_indexToAddress.push_back(TopoMAC_Text(mac));
    pass.bases.push_back(stations.find(mac));
  }
  pass.unvisited.assign(pass.macs.size(), 1);

  // Matrix.
  const size_t count = pass.count = pass.macs.size();
  // The matrix takes the square of count in bytes, about 16.8 million for 4097 addresses. If that
  // fails, tree and pass number stay as they were, but the index tables are already the new ones.
  try {
    pass.matrix.assign(count * count, 1);
  } catch (const std::bad_alloc&) {
    WB_LOG(topo_tree_construction, kLogLevelError, "### no memory for a matrix of %zu addresses\n", count);
    return;
  }
  for (size_t i = 0; i < count; ++i) pass.matrix[i * count + i] = 0;
  breakConnections(pass);

  // Root.
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done breaking connections, selecting tree root\n");
  // Raised before the walk, so that a base station with an older number counts as not yet hung in
  // this pass.
  ++m_currentTopoSequence;
  std::string root;
  if (hasRouter) {
    root = TopoMAC_Text(stations.normalizeAddressForTopo(router));
    WB_LOG(topo_tree_construction, kLogLevelTrace, "router %s chosen as root\n", root.c_str());
  } else {
    std::string lowest = "FF:FF:FF:FF:FF:FF";
    for (const auto& [key, base] : inputs.stations) {
      // The config read status plays no part here, so a base station that indexAddresses skips can
      // still be chosen. If the chosen root has no index, the walk returns at once.
      const Ref<Dictionary> record = base ? base->info() : nullptr;
      const wb::Value* wan = BSUtilities_GetWANMACAddress(record.get());
      if (wan && wan->asString() && TopoNode_LocalizedCompare(wan->asString()->str(), lowest) < 0) {
        lowest = wan->asString()->str();
      }
    }
    // Brings the address into the text form the index tables use as keys.
    root = TopoMAC_Normalize(lowest);
    WB_LOG(topo_tree_construction, kLogLevelTrace, "no router, chose %s as root\n", root.c_str());
  }
  // A root base station hangs below the Internet node, so that no base
  // station an earlier pass hung below it can end up above it.
  if (const auto base = stations.find(root); base && inputs.internetNode && m_addressToIndex.count(root)) {
    const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent());
    // A root already below the Internet node keeps its connection, and with it the medium known so
    // far.
    if (!base->parent() || (connection && connection->parent() != inputs.internetNode)) {
      attachChildDeviceToParentWithConnectionMedium(base, inputs.internetNode, kTopoConnectionMedium_None);
    }
  }

  // Walk.
  constructTopoTreeRecursivelyFromNode(pass, root);
}

// Indexes base stations and the devices in their lists, including lists kept from an earlier pass.
// One that is not found or paused is skipped along with its lists, but another's list can still
// bring in its address.
void TopoTreeBuilder::indexAddresses(Pass& pass) {
  bool capped = false;
  for (const auto& [key, base] : pass.inputs.stations) {
    if (!base || base->configReadStatus() == kTopoConfigRead_NotFound ||
        base->configReadStatus() == kTopoConfigRead_Paused) {
      continue;
    }
    TopoMAC self = 0;
    if (pass.stations.wanAddressOf(*base, &self) || TopoMAC_Parse(key, &self)) pass.index(self);
    const TopoDeviceLists* lists = m_lists.find(base);
    if (!lists) continue;
    for (const TopoInterfaceDevices& list : lists->interfaces()) {
      for (const TopoDeviceEntry& device : list.devices) {
        // Base stations still get in at the cap because the tree is made of them. A client already
        // indexed also ends here, and the find below keeps it from being logged as left out.
        if (pass.macs.size() >= kTopoMatrixAddressCap && !pass.stations.isBaseStation(device.mac)) {
          if (!capped && !pass.find(device.mac)) {
            WB_LOG(topo_tree_construction, kLogLevelError,
                   "### more than %zu device addresses, further client addresses left out of the matrix\n",
                   kTopoMatrixAddressCap);
            capped = true;
          }
          continue;
        }
        pass.index(device.mac);
      }
    }
  }
}

// Cuts only remove pairs, so the order in which base stations are handled does not change the
// result.
void TopoTreeBuilder::breakConnections(Pass& pass) {
  for (const auto& [key, base] : pass.inputs.stations) {
    const TopoDeviceLists* lists = base ? m_lists.find(base) : nullptr;
    if (!lists) continue;
    // Each interface's indexed devices, once.
    const std::vector<TopoInterfaceDevices>& interfaces = lists->interfaces();
    std::vector<std::vector<size_t>> indexed(interfaces.size());
    for (size_t x = 0; x < interfaces.size(); ++x) {
      indexed[x].reserve(interfaces[x].devices.size());
      for (const TopoDeviceEntry& device : interfaces[x].devices) {
        if (const size_t* found = pass.find(device.mac)) indexed[x].push_back(*found);
      }
    }
    // Devices a base station sees on two interfaces or ports are not directly
    // connected: the base station is between them.
    for (size_t x = 0; x < indexed.size(); ++x) {
      // With devices 0 and 1 on one interface and 2 on another, 0-2 and 1-2 are cut and 0-1 stays.
      // Starting y after x is enough, as cut works both ways.
      for (size_t y = x + 1; y < indexed.size(); ++y) {
        for (size_t a : indexed[x]) {
          for (size_t b : indexed[y]) pass.cut(a, b);
        }
      }
    }
    // Behind an uplink to a base station, the others of that interface are
    // reached only through it.
    TopoMAC selfMAC = 0;
    const size_t* self =
        TopoMAC_Parse(key, &selfMAC) ? pass.find(pass.stations.normalizeAddressForTopo(selfMAC)) : nullptr;
    if (!self) continue;
    for (size_t x = 0; x < interfaces.size(); ++x) {
      if (!interfaces[x].hasPeer || !pass.stations.isBaseStation(interfaces[x].peer)) continue;
      // If base station 0 sees 1 and 2 on an uplink whose peer is 1, the pair 0-2 is cut and 0-1
      // stays. A peer without an index matches nothing, and the whole interface is then cut from
      // this base station.
      const size_t* peer = pass.find(interfaces[x].peer);
      for (size_t m : indexed[x]) {
        if (peer && m == *peer) continue;
        pass.cut(*self, m);
      }
    }
  }
}

// Hangs the base stations next to one address, then descends into each. The whole row is hung
// before the first descent, so two neighbours of the same parent become siblings even where the
// matrix still joins them to each other. The recursion ends because a visited address leaves the
// map and a base station is hung once per pass.
void TopoTreeBuilder::constructTopoTreeRecursivelyFromNode(Pass& pass, const std::string& address) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "entered with %s\n", address.c_str());
  const auto found = m_addressToIndex.find(address);
  if (found == m_addressToIndex.end()) return;
  const size_t i = found->second;
  WB_LOG(topo_tree_construction, kLogLevelTrace, "processing parent %s with index %d\n", address.c_str(),
         static_cast<int>(i));
  // The address parameter refers to m_indexToAddress or to the caller's root string, not to the
  // key erased here, so it can still be used below.
  m_addressToIndex.erase(found);
  pass.unvisited[i] = 0;

  TopoNodePtr parent;
  const NodePtr& parentBase = pass.bases[i];
  if (parentBase) {
    parentBase->setTopoSequenceNumber(m_currentTopoSequence);
    // Without an answer the base station counts as visited, but its row is not consumed, so its
    // neighbours can still be hung from elsewhere.
    if (!parentBase->systemInterfaces()) {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "base has no systemInterfaces info, skipping for now\n");
      return;
    }
    WB_LOG(topo_tree_construction, kLogLevelTrace, "base has systemInterfaces info, processing children\n");
    parent = parentBase;
  } else {
    // Just the root can get here, since the walk descends into base stations alone. The router has
    // no node of its own, and its neighbours hang directly below the Internet node.
    parent = pass.inputs.internetNode;
    if (parent) parent->setTopoSequenceNumber(m_currentTopoSequence);
  }

  std::vector<size_t> children;
  const size_t count = pass.count;
  for (size_t j = 0; j < count; ++j) {
    if (!pass.matrix[i * count + j]) continue;
    pass.cut(i, j);
    const NodePtr& childBase = pass.bases[j];
    // The first parent to reach a base station gets it. The sequence number set below protects a
    // child that is hung but not yet visited from being taken over by a sibling.
    if (pass.unvisited[j] && childBase && childBase->topoSequenceNumber() != m_currentTopoSequence) {
      WB_LOG(topo_tree_construction, kLogLevelTrace, "child %s is a base node %s, attaching to parent\n",
             m_indexToAddress[j].c_str(), childBase->description().c_str());
      // The two sides' entries of the link, as the connection node takes them.
      const Ref<Dictionary> downstream = TopoDeviceEntry_Dictionary(
          parentBase ? findDeviceInfoInDeviceListByMACWithInterface(m_lists.find(parentBase), pass.macs[j], nullptr)
                     : nullptr);
      const Ref<Dictionary> upstream = TopoDeviceEntry_Dictionary(
          findDeviceInfoInDeviceListByMACWithInterface(m_lists.find(childBase), pass.macs[i], nullptr));
      if (parent) {
        attachChildDeviceToParentWithDownstreamConnectionInfoAndUpstreamConnectionInfo(childBase, parent,
                                                                                       downstream.get(), upstream.get());
      }
      children.push_back(j);
      childBase->setTopoSequenceNumber(m_currentTopoSequence);
    } else if (!pass.unvisited[j] || childBase) {
      WB_LOG(topo_tree_construction, kLogLevelChatty, "%s is connected to something else, not adding again\n",
             m_indexToAddress[j].c_str());
    }
  }
  for (size_t child : children) constructTopoTreeRecursivelyFromNode(pass, m_indexToAddress[child]);
  WB_LOG(topo_tree_construction, kLogLevelTrace, "done with %s\n", address.c_str());
}

void TopoTreeBuilder::fixupUnknownConnectionMediumsIfPossibleDueToNode(const TopoTreeInputs& inputs,
                                                                       const NodePtr& node) {
  WB_LOG(topo_tree_construction, kLogLevelTrace, "fixupUnknownConnectionMediumsIfPossibleDueToNode\n");
  for (const auto& [key, base] : inputs.stations) {
    if (!base || base->configReadStatus() != kTopoConfigRead_OK) continue;
    WB_LOG(topo_tree_construction, kLogLevelChatty, "examinging node %s\n", base->description().c_str());
    const auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(base->parent());
    // A medium that is already known is left alone.
    if (!connection || connection->medium() != kTopoConnectionMedium_None) continue;
    WB_LOG(topo_tree_construction, kLogLevelTrace, "connection medium is still unknown\n");
    const Ref<wb::String> path = BSSettingKeyForRadio(MXPCode("bsNM"), -1);
    wb::ValuePtr value;
    if (!path || inputs.reader.copyValueForSettingPath(*base, path->str().c_str(), &value) != kMXPStatus_NoError ||
        !value) {
      continue;
    }
    // An array counts by its first element. Without a number the medium stays unknown, and a later
    // call can try again.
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
