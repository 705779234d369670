/*
 * Answers what version the system reports and whether it is at least some fixed releases, reading
 * os-release at most once for the cached calls. An "at least" test first looks at its own atomic
 * answer without a lock. On a miss it asks for the cached version, which is read from disk under
 * the mutex on first use, then compares and stores the answer. The version and the answers share
 * one process-wide cache, so replacing the version must also reset the answers.
 */
#include "core/platform/system_version.h"

#include "core/log/log.h"
#include "core/platform/system_version_internal.h"

#include <atomic>
#include <fstream>
#include <mutex>

WB_LOG_CATEGORY_DEFINE(system_version, "system_version", kLogLevelOff, 0);

std::optional<std::string> _SystemVersion_ReadOSRelease(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    // Position 0 ties the match to the line start, so "XVERSION_ID=1" is passed over.
    if (line.rfind("VERSION_ID=", 0) != 0) continue;
    std::string value = line.substr(11);
    // Two characters at least, or a lone quote would count as both opening and closing. `"12"` has
    // size 4 and keeps the 2 characters from index 1.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The first VERSION_ID line decides, even when it is empty; later lines are not tried.
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

std::optional<std::string> SystemVersion_CopyProductVersion() {
  // The second path is tried when the first is missing and also when it gives no version.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    if (auto version = _SystemVersion_ReadOSRelease(path)) return version;
  }
  WB_LOG(system_version, kLogLevelInfo, "### no product version reported\n");
  return std::nullopt;
}

namespace {
// Cached answers: -1 not computed, else 0 or 1.
enum AtLeast { k10_8, k10_9, k10_10, k10_15, kAtLeastCount };
// Indexed by AtLeast, so the order must match the enum.
const char* const kAtLeastVersions[kAtLeastCount] = {"10.8", "10.9", "10.10", "10.15"};

struct Cache {
  std::mutex lock;  // guards version and loaded
  bool loaded = false;
  std::optional<std::string> version;
  // Every element needs its own -1: one left out would start at 0, which reads as a computed
  // "false".
  std::atomic<int> atLeast[kAtLeastCount] = {-1, -1, -1, -1};
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}
}  // namespace

const std::string* SystemVersion_CopyCachedProductVersion() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.lock);
  // A separate flag, so that an absent version is remembered too and the files are not read again.
  if (!cache.loaded) {
    cache.version = SystemVersion_CopyProductVersion();
    cache.loaded = true;
  }
  return cache.version ? &*cache.version : nullptr;
}

void _SystemVersion_SetCachedForTesting(std::optional<std::string> version) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.lock);
  cache.version = std::move(version);
  cache.loaded = true;
  for (auto& answer : cache.atLeast) answer.store(-1);
}

// The next decimal component at `i`, skipping its '.'.
static unsigned long _NextComponent(const std::string& text, size_t& i) {
  unsigned long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Further digits are dropped once the value has nine, so it stays at or below 999,999,999 and
    // cannot overflow a 32-bit unsigned long.
    if (value < 100000000ul) value = value * 10 + (unsigned long)(text[i] - '0');
    ++i;
  }
  while (i < text.size() && text[i] != '.') ++i;  // a suffix such as "1-beta" ends the component
  if (i < text.size()) ++i;
  return value;
}

int SystemVersion_Compare(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  // Runs until both texts end; the exhausted one yields 0, which makes "10.8.0" equal "10.8".
  while (i < a.size() || j < b.size()) {
    unsigned long x = _NextComponent(a, i), y = _NextComponent(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

static bool _SystemVersion_IsAtLeast(AtLeast which) {
  Cache& cache = TheCache();
  int answer = cache.atLeast[which].load(std::memory_order_acquire);
  if (answer >= 0) return answer == 1;
  const std::string* version = SystemVersion_CopyCachedProductVersion();
  if (!version) return false;
  bool result = SystemVersion_Compare(*version, kAtLeastVersions[which]) >= 0;
  // Threads that race here compute from the same version and store the same answer, so no lock is
  // needed.
  cache.atLeast[which].store(result ? 1 : 0, std::memory_order_release);
  return result;
}

bool SystemVersion_IsAtLeast10_8() { return _SystemVersion_IsAtLeast(k10_8); }
bool SystemVersion_IsAtLeast10_9() { return _SystemVersion_IsAtLeast(k10_9); }
bool SystemVersion_IsAtLeast10_10() { return _SystemVersion_IsAtLeast(k10_10); }
bool SystemVersion_IsAtLeast10_15() { return _SystemVersion_IsAtLeast(k10_15); }
