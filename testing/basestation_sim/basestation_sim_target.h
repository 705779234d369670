#pragma once
// The simulated base station an end-to-end test talks to when a person
// started one by hand (wavebox-basestation-sim): named by the environment.
//   WB_SIM_ADDRESS   its address (default 127.0.0.1); IPv4 loopback only
//   WB_SIM_PORT      its port
//   WB_SIM_PASSWORD  its device password (default admin-password)
// Without WB_SIM_ADDRESS and WB_SIM_PORT the tests start their own.
#include <optional>
#include <string>

namespace wb::testing {

struct SimTarget {
  std::string address;  // "host:port", as a device handle takes it
  std::string password;
};

// The simulator the environment names, or none. `outError` says what is
// wrong with the variables (a port that is no number, an address that is
// not loopback); the result is then none too.
std::optional<SimTarget> SimTargetFromEnvironment(std::string* outError);

}  // namespace wb::testing
