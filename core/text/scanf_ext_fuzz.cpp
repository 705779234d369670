// Runs the scanf engine's conversions over arbitrary input. The first byte
// picks a format; copying fields have buffers exactly width + 1 bytes long so
// that AddressSanitizer catches any write past them.
#include "core/text/scanf_ext.h"

#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kFormats[] = {
      "%i]%n",        "%2hhx%4hx%llx", "%8s %3c",      "%&s %#5s",      "%7[a-z0-9-]%%",
      "%#4[^]]]%d",   "%&[^,],%&c",    " %o %b %X %p", "%u.%u.%u.%u%n", "%.s%*d%i",
  };
  if (size == 0) return 0;
  const char* format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
  // The text lives in its own allocation with no NUL, so reading past it trips the sanitizer.
  std::unique_ptr<char[]> text(new char[size - 1 + 1]);
  std::memcpy(text.get(), data + 1, size - 1);

  uint64_t wide = 0;
  uint32_t values[4] = {};
  uint16_t half = 0;
  uint8_t byte = 0;
  int consumed = 0;
  const char* run = nullptr;
  size_t length = 0;
  const char* run2 = nullptr;
  size_t length2 = 0;
  auto s8 = std::make_unique<char[]>(9);
  auto s5 = std::make_unique<char[]>(6);
  auto s7 = std::make_unique<char[]>(8);
  auto s4 = std::make_unique<char[]>(5);
  auto c3 = std::make_unique<char[]>(3);
  auto s2 = std::make_unique<char[]>(3);
  const char* t = text.get();
  size_t n = size - 1;
  switch (data[0] % 10) {
    case 0: SNScanFExt(t, n, format, &values[0], &consumed); break;
    case 1: SNScanFExt(t, n, format, &byte, &half, &wide); break;
    case 2: SNScanFExt(t, n, format, s8.get(), c3.get()); break;
    case 3: SNScanFExt(t, n, format, &run, &length, s5.get()); break;
    case 4: SNScanFExt(t, n, format, s7.get()); break;
    case 5: SNScanFExt(t, n, format, s4.get(), &values[0]); break;
    case 6: SNScanFExt(t, n, format, &run, &length, &run2, &length2); break;
    case 7: SNScanFExt(t, n, format, &values[0], &values[1], &values[2], &wide); break;
    case 8: SNScanFExt(t, n, format, &values[0], &values[1], &values[2], &values[3], &consumed); break;
    case 9: SNScanFExt(t, n, format, 2, s2.get(), &values[0]); break;
  }
  if (run && (run < t || run + length > t + n)) __builtin_trap();
  return 0;
}
