// Feed bytes through the signature check with a key made at start and the
// parse, then the merge and the version choice over what parsed.
#include "update/mxp_software_update.h"
#include "update/mxp_software_update_keys.h"
#include "update/software_update_feed.h"
#include "testing/http_server/test_signing_key.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using wb::testing_support::TestSigningKey;
  static const bool installed = [] {
    const auto& key = TestSigningKey::Shared(0).publicKeyDER();
    MXPSoftwareUpdate_SetKeyTable({key, key, key});
    return true;
  }();
  (void)installed;
  if (size > (1u << 20)) return 0;
  // The input's tail as a signature fails; the input signed by the key passes.
  const size_t tail = size < 256 ? size : 256;
  MXPSoftwareUpdate_VerifySignature(data, static_cast<uint32_t>(size), data + size - tail, tail);
  const std::vector<uint8_t> signature = TestSigningKey::Shared(0).sign(std::span<const uint8_t>(data, size));
  if (MXPSoftwareUpdate_VerifySignature(data, static_cast<uint32_t>(size), signature.data(), signature.size()) != 0) {
    __builtin_trap();
  }
  wb::ValuePtr feed;
  if (SoftwareUpdateUtilities_ParsePlist(data, size, wb::Mutability::Immutable, &feed) != kMXPStatus_NoError) return 0;
  const wb::Dictionary* dictionary = feed->asDictionary();
  if (!dictionary) return 0;
  wb::Ref<wb::Dictionary> merged;
  if (MXPSoftwareUpdate_MergeFeeds(dictionary, dictionary, &merged) == kMXPStatus_NoError) {
    const wb::Dictionary* record = nullptr;
    bool needsOSUpdate = false;
    MXPSoftwareUpdate_GetNewestWBVersionDictForSystemVersion(merged.get(), "WaveboxUtility", 0x0A0E8000, true, &record,
                                                             &needsOSUpdate);
  }
  return 0;
}
