/*
 * Builds and checks the fixed 128-byte message header at byte offsets, with numbers written
 * big-endian. A request is filled field by field, then gets its password field scrambled, then its
 * body checksum and last its header checksum, which covers all that came before. A reply goes the
 * other way: the checksum is compared first, and the fields are decoded after that. The default
 * password is process-wide state behind a mutex and is looked up when a request names no password.
 */
#include "device/mxp/mxp_header.h"

#include "core/text/adler32.h"
#include "device/mxp/mxp_scramble_table.h"
#include "host/prefs/preferences.h"

#include <QCoreApplication>
#include "host/byte_order.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kHeaderChecksumOffset = 8;

uint32_t _HeaderChecksum(const MXPMessageHeader& header) {
  MXPMessageHeader copy = header;
  // The sum is taken with its own four bytes as zero, on a copy, so storing and checking give the
  // same number whatever the field holds.
  std::memset(copy.bytes + kHeaderChecksumOffset, 0, 4);
  return MXPAdler32(1, 5000, copy.bytes, sizeof(copy.bytes));
}

// A device's password after a factory reset. The user default
// "defaultDevicePassword" replaces it; so does MXPSetDefaultDevicePassword.
constexpr char kFactoryDevicePassword[] = "vorbel";
constexpr char kDefaultDevicePasswordKey[] = "defaultDevicePassword";

std::mutex gDefaultPasswordLock;
// Kept apart from the string so that a default set to "" still counts as set.
bool gDefaultPasswordSet = false;  // guarded by gDefaultPasswordLock
std::string gDefaultPassword;      // guarded by gDefaultPasswordLock

}  // namespace

uint32_t MXPAdler32(uint32_t initial, size_t blockSize, const void* bytes, size_t length) {
  // 5552 is the longest run Adler-32 can add up in 32 bits before it must reduce, so a larger
  // block falls back to 0.
  return Adler32_Update(initial, blockSize > 5552 ? 0 : static_cast<int>(blockSize), bytes, length);
}

void MXPMessageHeader_Init(uint32_t flags, uint32_t reserved, uint32_t command, uint32_t bodyLength,
                           const void* body, const char* password, MXPMessageHeader* outHeader) {
  uint8_t* h = outHeader->bytes;
  std::memset(h, 0, kMXPMessageHeaderSize);
  ByteOrder_WriteBig32(h + 0, kMXPMessageHeaderMagic);
  ByteOrder_WriteBig32(h + 4, kMXPMessageHeaderVersion);
  ByteOrder_WriteBig32(h + 16, bodyLength);
  ByteOrder_WriteBig32(h + 20, flags);
  ByteOrder_WriteBig32(h + 24, reserved);
  ByteOrder_WriteBig32(h + 28, command);
  uint8_t* field = h + 48;
  const std::string fallback = password ? std::string() : MXPDefaultDevicePassword();
  const char* text = password ? password : fallback.c_str();
  // At most 32 bytes are copied and no terminator is added; a shorter password keeps the zeros
  // from the memset behind it.
  std::memcpy(field, text, std::min(std::strlen(text), kMXPPasswordFieldSize));
  MXPMessageHeader_DescrambleValue(kMXPPasswordFieldSize, field);
  MXPMessageHeader_SetChecksums(outHeader, bodyLength, body);
}

void MXPMessageHeader_SetChecksums(MXPMessageHeader* header, uint32_t bodyLength, const void* body) {
  // Without body bytes at hand the checksum is 1, the Adler-32 of nothing, even when the length is
  // not 0.
  const bool hasBody = bodyLength != kMXPStreamedBodyLength && bodyLength != 0 && body;
  MXPMessageHeader_SetBodyChecksum(header, hasBody ? MXPAdler32(1, 5000, body, bodyLength) : 1);
}

void MXPMessageHeader_SetBodyChecksum(MXPMessageHeader* header, uint32_t bodyChecksum) {
  ByteOrder_WriteBig32(header->bytes + 12, bodyChecksum);
  // Must follow the body checksum, which lies inside the bytes summed here.
  ByteOrder_WriteBig32(header->bytes + kHeaderChecksumOffset, _HeaderChecksum(*header));
}

bool MXPMessageHeader_Check(const MXPMessageHeader& header) {
  return ByteOrder_ReadBig32(header.bytes + kHeaderChecksumOffset) == _HeaderChecksum(header);
}

void MXPMessageHeader_Decode(const MXPMessageHeader& header, MXPMessageHeaderFields* out) {
  const uint8_t* h = header.bytes;
  out->magic = ByteOrder_ReadBig32(h + 0);
  out->version = ByteOrder_ReadBig32(h + 4);
  out->headerChecksum = ByteOrder_ReadBig32(h + 8);
  out->bodyChecksum = ByteOrder_ReadBig32(h + 12);
  out->bodyLength = ByteOrder_ReadBig32(h + 16);
  out->flags = ByteOrder_ReadBig32(h + 20);
  out->reserved = ByteOrder_ReadBig32(h + 24);
  out->command = ByteOrder_ReadBig32(h + 28);
  out->status = static_cast<MXPStatus>(ByteOrder_ReadBig32(h + 32));
}

MXPStatus MXPMessageHeader_Accept(const MXPMessageHeader& header, MXPMessageHeaderFields* outFields) {
  // On a mismatch outFields stays unwritten.
  if (!MXPMessageHeader_Check(header)) return kMXPStatus_DeviceChecksum;
  MXPMessageHeader_Decode(header, outFields);
  return outFields->status;
}

void MXPMessageHeader_DescrambleValue(size_t length, uint8_t* bytes) {
  for (size_t i = 0; i < length; ++i) {
    // The key byte depends on the position: bytes 0 and 16 share a table entry but use 0x55 and
    // 0x65, and at i = 171 the sum wraps to 0. XOR with the same key restores the value.
    bytes[i] ^= static_cast<uint8_t>((0x55 + i) & 0xFF) ^ kMXPScrambleTable[i % 16];
  }
}

std::string MXPDefaultDevicePassword() {
  {
    std::lock_guard<std::mutex> lock(gDefaultPasswordLock);
    if (gDefaultPasswordSet) return gDefaultPassword;
  }
  if (QCoreApplication::instance()) {
    wb::ValuePtr value = wb::Preferences::Standard().copyValue(kDefaultDevicePasswordKey);
    // A value that is empty or no string is passed over for the factory password.
    if (value && value->isString() && !value->asString()->empty()) return value->asString()->str();
  }
  return kFactoryDevicePassword;
}

void MXPSetDefaultDevicePassword(const char* password) {
  std::lock_guard<std::mutex> lock(gDefaultPasswordLock);
  gDefaultPasswordSet = password != nullptr;
  gDefaultPassword = password ? password : "";
}
