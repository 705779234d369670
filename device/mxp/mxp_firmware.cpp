/*
 * Validates a firmware image, puts it into the form to be sent, uploads it and, if asked, restarts
 * the device. MXPClientUpdateFirmware drives the steps: MXPFirmware_PrepareImage picks the bytes
 * to send, _MXPClientUploadImage sends them over a connection of its own, and the restart commands
 * follow only after a successful upload. Checksums are summed on the shared pool where possible;
 * those tasks write to the caller's stack, so each function waits for its group before it returns.
 */
#include "device/mxp/mxp_firmware.h"

#include "device/mxp/mxp_client_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "core/text/adler32.h"
#include "host/byte_order.h"
#include "host/runtime/dispatch_group.h"
#include "host/runtime/dispatch_queue.h"

#include <algorithm>
#include <cstring>

namespace {

// 14 characters and the terminating zero, which is compared too; the byte after them, at 15, is
// already part of the version.
constexpr char kFirmwareMagic[15] = "VANTO-FIRMWARE";

// A large image's checksum is summed in parts of at least this size on the
// shared pool and the parts' checksums combined: one thread reading the whole
// image from memory takes longer than the upload's other steps.
constexpr size_t kChecksumPartSize = 4u << 20;
// Also the length of the `sums` array on the stack.
constexpr size_t kChecksumMostParts = 8;

uint32_t _ImageChecksum(const uint8_t* bytes, size_t size) {
  // An image of 10 MiB gives 2 parts of 5 MiB and one of 40 MiB gives 8 parts of 5 MiB; below 8
  // MiB the result is 0 or 1 and the image is summed in one go.
  const size_t parts = std::min(kChecksumMostParts, size / kChecksumPartSize);
  const DispatchQueueRef pool = DispatchQueue_GetConcurrent();
  // A pool thread must not wait for others of the pool.
  const DispatchGroupRef group = parts > 1 && !DispatchQueue_IsCurrent(pool) ? DispatchGroup_Create() : nullptr;
  // Past this line `parts` is at least 2, so the division below is never by zero.
  if (!group) return MXPAdler32(1, 0, bytes, size);
  const size_t partSize = size / parts;
  uint32_t sums[kChecksumMostParts];
  for (size_t i = 1; i < parts; ++i) {
    const uint8_t* start = bytes + i * partSize;
    // The last part also takes the remainder of the division.
    const size_t length = i + 1 == parts ? size - i * partSize : partSize;
    const bool aside = DispatchGroup_Async(group, pool, [&sums, i, start, length] {
                         sums[i] = MXPAdler32(1, 0, start, length);
                       }) == kMXPStatus_NoError;
    // A part that could not be queued is summed here, so each entry from 1 up is filled either
    // way. Part 0 is left to this thread after the loop.
    if (!aside) sums[i] = MXPAdler32(1, 0, start, length);
  }
  uint32_t checksum = MXPAdler32(1, 0, bytes, partSize);
  DispatchGroup_Wait(group, kClockForever);  // `sums` lives on this stack
  for (size_t i = 1; i < parts; ++i) {
    // Parts are joined from left to right, each with its own length, because an Adler-32 sum
    // depends on the position of the bytes.
    checksum = Adler32_Combine(checksum, sums[i], i + 1 == parts ? size - i * partSize : partSize);
  }
  return checksum;
}

}  // namespace

MXPStatus MXPFirmwareHeader_Parse(const uint8_t* image, size_t size, bool verifyChecksum, MXPFirmwareInfo* outInfo) {
  // Must come first: it keeps the reads below inside the image and `payloadSize` from wrapping.
  if (!image || size < kMXPFirmwareMinimumSize) return kMXPStatus_SizeOutOfRange;
  if (std::memcmp(image, kFirmwareMagic, sizeof(kFirmwareMagic)) != 0) return kMXPStatus_NotUploadable;
  if (verifyChecksum && _ImageChecksum(image, size - 4) != ByteOrder_ReadBig32(image + size - 4)) {
    return kMXPStatus_DeviceChecksum;
  }
  if (outInfo) {
    outInfo->productID = ByteOrder_ReadBig32(image + 16);
    outInfo->word20 = ByteOrder_ReadBig32(image + 20);
    // The top byte lies apart from the other three: 7 at offset 15 and 1, 2, 3 at 24 to 26 give
    // 0x07010203.
    outInfo->version = (uint32_t{image[15]} << 24) | (uint32_t{image[24]} << 16) | (uint32_t{image[25]} << 8) |
                       uint32_t{image[26]};
    outInfo->flags = image[27];
    outInfo->word28 = ByteOrder_ReadBig32(image + 28);
    outInfo->payload = image + kMXPFirmwareHeaderSize;
    outInfo->payloadSize = size - kMXPFirmwareMinimumSize;
  }
  return kMXPStatus_NoError;
}

