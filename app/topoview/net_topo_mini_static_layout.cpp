/*
 * Builds a row or column of device layers from an array of descriptors, joins neighbours with
 * connection layers and places both by fixed sizes. createLayoutForDevices stores the array,
 * deletes the old layers, makes new ones through addDeviceLayer and ends in performLayout, which
 * sets the frames. The stored array lets the picture be rebuilt when eventFilter sees a screen
 * change. Layers, container and window may be destroyed by their owners first, so the layout holds
 * them by QPointer. The view supplies a container, and the registration function hands factories
 * for both classes to the assistant's interface.
 */
#include "app/topoview/net_topo_mini_static_layout.h"

#include "app/topoview/topo_drawing.h"
#include "core/log/log.h"
#include "core/platform/system_version.h"
#include "core/values/cf_typed_value.h"
#include "update/image_store.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QResizeEvent>
#include <QWidget>

#include <cmath>

WB_LOG_CATEGORY_EXTERN(net_topo_static);

namespace {

bool HasOption(int32_t options, int32_t bit) { return (options & bit) != 0; }

// Null both for an absent key and for a value that is not a string, so callers need just one
// check.
const wb::String* StringOf(const wb::Dictionary* descriptor, const char* key) {
  const wb::Value* value = descriptor->get(key);
  return value != nullptr ? value->asString() : nullptr;
}

// A missing or non-string entry becomes a null QString, whose isEmpty() is true, so addDeviceLayer
// treats it like an empty name.
QString TextOf(const wb::Dictionary* descriptor, const char* key) {
  const wb::String* text = StringOf(descriptor, key);
  return text != nullptr ? QString::fromStdString(text->str()) : QString();
}

// CFGetInt64 reports failure with a non-zero result; the number is then put back to 0, so the
// image store is asked for product or kind 0.
int64_t NumberOf(const wb::Dictionary* descriptor, const char* key) {
  int64_t number = 0;
  if (CFGetInt64(descriptor->get(key), &number) != 0) number = 0;
  return number;
}

// The link medium and its drawing style by the descriptor's "medium".
struct LinkLook {
  uint32_t medium, style;
};
// The medium must not be null, which addDeviceLayer checks first. A value that is not a string, or
// a name other than the two tested, ends in medium 2 with the direct style.
LinkLook LinkLookForMedium(const wb::Value* medium) {
  const wb::String* name = medium->asString();
  if (name != nullptr && name->view() == kNetTopoMiniStaticMedium_WiFi) return {1, kConnectionStyleDirect};
  if (name != nullptr && name->view() == kNetTopoMiniStaticMedium_ReplaceArrow) return {3, kConnectionStyleCurvedArrow};
  return {2, kConnectionStyleDirect};
}

}  // namespace

// The horizontal step already contains the gap, 312 + 12 = 324 and 150 + 5 = 155, so cell width,
// gap and step must change together. In a column the step leaves 140 − 100 = 40 between cells, or
// 20 when small.
NetTopoMiniStaticSizes NetTopoMiniStatic_Sizes(bool small) {
  if (small) return {150, 200.0 / 3, 5, 155, 260.0 / 3, 28};
  return {312, 100, 12, 324, 140, 35};
}

// ---- the layout

NetTopoMiniStaticLayerLayout::NetTopoMiniStaticLayerLayout(TopoLayer* containerLayer, int32_t options)
    : m_layoutOptions(options), m_containerLayer(containerLayer) {
  if (containerLayer != nullptr) containerLayer->setMasksToBounds(true);
}

// The container can outlive the layout, so the layers are deleted here rather than left in it.
NetTopoMiniStaticLayerLayout::~NetTopoMiniStaticLayerLayout() {
  stopObservingBackingChanges();
  destroyDeviceLayers();
}

