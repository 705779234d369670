// Decodes a received element stream the way the read path does: every
// element through the bounded reader, values descrambled when flagged and
// decoded by their type.
#include "device/mxp/mxp_element.h"
#include "device/mxp/mxp_header.h"
#include "device/mxp/mxp_value_codec.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MXPPropertyElementReader reader(std::span<const uint8_t>(data, size));
  MXPPropertyElement element;
  while (!reader.finished() && reader.next(&element) == kMXPStatus_NoError) {
    if (element.isEnd() || element.isError()) continue;
    std::vector<uint8_t> value(element.value.begin(), element.value.end());
    if (element.flags & kMXPElementFlag_Scrambled) MXPMessageHeader_DescrambleValue(value.size(), value.data());
    wb::ValuePtr decoded;
    if (MXPPropertyValue_CreateCFFromBytes(element.code, value.data(), value.size(), true, &decoded) ==
        kMXPStatus_NoError) {
      std::vector<uint8_t> encoded;
      MXPPropertyValue_CopyBytesFromCF(element.code, *decoded, true, &encoded);
    }
  }
  return 0;
}
