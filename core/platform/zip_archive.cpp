/*
 * Reads a ZIP archive held in memory, entry by entry. Open finds the end record from the back and
 * takes the central directory's place from it; NextEntry then walks the directory and follows each
 * header to the entry's local header and data. GetEntryName and ExtractEntry work on the entry
 * that NextEntry last reached, and take a null dataStart to mean there is none. The archive keeps
 * pointers into the caller's bytes, which must outlive it and the names and stored data it lends.
 * Offsets read from the bytes are added in 64 bits and checked before they become pointers.
 */
#include "core/platform/zip_archive.h"

#include "core/log/log.h"

#include <climits>
#include <cstring>
#include <new>

#include <zlib.h>

WB_LOG_CATEGORY_DEFINE(zip_archive, "zip_archive", kLogLevelNotice, 0);

// These lengths cover only the fixed part of each record; names, extra fields and comments follow
// it, with their lengths given inside the fixed part.
constexpr size_t kEndRecordLength = 22;
constexpr size_t kCentralHeaderLength = 46;
constexpr size_t kLocalHeaderLength = 30;
// The end record sits within the largest archive comment (65,535 bytes) and
// the record itself from the end; the search looks a little further.
constexpr size_t kEndRecordSearchSpan = 65'579;
// Deflate cannot expand data by more than this factor, so a larger declared
// size is forged; refusing it keeps a small archive from asking for gigabytes.
constexpr uint64_t kDeflateMaxRatio = 1032;

// ExtractEntry refuses methods other than these two.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// A size or offset that does not fit 32 bits is this value, with the real one
// in the entry's zip64 extra field.
constexpr uint32_t kZip64Marker = 0xffffffff;
constexpr uint16_t kZip64ExtraID = 0x0001;

static uint16_t _ReadLE16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

static uint32_t _ReadLE32(const uint8_t* bytes) {
  // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or
  // more shifted by 24 would not fit.
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// The caller must make sure that four bytes can be read.
static bool _HasSignature(const uint8_t* bytes, uint8_t first, uint8_t second) {
  return bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == first && bytes[3] == second;
}

// Offset of the last end record signature, searching back from 22 bytes
// before the end; SIZE_MAX when there is none.
static size_t _FindEndRecord(const uint8_t* bytes, size_t length) {
  // The caller guarantees more than 22 bytes, so the start offset below cannot wrap. With 100
  // bytes the search runs from 78 down to 0; with 100,000 it stops at 34,421.
  size_t lowest = length > kEndRecordSearchSpan ? length - kEndRecordSearchSpan : 0;
  for (size_t offset = length - kEndRecordLength;; --offset) {
    if (_HasSignature(bytes + offset, 5, 6)) return offset;
    // Tested before the decrement, because an unsigned offset would wrap below 0 and the loop
    // would never end.
    if (offset == lowest) return SIZE_MAX;
  }
}

// Whether the extra field of `length` bytes holds a zip64 record. The walk
// stops at a record that would run past the field.
static bool _HasZip64Extra(const uint8_t* extra, size_t length) {
  // A record is a two-byte ID, a two-byte length and that many bytes. With a 9-byte field holding
  // one record of length 5, the offset goes from 0 to 9 and the loop ends.
  for (size_t offset = 0; offset + 4 <= length;) {
    if (_ReadLE16(extra + offset) == kZip64ExtraID) return true;
    offset += 4 + size_t{_ReadLE16(extra + offset + 2)};
  }
  return false;
}

// Whether the current entry is in the zip64 form, whatever version it says it
// needs: a size in its central or local header is the zip64 marker,
// or either header carries a zip64 extra field. Both headers and their extra
// fields were checked to lie inside the archive.
static bool _NeedsZip64(const ZipArchive* archive) {
  const uint8_t* central = archive->currentHeader;
  const uint8_t* local = archive->localHeader;
  // The compressed and uncompressed sizes, first in the central header and then in the local one.
  for (const uint8_t* field : {central + 20, central + 24, local + 18, local + 22}) {
    if (_ReadLE32(field) == kZip64Marker) return true;
  }
  // The extra field follows the name, and the two headers may give different name lengths, so each
  // position comes from its own header.
  const uint8_t* centralExtra = central + kCentralHeaderLength + _ReadLE16(central + 28);
  const uint8_t* localExtra = local + kLocalHeaderLength + _ReadLE16(local + 26);
  return _HasZip64Extra(centralExtra, _ReadLE16(central + 30)) ||
         _HasZip64Extra(localExtra, _ReadLE16(local + 28));
}

// Offset of `pointer` from the archive start; valid for pointers into the archive.
static uint64_t _OffsetOf(const ZipArchive* archive, const uint8_t* pointer) {
  return static_cast<uint64_t>(pointer - archive->archiveStart);
}

// Inflates the current entry's data, checked to lie before the directory.
static MXPStatus _ZipArchive_Inflate(const ZipArchive* archive, uint32_t compressedSize,
                                     uint32_t uncompressedSize, uint32_t expectedCRC,
                                     const uint8_t** outData, size_t* outLength,
                                     std::unique_ptr<uint8_t[]>* outBuffer) {
  const unsigned entry = archive->entryIndex;
  // Compared before allocating. The added 1 leaves room for tiny inputs: 10 compressed bytes may
  // declare up to 1032 * 11 = 11,352. The product is formed in 64 bits, since it can exceed 32.
  if (uint64_t{uncompressedSize} > kDeflateMaxRatio * (uint64_t{compressedSize} + 1)) {
    WB_LOG(zip_archive, kLogLevelError,
           "### zip extract: entry %u of %u bytes cannot inflate to %u\n", entry, compressedSize,
           uncompressedSize);
    return kMXPStatus_WrongSize;
  }
  // The nothrow form turns a failed allocation into a status instead of an exception.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[uncompressedSize]);
  if (!buffer) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u: no memory for %u bytes\n",
           entry, uncompressedSize);
    return kMXPStatus_NoMemory;
  }
  size_t produced = 0;
  // The buffer has exactly the declared size, so a stream that holds more cannot finish and comes
  // back as an error. The status may be a zlib code, passed on unchanged.
  MXPStatus status = ZipArchive_InflateRaw(archive->dataStart, compressedSize, uncompressedSize,
                                           buffer.get(), &produced);
  if (status != kMXPStatus_NoError) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u does not inflate: %d\n", entry,
           status);
    return status;
  }
  // A stream that ends early would leave the rest of the buffer unwritten.
  if (produced != uncompressedSize) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u inflated to %zu of %u bytes\n",
           entry, produced, uncompressedSize);
    return kMXPStatus_WrongSize;
  }
  // Checked while the buffer is still local: on a mismatch it is freed and the caller gets no
  // data. Moving it to the caller afterwards keeps its address, so the data pointer stays valid
  // for as long as the caller holds the buffer.
  if (crc32(0, buffer.get(), uncompressedSize) != expectedCRC) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u CRC-32 mismatch\n", entry);
    return kMXPStatus_ChecksumMismatch;
  }
  *outData = buffer.get();
  *outLength = uncompressedSize;
  *outBuffer = std::move(buffer);
  return kMXPStatus_NoError;
}