// Changing the container deletes the drawn layers but keeps the descriptors; the new container
// stays empty until createLayoutForDevices runs again. An object that is not a layer is logged and
// then handled like null, which clears the picture too.
void NetTopoMiniStaticLayerLayout::setContainerLayer(QObject* layer) {
  auto* container = qobject_cast<TopoLayer*>(layer);
  if (layer != nullptr && container == nullptr) {
    WB_LOG(net_topo_static, kLogLevelError, "### container %p is not a layer: none kept\n", static_cast<void*>(layer));
  }
  if (container == m_containerLayer) return;
  destroyDeviceLayers();
  m_containerLayer = container;
  if (container != nullptr) container->setMasksToBounds(true);
}

void NetTopoMiniStaticLayerLayout::setOwningView(QObject* view) {
  if (view == m_owningView) return;
  m_owningView = view;
  // The filter must come off the old window before m_observedWindow is overwritten, since the
  // window is found through that member.
  stopObservingBackingChanges();
  // A widget's window, or any window while the view is not a widget in one.
  auto* widget = qobject_cast<QWidget*>(view);
  // A filter on the application object also sees events sent to other objects, which is how a
  // layout without a widget hears of window changes.
  m_observedWindow = widget != nullptr ? static_cast<QObject*>(widget->window()) : QCoreApplication::instance();
  if (m_observedWindow == nullptr) return;
  m_observedWindow->installEventFilter(this);
  m_backingChangeObserverInstalled = true;
}

void NetTopoMiniStaticLayerLayout::stopObservingBackingChanges() {
  if (!m_backingChangeObserverInstalled) return;
  // The window may have been destroyed while the flag is still set; the QPointer is null then and
  // only the members are reset.
  if (m_observedWindow != nullptr) m_observedWindow->removeEventFilter(this);
  m_observedWindow = nullptr;
  m_backingChangeObserverInstalled = false;
}

bool NetTopoMiniStaticLayerLayout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ScreenChangeInternal) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // With the filter on the application, watched can be a child widget; passing over those leaves
    // the rebuild to window-level changes.
    const bool observedWindow = watched == m_observedWindow.data() || (widget != nullptr && widget->isWindow());
    if (observedWindow) {
      WB_LOG(net_topo_static, kLogLevelInfo, "window backing changed: picture rebuilt\n");
      topoWindowDidChangeBackingPropertiesNotification();
    }
  }
  return QObject::eventFilter(watched, event);
}

void NetTopoMiniStaticLayerLayout::topoWindowDidChangeBackingPropertiesNotification() {
  // Keeps the array alive while createLayoutForDevices replaces the member it came from.
  const wb::Ref<const wb::Array> descriptors = m_topoDevicesDescriptor;
  createLayoutForDevices(descriptors.get());
}

void NetTopoMiniStaticLayerLayout::setTopoDevicesDescriptor(const wb::Array* descriptors) {
  m_topoDevicesDescriptor = wb::Ref<const wb::Array>::retain(descriptors);
}

// A layer that has been destroyed is returned as null instead of being dropped, so positions still
// match the descriptors.
std::vector<QObject*> NetTopoMiniStaticLayerLayout::topoDeviceLayers() const {
  std::vector<QObject*> layers;
  for (const auto& layer : m_topoDeviceLayers) layers.push_back(layer.data());
  return layers;
}

std::vector<NetTopoWaveboxDeviceLayer*> NetTopoMiniStaticLayerLayout::deviceLayers() const {
  std::vector<NetTopoWaveboxDeviceLayer*> layers;
  for (const auto& layer : m_topoDeviceLayers) layers.push_back(layer.data());
  return layers;
}

std::vector<NetTopoDeviceConnectionLayer*> NetTopoMiniStaticLayerLayout::connectionLayers() const {
  std::vector<NetTopoDeviceConnectionLayer*> layers;
  for (const auto& layer : m_connectionLayers) layers.push_back(layer.data());
  return layers;
}

