/*
 * Turns reports about the node tree into changes of the layer picture and then into calls to the
 * delegate. Reports that add, change or delete a node empty the rows first, then walk the stored
 * tree from its root, reusing the layers found in m_layers, refilling the rows and running the
 * layout. The delegate hears of such an event only after the walk, so it receives the layer as it
 * now stands. Layers are held through QPointer because the view may destroy them first, and a
 * layer taken out is deleted later, so pointers used within the current report stay valid. The
 * order of steps matters where nodes are let go, since m_layers is keyed by raw node pointers.
 */
#include "app/topoview/net_topo_manager.h"

#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/net_topo_view.h"
#include "core/log/log.h"
#include "device/discovery/bs_utilities.h"
#include "host/runtime/main_loop.h"
#include "settings/settings_context.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QWidget>

#include <algorithm>
#include <set>

WB_LOG_CATEGORY_DEFINE(net_topo_manager, "net_topo_manager", kLogLevelOff, 0);

namespace {

// The delegate's operations are asked on the main thread; a call from
// elsewhere is a fault of the caller, logged and then served all the same.
void NoteThread(const char* operation) {
  if (!MainLoop_IsMainThread()) {
    WB_LOG(net_topo_manager, kLogLevelError, "### %s called off the main thread\n", operation);
  }
}

// Takes a layer out of the picture: out of its superlayer and out of the
// scene (a layer without a superlayer would otherwise stay drawn at the
// scene's top level). It is deleted when the main loop's current pass ends.
void RemoveAndReleaseLater(TopoLayer* layer) {
  if (layer == nullptr) return;
  layer->removeFromSuperlayer();
  if (QGraphicsScene* scene = layer->scene()) scene->removeItem(layer);
  // The delay matters to topologyNodeWillBeDeletedTreeRoot, which still hands the removed layer to
  // the delegate after the walk.
  layer->deleteLater();
}

// Empties a device layer's list of connection layers. A connection layer
// that an earlier step of the same walk already hung below another device
// keeps that parent.
void EmptyChildrenKeepingMovedParents(NetTopoObjectLayer* layer) {
  for (NetTopoObjectLayer* child : layer->children()) {
    if (child == nullptr) continue;
    // The parent is read before removeChild so that it can be put back afterwards. If a line moved
    // from device B to device A and A was walked first, emptying B's list must leave the line
    // below A.
    NetTopoObjectLayer* current = child->parent();
    layer->removeChild(child);
    if (current != layer) child->setParent(current);
  }
}

// Gives null for a node that is not a base station, so callers check the record before reading
// from it.
wb::Ref<wb::Dictionary> InfoOf(const TopoNodePtr& node) {
  const auto* station = dynamic_cast<const TopoWaveboxDeviceNode*>(node.get());
  return station != nullptr ? station->info() : nullptr;
}

}  // namespace

NetTopoManager::NetTopoManager(NetTopoLayoutRootLayer* mainLayer, TopoLayer* newDevicesLayer,
                               TopoLayer* remoteDevicesLayer, int32_t options, wb::Preferences* prefs)
    : m_rootLayer(mainLayer), m_newDevicesLayer(newDevicesLayer), m_remoteDevicesLayer(remoteDevicesLayer) {
  WB_LOG(net_topo_manager, kLogLevelTrace, "%p root layer %p options %d\n", static_cast<void*>(this),
         static_cast<void*>(mainLayer), options);
  m_topoDiscoverer = std::make_unique<TopoDiscovery>(prefs);
  m_topoDiscoverer->setDelegate(this);
  // Comes last because it needs m_rootLayer to find the view whose window is watched.
  observeBackingChanges();
}

NetTopoManager::~NetTopoManager() {
  // The window may be gone already; the QPointer is null then and there is no filter to remove.
  if (m_observedWindow != nullptr) m_observedWindow->removeEventFilter(this);
  // The engine's teardown tells no one: the picture goes with the manager.
  m_topoDiscoverer->setDelegate(nullptr);
  // The engine goes before the layers and after losing its delegate, so no report can reach a
  // manager whose picture is half deleted. The loop that follows covers device and connection
  // layers alike, since both are entered in m_layers; one the view has already destroyed reads as
  // null, and deleting null does nothing.
  m_topoDiscoverer.reset();
  // A base station's layer unlinks its node as it goes.
  for (auto& [node, mirrored] : m_layers) delete mirrored.layer.data();
}

