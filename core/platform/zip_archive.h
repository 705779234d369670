#pragma once
// Reader of ZIP archives held whole in memory: walks the central directory
// entry by entry, names each entry and extracts it, stored in place or
// deflated into a new buffer, with its CRC-32 checked. Every offset, size and
// count read from the archive is checked against the archive's bounds before
// use. The record borrows the archive bytes, which must outlive it; a record
// belongs to one thread at a time.
#include "host/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Filled by ZipArchive_Open; the caller owns it (plain storage, no cleanup).
struct ZipArchive {
  const uint8_t* archiveStart;
  const uint8_t* archiveEnd;
  size_t archiveLength;
  uint16_t entryCount;  // total entries, as the end record declares
  uint16_t entryIndex;  // index of the current entry
  uint32_t directorySize;
  uint32_t directoryOffset;
  const uint8_t* directoryStart;
  const uint8_t* directoryEnd;
  const uint8_t* currentHeader;  // central header of the current entry; none before the first step
  const uint8_t* nextHeader;
  const uint8_t* localHeader;  // local header of the current entry
  const uint8_t* dataStart;    // the current entry's data
};

// Finds the end record and the central directory. kMXPStatus_UnsupportedFormat
// for fewer than 23 bytes, kMXPStatus_NotFound without an end record,
// kMXPStatus_WrongSize for a directory too small for one header,
// kMXPStatus_OutOfRange for a directory outside the bytes before the end record.
MXPStatus ZipArchive_Open(const void* bytes, size_t length, ZipArchive* outArchive);

// Whether the declared entry count leaves an entry after the current one.
bool ZipArchive_HasNextEntry(const ZipArchive* archive);

// Steps to the next central header and its local header. kMXPStatus_OutOfRange
// when either lies outside the directory or the archive, which is also the
// status after the last entry; kMXPStatus_BadMagic for a wrong signature;
// kMXPStatus_UnsupportedVersion for a local header offset in the zip64 form.
MXPStatus ZipArchive_NextEntry(ZipArchive* archive);

// The current entry's name as its central header holds it (not
// NUL-terminated), borrowed from the archive bytes. kMXPStatus_NotReady
// before the first step.
MXPStatus ZipArchive_GetEntryName(const ZipArchive* archive, const char** outName,
                                  size_t* outLength);

// The current entry's bytes. A stored or empty entry points into the archive
// and leaves `outBuffer` empty; a deflated entry is inflated into a new buffer
// that `outBuffer` then owns. kMXPStatus_UnsupportedVersion for an entry that
// needs a version other than 1.0 to 2.0 or is in the zip64 form (a size of
// 0xFFFFFFFF or a zip64 extra field in its central or local header, whatever
// version it declares), kMXPStatus_Unsupported for a method
// other than stored and deflated, kMXPStatus_OutOfRange for data outside the
// bytes before the directory, kMXPStatus_WrongSize for a declared size its
// data cannot give, kMXPStatus_NoMemory, a zlib status for data that does
// not inflate, kMXPStatus_ChecksumMismatch for a wrong CRC-32.
MXPStatus ZipArchive_ExtractEntry(ZipArchive* archive, const uint8_t** outData, size_t* outLength,
                                  std::unique_ptr<uint8_t[]>* outBuffer);

// Inflates raw deflate data (no zlib header) into `output` in one step and
// writes the count of bytes produced into `outProduced`. 0 when the stream
// ended; -5 when it did not end within `outputLength` bytes; any other zlib
// error as it came; kMXPStatus_TooLarge for a length zlib cannot take.
MXPStatus ZipArchive_InflateRaw(const uint8_t* compressed, size_t compressedLength,
                                size_t outputLength, uint8_t* output, size_t* outProduced);