void NetTopoMiniStaticLayerLayout::destroyDeviceLayers() {
  // Layers the container took with it when it went are gone already.
  for (const auto& layer : m_connectionLayers) delete layer.data();
  // Devices go after the links, which refer to them as parent and child.
  for (const auto& layer : m_topoDeviceLayers) delete layer.data();
  m_connectionLayers.clear();
  m_topoDeviceLayers.clear();
}

QImage NetTopoMiniStaticLayerLayout::imageForDeviceSpecWantSmallForContentsScale(const wb::Dictionary* descriptor,
                                                                                bool wantSmall,
                                                                                double contentsScale) const {
  // A null descriptor, a missing type and another type all give a null image; the device layer is
  // still made, with its label and link.
  const wb::String* type = descriptor != nullptr ? StringOf(descriptor, kNetTopoMiniStaticKey_Type) : nullptr;
  if (type == nullptr || type->view() != kNetTopoMiniStaticType_Wavebox) return QImage();
  // wantSmall is not passed on here: the reduction is applied to the finished bitmap below, so 400
  // pixels become 300.
  WBImageRef picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
      static_cast<uint32_t>(NumberOf(descriptor, kNetTopoMiniStaticKey_ProductID)), 0,
      static_cast<int32_t>(NumberOf(descriptor, kNetTopoMiniStaticKey_DeviceKind)), false,
      HasOption(m_layoutOptions, kNetTopoMiniStaticOption_Vertical), false);
  if (picture == nullptr) {
    WB_LOG(net_topo_static, kLogLevelError, "### no picture for product %lld\n",
           static_cast<long long>(NumberOf(descriptor, kNetTopoMiniStaticKey_ProductID)));
    return QImage();
  }
  const QImage bitmap = ImageStore::cgImageFromImageForContentsScale(picture.get(), contentsScale);
  return wantSmall ? TopoDrawing_CreateScaledImage(bitmap, 75) : bitmap;
}

// Storing and clearing come before the checks, so null descriptors empty the picture, and
// descriptors given while there is no container are still remembered.
void NetTopoMiniStaticLayerLayout::createLayoutForDevices(const wb::Array* descriptors) {
  setTopoDevicesDescriptor(descriptors);
  destroyDeviceLayers();
  if (descriptors == nullptr) return;
  if (m_containerLayer == nullptr) {
    WB_LOG(net_topo_static, kLogLevelError, "### no container layer: no picture of %zu devices\n", descriptors->count());
    return;
  }
  for (size_t k = 0; k < descriptors->count(); ++k) {
    const wb::Dictionary* descriptor = descriptors->at(k)->asDictionary();
    // A bad entry is replaced by an empty dictionary instead of skipped, because addDeviceLayer
    // relies on one device layer per index.
    if (descriptor == nullptr) {
      static const wb::Ref<wb::Dictionary> kNone = wb::Dictionary::create(false);
      WB_LOG(net_topo_static, kLogLevelError, "### descriptor %zu is no dictionary: drawn blank\n", k);
      descriptor = kNone.get();
    }
    addDeviceLayer(descriptor, k);
  }
  performLayout();
}

