#pragma once
// Categorized logging. Every source module owns one LogCategory (a static
// record named after the module) and logs through WB_LOG at a numeric level;
// a line is formatted and emitted only when the category's level is at or
// below the message's. Any thread may log; the level check is one relaxed
// atomic read, so a disabled line costs no formatting (its arguments are not
// even evaluated). Lines go to the system-log sink. Control strings change
// levels, flags and outputs; one process-wide mutex guards the categories,
// the pending actions and the outputs, and emitting a line takes no lock.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wb {
class Dictionary;
}

using LogLevel = uint16_t;

enum : int32_t {
  kLogLevelAll = 0,
  kLogLevelChatty = 100,
  kLogLevelVerbose = 500,
  kLogLevelTrace = 800,
  kLogLevelInfo = 1000,
  kLogLevelNotice = 3000,
  kLogLevelWarning = 5000,
  kLogLevelAssert = 6000,
  kLogLevelRequire = 7000,
  kLogLevelError = 8000,
  kLogLevelCritical = 9000,
  kLogLevelAlert = 10000,
  kLogLevelEmergency = 11000,
  kLogLevelTragic = 12000,
  kLogLevelMax = 65534,
  kLogLevelOff = 65535,
};

enum : uint64_t {
  kLogCategoryFlag_Time = 0x01,
  kLogCategoryFlag_Pid = 0x02,
  kLogCategoryFlag_Program = 0x04,
  kLogCategoryFlag_Category = 0x08,
  kLogCategoryFlag_Level = 0x10,
  kLogCategoryFlag_Prefix = 0x20,
  kLogCategoryFlag_Function = 0x40,
};

struct LogOutput;

struct LogCategory {
  std::atomic<int32_t> level;  // -1 until the category registers
  int32_t initialLevel;
  const char* initialConfig;   // control string applied at registration, or nullptr
  std::atomic<uint64_t> flags;
  const char* name;            // the module name, e.g. "wifi_utils"
  const char* label;
  size_t labelLength;
  LogCategory* next;           // registered list; guarded by the logging mutex
  LogOutput* output;           // shared; guarded by the logging mutex
};

// Defines the category of one module: WB_LOG_CATEGORY_DEFINE(wifi_utils, "wifi_utils", 100, 0x41).
#define WB_LOG_CATEGORY_DEFINE(VAR, NAME, LEVEL, FLAGS) \
  LogCategory gLogCategory_##VAR = {{-1}, (LEVEL), nullptr, {(FLAGS)}, NAME, NAME, sizeof(NAME) - 1, nullptr, nullptr}
#define WB_LOG_CATEGORY_EXTERN(VAR) extern LogCategory gLogCategory_##VAR

#define WB_LOG_ENABLED(VAR, LEVEL)                                                     \
  (gLogCategory_##VAR.level.load(std::memory_order_relaxed) <= (int32_t)(LEVEL) &&     \
   (gLogCategory_##VAR.level.load(std::memory_order_relaxed) != -1 ||                 \
    LogCategory_Check(&gLogCategory_##VAR, (LEVEL))))

#define WB_LOG(VAR, LEVEL, ...)                                        \
  do {                                                                 \
    if (WB_LOG_ENABLED(VAR, LEVEL)) {                                  \
      LogPrintF(&gLogCategory_##VAR, __func__, (LEVEL), __VA_ARGS__);  \
    }                                                                  \
  } while (0)

// Registers the category on first use and tells whether the level is enabled:
// (level & 0xFFFF) is at least the category's level. A call made on a thread
// that holds the logging mutex (logging's own set-up) returns false for a
// category not yet registered instead of waiting on the mutex again.
bool LogCategory_Check(LogCategory* category, int32_t level);
// Formats and emits one line through the printf engine (the format must be
// one of the program's own constants); does not test the level. Returns the
// engine's count or a negative status, which callers may ignore.
int LogPrintF(LogCategory* category, const char* function, int32_t level, const char* format, ...);

// Applies one of the program's own control strings: comma-separated items
// "pattern:key=value" (keys "level", "flags", "output"). Returns 0 or a
// negative status; items before a malformed one stay pending. A null text
// discards every pending action.
int32_t LogUtils_ApplyConfigString(const char* text);
// Applies the start-up "Logging" default (module name -> level name) to the
// modules of `moduleNames`: one item "%s:level=%s" per module, "off" for a
// module the dictionary does not name. `logging` may be null.
int32_t LogUtils_ApplyModuleLevels(const wb::Dictionary* logging, const char* const* moduleNames, size_t count);
// The value of a level text ("info", "warning-1000", "1234", "ver"), or -1
// when it is not one.
int32_t LogUtils_ParseLevel(const char* text);
bool LogUtils_IsValidLevelString(const char* text);
// The listing of categories and pending actions. With an out-parameter the
// text is handed over (free() it); without one it is logged.
int32_t LogUtils_Show(char** outText);
// One-time set-up: observes the configuration notifications and applies the
// "LogUtils.config" preference. The first check or control string runs it.
void LogUtils_EnsureInitialized();
