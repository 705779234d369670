// Outputs named by control strings: a stream (the console or a file), the
// system message log, or a callback. They are stored, listed and counted;
// every line goes to the system-log sink. Text from outside the program
// makes outputs that open no file and create no folder, and a callback is
// never more than its option texts: no text is ever turned into code.
#include "core/log/log_internal.h"

#include "host/status.h"

#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

// Turns the value of an "output" action into a LogOutput that categories share. LogOutput_Obtain
// looks for an output with the same text; failing that, it splits the value into a kind and
// options and lets the configuring function for that kind fill in a new one. New outputs join the
// list in LogState with a use count of 0, and the caller counts each category that takes one.
// LogOutput_FreeUnused later removes those still at 0, so it must run after the counting.
constexpr size_t kMaxDirectoryLength = 1024;
constexpr size_t kMaxSyslogLevelLength = 31;
constexpr size_t kMaxCallbackValueLength = 63;

struct OptionItem {
  std::string key;
  std::string value;
};

bool _EqualsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Splits ';'-separated "key=value" items; -6742 for an item without '='.
int32_t _SplitOptions(const std::string& options, std::vector<OptionItem>* outItems) {
  // Empty options give no items, and one trailing ';' is accepted, but an empty item between two
  // separators is malformed. Only the first '=' splits, so a value may contain more of them.
  size_t start = 0;
  while (start < options.size()) {
    size_t end = options.find(';', start);
    if (end == std::string::npos) end = options.size();
    const std::string item = options.substr(start, end - start);
    const size_t equals = item.find('=');
    if (equals == std::string::npos) return kMXPStatus_Malformed;
    outItems->push_back({item.substr(0, equals), item.substr(equals + 1)});
    start = end + 1;
  }
  return kMXPStatus_NoError;
}

// "<digits>" then, when `withSuffix`, an optional B, K or M.
bool _ParseSize(const std::string& text, bool withSuffix, int64_t* outValue) {
  if (text.empty()) return false;
  size_t i = 0;
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // This cap of 2^40 keeps both the next multiplication by ten and the largest suffix factor,
    // 2^20, within int64_t.
    if (value > (int64_t{1} << 40)) return false;
  }
  if (i == 0) return false;
  // A suffix counts only as the very last character: "10K" gives 10240, while "10MB" stops at the
  // M and is refused below.
  if (withSuffix && i + 1 == text.size()) {
    const char suffix = text[i++];
    if (suffix == 'K') value *= 1024;
    else if (suffix == 'M') value *= 1048576;
    else if (suffix != 'B') return false;
  }
  if (i != text.size()) return false;
  *outValue = value;
  return true;
}

// "<head>" optionally followed by '#' and a decimal count.
bool _SplitCount(const std::string& text, std::string* outHead, int* outCount) {
  // "5M#3" gives the head "5M" and the count 3. Without a '#' the count keeps the value it had; a
  // '#' with no digits after it fails.
  const size_t hash = text.find('#');
  *outHead = text.substr(0, hash);
  if (hash == std::string::npos) return true;
  int64_t count = 0;
  if (!_ParseSize(text.substr(hash + 1), false, &count) || count > INT32_MAX) return false;
  *outCount = static_cast<int>(count);
  return true;
}

// Creates each missing folder of the path (mode 0770), stopping at the first
// part that exists and is not a folder.
void _CreateFolders(const std::string& path) {
  // Starting at 1 skips the root slash. The part after the last slash is the file itself and is
  // not created: "/a/b/c.log" makes "/a" and "/a/b".
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    struct stat info;
    if (stat(folder.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return;
      continue;
    }
    // EEXIST means the folder appeared after the stat call. Other failures go unreported here and
    // surface when the file cannot be opened.
    if (mkdir(folder.c_str(), 0770) != 0 && errno != EEXIST) return;
  }
}

int32_t _ConfigureStream(LogOutput* output, const std::string& options, LogConfigSource source) {
  if (options.empty() || options == "stderr") {
    output->stream = stderr;
    return kMXPStatus_NoError;
  }
  if (options == "stdout") {
    output->stream = stdout;
    return kMXPStatus_NoError;
  }
  std::vector<OptionItem> items;
  int32_t status = _SplitOptions(options, &items);
  if (status != kMXPStatus_NoError) return status;
  // All items are checked before the file system is touched, so a bad option after a good path
  // leaves no folder behind.
  for (const OptionItem& item : items) {
    if (_EqualsIgnoringCase(item.key, "path")) {
      const size_t slash = item.value.rfind('/');
      if (item.value.empty() || (slash != std::string::npos && slash > kMaxDirectoryLength)) return kMXPStatus_BadPath;
      output->path = item.value;
    } else if (_EqualsIgnoringCase(item.key, "roll")) {
      std::string size;
      if (!_SplitCount(item.value, &size, &output->rollCount) || !_ParseSize(size, true, &output->rollSize)) {
        return kMXPStatus_BadArgument;
      }
    } else if (_EqualsIgnoringCase(item.key, "backup")) {
      if (!_SplitCount(item.value, &output->backupPath, &output->backupCount)) return kMXPStatus_BadArgument;
    } else {
      return kMXPStatus_Unsupported;
    }
  }
  if (output->path.empty()) return kMXPStatus_BadArgument;
  if (source == LogConfigSource::Outside) return kMXPStatus_NoError;  // listed, never opened
  _CreateFolders(output->path);
  output->stream = std::fopen(output->path.c_str(), "a");
  if (!output->stream) return kMXPStatus_CannotOpenFile;
  // setvbuf has to come before any other operation on the stream. The seek is needed because the
  // initial position of an append stream is up to the C library.
  std::setvbuf(output->stream, nullptr, _IONBF, 0);
  std::fseek(output->stream, 0, SEEK_END);
  output->fileSize = std::ftell(output->stream);
  return kMXPStatus_NoError;
}

