// Control strings: parsing items into pending actions, applying the actions
// to categories, level texts and category name patterns.
#include "core/log/log_internal.h"

#include "host/status.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Turns control strings such as "^fuzz:level=info+1,Second:flags=pid;time" into settings on log
// categories. LogUtils_ApplyConfigLocked cuts the text into items and merges them into the pending
// list in LogState; LogUtils_ApplyActionsLocked then replays that whole list, so earlier settings
// are applied again with each new string. A small pattern matcher picks the categories, and values
// go to the level parser, the flag parser or LogOutput_Obtain. Callers of both functions must hold
// the logging mutex.
struct LevelName {
  const char* name;
  int32_t value;
};

// Searched in this order: the first name a text's letters begin is taken.
constexpr LevelName kLevelNames[] = {
    {"all", 0},          {"min", 0},          {"chatty", 100},    {"verbose", 500},  {"trace", 800},
    {"info", 1000},      {"notice", 3000},    {"warning", 5000},  {"assert", 6000},  {"require", 7000},
    {"error", 8000},     {"critical", 9000},  {"alert", 10000},   {"emergency", 11000},
    {"tragic", 12000},   {"max", 65534},      {"off", 65535},
};

struct FlagName {
  const char* name;
  uint64_t flag;
};

constexpr FlagName kFlagNames[] = {
    {"time", kLogCategoryFlag_Time},         {"pid", kLogCategoryFlag_Pid},
    {"program", kLogCategoryFlag_Program},   {"category", kLogCategoryFlag_Category},
    {"level", kLogCategoryFlag_Level},       {"prefix", kLogCategoryFlag_Prefix},
    {"function", kLogCategoryFlag_Function},
};

bool _IsDigit(char c) { return c >= '0' && c <= '9'; }
bool _IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decimal digits into *outValue; false on overflow.
bool _ParseDecimal(const char*& cursor, int64_t* outValue) {
  int64_t value = 0;
  for (; _IsDigit(*cursor); ++cursor) {
    value = value * 10 + (*cursor - '0');
    // Checked after each digit, so the product stays far inside int64_t. A text without digits
    // gives 0 and true, which makes "info+" parse as 1000.
    if (value > INT32_MAX) return false;
  }
  *outValue = value;
  return true;
}

bool _EqualsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Builds a complete new flag set. Unknown words are ignored, and "none" drops what came before it:
// "time;none;pid" leaves only the pid flag.
uint64_t _ParseFlags(const std::string& value) {
  uint64_t flags = 0;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    const std::string word = value.substr(start, end - start);
    if (_EqualsIgnoringCase(word, "none")) flags = 0;
    for (const FlagName& flag : kFlagNames) {
      if (_EqualsIgnoringCase(word, flag.name)) flags |= flag.flag;
    }
    start = end + 1;
  }
  return flags;
}

bool _Matches(const LogAction& action, const char* key, const LogCategory* category) {
  return action.key == key && LogCategory_NameMatches(action.pattern.c_str(), category->name);
}

// A category still being registered gets its level staged only: storing it would publish the
// category before the later flags and output passes have run.
void _SetLevel(LogCategory* category, int32_t level) {
  LogState& state = LogUtils_State();
  if (category == state.registering) state.registeringLevel = level;
  else category->level.store(level, std::memory_order_release);
}

bool _MatchHere(const char* pattern, const char* name);

// A run, possibly empty, of `c` ('.' any character), then the rest.
bool _MatchStar(char c, const char* pattern, const char* name) {
  // Tries the shortest run first: for "a*b" on "aab" the rest, "b", is tried at "aab", "ab" and
  // "b". The empty tail is tried too.
  do {
    if (_MatchHere(pattern, name)) return true;
  } while (*name != '\0' && (*name++ == c || c == '.'));
  return false;
}

bool _MatchHere(const char* pattern, const char* name) {
  if (pattern[0] == '\0') return true;
  // Must come before the literal comparison, since the starred character may occur zero times. A
  // '*' with nothing before it is an ordinary character.
  if (pattern[1] == '*') return _MatchStar(pattern[0], pattern + 2, name);
  if (pattern[0] == '$' && pattern[1] == '\0') return *name == '\0';
  if (*name != '\0' && (pattern[0] == '.' || pattern[0] == *name)) return _MatchHere(pattern + 1, name + 1);
  return false;
}

}  // namespace

// Searches anywhere in the name unless the pattern starts with '^': "Second" matches "FuzzSecond",
// "^Second" does not. Case matters, and an empty pattern matches every name.
bool LogCategory_NameMatches(const char* pattern, const char* name) {
  if (pattern[0] == '^') return _MatchHere(pattern + 1, name);
  do {
    if (_MatchHere(pattern, name)) return true;
  } while (*name++ != '\0');
  return false;
}

