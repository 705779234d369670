#pragma once
// DNS-SD TXT records: a run of items, each one length byte and up to 255
// bytes of "key=value" (or a bare "key"). The builder makes a record; the
// readers walk the bytes of a received one, which may be malformed: they
// never read past `length`. Keys compare without regard to ASCII case.
// Plain values and functions; any thread.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TXTRecordBuilder {
 public:
  // Replaces the key's item when there is one. A null value makes a bare key;
  // an empty one "key=". kDNSSDError_Invalid for an empty key or one with
  // '=' or a byte outside 0x20..0x7E; kDNSSDError_BadParam when the item
  // would not fit in 255 bytes.
  MXPStatus setValue(std::string_view key, const void* value, size_t valueLength);
  MXPStatus setValue(std::string_view key, std::string_view value) { return setValue(key, value.data(), value.size()); }
  // kDNSSDError_NoSuchKey when the key is absent.
  MXPStatus removeValue(std::string_view key);
  // An empty record is one empty item, as DNS requires.
  std::string bytes() const { return m_bytes.empty() ? std::string(1, '\0') : m_bytes; }

 private:
  // Offset of the key's item, or npos.
  size_t find(std::string_view key) const;
  std::string m_bytes;
};

// One item of a received record; `key` and `value` point into its bytes.
struct TXTRecordItem {
  std::string_view key;
  const uint8_t* value;  // nullptr for a bare key
  size_t valueLength;
};

// Walks the items in one pass: `*offset` starts at 0. The item at `*offset`,
// moving `*offset` past it; false at the end or at an item that runs past it.
bool TXTRecord_NextItem(const uint8_t* txt, size_t length, size_t* offset, TXTRecordItem* outItem);

// Items up to the end, or up to the first one that runs past it.
size_t TXTRecord_GetCount(const uint8_t* txt, size_t length);
bool TXTRecord_ContainsKey(const uint8_t* txt, size_t length, std::string_view key);
// The value of the key's first item, or nullptr when absent or bare (a bare
// key gives nullptr with `*outValueLength` 0 and true from ContainsKey).
const uint8_t* TXTRecord_GetValue(const uint8_t* txt, size_t length, std::string_view key, size_t* outValueLength);
// The item at `index` (walking from the first: use TXTRecord_NextItem to read
// them all): its key copied NUL-terminated into `keyBuffer`, its
// value (nullptr for a bare key). kDNSSDError_Invalid past the last item;
// kDNSSDError_NoMemory when the key does not fit the buffer.
MXPStatus TXTRecord_GetItemAtIndex(const uint8_t* txt, size_t length, size_t index, char* keyBuffer,
                                   size_t keyBufferSize, const uint8_t** outValue, size_t* outValueLength);