// Must run once per index in rising order, with a container set: it appends exactly one device
// layer, and a link looks up its upstream device at index - 1. Frames are left to performLayout.
void NetTopoMiniStaticLayerLayout::addDeviceLayer(const wb::Dictionary* descriptor, size_t index) {
  const bool small = HasOption(m_layoutOptions, kNetTopoMiniStaticOption_SmallSize);
  auto* device = new NetTopoWaveboxDeviceLayer(1, m_owningView);
  // The layer has to exist first, as the image is rendered for the layer's own contents scale.
  device->setObjectImage(imageForDeviceSpecWantSmallForContentsScale(descriptor, small, device->contentsScale()));
  device->setSmallSize(small);
  device->setSelectable(false);
  const QString name = TextOf(descriptor, kNetTopoMiniStaticKey_Name);
  const QString secondary = TextOf(descriptor, kNetTopoMiniStaticKey_SecondaryName);
  if (!name.isEmpty()) device->setLabel(name);
  if (!secondary.isEmpty()) {
    // A secondary name without a main name moves up to the main label.
    if (name.isEmpty()) {
      device->setLabel(secondary);
    } else {
      device->setSecondaryLabel(secondary);
    }
  }
  m_containerLayer->addSublayer(device);
  device->setNeedsDisplay();
  m_topoDeviceLayers.emplace_back(device);

  const wb::Value* medium = descriptor->get(kNetTopoMiniStaticKey_Medium);
  // The medium describes the link to the preceding device, so the first descriptor's is ignored,
  // and a device without one stays unlinked.
  if (medium == nullptr || index == 0) return;
  const LinkLook look = LinkLookForMedium(medium);
  auto* link = new NetTopoDeviceConnectionLayer(1, m_owningView);
  link->setSmallSize(small);
  link->setSelectable(false);
  link->connectionMediumFallback = look.medium;
  link->connectionStyle = look.style;
  m_containerLayer->addSublayer(link);
  link->setNeedsDisplay();
  // The link becomes the node between both devices; performLayout reads its two ends back through
  // parent() and firstChild().
  link->setParent(m_topoDeviceLayers[index - 1].data());
  link->addChild(device);
  m_connectionLayers.emplace_back(link);
}

void NetTopoMiniStaticLayerLayout::performLayout() {
  if (m_containerLayer == nullptr) return;
  const bool vertical = HasOption(m_layoutOptions, kNetTopoMiniStaticOption_Vertical);
  const NetTopoMiniStaticSizes sizes = NetTopoMiniStatic_Sizes(HasOption(m_layoutOptions, kNetTopoMiniStaticOption_SmallSize));
  const QRectF bounds = m_containerLayer->bounds(), frame = m_containerLayer->frame();
  const double n = static_cast<double>(m_topoDeviceLayers.size()), m = static_cast<double>(m_connectionLayers.size());
  // Centres cells and gaps together: two linked devices in a width of 700 take 2 · 312 + 12 = 636,
  // which leaves (700 − 636) / 2 = 32 on the left.
  const double leftMargin = (bounds.width() - (n * sizes.cellWidth + m * sizes.linkGap)) * 0.5;
  double top = std::floor((bounds.height() - sizes.cellHeight) * 0.5);
  // RowAtTop is tested first and wins when both row bits are set. RowNearBottom gives 200 − 100 −
  // 7 = 93 in a container 200 high.
  if (HasOption(m_layoutOptions, kNetTopoMiniStaticOption_RowAtTop)) {
    top = 0;
  } else if (HasOption(m_layoutOptions, kNetTopoMiniStaticOption_RowNearBottom)) {
    top = bounds.height() - sizes.cellHeight - 7;
  }
  for (size_t i = 0; i < m_topoDeviceLayers.size(); ++i) {
    NetTopoWaveboxDeviceLayer* device = m_topoDeviceLayers[i];
    if (device == nullptr) continue;
    if (vertical) {
      // A column cell takes the container's width; the rows start at 0, 140, 280, or in steps of
      // 260 / 3 when small. The row options have no effect here.
      device->setFrame(QRectF(std::floor((bounds.width() - frame.width()) * 0.5), static_cast<double>(i) * sizes.verticalStep,
                              frame.width(), sizes.cellHeight));
    } else {
      // A row cell is as high as the container and is moved by -top, so with top 93 it spans −93
      // to 107, and the container clips what lies outside.
      device->setFrame(QRectF(static_cast<double>(i) * sizes.horizontalStep + std::floor(leftMargin), -top,
                              sizes.cellWidth, bounds.height()));
      device->setLabelPinnedHeight(sizes.pinnedLabelHeight);
      device->setBoundsSizeConstraint(QSizeF(sizes.cellWidth, bounds.height()));
    }
  }
  for (const auto& link : m_connectionLayers) {
    if (link == nullptr) continue;
    NetTopoObjectLayer* upstream = link->parent();
    NetTopoObjectLayer* downstream = link->firstChild();
    // Attachment points depend on the device frames, so this loop has to follow the one above. An
    // end that is missing falls back to default points.
    const TopoConnectionAttachments up = upstream != nullptr ? upstream->getConnectionAttachmentLocations()
                                                             : TopoConnectionAttachments{};
    const TopoConnectionAttachments down = downstream != nullptr ? downstream->getConnectionAttachmentLocations()
                                                                 : TopoConnectionAttachments{};
    // The frame first: the points are given in the container's coordinates.
    if (vertical) {
      link->upstreamDeviceSpatialRelationship = kUpstreamDeviceAboveCenter;
      link->setFrame(QRectF(up.bottom.x(), up.bottom.y(), 24, down.top.y() - up.bottom.y()));
      link->setUpstreamConnectionPoint(up.bottom);
      link->upstreamConnectionSide = kConnectionSideBottom;
      link->setDownstreamConnectionPoint(down.top);
    } else {
      link->upstreamDeviceSpatialRelationship = kUpstreamDeviceLeft;
      // The link fills the space between the two devices, 24 high and centred on the attachment
      // point by the 12 subtracted.
      link->setFrame(QRectF(up.right.x(), up.right.y() - 12, down.left.x() - up.right.x(), 24));
      link->setUpstreamConnectionPoint(up.right);
      link->upstreamConnectionSide = kConnectionSideRight;
      link->setDownstreamConnectionPoint(down.left);
    }
    link->setNeedsLayout();
  }
}

