// Feeds datagrams to the reverse look-up's answer parser: it must never read
// outside the datagram nor loop, whatever the pointers say.
#include "core/net/dns_ptr_message.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DNSPTRAnswer answer;
  if (DNSPTRAnswer_Parse(data, size, &answer) == kMXPStatus_NoError && answer.hostName.size() > 255) __builtin_trap();
  return 0;
}
