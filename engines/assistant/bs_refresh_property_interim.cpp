/*
 * Runs a chain of steps (client, password, blocking read, decode, store into the model), each
 * entered only while the status is still clean, so the first failure skips the rest and is the one
 * logged and returned.
 */
#include "engines/assistant/bs_refresh_property_interim.h"

#include "device/bsref/bsref_internal.h"
#include "device/mxp/mxp_client_requests.h"
#include "device/mxp/mxp_value_codec.h"
#include "engines/assistant/bs_assistant_internal.h"

#include <string>
#include <vector>

namespace {

constexpr MXPDuration kRefreshTimeout = 30000;

}  // namespace

MXPStatus BSRefreshPropertyByCode_interim(BSRef ref, MXPPropertyCode code) {
  if (!ref || !ref->model) return kMXPStatus_BadArgument;
  MXPClientRef client = nullptr;
  MXPStatus status = BSCopyClientForOperation(ref, &client);
  std::string password;
  if (status == kMXPStatus_NoError)
    status = ref->model->GetPropertyStringForCode(MXPCode("bsDP"), &password, eWhichValue_Current);
  std::vector<uint8_t> bytes;
  if (status == kMXPStatus_NoError) {
    // Held in a local so that the pointer from c_str() stays valid for the whole blocking read.
    const std::string host = ref->model->GetHostAddress(0);
    status = MXPClientGetProperty(client, 0, kRefreshTimeout, host.c_str(), password.c_str(), code, &bytes);
  }
  wb::ValuePtr value;
  if (status == kMXPStatus_NoError)
    status = MXPPropertyValue_CreateCFFromBytes(code, bytes.data(), bytes.size(), true, &value);
  // The password above came from the current values, but the device's answer goes in as the
  // original.
  if (status == kMXPStatus_NoError) status = ref->model->SetPropertyForCode(code, value.get(), eWhichValue_Original);
  if (status != kMXPStatus_NoError)
    WB_LOG(assistant_private, kLogLevelError, "### refresh of %C: %#m\n", code, status);
  return status;
}
