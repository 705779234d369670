#pragma once
// The 128-byte header that begins every MXP message, its Adler-32 checksums
// and the password-field scrambling (also used on property values a device
// marks as scrambled). Plain functions without shared state.
#include "device/mxp/mxp_types.h"
#include "host/status.h"

#include <cstddef>
#include <string>
#include <cstdint>

inline constexpr size_t kMXPMessageHeaderSize = 128;
inline constexpr uint32_t kMXPMessageHeaderMagic = 0x6D787070;  // "mxpp"
inline constexpr uint32_t kMXPMessageHeaderVersion = 0x00030001;
inline constexpr uint32_t kMXPStreamedBodyLength = 0xFFFFFFFF;  // the body's own format marks its end
inline constexpr size_t kMXPPasswordFieldSize = 32;

enum : uint32_t {
  kMXPHeaderFlag_KeepOpen = 0x04,  // client option 0x4: the connection stays open after the call
  kMXPHeaderFlag_Option8 = 0x20,   // client option 0x8
};

// Wire form: every number big-endian.
struct MXPMessageHeader {
  uint8_t bytes[kMXPMessageHeaderSize];
};

// The first nine 32-bit fields in host order.
struct MXPMessageHeaderFields {
  uint32_t magic;
  uint32_t version;
  uint32_t headerChecksum;
  uint32_t bodyChecksum;
  uint32_t bodyLength;
  uint32_t flags;
  uint32_t reserved;
  uint32_t command;
  MXPStatus status;
};

// Adler-32 from `initial` (1 starts a new checksum), reducing after every
// block of `blockSize` bytes (0: 5552).
uint32_t MXPAdler32(uint32_t initial, size_t blockSize, const void* bytes, size_t length);

// Fills a request header. `password` nullptr means the default device
// password; "" sends an empty field (only the scramble pattern).
void MXPMessageHeader_Init(uint32_t flags, uint32_t reserved, uint32_t command, uint32_t bodyLength,
                           const void* body, const char* password, MXPMessageHeader* outHeader);
// Body checksum (over nothing for a streamed body), then the header checksum.
void MXPMessageHeader_SetChecksums(MXPMessageHeader* header, uint32_t bodyLength, const void* body);
// Stores a body checksum taken beforehand, then the header checksum.
void MXPMessageHeader_SetBodyChecksum(MXPMessageHeader* header, uint32_t bodyChecksum);
// True when the stored header checksum matches.
bool MXPMessageHeader_Check(const MXPMessageHeader& header);
void MXPMessageHeader_Decode(const MXPMessageHeader& header, MXPMessageHeaderFields* outFields);
// A received reply header: kMXPStatus_DeviceChecksum when its checksum does
// not match, else the device's status; `outFields` gets the decoded header.
MXPStatus MXPMessageHeader_Accept(const MXPMessageHeader& header, MXPMessageHeaderFields* outFields);

// Scrambles or descrambles (the same operation) `length` bytes in place.
void MXPMessageHeader_DescrambleValue(size_t length, uint8_t* bytes);

// The password sent when a caller gives none: the one set here, else the
// user default "defaultDevicePassword", else the factory value, a device's
// password after a factory reset. nullptr goes back to the user default.
std::string MXPDefaultDevicePassword();
void MXPSetDefaultDevicePassword(const char* password);
