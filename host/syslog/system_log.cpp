#include "host/syslog/system_log.h"

#include <atomic>

#include <syslog.h>

namespace {

// The installed capture; changed only under gCaptureLock so that a writer
// never appends to a capture that is being destroyed.
std::mutex gCaptureLock;
std::atomic<SystemLogCapture*> gCapture{nullptr};
// The log is opened on the first line written, or again when the copy to
// standard error is switched.
std::mutex gOpenLock;
bool gOpened = false;            // guarded by gOpenLock
bool gCopyToStandardError = false;  // guarded by gOpenLock

void _OpenLocked() {
  openlog(kSystemLogSubsystem, LOG_PID | LOG_NDELAY | (gCopyToStandardError ? LOG_PERROR : 0), LOG_USER);
  gOpened = true;
}

std::string_view _TrimNewline(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

int SystemLog_Priority(SystemLogType type) {
  switch (type) {
    case SystemLogType::Debug: return LOG_DEBUG;
    case SystemLogType::Info: return LOG_INFO;
    case SystemLogType::Default: return LOG_NOTICE;
    case SystemLogType::Error: return LOG_ERR;
    case SystemLogType::Fault: return LOG_CRIT;
  }
  return LOG_DEBUG;
}

const char* SystemLog_TypeName(SystemLogType type) {
  switch (type) {
    case SystemLogType::Debug: return "debug";
    case SystemLogType::Info: return "info";
    case SystemLogType::Default: return "default";
    case SystemLogType::Error: return "error";
    case SystemLogType::Fault: return "fault";
  }
  return "debug";
}

bool SystemLog_IsTypeEnabled(SystemLogType type) {
  if (gCapture.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(gCaptureLock);
    if (SystemLogCapture* capture = gCapture.load(std::memory_order_relaxed)) {
      return (capture->enabledMask() >> static_cast<unsigned>(type)) & 1u;
    }
  }
  // setlogmask(0) reads the mask without changing it.
  return (setlogmask(0) & LOG_MASK(SystemLog_Priority(type))) != 0;
}

void SystemLog_Write(SystemLogType type, std::string_view text) {
  text = _TrimNewline(text);
  if (gCapture.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(gCaptureLock);
    if (SystemLogCapture* capture = gCapture.load(std::memory_order_relaxed)) {
      capture->append(type, text);
      return;
    }
  }
  {
    std::lock_guard<std::mutex> guard(gOpenLock);
    if (!gOpened) _OpenLocked();
  }
  syslog(SystemLog_Priority(type), "[%s] %.*s", kSystemLogCategory, static_cast<int>(text.size()), text.data());
}

void SystemLog_SetCopyToStandardError(bool copy) {
  std::lock_guard<std::mutex> guard(gOpenLock);
  gCopyToStandardError = copy;
  _OpenLocked();
}

SystemLogCapture::SystemLogCapture() {
  std::lock_guard<std::mutex> guard(gCaptureLock);
  m_previous = gCapture.load(std::memory_order_relaxed);
  gCapture.store(this, std::memory_order_release);
}

SystemLogCapture::~SystemLogCapture() {
  std::lock_guard<std::mutex> guard(gCaptureLock);
  if (gCapture.load(std::memory_order_relaxed) == this) gCapture.store(m_previous, std::memory_order_release);
}

void SystemLogCapture::setEnabledMask(uint32_t mask) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_mask = mask;
}

uint32_t SystemLogCapture::enabledMask() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_mask;
}

void SystemLogCapture::append(SystemLogType type, std::string_view text) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!((m_mask >> static_cast<unsigned>(type)) & 1u)) return;
  m_lines.push_back({type, std::string(text)});
  m_added.notifyAll();
}

bool SystemLogCapture::waitForLines(size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> guard(m_lock);
  return m_added.waitUntil(guard, Clock_DeadlineAfter(bound), [&] { return m_lines.size() >= count; });
}

std::vector<SystemLogCapture::Line> SystemLogCapture::lines() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lines;
}

std::vector<std::string> SystemLogCapture::texts() const {
  std::lock_guard<std::mutex> guard(m_lock);
  std::vector<std::string> texts;
  texts.reserve(m_lines.size());
  for (const Line& line : m_lines) texts.push_back(line.text);
  return texts;
}

void SystemLogCapture::clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lines.clear();
}
