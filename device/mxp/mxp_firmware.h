#pragma once
// Firmware images: the header of a headed image, the classification of an
// image before it is sent, and the upload followed by the restart commands.
#include "device/mxp/mxp_client.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kMXPFirmwareHeaderSize = 32;
inline constexpr size_t kMXPFirmwareMinimumSize = 36;        // header and trailing checksum
inline constexpr size_t kMXPRawFirmwareImageSize = 0x180000;  // an older raw image, padded

struct MXPFirmwareInfo {
  uint32_t productID;
  uint32_t word20;
  uint8_t flags;  // bit 0: must not be uploaded with the upload command
  uint32_t version;
  uint32_t word28;
  const uint8_t* payload;  // borrowed from the image
  size_t payloadSize;
};

// kMXPStatus_SizeOutOfRange under 36 bytes, kMXPStatus_NotUploadable for
// another magic, kMXPStatus_DeviceChecksum when `verifyChecksum` and the
// trailing Adler-32 differs. `outInfo` may be null.
MXPStatus MXPFirmwareHeader_Parse(const uint8_t* image, size_t size, bool verifyChecksum, MXPFirmwareInfo* outInfo);
inline MXPStatus MXPFirmwareHeader_Verify(const uint8_t* image, size_t size, MXPFirmwareInfo* outInfo) {
  return MXPFirmwareHeader_Parse(image, size, true, outInfo);
}

// The bytes to send for an image: a ZIP archive or a headed image as it is,
// an older raw image laid into its padded buffer (checked first). Nothing is
// sent for an image that fails.
MXPStatus MXPFirmware_PrepareImage(const uint8_t* image, size_t size, std::vector<uint8_t>* outPadded,
                                   const uint8_t** outBytes, size_t* outSize);

// Sends an image (command 3) and then, with kMXPClientOption_RestartNotice
// and kMXPClientOption_Restart, the commands "mxRN" and "mxRB".
MXPStatus MXPClientUpdateFirmware(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                                  const char* password, size_t size, const uint8_t* image);
