#include "app/topoview/net_topo_device_layers.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "update/image_store.h"

WB_LOG_CATEGORY_DEFINE(net_topo_object_wavebox, "net_topo_object_wavebox", kLogLevelOff, 0);

namespace {

QString TextOf(const wb::String* text) { return text != nullptr ? QString::fromStdString(text->str()) : QString(); }

}  // namespace

// ---- base station

NetTopoWaveboxDeviceLayer::NetTopoWaveboxDeviceLayer(int style, QObject* owningView)
    : NetTopoObjectLayer(style, owningView) {
  WB_LOG(net_topo_object_wavebox, kLogLevelTrace, "%p style %d\n", static_cast<void*>(this), style);
}

NetTopoWaveboxDeviceLayer::~NetTopoWaveboxDeviceLayer() {
  // The node's link back to its layer must not outlive the layer.
  if (m_node != nullptr && m_node->context() == this) m_node->setContext(nullptr);
}

void NetTopoWaveboxDeviceLayer::setAssociatedNode(std::shared_ptr<TopoWaveboxDeviceNode> node) {
  m_node = std::move(node);
  if (m_node != nullptr) {
    wb::Ref<wb::Dictionary> info = m_node->info();
    const wb::Value* name = info ? info->get("name") : nullptr;
    setLabel(name != nullptr && name->asString() != nullptr ? TextOf(name->asString()) : QString());
    if (m_node->configReadStatus() != kTopoConfigRead_Paused) {
      int64_t productID = 0;
      if (info == nullptr || CFGetInt64(info->get("syWV"), &productID) != 0) productID = 0;
      setSecondaryLabel(TextOf(ProductName_CopyShort(static_cast<uint32_t>(productID),
                                                     BSUtilities_GetDeviceKindFromBaseStation(info.get()))
                                   .get()));
    }
    pickCorrectImagesForContentsScale(contentsScale());
  }
  setNeedsLayout();
}

void NetTopoWaveboxDeviceLayer::pickCorrectImagesForContentsScale(double scale) {
  if (topoStyle() == 0 && m_node != nullptr) {
    wb::Ref<wb::Dictionary> info = m_node->info();
    WBImageRef picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
        BSUtilities_GetProductIDFromBaseStation(info.get()), BSUtilities_GetSubProductID(info.get()),
        BSUtilities_GetDeviceKindFromBaseStation(info.get()), false, true, true);
    setObjectImage(picture != nullptr ? ImageStore::cgImageFromImageForContentsScale(picture.get(), scale) : QImage());
  }
  NetTopoObjectLayer::pickCorrectImagesForContentsScale(scale);
}

TopoConnectionAttachments NetTopoWaveboxDeviceLayer::getConnectionAttachmentLocations() {
  layoutSublayers();
  return NetTopoObjectLayer::getConnectionAttachmentLocations();
}

QString NetTopoWaveboxDeviceLayer::description() const {
  QString name;
  if (m_node != nullptr) {
    wb::Ref<wb::Dictionary> info = m_node->info();
    const wb::Value* value = info ? info->get("name") : nullptr;
    if (value != nullptr && value->asString() != nullptr) name = TextOf(value->asString());
  }
  return QStringLiteral("<NetTopoWaveboxDeviceLayer: %1> ('%2' row=%3 col=%4)")
      .arg(QString::asprintf("%p", static_cast<const void*>(this)), name)
      .arg(row)
      .arg(column);
}

// ---- Internet

NetTopoInternetLayer::NetTopoInternetLayer(int style, QObject* owningView) : NetTopoObjectLayer(style, owningView) {}

void NetTopoInternetLayer::setAssociatedNode(std::shared_ptr<TopoInternetNode> node) {
  if (node != m_node) m_node = std::move(node);
  setLabel(TextOf(LocString_FromTable("Internet", kStringTable_WaveboxSettings).get()));
  NetTopoObjectLayer::setStatusLightMode(4);
  pickCorrectImagesForContentsScale(contentsScale());
}

void NetTopoInternetLayer::pickCorrectImagesForContentsScale(double scale) {
  WBImageRef globe = ImageStore::imageNamed("Internet-3D~deskel.png");
  setObjectImage(globe != nullptr ? ImageStore::cgImageFromImageForContentsScale(globe.get(), scale) : QImage());
  NetTopoObjectLayer::pickCorrectImagesForContentsScale(scale);
}

TopoConnectionAttachments NetTopoInternetLayer::getConnectionAttachmentLocations() {
  layoutSublayers();
  return NetTopoObjectLayer::getConnectionAttachmentLocations();
}
