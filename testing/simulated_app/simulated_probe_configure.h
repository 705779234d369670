#pragma once
// The configure-other probe of the simulated run (--probe-configure FILE):
// once the main window is up, it opens one station by its address as a
// user does with Configure Other: a configure session on the main window,
// the station's address and password typed into the configure-other sheet
// and OK; then it waits until the document of that address has read the
// device, and writes:
//   FILE                 "configured: <address>", "document-name: <name>"
//                        (the device's own name, from its record after the
//                        read), "read-only: <0|1>" and "sessions: <n>"
//   <FILE>-document.png  the document's window
// The program then exits with 0, or with 1 when the sheet, the document or
// the read did not come in time (FILE says which). Test peer only; main
// thread.
#include <QString>

#include <chrono>

struct SimulatedConfigureProbeOptions {
  QString reportPath;
  QString address;   // the station's "127.0.0.1:<port>"
  QString password;  // its admin password
  std::chrono::milliseconds timeout{60000};
};

// Starts the probe on the main loop; call once the application object exists.
void SimulatedConfigureProbe_Start(const SimulatedConfigureProbeOptions& options);
