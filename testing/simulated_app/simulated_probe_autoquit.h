#pragma once
// The auto-quit probe of the simulated run (--probe-autoquit FILE):
// station 1 reports a device problem ("syFl" bit 0x20) from the start, the
// program is launched with the URL the monitoring agent sends about it (on
// the command line, so it is handled before the launch), and 3 seconds
// after the world's set-up the problem clears. FILE gets "url: <the URL>"
// at the start and "cleared: <station>" when the problem clears. A program
// launched so quits by itself (with 0) once the problems its URL named are
// gone, unless the user touched it; the run ends with 1 instead when the
// program still runs 60 seconds after the problem cleared.
// Test peer only; main thread.
#include "testing/simulated_app/simulated_stations.h"

#include <string>

// Sets the station's problem, schedules its clearing on the world's script
// and returns the URL to launch with (empty when the station has no world
// station).
std::string SimulatedAutoquit_Prepare(wb::testing::NetworkWorld& world, const wb::testing::SimulatedStation& station,
                                      const std::string& reportPath);
// From the application's start: the bound on the program's own quitting.
void SimulatedAutoquit_StartWatchdog();
