// Reads datagrams as the echo socket receives them, raw (with the IP header)
// and not: a reply is recognised only from bytes inside the datagram.
#include "core/net/icmp_utils_internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t identifier = 0;
  if (size >= 2) memcpy(&identifier, data + size - 2, 2);
  for (bool raw : {false, true}) {
    uint16_t sequence = 0;
    if (ICMPUtils_ParseEchoReply(data, size, raw, identifier, &sequence) && size < 8) {
      __builtin_trap();  // no reply without a whole ICMP header
    }
  }
  return 0;
}
