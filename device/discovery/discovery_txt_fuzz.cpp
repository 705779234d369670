// TXT records as any host on the network may publish them: the device
// browser's pair parser, identity and rebuilt record, and the discovery
// session's decoding by the property table.
#include "device/discovery/hailnet_txt.h"
#include "device/discovery/mxp_browse_record_txt.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!HailnetTXT_IsWellFormed(data, size)) return 0;
  HailnetIdentity_Derive("_wavebox._tcp.", "Box", data, size);
  HailnetIdentity_Derive("_sonacast._tcp.", "Box", data, size);
  std::string rebuilt;
  if (HailnetTXT_RebuildPairs(data, size, &rebuilt) == 0) {
    MXPBrowseRecord_CreateDecodedTXT(reinterpret_cast<const uint8_t*>(rebuilt.data()), rebuilt.size());
  }
  MXPBrowseRecord_CreateDecodedTXT(data, size);
  return 0;
}
