// wavebox-basestation-sim: serves one simulated base station on loopback
// until it receives SIGINT or SIGTERM.
//   wavebox-basestation-sim [--port N] [--password TEXT] [--legacy STATUS] [--fixture FILE]
// FILE is a property list (XML, binary or CFB0) of the device's properties:
// a dictionary from four-character codes to values.
// Prints "listening on 127.0.0.1:PORT" once it accepts connections.
#include "core/values/property_list_file.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  wb::testing::SimConfig config;
  int port = 0;
  std::string fixture;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "usage: %s [--port N] [--password TEXT] [--legacy STATUS] [--fixture FILE]\n", argv[0]);
      return 2;
    }
    if (arg == "--port") {
      port = std::atoi(argv[++i]);
    } else if (arg == "--password") {
      config.password = argv[++i];
    } else if (arg == "--fixture") {
      fixture = argv[++i];
    } else if (arg == "--legacy") {
      config.loginRefusal = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // every thread inherits the mask
  wb::testing::BaseStationSim sim(config);
  if (!fixture.empty()) {
    wb::ValuePtr properties;
    MXPStatus status = CFPropertyListReadFromFile(fixture.c_str(), wb::Mutability::Immutable, &properties);
    if (status == 0 && !properties->isDictionary()) status = kMXPStatus_WrongKind;
    if (status == 0) status = sim.loadFixture(*properties->asDictionary());
    if (status != 0) {
      std::fprintf(stderr, "cannot load %s: %d\n", fixture.c_str(), status);
      return 1;
    }
  }
  if (MXPStatus status = sim.start(port); status != 0) {
    std::fprintf(stderr, "cannot listen on port %d: %d\n", port, status);
    return 1;
  }
  std::printf("listening on %s\n", sim.address().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  sim.stop();
  return 0;
}
