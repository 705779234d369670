// The summary popover's factory for the topology view controller.
#include "app/mainwindow/wb_small_summary_popover_services.h"
#include "app/mainwindow/wb_small_summary_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "topology/nodes/topo_wavebox_device_node.h"

// Assigns the shared factory, so a second registration simply replaces the first. The maker owns
// the returned controller, while the host and layer are passed as plain pointers.
void WBSmallSummaryPopover_Register() {
  WBSmallSummaryPopoverServices_Shared().make =
      [](NetTopoWaveboxDeviceLayer* layer,
         WBSmallSummaryViewControllerHost* host) -> std::unique_ptr<WBSmallSummaryPopoverContent> {
    // A null layer, a missing node and a missing setup controller all run through to the single
    // null return below.
    const std::shared_ptr<TopoWaveboxDeviceNode> node = layer ? layer->waveboxNode() : nullptr;
    std::shared_ptr<WBSetupController> setupController = node ? node->config() : nullptr;
    if (!setupController) return nullptr;
    auto controller = std::make_unique<WBSmallSummaryViewController>();
    // The model needs its node and setup controller before loadData() runs.
    controller->dataModel()->setNode(node);
    controller->dataModel()->setSetupController(setupController);
    controller->setNode(node);
    controller->setNeedsPassword(false);
    controller->loadData();
    controller->setTopoViewController(host);
    controller->setTopoObjectLayer(layer);
    return controller;
  };
}
