#include "core/values/local_zone_table.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kMaxFileSize = 1 << 20;  // compiled zones are a few KiB
constexpr int64_t kForever = INT64_C(1) << 60;

// A compiled file's reader: the header's counts, then the data block they size.
class ZoneFile {
 public:
  ZoneFile(const uint8_t* bytes, size_t size) : m_p(bytes), m_end(bytes + size) {}

  bool header(char* version, uint32_t counts[6]) {
    if (left() < kHeaderSize || std::memcmp(m_p, "TZif", 4) != 0) return false;
    *version = static_cast<char>(m_p[4]);
    for (int i = 0; i < 6; ++i) counts[i] = static_cast<uint32_t>(big(m_p + 20 + 4 * i, 4));
    m_p += kHeaderSize;
    return true;
  }
  size_t left() const { return static_cast<size_t>(m_end - m_p); }
  const uint8_t* take(size_t n) {
    if (left() < n) return nullptr;
    const uint8_t* at = m_p;
    m_p += n;
    return at;
  }
  static uint64_t big(const uint8_t* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  }

 private:
  const uint8_t* m_p;
  const uint8_t* m_end;
};

enum { kUTCount, kStdCount, kLeapCount, kTimeCount, kTypeCount, kCharCount };

size_t _DataSize(const uint32_t counts[6], size_t timeSize) {
  return size_t{counts[kTimeCount]} * (timeSize + 1) + size_t{counts[kTypeCount]} * 6 +
         counts[kCharCount] + size_t{counts[kLeapCount]} * (timeSize + 4) + counts[kStdCount] +
         counts[kUTCount];
}

// A footer that names one offset and no summer time ("UTC0", "<+03>-3").
bool _FooterIsOneOffset(const char* p, const char* end) {
  if (p < end && *p == '<') {
    p = static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
    if (!p) return false;
    ++p;
  } else {
    const char* name = p;
    while (p < end && std::isalpha(static_cast<unsigned char>(*p))) ++p;
    if (p - name < 3) return false;
  }
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const char* digits = p;
  while (p < end && (std::isdigit(static_cast<unsigned char>(*p)) || *p == ':')) ++p;
  return p > digits && p == end;
}

// The instants a date of any year from 0 to 16383 may name, with room.
constexpr int64_t kDatesReach = INT64_C(1000000000000);

// Instants out of the dates' reach need no answer and are not asked.
bool _Agrees(const LocalZoneTable& table, int64_t t) {
  if (t < -kDatesReach || t > kDatesReach) return true;
  LocalZoneSpan span;
  long offset;
  return LocalZoneTable_SpanAt(table, t, &span) && LocalZone_OffsetAt(t, &offset) &&
         offset == span.offset;
}

// Every transition from both sides (the last from before it only where a
// rule follows it), and instants before and after them all.
bool _AgreesWithTheCLibrary(const LocalZoneTable& table) {
  for (size_t i = 0; i < table.transitions.size(); ++i) {
    const int64_t t = table.transitions[i];
    const bool decidedFrom = i + 1 < table.transitions.size() || table.constantAfter;
    if (!_Agrees(table, t - 1) || (decidedFrom && !_Agrees(table, t))) return false;
  }
  const int64_t first = table.transitions.empty() ? 0 : table.transitions.front();
  const int64_t last = table.transitions.empty() ? 0 : table.transitions.back();
  // Each month of a year long before and long after, where a rule would
  // show its summer time.
  for (int64_t year : {INT64_C(86400) * 365 * 30, INT64_C(86400) * 365 * 400}) {
    for (int64_t month = 0; month < 12; ++month) {
      const int64_t away = year + month * 86400 * 30;
      if (!_Agrees(table, first - away)) return false;
      if ((table.transitions.empty() || table.constantAfter) && !_Agrees(table, last + away))
        return false;
    }
  }
  return true;
}

std::optional<std::string> _Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The file the C library reads for TZ (unset: /etc/localtime).
std::string _ZonePath(const std::optional<std::string>& tz) {
  if (!tz) return "/etc/localtime";
  std::string name = *tz;
  if (name.empty()) name = "Universal";
  if (name[0] == ':') name.erase(0, 1);
  if (name.empty()) return "/etc/localtime";
  if (name[0] == '/') return name;
  const std::optional<std::string> folder = _Environment("TZDIR");
  return (folder && !folder->empty() ? *folder : std::string("/usr/share/zoneinfo")) + "/" + name;
}

struct CachedZone {
  std::optional<std::string> tz, tzdir;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  std::unique_ptr<LocalZoneTable> table;  // null: the file gives none we can use
};

bool _SameFile(const CachedZone& zone, const struct stat& info) {
  return zone.device == info.st_dev && zone.inode == info.st_ino && zone.size == info.st_size &&
         zone.modified.tv_sec == info.st_mtim.tv_sec &&
         zone.modified.tv_nsec == info.st_mtim.tv_nsec;
}

