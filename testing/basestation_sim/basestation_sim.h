#pragma once
// The simulated base station: the device side of the MXP management protocol
// on a loopback port, for tests and benchmarks. It speaks the framing, the
// SRP-6a login with both enciphered directions, and answers other requests
// with a configurable status; fault switches make it misbehave on purpose.
// start() binds an ephemeral port on 127.0.0.1; every connection gets its
// own thread; stop() (or the destructor) ends them all.
#include "device/mxp/mxp_header.h"
#include "host/status.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wb::testing {

enum class SimFault : uint32_t {
  None = 0,
  WrongIVSize = 1 << 0,         // login reply 2 carries a 15-byte iv
  MissingResponseKey = 1 << 1,  // login reply 2 lacks "response"
  BadHeaderChecksum = 1 << 2,   // every reply header's checksum is damaged
  Stall = 1 << 3,               // requests other than the login are never answered
  DropConnection = 1 << 4,      // the connection closes after a request other than the login arrives
};

inline SimFault operator|(SimFault a, SimFault b) {
  return static_cast<SimFault>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}

struct SimConfig {
  std::string password = "admin-password";
  // Non-zero: the device does not know the login exchange, answers it with
  // this status (-7 or -16) and checks the password in each header instead.
  MXPStatus loginRefusal = 0;
  MXPStatus requestStatus = 0;  // the status of replies to other requests
  SimFault faults = SimFault::None;
  int srpGroupBits = 3072;
};

// One request the device received, after deciphering.
struct SimRequest {
  uint32_t command;
  uint32_t flags;
  bool encrypted;
  bool passwordMatched;  // the header's password field held the device password
  std::vector<uint8_t> body;
};

class BaseStationSim {
 public:
  explicit BaseStationSim(SimConfig config = {});
  ~BaseStationSim();

  // Listens on 127.0.0.1 at `port` (0: an ephemeral port).
  MXPStatus start(int port = 0);
  void stop();
  int port() const { return m_port; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

  int connectionCount() const { return m_connections.load(); }
  int loginCount() const { return m_logins.load(); }
  std::vector<SimRequest> requests() const;
  // Waits (bounded) until `count` requests have arrived.
  bool waitForRequests(size_t count, int timeoutMs) const;

 private:
  struct Connection;
  void acceptLoop();
  void serve(int socket);

  SimConfig m_config;
  int m_listener = -1;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  std::atomic<int> m_connections{0};
  std::atomic<int> m_logins{0};
  std::thread m_acceptThread;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_changed;
  std::vector<std::thread> m_threads;  // guarded by m_lock
  std::vector<int> m_sockets;          // open connections, guarded by m_lock
  std::vector<SimRequest> m_requests;  // guarded by m_lock
};

}  // namespace wb::testing