// ---- the layers of nodes

NetTopoObjectLayer* NetTopoManager::layerForNode(const TopoNode* node) const {
  if (node == nullptr) return nullptr;
  auto it = m_layers.find(node);
  // An entry can outlast its layer, in which case the QPointer yields null just as for an unknown
  // node.
  return it != m_layers.end() ? it->second.layer.data() : nullptr;
}

void NetTopoManager::setLayerForNode(const TopoNodePtr& node, NetTopoObjectLayer* layer) {
  // This replaces the whole entry, so the remembered record becomes null and the read status -1.
  // Code that records what a layer shows must do so after this call.
  m_layers[node.get()] = MirroredNode{layer};
  // A base station calls its own layer (its status light).
  if (auto* context = dynamic_cast<TopoNodeContext*>(layer)) node->setContext(context);
}

// Drops the entry and unlinks the node from the layer. The node must still be alive here, because
// its context is read and its address is the key.
void NetTopoManager::forgetLayerOfNode(TopoNode* node) {
  if (node == nullptr) return;
  auto it = m_layers.find(node);
  if (it == m_layers.end()) return;
  NetTopoObjectLayer* layer = it->second.layer.data();
  // The context is cleared only if it is this layer, so a link to some other layer survives.
  if (layer != nullptr && node->context() == dynamic_cast<TopoNodeContext*>(layer)) {
    node->setContext(nullptr);
  }
  m_layers.erase(it);
}

std::vector<NetTopoDeviceConnectionLayer*> NetTopoManager::connectionLayers() const {
  std::vector<NetTopoDeviceConnectionLayer*> layers;
  for (const auto& layer : m_connectionLayers) {
    // A layer destroyed elsewhere leaves a null QPointer in the list, which the layout must not be
    // given.
    if (layer != nullptr) layers.push_back(layer.data());
  }
  return layers;
}

// The view the picture is shown in (none while the root layer is hosted elsewhere).
QObject* NetTopoManager::owningView() const { return m_rootLayer != nullptr ? m_rootLayer->topoView() : nullptr; }

// ---- synchronization

void NetTopoManager::synchronizeTopologyTreeBecauseOfNode(const TopoNodePtr& node) {
  // Callers empty m_topoRowArrays beforehand, as the walk only appends to it. Nodes met again keep
  // their layers, so a pass over an unchanged tree creates nothing new.
  if (m_curTopology == nullptr || m_rootLayer == nullptr) {
    WB_LOG(net_topo_manager, kLogLevelTrace, "no tree or no root layer: nothing to synchronize\n");
    return;
  }
  WB_LOG(net_topo_manager, kLogLevelTrace, "synchronizing because of %p\n", static_cast<void*>(node.get()));
  // Entries whose layer is gone are dropped first, because the loop below dereferences what
  // remains. That loop clears the lines' parents, so a parent found on a line during the walk was
  // set by this pass, which is what EmptyChildrenKeepingMovedParents relies on.
  std::erase_if(m_connectionLayers, [](const QPointer<NetTopoDeviceConnectionLayer>& c) { return c == nullptr; });
  // Connection layers keep their device layer and device layers their
  // connection layer: the walk finds the layers it made before through them.
  for (const auto& connection : m_connectionLayers) connection->setParent(nullptr);
  // Read in createNewWaveboxUILayerForNode to force a refresh of this node, and reset after the
  // walk so that the manager does not keep the node alive.
  m_syncCause = node;
  NetTopoObjectLayer* root = syncOneDeviceNode(m_curTopology, m_rootLayer, 0);
  // The root device sits in row 0 and has no line above it, so it is handled outside the
  // recursion. If it gets no layer, the tree below is not walked and the layout runs with empty
  // rows.
  if (root != nullptr) synchronizeThisNodesChildren(m_curTopology, root, m_rootLayer, 0);
  m_syncCause = nullptr;
  m_rootLayer->performFullLayoutUsingRows(m_topoRowArrays, connectionLayers());
}

