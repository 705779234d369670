/*
 * Connects topology discovery to the software-update utilities through two registrations: a table
 * of version builders and a feed object whose methods forward to the utilities. Neither holds
 * state of its own.
 */
#include "app/shell/topology_update_services.h"

#include "update/software_update_utilities.h"

#include <memory>

namespace {

// Registered by address, so it needs static storage; a local table would dangle once registration
// returned.
const FirmwareVersionService kVersionBuilders = {SoftwareUpdateUtilities_CopyDeviceVersionInfo,
                                                  SoftwareUpdateUtilities_CopyRecordVersionInfo};

}  // namespace

uint32_t SoftwareUpdateFeed::getFeedFlags(bool synchronous) {
  return SoftwareUpdateUtilities_GetFeedFlags(synchronous);
}

// The dictionary is writable here, while the retired-firmware query takes it as const and returns
// its answer separately.
bool SoftwareUpdateFeed::isFirmwareUpdateAvailable(uint32_t flags, wb::Dictionary* info) {
  return SoftwareUpdateUtilities_IsFirmwareUpdateAvailable(flags, info);
}

wb::Ref<wb::Dictionary> SoftwareUpdateFeed::copyRetiredFirmwareUpdateInfo(uint32_t flags,
                                                                          const wb::Dictionary* info) {
  return SoftwareUpdateUtilities_CopyRetiredFirmwareUpdateInfo(flags, info);
}

void TopologyUpdateServices_Register() {
  FirmwareVersionService_Register(&kVersionBuilders);
  UpdateFeed_Register(std::make_shared<SoftwareUpdateFeed>());
}

// Undoes the registrations in reverse order.
void TopologyUpdateServices_Unregister() {
  UpdateFeed_Register(nullptr);
  FirmwareVersionService_Register(nullptr);
}
