/*
 * Records echo requests in memory and answers the scripted ones through a callback posted to the
 * main loop. The state sits in one shared block behind a mutex; a posted reply holds that block
 * weakly, so it does nothing once the backend is gone. createSocket has to come before
 * pingIPv4Host, which otherwise refuses the request without recording it.
 */
#include "testing/icmp_recording/recording_icmp_backend.h"

#include "host/runtime/main_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <mutex>
#include <set>

namespace wb::testing {

struct RecordingICMPBackend::State {
  mutable std::mutex mutex;
  ICMPUtilsCallback callback = nullptr;  // all guarded by mutex
  int createCalls = 0;
  std::vector<uint32_t> requests;
  std::set<uint32_t> replying;
};

static std::string _Dotted(uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof(text));
  return text;
}

RecordingICMPBackend::RecordingICMPBackend() : m_state(std::make_shared<State>()) { ICMPUtils_InstallBackend(this); }

RecordingICMPBackend::~RecordingICMPBackend() { ICMPUtils_InstallBackend(nullptr); }

void RecordingICMPBackend::replyFrom(const std::string& address) {
  in_addr parsed{};
  // Text that is not a dotted IPv4 address is ignored. The parsed value stays in network byte
  // order and is compared unconverted with the address pingIPv4Host gets.
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return;
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->replying.insert(parsed.s_addr);
}

std::vector<std::string> RecordingICMPBackend::requests() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  std::vector<std::string> texts;
  for (uint32_t address : m_state->requests) texts.push_back(_Dotted(address));
  return texts;
}

size_t RecordingICMPBackend::requestCount() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->requests.size();
}

int RecordingICMPBackend::createCalls() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->createCalls;
}

void RecordingICMPBackend::clearRequests() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  m_state->requests.clear();
}

MXPStatus RecordingICMPBackend::createSocket(ICMPUtilsCallback callback) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  // The first call sees 0 and stores its callback; a second sees 1 and is refused, but still
  // counted, and the first callback stays.
  if (m_state->createCalls++ > 0) return kMXPStatus_AlreadyStarted;
  m_state->callback = callback;
  return kMXPStatus_NoError;
}

MXPStatus RecordingICMPBackend::pingIPv4Host(uint32_t address) {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->createCalls == 0) return kMXPStatus_NotInitialized;
  // Recorded before the reply is decided, so unanswered requests show up too.
  m_state->requests.push_back(address);
  if (!m_state->replying.count(address) || !m_state->callback) return kMXPStatus_NoError;
  std::weak_ptr<State> weak = m_state;
  MainLoop_Post([weak, address] {
    auto state = weak.lock();
    if (!state) return;
    ICMPUtilsCallback callback;
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Copied under the lock and called after its release, so the callback may ping again without
      // deadlocking on this mutex.
      callback = state->callback;
    }
    if (callback) callback(kMXPStatus_NoError, address);
  });
  return kMXPStatus_NoError;
}

}  // namespace wb::testing
