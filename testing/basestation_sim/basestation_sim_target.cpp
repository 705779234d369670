/*
 * Turns three environment variables into a "host:port" and a password, or into no target. No
 * target with an empty error means that neither address nor port is set, so a caller must read
 * `outError` to tell this from a bad value. The port is checked before the address, and the first
 * problem found is the one reported.
 */
#include "testing/basestation_sim/basestation_sim_target.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace wb::testing {
namespace {

// An unset variable and an empty one are the same to the callers.
std::string _Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Tests send traffic to loopback only; the simulator listens on IPv4.
bool _IsLoopback(const std::string& address) {
  in_addr v4{};
  return inet_pton(AF_INET, address.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

}  // namespace

std::optional<SimTarget> SimTargetFromEnvironment(std::string* outError) {
  outError->clear();
  std::string address = _Variable("WB_SIM_ADDRESS");
  const std::string port = _Variable("WB_SIM_PORT");
  if (address.empty() && port.empty()) return std::nullopt;
  if (address.empty()) address = "127.0.0.1";
  int number = 0;
  // from_chars stops at the first character that is no digit, so "50x" yields 50 without an error;
  // comparing `end` with the end of the text is what rejects it.
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || number <= 0 || number > 65535) {
    *outError = "WB_SIM_PORT is no port: \"" + port + "\"";
    return std::nullopt;
  }
  if (!_IsLoopback(address)) {
    *outError = "WB_SIM_ADDRESS is no IPv4 loopback address: " + address;
    return std::nullopt;
  }
  std::string password = _Variable("WB_SIM_PASSWORD");
  if (password.empty()) password = "admin-password";
  return SimTarget{address + ":" + std::to_string(number), password};
}

}  // namespace wb::testing