MXPStatus ZipArchive_Open(const void* bytes, size_t length, ZipArchive* outArchive) {
  // Cleared first, so that after a failed open the entry count is 0 and dataStart is null:
  // HasNextEntry gives false and the entry calls report NotReady.
  std::memset(outArchive, 0, sizeof(*outArchive));
  // An end record alone is also refused, because an archive without entries has nothing to read.
  if (!bytes || length <= kEndRecordLength) {
    WB_LOG(zip_archive, kLogLevelError, "### zip open: %zu bytes are too few\n", length);
    return kMXPStatus_UnsupportedFormat;
  }
  const auto* start = static_cast<const uint8_t*>(bytes);
  size_t endOffset = _FindEndRecord(start, length);
  if (endOffset == SIZE_MAX) {
    WB_LOG(zip_archive, kLogLevelError, "### zip open: no end of central directory\n");
    return kMXPStatus_NotFound;
  }
  const uint8_t* end = start + endOffset;
  uint16_t entryCount = _ReadLE16(end + 10);
  uint32_t directorySize = _ReadLE32(end + 12);
  uint32_t directoryOffset = _ReadLE32(end + 16);
  // A directory must have room for at least one header, whatever entry count the end record
  // states.
  if (directorySize < kCentralHeaderLength) {
    WB_LOG(zip_archive, kLogLevelError, "### zip open: central directory of %u bytes\n",
           directorySize);
    return kMXPStatus_WrongSize;
  }
  // The directory must end at or before the end record. In 32 bits an offset of 0xffffffff plus a
  // size of 46 would wrap to 45 and pass.
  if (uint64_t{directoryOffset} + directorySize > endOffset) {
    WB_LOG(zip_archive, kLogLevelError,
           "### zip open: central directory at %u (%u bytes) past %zu\n", directoryOffset,
           directorySize, endOffset);
    return kMXPStatus_OutOfRange;
  }
  outArchive->archiveStart = start;
  outArchive->archiveEnd = start + length;
  outArchive->archiveLength = length;
  outArchive->entryCount = entryCount;
  outArchive->directorySize = directorySize;
  outArchive->directoryOffset = directoryOffset;
  outArchive->directoryStart = start + directoryOffset;
  outArchive->directoryEnd = outArchive->directoryStart + directorySize;
  outArchive->nextHeader = outArchive->directoryStart;
  return kMXPStatus_NoError;
}

