#pragma once
// Shared only by the logging module's own files and their tests: the
// process-wide state, the parsed control items and the outputs. Everything
// here is guarded by LogState::lock unless it says otherwise.
#include "core/log/log.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace wb {
class Dictionary;
}

// Where a control string came from. Text from outside the program (the
// distributed notification, the preference) is parsed and listed like any
// other but never opens, creates or touches a file.
enum class LogConfigSource : uint8_t { Program, Outside };

// One parsed control item.
struct LogAction {
  std::string pattern;
  std::string key;
  std::string value;
  LogConfigSource source;
};

enum class LogOutputKind : uint8_t { Stream = 2, SystemMessageLog = 6, Callback = 11 };

// Where a category's lines would be written. Outputs are stored, listed and
// counted but receive no lines: every line goes to the system-log sink.
struct LogOutput {
  std::string text;   // the "output" value that identifies it
  int useCount = 0;   // categories using it
  LogOutputKind kind = LogOutputKind::Stream;
  // Stream outputs.
  FILE* stream = nullptr;  // owned unless it is stderr or stdout
  std::string path;
  int64_t fileSize = 0;
  int64_t rollSize = 0;
  int rollCount = 0;
  std::string backupPath;
  int backupCount = 0;
  // System-message-log outputs: a level, or -1 for each line's own.
  int32_t syslogLevel = -1;
  // Callback outputs keep the option texts only: nothing is ever called.
  std::string callbackFunction;
  std::string callbackArgument;
};

struct LogState {
  std::mutex lock;  // non-recursive; see LogLockGuard
  LogCategory* categories = nullptr;             // sorted by name, case-insensitive
  std::vector<LogAction> actions;                // pending, in the order first given
  std::vector<std::unique_ptr<LogOutput>> outputs;
  bool initialized = false;
  // The category being registered: its level is staged here and published
  // only when registration is complete.
  LogCategory* registering = nullptr;
  int32_t registeringLevel = -1;
};

LogState& LogUtils_State();

// Takes the logging mutex and marks this thread as its holder, so that a
// check made on the same thread meanwhile returns instead of deadlocking.
class LogLockGuard {
 public:
  LogLockGuard();
  ~LogLockGuard();
  LogLockGuard(const LogLockGuard&) = delete;
  LogLockGuard& operator=(const LogLockGuard&) = delete;
  static bool HeldByThisThread();
};

// Parses and records the items of a control string, then applies every
// pending action to every registered category. Lock held.
int32_t LogUtils_ApplyConfigLocked(const char* text, LogConfigSource source);
// Applies the pending actions to one category, or to all when null. Lock held.
int32_t LogUtils_ApplyActionsLocked(LogCategory* only);
// The level text of the listing: "info", "info+1", "all+50", "off".
std::string LogUtils_LevelToString(int32_t level);
// Stores the flags; the "prefix" flag makes the label the part of the name
// before its first '_'. Lock held.
void LogCategory_SetFlags(LogCategory* category, uint64_t flags);
// True when the name pattern matches the category name.
bool LogCategory_NameMatches(const char* pattern, const char* name);

// The output for an "output" value, reused when one with the same text
// exists, otherwise made (with use count 0). Lock held.
int32_t LogOutput_Obtain(const std::string& text, LogConfigSource source, LogOutput** outOutput);
// Closes and frees every output no category uses. Lock held.
void LogOutput_FreeUnused();

// The names of the configuration notifications this process observes.
std::vector<std::string> LogUtils_ConfigNotificationNames();
// The handler of the configuration notifications; any thread.
void __LogUtils_ConfigChanged(const wb::Dictionary* userInfo);

// Tests only: runs `hook` inside the one-time set-up, on the thread that
// holds the logging mutex (as a host service that logs would).
void LogUtils_SetSetUpHookForTesting(std::function<void()> hook);
// Tests only: forgets every category, action and output, and with
// `forgetSetUp` the one-time set-up too, so that the next check runs it again.
void LogUtils_ResetForTesting(bool forgetSetUp = true);
