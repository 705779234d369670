#pragma once
// Stands in for the process's ICMP echo socket while it lives: it records
// every socket opened and every echo request, sends nothing, and answers the
// requests to the addresses a test scripts, through the socket's callback on
// the main thread as the socket would. Test peer only; any thread may call.
#include "core/net/icmp_utils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wb::testing {

class RecordingICMPBackend : public ICMPUtilsBackend {
 public:
  // Installs itself; one at a time.
  RecordingICMPBackend();
  // Uninstalls itself; replies not yet delivered are dropped.
  ~RecordingICMPBackend() override;
  RecordingICMPBackend(const RecordingICMPBackend&) = delete;
  RecordingICMPBackend& operator=(const RecordingICMPBackend&) = delete;

  // Every later request to `address` (dotted) gets one echo reply.
  void replyFrom(const std::string& address);

  // The requests so far, in order, as dotted addresses.
  std::vector<std::string> requests() const;
  size_t requestCount() const;
  // Calls of ICMPUtils_CreateSocket so far; the first opens the socket, later
  // ones are refused with -6719 as the socket back end refuses them.
  int createCalls() const;
  void clearRequests();

  MXPStatus createSocket(ICMPUtilsCallback callback) override;
  MXPStatus pingIPv4Host(uint32_t address) override;

  struct State;

 private:
  std::shared_ptr<State> m_state;  // shared with the replies on their way
};

}  // namespace wb::testing
