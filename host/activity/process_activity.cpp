/*
 * Hands out activity objects that each hold one token from a back end and give it back exactly
 * once, on an explicit end or on destruction. The back end is process-wide, looked up at the first
 * begin unless one was installed, and each activity keeps its own reference to it. Lookup and
 * installation share one mutex, while every activity guards its own state. The fake at the end
 * does the same bookkeeping in memory.
 */
#include "host/activity/process_activity.h"

#include "host/hostlog/host_log.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace wb {
namespace {

std::mutex gBackendLock;
std::shared_ptr<ProcessActivityBackend> gBackend;  // guarded by gBackendLock
// Tells "not looked yet" from "looked and found none", so a machine without a login manager is not
// asked again at every begin.
bool gChosen = false;                              // guarded by gBackendLock
std::atomic<bool> gToldNone{false};

// The installed back end; the login manager's, chosen once, when none is.
std::shared_ptr<ProcessActivityBackend> _CurrentBackend() {
  std::lock_guard<std::mutex> guard(gBackendLock);
  if (!gBackend && !gChosen) {
    gBackend = ProcessActivity_CreateLoginManagerBackend();
    gChosen = true;
  }
  return gBackend;
}

}  // namespace

ProcessActivity::ProcessActivity(std::shared_ptr<ProcessActivityBackend> backend, uint64_t token, std::string reason)
    : m_backend(std::move(backend)), m_token(token), m_reason(std::move(reason)) {}

ProcessActivity::~ProcessActivity() { end(); }

bool ProcessActivity::ended() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_backend == nullptr;
}

void ProcessActivity::end() {
  // Taking the back end out under the lock lets only one of several callers see it, so the token
  // is ended once. The back end is then called unlocked, and ended() need not wait for it.
  std::shared_ptr<ProcessActivityBackend> backend;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    backend = std::move(m_backend);
  }
  if (backend) backend->end(m_token);
}

ProcessActivityRef ProcessActivity_BeginUserInitiated(const std::string& reason) {
  std::shared_ptr<ProcessActivityBackend> backend = _CurrentBackend();
  if (!backend) {
    // The exchange lets one thread log even when several fail together. The flag is not reset when
    // another back end is installed.
    if (!gToldNone.exchange(true)) {
      HostLog_Failure("no login manager answers: device tasks run without holding off idle sleep");
    }
    return nullptr;
  }
  const uint64_t token = backend->begin(reason);
  if (token == 0) {
    HostLog_Failure("process activity not begun");
    return nullptr;
  }
  return std::make_shared<ProcessActivity>(std::move(backend), token, reason);
}

void ProcessActivity_End(const ProcessActivityRef& activity) {
  if (activity) activity->end();
}

void ProcessActivity_SetBackend(std::shared_ptr<ProcessActivityBackend> backend) {
  std::lock_guard<std::mutex> guard(gBackendLock);
  // Installing null clears the flag as well, which makes the next begin look up the login manager
  // again.
  gChosen = backend != nullptr;
  gBackend = std::move(backend);
}

uint64_t ProcessActivityFake::begin(const std::string& reason) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_refusing) return 0;
  m_reasons.push_back(reason);
  // Incremented before use, so the first token is 1 and 0 stays free to mean refusal.
  m_held.push_back(++m_lastToken);
  return m_lastToken;
}

void ProcessActivityFake::end(uint64_t token) {
  std::lock_guard<std::mutex> guard(m_lock);
  std::erase(m_held, token);
}

size_t ProcessActivityFake::held() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_held.size();
}

size_t ProcessActivityFake::begun() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // Reasons are not removed on end: after two begins and one end, begun() is 2 and held() is 1.
  return m_reasons.size();
}

std::vector<std::string> ProcessActivityFake::reasons() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_reasons;
}

void ProcessActivityFake::setRefusing(bool refusing) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_refusing = refusing;
}

}  // namespace wb
