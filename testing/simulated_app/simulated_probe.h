#pragma once
// The probe of the simulated run (--probe FILE): drives the running
// program as a user would and writes down what it shows, then ends it.
// Once the picture shows every expected station, each station's first read
// has ended and the layout has come to rest, it grabs the main window, sends a
// real click at the centre of the first station's layer (mouse events on the
// view), waits for the station's summary popover, presses its Edit (with
// Alt for a window of its own), waits for a window of that station, and
// writes:
//   FILE                  "window: <title>" and "text: <label or button>"
//                         for each visible top-level window, "accessible:
//                         <name>" for each element of the picture,
//                         "station: <name> read <status>" for each station,
//                         "main-window-size: WxH", "screen-size: WxH",
//                         "popover: summary with Edit" once it showed
//   <FILE>-topology.png   the main window before the click
//   <FILE>-popover.png    the summary popover
//   <FILE>-window.png     the main window at the end
//   <FILE>-screen.png     the whole screen, on a platform that can grab it
//                         (an X server; not the offscreen platform)
//   <FILE>-renamed.png    with a new network name: the station's window
//                         with the name typed, before Update
// With a new network name, before it writes FILE the probe also renames
// the station's Wi-Fi network as a user would: it picks the window's
// Wireless tab, types the name into the network-name field, presses
// Update, ignores the device's ignorable problems, confirms the update and
// waits until the station's radios hold the name and the picture shows the
// station read again with a green light; FILE then also holds
// "written-network-name: <name>" for each radio of the station and
// "picture: read <status> light <mode>" for each state the station showed
// meanwhile. With a station password, FILE also holds the password road's
// lines ("password-popover: shown", "password-sheet: shown",
// "password-read: 0").
// The program then exits with 0, or with 1 when the picture, the window
// or the write did not come in time (FILE says which). Test peer only;
// main thread.
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

struct SimulatedProbeOptions {
  QString reportPath;
  QStringList stations;  // the names to wait for; the first is clicked and edited
  std::chrono::milliseconds timeout{60000};
  QString newNetworkName;  // empty: no rename
  // Not empty: the clicked station needs its password typed; the probe
  // follows the password popover and sheet with it before Edit
  // (simulated_probe_selection.h).
  QString stationPassword;
  // Edit with Alt held: the settings in a window of their own.
  bool editInOwnWindow = false;
  // The network names the edited station's radios hold now.
  std::function<QStringList()> stationNetworkNames;
};

// Starts the probe on the main loop; call once the application object exists.
void SimulatedProbe_Start(const SimulatedProbeOptions& options);
