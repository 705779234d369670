// Fuzzes the printf engine's format parsing. A format from the fuzzer is
// passed only when none of its conversions takes an argument (the engine
// would otherwise read arguments that were never passed), so the scan below
// follows the engine's own parsing rules step by step. The first byte picks
// the buffer size, so truncation is fuzzed too.
#include "core/log/printf_engine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

size_t _SkipDigits(const char*& p) {
  const char* start = p;
  while (*p >= '0' && *p <= '9') ++p;
  return static_cast<size_t>(p - start);
}

bool _IsArgumentFree(const char* format) {
  const char* p = format;
  while ((p = std::strchr(p, '%'))) {
    ++p;
    while (*p && std::strchr("-+ 0#'", *p)) ++p;
    if (*p == '*') return false;
    // Widths are honoured in full; a width of billions would only fuzz the
    // allocator, so runs of digits stay short.
    if (_SkipDigits(p) > 4) return false;
    if (*p == '.') {
      ++p;
      if (*p == '*') return false;
      _SkipDigits(p);
    }
    while (*p == '\'') ++p;
    int h = 0, l = 0;
    for (;; ++p) {
      if (*p == 'h') {
        if (l || h == 2) return true;  // the engine stops here with -1
        ++h;
      } else if (*p == 'l') {
        if (h || l == 2) return true;
        ++l;
      } else if (*p == 'j' || *p == 'z' || *p == 't') {
        if (h || l) return true;
        ++p;
        break;
      } else {
        break;
      }
    }
    const char conversion = *p;
    if (conversion == '\0') return true;
    ++p;
    if (conversion == '{') {
      const char* close = std::strchr(p, '}');
      if (!close) return true;
      const size_t length = static_cast<size_t>(close - p);
      for (const char* name : {"dur", "ie", "txt"}) {
        if (std::strlen(name) == length && strncasecmp(p, name, length) == 0) return false;
      }
      p = close + 1;
      continue;
    }
    if (conversion != '%' && conversion != 'N' && std::strchr("diuoxXbpsScCfFeEgGn@mUvVaH", conversion)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t bufferSize = data[0];
  std::string format(reinterpret_cast<const char*>(data + 1), size - 1);
  format.resize(std::strlen(format.c_str()));
  if (!_IsArgumentFree(format.c_str())) return 0;
  char buffer[256];
  SNPrintFExt(buffer, bufferSize, format.c_str());
  char* text = nullptr;
  if (ASPrintFExt(&text, format.c_str()) >= 0) std::free(text);
  return 0;
}
