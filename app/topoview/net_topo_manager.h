#pragma once
// NetTopoManager stands between the discovery engine and the topology
// picture. It owns the engine and is its delegate; for every change of the
// engine's node tree it walks the whole tree and keeps one layer per node
// under the root layer (the Internet's, each base station's, each
// connection's), groups the device layers in rows by depth, hands rows and
// connections to the root layer's layout, and tells its own delegate (the
// topology view controller) of each event with the node's layer in place
// of the node.
//
// A base station's node points to its layer through `context` (the node
// calls its status light); the layer holds its node. The manager keeps the
// layer of every mirrored node, Internet and connections included.
//
// Threads: main thread only. The engine calls every delegate operation on
// the main thread while its own queue waits.
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/net_topo_layout_root_layer.h"
#include "app/topoview/net_topo_object_layer.h"
#include "setup/controllers/wb_setup_controller_delegates.h"
#include "topology/engine/topo_discovery.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TopoLayer;

// What the manager tells the topology view controller. Every operation is
// optional: the manager asks implements() before each call. "layer" is the
// node's layer (null when the node has none).
class NetTopoManagerDelegate {
 public:
  enum class Operation {
    UnconfiguredWaveboxDeviceAdded,  // never sent by the manager
    UnconfiguredWaveboxNetworkAdded,
    UnconfiguredWaveboxNetworkRemoved,
    RemoteWaveboxDeviceAdded,  // never sent by the manager
    RemoteWaveboxBaseStationAdded,
    RemoteWaveboxBaseStationRemoved,
    DeviceWasAdded,
    DeviceDiscoveryComplete,
    OkToRunDiscovery,
    DeviceHadTaskError,
    DeviceHadWriteError,
    DeviceHadReadError,
    DeviceWasChanged,
    DeviceHasGoneMissing,
    DeviceWasDeleted,
    NoDevicesFoundYet,
    TopologyWillBeDestroyed,
    TopologyWasDestroyed,
    NetworkInterfaceAdded,
    NetworkInterfaceRemoved,
    RequiredFirmwareUpdateAvailabilityChanged,
  };

  virtual ~NetTopoManagerDelegate() = default;
  virtual bool implements(Operation) const { return false; }

  virtual void unconfiguredWaveboxDeviceAdded(const TopoNodePtr& node) {}
  // `info`: the node's browse record.
  virtual void unconfiguredWaveboxNetworkAdded(const wb::Dictionary* info) {}
  virtual void unconfiguredWaveboxNetworkRemoved(const wb::Dictionary* info) {}
  virtual void remoteWaveboxDeviceAddedFromConfigureOther(const TopoNodePtr& node, bool fromConfigureOther) {}
  virtual void remoteWaveboxBaseStationAdded(const wb::Dictionary* info) {}
  virtual void remoteWaveboxBaseStationRemoved(const wb::Dictionary* info) {}
  virtual void deviceWasAdded(NetTopoObjectLayer* layer) {}
  virtual void deviceDiscoveryComplete(NetTopoObjectLayer* layer) {}
  virtual bool okToRunDiscovery() { return true; }
  virtual void deviceHadTaskErrorTaskCodeStatus(NetTopoObjectLayer* layer, uint32_t taskCode, int32_t status) {}
  virtual void deviceHadWriteErrorStatus(NetTopoObjectLayer* layer, int32_t status) {}
  virtual void deviceHadReadErrorStatus(NetTopoObjectLayer* layer, int32_t status) {}
  virtual void deviceWasChanged(NetTopoObjectLayer* layer) {}
  virtual void deviceHasGoneMissing(NetTopoObjectLayer* layer) {}
  // The layer has left the picture; it lives until the main loop's current pass ends.
  virtual void deviceWasDeleted(NetTopoObjectLayer* layer) {}
  virtual void noDevicesFoundYet() {}
  virtual void topologyWillBeDestroyed() {}
  virtual void topologyWasDestroyed() {}
  virtual void networkInterfaceAddedDisplayName(const std::string& interfaceName, const std::string& displayName) {}
  virtual void networkInterfaceRemoved(const std::string& interfaceName) {}
  // The engine's argument, passed on unchanged.
  virtual void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) {}
};

class NetTopoManager : public QObject, public TopoDiscoveryDelegate, public SettingsFunctionDelegate {
  Q_OBJECT

 public:
  // Creates the engine (not started: the owner calls startDiscovery on
  // topoDiscoverer()) and becomes its delegate. The root layer is not
  // owned (its view owns it); the other two layers are only kept, and the
  // options are not used. `prefs` goes to the engine (null: the program's).
  NetTopoManager(NetTopoLayoutRootLayer* mainLayer, TopoLayer* newDevicesLayer, TopoLayer* remoteDevicesLayer,
                 int32_t options, wb::Preferences* prefs = nullptr);
  // Releases the engine (which no longer calls back) and the layers it made.
  ~NetTopoManager() override;
  NetTopoManager(const NetTopoManager&) = delete;
  NetTopoManager& operator=(const NetTopoManager&) = delete;

  // Not owned.
  NetTopoManagerDelegate* delegate() const { return m_delegate; }
  void setDelegate(NetTopoManagerDelegate* delegate) { m_delegate = delegate; }
  NetTopoLayoutRootLayer* rootLayer() const { return m_rootLayer; }
  TopoDiscovery* topoDiscoverer() const { return m_topoDiscoverer.get(); }
  const TopoNodePtr& curTopology() const { return m_curTopology; }
  // The engine's table of unconfigured base stations as last reported.
  const Stations& curUnconfiguredNodes() const { return m_curUnconfiguredNodes; }
  // Remote base stations reported so far: their "raMA" to their browse record.
  const std::map<std::string, wb::Ref<wb::Dictionary>>& curRemoteBaseStationNodes() const {
    return m_curRemoteBaseStationNodes;
  }

