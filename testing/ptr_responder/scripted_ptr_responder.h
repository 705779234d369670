#pragma once
// The unicast PTR answers of a multicast-DNS responder, scripted for tests:
// UDP sockets on loopback addresses, all on one port the kernel picks, each
// answering a PTR question about the address it is bound to with the host
// name the test gave for that address, and keeping quiet otherwise. Its own
// thread reads the questions. While it lives the process's reverse look-ups
// (core/net/reverse_dns_query) ask its port. Test peer only; any thread may
// call.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wb::testing {

class ScriptedPTRResponder {
 public:
  // `addresses`: loopback addresses ("127.0.0.8") to listen on.
  explicit ScriptedPTRResponder(const std::vector<std::string>& addresses);
  ~ScriptedPTRResponder();
  ScriptedPTRResponder(const ScriptedPTRResponder&) = delete;
  ScriptedPTRResponder& operator=(const ScriptedPTRResponder&) = delete;

  // True when every address is bound.
  bool isListening() const { return m_listening; }
  uint16_t port() const { return m_port; }

  // The answer to questions about `address` from now on.
  void answer(const std::string& address, const std::string& hostName);
  // Questions received so far, answered or not, by the address asked about.
  std::vector<std::string> questions() const;

 private:
  void run();
  void serve(int fd);

  std::vector<int> m_sockets;
  int m_wake[2] = {-1, -1};
  uint16_t m_port = 0;
  bool m_listening = false;
  mutable std::mutex m_mutex;
  std::map<std::string, std::string> m_names;  // guarded by m_mutex
  std::vector<std::string> m_questions;        // guarded by m_mutex
  std::thread m_thread;
};

}  // namespace wb::testing