// ---- the view

NetTopoMiniStaticView::NetTopoMiniStaticView(QWidget* parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)), m_rootLayer(new TopoLayer()) {
  m_rootLayer->setGeometryFlipped(isFlipped());
  // The scene takes ownership of the root layer, and the view is the scene's parent, so the
  // destructor has nothing to delete.
  m_scene->addItem(m_rootLayer);
  setScene(m_scene);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundBrush(Qt::NoBrush);
  setStyleSheet(QStringLiteral("background: transparent"));
  setRenderHint(QPainter::Antialiasing);
  // Keeps the view from passing mouse events on to the scene.
  setInteractive(false);
}

NetTopoMiniStaticView::~NetTopoMiniStaticView() = default;

bool NetTopoMiniStaticView::isFlipped() const { return SystemVersion_IsAtLeast10_8(); }

void NetTopoMiniStaticView::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  // Scene rectangle and root layer both start at (0, 0) with the view's size, so picture
  // coordinates equal view coordinates. Device frames are not recomputed here; that takes a
  // performLayout.
  const QRectF area(QPointF(0, 0), QSizeF(event->size()));
  m_rootLayer->setFrame(area);
  m_scene->setSceneRect(area);
}

// ---- registration

namespace {

// Null is refused here as well, whereas setContainerLayer accepts it as having no container.
std::unique_ptr<NetTopoMiniStaticLayout> NewLayout(QObject* containerLayer, int32_t options) {
  auto* container = qobject_cast<TopoLayer*>(containerLayer);
  if (container == nullptr) {
    WB_LOG(net_topo_static, kLogLevelError, "### container %p is not a layer: no layout made\n",
           static_cast<void*>(containerLayer));
    return nullptr;
  }
  return std::make_unique<NetTopoMiniStaticLayerLayout>(container, options);
}

NetTopoMiniStaticNSView* NewView(QWidget* parent) { return new NetTopoMiniStaticView(parent); }

}  // namespace

void NetTopoMiniStatic_RegisterTopologyLayers() {
  // Static, so the address handed over stays valid after this function returns.
  static const NetTopoMiniStaticServices kServices{&NewLayout, &NewView};
  NetTopoMiniStatic_Register(&kServices);
}
