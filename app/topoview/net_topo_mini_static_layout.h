#pragma once
// The setup assistant's small, fixed topology picture, made of the topology
// view's own layers: a style-1 base-station layer per device descriptor,
// linked one to the next by style-1 connection layers, placed with the fixed
// sizes below instead of the tree layout, nothing selectable. The layout
// draws into a container layer another view owns and rebuilds the picture
// when the backing scale of that view's window changes. The view class
// hosts such a container on a graphics scene. Both stand behind the
// assistant's interface (setup/assistant/net_topo_mini_static.h);
// NetTopoMiniStatic_RegisterTopologyLayers makes them the ones it uses.
// Main thread only.
#include "app/topoview/net_topo_connection_layer.h"
#include "app/topoview/net_topo_device_layers.h"
#include "setup/assistant/net_topo_mini_static.h"

#include <QGraphicsView>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <vector>

class QGraphicsScene;

// The fixed sizes, normal or small (layout option bit SmallSize).
struct NetTopoMiniStaticSizes {
  double cellWidth, cellHeight, linkGap, horizontalStep, verticalStep, pinnedLabelHeight;
};
NetTopoMiniStaticSizes NetTopoMiniStatic_Sizes(bool small);

class NetTopoMiniStaticLayerLayout final : public QObject, public NetTopoMiniStaticLayout {
  Q_OBJECT

 public:
  // The container is made to clip its sublayers.
  NetTopoMiniStaticLayerLayout(TopoLayer* containerLayer, int32_t options);
  ~NetTopoMiniStaticLayerLayout() override;

  QObject* containerLayer() const override { return m_containerLayer.data(); }
  // Anything but a topology layer counts as no container.
  void setContainerLayer(QObject* layer) override;
  QObject* owningView() const override { return m_owningView.data(); }
  void setOwningView(QObject* view) override;
  int32_t layoutOptions() const override { return m_layoutOptions; }
  void setLayoutOptions(int32_t options) override { m_layoutOptions = options; }
  const wb::Array* topoDevicesDescriptor() const override { return m_topoDevicesDescriptor.get(); }
  void setTopoDevicesDescriptor(const wb::Array* descriptors) override;
  void createLayoutForDevices(const wb::Array* descriptors) override;
  void performLayout() override;
  void destroyDeviceLayers() override;
  std::vector<QObject*> topoDeviceLayers() const override;

  TopoLayer* container() const { return m_containerLayer.data(); }
  std::vector<NetTopoWaveboxDeviceLayer*> deviceLayers() const;
  std::vector<NetTopoDeviceConnectionLayer*> connectionLayers() const;
  bool backingChangeObserverInstalled() const { return m_backingChangeObserverInstalled; }
  // The picture of a descriptor's device at the scale (75 % of it when
  // small); null for a descriptor of another type than a base station.
  QImage imageForDeviceSpecWantSmallForContentsScale(const wb::Dictionary* descriptor, bool wantSmall,
                                                     double contentsScale) const;
  // Rebuilds the picture from the stored descriptors.
  void topoWindowDidChangeBackingPropertiesNotification();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void stopObservingBackingChanges();
  void addDeviceLayer(const wb::Dictionary* descriptor, size_t index);

  QPointer<QObject> m_owningView;
  bool m_backingChangeObserverInstalled = false;
  QPointer<QObject> m_observedWindow;  // the application itself for any window
  int32_t m_layoutOptions = 0;
  QPointer<TopoLayer> m_containerLayer;
  std::vector<QPointer<NetTopoWaveboxDeviceLayer>> m_topoDeviceLayers;
  std::vector<QPointer<NetTopoDeviceConnectionLayer>> m_connectionLayers;
  wb::Ref<const wb::Array> m_topoDevicesDescriptor;
};

// A frameless, transparent graphics view whose root layer, the picture's
// container, follows the view's size and counts y downward.
class NetTopoMiniStaticView final : public QGraphicsView, public NetTopoMiniStaticNSView {
  Q_OBJECT

 public:
  explicit NetTopoMiniStaticView(QWidget* parent = nullptr);
  ~NetTopoMiniStaticView() override;
  QWidget* widget() override { return this; }
  QObject* containerLayer() override { return m_rootLayer; }
  TopoLayer* rootLayer() const { return m_rootLayer; }
  bool isFlipped() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QGraphicsScene* m_scene;
  TopoLayer* m_rootLayer;
};

// Registers the two above as the assistant's topology picture (at start-up).
void NetTopoMiniStatic_RegisterTopologyLayers();
