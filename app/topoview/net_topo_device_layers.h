#pragma once
// The two kinds of device objects of the topology picture: a base station's
// layer (label from the record's "name", the short product name below it,
// the product picture) and the Internet's (its label, the globe, the green
// light). Each takes its texts and picture from its node when the node is
// attached, and holds the node. Main thread only.
#include "app/topoview/net_topo_object_layer.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_node_links.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <memory>

class NetTopoWaveboxDeviceLayer : public NetTopoObjectLayer, public TopoNodeContext {
  Q_OBJECT

 public:
  explicit NetTopoWaveboxDeviceLayer(int style = 0, QObject* owningView = nullptr);
  ~NetTopoWaveboxDeviceLayer() override;

  // Takes a base station's node only (anything else counts as none), and
  // refreshes label, secondary label (kept while the node's read is
  // paused), picture and status light from it.
  void setAssociatedNode(TopoNodePtr node) override;
  std::shared_ptr<TopoWaveboxDeviceNode> waveboxNode() const {
    return std::static_pointer_cast<TopoWaveboxDeviceNode>(associatedNode());
  }

  // The status light target the node calls (TopoNodeContext).
  bool isWaveboxDeviceLayer() const override { return true; }
  int32_t statusLightMode() const override { return static_cast<int32_t>(NetTopoObjectLayer::statusLightMode()); }
  void setStatusLightMode(int32_t mode) override { NetTopoObjectLayer::setStatusLightMode(static_cast<uint32_t>(mode)); }

  void pickCorrectImagesForContentsScale(double scale) override;
  // Laid out first, so that the points follow the current labels.
  TopoConnectionAttachments getConnectionAttachmentLocations() override;
  // "<class: address> ('name' row=… col=…)"; the debug text adds the
  // connection upstream and the device at its other end.
  QString description() const override;
  QString debugDescription() const override;

  bool accessibilityIsIgnored() const override { return false; }
  QString axDescription() const override;
};

class NetTopoInternetLayer : public NetTopoObjectLayer {
  Q_OBJECT

 public:
  explicit NetTopoInternetLayer(int style = 0, QObject* owningView = nullptr);

  // The "Internet" label and the steady green light (the Internet's node only).
  void setAssociatedNode(TopoNodePtr node) override;
  void pickCorrectImagesForContentsScale(double scale) override;
  // Laid out first, so that the points follow the current labels.
  TopoConnectionAttachments getConnectionAttachmentLocations() override;

  bool accessibilityIsIgnored() const override { return false; }
  QString axDescription() const override;
  // How many devices are connected to the Internet.
  QString axHelp() const override;
};
