// Walks and extracts every entry of an arbitrary archive.
#include "core/platform/zip_archive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZipArchive archive;
  if (ZipArchive_Open(data, size, &archive) != kMXPStatus_NoError) return 0;
  while (ZipArchive_HasNextEntry(&archive)) {
    if (ZipArchive_NextEntry(&archive) != kMXPStatus_NoError) break;
    const char* name = nullptr;
    size_t nameLength = 0;
    ZipArchive_GetEntryName(&archive, &name, &nameLength);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::unique_ptr<uint8_t[]> buffer;
    if (ZipArchive_ExtractEntry(&archive, &bytes, &length, &buffer) == kMXPStatus_NoError &&
        length > 0) {
      // Touch both ends so that a bad pointer or length shows.
      volatile uint8_t sink = static_cast<uint8_t>(bytes[0] ^ bytes[length - 1]);
      (void)sink;
    }
  }
  return 0;
}
