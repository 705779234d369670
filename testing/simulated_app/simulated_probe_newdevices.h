#pragma once
// The new-devices probe of the simulated run (--probe-new-devices FILE): an
// unconfigured base station is added to the simulated world before the
// program starts (its network in the radio's scans, flagged unconfigured,
// the host not on it). Once the main window's new-devices pull-down lists
// it (beside the radio's own unconfigured devices), the probe opens the
// pull-down's menu as a user would, writes what it lists, clicks the
// station's item and waits until the setup assistant is asked for the
// station's address:
//   FILE             "pull-down: <title>", then "item: <title>" for each
//                    enabled item and "header: <title>" for the others,
//                    and "assistant: <address>" once the assistant starts
//   <FILE>-menu.png  the main window with the menu open
// The program then exits with 0, or with 1 when the station was not listed
// or the assistant did not start in time (FILE says which). Test peer only;
// main thread.
#include <QString>

#include <chrono>
#include <string>

namespace wb::testing {
class NetworkWorld;
}

struct SimulatedProbeNewDevicesOptions {
  QString reportPath;
  std::string stationMAC;  // the unconfigured station's radio ("BSSID" of its network)
  std::chrono::milliseconds timeout{60000};
};

// Adds the unconfigured station to `world` (set up); its radio's address.
std::string SimulatedProbeNewDevices_AddStation(wb::testing::NetworkWorld& world);

// Starts the probe on the main loop; call once the application object exists.
void SimulatedProbeNewDevices_Start(const SimulatedProbeNewDevicesOptions& options);
