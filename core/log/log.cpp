// Logging: category registration, emitting lines into the system-log sink,
// the one-time set-up, the configuration notification handler and the
// listing.
#include "core/log/log.h"

#include "core/log/log_config_sources.h"
#include "core/log/log_internal.h"
#include "core/log/printf_engine.h"
#include "host/status.h"
#include "host/syslog/system_log.h"
#include "host/values/value.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

// Logging reports its own failures through this category. The reports in this source are made
// after the mutex is released, because a check on a thread that holds it returns false while the
// category is unregistered.
WB_LOG_CATEGORY_DEFINE(LogUtils, "LogUtils", kLogLevelAll, kLogCategoryFlag_Prefix);

namespace {

constexpr size_t kPrefixedFormatSize = 1000;
constexpr size_t kLineSize = 4096;
constexpr char kConfigChangedName[] = "LogUtils.configChanged";
constexpr char kConfigKey[] = "LogUtils.config";

// Lets code that logs during set-up be turned away instead of waiting for a mutex its own thread
// holds.
thread_local bool tHoldsLogLock = false;
std::function<void()>* gSetUpHook = nullptr;  // tests only; guarded by the logging mutex
// Copy of LogState's initialized flag that can be read without the mutex. It is set last, with
// release order, so a thread that sees true also sees the finished set-up.
std::atomic<bool> gInitialized{false};

// Matches exact values, not ranges: a level of 1234 is sent as Debug, not as Info.
SystemLogType _LogTypeForLevel(int32_t level) {
  switch (level) {
    case 0: case 100: case 500: case 800: case 1000: case 3000: return SystemLogType::Info;
    case 5000: return SystemLogType::Default;
    case 8000: return SystemLogType::Error;
    case 9000: case 10000: case 11000: case 12000: return SystemLogType::Fault;
    default: return SystemLogType::Debug;
  }
}

int _CompareNames(const LogCategory* a, const LogCategory* b) { return strcasecmp(a->name, b->name); }

// Returns the status of applying the pending actions to the category.
int32_t _Register(LogCategory* category) {
  LogState& state = LogUtils_State();
  // Walks the addresses of the links, so inserting at the head needs no special case. The list
  // stays sorted by name without regard to case, and an equal name goes after those already there.
  LogCategory** link = &state.categories;
  while (*link && _CompareNames(*link, category) <= 0) link = &(*link)->next;
  category->next = *link;
  *link = category;
  LogCategory_SetFlags(category, category->flags.load(std::memory_order_relaxed));
  state.registering = category;
  state.registeringLevel = category->initialLevel;
  int32_t status = kMXPStatus_NoError;
  if (category->initialConfig) status = LogUtils_ApplyConfigLocked(category->initialConfig, LogConfigSource::Program);
  int32_t applied = LogUtils_ApplyActionsLocked(category);
  // The first failure is the one reported, but the pending actions are applied even when the
  // initial control string failed.
  if (status == kMXPStatus_NoError) status = applied;
  // The console is only the fallback for a category that no control string gave an output. The use
  // count must match the categories pointing at the output, since unused outputs can be freed.
  if (!category->output) {
    LogOutput* console = nullptr;
    if (LogOutput_Obtain("console", LogConfigSource::Program, &console) == kMXPStatus_NoError) {
      category->output = console;
      ++console->useCount;
    }
  }
  state.registering = nullptr;
  // Published last, with release order. Until then the level reads -1, which sends other threads
  // into LogCategory_Check to wait for the mutex, so none of them uses a half-registered category.
  category->level.store(state.registeringLevel, std::memory_order_release);
  return status;
}

}  // namespace

std::vector<std::string> LogUtils_ConfigNotificationNames() {
  // For a program "demo" with pid 4242 the names are LogUtils.configChanged,
  // demo.LogUtils.configChanged and 4242.LogUtils.configChanged.
  std::vector<std::string> names = {kConfigChangedName};
  // The program has no bundle identifier here: its name and its pid address
  // one program or one process.
  names.push_back(std::string(program_invocation_short_name) + "." + kConfigChangedName);
  names.push_back(std::to_string(static_cast<unsigned long long>(getpid())) + "." + kConfigChangedName);
  return names;
}