// Finds or makes the layer for one device node and files it in the given row. Null tells the
// caller to leave out the node and what hangs below it.
NetTopoObjectLayer* NetTopoManager::syncOneDeviceNode(const TopoNodePtr& node, TopoLayer* superLayer,
                                                      size_t startRow) {
  NetTopoObjectLayer* layer = nullptr;
  if (dynamic_cast<TopoInternetNode*>(node.get()) != nullptr) {
    layer = layerForNode(node.get());
    // The Internet's layer is set up once; later passes only file it in its row again.
    if (layer == nullptr) {
      layer = new NetTopoInternetLayer(0, owningView());
      layer->setAssociatedNode(node);
      superLayer->addSublayer(layer);
      layer->setNeedsDisplay();
      setLayerForNode(node, layer);
    }
  } else if (dynamic_cast<TopoWaveboxDeviceNode*>(node.get()) != nullptr) {
    layer = createNewWaveboxUILayerForNode(node, superLayer);
  } else {
    return nullptr;  // no layer, no place in the rows
  }
  // Reused layers are filed too, since the rows were emptied before the walk.
  addUILayerObjectToRow(layer, startRow);
  return layer;
}

NetTopoObjectLayer* NetTopoManager::createNewWaveboxUILayerForNode(const TopoNodePtr& node, TopoLayer* superLayer) {
  // The static cast is valid because syncOneDeviceNode has already tested the node's type.
  const auto* station = static_cast<const TopoWaveboxDeviceNode*>(node.get());
  const wb::Ref<wb::Dictionary> info = station->info();
  auto known = m_layers.find(node.get());
  // An entry whose layer has been destroyed counts as unknown, and a new layer takes its place
  // below.
  if (known != m_layers.end() && known->second.layer != nullptr) {
    // Setting the node again refreshes labels and picture, which reads the
    // picture from disk: done for the node the pass is for and for one
    // whose record or read status changed since.
    MirroredNode& mirrored = known->second;
    if (node == m_syncCause || info != mirrored.shownInfo || station->configReadStatus() != mirrored.shownReadStatus) {
      mirrored.layer->setAssociatedNode(node);
      // Remembering what was shown lets later passes for other nodes skip the reload until the
      // record or the read status changes again.
      mirrored.shownInfo = info;
      mirrored.shownReadStatus = station->configReadStatus();
    }
    mirrored.layer->setNeedsDisplay();
    return mirrored.layer;
  }
  const wb::Value* name = BSUtilities_GetName(info.get());
  WB_LOG(net_topo_manager, kLogLevelTrace, "node '%s' enters the picture\n",
         name != nullptr && name->asString() != nullptr ? name->asString()->str().c_str() : "");
  auto* layer = new NetTopoWaveboxDeviceLayer(0, owningView());
  layer->setAssociatedNode(node);
  // Must precede the two assignments below, because it overwrites the whole entry and would wipe
  // the record and status stored there.
  setLayerForNode(node, layer);
  m_layers[node.get()].shownInfo = info;
  m_layers[node.get()].shownReadStatus = station->configReadStatus();
  superLayer->addSublayer(layer);
  layer->setNeedsDisplay();
  // A paused read or a model this program does not configure keeps the grey light.
  if (station->configReadStatus() != kTopoConfigRead_Paused &&
      !IsUnsupportedProductID(static_cast<int32_t>(BSUtilities_GetProductIDFromBaseStation(info.get())))) {
    // Only a newly made layer gets its light here; the branch for a known layer has returned by
    // now. A problem flag in the record gives blinking amber, its absence green.
    layer->setStatusLightMode(BSUtilities_HasProblemFlag(info.get()) ? kTopoStatusLight_BlinkingAmber
                                                                     : kTopoStatusLight_Green);
  }
  return layer;
}