int32_t _ConfigureSyslog(LogOutput* output, const std::string& options) {
  std::vector<OptionItem> items;
  int32_t status = _SplitOptions(options, &items);
  if (status != kMXPStatus_NoError) return status;
  for (const OptionItem& item : items) {
    if (!_EqualsIgnoringCase(item.key, "level")) return kMXPStatus_Unsupported;
    // A text that does not parse yields -1, which for this field means each line's own level.
    output->syslogLevel = LogUtils_ParseLevel(item.value.substr(0, kMaxSyslogLevelLength).c_str());
  }
  return kMXPStatus_NoError;
}

// A pointer text as "%p" prints it: "0x" and one to sixteen hex digits.
bool _IsPointerText(const std::string& text) {
  if (text.size() < 3 || text.size() > 18 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  return text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
}

int32_t _ConfigureCallback(LogOutput* output, const std::string& options) {
  std::vector<OptionItem> items;
  int32_t status = _SplitOptions(options, &items);
  if (status != kMXPStatus_NoError) return status;
  for (const OptionItem& item : items) {
    const bool isFunction = _EqualsIgnoringCase(item.key, "func");
    if (!isFunction && !_EqualsIgnoringCase(item.key, "arg")) return kMXPStatus_Unsupported;
    // Tested before the pointer form, so 64 characters or more report a wrong size, and 19 to 63 a
    // malformed value.
    if (item.value.size() > kMaxCallbackValueLength) return kMXPStatus_WrongSize;
    if (!_IsPointerText(item.value)) return kMXPStatus_Malformed;
    (isFunction ? output->callbackFunction : output->callbackArgument) = item.value;
  }
  return kMXPStatus_NoError;
}

void _Close(LogOutput* output) {
  // The standard streams belong to the process and stay open. Clearing the pointer keeps a second
  // call from closing the file twice.
  if (output->stream && output->stream != stderr && output->stream != stdout) std::fclose(output->stream);
  output->stream = nullptr;
}

}  // namespace

// Texts are compared exactly, so "console" and "Console" make two outputs. On failure *outOutput
// is not written and the list stays unchanged.
int32_t LogOutput_Obtain(const std::string& text, LogConfigSource source, LogOutput** outOutput) {
  LogState& state = LogUtils_State();
  for (const auto& output : state.outputs) {
    if (output->text == text) {
      *outOutput = output.get();
      return kMXPStatus_NoError;
    }
  }
  const size_t semicolon = text.find(';');
  const std::string kind = text.substr(0, semicolon);
  const std::string options = semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
  if (kind.empty()) return kMXPStatus_WrongKind;
  auto output = std::make_unique<LogOutput>();
  output->text = text;
  int32_t status;
  if (_EqualsIgnoringCase(kind, "console") || _EqualsIgnoringCase(kind, "file")) {
    output->kind = LogOutputKind::Stream;
    status = _ConfigureStream(output.get(), options, source);
  } else if (_EqualsIgnoringCase(kind, "syslog")) {
    output->kind = LogOutputKind::SystemMessageLog;
    status = _ConfigureSyslog(output.get(), options);
  } else if (_EqualsIgnoringCase(kind, "callback")) {
    output->kind = LogOutputKind::Callback;
    status = _ConfigureCallback(output.get(), options);
  } else {
    status = kMXPStatus_BadArgument;
  }
  if (status != kMXPStatus_NoError) {
    _Close(output.get());
    return status;
  }
  *outOutput = output.get();
  // Moving the unique_ptr, now or when the vector grows, does not move the LogOutput, so pointers
  // held by categories stay valid until it is erased.
  state.outputs.push_back(std::move(output));
  return kMXPStatus_NoError;
}

// Frees by count alone, so a category must be counted for as long as it points to an output.
void LogOutput_FreeUnused() {
  auto& outputs = LogUtils_State().outputs;
  for (auto it = outputs.begin(); it != outputs.end();) {
    if ((*it)->useCount == 0) {
      _Close(it->get());
      it = outputs.erase(it);
    } else {
      ++it;
    }
  }
}