namespace {

bool _IsTrue(const wb::Value* value) { return value && value->isBoolean() && value->asBoolean()->value(); }

// Returns the status of applying the preference.
int32_t _Initialize() {
  // Observing starts before the preference is read, so a change made between the two is not
  // missed. All of this runs with the logging mutex held, which the handler takes for itself.
  LogConfigSources_Observe(LogUtils_ConfigNotificationNames(),
                           [](const wb::Dictionary* userInfo) { __LogUtils_ConfigChanged(userInfo); });
  if (gSetUpHook && *gSetUpHook) (*gSetUpHook)();
  wb::ValuePtr config = LogConfigSources_CopyPreference(kConfigKey);
  if (!config || !config->isString()) return kMXPStatus_NoError;
  // A preference comes from outside the program, so it is applied with the restricted source.
  return LogUtils_ApplyConfigLocked(config->asString()->str().c_str(), LogConfigSource::Outside);
}

int32_t _BuildListingLocked(char** outText) {
  LogState& state = LogUtils_State();
  PrintFContext context = {PrintFSink_GrowBuffer, nullptr, 0, 0};
  int32_t status = PrintFToContext(&context, "=== LogUtils (pid %llu) ===\n", static_cast<unsigned long long>(getpid()));
  // A first pass finds the widest name and level, so that the second can pad both columns to line
  // up.
  int nameWidth = 0;
  int levelWidth = 0;
  for (LogCategory* category = state.categories; category; category = category->next) {
    nameWidth = std::max(nameWidth, static_cast<int>(std::strlen(category->name)));
    levelWidth = std::max(levelWidth, static_cast<int>(LogUtils_LevelToString(category->level.load()).size()));
  }
  for (LogCategory* category = state.categories; category && status >= 0; category = category->next) {
    status = PrintFToContext(&context, "  *** Category %-*s  level %-*s  flags 0x%02X  output '%s'\n%s", nameWidth,
                             category->name, levelWidth, LogUtils_LevelToString(category->level.load()).c_str(),
                             static_cast<unsigned>(category->flags.load()),
                             category->output ? category->output->text.c_str() : "", category->next ? "" : "\n");
  }
  for (const LogAction& action : state.actions) {
    if (status < 0) break;
    status = PrintFToContext(&context, "  *** Action %s:%s=%s\n", action.pattern.c_str(), action.key.c_str(),
                             action.value.c_str());
  }
  if (status >= 0) status = PrintFSink_GrowBuffer("", 1, &context);
  // On failure the partly built text is freed here and outText stays untouched, so the caller has
  // nothing to release.
  if (status < 0) {
    std::free(context.buffer);
    return status;
  }
  *outText = context.buffer;
  return kMXPStatus_NoError;
}

}  // namespace

LogState& LogUtils_State() {
  // Never deleted, so code that logs while the process exits still finds a valid state.
  static LogState* state = new LogState;  // lives for the whole process; categories outlive statics
  return *state;
}

LogLockGuard::LogLockGuard() {
  LogUtils_State().lock.lock();
  tHoldsLogLock = true;
}

// Guards must not be nested on one thread: the inner destructor would clear the flag while the
// outer guard still counts on it.
LogLockGuard::~LogLockGuard() {
  tHoldsLogLock = false;
  LogUtils_State().lock.unlock();
}

bool LogLockGuard::HeldByThisThread() { return tHoldsLogLock; }