// Rebuilds the child list of one device and recurses depth first. The tree alternates between
// devices and connections, so each step goes from a device through a connection to the next
// device. startRow is the row of parentUIObject, and the devices found go into startRow + 1. It
// comes back unchanged, and the callers here ignore it.
size_t NetTopoManager::synchronizeThisNodesChildren(const TopoNodePtr& node, NetTopoObjectLayer* parentUIObject,
                                                    TopoLayer* superLayer, size_t startRow) {
  EmptyChildrenKeepingMovedParents(parentUIObject);
  // Counts only the children that are drawn. If the second of three children is skipped, the first
  // gets index 0 and the third gets index 1, with no gap in the list.
  size_t index = 0;
  for (const TopoNodePtr& child : node->children()) {
    auto connection = std::dynamic_pointer_cast<TopoDeviceConnectionNode>(child);
    // Only the first child of a connection is taken as the device at its lower end.
    const TopoNodePtr downstream = connection != nullptr ? connection->childAtIndex(0) : nullptr;
    if (downstream == nullptr) {
      WB_LOG(net_topo_manager, kLogLevelError, "### child %p of %p is no connection with a device: not drawn\n",
             static_cast<void*>(child.get()), static_cast<void*>(node.get()));
      continue;
    }
    NetTopoObjectLayer* device = syncOneDeviceNode(downstream, superLayer, startRow + 1);
    // Skipping here also skips the whole subtree, since the recursion is at the end of the loop
    // body.
    if (device == nullptr) continue;
    // A device known from an earlier pass still has its line as parent, which is how the line is
    // found even when the device now hangs elsewhere in the tree.
    auto* line = qobject_cast<NetTopoDeviceConnectionLayer*>(device->parent());
    if (line != nullptr) {
      // The device moved or stayed: its line goes along. A line made for an
      // earlier connection takes the current one, so that it shows the
      // medium the device is attached by now.
      if (line->associatedNode() != connection) {
        // The old connection's entry has to go while the line still holds that node. Afterwards
        // the node might be freed, and its raw address would stay behind as a key.
        forgetLayerOfNode(line->associatedNode().get());
        line->setAssociatedNode(connection);
        setLayerForNode(connection, line);
      }
    } else {
      line = new NetTopoDeviceConnectionLayer(0, owningView());
      line->setAssociatedNode(connection);
      // The line is entered both in m_layers, where it is found by node, and in
      // m_connectionLayers, which supplies the layout and the reset of parents before the next
      // walk.
      setLayerForNode(connection, line);
      superLayer->addSublayer(line);
      m_connectionLayers.emplace_back(line);
      line->addChild(device);
    }
    // Set before the recursion, so that a former parent reached later in the walk sees that the
    // line has moved and leaves its new parent alone.
    line->setParent(parentUIObject);
    parentUIObject->insertChildAtIndex(line, index++);
    line->setNeedsDisplay();
    synchronizeThisNodesChildren(downstream, device, superLayer, startRow + 1);
  }
  return startRow;
}

// Returns how many objects the row then holds, or 0 if the row was refused. Rows must be opened in
// order: with two rows present, row 2 opens a third, while row 3 is rejected. The walk meets this
// because it goes down one row at a time.
unsigned NetTopoManager::addUILayerObjectToRow(NetTopoObjectLayer* layer, size_t row) {
  if (row > m_topoRowArrays.size()) {
    WB_LOG(net_topo_manager, kLogLevelTrace, "bad row %d  existing row count %d\n", static_cast<int>(row),
           static_cast<int>(m_topoRowArrays.size()));
    return 0;
  }
  if (row == m_topoRowArrays.size()) m_topoRowArrays.emplace_back();
  std::vector<NetTopoObjectLayer*>& objects = m_topoRowArrays[row];
  if (std::find(objects.begin(), objects.end(), layer) != objects.end()) {
    WB_LOG(net_topo_manager, kLogLevelTrace, "object %s already exists\n", layer->description().toUtf8().constData());
  }
  objects.push_back(layer);
  layer->row = row;
  // Columns count from zero, so the third object of a row gets column 2 while the function returns
  // 3.
  layer->column = objects.size() - 1;
  return static_cast<unsigned>(objects.size());
}

// Takes a device out together with the line above it. The root device has no line, so only the
// layer itself is removed.
void NetTopoManager::detachUIObjectFromParentAndRelease(NetTopoObjectLayer* layer) {
  auto* line = qobject_cast<NetTopoDeviceConnectionLayer*>(layer->parent());
  if (line != nullptr) {
    // The links on both sides of the line are cut before it is released, so neither the upstream
    // device nor this one goes on listing a layer that is about to be deleted.
    if (NetTopoObjectLayer* upstream = line->parent()) upstream->removeChild(line);
    line->removeChild(layer);
    std::erase(m_connectionLayers, line);
    // The connection's entry is removed while the line still holds its node, as the entry is
    // looked up by that node's address.
    forgetLayerOfNode(line->associatedNode().get());
    RemoveAndReleaseLater(line);
  }
  RemoveAndReleaseLater(layer);
}

