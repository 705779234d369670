// Connect plus SRP-6a login against the simulated base station on loopback:
// one client at a time, 50 clients at once, and a connect without login.
#include "device/mxp/mxp_client.h"
#include "testing/basestation_sim/basestation_sim.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

// Starts a simulator for each benchmark and then times whole client lifetimes against it: create,
// set up the connection, release. The simulator is started outside the loop, so its start is not
// measured, and a fresh client per pass keeps one connection's state from carrying over to the
// next. The variants differ in the SRP group size, in the number of clients at a time and in
// whether login and encryption are left out.
static void BM_ConnectAndLogin(benchmark::State& state) {
  wb::testing::SimConfig config;
  config.srpGroupBits = static_cast<int>(state.range(0));
  wb::testing::BaseStationSim sim(config);
  if (sim.start() != 0) {
    state.SkipWithError("simulator did not start");
    return;
  }
  const std::string host = sim.address();
  for (auto _ : state) {
    MXPClientRef client = nullptr;
    MXPClientCreate(kMXPClientKind, 0, &client);
    if (MXPClientSetUpConnection(client, host.c_str(), "admin-password", 0) != 0) state.SkipWithError("login failed");
    MXPClientRelease(client);
  }
}
BENCHMARK(BM_ConnectAndLogin)->Arg(2048)->Arg(3072)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50 clients, each on a thread of its own, connect and log in together.
static void BM_FiftyClientsLogInAtOnce(benchmark::State& state) {
  constexpr int kClients = 50;
  wb::testing::BaseStationSim sim;
  if (sim.start() != 0) {
    state.SkipWithError("simulator did not start");
    return;
  }
  const std::string host = sim.address();
  for (auto _ : state) {
    // Threads increment this together, hence the atomic; it is read only after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      // Capturing by reference works because every thread is joined before the counter and the
      // host go out of scope. The measured time includes starting and joining the threads.
      clients.emplace_back([&] {
        MXPClientRef client = nullptr;
        MXPClientCreate(kMXPClientKind, 0, &client);
        if (MXPClientSetUpConnection(client, host.c_str(), "admin-password", 0) != 0) ++failures;
        MXPClientRelease(client);
      });
    }
    for (auto& t : clients) t.join();
    if (failures) state.SkipWithError("a login failed");
  }
}
BENCHMARK(BM_FiftyClientsLogInAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ConnectOnly(benchmark::State& state) {
  wb::testing::BaseStationSim sim;
  sim.start();
  const std::string host = sim.address();
  for (auto _ : state) {
    MXPClientRef client = nullptr;
    // With both options set, the difference from the login benchmark shows what login and
    // encryption add.
    MXPClientCreate(kMXPClientKind, kMXPClientOption_SkipLogin | kMXPClientOption_UseUnencrypted, &client);
    if (MXPClientSetUpConnection(client, host.c_str(), "admin-password", 0) != 0) state.SkipWithError("connect failed");
    MXPClientRelease(client);
  }
}
BENCHMARK(BM_ConnectOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