void LogUtils_EnsureInitialized() {
  // Besides the finished case, this returns for a thread that already holds the mutex, such as one
  // logging from within set-up.
  if (gInitialized.load(std::memory_order_acquire) || tHoldsLogLock) return;
  int32_t status;
  {
    LogLockGuard guard;
    LogState& state = LogUtils_State();
    // Checked again under the mutex: two threads can both pass the first test, and the later one
    // must not run set-up twice.
    if (state.initialized) return;
    status = _Initialize();
    // Set even when the preference could not be applied, so a bad preference is reported once and
    // not tried again.
    state.initialized = true;
    gInitialized.store(true, std::memory_order_release);
  }
  if (status != kMXPStatus_NoError) WB_LOG(LogUtils, kLogLevelError, "### apply %s: %#m\n", kConfigKey, status);
}

bool LogCategory_Check(LogCategory* category, int32_t level) {
  int32_t current = category->level.load(std::memory_order_acquire);
  // The macro lets an unregistered category through to here, because -1 is below every message
  // level.
  if (current == -1) {
    if (tHoldsLogLock) return false;
    // Called before the guard below is taken, as it locks the same mutex.
    LogUtils_EnsureInitialized();
    int32_t status = kMXPStatus_NoError;
    {
      LogLockGuard guard;
      // Another thread may have registered the category while this one waited; a second insertion
      // would corrupt the list.
      if (category->level.load(std::memory_order_relaxed) == -1) status = _Register(category);
      current = category->level.load(std::memory_order_relaxed);
    }
    if (status != kMXPStatus_NoError) {
      WB_LOG(LogUtils, kLogLevelError, "### register %s: control string failed: %#m\n", category->name, status);
    }
  }
  // Only the low 16 bits count as the level, so 0x103E8 is compared as 1000.
  return (level & 0xFFFF) >= current;
}

int LogPrintF(LogCategory* category, const char* function, int32_t level, const char* format, ...) {
  // A format of fewer than two characters emits nothing, so a lone "\n" returns 0.
  if (!format || format[0] == '\0' || format[1] == '\0') return 0;
  const char* lineFormat = format;
  char prefixed[kPrefixedFormatSize];
  // The function name is joined to the format, not to the finished text, so the arguments are
  // formatted in a single pass: "count %d" logged from Run becomes "Run: count %d".
  if ((category->flags.load(std::memory_order_relaxed) & kLogCategoryFlag_Function) && function) {
    // The fixed buffer cuts a format that does not fit on a character
    // boundary; the engine stops safely at a conversion cut short.
    SNPrintFExt(prefixed, sizeof(prefixed), "%s: %s", function, format);
    lineFormat = prefixed;
  }
  char line[kLineSize];
  va_list args;
  va_start(args, format);
  int count = VSNPrintFExt(line, sizeof(line), lineFormat, args);
  va_end(args);
  const SystemLogType type = _LogTypeForLevel(level);
  // Tested after formatting, so the returned count does not depend on whether the sink takes this
  // type.
  if (SystemLog_IsTypeEnabled(type)) SystemLog_Write(type, line);
  return count;
}

int32_t LogUtils_ApplyConfigString(const char* text) {
  LogUtils_EnsureInitialized();
  int32_t status;
  {
    LogLockGuard guard;
    status = LogUtils_ApplyConfigLocked(text, LogConfigSource::Program);
  }
  if (status != kMXPStatus_NoError) WB_LOG(LogUtils, kLogLevelError, "### apply control string: %#m\n", status);
  return status;
}

int32_t LogUtils_ApplyModuleLevels(const wb::Dictionary* logging, const char* const* moduleNames, size_t count) {
  int32_t result = kMXPStatus_NoError;
  for (size_t i = 0; i < count; ++i) {
    const wb::Value* level = logging ? logging->get(moduleNames[i]) : nullptr;
    // A value that is not a string turns the module off, just as a missing one does.
    const std::string levelName = level && level->isString() ? level->asString()->str() : "off";
    char item[512];
    SNPrintFExt(item, sizeof(item), "%s:level=%s", moduleNames[i], levelName.c_str());
    // The default is a preference any process of the user may write: its
    // items never open a file.
    LogUtils_EnsureInitialized();
    int32_t status;
    {
      LogLockGuard guard;
      status = LogUtils_ApplyConfigLocked(item, LogConfigSource::Outside);
    }
    if (status != kMXPStatus_NoError) {
      WB_LOG(LogUtils, kLogLevelError, "### apply module level for %s: %#m\n", moduleNames[i], status);
      // A failure does not stop the loop: the remaining modules are still set, and the last
      // failing status is returned.
      result = status;
    }
  }
  return result;
}

