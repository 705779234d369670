#pragma once
// Helpers for the tests of the value encodings and files: CFB0 bytes from
// hex, a pinned time zone, a scratch folder, and the value CFB0 reads back.
#include "host/values/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::testing {

// "CFB0", the object given in hex, "END!".
std::vector<uint8_t> CFB0(std::string_view objectHex);

// Sets TZ (a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3") for the scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> m_old;
};

// A compiled zone file, built byte by byte: the transitions (Unix seconds)
// with the type each starts, the types (offset east of UTC, summer time),
// and for version '2' on the footer's rule (without its newlines). Version
// '2' files carry the same table in their 32-bit part too.
struct ZoneFileType {
  int32_t offset;
  bool summer;
};
std::vector<uint8_t> ZoneFileBytes(char version, const std::vector<int64_t>& transitions,
                                   const std::vector<uint8_t>& typeIndexes, const std::vector<ZoneFileType>& types,
                                   std::string_view footer, uint32_t leapSeconds = 0);

// A new empty folder under $TMPDIR (or /tmp), removed with its contents.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }

 private:
  std::string m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// What a CFB0 round trip gives back: numbers as their signed 64-bit value
// (reals lose their fraction, unsigned values beyond the signed range keep
// their bits), strings cut at an embedded NUL, dates in whole seconds.
ValuePtr AsCFB0ReadsBack(const Value& value);

}  // namespace wb::testing

namespace wb::testing {

// A compact text of a value for comparisons in tests: {key=value,...},
// [a,b], "text", numbers as written, true/false, <hex>, @seconds since 2001.
std::string Describe(const Value* value);

}  // namespace wb::testing
