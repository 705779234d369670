/*
 * Fills the base station and Internet layers of the picture from their nodes. Attaching a node
 * checks its kind, hands it to the base class, and then sets the label and picks the picture for
 * the current contents scale. The base station reads its texts from the node's info dictionary,
 * whereas the Internet uses a localized label and a fixed globe. Both lay themselves out before
 * they report attachment points, which the connection lines are drawn from.
 */
#include "app/topoview/net_topo_device_layers.h"

#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "core/values/cf_typed_value.h"
#include "device/discovery/bs_utilities.h"
#include "update/image_store.h"

WB_LOG_CATEGORY_DEFINE(net_topo_object_wavebox, "net_topo_object_wavebox", kLogLevelOff, 0);

namespace {

// A null string gives an empty label, so a failed lookup needs no check of its own at the call.
QString TextOf(const wb::String* text) { return text != nullptr ? QString::fromStdString(text->str()) : QString(); }

}  // namespace

// ---- base station

NetTopoWaveboxDeviceLayer::NetTopoWaveboxDeviceLayer(int style, QObject* owningView)
    : NetTopoObjectLayer(style, owningView) {
  WB_LOG(net_topo_object_wavebox, kLogLevelTrace, "%p style %d\n", static_cast<void*>(this), style);
}

NetTopoWaveboxDeviceLayer::~NetTopoWaveboxDeviceLayer() {
  // The node's link back to its layer must not outlive the layer.
  const TopoNodePtr& node = associatedNode();
  // The node may meanwhile point to another layer, and clearing its context without the comparison
  // would cut that newer link.
  if (node != nullptr && node->context() == this) node->setContext(nullptr);
}

void NetTopoWaveboxDeviceLayer::setAssociatedNode(TopoNodePtr given) {
  // The kind has to be tested before the move below, which leaves the pointer empty. It is also
  // what makes the later static_casts on the associated node valid.
  const bool ofKind = dynamic_cast<TopoWaveboxDeviceNode*>(given.get()) != nullptr;
  NetTopoObjectLayer::setAssociatedNode(nodeOfKind(std::move(given), ofKind, "base station"));
  if (const auto* node = static_cast<const TopoWaveboxDeviceNode*>(associatedNode().get())) {
    wb::Ref<wb::Dictionary> info = node->info();
    const wb::Value* name = info ? info->get("name") : nullptr;
    // A record without a name, or with one that is not a string, clears the label, so the name of
    // an earlier record does not linger.
    setLabel(name != nullptr && name->asString() != nullptr ? TextOf(name->asString()) : QString());
    // While the read is paused, the product line already on display is kept and not recomputed
    // from the record.
    if (node->configReadStatus() != kTopoConfigRead_Paused) {
      int64_t productID = 0;
      // CFGetInt64 reports failure with a non-zero result. A missing record or unreadable number
      // then counts as product 0, and the name lookup still runs.
      if (info == nullptr || CFGetInt64(info->get("syWV"), &productID) != 0) productID = 0;
      setSecondaryLabel(TextOf(ProductName_CopyShort(static_cast<uint32_t>(productID),
                                                     BSUtilities_GetDeviceKindFromBaseStation(info.get()))
                                   .get()));
    }
    pickCorrectImagesForContentsScale(contentsScale());
  }
  setNeedsLayout();
}

// Only style 0 with a node attached takes its picture from the store, and there a failed lookup
// clears the old one. The base class runs last in either case, so it finds the object image
// already replaced.
void NetTopoWaveboxDeviceLayer::pickCorrectImagesForContentsScale(double scale) {
  const auto* node = static_cast<const TopoWaveboxDeviceNode*>(associatedNode().get());
  if (topoStyle() == 0 && node != nullptr) {
    wb::Ref<wb::Dictionary> info = node->info();
    WBImageRef picture = ImageStore::imageForBaseStationWithProductIDSubProductIDDeviceKindSmallCroppedThreeDee(
        BSUtilities_GetProductIDFromBaseStation(info.get()), BSUtilities_GetSubProductID(info.get()),
        BSUtilities_GetDeviceKindFromBaseStation(info.get()), false, true, true);
    setObjectImage(picture != nullptr ? ImageStore::cgImageFromImageForContentsScale(picture.get(), scale) : QImage());
  }
  NetTopoObjectLayer::pickCorrectImagesForContentsScale(scale);
}

TopoConnectionAttachments NetTopoWaveboxDeviceLayer::getConnectionAttachmentLocations() {
  // Label texts may have changed since the last pass, and the connection layout would otherwise
  // place its line ends by the old sizes.
  layoutSublayers();
  return NetTopoObjectLayer::getConnectionAttachmentLocations();
}

QString NetTopoWaveboxDeviceLayer::description() const {
  QString name;
  if (const auto* node = static_cast<const TopoWaveboxDeviceNode*>(associatedNode().get())) {
    wb::Ref<wb::Dictionary> info = node->info();
    const wb::Value* value = info ? info->get("name") : nullptr;
    if (value != nullptr && value->asString() != nullptr) name = TextOf(value->asString());
  }
  return QStringLiteral("%1 ('%2' row=%3 col=%4)").arg(NetTopoObjectLayer::description(), name).arg(row).arg(column);
}

// The parent of a device is the connection above it, and that connection's parent is the upstream
// device. The text stops at whichever of the two is absent, so it also works on a half-built tree.
QString NetTopoWaveboxDeviceLayer::debugDescription() const {
  QString text = description();
  const NetTopoObjectLayer* link = parent();
  if (link == nullptr) return text;
  text += QStringLiteral(" connected upstream through %1").arg(link->description());
  if (link->parent() != nullptr) text += QStringLiteral(" to device %1\n").arg(link->parent()->description());
  return text;
}

// ---- Internet

NetTopoInternetLayer::NetTopoInternetLayer(int style, QObject* owningView) : NetTopoObjectLayer(style, owningView) {}

void NetTopoInternetLayer::setAssociatedNode(TopoNodePtr node) {
  // Tested ahead of the move for the same reason as in the base station's layer.
  const bool ofKind = dynamic_cast<TopoInternetNode*>(node.get()) != nullptr;
  NetTopoObjectLayer::setAssociatedNode(nodeOfKind(std::move(node), ofKind, "Internet"));
  setLabel(TextOf(LocString_FromTable("Internet", kStringTable_WaveboxSettings).get()));
  NetTopoObjectLayer::setStatusLightMode(4);
  pickCorrectImagesForContentsScale(contentsScale());
}

// The globe does not depend on the node, so it can be picked again for a new scale at any time. If
// the image is not found, the layer gets an empty picture.
void NetTopoInternetLayer::pickCorrectImagesForContentsScale(double scale) {
  WBImageRef globe = ImageStore::imageNamed("Internet-3D~deskel.png");
  setObjectImage(globe != nullptr ? ImageStore::cgImageFromImageForContentsScale(globe.get(), scale) : QImage());
  NetTopoObjectLayer::pickCorrectImagesForContentsScale(scale);
}

TopoConnectionAttachments NetTopoInternetLayer::getConnectionAttachmentLocations() {
  layoutSublayers();
  return NetTopoObjectLayer::getConnectionAttachmentLocations();
}