void NetTopoManager::destroyTopologyLayers() {
  TopoTransaction transaction(0.3);
  // Lines appear in m_layers and in m_connectionLayers; the set makes sure that a layer found in
  // both is released once.
  std::set<NetTopoObjectLayer*> layers;
  for (const auto& [node, mirrored] : m_layers) {
    if (mirrored.layer != nullptr) layers.insert(mirrored.layer.data());
  }
  for (NetTopoDeviceConnectionLayer* line : connectionLayers()) layers.insert(line);
  for (NetTopoObjectLayer* layer : layers) {
    if (const TopoNodePtr& node = layer->associatedNode()) {
      // The node is unlinked before the layer lets go of it, since the next step may drop the last
      // reference. A node whose context is a different layer keeps it.
      if (node->context() == dynamic_cast<TopoNodeContext*>(layer)) node->setContext(nullptr);
    }
    layer->setAssociatedNode(nullptr);
    RemoveAndReleaseLater(layer);
  }
  m_layers.clear();
  m_topoRowArrays.clear();
  m_connectionLayers.clear();
  if (m_rootLayer != nullptr) {
    // The root layer was given these layers by the last layout and must let go of them before the
    // main loop deletes them.
    m_rootLayer->setRows({});
    m_rootLayer->setConnections({});
  }
}

// ---- the engine's reports

void NetTopoManager::topologyNodeWasAddedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {
  NoteThread("node added");
  // The new root is stored before the walk, which starts from m_curTopology; later change and
  // delete reports walk this same stored root.
  m_curTopology = treeRoot;
  m_topoRowArrays.clear();
  synchronizeTopologyTreeBecauseOfNode(node);
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceWasAdded)) {
    // The layer is looked up after the walk, which is what creates it. It is null if the node got
    // no place in the picture.
    m_delegate->deviceWasAdded(layerForNode(node.get()));
  }
}

void NetTopoManager::topologyNodeDiscoveryComplete(const TopoNodePtr& node) {
  NoteThread("discovery complete");
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceDiscoveryComplete)) {
    m_delegate->deviceDiscoveryComplete(layerForNode(node.get()));
  }
}

bool NetTopoManager::topologyOkToRunDiscovery() {
  NoteThread("ok to run discovery");
  // Without a delegate that answers, discovery is allowed to run.
  if (!delegateImplements(NetTopoManagerDelegate::Operation::OkToRunDiscovery)) return true;
  return m_delegate->okToRunDiscovery();
}

void NetTopoManager::topologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode,
                                                            int32_t status) {
  NoteThread("task error");
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceHadTaskError)) {
    m_delegate->deviceHadTaskErrorTaskCodeStatus(layerForNode(node.get()), taskCode, status);
  }
}

void NetTopoManager::topologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) {
  NoteThread("write error");
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceHadWriteError)) {
    m_delegate->deviceHadWriteErrorStatus(layerForNode(node.get()), status);
  }
}

void NetTopoManager::topologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) {
  NoteThread("read error");
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceHadReadError)) {
    m_delegate->deviceHadReadErrorStatus(layerForNode(node.get()), status);
  }
}

void NetTopoManager::topologyNodeWasChangedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {
  NoteThread("node changed");
  m_topoRowArrays.clear();
  synchronizeTopologyTreeBecauseOfNode(node);
  NetTopoObjectLayer* layer = layerForNode(node.get());
  // Unlike the add and error reports, a change is passed on only if the node has a layer.
  if (layer != nullptr && delegateImplements(NetTopoManagerDelegate::Operation::DeviceWasChanged)) {
    m_delegate->deviceWasChanged(layer);
  }
}

void NetTopoManager::topologyNodeHasGoneMissingTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {
  NoteThread("node missing");
  // The layer stays where it is.
  if (dynamic_cast<TopoWaveboxDeviceNode*>(node.get()) != nullptr &&
      delegateImplements(NetTopoManagerDelegate::Operation::DeviceHasGoneMissing)) {
    m_delegate->deviceHasGoneMissing(layerForNode(node.get()));
  }
}

