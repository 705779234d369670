// Reads a received run of a neighbour dump for both families: no message or
// attribute may be read past the bytes received, and each entry found points
// inside them.
#include "core/net/socket_address_internal.h"

#include <cstddef>
#include <cstdint>

#include <sys/socket.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's buffer is aligned as the receive buffer is.
  const uint8_t* bytes = data;
  static const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  for (int family : {AF_INET, AF_INET6}) {
    const size_t addressLength = family == AF_INET ? 4 : 16;
    NeighborTable_ParseRun(bytes, size, family, mac, [&](const NeighborEntry& entry) {
      if (entry.address < bytes || entry.address + addressLength > bytes + size) __builtin_trap();
    });
  }
  return 0;
}
