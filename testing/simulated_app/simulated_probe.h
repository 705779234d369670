#pragma once
// The probe of the simulated run (--probe FILE): drives the running
// program as a user would and writes down what it shows, then ends it.
// Once the picture shows every expected station, each station's first read
// has ended and the layout has come to rest, it grabs the main window, sends a real double-click at the centre
// of the first station's layer (mouse events on the view), waits for a
// window of that station, and writes:
//   FILE                  "window: <title>" and "text: <label or button>"
//                         for each visible top-level window, "accessible:
//                         <name>" for each element of the picture,
//                         "station: <name> read <status>" for each station,
//                         "main-window-size: WxH", "screen-size: WxH"
//   <FILE>-topology.png   the main window before the double-click
//   <FILE>-window.png     the main window after it
//   <FILE>-screen.png     the whole screen, on a platform that can grab it
//                         (an X server; not the offscreen platform)
// With `updateFirmware` it then clicks the Summary tab's update button,
// confirms, follows the firmware update to its end and adds "update: <text>"
// for each status text the progress sheet showed and "firmware: <version>"
// for the version the station's controller reads afterwards.
// The program then exits with 0, or with 1 when the picture or the window
// did not come in time (FILE says which). Test peer only; main thread.
#include <QString>
#include <QStringList>

#include <chrono>

struct SimulatedProbeOptions {
  QString reportPath;
  QStringList stations;  // the names to wait for; the first is double-clicked
  std::chrono::milliseconds timeout{60000};
  bool updateFirmware = false;
};

// Starts the probe on the main loop; call once the application object exists.
void SimulatedProbe_Start(const SimulatedProbeOptions& options);
