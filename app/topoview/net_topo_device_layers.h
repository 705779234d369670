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

  const std::shared_ptr<TopoWaveboxDeviceNode>& associatedNode() const { return m_node; }
  // Refreshes label, secondary label (kept while the node's read is
  // paused), picture and status light from the node.
  void setAssociatedNode(std::shared_ptr<TopoWaveboxDeviceNode> node);

  // The status light target the node calls (TopoNodeContext).
  bool isWaveboxDeviceLayer() const override { return true; }
  int32_t statusLightMode() const override { return static_cast<int32_t>(NetTopoObjectLayer::statusLightMode()); }
  void setStatusLightMode(int32_t mode) override { NetTopoObjectLayer::setStatusLightMode(static_cast<uint32_t>(mode)); }

  void pickCorrectImagesForContentsScale(double scale) override;
  // Laid out first, so that the points follow the current labels.
  TopoConnectionAttachments getConnectionAttachmentLocations() override;
  QString description() const;

 private:
  std::shared_ptr<TopoWaveboxDeviceNode> m_node;
};

class NetTopoInternetLayer : public NetTopoObjectLayer {
  Q_OBJECT

 public:
  explicit NetTopoInternetLayer(int style = 0, QObject* owningView = nullptr);

  const std::shared_ptr<TopoInternetNode>& associatedNode() const { return m_node; }
  // The "Internet" label and the steady green light.
  void setAssociatedNode(std::shared_ptr<TopoInternetNode> node);
  void pickCorrectImagesForContentsScale(double scale) override;
  // Laid out first, so that the points follow the current labels.
  TopoConnectionAttachments getConnectionAttachmentLocations() override;

 private:
  std::shared_ptr<TopoInternetNode> m_node;
};