int32_t LogUtils_Show(char** outText) {
  LogUtils_EnsureInitialized();
  char* text = nullptr;
  int32_t status;
  {
    LogLockGuard guard;
    status = _BuildListingLocked(&text);
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(LogUtils, kLogLevelError, "### ERROR: %#m\n", status);
    return status;
  }
  // From here the text belongs to the caller; without an out-parameter it is freed below, after
  // logging.
  if (outText) {
    *outText = text;
    return kMXPStatus_NoError;
  }
  // Passed as an argument, so a percent sign in the listing is not read as a conversion. LogPrintF
  // formats into a buffer of kLineSize, so a longer listing is cut in the log but complete through
  // outText.
  WB_LOG(LogUtils, kLogLevelInfo, "%s", text);
  std::free(text);
  return kMXPStatus_NoError;
}

void __LogUtils_ConfigChanged(const wb::Dictionary* userInfo) {
  const wb::Value* config = userInfo ? userInfo->get(kConfigKey) : nullptr;
  if (config && config->isString()) {
    // Logged before the change is applied, so the old level decides whether this line appears.
    WB_LOG(LogUtils, kLogLevelNotice, "*** LogUtils ConfigChanged: '%@'\n", config);
    int32_t status;
    {
      LogLockGuard guard;
      status = LogUtils_ApplyConfigLocked(config->asString()->str().c_str(), LogConfigSource::Outside);
    }
    if (status != kMXPStatus_NoError) WB_LOG(LogUtils, kLogLevelError, "### LogUtils ConfigChanged: %#m\n", status);
    // Stored before the listing, whose line marks the change as complete.
    if (_IsTrue(userInfo->get("LogUtils.persistent"))) {
      // The dictionary still owns the value, so a reference of its own is taken for the store. The
      // string is stored even when applying it returned an error.
      LogConfigSources_StorePreference(kConfigKey, wb::ValuePtr::retain(const_cast<wb::Value*>(config)));
    }
    LogUtils_Show(nullptr);
    return;
  }
  // A config of the wrong type is reported but does not end the call; a request to show the
  // listing is still honoured.
  if (config) WB_LOG(LogUtils, kLogLevelError, "### LogUtils ConfigChanged ERROR: bad config type...should be CFString\n");
  if (userInfo && _IsTrue(userInfo->get("LogUtils.show"))) LogUtils_Show(nullptr);
}

// The hook runs inside set-up with the logging mutex held, so it must not call anything that takes
// a LogLockGuard. It has an effect only if set-up has yet to run or is forgotten through
// LogUtils_ResetForTesting(true).
void LogUtils_SetSetUpHookForTesting(std::function<void()> hook) {
  LogLockGuard guard;
  if (!gSetUpHook) gSetUpHook = new std::function<void()>;  // lives for the whole process
  *gSetUpHook = std::move(hook);
}

void LogUtils_ResetForTesting(bool forgetSetUp) {
  LogLockGuard guard;
  LogState& state = LogUtils_State();
  for (LogCategory* category = state.categories; category;) {
    LogCategory* next = category->next;
    // Back to -1, so the next check registers the category again. Its flags are left as they are.
    category->level.store(-1);
    category->next = nullptr;
    category->output = nullptr;
    category = next;
  }
  state.categories = nullptr;
  state.actions.clear();
  // The categories have just dropped their outputs, so the counts go to zero before the unused
  // ones are freed.
  for (auto& output : state.outputs) output->useCount = 0;
  LogOutput_FreeUnused();
  // Both flags are cleared together, since either one left set would keep set-up from running
  // again. Without this step the actions are gone and the preference is not applied again.
  if (forgetSetUp) {
    state.initialized = false;
    gInitialized.store(false);
  }
}
