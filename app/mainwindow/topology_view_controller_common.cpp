/*
 * Maps a device node's read status to the look of its layer. updateDeviceVisualStatus handles
 * paused, unarchived and not-found nodes first and returns early; the rest are shown normally,
 * with a light for base stations and the Internet node. A base station's pause goes through
 * beginNodePausePhaseUIUiNode, and the next update with another status runs endNodePausePhaseUI
 * before its own settings. The two share the layer's saveLabel, which is null while no label is
 * saved.
 */
#include "app/mainwindow/topology_view_controller_common.h"

#include "app/topoview/net_topo_device_layers.h"
#include "app/topoview/net_topo_object_layer.h"
#include "core/log/log.h"
#include "core/platform/localized_strings.h"
#include "device/discovery/bs_utilities.h"
#include "device/mxp/mxp_types.h"
#include "engines/configuration/bs_configuration.h"
#include "setup/controllers/wb_setup_controller.h"
#include "topology/nodes/topo_internet_node.h"
#include "topology/nodes/topo_wavebox_device_node.h"
#include "update/image_store.h"

WB_LOG_CATEGORY_DEFINE(topo_controller_common, "topo_controller_common", kLogLevelOff, 0);

namespace {

// Status light modes this code sets.
constexpr uint32_t kLightGrey = 0;
constexpr uint32_t kLightAmber = 2;
constexpr uint32_t kLightBlinkingAmber = 3;
constexpr uint32_t kLightGreen = 4;

// A key without a text in the table is shown as the key itself.
QString Localized(const char* key) {
  wb::Ref<wb::String> text = LocString_FromTable(key, "WaveboxUtilityDeskel");
  return text ? QString::fromStdString(text->str()) : QString::fromUtf8(key);
}

void SetParentGhosted(NetTopoObjectLayer* layer, bool ghosted) {
  if (NetTopoObjectLayer* parent = layer->parent()) parent->setGhosted(ghosted);
}

// The problem count of a read base station: its unignored problems (none
// for a product this program does not configure, which keeps the grey
// light), and one more for newer firmware the device does not list itself.
void ShowReadBaseStation(NetTopoObjectLayer* layer, const TopoWaveboxDeviceNode& node) {
  const std::shared_ptr<WBSetupController> controller = node.config();
  const wb::Ref<wb::Dictionary> info = node.info();
  uint64_t problems = 0;
  if (!IsUnsupportedProductID(static_cast<int32_t>(BSUtilities_GetProductIDFromBaseStation(info.get())))) {
    const int32_t count = controller ? controller->unignoredProblemCount() : 0;
    problems = count > 0 ? static_cast<uint64_t>(count) : 0;
    layer->setStatusLightMode(problems > 0 ? kLightBlinkingAmber : kLightGreen);
  }
  // Counted after the light is chosen. For a supported product, two unignored problems plus newer
  // firmware give a blinking amber light and badge 3, while newer firmware alone gives a green
  // light and badge 1.
  if (controller && controller->newestFirmwareVersion() && controller->stateForProblem(MXPCode("upAv")) == 0) {
    ++problems;
  }
  if (layer->topoBadgeNumber() != problems) layer->setTopoBadgeNumber(problems);
}

}  // namespace