bool ZipArchive_HasNextEntry(const ZipArchive* archive) {
  // entryIndex is 0 both before the first entry and on it; currentHeader tells the two apart. The
  // sum is made in 32 bits, so index 65,535 does not wrap to 0.
  uint32_t nextIndex = archive->currentHeader ? uint32_t{archive->entryIndex} + 1 : 0;
  return nextIndex < archive->entryCount;
}

MXPStatus ZipArchive_NextEntry(ZipArchive* archive) {
  // The first call stays at index 0. Later calls count up even after a failure, so the index still
  // follows the number of calls.
  if (archive->currentHeader) ++archive->entryIndex;
  const uint8_t* header = archive->nextHeader;
  // The position is recorded and the local pointers are cleared before any check, so a failure
  // below leaves no data of the previous entry to extract.
  archive->currentHeader = header;
  archive->localHeader = nullptr;
  archive->dataStart = nullptr;

  // The next header always lies inside the directory or at its end.
  if (static_cast<size_t>(archive->directoryEnd - header) < kCentralHeaderLength) {
    WB_LOG(zip_archive, kLogLevelError, "### zip next: entry %u lies outside the directory\n",
           archive->entryIndex);
    return kMXPStatus_OutOfRange;
  }
  if (!_HasSignature(header, 1, 2)) {
    WB_LOG(zip_archive, kLogLevelError, "### zip next: entry %u has no central signature\n",
           archive->entryIndex);
    return kMXPStatus_BadMagic;
  }
  // The name, extra field and comment lengths. With 16 bits each, the total is at most 46 + 3 *
  // 65,535 = 196,651.
  uint64_t headerLength = uint64_t{kCentralHeaderLength} + _ReadLE16(header + 28) +
                          _ReadLE16(header + 30) + _ReadLE16(header + 32);
  if (headerLength > static_cast<uint64_t>(archive->directoryEnd - header)) {
    WB_LOG(zip_archive, kLogLevelError, "### zip next: entry %u runs past the directory\n",
           archive->entryIndex);
    return kMXPStatus_OutOfRange;
  }
  // Set before the local header is examined: if that turns out bad, the next call goes on with the
  // following entry. The failures above leave it in place, so the next call meets the same header
  // again.
  archive->nextHeader = header + headerLength;

  uint32_t localOffset = _ReadLE32(header + 42);
  if (localOffset == kZip64Marker) {
    WB_LOG(zip_archive, kLogLevelError,
           "### zip next: entry %u keeps its local header offset in zip64 form\n",
           archive->entryIndex);
    return kMXPStatus_UnsupportedVersion;
  }
  // Makes sure that the fixed part can be read, signature and lengths included.
  if (uint64_t{localOffset} + kLocalHeaderLength > archive->archiveLength) {
    WB_LOG(zip_archive, kLogLevelError,
           "### zip next: entry %u local header at %u is past the end\n", archive->entryIndex,
           localOffset);
    return kMXPStatus_OutOfRange;
  }
  const uint8_t* local = archive->archiveStart + localOffset;
  if (!_HasSignature(local, 3, 4)) {
    WB_LOG(zip_archive, kLogLevelError, "### zip next: entry %u has no local signature\n",
           archive->entryIndex);
    return kMXPStatus_BadMagic;
  }
  // Uses the local header's own name and extra lengths, as they can differ from the central ones.
  uint64_t dataOffset =
      uint64_t{localOffset} + kLocalHeaderLength + _ReadLE16(local + 26) + _ReadLE16(local + 28);
  // Equality is allowed, since an entry without data may start at the very end. The size of the
  // data is checked only in ExtractEntry.
  if (dataOffset > archive->archiveLength) {
    WB_LOG(zip_archive, kLogLevelError, "### zip next: entry %u data starts past the end\n",
           archive->entryIndex);
    return kMXPStatus_OutOfRange;
  }
  // Set last, so a non-null dataStart means that both headers passed the checks above.
  archive->localHeader = local;
  archive->dataStart = archive->archiveStart + dataOffset;
  return kMXPStatus_NoError;
}

MXPStatus ZipArchive_GetEntryName(const ZipArchive* archive, const char** outName,
                                  size_t* outLength) {
  // The name returned below is borrowed from the archive bytes and has no terminating zero, so the
  // caller must use the length.
  if (!archive->dataStart) {
    WB_LOG(zip_archive, kLogLevelError, "### zip name: no current entry\n");
    return kMXPStatus_NotReady;
  }
  *outName = reinterpret_cast<const char*>(archive->currentHeader + kCentralHeaderLength);
  *outLength = _ReadLE16(archive->currentHeader + 28);
  return kMXPStatus_NoError;
}

