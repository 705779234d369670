/*
 * Builds TXT records and reads them, with one walker, TXTRecord_NextItem, under everything else.
 * It alone checks an item's length byte against the end of the record; the lookups by key and
 * index, the count and the builder's own search all loop over it. A lookup therefore sees the
 * items before a malformed one and none after it.
 */
#include "host/dnssd/txt_record.h"

#include "host/dnssd/dnssd.h"

#include <cstring>
#include <strings.h>

bool TXTRecord_NextItem(const uint8_t* txt, size_t length, size_t* offset, TXTRecordItem* item) {
  if (!txt || *offset >= length) return false;
  const size_t itemLength = txt[*offset];
  // In the 8 bytes "\x03" "a=1" "\x09" "b=2" the second item starts at 4 and would end at 4 + 1 +
  // 9 = 14, so the walk stops. `*offset` stays at 4, below `length`, which tells this case from a
  // regular end.
  if (*offset + 1 + itemLength > length) return false;
  const auto* start = reinterpret_cast<const char*>(txt + *offset + 1);
  const void* equals = memchr(start, '=', itemLength);
  const size_t keyLength = equals ? static_cast<size_t>(static_cast<const char*>(equals) - start) : itemLength;
  item->key = std::string_view(start, keyLength);
  // For "model=X" at offset 0 the key has 5 bytes, the value starts at 7 and has 7 - 5 - 1 = 1
  // byte. "prob=" gives a non-null pointer with length 0, unlike a bare key.
  item->value = equals ? txt + *offset + 2 + keyLength : nullptr;
  item->valueLength = equals ? itemLength - keyLength - 1 : 0;
  *offset += 1 + itemLength;
  return true;
}

namespace {

bool _TXTRecord_KeyEquals(std::string_view a, std::string_view b) {
  // The sizes are compared first, so a key never matches a mere prefix; the views are not
  // NUL-terminated.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool _TXTRecord_Find(const uint8_t* txt, size_t length, std::string_view key, TXTRecordItem* found) {
  size_t at = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(txt, length, &at, &item)) {
    // Items without a key, such as an empty one or "=x", are passed over and match nothing.
    if (!item.key.empty() && _TXTRecord_KeyEquals(item.key, key)) {
      *found = item;
      return true;
    }
  }
  return false;
}

}  // namespace

size_t TXTRecordBuilder::find(std::string_view key) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(m_bytes.data());
  size_t at = 0, start = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(bytes, m_bytes.size(), &at, &item)) {
    if (_TXTRecord_KeyEquals(item.key, key)) return start;
    // The walker has already moved `at` past the item it returns, so `start` trails one item
    // behind.
    start = at;
  }
  return std::string::npos;
}

MXPStatus TXTRecordBuilder::setValue(std::string_view key, const void* value, size_t valueLength) {
  if (key.empty()) return kDNSSDError_Invalid;
  for (char c : key) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
    // elsewhere they fail the second.
    if (c == '=' || c < 0x20 || c > 0x7E) return kDNSSDError_Invalid;
  }
  const size_t itemLength = key.size() + (value ? 1 + valueLength : 0);
  if (itemLength > 255) return kDNSSDError_BadParam;
  // Comes after all checks, so a refused call leaves the old item in place. The new item goes to
  // the end of the record.
  removeValue(key);
  m_bytes += static_cast<char>(itemLength);
  m_bytes += key;
  if (value) {
    m_bytes += '=';
    m_bytes.append(static_cast<const char*>(value), valueLength);
  }
  return kMXPStatus_NoError;
}

MXPStatus TXTRecordBuilder::removeValue(std::string_view key) {
  const size_t start = find(key);
  if (start == std::string::npos) return kDNSSDError_NoSuchKey;
  // Without the cast a length above 127 could turn negative where char is signed.
  m_bytes.erase(start, 1 + static_cast<uint8_t>(m_bytes[start]));
  return kMXPStatus_NoError;
}

size_t TXTRecord_GetCount(const uint8_t* txt, size_t length) {
  size_t at = 0, count = 0;
  TXTRecordItem item;
  while (TXTRecord_NextItem(txt, length, &at, &item)) ++count;
  return count;
}

bool TXTRecord_ContainsKey(const uint8_t* txt, size_t length, std::string_view key) {
  TXTRecordItem item;
  return _TXTRecord_Find(txt, length, key, &item);
}

const uint8_t* TXTRecord_GetValue(const uint8_t* txt, size_t length, std::string_view key, size_t* outValueLength) {
  TXTRecordItem item{};
  const bool found = _TXTRecord_Find(txt, length, key, &item);
  if (outValueLength) *outValueLength = found ? item.valueLength : 0;
  return found ? item.value : nullptr;
}

MXPStatus TXTRecord_GetItemAtIndex(const uint8_t* txt, size_t length, size_t index, char* keyBuffer,
                                   size_t keyBufferSize, const uint8_t** outValue, size_t* outValueLength) {
  size_t at = 0;
  TXTRecordItem item;
  for (size_t i = 0;; ++i) {
    if (!TXTRecord_NextItem(txt, length, &at, &item)) return kDNSSDError_Invalid;
    if (i == index) break;
  }
  // The extra byte is for the NUL. On this return neither the buffer nor the outputs have been
  // written.
  if (!keyBuffer || item.key.size() + 1 > keyBufferSize) return kDNSSDError_NoMemory;
  memcpy(keyBuffer, item.key.data(), item.key.size());
  keyBuffer[item.key.size()] = '\0';
  if (outValue) *outValue = item.value;
  if (outValueLength) *outValueLength = item.valueLength;
  return kMXPStatus_NoError;
}
