// Walks a received TXT record every way the readers allow.
#include "host/dnssd/txt_record.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t count = TXTRecord_GetCount(data, size);
  for (size_t i = 0; i <= count; ++i) {
    char key[256];
    const uint8_t* value = nullptr;
    size_t valueLength = 0;
    if (TXTRecord_GetItemAtIndex(data, size, i, key, sizeof(key), &value, &valueLength) != 0) continue;
    size_t found = 0;
    const uint8_t* again = TXTRecord_GetValue(data, size, key, &found);
    if (again && again + found > data + size) __builtin_trap();
    if (value && value + valueLength > data + size) __builtin_trap();
  }
  return 0;
}