void TopologyViewControllerCommon::updateDeviceVisualStatus(NetTopoObjectLayer* layer) {
  if (layer == nullptr) return;
  const TopoNodePtr& node = layer->associatedNode();
  auto* device = dynamic_cast<TopoDeviceNode*>(node.get());
  // A null node also ends here, since dynamic_cast of a null pointer gives null.
  if (device == nullptr) return;
  auto* station = dynamic_cast<TopoWaveboxDeviceNode*>(device);
  const int32_t status = device->configReadStatus();
  WB_LOG(topo_controller_common, kLogLevelTrace, "%s read status %d\n", layer->description().toUtf8().constData(),
         status);
  if (status == kTopoConfigRead_Paused) {
    layer->setGhosted(true);
    layer->setSelectable(false);
    if (station != nullptr) beginNodePausePhaseUIUiNode(node, layer);
    return;
  }
  // Must come before the branches below: it clears ghosting and makes the layer selectable, and
  // they then set both for their own state. It runs on every unpaused update of a base station,
  // not just after a pause, and leaves the label alone when none is saved.
  if (station != nullptr) endNodePausePhaseUI(layer);
  if (status == kTopoConfigRead_Unarchived) {
    layer->setGhosted(true);
    layer->setSelectable(false);
    layer->setStatusLightMode(kLightGrey);
    SetParentGhosted(layer, false);
    return;
  }
  if (status == kTopoConfigRead_NotFound) {
    layer->setStatusLightMode(kLightGrey);
    layer->setGhosted(true);
    layer->setSelectable(true);
    layer->setStatusBadgeImage(ImageStore::imageNamed("WarningTriangle.png"));
    // Only this case ghosts the parent; the unarchived and normal branches clear it, and a pause
    // leaves it as it was.
    SetParentGhosted(layer, true);
    return;
  }
  layer->setGhosted(false);
  layer->setSelectable(true);
  layer->setStatusLightMode(kLightGrey);
  SetParentGhosted(layer, false);
  // Statuses above kTopoConfigRead_Unarchived keep the plain grey look set just before.
  if (status > kTopoConfigRead_Unarchived) return;
  if (station != nullptr) {
    // A read in progress keeps the grey light and its badge.
    if (status != kTopoConfigRead_InProgress) ShowReadBaseStation(layer, *station);
  } else if (const auto* internet = dynamic_cast<const TopoInternetNode*>(device)) {
    layer->setStatusLightMode(internet->connected() ? kLightGreen : kLightAmber);
  }
}

void TopologyViewControllerCommon::beginNodePausePhaseUIUiNode(const TopoNodePtr& node, NetTopoObjectLayer* layer) {
  const auto* station = dynamic_cast<const TopoWaveboxDeviceNode*>(node.get());
  if (station == nullptr || layer == nullptr) return;
  const std::shared_ptr<WBSetupController> controller = station->config();
  // Without a controller the task counts as idle, which falls to the default case and leaves the
  // layer unchanged.
  const uint32_t taskState = controller ? controller->taskState() : eBSConfigurationTaskState_Idle;
  const char* text = nullptr;
  bool keepsLabel = true;
  switch (taskState) {
    case eBSConfigurationTaskState_WriteSettings:
      text = "UpdateSettingsStatus";
      break;
    case eBSConfigurationTaskState_RestoreDefaults:
      text = "RestoreDefaultsStatus";
      break;
    case eBSConfigurationTaskState_Restart:
      // The restart text replaces the shown one without touching saveLabel. When a restart follows
      // a settings write, the write has saved the device's own label, the restart text takes over,
      // and endNodePausePhaseUI brings that label back.
      text = "SoftwareUpdateRestarting";
      keepsLabel = false;
      break;
    default:
      return;
  }
  layer->setStatusLightMode(kLightAmber);
  if (!keepsLabel) {
    layer->setSecondaryLabel(Localized(text));
  } else if (layer->saveLabel.isNull()) {
    // Saved as a text that is never null, so that an empty label counts as saved.
    layer->saveLabel = layer->secondaryLabel().isNull() ? QStringLiteral("") : layer->secondaryLabel();
    layer->setSecondaryLabel(Localized(text));
  } else {
    // A pause already under way keeps the text it shows.
    return;
  }
  layer->setTopoBadgeNumber(0);
}

void TopologyViewControllerCommon::endNodePausePhaseUI(NetTopoObjectLayer* layer) {
  if (layer == nullptr) return;
  layer->setGhosted(false);
  layer->setSelectable(true);
  layer->setTopoProgressValue(0.0F);
  // The test is for null, not empty, so that a saved empty label is restored too. Resetting to
  // null lets the next pause save again.
  if (!layer->saveLabel.isNull()) {
    layer->setSecondaryLabel(layer->saveLabel);
    layer->saveLabel = QString();
  }
}
