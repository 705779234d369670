// Feeds arbitrary text to every parser of this folder that reads outside
// input (addresses, UUIDs, versions, hex, escaped items, timed-access rules)
// and checks that a parsed IPv6 address formats and parses back the same.
#include "core/text/escaped_token.h"
#include "core/text/hex_text.h"
#include "core/text/ip_address_text.h"
#include "core/text/name_text.h"
#include "core/text/number_text.h"
#include "core/text/timed_access.h"

#include <cstdint>
#include <cstring>
#include <memory>

static void ParseIPv6AndCheckRoundTrip(const char* text) {
  uint8_t address[16], again[16];
  uint32_t scope = 0;
  int port = 0, prefix = -1;
  if (StringToIPv6Address(text, 0, address, &scope, &port, &prefix, nullptr) != kMXPStatus_NoError) return;
  char formatted[kIPv6AddressTextSize];
  IPv6AddressToCString(address, 0, port, prefix, formatted);
  if (StringToIPv6Address(formatted, 0, again, nullptr, nullptr, nullptr, nullptr) != kMXPStatus_NoError ||
      std::memcmp(address, again, 16) != 0) {
    __builtin_trap();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Length-bounded parsers get an allocation without a NUL; the others a copy with one.
  std::unique_ptr<char[]> bounded(new char[size + 1]);
  std::memcpy(bounded.get(), data, size);
  std::unique_ptr<char[]> terminated(new char[size + 1]);
  std::memcpy(terminated.get(), data, size);
  terminated[size] = '\0';
  const char* b = bounded.get();
  const char* t = terminated.get();

  uint32_t address = 0, mask = 0, router = 0;
  int port = 0;
  StringToIPv4Address(t, 0, &address, &port, &mask, &router, nullptr);
  ParseIPv6AndCheckRoundTrip(t);

  uint8_t bytes[64];
  size_t count = 0;
  HardwareAddressFromString(b, size, 6, bytes);
  HardwareAddressFromString(b, size, 64, bytes);
  HexStringToBytes(b, size, sizeof(bytes), bytes, &count);
  UUIDFromString(b, size, (size & 1) != 0, bytes);
  NumVersion version;
  NumVersion_FromString(b, size, &version);
  SourceVersion_FromString(b, size);
  StringToInt32(b, size, 0);
  UTF8_TruncatedLength(b, size, size / 2);
  char volume[32];
  VolumeName_MakeValid(b, size, volume, sizeof(volume));
  char label[kDNSLabelBufferSize];
  DNSLabel_FromName(t, label);

  const char* p = b;
  const char* end = b + size;
  char name[8], value[8];
  while (NameValuePair_ParseNext(p, end, name, sizeof(name), nullptr, nullptr, value, sizeof(value), nullptr,
                                 nullptr, &p) == kMXPStatus_NoError) {
  }

  uint32_t days = 0;
  int h1, m1, s1, h2, m2, s2;
  TimedAccess_ParseDays(t, &days);
  TimedAccess_ParseTimeRange(t, &h1, &m1, &s1, &h2, &m2, &s2);
  return 0;
}
