/*
 * Gives the probes a chain of lookups: main window, then controller, then station layer, then the
 * state of its read. A null result is accepted by the next lookup, so the calls can be nested and
 * repeated on each tick while the program is still starting. Nothing is cached between calls.
 */
#include "testing/simulated_app/simulated_probe_support.h"

#include "app/mainwindow/wb_topo_window.h"
#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"
#include "topology/nodes/topo_wavebox_device_node.h"

#include <QApplication>

WBTopoWindow* SimulatedProbe_MainWindow() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WBTopoWindow*>(top); window != nullptr && window->isVisible()) return window;
  }
  return nullptr;
}

WBTopologyViewController* SimulatedProbe_Controller(WBTopoWindow* window) {
  return window != nullptr ? window->findChild<WBTopologyViewController*>() : nullptr;
}

NetTopoWaveboxDeviceLayer* SimulatedProbe_StationLayer(WBTopologyViewController* controller, const QString& name) {
  if (controller == nullptr || controller->topoManager() == nullptr) return nullptr;
  for (const auto& row : controller->topoManager()->rows()) {
    for (NetTopoObjectLayer* layer : row) {
      if (layer->label() == name) {
        // If a layer of another kind carries the same label, the cast fails and the search goes
        // on.
        if (auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(layer)) return device;
      }
    }
  }
  return nullptr;
}

bool SimulatedProbe_ReadSettled(NetTopoWaveboxDeviceLayer* layer) {
  const auto node = layer != nullptr ? layer->waveboxNode() : nullptr;
  // A missing layer or node counts as not attempted, hence not settled. A failed read does count
  // as settled.
  const int32_t status = node != nullptr ? node->configReadStatus() : kTopoConfigRead_NotAttempted;
  return status != kTopoConfigRead_NotAttempted && status != kTopoConfigRead_InProgress;
}
