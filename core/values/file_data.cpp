/*
 * Reads a file or an open stream into memory and wraps the bytes in a Data value. The path variant
 * opens the file, hands the stream to the stream variant and closes it afterwards. The output is
 * assigned only when the whole read succeeded.
 */
#include "core/values/file_data.h"

#include "core/log/log.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

WB_LOG_CATEGORY_DEFINE(file_data, "FileData", kLogLevelOff, 0);

constexpr size_t kChunkSize = 128 * 1024;

// An errno still at 0 would read as success, so it becomes a conversion failure.
static MXPStatus _ErrnoStatus() { return errno > 0 ? errno : kMXPStatus_ConversionFailed; }

// Reads up to one byte past kFileDataMaxSize, which tells a file over the
// limit from one that fills it.
static MXPStatus _ReadAll(FILE* stream, std::vector<uint8_t>* bytes) {
  for (;;) {
    size_t old = bytes->size();
    if (old > kFileDataMaxSize) return kMXPStatus_TooLarge;
    // Once exactly 64 MiB are in, this asks for 1 byte more: getting it means too large, getting
    // none means the file just fits.
    size_t chunk = std::min(kChunkSize, kFileDataMaxSize + 1 - old);
    bytes->resize(old + chunk);
    // Cleared so that an older error is not taken for this read's.
    errno = 0;
    size_t n = std::fread(bytes->data() + old, 1, chunk, stream);
    bytes->resize(old + n);
    // A short read is an error or the end. A file of exactly 128 KiB needs a second read, which
    // returns 0.
    if (n < chunk) {
      if (std::ferror(stream)) return _ErrnoStatus();
      return kMXPStatus_NoError;
    }
  }
}

MXPStatus CFDataCreateWithFile(FILE* stream, wb::ValuePtr* outData) {
  if (!stream) {
    WB_LOG(file_data, kLogLevelError, "### read: no stream\n");
    return kMXPStatus_BadArgument;
  }
  std::vector<uint8_t> bytes;
  MXPStatus status;
  try {
    status = _ReadAll(stream, &bytes);
    if (status == kMXPStatus_NoError) *outData = wb::Data::create(std::move(bytes));
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) WB_LOG(file_data, kLogLevelError, "### read failed: %d\n", status);
  return status;
}

MXPStatus CFDataCreateWithFilePath(const char* path, wb::ValuePtr* outData) {
  if (!path || !*path) {
    WB_LOG(file_data, kLogLevelError, "### read: no path\n");
    return kMXPStatus_BadPath;
  }
  errno = 0;
  FILE* stream = std::fopen(path, "rbe");
  if (!stream) {
    MXPStatus status = _ErrnoStatus();
    WB_LOG(file_data, kLogLevelError, "### open '%s' failed: %d\n", path, status);
    return status;
  }
  MXPStatus status = CFDataCreateWithFile(stream, outData);
  std::fclose(stream);
  return status;
}