// On success `*outBytes` points either at the caller's image or into `*outPadded`, so both must
// stay alive and unchanged while it is used.
MXPStatus MXPFirmware_PrepareImage(const uint8_t* image, size_t size, std::vector<uint8_t>* outPadded,
                                   const uint8_t** outBytes, size_t* outSize) {
  if (!image || size == 0) return kMXPStatus_BadArgument;
  *outBytes = image;
  *outSize = size;
  if (size >= 3 && image[0] == 'P' && image[1] == 'K') return kMXPStatus_NoError;  // a ZIP archive
  MXPFirmwareInfo info;
  MXPStatus status = MXPFirmwareHeader_Verify(image, size, &info);
  if (status == kMXPStatus_NoError) return (info.flags & 0x01) ? kMXPStatus_NotUploadable : kMXPStatus_NoError;
  // Only an image that is too short or lacks the magic may be an older raw one. A bad checksum is
  // final and is not tried again as raw.
  if (status != kMXPStatus_SizeOutOfRange && status != kMXPStatus_NotUploadable) return status;
  // An older raw image: its checksum covers the padded buffer.
  if (size > kMXPRawFirmwareImageSize) return kMXPStatus_SizeOutOfRange;
  if (size < 8) return kMXPStatus_SizeOutOfRange;
  // The last 8 bytes move to the end of the buffer and zeros fill the gap: of a 100-byte image,
  // bytes 0 to 91 stay in front and 92 to 99 become the buffer's last 8.
  outPadded->assign(kMXPRawFirmwareImageSize, 0);
  std::memcpy(outPadded->data(), image, size - 8);
  std::memcpy(outPadded->data() + kMXPRawFirmwareImageSize - 8, image + size - 8, 8);
  const uint32_t expected = ByteOrder_ReadBig32(outPadded->data() + kMXPRawFirmwareImageSize - 4);
  if (MXPAdler32(1, 5000, outPadded->data(), kMXPRawFirmwareImageSize - 4) != expected) {
    outPadded->clear();
    return kMXPStatus_DeviceChecksum;
  }
  *outBytes = outPadded->data();
  *outSize = outPadded->size();
  return kMXPStatus_NoError;
}

static MXPStatus _MXPClientUploadImage(MXPClientRef client, const char* host, const char* password,
                                       const uint8_t* bytes, size_t size) {
  if (size > UINT32_MAX - 1) return kMXPStatus_TooLarge;
  // The header carries the image's checksum ahead of the image: it is taken
  // on another thread while the connection is set up and the login runs
  // (here, when this already is a pool thread, which must not wait for another).
  uint32_t checksum = 1;
  const DispatchQueueRef pool = DispatchQueue_GetConcurrent();
  const DispatchGroupRef group = DispatchQueue_IsCurrent(pool) ? nullptr : DispatchGroup_Create();
  const bool aside = group && DispatchGroup_Async(group, pool, [&checksum, bytes, size] {
                                checksum = MXPAdler32(1, 0, bytes, size);
                              }) == kMXPStatus_NoError;
  if (!aside) checksum = MXPAdler32(1, 0, bytes, size);
  MXPStatus status = MXPClientSetUpConnection(client, host, password, 0);
  // Needed even after a failed set-up, since the task may still be running, and before the header
  // is sent, which takes the finished sum.
  if (aside) DispatchGroup_Wait(group, kClockForever);  // `checksum` lives on this stack
  if (status == kMXPStatus_NoError) {
    status = MXPClient_SendHeaderWithBodyChecksum(client, 0, MXPClientIsEncrypted(client) ? "" : password,
                                                  kMXPCommand_FirmwareUpload, static_cast<uint32_t>(size), bytes,
                                                  &checksum);
  }
  MXPMessageHeaderFields reply{};
  // The wait for this reply has no limit; the caller's `timeout` is used only for the restart
  // commands.
  if (status == kMXPStatus_NoError) status = MXPClientReceiveHeader(client, kMXPNoTimeout, &reply);
  MXPClientTearDownConnection(client);
  return status;
}

MXPStatus MXPClientUpdateFirmware(MXPClientRef client, MXPClientOptions options, MXPDuration timeout, const char* host,
                                  const char* password, size_t size, const uint8_t* image) {
  WB_LOG(mxp_client, kLogLevelNotice, "updating firmware of %s (%zu bytes)\n", host ? host : "?", size);
  if (!client || !image || size == 0 || !host || !password) return kMXPStatus_BadArgument;
  std::vector<uint8_t> padded;
  const uint8_t* bytes = nullptr;
  size_t length = 0;
  MXPStatus status = MXPFirmware_PrepareImage(image, size, &padded, &bytes, &length);
  if (status == kMXPStatus_NoError) status = _MXPClientUploadImage(client, host, password, bytes, length);
  if (status == kMXPStatus_NoError && (options & (kMXPClientOption_RestartNotice | kMXPClientOption_Restart))) {
    std::vector<MXPPropertyElementHeader> commands;
    if (options & kMXPClientOption_RestartNotice) commands.push_back({MXPCode("mxRN"), 0, 0});
    if (options & kMXPClientOption_Restart) commands.push_back({MXPCode("mxRB"), 0, 0});
    // The upload has closed its connection, so host and password are passed again. With both
    // options set, the notice stands ahead of the restart in the list.
    status = MXPClientSendCommands(client, 0, timeout, host, password, commands.size(), commands.data());
  }
  WB_LOG(mxp_client, kLogLevelNotice, "updating firmware done (err=%#m)\n", status);
  return status;
}
