// Decompresses arbitrary bytes as a CFLZ block; what inflates must match its
// stored length.
#include "core/values/cflz.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> block;
  size_t length = 0;
  if (CFLZ_Decompress(data, size, &block, &length) != kMXPStatus_NoError) return 0;
  uint32_t stored = (uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) | (uint32_t{data[6]} << 8) | data[7];
  if (length != block.size() || length != stored) std::abort();
  return 0;
}
