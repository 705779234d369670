#pragma once
// Categorized logging. Every source module owns one LogCategory (a static
// record named after the module) and logs through WB_LOG at a numeric level;
// a line is formatted and emitted only when the category's level is at or
// below the message's. Any thread may log; the level check is one relaxed
// atomic read, so a disabled line costs no formatting.
#include <atomic>
#include <cstddef>
#include <cstdint>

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

// Registers the category on first use and tells whether the level is enabled.
bool LogCategory_Check(LogCategory* category, int32_t level);
// Formats and emits one line; does not test the level. Returns the count of
// bytes formatted (or a negative status), which callers may ignore.
int LogPrintF(LogCategory* category, const char* function, int32_t level, const char* format, ...);
