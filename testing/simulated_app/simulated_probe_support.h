#pragma once
// What the simulated run's probes share: finding the main window, its
// topology view controller and a station's layer, and whether a station's
// first read has ended. Test peer only; main thread.
#include <QString>

class NetTopoWaveboxDeviceLayer;
class WBTopoWindow;
class WBTopologyViewController;

// The visible main window, or null.
WBTopoWindow* SimulatedProbe_MainWindow();
// The window's topology view controller, or null.
WBTopologyViewController* SimulatedProbe_Controller(WBTopoWindow* window);
// The base-station layer labelled `name`, or null.
NetTopoWaveboxDeviceLayer* SimulatedProbe_StationLayer(WBTopologyViewController* controller, const QString& name);
// The station's first read has ended, one way or the other.
bool SimulatedProbe_ReadSettled(NetTopoWaveboxDeviceLayer* layer);
