#pragma once
// What keeps the simulated run off the user's own data and network: its
// preferences, saved topologies and caches go to a folder of the run's own
// (the XDG folders point there, removed at the end, or by a later run when
// this one was killed: it carries the process id); the echo socket sends
// nothing; URL loads and name look-ups (update feeds, the Internet check)
// find no server; the host's neighbour tables are not read; activities hold
// no inhibitor of the login manager. The back ends of the network world
// (DNS-SD, keychain, Wi-Fi, network configuration) do the rest. Make it
// first, before any folder is looked up, and keep it for the whole run.
// Test peer only; main thread.
#include "host/status.h"

#include <memory>
#include <string>

class URLLoadingFake;
namespace wb::testing {
class RecordingICMPBackend;

class SimulatedRunIsolation {
 public:
  SimulatedRunIsolation();
  ~SimulatedRunIsolation();
  SimulatedRunIsolation(const SimulatedRunIsolation&) = delete;
  SimulatedRunIsolation& operator=(const SimulatedRunIsolation&) = delete;

  // Makes the run's folder and installs the stand-ins. A status and a log line on failure.
  MXPStatus begin();
  // The run's folder; empty before begin().
  const std::string& folder() const { return m_folder; }

 private:
  std::string m_folder;
  std::unique_ptr<RecordingICMPBackend> m_icmp;
  std::unique_ptr<URLLoadingFake> m_urls;
};

}  // namespace wb::testing
