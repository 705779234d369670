// Opens configuration-file bytes as a device model: the first byte picks the
// password (none, empty, a wrong one, the one of the seed files), the rest
// are the file. What opens is exported again, with and without its secure
// part. The bytes are parsed before a model is made (what ImportConfigData
// does in one call), since making a model, which loads every default, costs
// more than most inputs do.
#include "device/basestation/basestation.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPasswords[] = {nullptr, "", "wrong", "base-pass"};
  if (size == 0) return 0;
  const char* password = kPasswords[data[0] % 4];
  wb::Ref<wb::Dictionary> file;
  if (BaseStation::ParseConfigExport(std::span<const uint8_t>(data + 1, size - 1), &file, nullptr) !=
      kMXPStatus_NoError) {
    return 0;
  }
  BaseStation model;
  if (model.ImportConfig(file.get(), true, password) != kMXPStatus_NoError) return 0;
  std::vector<uint8_t> bytes;
  model.ExportXML(&bytes, 0, false);
  model.ExportXML(&bytes, 0, true);
  return 0;
}
