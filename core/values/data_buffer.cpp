/*
 * Grows a byte buffer from the caller's storage into malloc'd blocks. Appending works out a byte
 * count and leaves the growth to the resize, which alone allocates, moves the data and swaps
 * blocks, then hands back where to write. Both first look at firstError, so after a recorded
 * failure they do nothing until the buffer is freed or initialised again.
 */
#include "core/values/data_buffer.h"

#include "core/log/log.h"

#include <cstdlib>
#include <cstring>

WB_LOG_CATEGORY_DEFINE(data_buffer, "DataBuffer", kLogLevelOff, 0);

constexpr size_t kSmallBlock = 256;
constexpr size_t kMediumBlock = 4096;
constexpr size_t kLargeStep = 16384;
constexpr size_t kLargeLimit = 131072;
constexpr size_t kHugeStep = 131072;

// 0 when rounding up would overflow.
static size_t _BlockSizeFor(size_t length) {
  // The bounds are exclusive: a length of exactly 256 gets 4,096 bytes, and 4,096 gets 16,384.
  if (length < kSmallBlock) return kSmallBlock;
  if (length < kMediumBlock) return kMediumBlock;
  size_t step = length < kLargeLimit ? kLargeStep : kHugeStep;
  if (length > SIZE_MAX - (step - 1)) return 0;
  // For 16,385 the sum is 32,768, two steps, so the block is 32,768 bytes; 16,384 stays 16,384.
  return (length + step - 1) / step * step;
}

static MXPStatus _Fail(DataBuffer* buffer, MXPStatus status, size_t newLength) {
  buffer->firstError = status;
  WB_LOG(data_buffer, kLogLevelError, "### grow to %zu bytes (max %zu) failed: %d\n", newLength, buffer->maxSize,
         status);
  return status;
}

void DataBuffer_Init(DataBuffer* buffer, uint8_t* inlineStorage, size_t inlineSize, size_t maxSize) {
  buffer->inlineBuffer = inlineStorage;
  buffer->inlineSize = inlineSize;
  buffer->maxSize = maxSize;
  buffer->data = inlineStorage;
  buffer->length = 0;
  buffer->capacity = inlineSize;
  buffer->onHeap = false;
  buffer->firstError = kMXPStatus_NoError;
}

void DataBuffer_Free(DataBuffer* buffer) {
  // Must come before the init, which overwrites data and onHeap.
  if (buffer->onHeap) std::free(buffer->data);
  DataBuffer_Init(buffer, buffer->inlineBuffer, buffer->inlineSize, buffer->maxSize);
}

MXPStatus DataBuffer_Resize(DataBuffer* buffer, size_t newLength, uint8_t** outPtr) {
  if (buffer->firstError != kMXPStatus_NoError) return buffer->firstError;
  if (newLength <= buffer->length) {
    buffer->length = newLength;
    if (outPtr) *outPtr = buffer->data;
    return kMXPStatus_NoError;
  }
  if (newLength > buffer->capacity) {
    if (newLength > buffer->maxSize) return _Fail(buffer, kMXPStatus_TooLarge, newLength);
    size_t blockSize = _BlockSizeFor(newLength);
    // Size 0, from a rounding that would overflow, ends like a failed malloc: the old block,
    // length and capacity stay as they were.
    uint8_t* block = blockSize ? static_cast<uint8_t*>(std::malloc(blockSize)) : nullptr;
    if (!block) return _Fail(buffer, kMXPStatus_NoMemory, newLength);
    // Copy before freeing, since data may be the old heap block. The length test keeps a null
    // inline pointer out of memcpy.
    if (buffer->length) std::memcpy(block, buffer->data, buffer->length);
    if (buffer->onHeap) std::free(buffer->data);
    buffer->data = block;
    buffer->capacity = blockSize;
    buffer->onHeap = true;
  }
  size_t oldLength = buffer->length;
  buffer->length = newLength;
  if (outPtr) *outPtr = buffer->data + oldLength;
  return kMXPStatus_NoError;
}

MXPStatus DataBuffer_Append(DataBuffer* buffer, const void* bytes, ptrdiff_t length) {
  if (buffer->firstError != kMXPStatus_NoError) return buffer->firstError;
  size_t n;
  if (length == -1) {
    n = bytes ? std::strlen(static_cast<const char*>(bytes)) : 0;
  } else if (length < 0 || (length > 0 && !bytes)) {
    WB_LOG(data_buffer, kLogLevelError, "### append: bad length %td\n", length);
    // Not stored in firstError, so later calls still work.
    return kMXPStatus_BadArgument;
  } else {
    n = static_cast<size_t>(length);
  }
  if (n > SIZE_MAX - buffer->length) return _Fail(buffer, kMXPStatus_TooLarge, SIZE_MAX);
  uint8_t* dest;
  if (MXPStatus status = DataBuffer_Resize(buffer, buffer->length + n, &dest)) return status;
  // With n 0, bytes may be null.
  if (n) std::memcpy(dest, bytes, n);
  return kMXPStatus_NoError;
}
