/*
 * Reading loads the whole file into memory and picks a decoder from its leading bytes. Writing
 * encodes the value completely before the stream or file is touched, so a value that cannot be
 * encoded leaves the target as it was. Failures come back as statuses and are logged once, either
 * here or by the file helper that met them.
 */
#include "core/values/property_list_file.h"

#include "core/values/atomic_file_write.h"
#include "core/values/cfl_binary.h"
#include "core/values/file_data.h"
#include "core/log/log.h"
#include "host/values/binary_plist.h"
#include "host/values/xml_plist.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

WB_LOG_CATEGORY_DEFINE(property_list_file, "PropertyListFile", kLogLevelOff, 0);

static constexpr std::string_view kRawPrefix = "raw-";
static constexpr uint8_t kCFB0Magic[4] = {'C', 'F', 'B', '0'};

// The fallback keeps a failed write from being reported as status 0 when errno was not set.
static MXPStatus _ErrnoStatus() { return errno > 0 ? errno : kMXPStatus_ConversionFailed; }

static MXPStatus _Decode(std::span<const uint8_t> bytes, wb::Mutability mutability, wb::ValuePtr* out) {
  // Only bytes with the CFB0 magic can decode as CFB0; others skip the attempt.
  if (bytes.size() >= sizeof(kCFB0Magic) && std::memcmp(bytes.data(), kCFB0Magic, sizeof(kCFB0Magic)) == 0 &&
      CFLBinary_CreateObject(bytes.data(), bytes.size(), out) == kMXPStatus_NoError) {
    return kMXPStatus_NoError;
  }
  // Also reached when the CFB0 magic matched but its decoding failed.
  MXPStatus status = wb::PropertyList_IsBinary(bytes) ? wb::PropertyList_ReadBinary(bytes, mutability, out)
                                                      : wb::PropertyList_ReadXML(bytes, mutability, out);
  return status == kMXPStatus_NoError ? kMXPStatus_NoError : kMXPStatus_UnsupportedFormat;
}

MXPStatus CFPropertyListReadFromFile(const char* path, wb::Mutability mutability, wb::ValuePtr* outValue) {
  wb::ValuePtr data;
  MXPStatus status = CFDataCreateWithFilePath(path, &data);
  if (status != kMXPStatus_NoError) return status;  // logged by the reader
  status = _Decode(data->asData()->span(), mutability, outValue);
  if (status != kMXPStatus_NoError) {
    WB_LOG(property_list_file, kLogLevelError, "### '%s' is no property list: %d\n", path, status);
  }
  return status;
}

// The file's bytes in `format`; raw strings and data are their own bytes.
static MXPStatus _Encode(const wb::Value& value, std::string_view format, std::vector<uint8_t>* bytes) {
  // The prefix goes first, whatever the value: "raw-xml1" with a dictionary continues below as
  // "xml1". For strings and data the rest of the name is not looked at, so "raw-unknown" works for
  // them.
  if (format.starts_with(kRawPrefix)) {
    format.remove_prefix(kRawPrefix.size());
    if (const wb::String* string = value.asString()) {
      bytes->assign(string->view().begin(), string->view().end());
      return kMXPStatus_NoError;
    }
    if (const wb::Data* data = value.asData()) {
      *bytes = data->vector();
      return kMXPStatus_NoError;
    }
  }
  if (format == "cflbinary") {
    wb::ValuePtr data;
    MXPStatus status = CFLBinary_CreateData(value, &data);
    if (status == kMXPStatus_NoError) *bytes = data->asData()->vector();
    return status;
  }
  if (format == "xml1" || format == "xml") return wb::PropertyList_WriteXML(value, bytes);
  if (format == "binary1") return wb::PropertyList_WriteBinary(value, bytes);
  return kMXPStatus_Unsupported;
}

static MXPStatus _WriteStream(FILE* stream, const std::vector<uint8_t>& bytes) {
  // Clears an older errno, so that _ErrnoStatus reports only what this write set.
  errno = 0;
  // The flush brings out errors that buffering hides: a short write may succeed in fwrite and fail
  // only when the buffer reaches the device.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
    return _ErrnoStatus();
  }
  return kMXPStatus_NoError;
}

MXPStatus CFPropertyListWriteToFileOrStream(const wb::Value& value, const char* format, const char* path,
                                            FILE* stream) {
  std::vector<uint8_t> bytes;
  MXPStatus status;
  try {
    // Null is tested before the call because a string_view cannot be built from a null pointer.
    status = format ? _Encode(value, format, &bytes) : kMXPStatus_Unsupported;
  } catch (const std::bad_alloc&) {
    status = kMXPStatus_NoMemory;
  }
  if (status != kMXPStatus_NoError) {
    WB_LOG(property_list_file, kLogLevelError, "### write %s as '%s' failed: %d\n",
           wb::ValueKindName(value.kind()), format ? format : "(none)", status);
    return status;
  }
  // A stream takes precedence; `path` is then not looked at and may be null.
  if (stream) {
    status = _WriteStream(stream, bytes);
    if (status != kMXPStatus_NoError) {
      WB_LOG(property_list_file, kLogLevelError, "### write of %zu bytes to a stream failed: %d\n", bytes.size(),
             status);
    }
    return status;
  }
  return AtomicFile_Write(path, bytes);  // logs its own failures
}

MXPStatus CFPropertyListWriteToFile(const wb::Value& value, const char* format, const char* path) {
  return CFPropertyListWriteToFileOrStream(value, format, path, nullptr);
}
