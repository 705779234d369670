// Applies a received run of route-socket messages to the link table, as a
// dump reply or an event would: no message or attribute may be read past the
// bytes received, and every address kept is one the kernel's text gives.
#include "host/netconfig/netconfig_rtnetlink_internal.h"

#include <cstddef>
#include <cstdint>

#include <arpa/inet.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's buffer is aligned as the store's receive buffer is.
  wb::RtnetlinkLinkTable table;
  table.applyRun(data, size);
  for (const auto& [index, link] : table.links()) {
    for (const auto* family : {&link.ipv4, &link.ipv6}) {
      for (const std::string& address : *family) {
        uint8_t bytes[16];
        if (inet_pton(family == &link.ipv4 ? AF_INET : AF_INET6, address.c_str(), bytes) != 1) __builtin_trap();
      }
    }
  }
  table.table();
  return 0;
}
