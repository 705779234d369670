#pragma once
// The base stations of the simulated run: N simulated devices in a
// simulated network world, reporting one described network so that the
// picture draws a tree. Station 1 is the host's router ("dualband", wired,
// its WAN address the router's hardware address on the host's wired link,
// answering the default device password); then "wipl" by Wi-Fi below it
// (its network in the simulated radio's scans, the host joined to it, its
// password in the fake keychain), "disks" by Ethernet below the router (the
// dual-band device with a built-in, an external and a locked disk, which
// runs an erase or archive by itself once asked; its password must be
// typed), "product102" (unsupported), "legacy" (no secure login), and the
// same kinds again. Names "Simulated Base 1" to N.
// The dual-band stations run firmware older than the run's feed offers
// (testing/simulated_app/simulated_feed.h) and take its update.
// Test peer only; main thread.
#include "testing/network_world/network_world.h"

#include <memory>
#include <string>
#include <vector>

namespace wb::testing {

class SimDiskTask;
class SimWPS;

inline constexpr int kSimulatedStations_Max = 8;

struct SimulatedStation {
  std::string name;      // "Simulated Base n"
  std::string kind;      // the simulator's profile name ("dualband", "wipl", ...)
  std::string reach;     // how it hangs in the tree: "router, wired", "Wi-Fi below the router", ...
  std::string password;  // its admin password; throw-away, made for this run (the default one for station 1)
  std::string passwordSource;  // "default device password", "in the keychain", "type it when asked"
  const BaseStationSim* sim = nullptr;  // the station's simulator; owned by the world
  NetworkWorld::Station* station = nullptr;  // the world's station, for scripted changes; owned by the world
  // The product the device reports ("syWV"), and whether the run's feed
  // offers it newer firmware (the dual-band stations).
  uint32_t productID = 0;
  bool offeredFirmware = false;
  // The disk task the station runs when asked (a station with disks); it
  // must go before the world's stations do.
  std::shared_ptr<SimDiskTask> diskTask;
  std::shared_ptr<SimWPS> wps;
};

// Adds `count` (1..8) stations to `world` (set up, with no station yet),
// the host's wired network with station 1 as its router, the host joined
// to the first Wi-Fi station's network, and the keychain entries. Returns
// what a user needs to know of each, or an empty list on failure (logged).
std::vector<SimulatedStation> SimulatedStations_Add(NetworkWorld& world, int count);

// One line per station: name, kind, place and password.
std::string SimulatedStations_Describe(const std::vector<SimulatedStation>& stations);

}  // namespace wb::testing
