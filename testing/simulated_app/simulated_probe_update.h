#pragma once
// The firmware probe of the simulated run (--probe-update FILE): once the
// picture shows the station and its first read has ended, it opens the
// station's settings with an Alt-double-click, presses the Summary tab's
// Update, confirms, and follows the task until the station runs the
// offered version and the window has left its restart state. It writes:
//   FILE                "phase: <text>" for each footer or task text seen,
//                       in order, "station-version: <syVs>",
//                       "document-state: <state>" at the end
//   <FILE>-updated.png  the station's window at the end
// The program then exits with 0, or with 1 when a step did not come in
// time (FILE says which). Test peer only; main thread.
#include <QString>

#include <chrono>
#include <functional>

struct SimulatedUpdateProbeOptions {
  QString reportPath;
  QString station;         // the one to update
  QString offeredVersion;  // what the station must run at the end
  std::chrono::milliseconds timeout{90000};
  // The firmware version the station reports now ("syVs").
  std::function<QString()> stationVersion;
};

// Starts the probe on the main loop; call once the application object exists.
void SimulatedUpdateProbe_Start(const SimulatedUpdateProbeOptions& options);
