#pragma once
// The command line of wavebox-basestation-sim: every switch of SimConfig,
// so that a person can try the client's error paths by hand.
#include "testing/basestation_sim/basestation_sim.h"

#include <string>

namespace wb::testing {

struct SimOptions {
  SimConfig config;
  int port = 0;             // 0: an ephemeral port
  std::string fixture;      // a property-list file of the device's properties
  std::string profile;      // a capability profile's name; its properties are loaded before the fixture's
  int eventIntervalMs = 0;  // every so often an event goes to each monitoring channel; 0: never
  bool help = false;
};

// Reads argv[1] .. argv[argc - 1] into `outOptions`. Returns an empty
// string, or a line saying what is wrong with the arguments.
std::string SimOptions_Parse(int argc, const char* const* argv, SimOptions* outOptions);

// The text --help prints: every switch, the fault names among them.
std::string SimOptions_Usage(const char* program);

}  // namespace wb::testing
