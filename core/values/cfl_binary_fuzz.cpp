// Decodes arbitrary bytes as CFB0; whatever decodes must encode and decode
// again to an equal value.
#include "core/values/cfl_binary.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wb::ValuePtr value;
  if (CFLBinary_CreateObject(data, size, &value) != kMXPStatus_NoError) return 0;
  wb::ValuePtr encoded;
  // A decoded date may be normalised to a year the encoding cannot hold.
  if (CFLBinary_CreateData(*value, &encoded) != kMXPStatus_NoError) return 0;
  wb::ValuePtr again;
  const wb::Data& bytes = *encoded->asData();
  if (CFLBinary_CreateObject(bytes.bytes(), bytes.size(), &again) != kMXPStatus_NoError) std::abort();
  if (!again->equals(*value)) std::abort();
  return 0;
}