std::unique_ptr<LocalZoneTable> _Load(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  bytes.resize(kMaxFileSize + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const size_t size = static_cast<size_t>(file.gcount());
  if (size > kMaxFileSize) return nullptr;
  auto table = std::make_unique<LocalZoneTable>();
  if (!LocalZoneTable_Parse(bytes.data(), size, table.get()) || !_AgreesWithTheCLibrary(*table))
    return nullptr;
  return table;
}

}  // namespace

bool LocalZone_OffsetAt(int64_t t, long* offset) {
  const time_t at = static_cast<time_t>(t);
  struct tm local;
  if (!localtime_r(&at, &local)) return false;
  *offset = local.tm_gmtoff;
  return true;
}

bool LocalZoneTable_Parse(const uint8_t* bytes, size_t size, LocalZoneTable* out) {
  ZoneFile file(bytes, size);
  char version;
  uint32_t counts[6];
  if (!file.header(&version, counts)) return false;
  size_t timeSize = 4;
  if (version >= '2') {
    // The 32-bit part only precedes the 64-bit one.
    if (!file.take(_DataSize(counts, 4)) || !file.header(&version, counts)) return false;
    timeSize = 8;
  }
  if (counts[kLeapCount] != 0 || counts[kTypeCount] == 0 || counts[kTypeCount] > 256) return false;
  const size_t times = counts[kTimeCount];
  const uint8_t* data = file.take(_DataSize(counts, timeSize));
  if (!data) return false;
  const uint8_t* indexes = data + times * timeSize;
  const uint8_t* types = indexes + times;

  auto typeOffset = [&](size_t type) {
    return static_cast<long>(static_cast<int32_t>(ZoneFile::big(types + 6 * type, 4)));
  };
  auto typeIsSummer = [&](size_t type) { return types[6 * type + 4] != 0; };

  LocalZoneTable table;
  table.transitions.reserve(times);
  table.offsets.reserve(times);
  for (size_t i = 0; i < times; ++i) {
    uint64_t raw = ZoneFile::big(data + i * timeSize, timeSize);
    int64_t t = timeSize == 4 ? int64_t{static_cast<int32_t>(raw)} : static_cast<int64_t>(raw);
    if (t <= -kForever || t >= kForever) return false;
    if (!table.transitions.empty() && t <= table.transitions.back()) return false;
    if (indexes[i] >= counts[kTypeCount]) return false;
    table.transitions.push_back(t);
    table.offsets.push_back(typeOffset(indexes[i]));
  }
  // Before any transition the C library takes the first type without
  // summer time (the first type where all have it).
  size_t first = 0;
  while (first < counts[kTypeCount] && typeIsSummer(first)) ++first;
  table.before = typeOffset(first == counts[kTypeCount] ? 0 : first);

  // After the last transition: the footer's rule in 64-bit files (an empty
  // one keeps the last offset), the last offset in others.
  table.constantAfter = true;
  if (timeSize == 8) {
    const size_t n = file.left();
    const char* start = reinterpret_cast<const char*>(file.take(n));
    if (n < 2 || *start != '\n') return false;
    const char* close = static_cast<const char*>(std::memchr(start + 1, '\n', n - 1));
    if (!close) return false;
    table.constantAfter = close == start + 1 || _FooterIsOneOffset(start + 1, close);
  }
  *out = std::move(table);
  return true;
}

bool LocalZoneTable_SpanAt(const LocalZoneTable& table, int64_t t, LocalZoneSpan* out) {
  const std::vector<int64_t>& times = table.transitions;
  if (times.empty()) {
    *out = {-kForever, kForever, table.before};
    return true;
  }
  const size_t next =
      static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
  if (next == 0) {
    *out = {-kForever, times.front() - 1, table.before};
  } else if (next < times.size()) {
    *out = {times[next - 1], times[next] - 1, table.offsets[next - 1]};
  } else {
    if (!table.constantAfter) return false;
    *out = {times.back(), kForever, table.offsets.back()};
  }
  return true;
}

const LocalZoneTable* LocalZoneTable_Current() {
  thread_local CachedZone cached;
  thread_local bool loaded = false;
  tzset();  // the C library's view of TZ, as mktime would take it
  std::optional<std::string> tz = _Environment("TZ"), tzdir = _Environment("TZDIR");
  const std::string path = _ZonePath(tz);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  if (loaded && cached.tz == tz && cached.tzdir == tzdir && _SameFile(cached, info))
    return cached.table.get();
  cached = CachedZone{std::move(tz), std::move(tzdir), info.st_dev, info.st_ino,
                      info.st_size,  info.st_mtim,     _Load(path)};
  loaded = true;
  return cached.table.get();
}
