#pragma once
// The system-log sink: where the program's log lines end up. Lines go to
// the system logger (its local socket, in syslog(3)'s form and under its
// mask) under one subsystem name and one category, with a log type that the
// caller chooses. One connection serves the process. Any thread may write. Tests install a SystemLogCapture
// to read lines back; while one is installed nothing reaches syslog.
#include "host/runtime/clock.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum class SystemLogType : uint8_t { Debug, Info, Default, Error, Fault };

inline constexpr const char* kSystemLogSubsystem = "com.vanto.waveboxutility";
inline constexpr const char* kSystemLogCategory = "general";

// The syslog(3) priority of a log type: debug, info, notice, err, crit.
int SystemLog_Priority(SystemLogType type);
// "debug", "info", "default", "error" or "fault".
const char* SystemLog_TypeName(SystemLogType type);

// True when a line of this type would be kept: by the installed capture's
// mask, otherwise by the process's syslog mask (setlogmask(3)).
bool SystemLog_IsTypeEnabled(SystemLogType type);

// Writes one line. The text is passed as data, never as a format; a trailing
// newline is dropped because syslog ends every entry itself.
void SystemLog_Write(SystemLogType type, std::string_view text);
// With `copy`, every line written to the system log also goes to standard
// error (the system logger's own copy; a capture still takes lines first).
void SystemLog_SetCopyToStandardError(bool copy);

// Test code only: the logger's socket path (empty: the system's). Closes the
// current connection; the next line connects anew.
void SystemLog_SetLoggerPathForTesting(const std::string& path);

// Captures every line written while it lives. A second capture replaces the
// first until it is destroyed; nested captures end in reverse order.
// Thread-safe.
class SystemLogCapture {
 public:
  struct Line {
    SystemLogType type;
    std::string text;
  };

  SystemLogCapture();
  ~SystemLogCapture();
  SystemLogCapture(const SystemLogCapture&) = delete;
  SystemLogCapture& operator=(const SystemLogCapture&) = delete;

  // Types outside the mask are reported disabled and dropped; all are enabled
  // at first. Bit (1 << type) per type.
  void setEnabledMask(uint32_t mask);
  uint32_t enabledMask() const;

  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;
  void clear();
  // Waits until at least `count` lines are captured; false when the bound
  // (on the program's clock) passes first.
  bool waitForLines(size_t count, std::chrono::milliseconds bound) const;

 private:
  friend void SystemLog_Write(SystemLogType type, std::string_view text);

// Test code only: the logger's socket path (empty: the system's). Closes the
// current connection; the next line connects anew.
void SystemLog_SetLoggerPathForTesting(const std::string& path);
  void append(SystemLogType type, std::string_view text);

  mutable std::mutex m_lock;
  mutable ClockCondition m_added;
  std::vector<Line> m_lines;  // guarded by m_lock
  uint32_t m_mask = 0x1F;     // guarded by m_lock
  SystemLogCapture* m_previous = nullptr;
};