void NetTopoManager::topologyNodeWillBeDeletedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) {
  NoteThread("node deleted");
  // The pointer is fetched before the entry is forgotten, because it is needed for detaching and
  // for the delegate at the end.
  NetTopoObjectLayer* layer = layerForNode(node.get());
  forgetLayerOfNode(node.get());
  node->setContext(nullptr);
  // The rows still name the layer about to be removed, and the walk below needs them empty.
  m_topoRowArrays.clear();
  if (layer != nullptr) {
    // Its lines downstream lose their parent; their devices keep them, and
    // the walk puts them where the tree has them now.
    for (NetTopoObjectLayer* child : layer->children()) {
      if (child != nullptr) layer->removeChild(child);
    }
    detachUIObjectFromParentAndRelease(layer);
  }
  // The walk hangs the lines that lost their parent above below the devices the tree now gives
  // them, and runs the layout without the removed layer.
  synchronizeTopologyTreeBecauseOfNode(node);
  if (delegateImplements(NetTopoManagerDelegate::Operation::DeviceWasDeleted)) m_delegate->deviceWasDeleted(layer);
}

void NetTopoManager::topologyDestroyEntireTree() {
  NoteThread("destroy tree");
  // The delegate is told twice: here while the layers can still be looked up, and again once
  // m_layers, the rows and the lines are empty.
  if (delegateImplements(NetTopoManagerDelegate::Operation::TopologyWillBeDestroyed)) {
    m_delegate->topologyWillBeDestroyed();
  }
  destroyTopologyLayers();
  if (delegateImplements(NetTopoManagerDelegate::Operation::TopologyWasDestroyed)) m_delegate->topologyWasDestroyed();
}

void NetTopoManager::topologyNetworkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                              const std::string& displayName) {
  NoteThread("interface added");
  if (delegateImplements(NetTopoManagerDelegate::Operation::NetworkInterfaceAdded)) {
    m_delegate->networkInterfaceAddedDisplayName(interfaceName, displayName);
  }
}

void NetTopoManager::topologyNetworkInterfaceRemoved(const std::string& interfaceName) {
  NoteThread("interface removed");
  if (delegateImplements(NetTopoManagerDelegate::Operation::NetworkInterfaceRemoved)) {
    m_delegate->networkInterfaceRemoved(interfaceName);
  }
}

void NetTopoManager::topologyNoDevicesFoundYet() {
  NoteThread("no devices found yet");
  if (delegateImplements(NetTopoManagerDelegate::Operation::NoDevicesFoundYet)) m_delegate->noDevicesFoundYet();
}

void NetTopoManager::topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(const TopoNodePtr& node,
                                                                              const Stations& unconfiguredNodes) {
  NoteThread("unconfigured added");
  // Stored before the delegate is told, so that reading curUnconfiguredNodes() during the call
  // gives the new table.
  m_curUnconfiguredNodes = unconfiguredNodes;
  if (delegateImplements(NetTopoManagerDelegate::Operation::UnconfiguredWaveboxNetworkAdded)) {
    // The reference returned by InfoOf lives until the call ends. A delegate that wants the record
    // for longer must take its own reference.
    m_delegate->unconfiguredWaveboxNetworkAdded(InfoOf(node).get());
  }
}

void NetTopoManager::topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(const TopoNodePtr& node,
                                                                                const Stations& unconfiguredNodes) {
  NoteThread("unconfigured removed");
  // The engine's table as it stands now (it no longer holds the node).
  m_curUnconfiguredNodes = unconfiguredNodes;
  if (delegateImplements(NetTopoManagerDelegate::Operation::UnconfiguredWaveboxNetworkRemoved)) {
    m_delegate->unconfiguredWaveboxNetworkRemoved(InfoOf(node).get());
  }
}

void NetTopoManager::topologyRemoteWaveboxNodeWasAddedFromConfigureOther(const TopoNodePtr& node,
                                                                         bool fromConfigureOther) {
  NoteThread("remote added");
  const wb::Ref<wb::Dictionary> info = InfoOf(node);
  const wb::Value* mac = info != nullptr ? info->get("raMA") : nullptr;
  if (mac != nullptr && mac->asString() != nullptr) {
    // Reporting a station with the same "raMA" again replaces its record rather than adding a
    // second entry.
    m_curRemoteBaseStationNodes[mac->asString()->str()] = info;
  } else {
    WB_LOG(net_topo_manager, kLogLevelError, "### remote base station %p without \"raMA\": not listed\n",
           static_cast<void*>(node.get()));
  }
  // The delegate hears of the station even if it could not be listed; info may then be null.
  if (delegateImplements(NetTopoManagerDelegate::Operation::RemoteWaveboxBaseStationAdded)) {
    m_delegate->remoteWaveboxBaseStationAdded(info.get());
  }
}