MXPStatus ZipArchive_ExtractEntry(ZipArchive* archive, const uint8_t** outData, size_t* outLength,
                                  std::unique_ptr<uint8_t[]>* outBuffer) {
  *outData = nullptr;
  *outLength = 0;
  // Stays empty for a stored entry, whose data is lent straight from the archive; only inflated
  // data fills it. A caller can therefore read through outData in both cases, but must keep the
  // buffer alive for the second.
  outBuffer->reset();
  if (!archive->dataStart) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: no current entry\n");
    return kMXPStatus_NotReady;
  }
  // Sizes, method and CRC are taken from the central header; the local one serves for locating the
  // data and for the zip64 test.
  const uint8_t* header = archive->currentHeader;
  uint16_t versionNeeded = _ReadLE16(header + 6);
  uint16_t method = _ReadLE16(header + 10);
  uint32_t expectedCRC = _ReadLE32(header + 16);
  uint32_t compressedSize = _ReadLE32(header + 20);
  uint32_t uncompressedSize = _ReadLE32(header + 24);
  // The format writes versions times ten, so this accepts 1.0 to 2.0.
  if (versionNeeded < 10 || versionNeeded > 20) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u needs version %u\n",
           archive->entryIndex, versionNeeded);
    return kMXPStatus_UnsupportedVersion;
  }
  // Must come before the sizes are used, because a marker value is not a real size.
  if (_NeedsZip64(archive)) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u is in zip64 form\n",
           archive->entryIndex);
    return kMXPStatus_UnsupportedVersion;
  }
  if (method != kMethodStored && method != kMethodDeflated) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u uses method %u\n",
           archive->entryIndex, method);
    return kMXPStatus_Unsupported;
  }
  // An empty last entry ends exactly where the directory starts.
  uint64_t dataOffset = _OffsetOf(archive, archive->dataStart);
  // With the directory at 100 and data at 60, a size of 40 is accepted and 41 is refused.
  if (dataOffset + compressedSize > archive->directoryOffset) {
    WB_LOG(zip_archive, kLogLevelError,
           "### zip extract: entry %u data at %llu (%u bytes) runs into the directory\n",
           archive->entryIndex, static_cast<unsigned long long>(dataOffset), compressedSize);
    return kMXPStatus_OutOfRange;
  }
  // A stored entry holds exactly its compressed bytes; a larger size would read beyond them.
  if (method == kMethodStored && uncompressedSize > compressedSize) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: stored entry %u claims %u of %u bytes\n",
           archive->entryIndex, uncompressedSize, compressedSize);
    return kMXPStatus_OutOfRange;
  }
  // A deflated entry of declared size 0 is not inflated. It falls through to the check below,
  // where the CRC of no bytes is 0, and gives a length of 0 without a buffer.
  if (method == kMethodDeflated && uncompressedSize > 0) {
    return _ZipArchive_Inflate(archive, compressedSize, uncompressedSize, expectedCRC, outData,
                               outLength, outBuffer);
  }
  if (crc32(0, archive->dataStart, uncompressedSize) != expectedCRC) {
    WB_LOG(zip_archive, kLogLevelError, "### zip extract: entry %u CRC-32 mismatch\n",
           archive->entryIndex);
    return kMXPStatus_ChecksumMismatch;
  }
  *outData = archive->dataStart;
  *outLength = uncompressedSize;
  return kMXPStatus_NoError;
}

MXPStatus ZipArchive_InflateRaw(const uint8_t* compressed, size_t compressedLength,
                                size_t outputLength, uint8_t* output, size_t* outProduced) {
  *outProduced = 0;
  // zlib counts in unsigned int, so a longer length would be cut by the casts below: 4,294,967,301
  // would become 5.
  if (compressedLength > UINT_MAX || outputLength > UINT_MAX) return kMXPStatus_TooLarge;
  z_stream stream{};
  // Negative window bits select raw deflate data, as ZIP stores it, without the zlib header and
  // trailer.
  int status = inflateInit2(&stream, -MAX_WBITS);
  if (status != Z_OK) return status;
  stream.next_in = const_cast<Bytef*>(compressed);
  stream.avail_in = static_cast<uInt>(compressedLength);
  stream.next_out = output;
  stream.avail_out = static_cast<uInt>(outputLength);
  // Z_FINISH asks for the whole stream in a single call, as input and output are both complete
  // here.
  status = inflate(&stream, Z_FINISH);
  *outProduced = stream.total_out;
  // Called whatever inflate returned, because it frees the memory that inflateInit2 allocated.
  int endStatus = inflateEnd(&stream);
  if (status == Z_STREAM_END) return endStatus;
  // Z_OK means progress without reaching the end of the stream. It equals success, so it is turned
  // into an error.
  return status == Z_OK ? Z_BUF_ERROR : status;
}