// Returns -1 for every refused text and 0 for an empty one. Names are case-sensitive and may be
// shortened: "i" gives 1000, while "a" gives 0 because "all" precedes "assert" and "alert".
int32_t LogUtils_ParseLevel(const char* text) {
  if (!text) return -1;
  const char* cursor = text;
  int64_t value = 0;
  if (_IsDigit(*cursor)) {
    if (!_ParseDecimal(cursor, &value) || *cursor != '\0') return -1;
    return static_cast<int32_t>(value);
  }
  if (*cursor == '\0') return 0;
  const char* letters = cursor;
  while (_IsLetter(*cursor)) ++cursor;
  const size_t letterCount = static_cast<size_t>(cursor - letters);
  const LevelName* found = nullptr;
  for (const LevelName& level : kLevelNames) {
    // Without letters, as in "+50", zero characters are compared, so the first row matches and the
    // result is 50.
    if (std::strncmp(level.name, letters, letterCount) == 0 && std::strlen(level.name) >= letterCount) {
      found = &level;
      break;
    }
  }
  if (!found) return -1;
  value = found->value;
  if (*cursor == '+' || *cursor == '-') {
    const bool minus = *cursor++ == '-';
    int64_t offset = 0;
    if (!_ParseDecimal(cursor, &offset)) return -1;
    value += minus ? -offset : offset;
  }
  // A negative level would read as "not registered" (-1) or enable every
  // message: such texts are refused like any other invalid one.
  if (*cursor != '\0' || value < 0 || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

bool LogUtils_IsValidLevelString(const char* text) { return LogUtils_ParseLevel(text) != -1; }

std::string LogUtils_LevelToString(int32_t level) {
  const LevelName* nearest = &kLevelNames[0];
  int64_t bestDistance = INT64_MAX;
  for (const LevelName& row : kLevelNames) {
    const int64_t distance = std::llabs(static_cast<int64_t>(level) - row.value);
    // The strict comparison keeps the earlier row on a tie: 0 prints as "all", and 4000 as
    // "notice+1000".
    if (distance < bestDistance) {
      bestDistance = distance;
      nearest = &row;
    }
  }
  if (bestDistance == 0) return nearest->name;
  return std::string(nearest->name) + (level > nearest->value ? "+" : "-") + std::to_string(bestDistance);
}

void LogCategory_SetFlags(LogCategory* category, uint64_t flags) {
  category->flags.store(flags, std::memory_order_relaxed);
  // The label points into the name and is not terminated at the prefix, so readers need
  // labelLength: 4 for "fuzz_first" with the prefix flag.
  category->label = category->name;
  const char* underscore = std::strchr(category->name, '_');
  category->labelLength = (flags & kLogCategoryFlag_Prefix) && underscore
                              ? static_cast<size_t>(underscore - category->name)
                              : std::strlen(category->name);
}

// Makes three passes: levels, flags, outputs. Only outputs can fail, and being last they cannot
// hold back the others. Within a pass the later of two matching actions wins.
int32_t LogUtils_ApplyActionsLocked(LogCategory* only) {
  LogState& state = LogUtils_State();
  auto forEachTarget = [&](auto&& apply) -> int32_t {
    if (only) return apply(only);
    for (LogCategory* category = state.categories; category; category = category->next) {
      int32_t status = apply(category);
      if (status != kMXPStatus_NoError) return status;
    }
    return kMXPStatus_NoError;
  };
  for (const LogAction& action : state.actions) {
    if (action.key != "level") continue;
    const int32_t level = LogUtils_ParseLevel(action.value.c_str());
    if (level == -1) continue;  // an invalid level leaves the category's level alone
    forEachTarget([&](LogCategory* category) {
      if (_Matches(action, "level", category)) _SetLevel(category, level);
      return kMXPStatus_NoError;
    });
  }
  for (const LogAction& action : state.actions) {
    if (action.key != "flags") continue;
    const uint64_t flags = _ParseFlags(action.value);
    forEachTarget([&](LogCategory* category) {
      if (_Matches(action, "flags", category)) LogCategory_SetFlags(category, flags);
      return kMXPStatus_NoError;
    });
  }
  int32_t status = kMXPStatus_NoError;
  for (const LogAction& action : state.actions) {
    if (action.key != "output") continue;
    status = forEachTarget([&](LogCategory* category) -> int32_t {
      if (!_Matches(action, "output", category)) return kMXPStatus_NoError;
      LogOutput* output = nullptr;
      int32_t obtained = LogOutput_Obtain(action.value, action.source, &output);
      if (obtained != kMXPStatus_NoError) return obtained;
      // The old output is given up only once the new one is obtained, so a failure leaves the
      // category's output unchanged. Nothing is freed until all actions are done.
      if (category->output) --category->output->useCount;
      category->output = output;
      ++output->useCount;
      return kMXPStatus_NoError;
    });
    if (status != kMXPStatus_NoError) break;
  }
  LogOutput_FreeUnused();
  return status;
}

// A null text forgets the pending actions without touching any category. A malformed item ends the
// call before anything is applied, though items ahead of it stay recorded.
int32_t LogUtils_ApplyConfigLocked(const char* text, LogConfigSource source) {
  LogState& state = LogUtils_State();
  if (!text) {
    state.actions.clear();
    return kMXPStatus_NoError;
  }
  for (const char* cursor = text; *cursor != '\0';) {
    const char* colon = std::strchr(cursor, ':');
    const char* equals = colon ? std::strchr(colon + 1, '=') : nullptr;
    if (!equals) return kMXPStatus_Malformed;
    const char* comma = std::strchr(equals + 1, ',');
    const char* end = comma ? comma : equals + 1 + std::strlen(equals + 1);
    LogAction item = {std::string(cursor, colon), std::string(colon + 1, equals), std::string(equals + 1, end), source};
    bool replaced = false;
    for (LogAction& action : state.actions) {
      // A repeated pattern and key keeps its place in the order. The source is replaced with the
      // value because it decides whether an output may open a file.
      if (_EqualsIgnoringCase(action.pattern, item.pattern) && _EqualsIgnoringCase(action.key, item.key)) {
        action.value = std::move(item.value);
        action.source = source;
        replaced = true;
        break;
      }
    }
    if (!replaced) state.actions.push_back(std::move(item));
    cursor = comma ? comma + 1 : end;
  }
  return LogUtils_ApplyActionsLocked(nullptr);
}
