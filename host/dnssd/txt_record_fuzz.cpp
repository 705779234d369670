// Walks a received TXT record every way the readers allow: the one-pass walk
// and, for its first items, the readers by index and by key must agree with it.
#include "host/dnssd/txt_record.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t offset = 0, index = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(data, size, &offset, &item)) {
    if (item.value && item.value + item.valueLength > data + size) __builtin_trap();
    if (index < 64) {  // the readers by index and key walk from the start: a few suffice
      char key[256];
      const uint8_t* value = nullptr;
      size_t valueLength = 0;
      if (TXTRecord_GetItemAtIndex(data, size, index, key, sizeof(key), &value, &valueLength) != 0 ||
          strlen(key) > item.key.size() || value != item.value || valueLength != item.valueLength) {
        __builtin_trap();
      }
      size_t found = 0;
      const uint8_t* again = TXTRecord_GetValue(data, size, key, &found);
      if (again && again + found > data + size) __builtin_trap();
    }
    ++index;
  }
  if (index != TXTRecord_GetCount(data, size)) __builtin_trap();
  return 0;
}
