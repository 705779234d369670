// The makers of the device popovers for the topology view controller.
#include "app/mainwindow/wb_device_popover_services.h"
#include "app/mainwindow/wb_enter_password_popover_view_controller.h"
#include "app/mainwindow/wb_mia_popover_view_controller.h"
#include "app/mainwindow/wb_small_internet_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "document/models/wb_small_summary_model.h"
#include "topology/nodes/topo_wavebox_device_node.h"

// Fills the shared table with three makers that capture nothing, so calling this again merely
// replaces them with the same ones. Each maker returns null without a layer or node, and otherwise
// a controller that is itself the popover's widget, owned by the caller.
void WBDevicePopovers_Register() {
  WBDevicePopoverServices& services = WBDevicePopoverServices_Shared();
  services.makeInternetPopover = [](NetTopoObjectLayer* layer) -> std::unique_ptr<QWidget> {
    if (!layer || !layer->associatedNode()) return nullptr;
    auto controller = std::make_unique<WBSmallInternetViewController>();
    controller->loadDataFromNode(layer->associatedNode());
    // Called for its effect after the data is loaded; the returned view is not needed, because the
    // controller is what gets handed over.
    controller->view();
    return controller;
  };
  services.makeEnterPasswordPopover = [](NetTopoWaveboxDeviceLayer* layer,
                                         WBDevicePopoverTarget* target) -> std::unique_ptr<QWidget> {
    const std::shared_ptr<TopoWaveboxDeviceNode> node = layer ? layer->waveboxNode() : nullptr;
    if (!node) return nullptr;
    auto controller = std::make_unique<WBEnterPasswordPopoverViewController>();
    // The model gets its setup controller before loadData runs.
    controller->dataModel()->setSetupController(node->config());
    controller->setTopoViewController(target);
    controller->loadData();
    return controller;
  };
  services.makeMIAPopover = [](NetTopoWaveboxDeviceLayer* layer,
                               WBDevicePopoverTarget* target) -> std::unique_ptr<QWidget> {
    const std::shared_ptr<TopoWaveboxDeviceNode> node = layer ? layer->waveboxNode() : nullptr;
    if (!node) return nullptr;
    auto controller = std::make_unique<WBMIAPopoverViewController>();
    controller->dataModel()->setSetupController(node->config());
    // This model takes the node as well as its setup controller, both before loadData; the target
    // follows afterwards, unlike in the password maker.
    controller->dataModel()->setNode(node);
    controller->loadData();
    controller->setTopoViewController(target);
    return controller;
  };
}