void NetTopoManager::topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(const TopoNodePtr& node,
                                                                           bool fromConfigureOther) {
  NoteThread("remote removed");
  const wb::Ref<wb::Dictionary> info = InfoOf(node);
  const wb::Value* mac = info != nullptr ? info->get("raMA") : nullptr;
  // Erasing a key that is not in the map changes nothing, so a station that was never listed does
  // no harm here.
  if (mac != nullptr && mac->asString() != nullptr) m_curRemoteBaseStationNodes.erase(mac->asString()->str());
  if (delegateImplements(NetTopoManagerDelegate::Operation::RemoteWaveboxBaseStationRemoved)) {
    m_delegate->remoteWaveboxBaseStationRemoved(info.get());
  }
}

void NetTopoManager::requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) {
  NoteThread("firmware availability");
  if (delegateImplements(NetTopoManagerDelegate::Operation::RequiredFirmwareUpdateAvailabilityChanged)) {
    m_delegate->requiredFirmwareUpdateAvailabilityChanged(layer);
  }
}

// ---- settings functions

MXPStatus NetTopoManager::callbackFunctionWithParamDict(const wb::Dictionary* params) {
  if (params == nullptr || params->get(kSettingsCallbackParamKey_FunctionSelector) == nullptr) {
    WB_LOG(net_topo_manager, kLogLevelError, "### settings function without a selector\n");
    return kMXPStatus_BadArgument;
  }
  // The delegate need not derive from SettingsFunctionDelegate, hence the cast at run time. A null
  // delegate also casts to null and ends in the same unsupported answer.
  auto* performer = dynamic_cast<SettingsFunctionDelegate*>(m_delegate);
  if (performer == nullptr) {
    WB_LOG(net_topo_manager, kLogLevelError, "### no delegate performs settings functions\n");
    return kMXPStatus_Unsupported;
  }
  return performer->callbackFunctionWithParamDict(params);
}

std::string NetTopoManager::debugDescription() const {
  std::string text = "current topology:";
  text += m_curTopology != nullptr ? m_curTopology->debugDescription() : std::string(" (none)");
  // The heading for unconfigured stations appears only if there are any; each then gets an
  // indented line with its key, a colon and its description.
  if (!m_curUnconfiguredNodes.empty()) {
    text += "\ncurrent unconfigured base stations:";
    for (const auto& [key, node] : m_curUnconfiguredNodes) {
      text += "\n  " + key + ": " + (node != nullptr ? node->description() : std::string("(none)"));
    }
  }
  return text;
}

// ---- backing scale

void NetTopoManager::observeBackingChanges() {
  // Runs once, from the constructor, so the window watched is the one that holds the view at that
  // moment. Without a view nothing is watched, and backing changes then have to come through
  // topoWindowDidChangeBackingProperties directly.
  auto* widget = qobject_cast<QWidget*>(owningView());
  if (widget == nullptr) return;
  m_observedWindow = widget->window();
  // This first scale is the old value for the first screen change.
  m_backingScale = TopoLayer_BackingScaleOfView(widget);
  m_observedWindow->installEventFilter(this);
}

bool NetTopoManager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ScreenChangeInternal && watched == m_observedWindow.data()) {
    const double newScale = TopoLayer_BackingScaleOfView(owningView());
    const double oldScale = m_backingScale;
    // The new scale is stored before the layers are told, so the next event compares against it.
    // The event then goes on to the base class, so the window still handles it.
    m_backingScale = newScale;
    topoWindowDidChangeBackingProperties(oldScale, newScale);
  }
  return QObject::eventFilter(watched, event);
}

void NetTopoManager::topoWindowDidChangeBackingProperties(double oldScale, double newScale) {
  // A move between screens of equal scale, say 2 to 2, ends here, as does a scale of zero or less;
  // 1 to 2 goes through to the layers.
  if (oldScale == newScale || newScale <= 0) return;
  WB_LOG(net_topo_manager, kLogLevelTrace, "backing scale %g -> %g\n", oldScale, newScale);
  // Each layer passes the change on to its own sublayers.
  for (const auto& row : m_topoRowArrays) {
    for (NetTopoObjectLayer* layer : row) layer->contentsScaleHasBeenChangedFromOldScale(oldScale, newScale);
  }
  // The rows hold only device layers, so the lines between them are told separately.
  for (NetTopoDeviceConnectionLayer* line : connectionLayers()) {
    line->contentsScaleHasBeenChangedFromOldScale(oldScale, newScale);
  }
}
