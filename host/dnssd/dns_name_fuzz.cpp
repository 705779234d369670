// DNS names in wire form from outside (SRV targets): text and back.
#include "host/dnssd/dns_name.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  size_t used = 0;
  if (DNSName_FromWire(data, size, &text, &used) != kMXPStatus_NoError) return 0;
  if (used > size) __builtin_trap();
  std::string wire;
  if (DNSName_ToWire(text.c_str(), &wire) != kMXPStatus_NoError) return 0;
  // Every byte of a label survives as an escape, so the name comes back as the same bytes.
  if (wire != std::string(reinterpret_cast<const char*>(data), used)) __builtin_trap();
  return 0;
}
