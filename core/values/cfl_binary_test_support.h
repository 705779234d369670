#pragma once
// Helpers for the tests of the CFB0 encoding and of the files that use it:
// hex input, a pinned time zone, and the value the encoding reads back.
#include "host/values/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::testing {

// Bytes from hex digits; spaces are ignored.
std::vector<uint8_t> Hex(std::string_view hex);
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

// What a CFB0 round trip gives back: numbers as their signed 64-bit value
// (reals lose their fraction, unsigned values beyond the signed range keep
// their bits), strings cut at an embedded NUL, dates in whole seconds.
ValuePtr AsCFB0ReadsBack(const Value& value);

}  // namespace wb::testing
