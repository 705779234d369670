#include "host/syslog/system_log.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// The installed capture; changed only under gCaptureLock so that a writer
// never appends to a capture that is being destroyed.
std::mutex gCaptureLock;
std::atomic<SystemLogCapture*> gCapture{nullptr};

// The process's one connection to the system logger, opened by the first
// line and kept. syslog(3) itself reconnects for every line while no logger
// listens, so the sink speaks the logger's local datagram protocol on its own
// socket: a logger that is absent costs one attempt per retry interval, not
// one per line.
constexpr const char* kSystemLoggerPath = "/dev/log";
constexpr ClockDuration kLoggerRetryInterval = std::chrono::seconds(5);

struct LoggerConnection {
  std::mutex lock;
  std::string path = kSystemLoggerPath;  // guarded by lock
  int fd = -1;                           // guarded by lock
  bool stream = false;                   // the logger takes a stream socket; entries end in a NUL
  MonotonicTime nextAttempt{};           // guarded by lock: no connect before it
};

LoggerConnection& _Logger() {
  static LoggerConnection connection;
  return connection;
}

void _CloseLocked(LoggerConnection& logger) {
  if (logger.fd >= 0) ::close(logger.fd);
  logger.fd = -1;
}

// Connects to the logger unless connected, at most once per retry interval.
bool _ConnectLocked(LoggerConnection& logger) {
  if (logger.fd >= 0) return true;
  const MonotonicTime now = Clock_MonotonicNow();
  if (now < logger.nextAttempt) return false;
  logger.nextAttempt = now + kLoggerRetryInterval;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (logger.path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, logger.path.data(), logger.path.size());
  for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      logger.fd = fd;
      logger.stream = type == SOCK_STREAM;
      return true;
    }
    const int error = errno;
    ::close(fd);
    if (error != EPROTOTYPE) return false;  // only a stream-only logger is worth the second try
  }
  return false;
}

// One entry in the logger's local form: "<priority>Mmm dd hh:mm:ss ident[pid]: text".
std::string _FormatEntry(int priority, std::string_view text) {
  const std::time_t seconds = static_cast<std::time_t>(Clock_WallSecondsSinceUnix());
  std::tm local{};
  char stamp[32] = "";
  if (localtime_r(&seconds, &local)) std::strftime(stamp, sizeof(stamp), "%h %e %T", &local);
  char head[160];
  const int n = std::snprintf(head, sizeof(head), "<%d>%s %s[%d]: [%s] ", priority | LOG_USER, stamp,
                              kSystemLogSubsystem, static_cast<int>(::getpid()), kSystemLogCategory);
  std::string entry(head, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof(head) - 1) : 0);
  entry.append(text);
  return entry;
}

// The copy a terminal shows: "ident[pid]: [category] text", one write per line.
std::atomic<bool> gCopyToStandardError{false};

void _CopyToStandardError(std::string_view text) {
  char head[128];
  const int n = std::snprintf(head, sizeof(head), "%s[%d]: [%s] ", kSystemLogSubsystem, static_cast<int>(::getpid()),
                              kSystemLogCategory);
  std::string line(head, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof(head) - 1) : 0);
  line.append(text);
  line.push_back('\n');
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void _SendToLogger(int priority, std::string_view text) {
  // The process's syslog mask (setlogmask(3)) still decides what is kept.
  if (!(setlogmask(0) & LOG_MASK(priority))) return;
  std::string entry = _FormatEntry(priority, text);
  LoggerConnection& logger = _Logger();
  std::lock_guard<std::mutex> guard(logger.lock);
  // A logger that restarted refuses the old connection: one reconnect, then
  // the line is dropped, as syslog(3) drops it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) logger.nextAttempt = MonotonicTime{};
    if (!_ConnectLocked(logger)) return;
    const size_t size = entry.size() + (logger.stream ? 1 : 0);  // a stream entry takes its NUL
    if (::send(logger.fd, entry.c_str(), size, MSG_NOSIGNAL) >= 0) return;
    _CloseLocked(logger);
  }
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
  _SendToLogger(SystemLog_Priority(type), text);
  if (gCopyToStandardError.load(std::memory_order_relaxed)) _CopyToStandardError(text);
}

void SystemLog_SetLoggerPathForTesting(const std::string& path) {
  LoggerConnection& logger = _Logger();
  std::lock_guard<std::mutex> guard(logger.lock);
  _CloseLocked(logger);
  logger.path = path.empty() ? kSystemLoggerPath : path;
  logger.nextAttempt = MonotonicTime{};
}

void SystemLog_SetCopyToStandardError(bool copy) { gCopyToStandardError.store(copy, std::memory_order_relaxed); }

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