  // The layer that mirrors a node, or null.
  NetTopoObjectLayer* layerForNode(const TopoNode* node) const;
  // The device layers by depth, as last handed to the layout, and every connection layer.
  const NetTopoLayoutRows& rows() const { return m_topoRowArrays; }
  std::vector<NetTopoDeviceConnectionLayer*> connectionLayers() const;

  // --- TopoDiscoveryDelegate ---
  bool implements(TopoDiscoveryDelegate::Operation) const override { return true; }
  void topologyNodeWasAddedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeDiscoveryComplete(const TopoNodePtr& node) override;
  bool topologyOkToRunDiscovery() override;
  void topologyNodeHadTaskErrorTaskCodeStatus(const TopoNodePtr& node, uint32_t taskCode, int32_t status) override;
  void topologyNodeHadWriteErrorStatus(const TopoNodePtr& node, int32_t status) override;
  void topologyNodeHadReadErrorStatus(const TopoNodePtr& node, int32_t status) override;
  void topologyNodeWasChangedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeHasGoneMissingTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyNodeWillBeDeletedTreeRoot(const TopoNodePtr& node, const TopoNodePtr& treeRoot) override;
  void topologyDestroyEntireTree() override;
  void topologyNetworkInterfaceAddedDisplayName(const std::string& interfaceName,
                                                const std::string& displayName) override;
  void topologyNetworkInterfaceRemoved(const std::string& interfaceName) override;
  void topologyNoDevicesFoundYet() override;
  void topologyUnconfiguredWaveboxNodeWasAddedUnconfiguredNodes(const TopoNodePtr& node,
                                                                const Stations& unconfiguredNodes) override;
  void topologyUnconfiguredWaveboxNodeWasRemovedUnconfiguredNodes(const TopoNodePtr& node,
                                                                  const Stations& unconfiguredNodes) override;
  void topologyRemoteWaveboxNodeWasAddedFromConfigureOther(const TopoNodePtr& node, bool fromConfigureOther) override;
  void topologyRemoteWaveboxNodeWasRemovedFromConfigureOther(const TopoNodePtr& node,
                                                             bool fromConfigureOther) override;
  void requiredFirmwareUpdateAvailabilityChanged(TopoNodeContext* layer) override;

  // --- SettingsFunctionDelegate ---
  // -6705 without parameters or without a function selector; -6735 when no
  // delegate performs settings functions; else the delegate's answer.
  MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) override;

  // "current topology:" and the tree, then the unconfigured base stations when known.
  std::string debugDescription() const;

  // The window showing the picture changed its backing scale: every layer
  // learns the new one, unless it equals the old.
  void topoWindowDidChangeBackingProperties(double oldScale, double newScale);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QObject* owningView() const;
  void observeBackingChanges();
  void synchronizeTopologyTreeBecauseOfNode(const TopoNodePtr& node);
  NetTopoObjectLayer* syncOneDeviceNode(const TopoNodePtr& node, TopoLayer* superLayer, size_t startRow);
  NetTopoObjectLayer* createNewWaveboxUILayerForNode(const TopoNodePtr& node, TopoLayer* superLayer);
  size_t synchronizeThisNodesChildren(const TopoNodePtr& node, NetTopoObjectLayer* parentUIObject,
                                      TopoLayer* superLayer, size_t startRow);
  unsigned addUILayerObjectToRow(NetTopoObjectLayer* layer, size_t row);
  void detachUIObjectFromParentAndRelease(NetTopoObjectLayer* layer);
  void destroyTopologyLayers();
  void setLayerForNode(const TopoNodePtr& node, NetTopoObjectLayer* layer);
  void forgetLayerOfNode(TopoNode* node);
  bool delegateImplements(NetTopoManagerDelegate::Operation operation) const {
    return m_delegate != nullptr && m_delegate->implements(operation);
  }

  NetTopoManagerDelegate* m_delegate = nullptr;
  QPointer<NetTopoLayoutRootLayer> m_rootLayer;
  QPointer<TopoLayer> m_newDevicesLayer;
  QPointer<TopoLayer> m_remoteDevicesLayer;
  TopoNodePtr m_curTopology;
  Stations m_curUnconfiguredNodes;
  std::map<std::string, wb::Ref<wb::Dictionary>> m_curRemoteBaseStationNodes;
  std::unique_ptr<TopoDiscovery> m_topoDiscoverer;
  NetTopoLayoutRows m_topoRowArrays;
  std::vector<QPointer<NetTopoDeviceConnectionLayer>> m_connectionLayers;
  // The layer of every mirrored node (the layer holds the node, so a live
  // entry names a live node), with the record and read status a base
  // station's layer last showed.
  struct MirroredNode {
    QPointer<NetTopoObjectLayer> layer;
    wb::Ref<wb::Dictionary> shownInfo;
    int32_t shownReadStatus = -1;
  };
  std::unordered_map<const TopoNode*, MirroredNode> m_layers;
  TopoNodePtr m_syncCause;  // the node the running pass is for
  QPointer<QObject> m_observedWindow;
  double m_backingScale = 0;
};
